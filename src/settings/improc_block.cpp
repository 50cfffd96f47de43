/*
 * Converts the image-processing values of a Setup between the forms they take: floats in the
 * Setup, old integer twins of some of them, ImParams words, and the numbers or texts a camera
 * holds. Constant tables give the place and the rule for a code, kind or selector, and the
 * functions look up a row and apply it. The floats lead: after they change, the twins are worked
 * out again from them, and only QvfUpdateNewImProc goes the other way. In the field converters, a
 * code, kind or selector without a row changes nothing.
 */
#include "settings/improc_block.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string>

#include "QvInt.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "platform/format.h"
#include "qvcon/params.h"

namespace {

// ---- Neutral values: each code's pieces of the Setup, in the order they
// are written ----

enum class Fill : uint8_t {
    Zero,       // every byte 0
    Float,      // every f32 of the piece = value
    Word,       // one u32 = value
    Identity,   // a 3 x 3 f32 matrix, the identity
};

// One stretch of the Setup and how to fill it. bytes counts only for Zero and Float; Word writes
// four bytes and Identity the whole matrix whatever it says. value counts only for Float and Word.
struct NeutralPiece {
    uint16_t at;
    uint16_t bytes;
    Fill fill;
    float value;
};

struct NeutralRow {
    uint32_t code;
    std::span<const NeutralPiece> pieces;
};

constexpr uint16_t kTextRegion = 1024;   // the two texts of 7296 and 8320

constexpr NeutralPiece k23[] = {{kSetupImProc884, 4, Fill::Zero, 0}};
constexpr NeutralPiece k200[] = {{kSetupWbGains, 32, Fill::Float, 1.0f}};
constexpr NeutralPiece k201[] = {{kSetupViewGainRed, 8, Fill::Float, 1.0f}};
constexpr NeutralPiece k202[] = {{kSetupOffset, 4, Fill::Float, 0.0f}};
constexpr NeutralPiece k203[] = {{kSetupGain, 4, Fill::Float, 1.0f}};
constexpr NeutralPiece k204[] = {{kSetupGamma, 4, Fill::Float, 1.0f}};
constexpr NeutralPiece k205[] = {{kSetupSaturation, 4, Fill::Float, 1.0f}};
constexpr NeutralPiece k206[] = {{kSetupHue, 4, Fill::Float, 0.0f}};
constexpr NeutralPiece k207[] = {{kSetupImProc756, 4, Fill::Zero, 0}};
constexpr NeutralPiece k208[] = {{kSetupImProc760, 4, Fill::Zero, 0}};
constexpr NeutralPiece k209[] = {{kSetupImProc908, 4, Fill::Zero, 0}};
// Pieces are filled from first to last, so the word 1 stays even if a range zeroed before it
// covers the same bytes.
constexpr NeutralPiece k210[] = {{kSetupImProc912, 4, Fill::Zero, 0},
                                 {kSetupImProc920, 8, Fill::Zero, 0},
                                 {kSetupImProc928, 100, Fill::Zero, 0},
                                 {kSetupImProc944, 4, Fill::Word, 1}};
constexpr NeutralPiece k212[] = {{kSetupRedPedestal, 4, Fill::Float, 0.0f}};
constexpr NeutralPiece k213[] = {{kSetupGreenPedestal, 4, Fill::Float, 0.0f}};
constexpr NeutralPiece k214[] = {{kSetupBluePedestal, 4, Fill::Float, 0.0f}};
constexpr NeutralPiece k215[] = {{kSetupImProc6888, 4, Fill::Float, 0.0f}};
constexpr NeutralPiece k216[] = {{kSetupImProc6892, 4, Fill::Float, 0.0f}};
constexpr NeutralPiece k217[] = {{kSetupImProc6896, 4, Fill::Float, 0.0f}};
constexpr NeutralPiece k218[] = {{kSetupImProc6868, 4, Fill::Float, 0.0f}};
constexpr NeutralPiece k219[] = {{kSetupImProc6872, 16, Fill::Zero, 0}};
constexpr NeutralPiece k221[] = {{kSetupClipDivisor, 4, Fill::Float, 1.0f}};
constexpr NeutralPiece k223[] = {{kSetupImProc6028, 4, Fill::Float, 0.0f}};
constexpr NeutralPiece k224[] = {{kSetupImProc6032, 4, Fill::Float, 0.0f}};
constexpr NeutralPiece k225[] = {{kSetupImProc6036, 4, Fill::Float, 0.0f}};
constexpr NeutralPiece k226[] = {{kSetupImProc6052, 4, Fill::Float, 1.0f}};
// The tone curve and the matrix keep their names.
constexpr NeutralPiece k227[] = {{kSetupToneCount, 4, Fill::Zero, 0}, {kSetupTonePoints, 256, Fill::Zero, 0}};
constexpr NeutralPiece k228[] = {{kSetupImProc6828, 4, Fill::Zero, 0}};
constexpr NeutralPiece k229[] = {{kSetupMatrix, 36, Fill::Identity, 0}};
constexpr NeutralPiece k231[] = {{kSetupMatrix2, 36, Fill::Identity, 0}};
constexpr NeutralPiece k232[] = {{kSetupImProc7240, 4, Fill::Float, 1.0f}};
constexpr NeutralPiece k233[] = {{kSetupImProc7244, 4, Fill::Float, 1.0f}};
constexpr NeutralPiece k234[] = {{kSetupImProc7248, 4, Fill::Float, 1.0f}};
constexpr NeutralPiece k235[] = {{kSetupImProc7288, 4, Fill::Float, 7000.0f}};
constexpr NeutralPiece k236[] = {{kSetupImProc7292, 4, Fill::Float, 0.0f}};
constexpr NeutralPiece k237[] = {{kSetupImText8320, kTextRegion, Fill::Zero, 0}};
constexpr NeutralPiece k238[] = {{kSetupImText7296, kTextRegion, Fill::Zero, 0}};
constexpr NeutralPiece k244[] = {{kSetupImProc10120, 4, Fill::Float, 1.0f}};
constexpr NeutralPiece k246[] = {{kSetupImProc10124, 4, Fill::Float, 0.0f}};

// Codes 211, 220, 222, 230, 239-243 and 245 name no field.
constexpr NeutralRow kNeutralRows[] = {
    {23, k23},   {200, k200}, {201, k201}, {202, k202}, {203, k203}, {204, k204}, {205, k205}, {206, k206},
    {207, k207}, {208, k208}, {209, k209}, {210, k210}, {212, k212}, {213, k213}, {214, k214}, {215, k215},
    {216, k216}, {217, k217}, {218, k218}, {219, k219}, {221, k221}, {223, k223}, {224, k224}, {225, k225},
    {226, k226}, {227, k227}, {228, k228}, {229, k229}, {231, k231}, {232, k232}, {233, k233}, {234, k234},
    {235, k235}, {236, k236}, {237, k237}, {238, k238}, {244, k244}, {246, k246},
};

// The order of a reset of every field (the two texts stay).
constexpr uint32_t kResetAllOrder[] = {202, 203, 204, 223, 224, 244, 246, 205, 206, 207, 208, 23,
                                       209, 210, 215, 216, 217, 218, 219, 212, 213, 214, 221, 200,
                                       201, 232, 233, 234, 235, 236, 225, 226, 227, 231, 229, 228};
// The fields an update from the twins sets neutral after 223 and 224.
constexpr uint32_t kUpdateNewNeutrals[] = {225, 212, 213, 214, 226, 227, 231, 229, 228,
                                           221, 232, 233, 234, 235, 236, 244, 246};

const NeutralRow* FindNeutralRow(uint32_t code) {
    for (const NeutralRow& row : kNeutralRows)
        if (row.code == code) return &row;
    return nullptr;
}

// ---- The old integer twins ----

float FloatAt(const Setup* s, size_t at) { return GetAt<float>(s, at); }

// Thousandths: an offset of 0.25 gives 250.
int32_t BrightnessTwin(float offset) { return RoundHalfAway(static_cast<double>(offset) * 1000.0); }
// Two slopes meet at gain 1, which gives 0: below it the divisor 0.9 makes gain 0.1 give -100,
// above it the divisor 9 makes gain 10 give 100.
int32_t ContrastTwin(float gain) {
    const double d = gain < 1.0f ? 0.9 : 9.0;
    return RoundHalfAway((static_cast<double>(gain) - 1.0) * 100.0 / d);
}
int32_t GammaTwin(float gamma) { return QvfGammaF2I(gamma); }
// Per cent away from 1: a saturation of 1.5 gives 50, and 0 gives -100.
int32_t SaturationTwin(float saturation) { return RoundHalfAway((static_cast<double>(saturation) - 1.0) * 100.0); }
int32_t HueTwin(float hue) { return RoundHalfAway(static_cast<double>(hue)); }

// Ties an integer twin to its float. The row is found by selector when a caller names the twin,
// and by code when a reset has changed the float.
struct TwinRow {
    uint32_t selector;
    uint32_t code;       // the ImProc code of the float
    size_t twinAt;
    size_t floatAt;
    int32_t (*rule)(float);
};

constexpr TwinRow kTwins[] = {
    {5101, 202, kSetupOldBrightness, kSetupOffset, BrightnessTwin},
    {5102, 203, kSetupOldContrast, kSetupGain, ContrastTwin},
    {5103, 204, kSetupOldGamma, kSetupGamma, GammaTwin},
    {5104, 205, kSetupOldSaturation, kSetupSaturation, SaturationTwin},
    {5105, 206, kSetupOldHue, kSetupHue, HueTwin},
};

void UpdateTwin(Setup* setup, const TwinRow& t) { SetAt<int32_t>(setup, t.twinAt, t.rule(FloatAt(setup, t.floatAt))); }

// Overwrites all five integers, so a value set only in a twin is lost unless it was first carried
// to its float, as QvfUpdateNewImProc does.
void UpdateAllTwins(Setup* setup) {
    for (const TwinRow& t : kTwins) UpdateTwin(setup, t);
}

// ---- ImParams kinds ----

enum class KindRule : uint8_t {
    Bytes8,        // the eight bytes copied
    Scaled,        // x 1024 rounded half away from zero; back / 1024
    ScaledTrunc,   // trunc(x 1024 + 0.5); back / 1024
    FloatBits,     // the f32 bits copied
    Unscaled,      // rounded half away from zero; back as it is
};

// word counts 32-bit words, so the byte place in ImParams is 4 * word; setupAt is in bytes
// already.
struct KindRow {
    uint32_t word;   // first ImParams word
    size_t setupAt;
    KindRule rule;
};

// The index is the kind number that callers pass in, so the order of the rows is fixed: hue sits
// at index 5 although its word, 15, is the last.
constexpr KindRow kKinds[kImParamKinds] = {
    {0, kSetupWbGains, KindRule::Bytes8},         {8, kSetupOffset, KindRule::Scaled},
    {9, kSetupGain, KindRule::ScaledTrunc},       {10, kSetupGamma, KindRule::FloatBits},
    {11, kSetupSaturation, KindRule::ScaledTrunc}, {15, kSetupHue, KindRule::Unscaled},
    {12, kSetupRedPedestal, KindRule::Scaled},    {13, kSetupGreenPedestal, KindRule::Scaled},
    {14, kSetupBluePedestal, KindRule::Scaled},
};

constexpr float kOver1024 = 0.0009765625f;

float Load(const void* p) { return GetAt<float>(p, 0); }
int32_t LoadInt(const void* p) { return GetAt<int32_t>(p, 0); }

// ---- Camera forms of the cine image selectors ----

enum class CamRule : uint8_t {
    Bytes8,      // 5100: the eight bytes
    Scaled,      // Qv16 the float; others x 1024 / 1024
    Hue,         // Qv16 the float; others rounded, unscaled
    Triple,      // 5149: three values as Scaled
    ToneText,    // 5113
    MatrixText,  // 5008-5011, 5114, 5116
    FromCamera,  // 5001-5003: only from the camera, as Scaled
};

struct CamRow {
    uint32_t lo, hi;
    CamRule rule;
};

// The ranges include both ends and do not overlap, so the first match is the only one. Selectors
// in the gaps, such as 5115, have no row and convert nothing.
constexpr CamRow kCamRows[] = {
    {5001, 5003, CamRule::FromCamera}, {5008, 5011, CamRule::MatrixText}, {5100, 5100, CamRule::Bytes8},
    {5101, 5104, CamRule::Scaled},     {5105, 5105, CamRule::Hue},        {5106, 5112, CamRule::Scaled},
    {5113, 5113, CamRule::ToneText},   {5114, 5114, CamRule::MatrixText}, {5116, 5116, CamRule::MatrixText},
    {5149, 5149, CamRule::Triple},
};

const CamRow* FindCamRow(uint32_t selector) {
    for (const CamRow& row : kCamRows)
        if (selector >= row.lo && selector <= row.hi) return &row;
    return nullptr;
}

// The range test comes first because it guards the index into CP. A camera number beyond the
// records gets the integer form.
bool TakesFloats(uint32_t cn) { return cn < kMaxCameras && QvfIsQv16Camera(CP[cn].CamVer); }

// In the integer form 1.5 becomes 1536, and ScaledFromCamera turns 1536 back into 1.5; values
// between steps of 1/1024 come back rounded.
void ScaledToCamera(bool floats, void* cam, const void* imProc) {
    if (floats)
        std::memcpy(cam, imProc, sizeof(float));
    else
        SetAt<int32_t>(cam, 0, RoundHalfAway(static_cast<double>(Load(imProc)) * 1024.0));
}

void ScaledFromCamera(bool floats, void* imProc, const void* cam) {
    if (floats)
        std::memcpy(imProc, cam, sizeof(float));
    else
        SetAt<float>(imProc, 0, static_cast<float>(LoadInt(cam)) * kOver1024);
}

// At most 32 points (64 numbers) go to a camera, whatever the count says.
constexpr uint32_t kToneCurveMaxPoints = 32;
constexpr size_t kNameChars = 255;

// points is taken as a flat list with two numbers a point. A count of 40 is cut to 32, so 64
// numbers are written. Each number brings its own leading blank, which separates the first one
// from the name.
void ToneCurveText(char* out, const ToneCurveRec& curve) {
    std::string text(curve.name, strnlen(curve.name, kNameChars));
    const uint32_t values = 2 * std::min(curve.count, kToneCurveMaxPoints);
    for (uint32_t i = 0; i < values; ++i) text += plat::FormatString(" %g", static_cast<double>(curve.points[i]));
    // Passed through "%s" because the name may itself hold a per cent sign.
    plat::Format(out, kImProcTextBytes, "%s", text.c_str());
}

void MatrixText(char* out, const ColorMatrixRec& matrix) {
    std::string text;
    const size_t nameLength = strnlen(matrix.name, kNameChars);
    // Without a name the text must begin with a number, because ParseColorMatrix tells the two
    // forms apart by the first character.
    if (nameLength > 0) text.assign(matrix.name, nameLength).append(" ");
    for (float v : matrix.m) text += plat::FormatString("%.6f ", static_cast<double>(v));
    plat::Format(out, kImProcTextBytes, "%s", text.c_str());
}

// A camera text as a string of at most 4,095 characters.
std::string CameraText(const void* camValue) {
    const char* text = static_cast<const char*>(camValue);
    return std::string(text, strnlen(text, kImProcTextBytes - 1));
}

}  // namespace

