/*
 * Sends a Setup block to a camera as a series of calls whose codes are merged, so a failing step
 * does not stop the later ones. QvSetCameraParams takes the caller's block, while
 * QvRestoreCameraStatus uses the record's own setup and HardAdj and also writes voltages and
 * factory parameters. Both build one AcquiParams for the default cine and the cines without a
 * recording, and both write the image-processing items into the live cine. The memory depth
 * follows these steps because pushing it zeroes a word of the record's setup that
 * QvfParamsFromSetup reads.
 */
#include "settings/setup_apply.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "QvFile.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "core/cine_state.h"
#include "diag/debug_log.h"
#include "params/camera_options.h"
#include "params/cine_params.h"
#include "params/factory_params.h"
#include "params/models.h"
#include "params/tone_curve.h"
#include "settings/improc_block.h"
#include "settings/setup_conversions.h"

namespace {

constexpr int32_t kDefaultCine = -2;
constexpr uint32_t kCineInfo228 = 228;   // read back from the live cine before a push

// The live cine's image-processing items in the order they are handed over,
// each with the Setup field it comes from.
enum class ItemForm : uint8_t { Field, ToneCurve, Matrix, Text };
struct LiveItem {
    uint32_t code;
    size_t at;
    ItemForm form;
};
constexpr LiveItem kLiveItems[] = {
    {200, kSetupWbGains, ItemForm::Field},      {202, kSetupOffset, ItemForm::Field},
    {203, kSetupGain, ItemForm::Field},         {232, kSetupImProc7240, ItemForm::Field},
    {233, kSetupImProc7244, ItemForm::Field},   {234, kSetupImProc7248, ItemForm::Field},
    {235, kSetupImProc7288, ItemForm::Field},   {236, kSetupImProc7292, ItemForm::Field},
    {223, kSetupImProc6028, ItemForm::Field},   {224, kSetupImProc6032, ItemForm::Field},
    {204, kSetupGamma, ItemForm::Field},        {205, kSetupSaturation, ItemForm::Field},
    {206, kSetupHue, ItemForm::Field},          {212, kSetupRedPedestal, ItemForm::Field},
    {213, kSetupGreenPedestal, ItemForm::Field}, {214, kSetupBluePedestal, ItemForm::Field},
    {225, kSetupImProc6036, ItemForm::Field},   {226, kSetupImProc6052, ItemForm::Field},
    {227, kSetupToneCount, ItemForm::ToneCurve}, {228, kSetupImProc6828, ItemForm::Field},
    {229, kSetupMatrix, ItemForm::Matrix},      {237, kSetupImText8320, ItemForm::Text},
    {244, kSetupImProc10120, ItemForm::Field},  {246, kSetupImProc10124, ItemForm::Field},
    {218, kSetupImProc6868, ItemForm::Field},   {219, kSetupImProc6872, ItemForm::Field},
    {215, kSetupImProc6888, ItemForm::Field},   {216, kSetupImProc6892, ItemForm::Field},
    {217, kSetupImProc6896, ItemForm::Field},
};
constexpr size_t kTextRegion = kSetupGps - kSetupImText8320;   // the text of code 237 ends before 9344

// The parameters the setup gives a cine, as a fresh block for each push.
ErrCode PushCine(uint32_t cn, int32_t cine, const AcquiParams& params) {
    auto copy = std::make_unique<AcquiParams>(params);
    return cvQvSetCineParams(cn, cine, copy.get());
}

// Cines `first` to the setup's partition count that hold no recording take
// the parameters; their codes are not the push's, the state read's is.
ErrCode PushUnstoredCines(uint32_t cn, uint32_t first, uint32_t partitions, const AcquiParams& params) {
    const uint32_t n = CineCountForCaller(cn);
    std::vector<CineStatus> states(n, CineStatus{});
    const ErrCode status = QvGetCineStatus(cn, states.data());
    // The upper bound is inclusive: with `first` 0 and 3 partitions, cines 0 to 3 are looked at.
    // The test against n keeps the index inside the states read when the setup names more
    // partitions than that.
    for (uint32_t i = first; i <= partitions && i < n; ++i)
        if (!states[i].Stored) PushCine(cn, static_cast<int32_t>(i), params);
    return status;
}

// Partitions by the setup's weights.
ErrCode Repartition(uint32_t cn, Setup* setup) {
    // Entries past the converted shares stay 0. The conversion also rewrites the setup's own
    // weights as percentages, so a block pushed here comes back changed.
    std::vector<int32_t> hundredths(kMaxCines, 0);
    QvfNormalizeAndConvertWeights(setup, hundredths.data());
    return QvSetPartitions(cn, GetAt<uint32_t>(setup, kSetupPartitionCnt),
                           reinterpret_cast<uint32_t*>(hundredths.data()));
}

// The live cine's item 228 into the record's setup before it is pushed.
void TakeLiveItem228(CameraRecord& r) {
    if (!r.hLiveCine || !r.pSetup) return;
    // Only a return of exactly 0 stores the value read; a warning or an error leaves the setup as
    // it was.
    uint32_t v = GetAt<uint32_t>(r.pSetup, kSetupImProc6828);
    if (QvGetCineInfo(r.hLiveCine, kCineInfo228, &v) == 0) SetAt<uint32_t>(r.pSetup, kSetupImProc6828, v);
}

// The memory bit depth to the camera options; the setup's depth word then 0.
ErrCode PushMemoryDepth(uint32_t cn, uint32_t depth) {
    CameraOptions options{};
    ErrCode status = cvQvGetCameraOptions(cn, &options);
    options.RAMBitDepth = depth;
    // The word cleared belongs to the record's setup, whichever block the depth came from, so
    // anything that needs it must read it before this point.
    if (CP[cn].pSetup) SetAt<uint32_t>(CP[cn].pSetup, kSetupMemBpp, 0);
    Merge(status, cvQvSetCameraOptions(cn, &options));
    return status;
}

// The setup's serial in the form compared with QvGetCameraID and written to the factory
// parameters. A FireWire serial of 0 is left alone, as the unsigned subtraction would wrap to a
// huge number.
uint32_t SetupSerial(const Setup* setup) {
    const uint32_t serial = GetAt<uint32_t>(setup, kSetupSerial);
    return IsFireWireCamVer(GetAt<uint32_t>(setup, kSetupCamVer)) && serial != 0 ? serial - kFireWireSerialFirst
                                                                                  : serial;
}

}  // namespace

