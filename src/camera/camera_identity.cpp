// Camera identity, versions and J4 queries.
#include "camera/camera_identity.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "QvFile.h"
#include "diag/debug_log.h"
#include "core/status_codes.h"
#include "params/camera_options.h"
#include "params/capabilities.h"
#include "params/models.h"
#include "platform/clock.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "core/pool_lock.h"
#include "transport/camera_vars.h"
#include "transport/command_channel.h"
#include "transport/firewire_registers.h"
#include "core/camera_hooks.h"
#include "transport/camera_kinds.h"
#include "diag/log_sink.h"

namespace {

// Name buffers handed to the helpers below must hold all 16 bytes, because they are cleared in
// full before anything is copied in. At most 15 characters follow, so the last byte stays zero.
constexpr uint32_t kNameSize = 16;
constexpr size_t kCachedNameChars = 15;
constexpr uint32_t kDescriptionFirmware = 410;
constexpr uint32_t kCleanFirmware = 480;
constexpr uint32_t kMagazineFirmware = 476;
// This limit is compared with <=, so firmware 655 is still refused and 656 is the first accepted.
// The three limits above are compared with <, so a camera at exactly 410, 476 or 480 already
// qualifies.
constexpr uint32_t kShutterFirmwareAbove = 655;
constexpr uint32_t kLiveCineRefreshPauseMs = 1000;
constexpr uint32_t kCineInfoRefreshParams = 1060;

// Bounds the slice indexes J4Info uses in UnitCN, so a SliceCnt larger than 17 cannot lead it past
// index 16.
constexpr uint32_t kUnitCNs = 17;

// Cameras that cannot be asked "clean" answer "changed" once per camera.
std::atomic<bool> gParamsChangedAnswered[kMaxCameras];

// A unit is a memory unit or a slice, but not the virtual camera. QvFindSourceCamera relies on
// this narrower test, while J4Info uses IsJ4DeviceVer, which also takes the virtual one.
bool IsJ4UnitVer(uint32_t v) {
    const CameraFamily family = CameraFamilyOf(v);
    return family == CameraFamily::J4MemoryUnit || family == CameraFamily::J4Slice;
}
bool IsJ4DeviceVer(uint32_t v) { return IsJ4UnitVer(v) || CameraFamilyOf(v) == CameraFamily::J4Virtual; }

// The record's version of a camera number taken from another record.
uint32_t CamVerOf(uint32_t cn) { return cn < kMaxCameras ? CP[cn].CamVer : 0; }

// The source needs no terminator if it has 15 readable bytes. It must not be the same buffer as
// the destination, which is cleared before the copy.
void CopyName(char* out, const char* from) {
    std::memset(out, 0, kNameSize);
    std::memcpy(out, from, strnlen(from, kCachedNameChars));
}

// ---- Serial and name ----

// The camera's name: a network variable, or 16 bytes of FireWire registers.
constexpr KindVar kNameVar{"info.name", kFwRegName, kNameSize};

// The serial is set to 0 before the kinds are told apart, so a kind not listed gives 0 with kOk. A
// simulated camera gives its record's serial together with kSimulated, which is a status and not a
// failure to deliver.
ErrCode CameraSerial(uint32_t cn, uint32_t* serial) {
    CameraRecord& r = CP[cn];
    *serial = 0;
    switch (r.CameraKind) {
        case kKindSimulated: *serial = r.Serial; return qv::kSimulated;
        case kKindFireWire: {
            uint32_t v = 0;
            ErrCode status = qv::kOk;
            if (ReadRegister(cn, kFwRegSerial, &v) != qv::kOk) status = qv::kCannotReadSerial;
            // The range test also runs after a failed read, so a value outside the range is
            // reported as kSerialOutOfRange even then, with the serial left at 0. It also
            // guarantees that the subtraction below cannot wrap.
            if (v < kFireWireSerialFirst || v > kFireWireSerialLast) return qv::kSerialOutOfRange;
            *serial = QvfIsFirewireCamera(r.CamVer) ? v - kFireWireSerialFirst : v;
            return status;
        }
        case kKindEthernet:
        case kKindStreamer: {
            int32_t v = 0;
            // When the camera does not answer, the caller still gets the serial kept in the
            // record, and the error code tells that it was not confirmed.
            if (ReadInt(cn, &v, "info.serial") != qv::kOk) {
                *serial = r.Serial;
                return qv::kCannotReadSerial;
            }
            uint32_t s = static_cast<uint32_t>(v);
            // A serial of 0 is left alone, since the unsigned subtraction would turn it into a
            // huge number.
            if (QvfIsFirewireCamera(r.CamVer) && s != 0) s -= kFireWireSerialFirst;
            *serial = s;
            return qv::kOk;
        }
        default: return qv::kOk;
    }
}

// The buffer must hold 16 bytes. It is cleared first, so a camera of an unlisted kind yields an
// empty name with kOk.
ErrCode CameraName(uint32_t cn, char* name) {
    CameraRecord& r = CP[cn];
    std::memset(name, 0, kNameSize);
    ErrCode status = qv::kOk;
    switch (r.CameraKind) {
        case kKindSimulated:
            if (r.Offline && r.OfflinePlaceholder)
                MarkedName(cn, name);
            else
                CopyName(name, r.Name);
            status = qv::kSimulated;
            break;
        case kKindFireWire:
            status = CameraOps(cn).readText(cn, kNameVar, name, kNameSize);
            break;
        case kKindEthernet:
        case kKindStreamer: {
            // The record's name with its star goes in first and is replaced only if the camera
            // answers with kOk. A record name "Cam1" therefore comes back as "Cam1*" after a
            // failed read, which shows that the name did not come from the camera.
            MarkedName(cn, name);
            char asked[kNameSize] = {};
            status = CameraOps(cn).readText(cn, kNameVar, asked, sizeof asked);
            if (status == qv::kOk) CopyName(name, asked);
            break;
        }
        default: break;
    }
    // The FireWire branch offers all 16 bytes to readText, so the terminator is forced here for a
    // name that fills them.
    name[kNameSize - 1] = '\0';
    return status;
}

// ---- Versions ----

// The version register of model 2501: "cxprd 0x00006154" answered "Ok: 0x...".
ErrCode VersionRegister(uint32_t cn, uint32_t* word) {
    *word = 0;
    // Any other camera gets word 0 with kOk, so selectors 9 and 10 of VersionBySelector answer 0
    // there without an error.
    if (CP[cn].CameraKind != kKindEthernet || CP[cn].CamVer != kQv16_2501CamVer) return qv::kOk;
    // One buffer carries the command out and the reply back, which is why it has the full command
    // buffer size and not just the length of the command.
    std::vector<char> buffer(kCmdBufferSize, '\0');
    std::snprintf(buffer.data(), buffer.size(), "cxprd 0x00006154");
    const ErrCode status = WriteCmdGR(cn, buffer.data());
    buffer.back() = '\0';
    const std::string_view reply(buffer.data());
    // The command text itself contains "0x", so a buffer that still holds it would give the
    // register's address as the answer. Requiring "Ok:" as well prevents that. With "Ok:
    // 0x00120034" the conversion starts after "0x" and gives 0x00120034.
    const size_t hex = reply.find("0x");
    if (reply.find("Ok:") != std::string_view::npos && hex != std::string_view::npos)
        *word = static_cast<uint32_t>(std::strtoul(buffer.data() + hex + 2, nullptr, 16));
    return status;
}

// Selectors 1 to 6, 8 and 11 are answered from the record or the library without asking the
// camera; 7, 9, 10, 12 and 13 may send commands. An unknown selector is no error: it gives 0 with
// kOk.
ErrCode VersionBySelector(uint32_t cn, int32_t selector, uint32_t* value) {
    CameraRecord& r = CP[cn];
    *value = 0;
    switch (selector) {
        case 1: *value = r.CamVer; return qv::kOk;
        case 2: *value = r.FirmwareVersion; return qv::kOk;
        case 3: *value = r.ExtraVersion; return qv::kOk;     // "info.xver"
        case 4: *value = kLibraryBuild; return qv::kOk;
        case 5: *value = r.CfaCode; return qv::kOk;
        case 6: *value = r.KernelVersion; return qv::kOk;
        case 7: {
            // The magazine is asked only of a camera that has a command channel.
            if (r.FirmwareVersion < kMagazineFirmware || !IsNetworkKind(r.CameraKind)) return qv::kOk;
            int32_t v = 0;
            const ErrCode status = ReadInt(cn, &v, "mag.version");
            // The value stays 0 unless the read returned exactly kOk, so a warning from the camera
            // also leaves it at 0.
            if (status == qv::kOk) *value = static_cast<uint32_t>(v);
            return status;
        }
        case 8: *value = r.FpgaVersion; return qv::kOk;      // "info.fver"
        case 9:
        case 10: {
            uint32_t word = 0;
            // Both selectors read the same register again and take one half each: for 0x00120034,
            // selector 9 gives 0x0034 and selector 10 gives 0x0012.
            const ErrCode status = VersionRegister(cn, &word);
            *value = selector == 9 ? (word & 0xFFFFu) : (word >> 16);
            return status;
        }
        case 11: *value = r.SensorId; return qv::kOk;
        case 12: {
            // The status of the shutter query is dropped on purpose of the return below: a camera
            // without a shutter answers kNoShutterVersion with kOk. The null text and size 0 make
            // FormatShutterInfo do nothing.
            uint32_t v = kNoShutterVersion;
            QvfGetVShutterInfo(cn, &v, nullptr, 0);
            *value = v;
            return qv::kOk;
        }
        case 13: {
            if (r.CameraKind != kKindStreamer) return qv::kOk;
            int32_t v = 0;
            const ErrCode status = ReadInt(cn, &v, "info.cpuver");
            if (status == qv::kOk) *value = static_cast<uint32_t>(v);
            return status;
        }
        default: return qv::kOk;
    }
}

// ---- J4 ----

ErrCode J4Info(uint32_t cn, uint32_t selector, uint32_t* value) {
    CameraRecord& r = CP[cn];
    // Only the copy of the slice numbers uses this clamped count; kJ4InfoSliceCount reports
    // SliceCnt as the record holds it.
    const uint32_t slices = r.SliceCnt < kUnitCNs ? r.SliceCnt : kUnitCNs;
    switch (selector) {
        case kJ4InfoSource:
            if (IsJ4DeviceVer(r.CamVer)) {
                *value = r.SourceCN;
            } else {
                *value = cn;
                // This query also writes: a camera that is no J4 device is entered in its own
                // record as its own source.
                r.SourceCN = cn;
            }
            return qv::kOk;
        case kJ4InfoSliceCount: *value = r.SliceCnt; return qv::kOk;
        case kJ4InfoSlices:
            // Writes one number per slice, up to 17, so the caller's array must have room for
            // them. The other selectors write a single number.
            for (uint32_t i = 0; i < slices; ++i) value[i] = r.UnitCN[i];
            return qv::kOk;
        case kJ4InfoVirtual:
            // The cast turns a negative number into a very large one, so one comparison catches
            // both an unset and a too large camera number.
            if (static_cast<uint32_t>(r.VirtualCN) >= kMaxCameras) {
                *value = 0xFFFFFFFFu;
                return qv::kDeviceNotPresent;
            }
            *value = static_cast<uint32_t>(r.VirtualCN);
            return qv::kOk;
        // The memory unit stands in UnitCN right after the slices. With 4 slices and MemExtCnt 5
        // it is UnitCN[4]; with MemExtCnt 4 there is none, and the answer is 0xFFFFFFFF, still
        // with kOk.
        case kJ4InfoMemoryUnit:
            *value = r.MemExtCnt > r.SliceCnt && r.SliceCnt < kUnitCNs ? r.UnitCN[r.SliceCnt] : 0xFFFFFFFFu;
            return qv::kOk;
        case kJ4InfoHeadVersion: {
            if (!IsJ4DeviceVer(r.CamVer)) {
                *value = r.CamVer;
                return qv::kOk;
            }
            // A virtual camera is judged by its first unit. If the version reached this way is a
            // slice's, the answer is the version of the source camera, otherwise the fixed value
            // 9.
            const uint32_t v = r.CamVer == kJ4VirtualCamVer ? CamVerOf(r.UnitCN[0]) : r.CamVer;
            *value = QvfIsJ4SliceVer(v) ? CamVerOf(r.SourceCN) : 9;
            return qv::kOk;
        }
        case kJ4InfoMaxCines: *value = r.Caps.maxcines; return qv::kOk;
        default: return qv::kImproperArg;
    }
}

// ---- Shutter accessory ----

// Appends a console reply to the end of the log file as it stands: the
// accessory's lines are kept verbatim, without prefixes.
void AppendReplyToLogFile(const char* heading, const char* reply) {
    if (!DebOn(0)) return;
    const std::string path = LogFilePath();
    if (path.empty()) return;
    // Append mode keeps what the log already holds. A file that cannot be opened only loses this
    // reply, and the exchange with the shutter goes on.
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fputs(heading, f);
        std::fputs(reply, f);
        std::fclose(f);
    }
}

