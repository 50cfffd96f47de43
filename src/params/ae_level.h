// The two forms of the auto-exposure level: the 0-255 level that the
// acquisition parameters and older cameras carry (38 the middle), and the
// exposure-value compensation of Qv16 cameras ("aexpcomp").
#pragma once

#include <cstdint>

// The level for a compensation: -10.0 (the compensation of level 0) gives 0,
// else trunc(2^x x 38 + 0.5); saturated into i64, NaN gives 0.
int64_t AEV2ToV1(float x);
// The level saturated into a u32 word (the Setup's and the records' form).
uint32_t AEV2ToV1Word(float x);

// QvfV1ToV2AE (exported, qvcon/params.h): level 0 gives -10.0, else log2(v / 38).
