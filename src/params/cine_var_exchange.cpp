// One camera variable of a cine selector over the command channel.
#include "params/cine_var_exchange.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/camera_record.h"
#include "core/library_options.h"
#include "diag/debug_log.h"
#include "params/cine_selector_keys.h"
#include "params/cine_value_hooks.h"
#include "platform/format.h"
#include "qvcon/params.h"
#include "transport/camera_vars.h"
#include "transport/command_channel.h"

namespace {

// Texts the matrix and tone conversions exchange with the camera.
constexpr uint32_t kCamText = 4096;
constexpr uint32_t kSelState = 4101;
constexpr uint32_t kSelTimeCode = 4110;
constexpr uint32_t kSelPlaybackRate = 4111;
constexpr uint32_t kSelTimeCodeRate = 4112;
constexpr uint32_t kSelResolution = 5131;
constexpr uint32_t kSelFrameSize = 5161;
constexpr uint32_t kSelInPoint = 4099;
constexpr uint32_t kSelOutPoint = 4100;
// Rates of 10,000 and more arrive in thousandths.
constexpr double kRateInThousandths = 10000.0;

// Of the special selectors, these are the only ones WriteOneKey accepts, and the ones ReadSpecial
// converts from text through the hook.
bool IsMatrixSel(uint32_t sel) { return (sel >= 5008 && sel <= 5011) || sel == 5114 || sel == 5116; }

bool IsQv16(uint32_t cn) { return QvfIsQv16Camera(CP[cn].CamVer); }

// No state array means nothing is recorded. The negative cines -1 and -2 share entry 0. Flash cine
// numbers must be sorted out before this call, since they would index far past the array.
bool StoredAt(const CineStatus* states, int32_t cine) {
    return states && states[std::max(cine, 0)].Stored != 0;
}
bool ActiveAt(const CineStatus* states, int32_t cine) {
    return states && states[std::max(cine, 0)].Active != 0;
}

// Cameras that keep the acquisition parameters per camera (all Qv16 ones)
// read and write the live cine and every unrecorded RAM cine through the
// default cine.
int32_t AdjustCine(uint32_t cn, int32_t cine, const CineStatus* states) {
    // Flash cines leave first, both because they are never redirected and because StoredAt must
    // not see their numbers.
    if (IsFlashCine(cine) || !(IsQv16(cn) || PerCameraAcqParams)) return cine;
    if (cine == -1) return -2;
    // On such a camera an unrecorded cine 3 becomes -2 and is addressed as "defc."; once it holds
    // a recording it stays 3 and is addressed as "c3.".
    if (cine >= 0 && !StoredAt(states, cine)) return -2;
    return cine;
}

ErrCode Key(char* key, uint32_t cn, int32_t cine, uint32_t sel, bool withCine) {
    return GetSzCineStr(key, kCineKeySize, cn, cine, sel, withCine ? 1 : 0);
}

// The key a read takes, or 136 when the camera lacks the form the cine needs.
ErrCode ReadKey(char* key, uint32_t cn, int32_t cine, uint32_t sel, const CineStatus* states) {
    // A flash cine has only the per-cine form, so its state is not looked up.
    if (IsFlashCine(cine)) {
        if (!CineSelSupported(cn, sel)) return qv::kNotSupported;
        return Key(key, cn, cine, sel, true);
    }
    // These selectors have no live fallback: even for an unrecorded cine the key carries the
    // cine's prefix.
    if (IsCineOnlySel(sel)) {
        if (!CineSelSupported(cn, sel)) return qv::kNotSupported;
        // The in and out points are answered only for a cine that holds a recording.
        if ((sel == kSelInPoint || sel == kSelOutPoint) && !StoredAt(states, cine)) return qv::kNotSupported;
        return Key(key, cn, cine, sel, true);
    }
    // A recorded cine answers with the values it was recorded with; any other cine falls through
    // to the live form, whose support is gated separately.
    if (StoredAt(states, cine)) {
        if (!CineSelSupported(cn, sel)) return qv::kNotSupported;
        return Key(key, cn, cine, sel, true);
    }
    if (!LiveSelSupported(cn, sel)) return qv::kNotSupported;
    return Key(key, cn, cine, sel, false);
}

ErrCode ReadFloatLogged(uint32_t cn, float* out, const char* key) {
    return LogErr(ReadFloat(cn, out, key), "ReadFloat");
}

// Each case writes pVal only after a successful read, so on an error the caller's value stays. The
// matrices are what is left after the switch.
ErrCode ReadSpecial(uint32_t cn, uint32_t sel, const char* key, void* pVal) {
    switch (sel) {
        case kSelState: {
            char text[QV_SEL_TEXT_SIZE] = "";
            const ErrCode st = ReadText(cn, text, sizeof text, key);
            if (st == qv::kOk) {
                // The state arrives as text; the recording flag is 1 when "STR" occurs anywhere in
                // it, otherwise 0.
                const uint32_t stored = std::strstr(text, "STR") ? 1 : 0;
                std::memcpy(pVal, &stored, sizeof stored);
            }
            return st;
        }
        case kSelTimeCode: {
            char text[QV_SEL_TEXT_SIZE] = "";
            ErrCode st = ReadString(cn, text, sizeof text, key);
            // A text without four numbers passes as kOk and leaves pVal unchanged; a number out of
            // range makes the whole read fail.
            if (st == qv::kOk) st = TimeCodeFromText(text, static_cast<uint8_t*>(pVal));
            return st;
        }
        case kSelPlaybackRate:
        case kSelTimeCodeRate: {
            double v = 0;
            const ErrCode st = LogErr(ReadDouble(cn, &v, key), "ReadFloat");
            if (st == qv::kOk) {
                // Read as a double so that the division happens before rounding to float: 29970
                // becomes 29.97, while 24 is taken as it is.
                if (v >= kRateInThousandths) v /= 1000.0;
                const float f = static_cast<float>(v);
                std::memcpy(pVal, &f, sizeof f);
            }
            return st;
        }
        case kSelResolution: {
            char text[QV_SEL_TEXT_SIZE] = "";
            const ErrCode st = ReadText(cn, text, sizeof text, key);
            int32_t wh[2];
            // An answer without an 'x' leaves pVal as it was, and the read still reports the
            // channel's own status.
            if (st == qv::kOk && ResolutionFromText(text, &wh[0], &wh[1])) std::memcpy(pVal, wh, sizeof wh);
            return st;
        }
        case kSelFrameSize: return ReadUint(cn, static_cast<uint32_t*>(pVal), key);
        default: break;
    }
    // The colour matrices: the camera's text into the matrix record.
    std::vector<char> text(kCamText, 0);
    const ErrCode st = ReadString(cn, text.data(), kCamText, key);
    // The hook turns the text into the caller's matrix record, so pVal must have room for that
    // record and not for the text.
    if (st == qv::kOk) CineHooks().imFieldFromCamValue(cn, pVal, text.data(), sel);
    return st;
}

ErrCode ReadTyped(uint32_t cn, uint32_t sel, const char* key, void* pVal, uint32_t textSize) {
    // The type depends on the camera as well as the selector, so the same selector may fill an
    // integer on one model and a float on another. textSize bounds the plain texts only; the
    // description has its own reader.
    switch (CineSelTypeOf(sel, cn)) {
        case kCineUint: return ReadUint(cn, static_cast<uint32_t*>(pVal), key);
        case kCineInt: return ReadInt(cn, static_cast<int32_t*>(pVal), key);
        case kCineText: return ReadString(cn, static_cast<char*>(pVal), textSize, key);
        case kCineTime: return ReadTime64(cn, static_cast<Time64*>(pVal), key);
        case kCineFloat: return ReadFloatLogged(cn, static_cast<float*>(pVal), key);
        case kCineLongText: return ReadDescriptionString(cn, static_cast<char*>(pVal), key);
        default: return qv::kImproperArg;
    }
}

// A caller's text, ended inside the size its selector documents.
std::vector<char> BoundedText(const void* pVal, uint32_t size) {
    const char* text = static_cast<const char*>(pVal);
    // At most size - 1 characters are taken, so the caller's buffer needs no end mark. With a size
    // of 16 a longer text is cut to 15; a size of 0 gives an empty text.
    const size_t n = strnlen(text, size > 0 ? size - 1 : 0);
    std::vector<char> out(text, text + n);
    out.push_back(0);
    return out;
}

// The gamma triple: one command for the three values, then each read back.
ErrCode WriteGammaTriple(uint32_t cn, const char* key, void* pVal, bool floats, bool readBack) {
    // Roomy enough for the longest floats: %f of a float takes up to 47 characters with its sign,
    // so three of them, a key of 63 and the 31 fixed characters come to 235, below the 320 here.
    char command[3 * kCineKeySize + 128];
    if (floats) {
        float v[3];
        std::memcpy(v, pVal, sizeof v);
        plat::Format(command, sizeof command, "set %s {gamma:%f, rgamma:%f, bgamma:%f}", key,
                     static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2]));
    } else {
        int32_t v[3];
        std::memcpy(v, pVal, sizeof v);
        plat::Format(command, sizeof command, "set %s {gamma:%d, rgamma:%d, bgamma:%d}", key, v[0], v[1], v[2]);
    }
    ErrCode status = WriteCommand(cn, command);
    if (status != qv::kOk || !readBack) return status;
    static constexpr const char* kParts[3] = {"gamma", "rgamma", "bgamma"};
    // A part that cannot be read does not stop the others. Its slot in pVal keeps the value the
    // caller wrote, and the last failure becomes the answer.
    for (int i = 0; i < 3; ++i) {
        char name[kCineKeySize + 16];
        plat::Format(name, sizeof name, "%s.%s", key, kParts[i]);
        ErrCode back;
        if (floats) {
            float f = 0;
            back = ReadFloatLogged(cn, &f, name);
            if (back == qv::kOk) std::memcpy(static_cast<char*>(pVal) + 4 * i, &f, sizeof f);
        } else {
            int32_t n = 0;
            back = ReadInt(cn, &n, name);
            if (back == qv::kOk) std::memcpy(static_cast<char*>(pVal) + 4 * i, &n, sizeof n);
        }
        if (back != qv::kOk) status = back;
    }
    return status;
}