// Six fields of at most 49 characters, each followed by a line break, make at most 300 characters
// in FormatShutterInfo, so 301 bytes hold the longest text.
constexpr size_t kShutterFieldChars = 49;
constexpr std::string_view kShutterPrefix = "SERRCV: ";

// Packs a number from 0 to 99 as two decimal digits in hexadecimal places by adding 6 for each
// ten: 27 becomes 27 + 12 = 39, which is 0x27. Above 99 the result no longer fits a byte, so
// ShutterVersion caps its numbers first.
uint32_t Bcd(uint32_t n) { return n + 6 * (n / 10); }

// One "lens \"si\"" exchange in console mode.
ErrCode AskShutter(uint32_t cn, std::vector<char>& buffer, const char* heading) {
    // The buffer is reused for a second exchange, so it is cleared to keep an earlier, longer
    // reply from showing behind a new one.
    std::fill(buffer.begin(), buffer.end(), '\0');
    std::snprintf(buffer.data(), buffer.size(), "lens \"si\"\r\n");
    const ErrCode status = WriteCmdGetConsole_5(cn, buffer.data());
    buffer.back() = '\0';
    AppendReplyToLogFile(heading, buffer.data());
    return status;
}

}  // namespace

void MarkedName(uint32_t cn, char* out) {
    std::memset(out, 0, kNameSize);
    if (cn >= kMaxCameras) return;
    const char* name = CP[cn].Name;
    const size_t len = strnlen(name, kCachedNameChars);
    // A name that fills all 15 characters loses its first one to make room for the star, so
    // "ABCDEFGHIJKLMNO" becomes "BCDEFGHIJKLMNO*" and "Cam" becomes "Cam*". Either way at least
    // one zero byte follows.
    const size_t skip = len == kCachedNameChars ? 1 : 0;
    std::memcpy(out, name + skip, len - skip);
    out[len - skip] = '*';
}

