// A cine's image parameters (ImParams): the current-version functions that
// read and write them through the cine selectors 5100-5108, the older
// integer form of the clients of versions 551-553, and the exported
// wrappers (qvcon/params.h).
#pragma once

#include <cstdint>

#include "core/record_blocks.h"
#include "core/status_codes.h"

// -200 for a null structure. The get leaves the six Spare words as they were.
ErrCode cvQvGetCineImageParameters(uint32_t cn, int32_t cine, ImParams* p);
ErrCode cvQvSetCineImageParameters(uint32_t cn, int32_t cine, ImParams* p);
// The same for the live cine (-1).
ErrCode cvQvGetImageParameters(uint32_t cn, ImParams* p);
ErrCode cvQvSetImageParameters(uint32_t cn, ImParams* p);

// The older form (nine i32 whose fourth to sixth are red, green and blue
// gains in percent) as ImParams: white balance against green, computed in
// floating point, the six Spare words 1.0, every other field 0.
ImParams ImParamsFromLegacy(const int32_t legacy[6]);
// Six integers that are the older form's: each within -100..100.
bool LooksLikeLegacyImParams(const int32_t first[6]);
