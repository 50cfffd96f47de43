// A simulated Qv16 camera's record for the cine tests: one partition, the
// caller's 16 cines, the given parameter blocks.
#pragma once

#include "core/camera_record.h"
#include "transport/emu_fixture.h"

namespace simcine {

inline CameraRecord& SimulatedCineRecord(uint32_t cn, AcquiParams* blocks) {
    emu::ResetRecord(cn);
    CameraRecord& r = CP[cn];
    r.CameraKind = kKindSimulated;
    r.SlotInUse = 1;
    r.CamVer = 16001;
    r.FirmwareVersion = 700;
    r.Caps.maxcines = 16;
    r.PartitionCnt = 1;
    r.CineParams = blocks;
    return r;
}

}  // namespace simcine
