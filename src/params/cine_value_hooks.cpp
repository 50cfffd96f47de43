/*
 * Keeps one shared table of four callbacks that starts with do-nothing stubs; the setter puts the
 * stub back for every null member, so code calling through CineHooks() needs no null check before
 * it uses a hook.
 */
#include "params/cine_value_hooks.h"

namespace {

void ConvertNothing(uint32_t, void*, const void*, uint32_t) {}
void DropNothing(uint32_t) {}
bool SingleHead(uint32_t) { return false; }

CineValueHooks gHooks{ConvertNothing, ConvertNothing, DropNothing, SingleHead};

}  // namespace

void SetCineValueHooks(const CineValueHooks& hooks) {
    gHooks.camValueFromImField = hooks.camValueFromImField ? hooks.camValueFromImField : ConvertNothing;
    gHooks.imFieldFromCamValue = hooks.imFieldFromCamValue ? hooks.imFieldFromCamValue : ConvertNothing;
    gHooks.invalidateUnpackCaches = hooks.invalidateUnpackCaches ? hooks.invalidateUnpackCaches : DropNothing;
    gHooks.isMultiheadCamera = hooks.isMultiheadCamera ? hooks.isMultiheadCamera : SingleHead;
}

const CineValueHooks& CineHooks() { return gHooks; }
