/*
 * Delivers the data that accompanies a cine's images: times, exposures, range data and audio.
 * QvGetAuxData clips the request to the images the cine holds, clears the fixed-size output, lets
 * Layout place the output pointers, then picks a source by camera kind: network, FireWire, the
 * slices of a J4 system, or locally made data. The J4 path calls QvGetAuxData again for the slice
 * cameras and interleaves their answers. QvGetAuxDataInfo gives the bytes per image, which also
 * bound the audio output. Camera state comes from the CP records and their Setup blocks, and
 * statuses are merged on the way so that partial results can still be returned.
 */
#include "acquire/aux_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "QvRange.h"
#include "acquire/camera_clock.h"
#include "acquire/range_recorder.h"
#include "camera/j4_system.h"
#include "core/block_layout.h"
#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/library_state.h"
#include "core/model_numbers.h"
#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "params/cine_params.h"
#include "platform/format.h"
#include "qvcon/params.h"
#include "transport/camera_vars.h"
#include "transport/time_records.h"

namespace {

constexpr uint32_t kSelCfFileSystem = 8209;
constexpr uint32_t kSelAudio = 8218;
// Range type whose data comes from the range recorder instead of the camera; its record size is
// then read from the Setup block.
constexpr uint32_t kRangeFromRecorder = 2;
constexpr uint32_t kAudioType = 24;
// Divided by the frame rate this gives the audio bytes of one image: at 1000 images a second, 288.
constexpr double kAudioBytesPerSecond = 288000.0;
constexpr uint32_t kRangeTypeFirmware = 485;

// A camera without a Setup block reads as 0, which callers take as no range type or no range size.
uint32_t SetupWord(uint32_t cn, size_t offset) {
    const Setup* s = CP[cn].pSetup;
    return s ? GetAt<uint32_t>(s, offset) : 0;
}
// Returns 0 without a Setup block, so test the rate before dividing by it.
double SetupRate(uint32_t cn) {
    const Setup* s = CP[cn].pSetup;
    return s ? GetAt<double>(s, kSetupFrameRate) : 0.0;
}

// Flash cines share the number line with the others and start at FirstFlashCine().
bool IsFlash(int32_t cine) { return cine >= FirstFlashCine(); }

// A failed read looks the same as a value of 0; a positive status, a warning, keeps the value
// read.
uint32_t ReadSelector(uint32_t cn, uint32_t selector) {
    uint32_t v = 0;
    return QvGet(cn, selector, &v) >= 0 ? v : 0;
}

// Bytes a code gives an image, per the code's fixed layout (0: none).
uint32_t FixedBytes(uint32_t code) {
    // Audio falls to 0 because its size depends on rate or packet size. That zero makes
    // QvGetAuxData skip clearing the buffer and J4Data return early.
    switch (code) {
        case kAuxTimeExposure: return 12;
        case kAuxTime: return 8;
        case kAuxExposure: return 4;
        case kAuxRange: return kAuxRangeRecord;
        default: return 0;
    }
}

// The caller's arrays for `count` images, each offset by `skip` entries.
AuxOut Layout(uint32_t code, void* buffer, uint32_t requested, uint32_t skip, size_t audioRoom) {
    AuxOut out;
    auto* b = static_cast<uint8_t*>(buffer);
    switch (code) {
        case kAuxTimeExposure:
            out.times = reinterpret_cast<Time64*>(b) + skip;
            // Exposures follow the times of the whole request, not of the clipped part. With 10
            // images requested and 3 skipped, times start at byte 24 and exposures at 80 + 12 =
            // 92.
            out.exposures = reinterpret_cast<uint32_t*>(b + size_t{requested} * 8) + skip;
            break;
        case kAuxTime: out.times = reinterpret_cast<Time64*>(b) + skip; break;
        case kAuxExposure: out.exposures = reinterpret_cast<uint32_t*>(b) + skip; break;
        case kAuxRange: out.range = b + size_t{skip} * kAuxRangeRecord; break;
        case kAuxAudio:
            // Audio is not shifted by skip: it is packed from the start of the buffer, and
            // audioRoom limits what may be written.
            out.audio = b;
            out.audioRoom = audioRoom;
            break;
        default: break;
    }
    return out;
}

ErrCode RecorderRangeData(uint32_t cn, int32_t* pCine, ImageRange* range, uint8_t* out) {
    const bool boxes = (EnableDllMessages & kMsgErrorBoxes) != 0;
    // The recorder is stopped before its data is read. A failed stop does not prevent the read;
    // both statuses are merged at the end.
    ErrCode status = QvStopQelRecorder(cn);
    if (status < 0 && boxes) ShowRecorderError(status);
    const ErrCode read = ReadQelRangeData(cn, pCine, range, out);
    if (read < 0 && boxes) ShowRecorderError(read);
    return MergeStatus(status, read);
}

// The camera's own range words, four words an image.
ErrCode CameraRangeData(uint32_t cn, int32_t* pCine, ImageRange* range, uint8_t* out) {
    // Null times and exposures ask GetIpTime for the range words alone.
    return GetIpTime(cn, pCine, range, nullptr, nullptr, out);
}

// Locally made data of the range (simulated cameras, bit 31).
ErrCode LocalData(uint32_t cn, uint32_t code, int32_t cine, const AcquiParams& ap, const ImageRange& sub,
                  const AuxOut& out, uint32_t bytesPerImage) {
    const double rate = ap.FrameRateExact;
    const CameraRecord& r = CP[cn];
    switch (code) {
        case kAuxTimeExposure: {
            LocalImageTimes(ap.TrigTime, sub.First, sub.Cnt, rate, out.times);
            // A J4 slice's images sit between those of the slices before it.
            if ((r.CamVer == 31 || r.CamVer == 32) && rate > 0 && r.SourceCN < kMaxCameras) {
                const uint32_t slices = CP[r.SourceCN].SliceCnt;
                // A negative cine number uses entry 0; the test below keeps larger ones inside
                // TriggerSlice.
                const uint32_t index = static_cast<uint32_t>(std::max(cine, 0));
                if (slices > 0 && index < kMaxCines) {
                    // Distance in slices from the one that took the trigger, wrapped into the
                    // cycle. With 4 slices, trigger camera 2 and cn 1, d is -1 and becomes 3; at
                    // 1000 images a second the shift is 3 / 1000 / 4 = 0.75 ms.
                    int64_t d = int64_t{cn} - r.TriggerSlice[index];
                    if (d < 0) d += slices;
                    const double o = static_cast<double>(d) / rate / slices;
                    for (uint32_t k = 0; k < sub.Cnt; ++k) {
                        // The two lowest fraction bits are event flags, not time; they are saved
                        // and set again so that the addition cannot lose them.
                        const uint32_t flags = out.times[k].fractions & 3u;
                        QvfAddSecondsToTime64(&out.times[k], o);
                        out.times[k].fractions |= flags;
                    }
                }
            }
            // The cine's one exposure is repeated for the images of the range.
            for (uint32_t k = 0; k < sub.Cnt; ++k) out.exposures[k] = ExposureUnits(ap.Exposure);
            return qv::kSimulated;
        }
        case kAuxTime: LocalImageTimes(ap.TrigTime, sub.First, sub.Cnt, rate, out.times); return qv::kSimulated;
        case kAuxExposure:
            for (uint32_t k = 0; k < sub.Cnt; ++k) out.exposures[k] = ExposureUnits(ap.Exposure);
            return qv::kSimulated;
        case kAuxRange:
            if (sub.Cnt) {
                // The range is passed as raw bytes, so ImageRange must stay a 32-bit first image
                // followed by a 32-bit count. An error here replaces the simulated status.
                const ErrCode st = QvFillSimRangeData(cn, SetupWord(cn, kSetupRangeType), cine, &sub, out.range);
                if (st < 0) return st;
            }
            return qv::kSimulated;
        case kAuxAudio:
            // Local audio is silence, limited to the caller's room.
            std::memset(out.audio, 0, std::min<size_t>(size_t{sub.Cnt} * bytesPerImage, out.audioRoom));
            return qv::kSimulated;
        default: return qv::kSimulated;
    }
}

ErrCode FireWireData(uint32_t cn, uint32_t code, const AcquiParams& ap, const ImageRange& sub, const AuxOut& out) {
    ErrCode status = 0;
    switch (code) {
        case kAuxTimeExposure: status = GetFWTime(cn, &ap, &sub, out.times, out.exposures); break;
        case kAuxTime: status = GetFWTime(cn, &ap, &sub, out.times, nullptr); break;
        // Returns at once because there are no times for the local-time step below to convert.
        case kAuxExposure: return GetFWTime(cn, &ap, &sub, nullptr, out.exposures);
        case kAuxRange: return qv::kNoRangeData;
        default: return 0;
    }
    // Converts just the clipped entries, as out.times already points past the skipped ones, and
    // leaves them alone when the read failed.
    if (status >= 0 && CameraKeepsLocalTime(cn)) LocalToUtc(out.times, sub.Cnt);
    return status;
}

// A J4 system camera's data, interleaved from its slices: image k comes from
// slice k mod S, as that slice's image k / S.
ErrCode J4Data(uint32_t cn, uint32_t code, int32_t cine, const ImageRange& sub, const AuxOut& out,
               uint32_t bytesPerImage) {
    const CameraRecord& r = CP[cn];
    // The slice count is capped at the number of entries in UnitCN.
    const uint32_t slices = std::min<uint32_t>(r.SliceCnt, sizeof r.UnitCN / sizeof r.UnitCN[0]);
    const uint32_t per = FixedBytes(code);
    // Codes without a fixed size, audio among them, end here with success and nothing written.
    if (slices == 0 || per == 0 || sub.Cnt == 0) return 0;
    // Rounded up so the last partial cycle is covered: 10 images over 4 slices ask 3 of each
    // slice.
    const uint32_t n = (sub.Cnt + slices - 1) / slices;
    std::vector<uint8_t> scratch;
    try {
        // Zero-filled, so a slice that is skipped or fails before writing yields cleared entries.
        // Each slice owns a block of n * per bytes.
        scratch.assign(size_t{n} * per * slices, 0);
    } catch (const std::bad_alloc&) {
        return qv::kNoMemory;
    }
    ErrCode status = 0;
    for (uint32_t s = 0; s < slices; ++s) {
        uint32_t sliceCn = kMaxCameras;
        int32_t sliceImage = 0;
        // The first S images of the range lie on different slices, so image First + s gives the
        // camera to ask and the image its block starts with.
        Merge(status, GetSliceImgNr(cn, cine, sub.First + static_cast<int32_t>(s), &sliceCn, &sliceImage));
        // Skips a slice that could not be resolved, and this camera itself, which would call back
        // into this function without end.
        if (sliceCn >= kMaxCameras || sliceCn == cn) continue;
        ImageRange part{sliceImage, n};
        // The rounded-up count may run past the cine's end; the nested call clips it and clears
        // the rest. An error is merged and the other slices are still read.
        Merge(status, QvGetAuxData(sliceCn, code, cine, &part, scratch.data() + size_t{s} * n * per));
    }
    for (uint32_t k = 0; k < sub.Cnt; ++k) {
        // With 4 slices, image 6 comes from block 2, entry 1.
        const uint8_t* part = scratch.data() + size_t{k % slices} * n * per;
        const uint32_t i = k / slices;
        if (out.times) std::memcpy(&out.times[k], part + size_t{i} * 8, 8);
        if (out.exposures) {
            // Within a block the n times come before the exposures: with n = 3, the exposure of
            // entry 1 is at 24 + 4 = 28.
            const size_t at = code == kAuxTimeExposure ? size_t{n} * 8 + size_t{i} * 4 : size_t{i} * 4;
            std::memcpy(&out.exposures[k], part + at, 4);
        }
        if (out.range) std::memcpy(out.range + size_t{k} * kAuxRangeRecord, part + size_t{i} * 16, 16);
    }
    (void)bytesPerImage;
    return status;
}

}  // namespace