// A whole number written, then read back into pVal.
template <typename T>
ErrCode WriteWord(uint32_t cn, const char* key, void* pVal, bool readBack, ErrCode (*write)(uint32_t, T, const char*),
                  ErrCode (*read)(uint32_t, T*, const char*)) {
    T v;
    // The value is copied out first because the read-back writes into the same pVal.
    std::memcpy(&v, pVal, sizeof v);
    const ErrCode status = write(cn, v, key);
    if (status != qv::kOk || !readBack) return status;
    const ErrCode back = read(cn, static_cast<T*>(pVal), key);
    return back != qv::kOk ? back : status;
}

// Writes one key by the selector's type; reads it back into pVal when the
// write answered 0 and readBack is set.
ErrCode WriteOneKey(uint32_t cn, uint32_t sel, const char* key, void* pVal, uint32_t textSize, bool readBack) {
    if (IsSpecialCineSel(sel)) {
        // Only the matrices can be written; the camera makes the other
        // special values itself.
        if (!IsMatrixSel(sel)) return qv::kImproperArg;
        std::vector<char> text(kCamText, 0);
        CineHooks().camValueFromImField(cn, text.data(), pVal, sel);
        // The hook may fill all 4,096 bytes, so the last one is forced to zero before the buffer
        // is used as a C string. The matrices are not read back.
        text[kCamText - 1] = 0;
        return WriteString(cn, text.data(), key);
    }
    ErrCode status = qv::kOk;
    ErrCode back = qv::kOk;
    switch (CineSelTypeOf(sel, cn)) {
        case kCineUint: return WriteWord<uint32_t>(cn, key, pVal, readBack, WriteUint, ReadUint);
        case kCineInt: return WriteWord<int32_t>(cn, key, pVal, readBack, WriteInt, ReadInt);
        case kCineText: {
            // A bounded copy is sent, while the read-back goes to the caller's own buffer. pVal
            // must therefore be writable and hold the full textSize bytes, even when the text in
            // it is short.
            const std::vector<char> text = BoundedText(pVal, textSize);
            status = WriteString(cn, text.data(), key);
            if (status == qv::kOk && readBack) back = ReadString(cn, static_cast<char*>(pVal), textSize, key);
            break;
        }
        case kCineFloat: {
            float v;
            std::memcpy(&v, pVal, sizeof v);
            status = WriteDouble(cn, static_cast<double>(v), 6, key);
            if (status == qv::kOk && readBack) back = ReadFloatLogged(cn, static_cast<float*>(pVal), key);
            break;
        }
        case kCineGammaInt: return WriteGammaTriple(cn, key, pVal, false, readBack);
        case kCineGammaFloat: return WriteGammaTriple(cn, key, pVal, true, readBack);
        case kCineLongText: {
            const std::vector<char> text = BoundedText(pVal, kDescriptionSize);
            status = WriteDescriptionString(cn, text.data(), key);
            if (status == qv::kOk && readBack) back = ReadDescriptionString(cn, static_cast<char*>(pVal), key);
            break;
        }
        default:
            // A time is made by the camera; other types have no written form.
            return qv::kImproperArg;
    }
    // `back` stays kOk when nothing was read, so a failed write comes through here and a failed
    // read-back replaces a good write.
    return back != qv::kOk ? back : status;
}

