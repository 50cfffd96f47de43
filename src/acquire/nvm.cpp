// Non-volatile memory of a camera: sizes and status, erasing, the automatic
// save range, saving a cine or a clip of it, restoring a flash cine and the
// continuous-recording flags, on each kind of camera and storage.
#include "acquire/nvm.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

#include "QvInt.h"
#include "acquire/camera_files.h"
#include "core/block_layout.h"
#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/model_numbers.h"
#include "core/progress.h"
#include "core/record_blocks.h"
#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "params/capabilities.h"
#include "params/cine_params.h"
#include "params/reply_tokens.h"
#include "params/selector_tables.h"
#include "platform/clock.h"
#include "qvcon/acquire.h"
#include "qvcon/params.h"
#include "transport/camera_vars.h"
#include "transport/command_channel.h"
#include "transport/firewire_registers.h"
#include "transport/time_records.h"

namespace {

// ---- the clock -------------------------------------------------------------

void RealWait(void*, uint32_t ms) { plat::Sleep(ms); }
uint64_t RealNow(void*) { return plat::GetTickCount64(); }

std::mutex gClockMu;
NvmClock gClock{RealWait, RealNow, nullptr};

NvmClock CurrentClock() {
    std::lock_guard lock(gClockMu);
    return gClock;
}
void Wait(uint32_t ms) {
    const NvmClock c = CurrentClock();
    c.wait(c.ctx, ms);
}
uint64_t Now() {
    const NvmClock c = CurrentClock();
    return c.nowMs(c.ctx);
}

// ---- small helpers ---------------------------------------------------------

uint32_t KiB(int64_t bytes) {
    if (bytes <= 0) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(bytes) / 1024, 0xFFFFFFFFu));
}
uint32_t KiB(uint64_t bytes) { return static_cast<uint32_t>(std::min<uint64_t>(bytes / 1024, 0xFFFFFFFFu)); }

int32_t ClampI32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

int32_t SignExtend24(uint32_t v) {
    v &= kNvm24Bits;
    return (v & 0x800000u) ? static_cast<int32_t>(v) - 0x1000000 : static_cast<int32_t>(v);
}

// A range the 24-bit signed save-range registers can carry.
bool FitsFwRegisters(int64_t first, uint64_t count) {
    const int64_t last = first + static_cast<int64_t>(count) - 1;
    return count >= 1 && first >= -0x800000 && last <= 0x7FFFFF;
}

// The NVM size in KiB, refreshed as QvMemorySize does.
ErrCode NvmSizeKiB(uint32_t cn, uint32_t* kib) {
    *kib = 0;
    return QvMemorySize(cn, nullptr, kib);
}

// 0 when the camera has NVM; -251 when it has none, or the size read's error.
ErrCode NvmPresent(uint32_t cn) {
    uint32_t kib = 0;
    const ErrCode status = NvmSizeKiB(cn, &kib);
    if (status < 0) return status;
    return kib == 0 ? qv::kNoNvm : 0;
}

bool HasSelector(uint32_t cn, uint32_t sel) { return CapabilityValue(cn, sel) != 0; }

// A camera time from a camera that keeps local time, in UTC.
uint32_t ToUtc(uint32_t cn, uint32_t seconds) {
    if (seconds == 0 || !CameraKeepsLocalTime(cn)) return seconds;
    return seconds + static_cast<uint32_t>(QvfGetTimeZoneDiffLT(seconds));
}

// "fstat" through the command channel, parsed.
ErrCode ReadFlashStatus(uint32_t cn, FlashStatus* fs) {
    std::memset(fs, 0, sizeof *fs);
    char buffer[kCmdBufferSize] = "fstat";
    const ErrCode status = WriteCmdGR(cn, buffer);
    buffer[kCmdBufferSize - 1] = 0;
    if (status < 0) {
        LogErr(status, "WriteCmdGR");
        return status;
    }
    ParseFlashStatus(cn, buffer, fs);
    return status;
}

