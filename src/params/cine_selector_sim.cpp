// The cine selectors of simulated cameras, kept in the shared default Setup.
#include "params/cine_selector_sim.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "core/block_layout.h"
#include "core/camera_record.h"
#include "params/ae_level.h"
#include "params/cine_selector_get_set.h"
#include "params/cine_selector_keys.h"
#include "params/color_matrix.h"
#include "params/tone_curve.h"
#include "qvcon/params.h"

namespace {

// How a selector's value sits in the Setup.
enum class Form : uint8_t {
    F32,        // a float as the caller's
    I32,
    U32,
    U32InF32,   // the caller's u32 kept as a float
    Text,       // a text of `bytes` bytes, ended inside them
};

// One row per selector that maps straight onto a Setup field: `at` is the byte offset inside the
// Setup, and `bytes` bounds the copy for texts only, since the number forms move four bytes. A row
// with `settable` false can be read, while a set of it changes nothing and still answers
// kSimulated.
struct SetupField {
    uint32_t sel;
    size_t at;
    Form form;
    uint16_t bytes;
    bool settable;
};

// The simulated cameras' values in the shared Setup. The image-processing
// block keeps red and blue gamma, flare and chroma (codes 223-226), the
// matrix selection (228), the colour gains, temperature and correction
// (232-236), the filter text (238), toe and log (244, 246).
constexpr SetupField kFields[] = {
    {4098, kSetupCineName, Form::Text, kSetupTextBytes, true},
    {4105, kSetupLens, Form::Text, kSetupTextBytes, true},
    {4106, kSetupFStop, Form::F32, 4, true},
    {4107, kSetupFocalLength, Form::F32, 4, true},
    {4108, kSetupShutterOff, Form::U32, 4, true},
    {4113, kSetupGps, Form::Text, kSetupTextBytes, true},
    {4114, kSetupUuid, Form::Text, kSetupTextBytes, true},
    {4120, kSetupModel, Form::Text, kSetupTextBytes, true},
    {4210, kSetupDescription, Form::Text, kBlockDescriptionBytes, true},
    {5101, kSetupOffset, Form::F32, 4, true},
    {5102, kSetupGain, Form::F32, 4, true},
    {5103, kSetupGamma, Form::F32, 4, true},
    {5104, kSetupSaturation, Form::F32, 4, true},
    {5105, kSetupHue, Form::F32, 4, true},
    {5106, kSetupRedPedestal, Form::F32, 4, true},
    {5107, kSetupGreenPedestal, Form::F32, 4, true},
    {5108, kSetupBluePedestal, Form::F32, 4, true},
    {5109, kSetupImProc6028, Form::F32, 4, false},
    {5110, kSetupImProc6032, Form::F32, 4, false},
    {5111, kSetupImProc6036, Form::F32, 4, true},
    {5112, kSetupImProc6052, Form::F32, 4, true},
    {5115, kSetupImProc6828, Form::I32, 4, true},
    {5117, kSetupImProc7240, Form::F32, 4, true},
    {5118, kSetupImProc7244, Form::F32, 4, true},
    {5119, kSetupImProc7248, Form::F32, 4, true},
    {5120, kSetupImProc7288, Form::F32, 4, true},
    {5121, kSetupImProc7292, Form::F32, 4, true},
    {5122, kSetupImText7296, Form::Text, 1024, true},
    {5123, kSetupImProc10120, Form::F32, 4, true},
    {5124, kSetupImProc10124, Form::U32InF32, 4, true},
    {5130, kSetupCamVer, Form::U32, 4, false},
    {5132, kSetupCineName, Form::Text, kSetupTextBytes, true},
};

// What the Setup has no field for: the trigger time code, the playback and
// time-code rates, and the crop settings. A crop rectangle of all zeros is
// no crop: the whole image.
struct Extras {
    // Kept as the eight raw bytes the caller gave; nothing here parses or checks them.
    uint8_t timeCode[8];
    float playbackRate, timeCodeRate;
    int32_t crop, resize, outWidth, outHeight;
    int32_t cropRect[4];   // left, top, right, bottom
};

// The mutex is not recursive, so the helpers below take no lock themselves and rely on SimCineGet
// or SimCineSet holding it. A helper that locked again would hang its caller.
std::mutex gLock;   // the shared Setup's selector fields and the extras
Extras gExtras{};

// Null sends the caller on to the extras and then to its switch. Two rows may share a field: 4098
// and 5132 both point at kSetupCineName, so a name set through one is read through the other.
const SetupField* FindField(uint32_t sel) {
    for (const SetupField& f : kFields)
        if (f.sel == sel) return &f;
    return nullptr;
}

uint8_t* SetupBytes() { return DefaultSetup.bytes; }

// A text of the Setup (which a settings file may have left unended) into
// the caller's buffer of the same size, ended inside it.
void CopyTextOut(void* pVal, const uint8_t* field, size_t bytes) {
    // The bound of bytes - 1 keeps room for the end mark: a 1024-byte field without a zero gives
    // 1023 characters and the zero. `bytes` must be at least 1, or the subtraction wraps. What
    // follows the zero in the caller's buffer is left as it was.
    const size_t n = strnlen(reinterpret_cast<const char*>(field), bytes - 1);
    std::memcpy(pVal, field, n);
    static_cast<char*>(pVal)[n] = 0;
}
void CopyTextIn(uint8_t* field, const void* pVal, size_t bytes) {
    const size_t n = strnlen(static_cast<const char*>(pVal), bytes - 1);
    std::memcpy(field, pVal, n);
    // Clearing the whole rest of the field ends the text and removes the tail of a longer one
    // stored before, so no old characters stay in the Setup.
    std::memset(field + n, 0, bytes - n);
}

void GetField(const SetupField& f, void* pVal) {
    const uint8_t* at = SetupBytes() + f.at;
    switch (f.form) {
        case Form::F32:
        case Form::I32:
        case Form::U32: std::memcpy(pVal, at, 4); break;
        case Form::U32InF32: {
            const float v = GetAt<float>(at, 0);
            // A settings file can hold any float here, and casting one outside the u32 range is
            // undefined. NaN, infinities, zero and negatives give 0, and 2.9 gives 2. The minimum
            // is taken in double because 4294967295 has no exact float: it would round up to
            // 4294967296 and overflow the cast.
            const uint32_t u = std::isfinite(v) && v > 0 ? static_cast<uint32_t>(std::min<double>(v, 4294967295.0)) : 0;
            std::memcpy(pVal, &u, sizeof u);
            break;
        }
        case Form::Text: CopyTextOut(pVal, at, f.bytes); break;
    }
}

void SetField(const SetupField& f, const void* pVal) {
    uint8_t* at = SetupBytes() + f.at;
    switch (f.form) {
        case Form::F32:
        case Form::I32:
        case Form::U32: std::memcpy(at, pVal, 4); break;
        // A float holds whole numbers exactly only up to 16777216, so larger values can come back
        // rounded: 16777217 is read back as 16777216.
        case Form::U32InF32: SetAt<float>(at, 0, static_cast<float>(GetAt<uint32_t>(pVal, 0))); break;
        case Form::Text: CopyTextIn(at, pVal, f.bytes); break;
    }
}

// Clamps instead of truncating, so that a sum outside 32 bits keeps its sign and stays at the
// nearest limit.
int32_t SaturatedI32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The crop origin relative to the image centre, and the crop size.
int32_t CropValue(uint32_t sel) {
    // Everything is computed in 64 bits, because the rectangle's edges are arbitrary i32 values
    // whose differences can overflow 32 bits.
    const int64_t w = GetAt<uint16_t>(SetupBytes(), kSetupImWidth);
    const int64_t h = GetAt<uint16_t>(SetupBytes(), kSetupImHeight);
    int64_t left = gExtras.cropRect[0], top = gExtras.cropRect[1];
    int64_t right = gExtras.cropRect[2], bottom = gExtras.cropRect[3];
    if (left == 0 && top == 0 && right == 0 && bottom == 0) {
        // The right and bottom edges belong to the crop, so the last column is w - 1 and the last
        // row h - 1.
        right = w - 1;
        bottom = h - 1;
    }
    // Both edges count, hence the + 1: left 100 and right 739 make a width of 640.
    const int64_t cw = right - left + 1, ch = bottom - top + 1;
    switch (sel) {
        // This gives the distance from the image's middle to the crop's middle. For an image 1280
        // wide and a crop from 100 to 739 it is 320 - 640 + 100 = -220; the whole image gives 0.
        // The halves are integer divisions, so odd sizes round down.
        case 5142: return SaturatedI32(cw / 2 - w / 2 + left);
        case 5143: return SaturatedI32(ch / 2 - h / 2 + top);
        case 5144: return SaturatedI32(cw);
        // Reached for 5145 only, as SimCineGet passes no selector outside 5142 to 5145.
        default: return SaturatedI32(ch);
    }
}

// Copying bytes instead of storing through a cast pointer lets pVal have any alignment.
void PutU32(void* pVal, uint32_t v) { std::memcpy(pVal, &v, sizeof v); }
void PutI32(void* pVal, int32_t v) { std::memcpy(pVal, &v, sizeof v); }

// Returns the address inside gExtras so that get and set share one mapping. The pointer must be
// used only while gLock is held.
int32_t* ExtraWord(uint32_t sel) {
    switch (sel) {
        case 5140: return &gExtras.crop;
        case 5146: return &gExtras.resize;
        case 5147: return &gExtras.outWidth;
        case 5148: return &gExtras.outHeight;
        default: return nullptr;
    }
}

// The tone-curve number in use and the camera's four curves.
bool IsCameraCurve(uint32_t sel) { return sel == 4097 || (sel >= 5004 && sel <= 5007); }

float* ExtraRate(uint32_t sel) { return sel == 4111 ? &gExtras.playbackRate : sel == 4112 ? &gExtras.timeCodeRate : nullptr; }

}  // namespace

