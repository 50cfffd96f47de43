// The versioned parameter structures: the exported wrappers (qvcon/params.h)
// of AcquiParams, CameraOptions and FactoryParams that adapt a client's
// structure to the current size and back, and the current-version functions
// that address the current cine. ImParams: params/image_params.h.
#pragma once

#include <cstdint>

#include "core/record_blocks.h"
#include "core/status_codes.h"

// ---- current-version functions (current-size structures) ----
// The preview cine's and cine 1's parameters.
ErrCode cvQvGetAcquisitionParameters(uint32_t cn, AcquiParams* ap, void* bitmapInfoHeader);
ErrCode cvQvGetCineParameters(uint32_t cn, AcquiParams* ap, void* bitmapInfoHeader);
// The default cine, then the preview cine and cine 1 where they are free; a
// cine being recorded takes the values into the record's block only, a
// stored cine 1 keeps its own. ap comes back as it came in.
ErrCode cvQvSetSingleCineParams(uint32_t cn, AcquiParams* ap);
ErrCode cvQvSetAcquisitionParameters(uint32_t cn, AcquiParams* ap);

// ---- the size adaptation ----
// The current-size copy of a caller's structure of callerSize bytes: the
// caller's bytes over `start` (what the fields past them keep).
void AdaptIn(void* current, uint32_t currentSize, const void* caller, uint32_t callerSize, const void* start);
// The caller's structure from the current-size copy: callerSize bytes, never more.
void AdaptOut(void* caller, uint32_t callerSize, const void* current, uint32_t currentSize);

// A caller's AcquiParams (of the size its version knows) as the current form
// for a cine: what the caller's structure lacks keeps the cine's values in
// the record, Decimation is 1 and the exact rate the whole one for clients
// that know neither. And back: the whole rate from the exact one, then the
// caller's bytes.
void AcquiParamsIn(uint32_t cn, int32_t cine, const AcquiParams* caller, AcquiParams* cur);
void AcquiParamsOut(AcquiParams* caller, AcquiParams* cur);

// The whole-frames rate of an exact one: trunc(rate + 0.5), 0 below 0 or for
// no number, saturated above.
uint32_t WholeFrameRate(double rate);
