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
ErrCode GetSelValForConnectionIP(uint32_t cn, uint32_t sel, void* pVal);
ErrCode GetSelValForConnectionSim(uint32_t cn, uint32_t sel, void* pVal);
ErrCode GetSelValForConnectionFW(uint32_t cn, uint32_t sel, void* pVal);
ErrCode SetSelValForConnectionIP(uint32_t cn, uint32_t sel, void* pVal);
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

// ---- sensor modes -----------------------------------------------------------------
// Selector 1088 read (with the refresh of the record's caches when the
// camera changed its mode) and write (the mode change and the wait for the
// camera's restart).
ErrCode ReadSensorMode(uint32_t cn, uint32_t* value);
ErrCode ChangeSensorMode(uint32_t cn, uint32_t mode);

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

// Camera versions whose sensor modes are binning modes ("defc.bin").
bool IsBinningModeModel(uint32_t camVer);
// Camera versions whose record keeps the mode times 16.
bool IsModeTimes16Model(uint32_t camVer);
// The streamer cameras that name their modes like the 16x models.
bool IsStreamerModeModel(uint32_t camVer);