// Looks in the field table first, then in the whole-number extras, the rates and last the switch
// for values that need converting or come from the camera record. The cine matters only for 4101
// and 4109; every other value is the same for all cines. A selector found nowhere still answers
// kSimulated and leaves pVal untouched.
ErrCode SimCineGet(uint32_t cn, int32_t cine, uint32_t sel, void* pVal) {
    std::lock_guard<std::mutex> guard(gLock);
    uint8_t* s = SetupBytes();
    if (const SetupField* f = FindField(sel)) {
        GetField(*f, pVal);
        return qv::kSimulated;
    }
    if (int32_t* word = ExtraWord(sel)) {
        PutI32(pVal, *word);
        return qv::kSimulated;
    }
    if (float* rate = ExtraRate(sel)) {
        std::memcpy(pVal, rate, sizeof *rate);
        return qv::kSimulated;
    }
    switch (sel) {
        case 5100: std::memcpy(pVal, s + kSetupWbGains, 2 * sizeof(float)); break;
        case 5150: {
            // The same two stored floats as 5100, widened to doubles around a fixed middle gain of
            // 1.0. Setting either selector therefore changes what both read.
            const double gains[3] = {GetAt<float>(s, kSetupWbGains), 1.0, GetAt<float>(s, kSetupWbGains + 4)};
            std::memcpy(pVal, gains, sizeof gains);
            break;
        }
        case 5113: {
            // Starting from zeros keeps stray stack bytes out of the record that is copied whole
            // to the caller.
            ToneCurveRec curve{};
            // A point takes two values, so half the value count is the most points the array
            // holds. The limit is applied on reading too, because the Setup may have been filled
            // by something other than SimCineSet.
            curve.count = std::min<uint32_t>(GetAt<uint32_t>(s, kSetupToneCount), kSetupTonePointValues / 2);
            std::memcpy(curve.points, s + kSetupTonePoints, sizeof curve.points);
            CopyTextOut(curve.name, s + kSetupToneName, sizeof curve.name);
            std::memcpy(pVal, &curve, sizeof curve);
            break;
        }
        case 5114:
        case 5116: {
            ColorMatrixRec m{};
            if (sel == 5114) {
                std::memcpy(m.m, s + kSetupMatrix, sizeof m.m);
                CopyTextOut(m.name, s + kSetupMatrixName, sizeof m.name);
            } else {
                std::memcpy(m.m, s + kSetupMatrix2, sizeof m.m);
                // This matrix takes its name from a constant instead of a Setup field, which is
                // why a set of 5116 ignores the name in the caller's record.
                std::memcpy(m.name, kCalibMatrixName, sizeof kCalibMatrixName);
            }
            std::memcpy(pVal, &m, sizeof m);
            break;
        }
        case 4200: {
            // The Setup keeps the level as an integer word in the older form, so it is converted
            // on the way out and back again in SimCineSet.
            const float ev = QvfV1ToV2AE(GetAt<uint32_t>(s, kSetupAutoExpLevel));
            std::memcpy(pVal, &ev, sizeof ev);
            break;
        }
        case 4110: std::memcpy(pVal, gExtras.timeCode, sizeof gExtras.timeCode); break;
        case 5131: {
            // The Setup keeps 16-bit sizes, while the caller gets two 32-bit integers, width
            // first.
            const int32_t wh[2] = {GetAt<uint16_t>(s, kSetupImWidth), GetAt<uint16_t>(s, kSetupImHeight)};
            std::memcpy(pVal, wh, sizeof wh);
            break;
        }
        case 5142:
        case 5143:
        case 5144:
        case 5145: PutI32(pVal, CropValue(sel)); break;
        case 4101: {
            const AcquiParams* block = RecordCineBlock(cn, cine);
            // A cine without a parameter block counts as not recorded, and for 4109 its trigger
            // time is zero.
            PutU32(pVal, block ? block->Recorded : 0);
            break;
        }
        case 4109: {
            const AcquiParams* block = RecordCineBlock(cn, cine);
            const Time64 t = block ? block->TrigTime : Time64{0, 0};
            std::memcpy(pVal, &t, sizeof t);
            break;
        }
        // The range points sit in the camera's own record, so unlike the Setup values they differ
        // between simulated cameras.
        case 4099: PutU32(pVal, CP[cn].SimPlayState[kPlayRangeFirst]); break;
        case 4100: PutU32(pVal, CP[cn].SimPlayState[kPlayRangeLast]); break;
        case 3002: PutU32(pVal, 0); break;
        default:
            if (IsCameraCurve(sel)) PutU32(pVal, 0);
            break;   // nothing else kept
    }
    return qv::kSimulated;
}