// Rounds 2.5 to 3 and -2.5 to -3. NaN gives 0 and values beyond int32 stop at its limits, since
// casting them directly is undefined in C++.
int32_t RoundHalfAway(double x) {
    if (std::isnan(x)) return 0;
    const double r = x > 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
    if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

// Agrees with RoundHalfAway for positive values, but adding the half to a negative one moves it
// towards zero: -1.7 gives -1 here and -2 there.
int32_t TruncPlusHalf(double x) {
    if (std::isnan(x)) return 0;
    const double r = std::trunc(x + 0.5);
    if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

// Fills the pieces of one code, then brings the twin of that float up to date if it has one. Code
// 203 sets the gain to 1.0 and with it the old contrast to 0.
void NeutralImProcField(Setup* setup, uint32_t code) {
    if (!setup) return;
    const NeutralRow* row = FindNeutralRow(code);
    if (!row) return;
    for (const NeutralPiece& p : row->pieces) {
        uint8_t* at = setup->bytes + p.at;
        switch (p.fill) {
            case Fill::Zero: std::memset(at, 0, p.bytes); break;
            case Fill::Float:
                for (uint16_t i = 0; i < p.bytes; i += sizeof(float)) SetAt<float>(at, i, p.value);
                break;
            case Fill::Word: SetAt<uint32_t>(at, 0, static_cast<uint32_t>(p.value)); break;
            case Fill::Identity:
                // Entries 0, 4 and 8 are the diagonal of a 3 x 3 matrix.
                for (size_t i = 0; i < kSetupMatrixEntries; ++i) SetAt<float>(at, 4 * i, i % 4 == 0 ? 1.0f : 0.0f);
                break;
        }
    }
    for (const TwinRow& t : kTwins)
        if (t.code == code) UpdateTwin(setup, t);
}

// Takes the twin's selector, 5101 to 5105, not the ImProc code; any other number changes nothing.
void UpdateOldImProcField(Setup* setup, uint32_t selector) {
    if (!setup) return;
    for (const TwinRow& t : kTwins)
        if (t.selector == selector) UpdateTwin(setup, t);
}

uint32_t ImParamWordOfKind(uint32_t kind) { return kind < kImParamKinds ? kKinds[kind].word : 0; }
size_t ImProcOffsetOfKind(uint32_t kind) { return kind < kImParamKinds ? kKinds[kind].setupAt : 0; }

// Both pointers are at the field itself, not at the start of the blocks. Scaling keeps steps of
// 1/1024: 0.3 becomes 307, which ImProcFieldFromImParam returns as about 0.2998.
void ImParamFieldFromImProc(uint32_t kind, void* imParams, const void* imProc) {
    if (kind >= kImParamKinds || !imParams || !imProc) return;
    const double x = static_cast<double>(Load(imProc));
    switch (kKinds[kind].rule) {
        case KindRule::Bytes8: std::memcpy(imParams, imProc, 8); break;
        case KindRule::Scaled: SetAt<int32_t>(imParams, 0, RoundHalfAway(x * 1024.0)); break;
        case KindRule::ScaledTrunc: SetAt<int32_t>(imParams, 0, TruncPlusHalf(x * 1024.0)); break;
        case KindRule::FloatBits: std::memcpy(imParams, imProc, sizeof(float)); break;
        case KindRule::Unscaled: SetAt<int32_t>(imParams, 0, RoundHalfAway(x)); break;
    }
}

void ImProcFieldFromImParam(uint32_t kind, void* imProc, const void* imParams) {
    if (kind >= kImParamKinds || !imParams || !imProc) return;
    switch (kKinds[kind].rule) {
        case KindRule::Bytes8: std::memcpy(imProc, imParams, 8); break;
        case KindRule::Scaled:
        case KindRule::ScaledTrunc: SetAt<float>(imProc, 0, static_cast<float>(LoadInt(imParams)) * kOver1024); break;
        case KindRule::FloatBits: std::memcpy(imProc, imParams, sizeof(float)); break;
        case KindRule::Unscaled: SetAt<float>(imProc, 0, static_cast<float>(LoadInt(imParams))); break;
    }
}

// Chooses the camera's form by selector and, for numbers, by whether the camera takes floats.
// camValue needs room for what the rule writes: four bytes for a single value, 8 for 5100, 12 for
// 5149, and kImProcTextBytes for the texts.
void CamValueFromSetupImField(uint32_t cn, void* camValue, const void* imProcValue, uint32_t selector) {
    const CamRow* row = FindCamRow(selector);
    if (!row || !camValue || !imProcValue) return;
    const bool floats = TakesFloats(cn);
    switch (row->rule) {
        case CamRule::Bytes8: std::memcpy(camValue, imProcValue, 8); break;
        case CamRule::Scaled: ScaledToCamera(floats, camValue, imProcValue); break;
        case CamRule::Hue:
            if (floats)
                std::memcpy(camValue, imProcValue, sizeof(float));
            else
                SetAt<int32_t>(camValue, 0, RoundHalfAway(static_cast<double>(Load(imProcValue))));
            break;
        case CamRule::Triple:
            for (size_t i = 0; i < 3; ++i)
                ScaledToCamera(floats, static_cast<uint8_t*>(camValue) + 4 * i,
                               static_cast<const uint8_t*>(imProcValue) + 4 * i);
            break;
        case CamRule::ToneText: {
            ToneCurveRec curve;
            // Copied into a local record, so imProcValue may have any alignment.
            std::memcpy(&curve, imProcValue, sizeof curve);
            ToneCurveText(static_cast<char*>(camValue), curve);
            break;
        }
        case CamRule::MatrixText: {
            ColorMatrixRec matrix;
            std::memcpy(&matrix, imProcValue, sizeof matrix);
            MatrixText(static_cast<char*>(camValue), matrix);
            break;
        }
        // 5001 to 5003 are only read from a camera, so camValue keeps its content.
        case CamRule::FromCamera: break;
    }
}

// The reverse of CamValueFromSetupImField, except that 5001 to 5003 do convert here. A text is
// parsed into a whole record that replaces the field, so no part of the old curve or matrix stays.
void SetupImFieldFromCamValue(uint32_t cn, void* imProcValue, const void* camValue, uint32_t selector) {
    const CamRow* row = FindCamRow(selector);
    if (!row || !camValue || !imProcValue) return;
    const bool floats = TakesFloats(cn);
    switch (row->rule) {
        case CamRule::Bytes8: std::memcpy(imProcValue, camValue, 8); break;
        case CamRule::Scaled:
        case CamRule::FromCamera: ScaledFromCamera(floats, imProcValue, camValue); break;
        case CamRule::Hue:
            if (floats)
                std::memcpy(imProcValue, camValue, sizeof(float));
            else
                SetAt<float>(imProcValue, 0, static_cast<float>(LoadInt(camValue)));
            break;
        case CamRule::Triple:
            for (size_t i = 0; i < 3; ++i)
                ScaledFromCamera(floats, static_cast<uint8_t*>(imProcValue) + 4 * i,
                                 static_cast<const uint8_t*>(camValue) + 4 * i);
            break;
        case CamRule::ToneText: {
            const std::string text = CameraText(camValue);
            ToneCurveRec curve;
            ParseToneCurve(&curve, text.c_str());
            std::memcpy(imProcValue, &curve, sizeof curve);
            break;
        }
        case CamRule::MatrixText: {
            const std::string text = CameraText(camValue);
            ColorMatrixRec matrix;
            ParseColorMatrix(&matrix, text.c_str());
            std::memcpy(imProcValue, &matrix, sizeof matrix);
            break;
        }
    }
}

// Starts from a nameless identity, so null, blank or number-free text still yields a usable
// matrix. The text may open with a name, known by a first character that cannot begin a number;
// then numbers are read up to the first word that is not one.
void ParseColorMatrix(ColorMatrixRec* out, const char* text) {
    if (!out) return;
    std::memset(out, 0, sizeof *out);
    for (size_t i = 0; i < kSetupMatrixEntries; ++i) out->m[i] = i % 4 == 0 ? 1.0f : 0.0f;
    if (!text) return;
    const std::string bounded(text, strnlen(text, kImProcTextBytes - 1));
    const char* p = bounded.c_str();
    const auto skipBlanks = [&p] {
        while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    };
    skipBlanks();
    if (*p == 0) return;
    const bool startsWithNumber = std::isdigit(static_cast<unsigned char>(*p)) || *p == '-' || *p == '+' || *p == '.';
    if (!startsWithNumber) {
        // A name: its first 255 characters are kept, the rest of the word is passed over.
        const char* start = p;
        while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
        const size_t n = std::min<size_t>(static_cast<size_t>(p - start), kNameChars);
        std::memcpy(out->name, start, n);
        out->name[n] = 0;
    }
    float numbers[kSetupMatrixEntries] = {};
    size_t count = 0;
    while (count < kSetupMatrixEntries) {
        skipBlanks();
        const char* end = p;
        const double v = plat::ParseDouble(p, &end);
        if (end == p) break;
        numbers[count++] = static_cast<float>(v);
        p = end;
    }
    // Six numbers are the off-diagonal entries, row by row, and each diagonal entry is 1 minus the
    // other two, so that every row adds up to 1. A first pair 0.1 0.2 gives the row 0.7 0.1 0.2.
    if (count == 6) {
        const float* a = numbers;
        const float m[9] = {1 - a[0] - a[1], a[0], a[1], a[2], 1 - a[2] - a[3], a[3], a[4], a[5], 1 - a[4] - a[5]};
        std::memcpy(out->m, m, sizeof m);
        return;
    }
    // With any other count the numbers replace entries from the front and the rest stay identity:
    // three numbers change only the first row.
    for (size_t i = 0; i < count; ++i) out->m[i] = numbers[i];
}

// Fills only the words that the kinds name; other parts of imParams keep what the caller had
// there.
QVAPI ErrCode QvfImParamsFromSetup(ImParams* imParams, const Setup* setup) {
    if (!imParams || !setup) return qv::kNullPointer;
    auto* words = reinterpret_cast<uint8_t*>(imParams);
    for (uint32_t k = 0; k < kImParamKinds; ++k)
        ImParamFieldFromImProc(k, words + 4 * kKinds[k].word, setup->bytes + kKinds[k].setupAt);
    return qv::kOk;
}

QVAPI ErrCode QvfSetupFromImParams(Setup* setup, const ImParams* imParams) {
    if (!imParams || !setup) return qv::kNullPointer;
    const auto* words = reinterpret_cast<const uint8_t*>(imParams);
    for (uint32_t k = 0; k < kImParamKinds; ++k)
        ImProcFieldFromImParam(k, setup->bytes + kKinds[k].setupAt, words + 4 * kKinds[k].word);
    // Comes after the loop, because the twins are worked out from the floats it has just written.
    UpdateAllTwins(setup);
    return qv::kOk;
}

// selector is an ImProc code or kImProcAllFields. A twin update ends the call even when the code
// names no field.
QVAPI ErrCode QvfNeutralImProc(Setup* setup, uint32_t selector) {
    if (!setup) return qv::kNullPointer;
    if (selector == kImProcAllFields) {
        for (uint32_t code : kResetAllOrder) NeutralImProcField(setup, code);
    } else {
        NeutralImProcField(setup, selector);
    }
    return QvfUpdateOldImProc(setup, selector);
}

// Copies one unbroken range; apart from the twins, fields outside it stay as they were in
// destination. memmove allows both arguments to be the same Setup. source is written to as well,
// since its twins are refreshed too.
QVAPI ErrCode QvfCopyImProc(Setup* destination, Setup* source) {
    if (!destination || !source) return qv::kNullPointer;
    constexpr size_t kFirst = kSetupOffset, kEnd = kSetupImProc6868;   // 860 bytes
    std::memmove(destination->bytes + kFirst, source->bytes + kFirst, kEnd - kFirst);
    UpdateAllTwins(source);
    UpdateAllTwins(destination);
    return qv::kOk;
}

// A selector within the twin range refreshes that twin alone; one outside the range refreshes them
// all.
QVAPI ErrCode QvfUpdateOldImProc(Setup* setup, uint32_t selector) {
    if (!setup) return qv::kNullPointer;
    if (selector >= kTwinBrightness && selector <= kTwinHue)
        UpdateOldImProcField(setup, selector);
    else
        UpdateAllTwins(setup);
    return qv::kOk;
}

// Carries the old integers into the floats: brightness 250 gives offset 0.25, saturation 50 gives
// 1.5. All five must be converted before the first neutral field is set, because from there on the
// twins are recomputed from the floats and an unconverted integer would be overwritten.
QVAPI ErrCode QvfUpdateNewImProc(Setup* setup) {
    if (!setup) return qv::kNullPointer;
    SetAt<float>(setup, kSetupOffset, static_cast<float>(GetAt<int32_t>(setup, kSetupOldBrightness) / 1000.0));
    SetAt<float>(setup, kSetupGain, static_cast<float>(QvfGainFromContrast(GetAt<int32_t>(setup, kSetupOldContrast))));
    SetAt<float>(setup, kSetupHue, static_cast<float>(GetAt<int32_t>(setup, kSetupOldHue)));
    SetAt<float>(setup, kSetupSaturation,
                 static_cast<float>(GetAt<int32_t>(setup, kSetupOldSaturation) / 100.0 + 1.0));
    SetAt<float>(setup, kSetupGamma, QvfGammaI2F(GetAt<int32_t>(setup, kSetupOldGamma)));
    for (uint32_t code : {223u, 224u}) {
        NeutralImProcField(setup, code);
        UpdateAllTwins(setup);
    }
    // None of these codes is one of the five converted floats, so their values last. Fields in
    // neither group, such as the gains of code 200, are left alone.
    for (uint32_t code : kUpdateNewNeutrals) QvfNeutralImProc(setup, code);
    return qv::kOk;
}

// Counts every piece even when out is full, so a result above room tells the caller how much is
// needed; with room 0, out is never touched.
size_t ImProcNeutralPiecesForTest(ImProcCoverage* out, size_t room) {
    size_t n = 0;
    for (const NeutralRow& row : kNeutralRows)
        for (const NeutralPiece& p : row.pieces) {
            if (n < room) out[n] = {row.code, p.at, p.bytes};
            ++n;
        }
    return n;
}