// Data that is unavailable is not an error: the answer is kOk with 0 bytes per image. Callers must
// look at the size, since the type can be set while the size is 0.
QVAPI ErrCode QvGetAuxDataInfo(uint32_t CN, uint32_t code, int32_t cine, uint32_t* bytesPerImage, uint32_t* type) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvGetAuxDataInfo");
    const CameraRecord& r = CP[CN];
    const uint32_t kind = r.CameraKind;
    uint32_t bytes = 0, t = 0;
    // The mask drops flags such as the local bit, so a code with or without them gets the same
    // answer.
    switch (code & kAuxCodeMask) {
        case kAuxTimeExposure:
        case kAuxTime:
        case kAuxExposure:
            bytes = FixedBytes(code & kAuxCodeMask);
            t = code & kAuxCodeMask;
            break;
        case kAuxRange:
            if (kind == kKindSimulated) {
                t = SetupWord(CN, kSetupRangeType);
                bytes = t != 0 ? kAuxRangeRecord : 0;
            } else if (IsNetworkKind(kind)) {
                t = SetupWord(CN, kSetupRangeType);
                // Recorder records take their size from the Setup block; the other network range
                // data has the fixed record size, and needs recent enough firmware with bit 1 of
                // cam.tsformat set.
                if (t == kRangeFromRecorder) {
                    bytes = SetupWord(CN, kSetupRangeSize);
                } else if (r.FirmwareVersion >= kRangeTypeFirmware) {
                    int32_t format = 0;
                    if (ReadInt(CN, &format, "cam.tsformat") >= 0 && (format & 2)) bytes = kAuxRangeRecord;
                }
            }
            break;
        case kAuxAudio:
            if (kind == kKindSimulated) {
                const double rate = SetupRate(CN);
                // Rejects zero, negative and non-finite rates. The size is rounded up, 7000 images
                // a second giving 42 bytes, and capped before the cast, where a value too large
                // for 32 bits would be undefined.
                if (rate > 0 && std::isfinite(rate))
                    bytes = static_cast<uint32_t>(std::min(std::ceil(kAudioBytesPerSecond / rate), 4294967295.0));
            } else if (IsNetworkKind(kind) && QvfIsQv16Camera(r.CamVer) && ReadSelector(CN, kSelAudio) != 0) {
                // Flash cines are counted from 0 in the camera's variable names: FirstFlashCine()
                // + 2 reads fc2.audiopktsize.
                const int32_t flash = FirstFlashCine();
                const std::string name = IsFlash(cine) ? plat::FormatString("fc%d.audiopktsize", cine - flash)
                                                       : plat::FormatString("c%d.audiopktsize", cine);
                int32_t packet = 0;
                // The packet size is multiplied by 4; the cap of 0x3FFFFFFF keeps the product
                // within 32 bits. A failed read or a size of 0 or less leaves 0 bytes.
                if (ReadInt(CN, &packet, name.c_str()) >= 0 && packet > 0)
                    bytes = 4 * static_cast<uint32_t>(std::min(packet, 0x3FFFFFFF));
                t = kAudioType;
            }
            break;
        default: break;
    }
    // Either output may be null; QvGetAuxData asks for the size alone.
    if (bytesPerImage) *bytesPerImage = bytes;
    if (type) *type = t;
    return qv::kOk;
}