// The keys a write goes to, or the code that stops it.
struct WriteKeys {
    // Three is the most ChooseWriteKeys adds: the default, preview and first cines of a camera
    // with one partition.
    char key[3][kCineKeySize];
    int count = 0;
};

ErrCode AddKey(WriteKeys& keys, uint32_t cn, int32_t cine, uint32_t sel, bool withCine) {
    const ErrCode st = Key(keys.key[keys.count], cn, cine, sel, withCine);
    // The count moves on only for a key that was built, so a failed one leaves no half-made entry
    // for IPCineSet to write.
    if (st == qv::kOk) ++keys.count;
    return st;
}

// All keys are chosen and built before anything is sent, so a refusal here means the camera has
// not been changed. The branches go from flash cines to selectors with a live form, then to
// cine-only selectors, which depend on the partition count.
ErrCode ChooseWriteKeys(WriteKeys& keys, uint32_t cn, int32_t cine, uint32_t sel, const CineStatus* states) {
    if (IsFlashCine(cine)) {
        if (!StoredCineSelSettable(sel) || !CineSelSupported(cn, sel)) return qv::kNotSupported;
        return AddKey(keys, cn, cine, sel, true);
    }
    // With a live form the choice mirrors ReadKey: the cine's own key when it is recorded, the
    // live key otherwise. One key is enough here.
    if (!IsCineOnlySel(sel)) {
        if (StoredAt(states, cine)) {
            if (!CineSelSupported(cn, sel)) return qv::kNotSupported;
            return AddKey(keys, cn, cine, sel, true);
        }
        if (!LiveSelSupported(cn, sel)) return qv::kNotSupported;
        return AddKey(keys, cn, cine, sel, false);
    }
    if (!CineSelSupported(cn, sel)) return qv::kNotSupported;
    const uint32_t partitions = CP[cn].PartitionCnt;
    // With the single partition recorded, the value goes to that cine alone, and only for
    // selectors that may still change on a recording. The default and preview cines are not
    // touched.
    if (partitions == 1 && cine == 1 && StoredAt(states, 1)) {
        if (!StoredCineSelSettable(sel)) return qv::kImproperArg;
        return AddKey(keys, cn, 1, sel, true);
    }
    if (partitions == 1) {
        // One partition: the value goes to the default cine and to the
        // preview and first cines while they are free, so that the next
        // recording and the live image both take it.
        if (!CineSelSettable(sel)) return qv::kNotSupported;
        // The default cine comes first and is added whatever the states are, so this branch yields
        // at least one key when it succeeds.
        if (ErrCode st = AddKey(keys, cn, -2, sel, true)) return st;
        if (!ActiveAt(states, 0))
            if (ErrCode st = AddKey(keys, cn, 0, sel, true)) return st;
        // Cine 1 is left out when it holds a recording or is active. With no state array both
        // tests are false, so all three keys are used.
        if (!StoredAt(states, 1) && !ActiveAt(states, 1))
            if (ErrCode st = AddKey(keys, cn, 1, sel, true)) return st;
        return qv::kOk;
    }
    // With several partitions only the addressed cine is written, and whether it holds a recording
    // decides which of the two permission flags applies.
    const bool settable = StoredAt(states, cine) ? StoredCineSelSettable(sel) : CineSelSettable(sel);
    if (!settable) return qv::kImproperArg;
    return AddKey(keys, cn, cine, sel, true);
}

