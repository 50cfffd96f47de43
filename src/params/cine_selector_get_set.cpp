// Reading and writing one cine parameter by cine selector.
#include "params/cine_selector_get_set.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "QvInt.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "diag/debug_log.h"
#include "params/cine_selector_keys.h"
#include "params/cine_selector_sim.h"
#include "params/cine_value_hooks.h"
#include "params/cine_var_exchange.h"
#include "params/color_matrix.h"
#include "params/selector_tables.h"
#include "params/tone_curve.h"
#include "qvcon/acquire.h"
#include "qvcon/params.h"

namespace {

constexpr uint32_t kSelMatrixNumber = 3002;   // colour matrix in use (1-4)
constexpr uint32_t kSelToneNumber = 4097;     // tone curve in use (1-4)
constexpr uint32_t kSelRed = 5001, kSelGreen = 5002, kSelBlue = 5003;
constexpr uint32_t kSelFirstTone = 5004;      // "info.tone1" .. "info.tone4"
constexpr uint32_t kSelFirstMatrix = 5008;    // "info.matrix1" .. "info.matrix4"
constexpr uint32_t kSelWhiteBalance = 5100;   // red and blue against green, two f32
constexpr uint32_t kSelToneCurve = 5113;
constexpr uint32_t kSelCustomMatrix = 5114;
constexpr uint32_t kSelCalibMatrix = 5116;
constexpr uint32_t kSelGammaTriple = 5149;
constexpr uint32_t kSelGains = 5150;          // red, green, blue gains, three f64
constexpr uint32_t kSelCineFiles = 8209;      // cine files kept on the camera
constexpr uint32_t kSelCalibInCamera = 9000;  // the camera applies the sensor gain itself
// The camera's texts of curves and matrices.
constexpr uint32_t kCamText = 4096;
// White-balance words arrive in 1/1024; the HardAdj scale word has 65,536 = 1.0.
constexpr double kCamGainUnit = 1024.0;
constexpr double kScaleUnit = 65536.0;

bool IsQv16(uint32_t cn) { return QvfIsQv16Camera(CP[cn].CamVer); }
bool InRange(uint32_t sel, uint32_t lo, uint32_t hi) { return sel >= lo && sel <= hi; }

// A gain factor of 0, or one that is not a number, would divide the balance
// into nothing: it counts as unity.
double SaneFactor(double f) { return std::isfinite(f) && f != 0.0 ? f : 1.0; }

// c: the sensor gain the camera's white-balance words include (unity when
// the camera applies it itself; the mean of the heads' on a multi-head
// camera). s: the HardAdj scale of the balance.
void GainFactors(uint32_t cn, double* c, double* s) {
    const HardAdj* ha = SelHardAdj(cn);
    double gain = 1.0;
    if (!CapabilityOn(cn, kSelCalibInCamera)) {
        if (CineHooks().isMultiheadCamera(cn)) {
            double sum = 0;
            for (int h = 0; h < 4; ++h) sum += GetAt<float>(ha, 4 * (kHaQuadrantGains + h));
            gain = sum / 4.0;
        } else {
            gain = GetAt<float>(ha, 4 * kHaGain);
        }
    }
    *c = SaneFactor(gain);
    *s = SaneFactor(static_cast<double>(ha->word[kHaGainUnit]) / kScaleUnit);
}

void PutWhiteBalance(uint32_t sel, void* pVal, double r, double g, double b) {
    if (sel == kSelWhiteBalance) {
        const float pair[2] = {g == 0.0 ? 1.0f : static_cast<float>(r / g), g == 0.0 ? 1.0f : static_cast<float>(b / g)};
        std::memcpy(pVal, pair, sizeof pair);
    } else {
        const double gains[3] = {r, g, b};
        std::memcpy(pVal, gains, sizeof gains);
    }
}

// The balance as the camera's words give it: r / 1024 / c / s for each colour.
void WhiteBalanceFromWords(uint32_t cn, uint32_t sel, void* pVal, const int32_t words[3]) {
    double c, s;
    GainFactors(cn, &c, &s);
    const double k = kCamGainUnit * c * s;
    PutWhiteBalance(sel, pVal, words[0] / k, words[1] / k, words[2] / k);
}

ErrCode WhiteBalanceGet(uint32_t cn, int32_t cine, uint32_t sel, void* pVal, const CineStatus* states) {
    if (IsQv16(cn)) {
        float r = 0, b = 0;
        if (ErrCode st = IPCineGet(cn, cine, kSelRed, &r, states)) return st;
        if (ErrCode st = IPCineGet(cn, cine, kSelBlue, &b, states)) return st;
        if (sel == kSelWhiteBalance) {
            const float pair[2] = {r, b};
            std::memcpy(pVal, pair, sizeof pair);
        } else {
            PutWhiteBalance(sel, pVal, r, 1.0, b);
        }
        return qv::kOk;
    }
    int32_t words[3] = {};
    const uint32_t sels[3] = {kSelRed, kSelGreen, kSelBlue};
    for (int i = 0; i < 3; ++i)
        if (ErrCode st = IPCineGet(cn, cine, sels[i], &words[i], states)) return st;
    WhiteBalanceFromWords(cn, sel, pVal, words);
    return qv::kOk;
}

// The caller's red, green and blue: 5100 holds red and blue against green.
void CallerGains(uint32_t sel, const void* pVal, double gains[3]) {
    if (sel == kSelWhiteBalance) {
        float pair[2];
        std::memcpy(pair, pVal, sizeof pair);
        gains[0] = pair[0];
        gains[1] = 1.0;
        gains[2] = pair[1];
    } else {
        std::memcpy(gains, pVal, 3 * sizeof(double));
    }
}

ErrCode WhiteBalanceSet(uint32_t cn, int32_t cine, uint32_t sel, void* pVal, const CineStatus* states) {
    double gains[3];
    CallerGains(sel, pVal, gains);
    for (double g : gains)
        if (!std::isfinite(g)) return qv::kImproperArg;
    ErrCode status = qv::kOk;
    if (IsQv16(cn)) {
        float r = static_cast<float>(gains[0]), b = static_cast<float>(gains[2]);
        if (!std::isfinite(r) || !std::isfinite(b)) return qv::kImproperArg;
        status = IPCineSet(cn, cine, kSelRed, &r, states);
        if (status == qv::kOk) status = IPCineSet(cn, cine, kSelBlue, &b, states);
        if (status == qv::kOk) {
            if (sel == kSelWhiteBalance) {
                const float pair[2] = {r, b};
                std::memcpy(pVal, pair, sizeof pair);
            } else {
                PutWhiteBalance(sel, pVal, r, 1.0, b);
            }
        }
    } else {
        double c, s;
        GainFactors(cn, &c, &s);
        for (double& g : gains) g *= s;
        QvfNormalizeGains(&gains[0], &gains[1], &gains[2]);
        // Every word is checked before the first one is written, so that a
        // balance is never left half changed by a value the camera cannot take.
        int32_t words[3];
        for (int i = 0; i < 3; ++i) {
            const double w = std::trunc(gains[i] * kCamGainUnit * c + 0.5);
            if (!std::isfinite(w) || w < std::numeric_limits<int32_t>::min() || w > std::numeric_limits<int32_t>::max())
                return qv::kImproperArg;
            words[i] = static_cast<int32_t>(w);
        }
        const uint32_t sels[3] = {kSelRed, kSelGreen, kSelBlue};
        for (int i = 0; i < 3 && status == qv::kOk; ++i) status = IPCineSet(cn, cine, sels[i], &words[i], states);
        if (status == qv::kOk) WhiteBalanceFromWords(cn, sel, pVal, words);
    }
    // Images unpacked with the old balance must not be reused.
    CineHooks().invalidateUnpackCaches(cn);
    return status;
}

// The number (1-4) of the curve or matrix in use on an older camera; 136
// for any other number.
ErrCode NumberInUse(uint32_t cn, int32_t cine, uint32_t sel, const CineStatus* states, int32_t* n) {
    *n = 0;
    if (ErrCode st = IPCineGet(cn, cine, sel, n, states)) return st;
    return *n >= 1 && *n <= 4 ? qv::kOk : qv::kNotSupported;
}

ErrCode ToneCurveGet(uint32_t cn, int32_t cine, void* pVal, const CineStatus* states) {
    std::vector<char> text(kCamText, 0);
    uint32_t source = kSelToneCurve;
    if (!IsQv16(cn)) {
        int32_t n;
        if (ErrCode st = NumberInUse(cn, cine, kSelToneNumber, states, &n)) return st;
        source = kSelFirstTone + static_cast<uint32_t>(n) - 1;
    }
    const ErrCode st = IPCineGet(cn, cine, source, text.data(), states, kCamText);
    if (st == qv::kOk) CineHooks().imFieldFromCamValue(cn, pVal, text.data(), kSelToneCurve);
    return st;
}

ErrCode ToneCurveSet(uint32_t cn, int32_t cine, void* pVal, const CineStatus* states) {
    ToneCurveRec curve;
    std::memcpy(&curve, pVal, sizeof curve);
    curve.name[sizeof curve.name - 1] = 0;
    uint32_t target = kSelToneCurve;
    if (IsQv16(cn)) {
        if (curve.name[0] == 0) std::memcpy(curve.name, kDefaultToneName, sizeof kDefaultToneName);
    } else {
        int32_t n;
        if (ErrCode st = NumberInUse(cn, cine, kSelToneNumber, states, &n)) return st;
        target = kSelFirstTone + static_cast<uint32_t>(n) - 1;
    }
    std::vector<char> text(kCamText, 0);
    CineHooks().camValueFromImField(cn, text.data(), &curve, kSelToneCurve);
    text[kCamText - 1] = 0;
    const ErrCode st = IPCineSet(cn, cine, target, text.data(), states, kCamText);
    if (st == qv::kOk) CineHooks().imFieldFromCamValue(cn, pVal, text.data(), kSelToneCurve);
    return st;
}

ErrCode CustomMatrixGet(uint32_t cn, int32_t cine, void* pVal, const CineStatus* states) {
    if (IsQv16(cn)) return IPCineGet(cn, cine, kSelCustomMatrix, pVal, states);
    int32_t n;
    if (ErrCode st = NumberInUse(cn, cine, kSelMatrixNumber, states, &n)) return st;
    return IPCineGet(cn, cine, kSelFirstMatrix + static_cast<uint32_t>(n) - 1, pVal, states);
}

// Each row of a colour matrix sums to 1: the diagonal follows the rest.
void BalanceDiagonal(ColorMatrixRec& m) {
    m.m[0] = 1.0f - m.m[1] - m.m[2];
    m.m[4] = 1.0f - m.m[3] - m.m[5];
    m.m[8] = 1.0f - m.m[6] - m.m[7];
}

ErrCode CustomMatrixSet(uint32_t cn, int32_t cine, void* pVal, const CineStatus* states) {
    ColorMatrixRec m;
    std::memcpy(&m, pVal, sizeof m);
    m.name[sizeof m.name - 1] = 0;
    BalanceDiagonal(m);
    if (m.name[0] == 0) std::memcpy(m.name, kDefaultCustomMatrixName, sizeof kDefaultCustomMatrixName);
    ErrCode status;
    if (IsQv16(cn)) {
        status = IPCineSet(cn, cine, kSelCustomMatrix, &m, states);
    } else {
        int32_t n;
        if (ErrCode st = NumberInUse(cn, cine, kSelMatrixNumber, states, &n)) return st;
        status = IPCineSet(cn, cine, kSelFirstMatrix + static_cast<uint32_t>(n) - 1, &m, states);
        // The camera loads a matrix when the number in use changes: switch to
        // another one and back.
        int32_t other = n == 1 ? 2 : 1;
        IPCineSet(cn, cine, kSelMatrixNumber, &other, states);
        int32_t back = n;
        IPCineSet(cn, cine, kSelMatrixNumber, &back, states);
    }
    // The caller sees the matrix as it was sent.
    std::memcpy(pVal, &m, sizeof m);
    return status;
}

ErrCode CalibMatrixSet(uint32_t cn, int32_t cine, void* pVal, const CineStatus* states) {
    ColorMatrixRec m;
    std::memcpy(&m, pVal, sizeof m);
    m.name[sizeof m.name - 1] = 0;
    if (m.name[0] == 0) std::memcpy(m.name, kCalibMatrixName, sizeof kCalibMatrixName);
    const ErrCode status = IPCineSet(cn, cine, kSelCalibMatrix, &m, states);
    std::memcpy(pVal, &m, sizeof m);
    return status;
}

// The image-processing fields: the camera's value converted to the Setup's.
ErrCode ImFieldGet(uint32_t cn, int32_t cine, uint32_t sel, void* pVal, const CineStatus* states) {
    uint8_t camValue[16] = {};
    const ErrCode st = IPCineGet(cn, cine, sel, camValue, states);
    if (st == qv::kOk) CineHooks().imFieldFromCamValue(cn, pVal, camValue, sel);
    return st;
}

ErrCode ImFieldSet(uint32_t cn, int32_t cine, uint32_t sel, void* pVal, const CineStatus* states) {
    uint8_t camValue[16] = {};
    CineHooks().camValueFromImField(cn, camValue, pVal, sel);
    const ErrCode st = IPCineSet(cn, cine, sel, camValue, states);
    if (st == qv::kOk) CineHooks().imFieldFromCamValue(cn, pVal, camValue, sel);
    return st;
}

// Selectors read or written as the camera's variable is.
bool DirectGet(uint32_t sel) {
    return sel == kSelMatrixNumber || InRange(sel, 4097, 4114) || sel == 4120 || sel == 4200 || sel == 4210 ||
           InRange(sel, 5004, 5007) || InRange(sel, 5115, 5124) || InRange(sel, 5130, 5132) || sel == 5140 ||
           InRange(sel, 5142, 5148) || sel == 5160 || sel == 5161;
}
bool DirectSet(uint32_t sel) {
    return sel == kSelMatrixNumber || InRange(sel, 4097, 4114) || sel == 4120 || sel == 4200 || sel == 4210 ||
           InRange(sel, 5004, 5007) || sel == 5115 || InRange(sel, 5117, 5124) || sel == 5130 || sel == 5132 ||
           sel == 5140 || InRange(sel, 5142, 5148);
}

// Selectors the get, or the set, path handles; any other answers 114.
bool HandledOnGet(uint32_t sel) {
    return sel == kSelWhiteBalance || sel == kSelGains || InRange(sel, 5101, 5112) || sel == kSelToneCurve ||
           sel == kSelCustomMatrix || InRange(sel, kSelRed, kSelBlue) || DirectGet(sel);
}
bool HandledOnSet(uint32_t sel) {
    return sel == kSelWhiteBalance || sel == kSelGains || InRange(sel, 5101, 5112) || sel == kSelGammaTriple ||
           sel == kSelToneCurve || sel == kSelCustomMatrix || sel == kSelCalibMatrix || DirectSet(sel);
}

bool CineFilesOnCamera(uint32_t cn) {
    ErrCode st = 0;
    return CapabilityValue(cn, kSelCineFiles, &st) == 1 && st == qv::kOk;
}

ErrCode CameraCineGet(uint32_t cn, int32_t cine, uint32_t sel, void* pVal, const CineStatus* states) {
    if (IsFlashCine(cine) && CineFilesOnCamera(cn)) return QvCineGet(cn, 0, sel, pVal);
    if (sel == kSelWhiteBalance || sel == kSelGains) return WhiteBalanceGet(cn, cine, sel, pVal, states);
    if (InRange(sel, 5101, 5112) || InRange(sel, kSelRed, kSelBlue)) return ImFieldGet(cn, cine, sel, pVal, states);
    if (sel == kSelToneCurve) return ToneCurveGet(cn, cine, pVal, states);
    if (sel == kSelCustomMatrix) return CustomMatrixGet(cn, cine, pVal, states);
    return IPCineGet(cn, cine, sel, pVal, states);
}

ErrCode CameraCineSet(uint32_t cn, int32_t cine, uint32_t sel, void* pVal, const CineStatus* states) {
    // Cines kept as files on the camera take no parameters.
    if (IsFlashCine(cine) && CineFilesOnCamera(cn)) return qv::kNotSupported;
    if (sel == kSelWhiteBalance || sel == kSelGains) return WhiteBalanceSet(cn, cine, sel, pVal, states);
    if (InRange(sel, 5101, 5112) || sel == kSelGammaTriple) return ImFieldSet(cn, cine, sel, pVal, states);
    if (sel == kSelToneCurve) return ToneCurveSet(cn, cine, pVal, states);
    if (sel == kSelCustomMatrix) return CustomMatrixSet(cn, cine, pVal, states);
    if (sel == kSelCalibMatrix) return CalibMatrixSet(cn, cine, pVal, states);
    return IPCineSet(cn, cine, sel, pVal, states);
}

// The checks both directions share, and the cine states (not read for a
// flash cine). 0 to go on; the code to return otherwise.
ErrCode Prepare(uint32_t cn, int32_t cine, uint32_t sel, const void* pVal, bool handled,
                std::vector<CineStatus>& states, ErrCode* stateStatus) {
    if (!pVal) return qv::kNullPointer;
    if (ErrCode st = CheckCN(cn)) return st;
    if (ErrCode st = CheckCineNumber(cn, cine)) return st;
    if (!handled) return qv::kImproperArg;
    *stateStatus = qv::kOk;
    if (!IsFlashCine(cine)) {
        states.assign(CineStateEntries(cn), CineStatus{});
        *stateStatus = QvGetCineStatus(cn, states.data());
    }
    return qv::kOk;
}

}  // namespace