ShutterInfo ParseShutterInfo(std::string_view reply) {
    ShutterInfo info;
    for (int f = 0; f < ShutterInfo::kFields; ++f) {
        // The search runs from the end, so the last occurrence counts when a key appears more than
        // once. A key that is not found leaves its field empty.
        const size_t at = reply.rfind(ShutterInfo::kKeys[f]);
        if (at == std::string_view::npos) continue;
        // Only the length of the prefix is skipped, not the whole key, so the rest of the key
        // stays in the text. Keys must be no shorter than the prefix, or a match at the very end
        // would make substr throw.
        std::string_view rest = reply.substr(at + kShutterPrefix.size());
        rest = rest.substr(0, rest.find('\n'));
        info.text[f] = std::string(rest.substr(0, kShutterFieldChars));
    }
    return info;
}

// Builds the version as two packed bytes, major above minor. From "x: 2.15" come 2 and 15, then
// 0x02 * 256 + 0x15 = 0x0215. A text without a colon gives kNoShutterVersion, and one without a
// dot after the colon has minor 0.
uint32_t ShutterVersion(const std::string& sw) {
    const size_t colon = sw.find(':');
    if (colon == std::string::npos) return kNoShutterVersion;
    auto number = [&](size_t from) -> uint32_t {
        // The conversion skips leading blanks and stops at the first character that is no digit,
        // so the major number ends at the dot. Without digits it gives 0. The cap at 99 keeps each
        // number within two packed digits.
        const unsigned long v = std::strtoul(sw.c_str() + from, nullptr, 10);
        return v > 99 ? 99 : static_cast<uint32_t>(v);
    };
    const uint32_t major = number(colon + 1);
    const size_t dot = sw.find('.', colon + 1);
    const uint32_t minor = dot == std::string::npos ? 0 : number(dot + 1);
    return Bcd(major) * 256 + Bcd(minor);
}