// A textSize of 0 means the caller gave none, and the selector's size from the key table is used.
uint32_t TextRoom(uint32_t sel, uint32_t textSize) { return textSize ? textSize : CineSelValueBytes(sel); }

}  // namespace

ErrCode TimeCodeFromText(const char* text, uint8_t out[8]) {
    // The numbers are expected as hours, minutes, seconds and frames, separated by blanks, colons,
    // points or semicolons. Fewer than four of them is no error: the answer is kOk and `out` keeps
    // its content.
    int h = 0, m = 0, s = 0, f = 0;
    // Nine digits at most per number, so that no number overflows an int.
    if (std::sscanf(text, "%9d%*[ :.;]%9d%*[ :.;]%9d%*[ :.;]%9d", &h, &m, &s, &f) != 4) return qv::kOk;
    // Tens digits: frames and hours have two bits, seconds and minutes three.
    struct Field {
        int value, tensMax;
    };
    // Listed with frames first because that is the byte order of the result. The limits are those
    // of the digit fields and not of a clock: hours pass up to 39 and seconds up to 79, while 40
    // hours is refused.
    const Field fields[4] = {{f, 3}, {s, 7}, {m, 7}, {h, 3}};
    for (const Field& x : fields)
        if (x.value < 0 || x.value / 10 > x.tensMax) return qv::kImproperArg;
    uint8_t bcd[8] = {};
    // Each number becomes one byte with the tens in the upper four bits: "12:34:56:07" gives the
    // bytes 07 56 34 12 in hex, followed by four zero bytes.
    for (int i = 0; i < 4; ++i)
        bcd[i] = static_cast<uint8_t>(((fields[i].value / 10) << 4) | (fields[i].value % 10));
    std::memcpy(out, bcd, sizeof bcd);
    return qv::kOk;
}