// Searches in the same order as SimCineGet. The cine is not used: a value set for one cine is read
// back for all of them, and, for values in the shared Setup, on all simulated cameras.
ErrCode SimCineSet(uint32_t cn, int32_t cine, uint32_t sel, void* pVal) {
    std::lock_guard<std::mutex> guard(gLock);
    uint8_t* s = SetupBytes();
    if (const SetupField* f = FindField(sel)) {
        // A read-only field is skipped silently: the caller gets the same kSimulated as for a
        // stored value.
        if (f->settable) SetField(*f, pVal);
        return qv::kSimulated;
    }
    if (int32_t* word = ExtraWord(sel)) {
        std::memcpy(word, pVal, sizeof *word);
        return qv::kSimulated;
    }
    if (float* rate = ExtraRate(sel)) {
        std::memcpy(rate, pVal, sizeof *rate);
        return qv::kSimulated;
    }
    switch (sel) {
        case 5100: {
            float pair[2];
            std::memcpy(pair, pVal, sizeof pair);
            // Both gains are checked before either is stored, so a refused pair leaves the old one
            // whole.
            if (!std::isfinite(pair[0]) || !std::isfinite(pair[1])) return qv::kImproperArg;
            std::memcpy(s + kSetupWbGains, pair, sizeof pair);
            break;
        }
        case 5150: {
            double g[3];
            std::memcpy(g, pVal, sizeof g);
            for (double v : g)
                if (!std::isfinite(v)) return qv::kImproperArg;
            // The outer gains are stored relative to the middle one: {3.0, 2.0, 1.0} is kept as
            // 1.5 and 0.5 and reads back as {1.5, 1.0, 0.5}. A middle gain of 0 would divide by
            // zero, so both become 1.
            const float red = g[1] == 0.0 ? 1.0f : static_cast<float>(g[0] / g[1]);
            const float blue = g[1] == 0.0 ? 1.0f : static_cast<float>(g[2] / g[1]);
            // Finite doubles can still give a quotient beyond the float range, such as 1e300 /
            // 1.0, so the results are checked again before anything is stored.
            if (!std::isfinite(red) || !std::isfinite(blue)) return qv::kImproperArg;
            SetAt<float>(s, kSetupWbGains, red);
            SetAt<float>(s, kSetupWbGains + 4, blue);
            break;
        }
        case 5113: {
            ToneCurveRec curve;
            std::memcpy(&curve, pVal, sizeof curve);
            // Only the count is limited; the point array is copied in full, including entries
            // beyond the count.
            SetAt<uint32_t>(s, kSetupToneCount, std::min<uint32_t>(curve.count, kSetupTonePointValues / 2));
            std::memcpy(s + kSetupTonePoints, curve.points, sizeof curve.points);
            CopyTextIn(s + kSetupToneName, curve.name, sizeof curve.name);
            break;
        }
        case 5114: {
            ColorMatrixRec m;
            std::memcpy(&m, pVal, sizeof m);
            std::memcpy(s + kSetupMatrix, m.m, sizeof m.m);
            CopyTextIn(s + kSetupMatrixName, m.name, sizeof m.name);
            break;
        }
        case 5116: {
            ColorMatrixRec m;
            std::memcpy(&m, pVal, sizeof m);
            std::memcpy(s + kSetupMatrix2, m.m, sizeof m.m);
            break;
        }
        case 4200: SetAt<uint32_t>(s, kSetupAutoExpLevel, AEV2ToV1Word(GetAt<float>(pVal, 0))); break;
        case 4110: std::memcpy(gExtras.timeCode, pVal, sizeof gExtras.timeCode); break;
        case 4099: CP[cn].SimPlayState[kPlayRangeFirst] = GetAt<uint32_t>(pVal, 0); break;
        case 4100: CP[cn].SimPlayState[kPlayRangeLast] = GetAt<uint32_t>(pVal, 0); break;
        case 5142:
        case 5143:
        case 5144:
        // These values are calculated from the crop rectangle in CropValue and have no storage of
        // their own, so a set is refused outright.
        case 5145: return qv::kNotSupported;
        default:
            // The camera's own curves and the number of the one in use: none
            // to keep, and the caller is told so.
            if (IsCameraCurve(sel)) PutU32(pVal, 0);
            break;   // nothing else kept
    }
    return qv::kSimulated;
}

// Clears the extras only. The Setup fields and the range points in the camera records keep what
// earlier calls stored.
void ResetSimCineStoreForTest() {
    std::lock_guard<std::mutex> guard(gLock);
    gExtras = Extras{};
}

// The two blocks must not overlap, and the caller must not already hold the lock. One memcpy under
// the lock also keeps fields written together, such as a curve's count and points, from the same
// set call.
void CopySetupLocked(Setup* to, const Setup* from) {
    std::lock_guard<std::mutex> guard(gLock);
    std::memcpy(to, from, sizeof *to);
}