ErrCode GetIpData(uint32_t cn, uint32_t code, int32_t* pCine, ImageRange* range, const AuxOut& out) {
    switch (code) {
        case kAuxTimeExposure:
        case kAuxTime:
        // One call serves the three codes; the pointers that Layout filled in tell GetIpTime what
        // to fetch.
        case kAuxExposure: return GetIpTime(cn, pCine, range, out.times, out.exposures, nullptr);
        case kAuxRange: {
            const uint32_t type = SetupWord(cn, kSetupRangeType);
            // No range type: success, with the entries left as QvGetAuxData cleared them.
            if (type == 0) return 0;
            if (type == kRangeFromRecorder) {
                // The recorder is used when the camera is online for this caller; otherwise
                // predictable simulated words stand in for its data.
                if (!CameraOfflineForCaller(cn)) return RecorderRangeData(cn, pCine, range, out.range);
                return QvFillSimRangeData(cn, kRangeFromRecorder, *pCine, range, out.range);
            }
            return CameraRangeData(cn, pCine, range, out.range);
        }
        // The range is passed on for the call to update: QvGetAuxData reports its count back as
        // the number of audio images.
        case kAuxAudio: return GetIpAudioOnce(cn, pCine, range, out.audio, out.audioRoom);
        default: return 0;
    }
}

