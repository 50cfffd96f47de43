// The selector interface inside the library: the per-kind handlers behind
// QvGet and QvSet, the selector tables they run, the simulated cameras'
// selector state, exposure-index snapping and the option lists.
// Exported functions are declared in qvcon/params.h.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/status_codes.h"
#include "qvcon/params.h"

// ---- per-kind handlers ------------------------------------------------------
// Each takes (CN, selector, value buffer) after QvGet/QvSet made their checks.
ErrCode GetSelValForConnectionSim(uint32_t cn, uint32_t sel, void* pVal);
ErrCode GetSelValForConnectionFW(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SetSelValForConnectionSim(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SetSelValForConnectionFW(uint32_t cn, uint32_t sel, void* pVal);

// The code of a set followed by its read-back: the read-back's code wins
// when it is negative, or positive while the set succeeded (a set refused as
// read only keeps its 134 over the read-back's warning).
constexpr ErrCode JoinReadBack(ErrCode set, ErrCode back) {
    return back < 0 || (back > 0 && set == 0) ? back : set;
}

// Bytes the value of a selector takes in the caller's buffer when it is read
// (the forms the interface header documents); 4 for selectors outside every
// table.
uint32_t SelValueSize(uint32_t sel);

// Platform class of a camera version: 0, 1, 2, or 3 for every other value.
uint32_t GetCamVerPlatform(uint32_t camVer);

// ---- option lists ------------------------------------------------------------
void FillAux1ModeList(uint32_t cn, OptionList* out);
void FillAux1Modes(uint32_t cn, OptionList* out);
void FillAux2Modes(uint32_t cn, OptionList* out);
void FillAux3Modes(uint32_t cn, OptionList* out);
void FillGenlockModes(uint32_t cn, OptionList* out);
// 1 when the camera can put IRIG out on an aux port.
uint32_t SupportsIrigOutOnAux(uint32_t cn);

// ---- simulated cameras ---------------------------------------------------------
// Slots of the record's SimulatedState.selValues that the simulated selector
// answers keep. The battery values come first, in the order adding a camera
// initialises them (battery state, battery mode, then the rest).
enum SimSelSlot : uint32_t {
    kSimBattState = 0,
    kSimBattMode = 1,
    kSimArmDelay = 2,
    kSimWtrRunTime = 3,
    kSimPrvRunTime = 4,
    kSimPowerOffDelay = 5,
    kSimReadyGate = 6,
    kSimPlayCine = 8,
    kSimTrigDelay = 9,     // microseconds
    kSimToneIndex = 10,
    kSimAuxMode = 12,      // 20 slots, one per port
    kSimSlotsUsed = kSimAuxMode + 20,
};
// Puts the simulated selector state of a freshly added simulated camera in
// place: battery values 0 (versions 2501 and 2001 run off battery: mode 2),
// no sensor mode.
void ResetSimSelectorState(uint32_t cn);

// Values the simulated cameras share: auto-trigger settings and quiet mode.
struct SimProcessValues {
    uint32_t autoTrig[4];        // threshold, area, speed, mode
    int32_t autoTrigRect[4];     // left, top, right, bottom
    uint32_t quiet;
};
extern SimProcessValues SimShared;

// The waits of a sensor-mode change: a pause and a clock in seconds. Tests
// give their own so that a restart does not take minutes; null members fall
// back to the real ones.
struct SensorModeClock {
    void (*pause)(uint32_t ms);
    uint64_t (*seconds)();
};
void SetSensorModeClock(const SensorModeClock& clock);
void ResetSensorModeClock();
void SensorModePause(uint32_t ms);
uint64_t SensorModeSeconds();
