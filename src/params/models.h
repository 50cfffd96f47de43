// The model catalogue: supported camera versions, family predicates and the
// small per-model facts no camera reports itself. Exported functions are
// declared in qvcon/params.h; these are the library's own.
#pragma once

#include <cstdint>

#include "core/caller_version.h"
#include "core/model_numbers.h"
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

// ---- Behaviours shared by sets of models (the rules of model_tables.h) ----
// Sensor modes are binning modes ("defc.bin").
bool IsBinningModeModel(uint32_t camVer);
// Binned readout halves the width step as well.
bool HasWideBinning(uint32_t camVer);
// The record keeps the sensor mode times 16.
bool IsModeTimes16Model(uint32_t camVer);
// The streamer cameras that name their modes like the 16x models.
bool IsStreamerModeModel(uint32_t camVer);
// The sensor mode can be chosen (modes times 16, binning and model 30001).
bool HasSensorModes(uint32_t camVer);
// The camera keeps exposure-index presets to read.
bool HasEiPresets(uint32_t camVer);
bool HasBattery(uint32_t camVer);
bool HasXNet(uint32_t camVer);
// Aux ports that cannot put out IRIG, although the camera has selector 8002.
bool LacksAuxIrigOut(uint32_t camVer);
// Older models without the ramp, whatever their firmware.
bool LacksRamp(uint32_t camVer);
// Older models without auto exposure.
bool LacksAutoExposure(uint32_t camVer);
// The camera has the half-clock option (from firmware 420).
bool HasHalfClockOption(uint32_t camVer);
// The memory depth stays as it is when the HardAdj allows no more than 8 bits.
bool KeepsBitDepthWithout16Bit(uint32_t camVer);
// The catalogue's defaults are the whole capability record: nothing to read.
bool HasFixedCapabilities(uint32_t camVer);
// Not offered as a simulated camera under the debug option.
bool IsDebugHiddenSimModel(uint32_t camVer);
// Colour-filter code a simulated camera of this version gets when none is given.
uint32_t CfaForVersion(uint32_t camVer);
// The port descriptor set of a simulated camera of the version.
SimPortSet SimulatedPortSet(uint32_t camVer);
// A head of four in one image: the FireWire four-head camera or model 62.
bool IsFourHeadCamVer(uint32_t camVer);
// Selector 4000: 0 J4 slices, 1 FireWire heads, 2 the older Ethernet
// models of the first kind, 3 the others.
uint32_t CamVerPlatform(uint32_t camVer);
// The full sensor of the models whose sensor modes change the size they
// report; {0, 0} for the others, whose capability record holds it.
SensorSize FullSensorSize(uint32_t camVer);

// The gain value that means 1.0 in the gain maps of a camera version: the
// oldest heads (versions 4 to 6) keep 10-bit gains, Qv16 cameras 14-bit.
uint32_t UnityGainForVersion(uint32_t camVer);
// The same for a camera's record (8192 for CN >= 63).
uint32_t GetUnityGain(uint32_t cn);
