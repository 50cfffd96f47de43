// Factory parameters and sensor voltages.
#include "params/factory_params.h"

#include "core/status_codes.h"
#include "diag/not_built.h"
#include "core/block_layout.h"
#include "core/camera_record.h"

// Until the factory variables are read, the answer comes from the record's
// blocks: serial and CFA code from the Setup, the factory words from the
// HardAdj, the head serials from the Setup (other fields keep what the
// caller had); the record's HeadSerial follows.
ErrCode cvQvfGetFactoryParameters(uint32_t cn, FactoryParams* out) {
    QV_NOT_BUILT();
    if (ErrCode status = CheckCN(cn)) return status;
    if (!out) return qv::kNullPointer;
    CameraRecord& r = CP[cn];
    SetFactoryField(*out, kFpSerial, r.Serial);
    if (const Setup* s = r.pSetup) {
        SetFactoryField(*out, kFpCfa, GetAt<uint32_t>(s, kSetupCfa));
        for (int h = 0; h < 4; ++h) SetFactoryField(*out, kFpHeadSerialFirst + h, GetAt<uint32_t>(s, kSetupHeadSerials + 4 * h));
    }
    if (const HardAdj* ha = r.pHardAdj) {
        SetFactoryField(*out, kFpMemCode, ha->word[kHaMemCode]);
        SetFactoryField(*out, kFpIsochSpeed, ha->word[kHaIsochSpeed]);
        SetFactoryField(*out, kFpUse16Bit, ha->word[kHaUse16Bit]);
        SetFactoryField(*out, kFpMinExposure, ha->word[kHaMinExposure]);
    }
    for (int h = 0; h < 4; ++h) r.HeadSerial[h] = FactoryField(*out, kFpHeadSerialFirst + h);
    return r.CameraKind == kKindSimulated ? qv::kSimulated : qv::kOk;
}

// Until the voltage variables are read, the block keeps its values.
QVAPI ErrCode QvfGetFactoryVoltages(uint32_t CN, HardAdj* hardAdj) {
    QV_NOT_BUILT();
    if (ErrCode status = CheckCN(CN)) return status;
    if (!hardAdj) return qv::kNullPointer;
    return CP[CN].CameraKind == kKindSimulated ? qv::kSimulated : qv::kOk;
}

// Nothing is written yet: the camera keeps its factory parameters.
ErrCode cvQvfSetFactoryParameters(uint32_t cn, const FactoryParams* in) {
    QV_NOT_BUILT();
    if (ErrCode status = CheckCN(cn)) return status;
    if (!in) return qv::kNullPointer;
    return CP[cn].CameraKind == kKindSimulated ? qv::kSimulated : qv::kOk;
}

// Nothing is written yet: the camera keeps its sensor voltages.
QVAPI ErrCode QvfSetFactoryVoltages(uint32_t CN, const HardAdj* hardAdj) {
    QV_NOT_BUILT();
    if (ErrCode status = CheckCN(CN)) return status;
    if (!hardAdj) return qv::kNullPointer;
    return CP[CN].CameraKind == kKindSimulated ? qv::kSimulated : qv::kOk;
}

// Until the factory variables are written field by field, the whole
// structure goes to cvQvfSetFactoryParameters (the caller fills the fields
// past knownFields with the record's values).
ErrCode cvQvfSetFactoryParametersKnown(uint32_t cn, const FactoryParams* in, uint32_t knownFields) {
    QV_NOT_BUILT();
    return cvQvfSetFactoryParameters(cn, in);
}