void FormatShutterInfo(const ShutterInfo& info, char* text, uint32_t size) {
    if (!text || size == 0) return;
    // The order of the lines is fixed, and a field that was not found leaves an empty line, so a
    // reader can go by position. A small buffer gets a cut but terminated text.
    std::snprintf(text, size, "%s\n%s\n%s\n%s\n%s\n%s\n", info.text[ShutterInfo::kSw].c_str(),
                  info.text[ShutterInfo::kId].c_str(), info.text[ShutterInfo::kProduct].c_str(),
                  info.text[ShutterInfo::kSerialNo].c_str(), info.text[ShutterInfo::kRev].c_str(),
                  info.text[ShutterInfo::kBoard].c_str());
}

// Clears the flags of all camera numbers, so the next QvParamsChanged on a camera that cannot be
// asked "clean" answers 1 again.
void ResetParamsChangedForTest() {
    for (std::atomic<bool>& answered : gParamsChangedAnswered) answered.store(false);
}

QVAPI ErrCode QvGetCameraCount(uint32_t* count) {
    if (DebOn(0)) Debprintf("\nQvGetCameraCount(0x%p) Count:%d", static_cast<void*>(count), CameraCount.load());
    if (!count) return LogErr(qv::kNullPointer, "QvGetCameraCount");
    *count = CameraCount;
    return qv::kOk;
}