// Two passes: the first zeroes unusable weights in place and sums the rest, the second scales by
// that sum. Weights 1, 1 and 2 become 25, 25 and 50 percent, and 2500, 2500 and 5000 in `out`.
// Each entry is rounded by itself, so three equal weights give 3333 three times, 9999 together.
QVAPI int32_t QvfNormalizeAndConvertWeights(Setup* setup, int32_t* out) {
    if (!setup) return qv::kNullPointer;
    const uint32_t n = std::min<uint32_t>(GetAt<uint32_t>(setup, kSetupPartitionCnt), kSetupPartitionShareCount);
    double sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const size_t at = kSetupPartitionShares + 4 * i;
        const float w = GetAt<float>(setup, at);
        // The negated test is also true for NaN, and isfinite adds infinity. Zeroing must come
        // before summing, since one such weight would spoil the sum and with it every share.
        if (!(w >= 0.0f) || !std::isfinite(w)) SetAt<float>(setup, at, 0.0f);
        sum += GetAt<float>(setup, at);
    }
    if (sum == 0) sum = 1.0;
    for (uint32_t i = 0; i < n; ++i) {
        const size_t at = kSetupPartitionShares + 4 * i;
        const float percent = static_cast<float>(GetAt<float>(setup, at) * 100.0 / sum);
        SetAt<float>(setup, at, percent);
        if (out) {
            const double h = std::trunc(static_cast<double>(percent) * 100.0 + 0.5);
            out[i] = h >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(h);
        }
    }
    return static_cast<int32_t>(n);
}

