// Factory parameters and sensor voltages.
#include "params/factory_params.h"

#include "core/status_codes.h"
#include "diag/not_built.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "core/model_numbers.h"
#include "params/models.h"
#include "transport/firewire_registers.h"
#include "transport/flash_areas.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t kFactoryFieldCount = 20;
// The payload a FireWire head streams with unless the camera says otherwise.
constexpr uint32_t kDefaultIsochPayload = 2016;
// The factory word past the FireWire speed that the HardAdj carries as is.
constexpr int kHaFactoryWord7 = 140;
// Network addresses of a camera that keeps none of its own, first octet in
// the top byte: netmask 0.0.255.255 and broadcast 255.255.0.0 as cameras
// have always reported them.
constexpr uint32_t kDefaultNetmask = 0x0000FFFFu;
constexpr uint32_t kDefaultBroadcast = 0xFFFF0000u;
// FireWire factory registers (offsets of the camera register space).
constexpr uint32_t kFwRegCfa = 0xCC;
constexpr uint32_t kFwRegMemCode = 0xD0;
constexpr uint32_t kFwRegFactoryWord3 = 0x88;
constexpr uint32_t kFwRegIsochSpeed = 0x8C;
constexpr uint32_t kFwRegIsochPayload = 0x94;
constexpr uint32_t kFwRegMinExposureUs = 0x6C;
// Voltage registers: words 1 and 9 at 0xA0, words 65-68 and 73-76 at 0xA8.
constexpr uint32_t kFwRegVoltagesA = 0xA0;
constexpr uint32_t kFwRegVoltagesB = 0xA8;
constexpr int kFwVoltageWordsA[] = {1, 9};
constexpr int kFwVoltageWordsB[] = {65, 66, 67, 68, 73, 74, 75, 76};
// The factory block of flash area 2: HardAdj words 1-128, then 145-168.
constexpr uint32_t kFactoryFlashArea = 2;
constexpr int kFactoryBlockFirstA = 1, kFactoryBlockCountA = 128;
constexpr int kFactoryBlockFirstB = 145, kFactoryBlockCountB = 24;
constexpr int kFactoryBlockWords = kFactoryBlockCountA + kFactoryBlockCountB;
static_assert(kFactoryBlockWords * 4 == 608);
static_assert(kFactoryBlockFirstB + kFactoryBlockCountB <= static_cast<int>(sizeof(HardAdj) / 4));


void ToFactoryBlock(const HardAdj& ha, uint32_t* block) {
    std::memcpy(block, &ha.word[kFactoryBlockFirstA], kFactoryBlockCountA * 4);
    std::memcpy(block + kFactoryBlockCountA, &ha.word[kFactoryBlockFirstB], kFactoryBlockCountB * 4);
}
void FromFactoryBlock(const uint32_t* block, HardAdj& ha) {
    std::memcpy(&ha.word[kFactoryBlockFirstA], block, kFactoryBlockCountA * 4);
    std::memcpy(&ha.word[kFactoryBlockFirstB], block + kFactoryBlockCountA, kFactoryBlockCountB * 4);
}

template <size_t N>
ErrCode WriteVoltageWords(uint32_t cn, uint32_t offset, const HardAdj& ha, const int (&words)[N]) {
    uint32_t values[N];
    for (size_t i = 0; i < N; ++i) values[i] = ha.word[words[i]];
    return Write1394(cn, reinterpret_cast<const uint8_t*>(values), FwRegister(offset), sizeof values);
}

// The serial register fails the whole read: a camera without its serial
// cannot be told apart. The other registers merge their codes.
ErrCode FwGetFactory(uint32_t cn, FactoryParams* f) {
    const uint32_t camVer = CP[cn].CamVer;
    uint32_t serial = 0;
    if (ReadRegister(cn, kFwRegSerial, &serial) < 0) return qv::kCannotReadSerial;
    f->Serial = QvfOuiToFactorySerial(serial, camVer);
    ErrCode status = qv::kOk;
    Merge(status, ReadRegister(cn, kFwRegCfa, &f->CFA));
    Merge(status, ReadRegister(cn, kFwRegMemCode, &f->MemCode));
    Merge(status, ReadRegister(cn, kFwRegFactoryWord3, &f->FactoryWord3));
    Merge(status, ReadRegister(cn, kFwRegIsochPayload, &f->IsochPayload));
    Merge(status, ReadRegister(cn, kFwRegIsochSpeed, &f->IsochSpeed));
    f->AsyncBlockSize = FireWireBlockSize;
    uint32_t us = 0;
    const ErrCode code = ReadRegister(cn, kFwRegMinExposureUs, &us);
    Merge(status, code);
    // A register value past 4.29 s would wrap in nanoseconds: it is capped.
    if (code >= 0) f->MinExposure = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{us} * 1000u, UINT32_MAX));
    f->IPAddrInUse = 0;
    return status;
}

