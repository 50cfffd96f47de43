// What auxiliary data (time, exposure, range, audio) each image of a cine
// carries, and the data themselves (QvGetAuxDataInfo, QvGetAuxData and
// QvGetRangeDataCrt are declared in qvcon/acquire.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvcon/acquire.h"
#include "qvcon/types.h"

constexpr uint32_t kAuxTimeExposure = 1001;
constexpr uint32_t kAuxTime = 1002;
constexpr uint32_t kAuxExposure = 1003;
constexpr uint32_t kAuxRange = 1004;
constexpr uint32_t kAuxAudio = 1009;
constexpr uint32_t kAuxLocalBit = 0x80000000u;
constexpr uint32_t kAuxCodeMask = 0x00FFFFFFu;
constexpr uint32_t kAuxRangeRecord = 16;    // four u32 words an image

// Where one request's data go: each array indexed from the range's first
// image; a null array is not asked for.
struct AuxOut {
    Time64* times = nullptr;
    uint32_t* exposures = nullptr;
    uint8_t* range = nullptr;          // kAuxRangeRecord bytes an image
    void* audio = nullptr;
    size_t audioRoom = 0;              // bytes
};

// The data of a network camera's cine for the range (already inside the
// cine). Audio replaces range->Cnt with the samples written.
ErrCode GetIpData(uint32_t cn, uint32_t code, int32_t* pCine, ImageRange* range, const AuxOut& out);