QVAPI ErrCode QvGetAuxData(uint32_t CN, uint32_t code, int32_t cine, ImageRange* range, void* buffer) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvGetAuxData");
    if (!range) return LogErr(qv::kNullPointer, "QvGetAuxData");
    CameraRecord& r = CP[CN];
    const uint32_t low = code & kAuxCodeMask;
    // Cine 1 names the cine being recorded while one is.
    if (r.ActiveCineSim > 0 && cine == 1) cine = static_cast<int32_t>(r.ActiveCineSim);
    // Returns success before anything is cleared, so buffer and range stay as the caller passed
    // them.
    if (IsFlash(cine) && ReadSelector(CN, kSelCfFileSystem) != 0) return qv::kOk;

    AcquiParams ap;
    std::memset(&ap, 0, sizeof ap);
    ErrCode status = cvQvGetCineParams(CN, cine, &ap, nullptr);
    if (status < 0) return LogErr(status, "QvGetAuxData");
    // The simulated status of the parameters is dropped here; the paths that make data locally
    // return it themselves.
    if (status == qv::kSimulated) status = 0;

    // The part of the request inside the cine's images.
    const int64_t reqFirst = range->First, reqLast = reqFirst + int64_t{range->Cnt} - 1;
    // The bounds are 64-bit so that first + count - 1 cannot overflow.
    const int64_t cineFirst = ap.FirstIm, cineLast = cineFirst + int64_t{ap.ImCount} - 1;
    const uint32_t requested = range->Cnt;
    ImageRange sub{range->First, 0};
    uint32_t skip = 0;
    if (requested > 0 && ap.ImCount > 0 && reqLast >= cineFirst && reqFirst <= cineLast) {
        // A request for 10 images from -105 on a cine holding -100 to 99 gives sub = {-100, 5} and
        // skip = 5: the first five entries stay cleared. Without overlap sub.Cnt stays 0.
        const int64_t first = std::max(reqFirst, cineFirst);
        sub = ImageRange{static_cast<int32_t>(first), static_cast<uint32_t>(std::min(reqLast, cineLast) - first + 1)};
        skip = static_cast<uint32_t>(first - reqFirst);
    }
    // Checked after the parameters, so a bad cine is reported ahead of a null buffer.
    if (!buffer) return LogErr(qv::kNullPointer, "QvGetAuxData");
    uint32_t bytesPerImage = 0;
    QvGetAuxDataInfo(CN, low, cine, &bytesPerImage, nullptr);

    // Entries outside the cine read as cleared, whatever the path below.
    const uint32_t fixed = FixedBytes(low);
    // Covers the whole request, not just the clipped part, so the buffer must have room for every
    // image asked for.
    if (fixed) std::memset(buffer, 0, size_t{requested} * fixed);
    const size_t audioRoom = size_t{requested} * bytesPerImage;
    const AuxOut out = Layout(low, buffer, requested, skip, audioRoom);
    // The local bit selects locally made data even for a real camera, and bypasses the J4
    // interleaving.
    const bool local = (code & kAuxLocalBit) != 0;

    if (r.CameraKind != kKindSimulated && !local) {
        if (IsNetworkKind(r.CameraKind)) {
            if (sub.Cnt == 0) {
                // Audio tells the caller through range->Cnt how many images were delivered; the
                // other codes leave the caller's range unchanged.
                if (low == kAuxAudio) range->Cnt = 0;
                return status;
            }
            // Works on copies so that changes made to cine and range further down do not reach the
            // caller, apart from the audio count.
            int32_t c = cine;
            ImageRange got = sub;
            Merge(status, GetIpData(CN, low, &c, &got, out));
            if (low == kAuxAudio) range->Cnt = got.Cnt;
            if ((low == kAuxTimeExposure || low == kAuxTime) && status >= 0 && CameraKeepsLocalTime(CN))
                LocalToUtc(out.times, sub.Cnt);
            return status;
        }
        if (r.CameraKind == kKindFireWire) {
            // A range-data request goes on even without images, so that the caller gets
            // kNoRangeData instead of success.
            if (sub.Cnt == 0 && low != kAuxRange) return status;
            return MergeStatus(status, FireWireData(CN, low, ap, sub, out));
        }
        return qv::kImproperArg;
    }
    if (r.CameraKind == kKindSimulated && r.CamVer == kJ4VirtualCamVer && !local)
        return MergeStatus(status, J4Data(CN, low, cine, sub, out, bytesPerImage));

    return MergeStatus(status, LocalData(CN, low, cine, ap, sub, out, bytesPerImage));
}