QVAPI uint32_t QvIsSimulated(uint32_t CN) {
    // An invalid number answers 0 and not an error. CheckCN must come first, because it keeps CP
    // from being indexed with that number.
    const uint32_t answer = CheckCN(CN) == qv::kOk && CP[CN].CameraKind == kKindSimulated ? 1 : 0;
    if (DebOn(0)) Debprintf("\nQvIsSimulated CN %d, return: %d", CN, answer);
    return answer;
}

QVAPI uint32_t QvOffline(uint32_t CN) {
    // A camera still waiting to be revived counts as offline too.
    const uint32_t answer = CheckCN(CN) == qv::kOk && (CP[CN].Offline || CP[CN].RevivePending) ? 1 : 0;
    if (DebOn(0)) Debprintf("\nQvOffline CN %d, return: %d", CN, answer);
    return answer;
}

QVAPI ErrCode QvGetCameraID(uint32_t CN, uint32_t* serial, char* name) {
    if (DebOn(0))
        Debprintf("\nQvGetCameraID(%u, 0x%p, 0x%p)", CN, static_cast<void*>(serial), static_cast<void*>(name));
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvGetCameraID");
    ErrCode status = qv::kOk;
    // Either pointer may be null, which skips that query and its traffic. A failed serial does not
    // stop the name from being read; both codes are merged.
    if (serial) {
        Merge(status, CameraSerial(CN, serial));
        if (DebOn(0)) Debprintf(" Serial %d", *serial);
    }
    if (name) {
        Merge(status, CameraName(CN, name));
        if (DebOn(0)) Debprintf(" Name %s", name);
    }
    return LogErr(status, "QvGetCameraID");
}

QVAPI ErrCode QvFindCameraNumber(int32_t serial, int32_t* CN) {
    if (DebOn(0)) Debprintf("\nQvFindCameraNumber(%d, 0x%p)", serial, static_cast<void*>(CN));
    if (!CN) return LogErr(qv::kNullPointer, "QvFindCameraNumber");
    // A pool build sorts the records by exchanging them: the walk waits for
    // it, so that it never reads a serial from a record half exchanged.
    const PoolLockHold pool(PoolLockWaitMs());
    // Every path that finds no camera sets the number to -1, including this time-out, so a caller
    // must look at the code to tell a busy pool from an unknown serial.
    if (!pool.Held()) {
        *CN = -1;
        return LogErr(qv::kMutexTimeout, "QvFindCameraNumber");
    }
    const uint32_t count = std::min<uint32_t>(CameraCount.load(), kMaxCameras);
    for (uint32_t cn = 0; cn < count; ++cn) {
        // Compares the serials kept in the records without asking a camera, and the first match
        // wins.
        if (static_cast<int32_t>(CP[cn].Serial) == serial) {
            *CN = static_cast<int32_t>(cn);
            if (DebOn(0)) Debprintf(" Camera Number:%d", *CN);
            return qv::kOk;
        }
    }
    *CN = -1;
    return LogErr(qv::kSerialNotFound, "QvFindCameraNumber");
}

QVAPI ErrCode QvSetCameraName(uint32_t CN, const char* name) {
    if (DebOn(0)) Debprintf("\nQvSetCameraName(%d, 0x%p\"%s\")", CN, static_cast<const void*>(name), name ? name : "");
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvSetCameraName");
    if (!name) return LogErr(qv::kNullPointer, "QvSetCameraName");
    CameraRecord& r = CP[CN];
    ErrCode status = qv::kOk;
    const CameraKindOps& ops = CameraOps(CN);
    // A double quote would close the camera's string early and a line break
    // end its command: the camera gets apostrophes and blanks, and the record
    // keeps the name the camera got.
    std::string text(name);
    // Only network cameras get the changed text, while simulated and FireWire cameras get the name
    // as passed. For any other kind nothing is sent and only the record changes.
    if (ops.network) {
        for (char& c : text) {
            if (c == '"') c = '\'';
            if (c == '\r' || c == '\n') c = ' ';
        }
        status = ops.writeText(CN, kNameVar, text.c_str());
    } else if (r.CameraKind == kKindSimulated || r.CameraKind == kKindFireWire) {
        status = ops.writeText(CN, kNameVar, name);
    }
    // The record follows only after the camera's answer. A negative code keeps the old name, while
    // a warning still stores the new one, cut to 15 characters.
    if (status >= 0) CopyName(r.Name, text.c_str());
    return LogErr(status, "QvSetCameraName");
}