// The work left of the operation under way.
ErrCode ReadWorkLeft(uint32_t cn, uint32_t* left) {
    *left = 0;
    switch (StorageOf(cn)) {
        case NvmStorage::FireWire: return ReadRegister(cn, kFwRegNvmCommand, left);
        case NvmStorage::Files: return ReadUint(cn, left, "cf.progress");
        case NvmStorage::Magazine: return ReadUint(cn, left, "mag.progress");
        case NvmStorage::Flash: {
            FlashStatus fs;
            const ErrCode status = ReadFlashStatus(cn, &fs);
            *left = fs.in_progress;
            return status;
        }
        default: return qv::kOk;
    }
}

// A command through the command channel; the reply is not needed.
ErrCode SendCommand(uint32_t cn, const char* text) {
    char buffer[kCmdBufferSize];
    std::snprintf(buffer, sizeof buffer, "%s", text);
    return WriteCmdGR(cn, buffer);
}

// "cfsave {...}" on file-system storage, else "fsave {...}" with the format
// suffix (older generations).
ErrCode SendSave(uint32_t cn, int32_t cine, int32_t first, int32_t last, uint32_t bits) {
    char text[256];
    const uint32_t camVer = CP[cn].CamVer;
    if (StorageOf(cn) == NvmStorage::Files) {
        std::snprintf(text, sizeof text, "cfsave {cine:%d, firstframe:%d, lastframe:%d}", cine, first, last);
    } else {
        const std::string suffix = FlashFormatSuffix(bits, QvfCameraDoesCalibration(camVer),
                                                     QvfIsCameraPixelLeftAligned(cn), QvfIsQv16Camera(camVer));
        std::snprintf(text, sizeof text, "fsave {cine:%d, firstframe:%d, lastframe:%d%s", cine, first, last,
                      suffix.c_str());
    }
    return SendCommand(cn, text);
}

// After an operation was started: follow it (when it started at all), then
// refresh the NVM status, which runs whatever the operation gave.
ErrCode FollowAndRefresh(uint32_t cn, ErrCode status, ProgressCallback progress) {
    if (status >= 0) Merge(status, NVMProgressTrack(cn, progress));
    uint32_t count = CP[cn].FlashCineCount;
    Merge(status, QvNVMGetStatus(cn, &count, nullptr, nullptr));
    CP[cn].FlashCineCount = count;
    return status;
}

const ImageRange kWholeRange{INT32_MIN, 0xFFFFFFFFu};

}   // namespace

// ---- internal calls ----------------------------------------------------------

void SetNvmClock(const NvmClock* clock) {
    std::lock_guard lock(gClockMu);
    gClock = clock ? *clock : NvmClock{RealWait, RealNow, nullptr};
}

NvmStorage StorageOf(uint32_t cn) {
    if (cn >= kMaxCameras) return NvmStorage::None;
    switch (CP[cn].CameraKind) {
        case kKindSimulated: return NvmStorage::Simulated;
        case kKindFireWire: return NvmStorage::FireWire;
        case kKindEthernet:
        case kKindStreamer:
            if (HasSelector(cn, kSelNvmFiles)) return NvmStorage::Files;
            if (HasSelector(cn, kSelNvmMagazine)) return NvmStorage::Magazine;
            return NvmStorage::Flash;
        default: return NvmStorage::None;
    }
}

ErrCode ParseFlashStatus(uint32_t, const char* reply, FlashStatus* out) {
    std::memset(out, 0, sizeof *out);
    if (!reply) return 0;
    auto number = [](std::string_view token) {
        // "%I64d": a signed decimal number, saturating; what does not read is 0.
        bool negative = !token.empty() && token[0] == '-';
        if (negative || (!token.empty() && token[0] == '+')) token.remove_prefix(1);
        uint64_t v = 0;
        for (char c : token) {
            if (c < '0' || c > '9') break;
            v = v > (uint64_t{INT64_MAX} - static_cast<uint64_t>(c - '0')) / 10
                    ? uint64_t{INT64_MAX}
                    : v * 10 + static_cast<uint64_t>(c - '0');
        }
        return negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    };
    ReplyTokens tokens(reply);
    for (std::string_view key = tokens.Next(); !key.empty(); key = tokens.Next()) {
        uint64_t* wide = key == "inst_mem" ? &out->inst_mem : key == "free_mem" ? &out->free_mem : nullptr;
        uint32_t* word = key == "block_size"    ? &out->block_size
                         : key == "bad_blocks"  ? &out->bad_blocks
                         : key == "num_cines"   ? &out->num_cines
                         : key == "in_progress" ? &out->in_progress
                                                : nullptr;
        if (!wide && !word) continue;
        const std::string_view value = tokens.Next();
        if (value.empty()) break;
        const int64_t v = number(value);
        // "%d" into an unsigned word keeps the low 32 bits: -1 is the failure mark.
        if (wide)
            *wide = static_cast<uint64_t>(v);
        else
            *word = static_cast<uint32_t>(static_cast<uint64_t>(v));
    }
    return 0;
}