QVAPI ErrCode QvGetRangeDataCrt(uint32_t CN, uint32_t data[4]) {
    if (CN >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "QvGetRangeDataCrt");
    if (!data) return LogErr(qv::kNullPointer, "QvGetRangeDataCrt");
    // Unless the Setup block names the 16-byte record size, this returns success and leaves data
    // untouched.
    if (SetupWord(CN, kSetupRangeSize) != kAuxRangeRecord) return qv::kOk;
    const CameraRecord& r = CP[CN];
    if (!IsNetworkKind(r.CameraKind)) {
        // Image 0 of cine -1 stands for the current state; the simulated words are then 0, the
        // camera number, 0xFFFFFFFF and the range type.
        const ImageRange one{0, 1};
        return QvFillSimRangeData(CN, SetupWord(CN, kSetupRangeType), -1, &one, data);
    }
    if (QvfIsQv16Camera(SetupWord(CN, kSetupCamVer))) {
        char text[256] = "";
        const ErrCode status = ReadString(CN, text, sizeof text, "irig.ranged");
        if (status < 0) return status;
        unsigned w[4] = {0, 0, 0, 0};
        // The number of words parsed limits the copy: "a b" sets data[3] to 10 and data[2] to 11
        // and leaves the other two alone, and an empty text sets none.
        const int got = std::sscanf(text, "%x %x %x %x", &w[0], &w[1], &w[2], &w[3]);
        // The camera sends the words from the last to the first.
        for (int i = 0; i < got && i < 4; ++i) data[3 - i] = w[i];
        return status;
    }
    ErrCode status = 0;
    // Other models have one variable per word, irig.rng0 to irig.rng3, already in order. A failed
    // read does not stop the later ones; the statuses are merged.
    for (uint32_t i = 0; i < 4; ++i) Merge(status, ReadHex(CN, &data[i], plat::FormatString("irig.rng%u", i).c_str()));
    return status;
}