// Writes the fields the caller's structure holds. A block size the
// transfers cannot use (0, not whole words, past the largest block) is not
// taken: every later transfer would fail or overrun.
ErrCode FwSetFactory(uint32_t cn, const FactoryParams* f, uint32_t known) {
    const uint32_t camVer = CP[cn].CamVer;
    ErrCode status = qv::kOk;
    const struct {
        int field;
        uint32_t reg;
        uint32_t value;
    } writes[] = {
        {0, kFwRegSerial, QvfFactoryToOuiSerial(f->Serial, camVer)},
        {1, kFwRegCfa, f->CFA},
        {2, kFwRegMemCode, f->MemCode},
        {3, kFwRegFactoryWord3, f->FactoryWord3},
        {5, kFwRegIsochPayload, f->IsochPayload},
        {4, kFwRegIsochSpeed, f->IsochSpeed},
    };
    for (const auto& w : writes)
        if (static_cast<uint32_t>(w.field) < known) Merge(status, WriteRegister(cn, w.reg, w.value));
    if (known > 6 && f->AsyncBlockSize >= 4 && f->AsyncBlockSize % 4 == 0 && f->AsyncBlockSize <= kFwMaxBlockSize)
        FireWireBlockSize = f->AsyncBlockSize;
    if (known > 19) Merge(status, WriteRegister(cn, kFwRegMinExposureUs, f->MinExposure / 1000u));
    return status;
}
}  // namespace

QVAPI uint32_t QvfFactoryToOuiSerial(uint32_t serial, uint32_t camVer) {
    if (!IsFireWireCamVer(camVer) || serial == 0) return serial;
    return serial + kFireWireSerialFirst;
}

// Only a serial that is an OUI serial loses the offset: a smaller one would
// wrap to a serial no camera has.
QVAPI uint32_t QvfOuiToFactorySerial(uint32_t serial, uint32_t camVer) {
    if (!IsFireWireCamVer(camVer) || serial < kFireWireSerialFirst) return serial;
    return serial - kFireWireSerialFirst;
}

void FactoryParamsFromHardAdj(FactoryParams* f, const Setup* setup, const HardAdj* ha) {
    if (!f || !setup || !ha) return;
    const uint32_t camVer = GetAt<uint32_t>(setup, kSetupCamVer);
    f->Serial = QvfOuiToFactorySerial(GetAt<uint32_t>(setup, kSetupSerial), camVer);
    f->CFA = GetAt<uint32_t>(setup, kSetupCfa);
    f->MemCode = ha->word[kHaMemCode];
    f->FactoryWord3 = 1;
    f->IsochSpeed = ha->word[kHaIsochSpeed];
    f->IsochPayload = kDefaultIsochPayload;
    f->AsyncBlockSize = FireWireBlockSize;
    f->Use16Bit = ha->word[kHaUse16Bit];
    f->IPAddrInUse = 0;
    f->Netmask = kDefaultNetmask;
    f->Broadcast = kDefaultBroadcast;
    f->Gateway = 0;
    for (int h = 0; h < 4; ++h) f->HeadSerial[h] = GetAt<uint32_t>(setup, kSetupHeadSerials + 4 * h);
    f->MinExposure = ha->word[kHaMinExposure];
}

void HardAdjFromFactoryParams(const FactoryParams* f, Setup* setup, HardAdj* ha) {
    if (!f || !setup || !ha) return;
    SetAt<uint32_t>(setup, kSetupCfa, f->CFA);
    for (int h = 0; h < 4; ++h) SetAt<uint32_t>(setup, kSetupHeadSerials + 4 * h, f->HeadSerial[h]);
    const uint32_t camVer = GetAt<uint32_t>(setup, kSetupCamVer);
    SetAt<uint32_t>(setup, kSetupSerial, IsFireWireCamVer(camVer) ? QvfFactoryToOuiSerial(f->Serial, camVer) : f->Serial);
    ha->word[kHaMemCode] = f->MemCode;
    ha->word[kHaFactoryWord7] = f->FactoryWord7;
    ha->word[kHaMinExposure] = f->MinExposure;
    ha->word[kHaUse16Bit] = f->Use16Bit;
    ha->word[kHaIsochSpeed] = f->IsochSpeed;
}