ErrCode NVMProgressTrack(uint32_t cn, ProgressCallback progress) {
    ErrCode status = 0;
    Wait(kNvmPollMs);
    const uint64_t begin = Now();
    uint64_t lastFall = begin;
    bool first = true;
    uint32_t start = 0, lowest = 0;
    for (;;) {
        uint32_t left = 0;
        const ErrCode read = ReadWorkLeft(cn, &left);
        if (read < 0) {
            // Progress that cannot be read cannot be followed.
            status = read;
            break;
        }
        Merge(status, read);
        if (left == kNvmFailed) {
            status = qv::kNvmError;
            break;
        }
        const uint64_t now = Now();
        if (first) {
            first = false;
            start = lowest = left;
            lastFall = now;
            if (start == 0) {
                ReportProgress(progress, cn, 100);
                break;
            }
        } else if (left < lowest) {
            lowest = left;
            lastFall = now;
        }
        const uint32_t percent = left >= start ? 0
                                               : static_cast<uint32_t>(uint64_t{start - left} * 100 / uint64_t{start});
        if (ReportProgress(progress, cn, percent) == 0 || QvfUserInterrupt() != 0) {
            if (status >= 0) status = qv::kUserInterrupt;
            break;
        }
        Wait(kNvmPollMs);
        if (left == 0) break;
        const uint64_t after = Now();
        if (after - lastFall >= kNvmStallMs || after - begin >= kNvmLongestMs) {
            if (DebOn(1))
                Debprintf("\nNVMProgressTrack: work left %u has not fallen for %llu ms", left,
                          static_cast<unsigned long long>(after - lastFall));
            status = qv::kCmdTimeout;
            break;
        }
    }
    return LogErr(status, "NVMProgressTrack");
}

uint32_t CameraAdcBits(uint32_t cn) {
    uint32_t adc = 0;
    QvGetResolutions(cn, nullptr, nullptr, nullptr, &adc);
    return adc;
}

std::string FlashFormatSuffix(uint32_t bits, bool selfCalibrating, bool leftAligned, bool qv16) {
    if (qv16) return "}";
    const uint32_t b = (std::min<uint32_t>(bits, 64) + 7) / 8 * 8;
    const char letter = selfCalibrating ? ' ' : 'R';
    char text[32];
    if (b == 16 && leftAligned)
        std::snprintf(text, sizeof text, ", format:P%u%c}", b, letter);
    else
        std::snprintf(text, sizeof text, ", format:%u%c}", b, letter);
    return text;
}

// ---- exported calls ------------------------------------------------------------

QVAPI ErrCode QvMemorySize(uint32_t CN, uint32_t* ram, uint32_t* nvm) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvMemorySize");
    CameraRecord& r = CP[CN];
    ErrCode status = 0;
    if (ram) {
        *ram = r.FBMSize;
        if (DebOn(0)) Debprintf(" DRAM:%d", static_cast<int>(r.FBMSize));
    }
    if (nvm) {
        if (IsNetworkKind(r.CameraKind)) {
            if (HasSelector(CN, kSelNvmMagazine)) {
                int64_t size = 0;
                Merge(status, ReadInt64(CN, &size, "mag.size"));
                const bool usable = ReadMagState(CN) != 0 && size > 0;
                r.FlashSize = usable ? KiB(size) : 0;
            }
            if (HasSelector(CN, kSelNvmFiles)) {
                int64_t size = 0;
                int32_t state = 0;
                Merge(status, ReadInt64(CN, &size, "cf.size"));
                Merge(status, ReadInt(CN, &state, "cf.state"));
                r.FlashSize = state == 4 ? KiB(size) : 0;
            }
        }
        *nvm = r.FlashSize;
        if (DebOn(0)) Debprintf(" NVM:%d", static_cast<int>(r.FlashSize));
    }
    if (DebOn(0))
        Debprintf("\nQvMemorySize RETURN, cached values in FBMSize, FlashSize:  %d, %d)", static_cast<int>(r.FBMSize),
                  static_cast<int>(r.FlashSize));
    if (r.CameraKind == kKindSimulated && status >= 0) status = qv::kSimulated;
    return LogErr(status, "QvMemorySize");
}

