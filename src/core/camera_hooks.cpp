/*
 * Keeps one table of callbacks, filled at first with refusing stubs, so calls get an answer before
 * SetCameraHooks replaces it.
 */
#include "core/camera_hooks.h"

namespace {

ErrCode NoCameraId(uint32_t) { return qv::kNotAvailable; }
ErrCode NoInit(uint32_t, uint32_t) { return qv::kNotAvailable; }

CameraHooks gHooks{NoCameraId, NoInit, NoCameraId, NoCameraId, NoCameraId};

}  // namespace

void SetCameraHooks(const CameraHooks& hooks) { gHooks = hooks; }
const CameraHooks& UpperCameraHooks() { return gHooks; }