namespace {

// The selectors after whose set the unpack caches reload the cine: the
// white-balance gains (one by one, the pair, the triple, temperature and
// tint) that the decode tables carry, and the compound image-processing
// selectors assembled from several variables.
bool ChangesUnpackedImages(uint32_t sel) {
    return InRange(sel, kSelRed, kSelBlue) || InRange(sel, kSelWhiteBalance, 5124) || sel == kSelGammaTriple ||
           sel == kSelGains;
}

// QvCineGet and QvCineSet: the call log, the checks and the cine states, then
// the path of the camera's kind.
ErrCode CineSelectorCall(const char* name, uint32_t cn, int32_t cine, uint32_t sel, void* pVal, bool set) {
    if (DebOn(16))
        Debprintf("\n%s Sel: %d CN: %d Cine:%d pVal:0x%p", name, static_cast<int>(sel), static_cast<int>(cn), cine, pVal);
    std::vector<CineStatus> states;
    ErrCode status = qv::kOk;
    const bool handled = set ? HandledOnSet(sel) : HandledOnGet(sel);
    if (ErrCode st = Prepare(cn, cine, sel, pVal, handled, states, &status)) return LogErr(st, name);
    const CineStatus* s = states.empty() ? nullptr : states.data();
    switch (CP[cn].CameraKind) {
        case kKindSimulated: Merge(status, set ? SimCineSet(cn, cine, sel, pVal) : SimCineGet(cn, cine, sel, pVal)); break;
        case kKindEthernet:
        case kKindStreamer:
            Merge(status, set ? CameraCineSet(cn, cine, sel, pVal, s) : CameraCineGet(cn, cine, sel, pVal, s));
            break;
        default: Merge(status, qv::kSimulated); break;   // FireWire cameras have no cine variables
    }
    // Images unpacked with the old gains must not be reused, whatever the
    // camera's kind and whichever selector carried the balance.
    if (set && status >= 0 && ChangesUnpackedImages(sel)) CineHooks().invalidateUnpackCaches(cn);
    return LogErr(status, name);
}

}  // namespace

QVAPI ErrCode QvCineGet(uint32_t CN, int32_t Cine, uint32_t Sel, void* pVal) {
    return CineSelectorCall("QvCineGet", CN, Cine, Sel, pVal, false);
}

QVAPI ErrCode QvCineSet(uint32_t CN, int32_t Cine, uint32_t Sel, void* pVal) {
    return CineSelectorCall("QvCineSet", CN, Cine, Sel, pVal, true);
}
