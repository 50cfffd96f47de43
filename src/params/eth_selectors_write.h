// Writing selectors of network cameras: the handler behind QvSet and the
// irregular writers the selector tables point at.
#pragma once

#include <cstdint>

#include "core/status_codes.h"

ErrCode SetSelValForConnectionIP(uint32_t cn, uint32_t sel, void* pVal);

// Named functions of irregular selectors, writing.
ErrCode IpSetAutoTrigRect(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetFocus(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetFStop(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetSensorGain(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetLongRes(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetAux1ModeOld(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetWidescreen(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetTonePreset(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetBatteryOn(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetWaitToRecord(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetPreviewRun(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetOcclusion(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetRangeData(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetAuxPortMode(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetMagFormat(uint32_t cn, uint32_t sel, void* pVal);
ErrCode IpSetWhiteBalancePoint(uint32_t cn, uint32_t sel, void* pVal);