// The answer starts from the record's blocks; a simulated camera adds its
// serial (and the J4 virtual camera the memory of its units) and answers
// with them. The camera's own variables are not read yet: network and
// FireWire cameras answer with the block values. The record's HeadSerial
// follows the answer.
ErrCode cvQvfGetFactoryParameters(uint32_t cn, FactoryParams* out) {
    QV_NOT_BUILT();
    if (ErrCode status = CheckCN(cn)) return status;
    if (!out) return qv::kNullPointer;
    CameraRecord& r = CP[cn];
    FactoryParamsFromHardAdj(out, r.pSetup, r.pHardAdj);
    ErrCode status = qv::kOk;
    if (r.CameraKind == kKindSimulated) {
        out->Serial = r.Serial;
        if (r.CamVer == kJ4VirtualCamVer) out->MemCode = r.FBMSize;
        out->IPAddrInUse = 0;
        status = qv::kSimulated;
    } else if (r.CameraKind == kKindFireWire) {
        status = FwGetFactory(cn, out);
    }
    for (int h = 0; h < 4; ++h) r.HeadSerial[h] = out->HeadSerial[h];
    return status;
}

// FireWire cameras keep their voltages in the factory block of flash area
// 2; network cameras are not read yet and the block keeps its values.
QVAPI ErrCode QvfGetFactoryVoltages(uint32_t CN, HardAdj* hardAdj) {
    QV_NOT_BUILT();
    if (ErrCode status = CheckCN(CN)) return status;
    if (!hardAdj) return qv::kNullPointer;
    switch (CP[CN].CameraKind) {
    case kKindSimulated:
        return qv::kSimulated;
    case kKindFireWire: {
        uint32_t block[kFactoryBlockWords];
        const ErrCode status =
            ReadFromFlash(CN, 0, reinterpret_cast<uint8_t*>(block), kFactoryFlashArea, 0, sizeof block);
        if (status >= 0) FromFactoryBlock(block, *hardAdj);
        return status;
    }
    default:
        return qv::kOk;
    }
}

// The record's blocks and fields take the structure; a simulated camera
// answers 100. The camera's own variables and registers are not written
// yet, so other kinds answer 0 with only the record changed.
ErrCode cvQvfSetFactoryParameters(uint32_t cn, const FactoryParams* in) {
    return cvQvfSetFactoryParametersKnown(cn, in, kFactoryFieldCount);
}

// FireWire cameras take the voltage registers, then the factory block;
// network cameras are not written yet.
QVAPI ErrCode QvfSetFactoryVoltages(uint32_t CN, const HardAdj* hardAdj) {
    QV_NOT_BUILT();
    if (ErrCode status = CheckCN(CN)) return status;
    if (!hardAdj) return qv::kNullPointer;
    switch (CP[CN].CameraKind) {
    case kKindSimulated:
        return qv::kSimulated;
    case kKindFireWire: {
        ErrCode status = WriteVoltageWords(CN, kFwRegVoltagesA, *hardAdj, kFwVoltageWordsA);
        Merge(status, WriteVoltageWords(CN, kFwRegVoltagesB, *hardAdj, kFwVoltageWordsB));
        uint32_t block[kFactoryBlockWords];
        ToFactoryBlock(*hardAdj, block);
        Merge(status, WriteToFlash(CN, 0, reinterpret_cast<const uint8_t*>(block), kFactoryFlashArea, 0,
                                   sizeof block));
        return status;
    }
    default:
        return qv::kOk;
    }
}

// Fields past knownFields take the values the record's blocks hold, so the
// blocks keep them and the record's copies stay as they are.
ErrCode cvQvfSetFactoryParametersKnown(uint32_t cn, const FactoryParams* in, uint32_t knownFields) {
    QV_NOT_BUILT();
    if (ErrCode status = CheckCN(cn)) return status;
    if (!in) return qv::kNullPointer;
    if (knownFields > kFactoryFieldCount) knownFields = kFactoryFieldCount;
    CameraRecord& r = CP[cn];
    FactoryParams f{};
    FactoryParamsFromHardAdj(&f, r.pSetup, r.pHardAdj);
    f.Serial = r.Serial;
    f.CFA = r.CfaCode;
    f.MinExposure = r.MinExposure;
    f.IsochSpeed = r.IsochState[0];
    f.IsochPayload = r.IsochState[1];
    for (int h = 0; h < 4; ++h) f.HeadSerial[h] = r.HeadSerial[h];
    std::memcpy(f.field, in->field, knownFields * sizeof f.field[0]);

    ErrCode status = r.CameraKind == kKindSimulated ? qv::kSimulated : qv::kOk;
    if (r.CameraKind == kKindFireWire) status = FwSetFactory(cn, in, knownFields);
    if (r.pSetup && r.pHardAdj) HardAdjFromFactoryParams(&f, r.pSetup, r.pHardAdj);
    r.FBMSize = GetCamMemSize(r.CamVer, f.MemCode);
    r.Serial = f.Serial;
    for (int h = 0; h < 4; ++h) r.HeadSerial[h] = f.HeadSerial[h];
    r.CfaCode = f.CFA;
    r.MinExposure = f.MinExposure;
    r.IsochState[0] = f.IsochSpeed;
    r.IsochState[1] = f.IsochPayload;
    r.CalibCacheKey[0] = 1;   // the corrections are rebuilt for the new factory data
    return status;
}