QVAPI ErrCode QvGetVersions(uint32_t CN, uint32_t* camVer, uint32_t* firmware, uint32_t* libraryBuild, uint32_t* cfa) {
    if (DebOn(0)) Debprintf("\nQvGetVersions(%u)", CN);
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvGetVersions");
    const CameraRecord& r = CP[CN];
    // Each output may be null. All four values come from the record or the library, so this call
    // sends nothing to the camera.
    if (camVer) *camVer = r.CamVer;
    if (firmware) *firmware = r.FirmwareVersion;
    if (libraryBuild) *libraryBuild = kLibraryBuild;
    if (cfa) *cfa = r.CfaCode;
    if (DebOn(0)) {
        Debprintf(" Camera: %d ", r.CamVer);
        Debprintf(" Firmware: %d ", r.FirmwareVersion);
        Debprintf(" QvCon: %d ", kLibraryBuild);
        Debprintf(" CFA: %d ", r.CfaCode);
    }
    return r.CameraKind == kKindSimulated ? qv::kSimulated : qv::kOk;
}

QVAPI ErrCode QvGetVersion(uint32_t CN, int32_t selector, uint32_t* value) {
    if (DebOn(0)) Debprintf("\nQvGetVersion(%u, %d, 0x%p)", CN, selector, static_cast<void*>(value));
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvGetVersion");
    // A local value takes the result, so a caller may pass null and still get the status.
    uint32_t v = 0;
    ErrCode status = VersionBySelector(CN, selector, &v);
    if (value) *value = v;
    if (DebOn(0)) Debprintf(" Version: %d ", v);
    // kSimulated replaces a success or a warning, never an error. The virtual J4 camera is left
    // out and keeps the status of its query.
    if (CP[CN].CameraKind == kKindSimulated && CP[CN].CamVer != kJ4VirtualCamVer && status >= 0) status = qv::kSimulated;
    return LogErr(status, "QvGetVersion");
}

QVAPI ErrCode QvGetDescription(uint32_t CN, char* text) {
    if (DebOn(0)) Debprintf("\nQvGetDescription(%u, 0x%p)", CN, static_cast<void*>(text));
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvGetDescription");
    if (!text) return LogErr(qv::kNullPointer, "QvGetDescription");
    const CameraRecord& r = CP[CN];
    text[0] = '\0';
    // The copy kept in the setup block goes in first, and it is the whole answer for cameras that
    // are not on the network or have firmware below 410. The caller's buffer must hold
    // kDescriptionSize bytes.
    if (r.pSetup) {
        const char* stored = reinterpret_cast<const char*>(r.pSetup->bytes + kSetupDescription);
        const size_t len = strnlen(stored, kDescriptionSize - 1);
        std::memcpy(text, stored, len);
        text[len] = '\0';
    }
    if (!IsNetworkKind(r.CameraKind)) return qv::kSimulated;
    if (r.FirmwareVersion < kDescriptionFirmware) return qv::kOk;
    return LogErr(ReadDescriptionString(CN, text, "meta.comment"), "QvGetDescription");
}

QVAPI ErrCode QvSetDescription(uint32_t CN, const char* text) {
    if (DebOn(0)) Debprintf("\nQvSetDescription(%u, 0x%p)", CN, static_cast<const void*>(text));
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvSetDescription");
    if (!text) return LogErr(qv::kNullPointer, "QvSetDescription");
    const CameraRecord& r = CP[CN];
    // The setup block is updated before the camera is written, so it holds the new text even if
    // that write fails or is not made at all.
    if (r.pSetup) {
        char* stored = reinterpret_cast<char*>(r.pSetup->bytes + kSetupDescription);
        const size_t len = strnlen(text, kDescriptionSize - 1);
        std::memcpy(stored, text, len);
        // Clearing the rest removes the tail of a longer earlier description. Since len is at most
        // kDescriptionSize - 1, at least one zero always remains.
        std::memset(stored + len, 0, kDescriptionSize - len);
    }
    if (!IsNetworkKind(r.CameraKind)) return qv::kSimulated;
    if (r.FirmwareVersion < kDescriptionFirmware) return qv::kOk;
    return LogErr(WriteDescriptionString(CN, text, "meta.comment"), "QvSetDescription");
}

