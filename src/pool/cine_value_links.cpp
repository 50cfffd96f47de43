// Hands the cine selectors (params) the conversions, cache drops and head
// test they need from the layers above them, once, when the library loads.
#include "pool/cine_value_links.h"

#include "camera/camera_identity.h"
#include "imaging/unpack_cache.h"
#include "params/cine_value_hooks.h"
#include "settings/improc_block.h"

void LinkCineValueHooks() {
    SetCineValueHooks(
        CineValueHooks{CamValueFromSetupImField, SetupImFieldFromCamValue, qv::InvalidateUnpackCaches, IsMultiheadCamera});
}

namespace {

const bool kLinked = (LinkCineValueHooks(), true);

}  // namespace