// Walks kLiveItems in table order and merges each code, so a rejected item does not keep the later
// ones from being sent. A camera without a live cine counts as done.
ErrCode SetLiveCineImgProcParFromSetup(uint32_t cn, const Setup* setup) {
    if (cn >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "SetLiveCineImgProcParFromSetup");
    if (!setup) return LogErr(qv::kNullPointer, "SetLiveCineImgProcParFromSetup");
    CINEHANDLE live = CP[cn].hLiveCine;
    if (!live) return qv::kOk;
    ErrCode status = qv::kOk;
    for (const LiveItem& item : kLiveItems) {
        switch (item.form) {
            case ItemForm::Field: Merge(status, QvSetCineInfo(live, item.code, setup->bytes + item.at)); break;
            case ItemForm::ToneCurve: {
                ToneCurveRec curve{};
                curve.count = GetAt<uint32_t>(setup, kSetupToneCount);
                std::memcpy(curve.points, setup->bytes + kSetupTonePoints, sizeof curve.points);
                // One byte less than the array is copied: the record was zeroed, so its last byte
                // ends the name even when the setup's field is full.
                std::memcpy(curve.name, setup->bytes + kSetupToneName, sizeof curve.name - 1);
                Merge(status, QvSetCineInfo(live, item.code, &curve));
                break;
            }
            case ItemForm::Matrix: {
                ColorMatrixRec matrix{};
                std::memcpy(matrix.m, setup->bytes + kSetupMatrix, sizeof matrix.m);
                std::memcpy(matrix.name, setup->bytes + kSetupMatrixName, sizeof matrix.name - 1);
                Merge(status, QvSetCineInfo(live, item.code, &matrix));
                break;
            }
            case ItemForm::Text: {
                // The text ends inside its field, whatever the block holds.
                char text[kTextRegion + 1] = {};
                std::memcpy(text, setup->bytes + item.at, kTextRegion);
                Merge(status, QvSetCineInfo(live, item.code, text));
                break;
            }
        }
    }
    return LogErr(status, "SetLiveCineImgProcParFromSetup");
}

ErrCode QvSetCameraParams(uint32_t cn, Setup* setup) {
    if (DebOn(0)) Debprintf("\nQvSetCameraParams(%u, 0x%p)", cn, static_cast<void*>(setup));
    if (ErrCode status = CheckCN(cn)) return LogErr(status, "QvSetCameraParams");
    if (!setup) return LogErr(qv::kNullPointer, "QvSetCameraParams");
    CameraRecord& r = CP[cn];
    ErrCode status = qv::kOk;
    uint32_t stored = 0, partitions = 0;
    Merge(status, QvGetCineCount(cn, &stored, nullptr));
    Merge(status, QvGetPartitions(cn, &partitions, nullptr));
    // Repartitioning needs both a stored count of 0 and a different partition count; with equal
    // counts the camera's partitions stay, even if the setup's weights differ.
    if (stored == 0 && partitions != GetAt<uint32_t>(setup, kSetupPartitionCnt)) Merge(status, Repartition(cn, setup));

    auto params = std::make_unique<AcquiParams>();
    std::memset(params.get(), 0, sizeof(AcquiParams));
    // The zeroed block makes QvfParamsFromSetup fill in its default counts, such as 100 images.
    // The call may also round the frame rate inside `setup`, so the caller's block can change
    // here.
    QvfParamsFromSetup(params.get(), setup);
    Merge(status, PushCine(cn, kDefaultCine, *params));
    if (!QvfIsQv16Camera(r.CamVer))
        Merge(status, PushUnstoredCines(cn, 0, GetAt<uint32_t>(setup, kSetupPartitionCnt), *params));

    TakeLiveItem228(r);
    Merge(status, SetLiveCineImgProcParFromSetup(cn, setup));
    Merge(status, PushMemoryDepth(cn, GetAt<uint32_t>(setup, kSetupRamBitDepth)));

    return LogErr(SetupPushResult(status), "QvSetCameraParams");
}