// Reporting a change also consumes it: the record's copies are refreshed and the revived mark is
// cleared. A caller that ignores a 1 may not see it again.
QVAPI ErrCode QvParamsChanged(uint32_t CN, uint32_t* changed) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvParamsChanged");
    if (!changed) return LogErr(qv::kNullPointer, "QvParamsChanged");
    CameraRecord& r = CP[CN];
    *changed = 0;
    ErrCode status = qv::kOk;
    if (IsNetworkKind(r.CameraKind) && r.FirmwareVersion >= kCleanFirmware) {
        const ErrCode clean = WriteCommand(CN, "clean");
        // Anything but kOk from "clean" means changed, unless the camera is offline, where the
        // code is passed on as a plain failure. A revived camera is refreshed even if it reports
        // itself clean. When a change is found, the code from "clean" is not merged into the
        // status, as it was the answer itself.
        if ((clean != qv::kOk && !r.Offline) || r.Revived) {
            *changed = 1;
            r.Revived = 0;
            Merge(status, cvQvGetCameraOptions(CN, &r.Options));
            Merge(status, UpperCameraHooks().fillCineParamsCaches(CN));
            // A change of parameters may change the sensor mode, and with it
            // the capabilities; binning also takes the colour filter away.
            if (HasSensorModes(r.CamVer)) {
                Merge(status, QvfReadCapabilities(CN, &r.Caps));
                // This must follow the reading of the capabilities, so that the setup block gets
                // the colour filter code that belongs to the current mode.
                if (IsBinningModeModel(r.CamVer) && r.pSetup) SetAt<uint32_t>(r.pSetup->bytes, kSetupCfa, r.CfaCode);
                // With a live cine open, the caller is held for the full pause of 1000 ms. The
                // result of the refresh does not enter the status.
                if (r.hLiveCine) {
                    // The live cine re-reads its parameters once the camera settled.
                    plat::Sleep(kLiveCineRefreshPauseMs);
                    const uint32_t zero = 0;
                    QvSetCineInfo(r.hLiveCine, kCineInfoRefreshParams, &zero);
                }
            }
        } else {
            status = clean;
        }
    } else {
        *changed = gParamsChangedAnswered[CN].exchange(true) ? 0 : 1;
        if (r.CameraKind == kKindSimulated) status = qv::kSimulated;
    }
    if (DebOn(0)) Debprintf("\nQvParamsChanged(): %d", *changed);
    return LogErr(status, "QvParamsChanged");
}

QVAPI ErrCode QvGetJ4Info(uint32_t CN, uint32_t selector, uint32_t* value) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvGetJ4Info");
    if (!value) return LogErr(qv::kNullPointer, "QvGetJ4Info");
    // For kJ4InfoSlices the pointer must lead to an array of up to 17 numbers, as J4Info writes
    // one per slice.
    if (selector > kJ4InfoMaxCines) return LogErr(qv::kImproperArg, "QvGetJ4Info");
    return LogErr(J4Info(CN, selector, value), "QvGetJ4Info");
}

QVAPI uint32_t QvfIsJ4Device(uint32_t CN) { return CheckCN(CN) == qv::kOk && IsJ4DeviceVer(CP[CN].CamVer) ? 1 : 0; }

QVAPI uint32_t QvfIsJ4Slice(uint32_t CN) { return CheckCN(CN) == qv::kOk && QvfIsJ4SliceVer(CP[CN].CamVer) ? 1 : 0; }

// Gives the source of a memory unit or slice, and the camera's own number for all others, the
// virtual camera included. That differs from kJ4InfoSource, which reads SourceCN for the virtual
// camera too.
QVAPI ErrCode QvFindSourceCamera(uint32_t CN, uint32_t* sourceCN) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvFindSourceCamera");
    if (!sourceCN) return LogErr(qv::kNullPointer, "QvFindSourceCamera");
    *sourceCN = IsJ4UnitVer(CP[CN].CamVer) ? CP[CN].SourceCN : CN;
    return qv::kOk;
}