QVAPI ErrCode QvNVMGetStatus(uint32_t CN, uint32_t* count, uint32_t* times, uint32_t* freeKiB) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvNVMGetStatus");
    CameraRecord& r = CP[CN];
    const uint32_t room = count ? *count : 0;
    if (count) *count = 0;
    if (freeKiB) *freeKiB = 0;
    uint32_t kib = 0;
    ErrCode status = NvmSizeKiB(CN, &kib);
    if (status < 0) return LogErr(status, "QvNVMGetStatus");
    if (kib == 0) {
        r.FlashCineCount = 0;
        return 0;
    }
    status = 0;
    const NvmStorage storage = StorageOf(CN);
    uint64_t freeBytes = 0;
    switch (storage) {
        case NvmStorage::Simulated:
            if (count) {
                const uint32_t files = CapabilityValue(CN, kSelNvmFiles);
                if (DebOn(0)) Debprintf("\nQvNVMGetStatus1 Sim check SSD : %d", static_cast<int>(files));
                // A simulated camera with flash holds at least one cine in it.
                r.FlashCineCount = files == 0 ? std::max<uint32_t>(r.FlashCineCount, 1) : 0;
                if (DebOn(0)) Debprintf("CineCnt1 : %d", static_cast<int>(r.FlashCineCount));
                *count = r.FlashCineCount;
            }
            if (freeKiB) *freeKiB = r.FlashSize;
            return qv::kSimulated;
        case NvmStorage::FireWire: Merge(status, ReadRegister(CN, kFwRegNvmCines, &r.FlashCineCount)); break;
        case NvmStorage::Files: {
            int64_t size = 0, used = 0;
            uint32_t progress = 0;
            int32_t state = 0;
            Merge(status, ReadInt64(CN, &size, "cf.size"));
            Merge(status, ReadInt64(CN, &used, "cf.used"));
            Merge(status, ReadUint(CN, &progress, "cf.progress"));
            Merge(status, ReadInt(CN, &state, "cf.state"));
            uint32_t files = r.FlashCineCount;
            if (count) {
                files = room;
                Merge(status, QvfReadCFFileList(CN, &files, times, -1, nullptr, nullptr));
            }
            if (state != 4) files = 0, size = 0, used = 0;
            freeBytes = used > size ? 0 : static_cast<uint64_t>(size - used);
            r.FlashSize = KiB(size);
            r.FlashCineCount = files;
            break;
        }
        case NvmStorage::Magazine: {
            int64_t size = 0, used = 0;
            uint32_t takes = 0, progress = 0;
            Merge(status, ReadInt64(CN, &size, "mag.size"));
            Merge(status, ReadInt64(CN, &used, "mag.used"));
            Merge(status, ReadUint(CN, &takes, "mag.takes"));
            Merge(status, ReadUint(CN, &progress, "mag.progress"));
            if (ReadMagState(CN) == 0) takes = 0, size = 0, used = 0;
            freeBytes = used > size || size < 0 ? 0 : static_cast<uint64_t>(size - used);
            r.FlashCineCount = takes;
            break;
        }
        case NvmStorage::Flash: {
            FlashStatus fs;
            Merge(status, ReadFlashStatus(CN, &fs));
            r.FlashCineCount = fs.num_cines;
            freeBytes = fs.free_mem;
            break;
        }
        case NvmStorage::None: return LogErr(qv::kImproperArg, "QvNVMGetStatus");
    }

    const uint32_t n = std::min(room, r.FlashCineCount);
    if (count) *count = r.FlashCineCount;
    if (DebOn(0)) Debprintf(" CineCnt:%d", static_cast<int>(r.FlashCineCount));

    if (times && n > 0) {
        if (storage == NvmStorage::FireWire) {
            for (uint32_t i = 0; i < std::min(n, kNvmCmdIndexLimit); ++i) {
                Merge(status, WriteRegister(CN, kFwRegNvmCommand, kNvmCmdTrigTime + i));
                Wait(kNvmTrigTimeWaitMs);
                Merge(status, ReadRegister(CN, kFwRegNvmCommand, &times[i]));
                times[i] = ToUtc(CN, times[i]);
            }
        } else if (storage == NvmStorage::Magazine || storage == NvmStorage::Flash) {
            for (uint32_t i = 0; i < n; ++i) {
                char name[48];
                std::snprintf(name, sizeof name, "fc%u.trigtime.secs", i);
                uint32_t t = 0;
                Merge(status, ReadUint(CN, &t, name));
                times[i] = ToUtc(CN, t);
            }
        }
    }

    if (freeKiB) {
        if (storage == NvmStorage::FireWire) {
            Merge(status, WriteRegister(CN, kFwRegNvmCommand, kNvmCmdGetFree));
            Wait(kNvmFreeWaitMs);
            bool ready = false;
            for (uint32_t i = 0; i < kNvmFreeReads && !ready; ++i) {
                uint32_t v = 0;
                const ErrCode read = ReadRegister(CN, kFwRegNvmCommand, &v);
                Merge(status, read);
                if (read >= 0 && (v & kNvmFreeReady)) {
                    ready = true;
                    *freeKiB = v & kNvm24Bits;
                }
            }
            // A value the camera has not finished is no free space.
            if (!ready) Merge(status, qv::kCmdTimeout);
        } else {
            *freeKiB = KiB(freeBytes);
            if (DebOn(0)) Debprintf(" FreeSp:%d", static_cast<int>(*freeKiB));
        }
    }
    return LogErr(status, "QvNVMGetStatus");
}