ErrCode SetupPushResult(ErrCode worst) {
    // This test comes first because the not-supported code is positive and would otherwise become
    // 139.
    if (worst == qv::kNotSupported || worst == qv::kCmdErrReply) return qv::kOk;
    return worst > 0 ? qv::kSetupNotAllApplied : worst;
}

QVAPI ErrCode QvRestoreCameraStatus(uint32_t CN) {
    if (DebOn(0)) Debprintf("\nQvRestoreCameraStatus(%u)", CN);
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvRestoreCameraStatus");
    CameraRecord& r = CP[CN];
    if (!r.pSetup) return LogErr(qv::kNullPointer, "QvRestoreCameraStatus");
    // Another camera's voltages and identity never reach this one.
    uint32_t serial = 0;
    // A failed ID read or a reported serial of 0 gives nothing to compare, and the restore goes
    // on.
    if (QvGetCameraID(CN, &serial, nullptr) >= 0 && serial != 0 && serial != SetupSerial(r.pSetup))
        return LogErr(qv::kStgDifferentSerials, "QvRestoreCameraStatus");

    ErrCode status = qv::kOk;
    // Copied before TakeLiveItem228 changes the record's word, so the live cine receives item 228
    // as the setup held it.
    auto kept = std::make_unique<Setup>(*r.pSetup);
    TakeLiveItem228(r);
    Merge(status, SetLiveCineImgProcParFromSetup(CN, kept.get()));

    uint32_t stored = 0;
    Merge(status, QvGetCineCount(CN, &stored, nullptr));
    if (stored == 0) Merge(status, Repartition(CN, r.pSetup));

    auto params = std::make_unique<AcquiParams>();
    std::memset(params.get(), 0, sizeof(AcquiParams));
    QvfParamsFromSetup(params.get(), r.pSetup);
    Merge(status, PushCine(CN, kDefaultCine, *params));
    // Cine 0 gets the parameters whether or not it holds a recording, and its code counts; the
    // loop after it therefore starts at 1.
    Merge(status, PushCine(CN, 0, *params));
    Merge(status, PushUnstoredCines(CN, 1, GetAt<uint32_t>(r.pSetup, kSetupPartitionCnt), *params));

    if (r.pHardAdj) Merge(status, QvfSetFactoryVoltages(CN, r.pHardAdj));
    // The depth is read as an argument before PushMemoryDepth zeroes the same word.
    // QvfParamsFromSetup needed it too: with this step moved above it, the parameters would carry
    // a depth of 8.
    Merge(status, PushMemoryDepth(CN, GetAt<uint32_t>(r.pSetup, kSetupMemBpp)));

    FactoryParams factory{};
    // Reading the camera's present parameters first keeps the ones this function does not assign.
    Merge(status, cvQvfGetFactoryParameters(CN, &factory));
    factory.Serial = SetupSerial(r.pSetup);
    factory.CFA = GetAt<uint32_t>(r.pSetup, kSetupCfa);
    factory.FactoryWord3 = 1;
    factory.IsochPayload = 1024;
    factory.AsyncBlockSize = 64;
    if (const HardAdj* ha = r.pHardAdj) {
        factory.MemCode = ha->word[kHaMemCode];
        factory.IsochSpeed = ha->word[kHaIsochSpeed];
        factory.Use16Bit = ha->word[kHaUse16Bit];
        factory.MinExposure = ha->word[kHaMinExposure];
    } else {
        // Without a HardAdj the four values stay as they were read; the write below still happens,
        // and the null-pointer code is merged in.
        Merge(status, LogErr(qv::kNullPointer, "FactoryParamsFromHardAdj"));
    }
    for (int h = 0; h < 4; ++h) factory.HeadSerial[h] = GetAt<uint32_t>(r.pSetup, kSetupHeadSerials + 4 * h);
    factory.SensorCode = GetAt<uint32_t>(r.pSetup, kSetupSensorCode);
    Merge(status, cvQvfSetFactoryParameters(CN, &factory));
    // Returned without SetupPushResult, so a not-supported warning or an error reply can reach the
    // caller here.
    return LogErr(status, "QvRestoreCameraStatus");
}