// Hands out the record's own pointers and no copies, so writing through them changes the camera's
// data. The setup pointer can be null, as the description calls allow for.
QVAPI ErrCode QvfGetStrPointers(uint32_t CN, Setup** setup, HardAdj** hardAdj, void** pixOffOrig,
                                uint16_t** pixGainOrig) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvfGetStrPointers");
    const CameraRecord& r = CP[CN];
    if (setup) *setup = r.pSetup;
    if (hardAdj) *hardAdj = r.pHardAdj;
    if (pixOffOrig) *pixOffOrig = r.pPixOffOrig;
    if (pixGainOrig) *pixGainOrig = r.pPixGainOrig;
    return qv::kOk;
}

QVAPI ErrCode QvfGetVShutterInfo(uint32_t CN, uint32_t* version, char* text, uint32_t size) {
    if (DebOn(0)) Debprintf("\nQvfGetVShutterInfo(%d)\nResults: ", CN);
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvfGetVShutterInfo");
    // Set before the support test, so a camera that cannot be asked still leaves a defined
    // version. The text is not touched in that case.
    if (version) *version = kNoShutterVersion;
    const CameraRecord& r = CP[CN];
    // Only a camera with a console can be asked.
    if (r.FirmwareVersion <= kShutterFirmwareAbove || !IsNetworkKind(r.CameraKind)) return qv::kNotSupported;

    // From here to "console 0" there is no early return: errors are merged and the steps go on, so
    // the console mode is left again even when an exchange fails.
    ErrCode status = WriteCommand(CN, "console 5");
    std::vector<char> buffer(kCmdBufferSize, '\0');
    Merge(status, AskShutter(CN, buffer, "\n\n////// Console 5 VShutter Info //////\n\n"));
    ShutterInfo info = ParseShutterInfo(buffer.data());
    // A reference into info, so assigning to it below changes the field that FormatShutterInfo
    // prints.
    std::string& board = info.text[ShutterInfo::kBoard];

    if (info.text[ShutterInfo::kProduct].find("Q4KLMCEF") != std::string::npos) {
        if (DebOn(0)) Debprintf("\nQvfGetVShutterInfo(%d)... Q4KLMCEF Check\n ", CN);
        Merge(status, WriteCommand(CN, "lens \"sj 0\""));
        Merge(status, AskShutter(CN, buffer, "\n\n////// Console 5 VShutter Info (Q4KLMCEF) //////\n\n"));
        const ShutterInfo second = ParseShutterInfo(buffer.data());
        // The board always comes from the second reply here, even when it is empty. The other
        // fields stay those of the first reply unless the board is a Q4KFCON.
        board = second.text[ShutterInfo::kBoard];
        if (board.find("Q4KFCON") != std::string::npos) {
            if (DebOn(0)) Debprintf("\nQvfGetVShutterInfo(%d)... Q4KFCON Board\n ", CN);
            // The shutter behind the second port answers for the whole lens.
            info = second;
        }
        // Sent whichever board was found, to undo the "sj 0" above before the console is left.
        Merge(status, WriteCommand(CN, "lens \"sj 1\""));
    }
    Merge(status, WriteCommand(CN, "console 0"));

    if (version) *version = ShutterVersion(info.text[ShutterInfo::kSw]);
    FormatShutterInfo(info, text, size);
    return LogErr(status, "QvfGetVShutterInfo");
}

// HeadCamVerOf answers 0 for a number out of range.
bool IsMultiheadCamera(uint32_t cn) { return IsFourHeadCamVer(HeadCamVerOf(cn)); }

// Accepts the single version kFourHeadCamVer, where IsMultiheadCamera takes whatever
// IsFourHeadCamVer accepts.
bool IsMultiheadVersion62(uint32_t cn) { return HeadCamVerOf(cn) == kFourHeadCamVer; }

bool IsSerialFree(uint32_t serial) {
    const uint32_t count = std::min<uint32_t>(CameraCount.load(), kMaxCameras);
    for (uint32_t cn = 0; cn < count; ++cn) {
        uint32_t s = 0;
        // Goes through QvGetCameraID, so cameras may be asked, unlike in QvFindCameraNumber. The
        // status is ignored: a network camera that does not answer is compared by its record's
        // serial, and one that gives none counts as 0. The null name saves the second query.
        QvGetCameraID(cn, &s, nullptr);
        if (s == serial) return false;
    }
    return true;
}
