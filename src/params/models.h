// The model catalogue: supported camera versions, family predicates and the
// small per-model facts no camera reports itself. Exported functions are
// declared in qvcon/params.h; these are the library's own.
#pragma once

#include <cstdint>

#include "core/caller_version.h"
#include "params/model_tables.h"
#include "qvcon/params.h"

// Mode of FillSupportedCameras.
constexpr uint32_t kSupportedClientList = 1;
constexpr uint32_t kSupportedFullList = 2;

// Writes the supported codes of the mode in their order; returns the count.
uint32_t FillSupportedCameras(uint32_t mode, SupportedCameraList* list);
bool IsSupportedCamera(uint32_t camVer);
bool SupportsSelector8003(uint32_t camVer);
CameraFamily CameraFamilyOf(uint32_t camVer);

// By camera number (CN below 63; others answer 0).
bool IsAuxModeExtraModel(uint32_t cn);
// The camera version of the camera's head: the head-model field of a
// multi-head host when set, else what the J4 queries report for the camera
// (its own version for cameras outside a J4 system). 0 when none is known.
uint32_t HeadCamVerOf(uint32_t cn);

// Video systems: count, then at most 18 codes.
constexpr uint32_t kMaxVideoSystems = 18;
struct VideoSystemList {
    uint32_t count;
    uint32_t codes[kMaxVideoSystems];
};
ErrCode FillVideoSystems(uint32_t cn, VideoSystemList* list);
ErrCode FillVideoSystemsForVer(uint32_t camVer, VideoSystemList* list);

// Built-in base exposure index (0: none built in).
uint32_t DefaultBaseEI(uint32_t camVer, bool colour);
// Camera memory in MB from the memory code the camera reports; saturates at
// 0xFFFFFFFF for codes no memory could have.
uint32_t GetCamMemSize(uint32_t camVer, uint32_t memCode);

// The gain value that means 1.0 in the gain maps of a camera version: the
// oldest heads (versions 4 to 6) keep 10-bit gains, Qv16 cameras 14-bit.
uint32_t UnityGainForVersion(uint32_t camVer);
// The same for a camera's record (8192 for CN >= 63).
uint32_t GetUnityGain(uint32_t cn);
