// Writing selectors of network cameras (Ethernet and streamer): the generic
// executor of the table rows and the irregular selectors. QvSet reads every
// value back afterwards, so the caller ends up with the camera's answer.
#include <algorithm>
#include <cstring>

#include "params/eth_selectors_write.h"

#include "QvFile.h"
#include "diag/debug_log.h"
#include "core/library_state.h"
#include "params/models.h"
#include "params/selector_tables.h"
#include "params/selectors.h"
#include "platform/format.h"
#include "core/camera_record.h"
#include "core/block_layout.h"
#include "core/record_blocks.h"
#include "transport/camera_vars.h"
#include "transport/command_channel.h"
#include "transport/cmd_timeouts.h"

namespace {

// Turns a selector write into camera variable writes or text commands. SetSelValForConnectionIP
// hands the Ethernet set table to the shared selector runner with RunIpSetRow as its executor;
// that checks the row's gates, then writes one variable itself or calls the row's IpSet function.
// Those functions convert the caller's value to the camera's form, and some read a variable first
// so that its other bits or a delay already set survive. Status codes are merged, so in several
// functions later writes still go out after an earlier one fails. A few also update the camera
// record.
constexpr int kOptRangeData = 96;
constexpr uint32_t kCineInfoToneCurve = 227;
constexpr size_t kCineInfoAnswerSize = 4096;   // room for any answer of the cine-file library
// The two battery bits have opposite senses: this one set means off, while kBattModePreview set
// means on.
constexpr uint32_t kBattModeOff = 1u << 1;
constexpr uint32_t kBattModePreview = 1u << 3;
constexpr uint32_t kTsFormatRange = 1u << 1;

uint32_t& U32(void* p) { return *static_cast<uint32_t*>(p); }
int32_t& I32(void* p) { return *static_cast<int32_t*>(p); }

bool Qv16(uint32_t cn) { return QvfIsQv16Camera(CP[cn].CamVer); }
uint32_t Fw(uint32_t cn) { return CP[cn].FirmwareVersion; }

// The caller's text, when it ends within the documented text size.
bool CallerText(const void* pVal, char (&out)[QV_SEL_TEXT_SIZE]) {
    // The scan stops at QV_SEL_TEXT_SIZE, so unterminated text is refused without reading past
    // that size. An accepted text has at most QV_SEL_TEXT_SIZE - 1 characters, and len + 1 copies
    // its terminator too.
    const char* t = static_cast<const char*>(pVal);
    const size_t len = strnlen(t, QV_SEL_TEXT_SIZE);
    if (len >= QV_SEL_TEXT_SIZE) return false;
    std::memcpy(out, t, len + 1);
    return true;
}

ErrCode RunIpSetRow(const SelRow& row, uint32_t cn, uint32_t sel, void* pVal) {
    ErrCode status = 0;
    // A closed gate ends the write with the status it set. When the gates pass, that status is
    // carried on and merged with the result of the write.
    if (!PassSelGates(row, cn, pVal, false, &status)) return status;
    const char* name = SelVarName(row, sel, CP[cn].CamVer);
    switch (row.act) {
        case SelAct::Status:
            return row.status;
        case SelAct::WriteInt:
            Merge(status, WriteInt(cn, I32(pVal), name));
            return status;
        case SelAct::WriteUint: {
            // Seconds arrive as a double and go out as whole microseconds; the added 0.5 makes the
            // truncation round to nearest. For example, 0.0015 s gives 1500.5, which is written as
            // 1500.
            const uint32_t v = row.conv == SelConv::SecondsToMicros
                                   ? TruncU32(*static_cast<const double*>(pVal) * 1e6 + 0.5)
                                   : U32(pVal);
            Merge(status, WriteUint(cn, v, name));
            return status;
        }
        case SelAct::WriteString: {
            char text[QV_SEL_TEXT_SIZE];
            Merge(status, CallerText(pVal, text) ? WriteString(cn, text, name) : qv::kImproperArg);
            return status;
        }
        case SelAct::Handler:
            // sel is passed on because one function may serve several selectors, as
            // IpSetAuxPortMode does.
            Merge(status, row.fn(cn, sel, pVal));
            return status;
        default:
            return qv::kImproperArg;
    }
}

}  // namespace

ErrCode SetSelValForConnectionIP(uint32_t cn, uint32_t sel, void* pVal) {
    return RunNetworkSelector(EthSetTable(), RunIpSetRow, "SetSelValForConnectionIP", cn, sel, pVal);
}

