// Building the camera pool and keeping it current: the build in its order,
// the pool-update passes that revive lost cameras and add new ones, adding a
// network camera to a record, the live cine, and the notifications that make
// a client rebuild the pool.
#pragma once

#include <cstdint>

#include "core/status_codes.h"
#include "core/camera_record.h"
#include "core/model_numbers.h"
#include "camera/discovery.h"
#include "qvcon/pool.h"   // the exported pool functions

// Records with a serial below this are made up (the default simulated camera)
// and do not survive a rebuild.
constexpr uint32_t kLowestKeptSerial = 10;
constexpr uint32_t kFirstPlaceholderSerial = 20;
constexpr uint32_t kPlaceholderCamVer = kQv16_4001CamVer;
constexpr uint32_t kPlaceholderCfa = 3;
constexpr uint32_t kPlaceholderMaxCines = 512;
constexpr uint32_t kFireWireNameSize = 255;
constexpr uint32_t kNotifySameDevices = 1001;
constexpr uint32_t kNotifyOtherDevices = 1002;

// Number of pool-update passes since load; incremented at the start of each.
// Serial of the next J4 virtual camera; 1 at each build.
extern uint32_t NextVirtualSerial;
// Serial of the next offline placeholder without a dictionary entry.
extern uint32_t NextPlaceholderSerial;

// The FireWire library's device list as seen at the last build.
struct FireWireDevices {
    uint32_t count;
    char names[kMaxCameras][kFireWireNameSize];
};
extern FireWireDevices FireWireDeviceList;

// One pass of the pool-update thread: rediscovery, revival of lost cameras,
// adding of new ones. The worst status of its steps.
ErrCode QvUpdateCameraPool();
// Asked before each camera of a pass: true ends the pass there (a shut-down
// waits for it). Set by the pool-update thread's owner; null: never.
using PoolPassStopTest = bool (*)();
void SetPoolPassStopTest(PoolPassStopTest test);
// The same for streamer cameras, by serial.
ErrCode QvStreamerUpdateCameraPool();

// Puts the discovered camera into record cn: connects it, or makes it an
// offline placeholder when it did not answer and a visible list is in force.
ErrCode AddIpCameraCN(uint32_t cn, const DiscoveredCam& entry, ProgressCallback progress, uint32_t keepBuffers);
// The same into the first free record; 0 when the address is already in the
// pool; *cnOut (may be null) gets the record used, or kMaxCameras.
ErrCode AddIpCamera(const DiscoveredCam& entry, ProgressCallback progress, uint32_t* cnOut = nullptr);

// Refreshes or creates the record's live cine and gives the record the
// live cine's Setup.
ErrCode BuildLiveCine(uint32_t cn);

// Sort order of a build: larger serial first.
bool ByDecreasingSerial(const CameraRecord& a, const CameraRecord& b);

// First record whose kind and SlotInUse are both 0, or kMaxCameras.
uint32_t FirstFreeRecord();
inline bool RecordInUse(const CameraRecord& r) { return r.CameraKind != 0 || r.SlotInUse != 0; }

// Moves every record in use to the front, keeping their order.
void CompactCameraRecords();

// Fills the identity the dictionary keeps from record cn.
void FillIDInfoFromRecord(uint32_t cn, CameraIDInfo* info);