bool ResolutionFromText(const char* text, int32_t* width, int32_t* height) {
    // The first 'x' splits the text. In "1280 x 800" the first conversion stops at the blank and
    // the second skips it, giving 1280 and 800. A side without digits gives 0 and still counts as
    // success; without an 'x' neither output is written.
    const char* x = std::strchr(text, 'x');
    if (!x) return false;
    auto number = [](const char* p) {
        // strtoll already stops at its own limits on overflow, and the clamp then brings the
        // number into 32 bits without wrapping.
        const long long v = std::strtoll(p, nullptr, 10);
        return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
    };
    *width = number(text);
    *height = number(x + 1);
    return true;
}

ErrCode IPCineGet(uint32_t cn, int32_t cine, uint32_t sel, void* pVal, const CineStatus* states, uint32_t textSize) {
    // The camera number is checked before anything indexes CP with it.
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (!pVal) return qv::kNullPointer;
    if (!IsNetworkKind(CP[cn].CameraKind)) return qv::kSimulated;
    // The cine is adjusted before the key is chosen, so the state test and the key prefix both
    // refer to the redirected cine.
    cine = AdjustCine(cn, cine, states);
    char key[kCineKeySize] = "";
    ErrCode status = ReadKey(key, cn, cine, sel, states);
    if (status == qv::kOk)
        status = IsSpecialCineSel(sel) ? ReadSpecial(cn, sel, key, pVal)
                                       : ReadTyped(cn, sel, key, pVal, TextRoom(sel, textSize));
    return LogErr(status, "IPCineGet");
}

ErrCode IPCineSet(uint32_t cn, int32_t cine, uint32_t sel, void* pVal, const CineStatus* states, uint32_t textSize) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (!pVal) return qv::kNullPointer;
    // A camera that is not on the network gets kSimulated before any key is built, and pVal is
    // left alone.
    if (!IsNetworkKind(CP[cn].CameraKind)) return qv::kSimulated;
    cine = AdjustCine(cn, cine, states);
    WriteKeys keys;
    ErrCode status = ChooseWriteKeys(keys, cn, cine, sel, states);
    if (status != qv::kOk) return LogErr(status, "IPCineSet");
    for (int i = 0; i < keys.count; ++i) {
        // A failed key does not stop the ones after it, but from then on nothing is read back into
        // pVal. While all goes well, each read-back replaces pVal, so the next key is written with
        // the value the camera reported.
        const ErrCode st = WriteOneKey(cn, sel, keys.key[i], pVal, TextRoom(sel, textSize), status == qv::kOk);
        Merge(status, st);
    }
    return LogErr(status, "IPCineSet");
}