ErrCode IpSetAutoTrigRect(uint32_t cn, uint32_t, void* pVal) {
    const auto* rect = static_cast<const int32_t*>(pVal);
    // The caller's rectangle is left, top, right, bottom with inclusive edges, hence the + 1 in
    // the sizes. The camera takes the offset of the rectangle's centre from the image centre. With
    // an image 1280 wide, edges 540 and 739 give w = 200 and x = 100 - 640 + 540 = 0; edges 0 and
    // 199 give x = -540. The 64-bit arithmetic keeps extreme edges from overflowing before the
    // clamp.
    const int64_t W = GetAt<uint16_t>(SelSetup(cn), kSetupImWidth), H = GetAt<uint16_t>(SelSetup(cn), kSetupImHeight);
    const int64_t w = static_cast<int64_t>(rect[2]) - rect[0] + 1, h = static_cast<int64_t>(rect[3]) - rect[1] + 1;
    const int64_t x = (w >> 1) - (W >> 1) + rect[0], y = (h >> 1) - (H >> 1) + rect[1];
    auto clampI32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    ErrCode status = WriteInt(cn, clampI32(x), "auto.trigger.x");
    Merge(status, WriteInt(cn, clampI32(y), "auto.trigger.y"));
    Merge(status, WriteInt(cn, clampI32(w), "auto.trigger.w"));
    Merge(status, WriteInt(cn, clampI32(h), "auto.trigger.h"));
    return status;
}

ErrCode IpSetFocus(uint32_t cn, uint32_t, void* pVal) {
    char command[32];
    plat::Format(command, sizeof command, "focus %d", I32(pVal));
    return WriteCommand(cn, command);
}

ErrCode IpSetFStop(uint32_t cn, uint32_t, void* pVal) {
    char command[64];
    plat::Format(command, sizeof command, "fstop %.1f", *static_cast<const double*>(pVal));
    return WriteCommand(cn, command);
}

ErrCode IpSetSensorGain(uint32_t cn, uint32_t, void* pVal) {
    float v = 0;
    std::memcpy(&v, pVal, sizeof v);
    ErrCode status = 0;
    // Only cameras with this capability are written to. The gain is first rounded to thousandths
    // and handed back to the caller, then sent in 1/1024 steps: 1.2347 becomes 1.235, and 1.235 *
    // 1024 + 0.5 truncates to 1265. The "wupdate" command follows the register write.
    if (CapabilityValue(cn, 9000, &status) != 0) {
        // Three decimals are what the camera's gain register resolves.
        v = static_cast<float>(static_cast<double>(TruncI32((static_cast<double>(v) + 0.0005) * 1000)) / 1000);
        std::memcpy(pVal, &v, sizeof v);
        Merge(status, WriteInt(cn, TruncI32(static_cast<double>(v) * 1024 + 0.5), "hw.igain"));
        Merge(status, WriteCommandTimeOut(cn, "wupdate", FullFrameTimeOut(cn)));
    }
    // The record keeps the gain as the bits of a float, not as an integer, and does so with or
    // without the capability.
    std::memcpy(&SelHardAdj(cn)->word[kHaGain], &v, sizeof v);
    return status;
}

ErrCode IpSetLongRes(uint32_t cn, uint32_t, void* pVal) {
    // Without DebugOption the selector is refused before the camera is asked anything.
    if (!DebugOption) return qv::kImproperArg;
    ErrCode status = 0;
    if (CapabilityValue(cn, 8198, &status) == 0) return MergeStatus(status, qv::kNotSupported);
    Merge(status, WriteInt(cn, I32(pVal), "hw.reslong"));
    return status;
}

ErrCode IpSetAux1ModeOld(uint32_t cn, uint32_t, void* pVal) {
    const uint32_t v = U32(pVal);
    if (Qv16(cn)) {
        if (CapabilityValue(cn, 8003) == 0) return qv::kNotSupported;
        // Values 2 to 4 become camera modes 1 to 3, so 3 is written as 2; other values write 0.
        // IpSetAuxPortMode writes the same variable without this shift.
        return WriteInt(cn, v >= 2 && v <= 4 ? static_cast<int32_t>(v - 1) : 0, "cam.aux1mode");
    }
    if (Fw(cn) < 495 || !SupportsIrigOutOnAux(cn)) return qv::kNotSupported;
    return WriteInt(cn, v == 1 ? 1 : 0, "cam.irigouten");
}

