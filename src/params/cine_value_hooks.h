// What the cine selectors ask of higher layers: the conversions between the
// camera's values and the image-processing fields of a Setup (settings),
// the unpack caches to drop after a white-balance change (imaging) and
// whether a camera is a multi-head one (camera). The pool sets these when
// the library is loaded; until then the conversions leave their output as
// it was, nothing is dropped and no camera has several heads.
#pragma once

#include <cstdint>

struct CineValueHooks {
    // Setup form -> camera form of a cine image selector (a float, an integer
    // or a text of 4,096 bytes), and back.
    void (*camValueFromImField)(uint32_t cn, void* camValue, const void* imProcValue, uint32_t sel);
    void (*imFieldFromCamValue)(uint32_t cn, void* imProcValue, const void* camValue, uint32_t sel);
    void (*invalidateUnpackCaches)(uint32_t cn);
    bool (*isMultiheadCamera)(uint32_t cn);
};

void SetCineValueHooks(const CineValueHooks& hooks);
const CineValueHooks& CineHooks();