QVAPI ErrCode QvNVMErase(uint32_t CN, ProgressCallback progress) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvNVMErase");
    if (ErrCode none = NvmPresent(CN)) return LogErr(none, "QvNVMErase");
    ErrCode status = 0;
    switch (StorageOf(CN)) {
        case NvmStorage::Simulated: return qv::kSimulated;
        case NvmStorage::FireWire: status = WriteRegister(CN, kFwRegNvmCommand, kNvmCmdErase); break;
        case NvmStorage::Files: status = WriteCommandTimeOut(CN, "cfformat", kFileFormatTimeOutMs); break;
        default: status = SendCommand(CN, "ferase"); break;
    }
    return LogErr(FollowAndRefresh(CN, status, progress), "QvNVMErase");
}

QVAPI ErrCode QvNVMEraseCine(uint32_t CN, int32_t cine) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvNVMEraseCine");
    const NvmStorage storage = StorageOf(CN);
    if (storage == NvmStorage::Simulated) return qv::kSimulated;
    if (storage != NvmStorage::Files) return LogErr(qv::kFileFormatNotSupported, "QvNVMEraseCine");
    if (ErrCode none = NvmPresent(CN)) return LogErr(none, "QvNVMEraseCine");
    ErrCode status = 0;
    const int32_t base = FirstFlashCine();
    if (cine < base) return LogErr(qv::kBadCineNumber, "QvNVMEraseCine");
    const int32_t index = cine - base;
    uint32_t files = 0;
    char name[kCameraFileNameRoom] = "";
    status = QvfReadCFFileList(CN, &files, nullptr, index, nullptr, name);
    if (status < 0) return LogErr(status, "QvNVMEraseCine");
    if (static_cast<uint32_t>(index) >= files) return LogErr(qv::kBadCineNumber, "QvNVMEraseCine");
    // A name the camera listed goes back into a command only when it cannot
    // end the name or the request early.
    if (!CameraFileNameSendable(name)) return LogErr(qv::kCameraFileNotRemoved, "QvNVMEraseCine");
    char buffer[kCmdBufferSize];
    std::snprintf(buffer, sizeof buffer, "cfrm {filename: \"%s\"}", name);
    const ErrCode removed = WriteCmdGR(CN, buffer);
    buffer[kCmdBufferSize - 1] = 0;
    Merge(status, RemovalStatus(removed, buffer));
    uint32_t count = CP[CN].FlashCineCount;
    Merge(status, QvNVMGetStatus(CN, &count, nullptr, nullptr));
    return LogErr(status, "QvNVMEraseCine");
}