ErrCode IpSetWidescreen(uint32_t cn, uint32_t, void* pVal) {
    float v = 0;
    std::memcpy(&v, pVal, sizeof v);
    char text[64];
    // The value is a float sent as text with six decimals, so 1.85 goes out as "1.850000".
    plat::Format(text, sizeof text, "%.*f", 6, static_cast<double>(v));
    return LogErr(WriteText(cn, text, "video.widescreen"), "WriteDouble");
}

ErrCode IpSetTonePreset(uint32_t cn, uint32_t, void* pVal) {
    const CameraRecord& r = CP[cn];
    const uint32_t v = U32(pVal);
    ErrCode status = 0;
    if (v == 0) {
        status = WriteString(cn, "", "video.adj.tone");
    } else {
        // The preset list ends at its first zero value or after ten entries. The first entry is
        // written just as value 0 is. An index that is not in the list writes nothing and leaves
        // the status at 0.
        for (uint32_t k = 0; k < 10 && r.EiPresets[k].value != 0; ++k) {
            if (r.EiPresets[k].value != v) continue;
            if (k == 0) {
                status = WriteString(cn, "", "video.adj.tone");
            } else {
                char text[sizeof r.EiPresets[k].text + 32];
                // The precision limits the copy to the field's size, so the preset text need not
                // be terminated. The 32 extra bytes hold the prefix, the number, the space and the
                // terminator.
                plat::Format(text, sizeof text, "ExpIndex%d %.*s", static_cast<int>(v),
                             static_cast<int>(sizeof r.EiPresets[k].text), r.EiPresets[k].text);
                status = WriteString(cn, text, "video.adj.tone");
            }
            break;
        }
    }
    if (r.hLiveCine) {
        // The cine-file library picks up the camera's new curve when asked.
        static thread_local uint8_t answer[kCineInfoAnswerSize];
        // The call is made for its effect on the live cine; the answer and the return code are
        // dropped.
        QvGetCineInfo(r.hLiveCine, kCineInfoToneCurve, answer);
    }
    return status;
}

ErrCode IpSetBatteryOn(uint32_t cn, uint32_t, void* pVal) {
    int32_t m = 0;
    ErrCode status = ReadInt(cn, &m, "cam.battmode");
    if (status) return status;   // never write a mode made from a failed read
    uint32_t mode = static_cast<uint32_t>(m);
    int32_t gate = 0;
    if (U32(pVal) != 0) {
        mode &= ~kBattModeOff;
        int32_t poff = 0;
        // A power-off delay of 0 is replaced by 10, and a delay already set is kept. If this read
        // fails, the delay is left alone and the switch goes on.
        if (ReadInt(cn, &poff, "cam.poffdelay") == 0 && poff == 0) Merge(status, WriteInt(cn, 10, "cam.poffdelay"));
        gate = 1;
    } else {
        mode |= kBattModeOff;
    }
    char text[8];
    plat::Format(text, sizeof text, "%d", static_cast<int>(gate));
    Merge(status, LogErr(WriteText(cn, text, "cam.readygate"), "WriteInt"));
    // Only the off bit changes: mode 10 becomes 8 when switched on, and 8 becomes 10 when switched
    // off.
    Merge(status, WriteInt(cn, static_cast<int32_t>(mode), "cam.battmode"));
    return status;
}

ErrCode IpSetWaitToRecord(uint32_t cn, uint32_t, void* pVal) {
    // Switching off clears the run time alone; the arm delay stays as it is.
    if (U32(pVal) == 0) return WriteInt(cn, 0, "cam.wtrruntime");
    int32_t a = 0, w = 0;
    ErrCode status = 0;
    const ErrCode ra = ReadInt(cn, &a, "cam.armdelay");
    const ErrCode rw = ReadInt(cn, &w, "cam.wtrruntime");
    // Any non-zero value just means on and is not itself written. Each variable gets its default
    // only if it was read successfully as 0, so existing settings survive, and a failed read of
    // one does not stop the other.
    if (ra == 0 && a == 0) Merge(status, WriteUint(cn, 1, "cam.armdelay"));
    if (rw == 0 && w == 0) Merge(status, WriteInt(cn, 60, "cam.wtrruntime"));
    Merge(status, ra);
    Merge(status, rw);
    return status;
}

