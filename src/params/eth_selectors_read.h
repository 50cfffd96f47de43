// Reading selectors of network cameras: the irregular readers the selector
// tables point at.
#pragma once

#include <cstdint>

#include "params/selector_tables.h"
#include "params/selectors.h"

// The handler behind QvGet.
ErrCode GetSelValForConnectionIP(uint32_t cn, uint32_t sel, void* pVal);

// ---- named functions of irregular selectors ---------------------------------
// Network cameras, reading (eth_selectors_read.cpp).
ErrCode IpSensorTemperature(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpPlayCine(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpPlaySpeed(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpAutoTrigRect(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpCardHasCapacity(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpLensRange(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpFocusState(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpGenlockStatus(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSensorGain(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpModelName(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpAux1ModeOld(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpBaseEI(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpHeadSerial(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSysmonTemps(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpModeNames(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpTonePreset(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpEiPresets(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpInterfaceAddress(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpBatteryOn(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpWaitToRecord(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpPreviewRun(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpAutoExpNoLock(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpMemBpp(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpRangeData(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpAuxPortMode(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpMagFormat(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpGenlock(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpEdr(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpAutoExposure(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpLongResRegister(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpNot135(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpDualVideo(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpRampByModel(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpRamp(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpVideoSystems(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpVsync(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpTimeCodeCapable(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpProRes(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSensorModes(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpBattery(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpTonePresets(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpRampOlderModels(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpImageFormats(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpToeSupported(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpWhiteBalanceLive(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpModeLists(uint32_t cn, uint32_t sel, void* pVal);

// ---- exposure indexes and tone presets -------------------------------------
constexpr uint32_t kEiSeriesCount = 55;
// The series in third stops, ascending, 4 .. 1,000,000.
std::span<const uint32_t, kEiSeriesCount> ExposureIndexSeries();
// The nearest value of the series (ties go up; 2000 answers itself).
uint32_t SnapExposureIndex(uint32_t v);
// The exposure index whose preset tone curve the camera uses; 0 for a custom
// curve.
int32_t MatchTonePreset(uint32_t cn);

// Play speed in mHz from the video frequency (mHz) and the camera's
// "video.play.speed" and "video.play.step".
int32_t PlaySpeedMilliHz(uint32_t videoMilliHz, int32_t speed, int32_t step);