QVAPI ErrCode QvNVMGetSaveRange(uint32_t CN, ImageRange* range) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvNVMGetSaveRange");
    if (!range) return LogErr(qv::kNullPointer, "QvNVMGetSaveRange");
    CameraRecord& r = CP[CN];
    ErrCode status = 0;
    switch (StorageOf(CN)) {
        case NvmStorage::Simulated:
            *range = {static_cast<int32_t>(r.Options.SaveRngFirst), r.Options.SaveRngCount};
            status = qv::kSimulated;
            break;
        case NvmStorage::FireWire: {
            *range = {kFwSaveRangeFirst, kFwSaveRangeCount};
            uint32_t first = 0, last = 0;
            Merge(status, WriteRegister(CN, kFwRegNvmCommand, kNvmCmdGetFirst));
            Wait(kNvmRangeWaitMs);
            const ErrCode readFirst = ReadRegister(CN, kFwRegNvmCommand, &first);
            Merge(status, readFirst);
            Merge(status, WriteRegister(CN, kFwRegNvmCommand, kNvmCmdGetLast));
            Wait(kNvmRangeWaitMs);
            const ErrCode readLast = ReadRegister(CN, kFwRegNvmCommand, &last);
            Merge(status, readLast);
            if (readFirst < 0 || readLast < 0) break;
            const int64_t f = SignExtend24(first), l = SignExtend24(last);
            const uint64_t n = l >= f ? static_cast<uint64_t>(l - f + 1) : 0;
            *range = FitsFwRegisters(f, n) ? ImageRange{static_cast<int32_t>(f), static_cast<uint32_t>(n)}
                                           : kWholeRange;
            break;
        }
        case NvmStorage::None: return LogErr(qv::kImproperArg, "QvNVMGetSaveRange");
        default: {
            int32_t first = 0, last = 0;
            Merge(status, ReadInt(CN, &first, "auto.firstframe"));
            Merge(status, ReadInt(CN, &last, "auto.lastframe"));
            const int64_t n = int64_t{last} - first + 1;
            *range = {first, last >= first ? static_cast<uint32_t>(n) : 0u};
            break;
        }
    }
    if (DebOn(0)) Debprintf(" Range: %d, %d", range->First, static_cast<int>(range->Cnt));
    return LogErr(status, "QvNVMGetSaveRange");
}

QVAPI ErrCode QvNVMSetSaveRange(uint32_t CN, ImageRange* range) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvNVMSetSaveRange");
    CameraRecord& r = CP[CN];
    const NvmStorage storage = StorageOf(CN);
    if (storage == NvmStorage::None) return LogErr(qv::kImproperArg, "QvNVMSetSaveRange");
    ImageRange wanted = range ? *range : kWholeRange;
    if (storage == NvmStorage::Simulated) {
        // The simulated camera keeps what was asked; clipping is the camera's.
        r.Options.SaveRngFirst = static_cast<uint32_t>(wanted.First);
        r.Options.SaveRngCount = wanted.Cnt;
        if (DebOn(0)) Debprintf(" Range: %d, %d", wanted.First, static_cast<int>(wanted.Cnt));
        return qv::kSimulated;
    }

    ErrCode status = 0;
    uint32_t has = 0;
    Merge(status, QvHasCine(CN, &has));
    AcquiParams ap{};
    const ErrCode read = cvQvGetCineParams(CN, has ? 1 : 0, &ap, nullptr);
    if (read < 0) LogErr(read, has ? "cvQvGetCineParameters" : "cvQvGetAcquisitionParameters");
    Merge(status, read);
    const uint32_t cap = QvfActiveCineCapacity(CN);
    const ImageRange cineRange{ClampI32(int64_t{ap.PTFrames} - cap), cap};

    if (storage == NvmStorage::FireWire && !FitsFwRegisters(wanted.First, wanted.Cnt)) {
        wanted = {kFwSaveRangeFirst, kFwSaveRangeCount};
        if (range) *range = wanted;
    }
    ImageRange clipped = wanted;
    QvfIntersectRanges(&clipped, &cineRange);
    const int32_t last = ClampI32(int64_t{clipped.First} + clipped.Cnt - 1);
    if (storage == NvmStorage::FireWire) {
        Merge(status, WriteRegister(CN, kFwRegNvmCommand,
                                    kNvmCmdSetFirst + (static_cast<uint32_t>(clipped.First) & kNvm24Bits)));
        Merge(status, WriteRegister(CN, kFwRegNvmCommand, kNvmCmdSetLast + (static_cast<uint32_t>(last) & kNvm24Bits)));
    } else {
        Merge(status, WriteInt(CN, clipped.First, "auto.firstframe"));
        Merge(status, WriteInt(CN, last, "auto.lastframe"));
    }
    if (DebOn(0)) Debprintf(" Range: %d, %d", clipped.First, static_cast<int>(clipped.Cnt));
    return LogErr(status, "QvNVMSetSaveRange");
}