ErrCode IpSetPreviewRun(uint32_t cn, uint32_t, void* pVal) {
    int32_t m = 0;
    ErrCode status = ReadInt(cn, &m, "cam.battmode");
    if (status) return status;
    uint32_t mode = static_cast<uint32_t>(m);
    if (U32(pVal) != 0) {
        mode |= kBattModePreview;
        int32_t a = 0, p = 0;
        // Preview gets defaults for an arm delay or run time of 0. Failures of these two reads are
        // not reported, unlike in IpSetWaitToRecord.
        if (ReadInt(cn, &a, "cam.armdelay") == 0 && a == 0) Merge(status, WriteInt(cn, 1, "cam.armdelay"));
        if (ReadInt(cn, &p, "cam.prvruntime") == 0 && p == 0) Merge(status, WriteInt(cn, 120, "cam.prvruntime"));
    } else {
        mode &= ~kBattModePreview;
    }
    Merge(status, WriteInt(cn, static_cast<int32_t>(mode), "cam.battmode"));
    return status;
}

ErrCode IpSetOcclusion(uint32_t cn, uint32_t, void* pVal) {
    // The camera keeps "detection disabled"; clients set "detection on".
    U32(pVal) = U32(pVal) == 0 ? 1 : 0;
    // The inverted value sits in the caller's own variable, so pVal must point to writable memory.
    return WriteUint(cn, U32(pVal), "cam.occdis");
}

ErrCode IpSetRangeData(uint32_t cn, uint32_t, void* pVal) {
    if (Fw(cn) < 485) return 0;
    const uint32_t v = U32(pVal);
    int32_t t = 0;
    ErrCode status = ReadInt(cn, &t, "cam.tsformat");
    if (status) return status;
    uint32_t format = static_cast<uint32_t>(t);
    // The bit is already clear and stays clear, so neither the camera nor the record is touched.
    if (!(format & kTsFormatRange) && v == 0) return 0;
    format &= ~kTsFormatRange;
    // The bit is set only if the setup's range type has some bit besides this one. With format 5
    // and range type 4, a non-zero v writes 7; with range type 2 it writes 5.
    if (v != 0 && (GetAt<uint32_t>(SelSetup(cn), kSetupRangeType) & ~kTsFormatRange) != 0) format |= kTsFormatRange;
    Merge(status, WriteInt(cn, static_cast<int32_t>(format), "cam.tsformat"));
    // The record keeps the caller's v, not the resulting format bit.
    CP[cn].Options.field[kOptRangeData] = v;
    return status;
}

ErrCode IpSetAuxPortMode(uint32_t cn, uint32_t sel, void* pVal) {
    const uint32_t v = U32(pVal);
    const uint32_t camVer = CP[cn].CamVer;
    if (!Qv16(cn)) {
        if (sel != 3010) return 0;
        if (Fw(cn) < 495 || !SupportsIrigOutOnAux(cn)) return qv::kNotSupported;
        // The sense is reversed here: 0 turns the output on, whereas IpSetAux1ModeOld turns it on
        // for 1.
        return WriteInt(cn, v == 0 ? 1 : 0, "cam.irigouten");
    }
    // Selector 3009 needs the capability or the one exempt camera version; the other ports are
    // also open to the extra models.
    const bool modelGate = sel == 3009 || !IsAuxModeExtraModel(cn);
    if (CapabilityValue(cn, 8003) == 0 && camVer != kQv16_4001CamVer && modelGate) return qv::kNotSupported;
    switch (sel) {
        case 3008: return WriteInt(cn, v >= 1 && v <= 3 ? static_cast<int32_t>(v) : 0, "cam.aux1mode");
        case 3009: return WriteInt(cn, v >= 1 && v <= 2 ? static_cast<int32_t>(v) : 0, "cam.aux2mode");
        default: return WriteInt(cn, v == 1 ? 1 : 0, "cam.aux3mode");
    }
}

ErrCode IpSetMagFormat(uint32_t cn, uint32_t, void* pVal) {
    // Bit 0 of the capability value decides; its other bits do not count.
    if (!Qv16(cn) || !(CapabilityValue(cn, 8219) & 1)) return qv::kNotSupported;
    return WriteInt(cn, I32(pVal), "mag.format");
}

ErrCode IpSetWhiteBalancePoint(uint32_t cn, uint32_t, void* pVal) {
    // pVal points to two int32 values, x and then y.
    const auto* p = static_cast<const int32_t*>(pVal);
    char command[64];
    plat::Format(command, sizeof command, "wbal {x:%d, y:%d}", p[0], p[1]);
    return WriteCommand(cn, command);
}