QVAPI ErrCode QvNVMSave(uint32_t CN, int32_t cine, ProgressCallback progress) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvNVMSave");
    CameraRecord& r = CP[CN];
    if (ErrCode none = NvmPresent(CN)) return LogErr(none, "QvNVMSave");
    ErrCode status = 0;
    switch (StorageOf(CN)) {
        case NvmStorage::Simulated: ++r.FlashCineCount; return qv::kSimulated;
        case NvmStorage::FireWire: status = WriteRegister(CN, kFwRegNvmCommand, kNvmCmdSave); break;
        case NvmStorage::None: return LogErr(qv::kImproperArg, "QvNVMSave");
        default: {
            ImageRange range{};
            status = QvNVMGetSaveRange(CN, &range);
            if (status < 0) break;
            Merge(status,
                  SendSave(CN, cine, range.First, ClampI32(int64_t{range.First} + range.Cnt - 1), CameraAdcBits(CN)));
            break;
        }
    }
    return LogErr(FollowAndRefresh(CN, status, progress), "QvNVMSave");
}

QVAPI ErrCode QvNVMSaveClip(uint32_t CN, int32_t cine, ImageRange* range, uint32_t options, ProgressCallback progress) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvNVMSaveClip");
    CameraRecord& r = CP[CN];
    AcquiParams ap{};
    ErrCode status = cvQvGetCineParams(CN, cine, &ap, nullptr);
    if (status < 0) return LogErr(status, "QvNVMSaveClip");
    const ImageRange cineRange{ClampI32(int64_t{ap.PTFrames} - ap.RecordedCount), ap.RecordedCount};
    ImageRange clip = cineRange;
    if (range) {
        clip = *range;
        QvfIntersectRanges(&clip, &cineRange);
        *range = clip;
    }
    if (clip.Cnt == 0) return LogErr(status, "QvNVMSaveClip");
    if (ErrCode none = NvmPresent(CN)) return LogErr(none, "QvNVMSaveClip");
    const int32_t last = ClampI32(int64_t{clip.First} + clip.Cnt - 1);
    switch (StorageOf(CN)) {
        case NvmStorage::Simulated: ++r.FlashCineCount; return status >= 0 ? qv::kSimulated : status;
        case NvmStorage::FireWire: {
            ImageRange set = clip;
            Merge(status, QvNVMSetSaveRange(CN, &set));
            if (status >= 0) Merge(status, WriteRegister(CN, kFwRegNvmCommand, kNvmCmdSave));
            break;
        }
        case NvmStorage::None: return LogErr(qv::kImproperArg, "QvNVMSaveClip");
        default: Merge(status, SendSave(CN, cine, clip.First, last, (options & kSaveClip16Bit) ? 16 : 8)); break;
    }
    return LogErr(FollowAndRefresh(CN, status, progress), "QvNVMSaveClip");
}

QVAPI ErrCode QvNVMRestore(uint32_t CN, uint32_t index, ProgressCallback progress) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvNVMRestore");
    CameraRecord& r = CP[CN];
    if (ErrCode none = NvmPresent(CN)) return LogErr(none, "QvNVMRestore");
    ErrCode status = 0;
    const NvmStorage storage = StorageOf(CN);
    if (storage == NvmStorage::Simulated) return qv::kSimulated;
    if (storage == NvmStorage::None) return LogErr(qv::kImproperArg, "QvNVMRestore");
    // Only a flash cine the camera lists can stand in for RAM cine 1.
    uint32_t held = 0;
    status = QvNVMGetStatus(CN, &held, nullptr, nullptr);
    if (status < 0) return LogErr(status, "QvNVMRestore");
    if (index >= held || index >= kNvmCmdIndexLimit) return LogErr(qv::kBadCineNumber, "QvNVMRestore");
    if (storage == NvmStorage::FireWire) {
        status = WriteRegister(CN, kFwRegNvmCommand, kNvmCmdRestore + index);
        if (status >= 0) Merge(status, NVMProgressTrack(CN, progress));
        return LogErr(status, "QvNVMRestore");
    }
    r.FlashRedirectCine = index + static_cast<uint32_t>(FirstFlashCine());
    if (DebOn(0))
        Debprintf("\nRedirect any access to the camera RAM cine to the cine %d, from flash",
                  static_cast<int>(r.FlashRedirectCine));
    return 0;
}

QVAPI ErrCode QvNVMContRec(uint32_t CN, uint32_t* saving, uint32_t* oldFlags, uint32_t* newFlags) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvNVMContRec");
    CameraRecord& r = CP[CN];
    if (saving) *saving = 0;
    if (oldFlags) *oldFlags = 0;
    const NvmStorage storage = StorageOf(CN);
    if (storage == NvmStorage::Simulated) return qv::kSimulated;
    if (storage == NvmStorage::None) return LogErr(qv::kImproperArg, "QvNVMContRec");
    ErrCode status = 0;
    if (IsFireWireCamVer(r.CamVer)) {
        if (ErrCode none = NvmPresent(CN)) return LogErr(none, "QvNVMContRec");
    }
    const bool fw = storage == NvmStorage::FireWire;
    if (DebOn(0)) Debprintf("\nQvNVMContRec results: ");
    if (oldFlags) {
        if (fw) {
            Merge(status, ReadRegister(CN, kFwRegContRec, oldFlags));
        } else {
            int32_t fs = 0, vp = 0, ar = 0;
            Merge(status, ReadInt(CN, &fs, "auto.flashsave"));
            Merge(status, ReadInt(CN, &vp, "auto.videoplay"));
            Merge(status, ReadInt(CN, &ar, "auto.acqrestart"));
            *oldFlags = (vp ? kContRecVideoPlay : 0) + (fs ? (ar ? kContRecSaveAndRecord : kContRecSaveOnce) : 0);
        }
        if (DebOn(0)) Debprintf(" OldValue:%d", static_cast<int>(*oldFlags));
    }
    if (newFlags) {
        const uint32_t f = *newFlags;
        if (fw) {
            Merge(status, WriteRegister(CN, kFwRegContRec, f));
        } else {
            Merge(status, WriteInt(CN, (f & (kContRecSaveAndRecord | kContRecSaveOnce)) ? 1 : 0, "auto.flashsave"));
            Merge(status, WriteInt(CN, (f & kContRecVideoPlay) ? 1 : 0, "auto.videoplay"));
            Merge(status, WriteInt(CN, (f & kContRecSaveAndRecord) ? 1 : 0, "auto.acqrestart"));
            if (r.CamVer != kVamo802CamVer) {
                const uint32_t bpp = r.pSetup ? std::max<uint32_t>(GetAt<uint32_t>(r.pSetup, kSetupMemBpp), 8) : 8;
                Merge(status, WriteInt(CN, QvfGetDefaultFlashFormatCodeForBpp(CN, bpp), "auto.format"));
            }
        }
        if (DebOn(0)) Debprintf(" Enable:%d", static_cast<int>(f));
    }
    if (saving) {
        if (fw) {
            uint32_t flags = 0;
            Merge(status, ReadRegister(CN, kFwRegContRec, &flags));
            if (DebOn(0)) Debprintf(" NVContRec:%d", static_cast<int>(flags));
            if (flags & kContRecSaveAndRecord) {
                uint32_t record = 0;
                Merge(status, ReadRegister(CN, kFwRegRecord, &record));
                if (DebOn(0)) Debprintf(" RecordReqFlag:%d", static_cast<int>(record));
                *saving = record == 0 ? 1 : 0;
            }
            if (flags & kContRecSaveOnce) *saving = (flags >> kContRecSavingBit) & 1u;
        }
        if (DebOn(0)) Debprintf(" Save:%d", static_cast<int>(*saving));
    }
    return LogErr(status, "QvNVMContRec");
}
