// The camera records: one fixed record per camera number in CP[63].
//
// Who writes what, and under which lock:
// - A pool build (QvCreateCameraPool) and a pool-update pass hold the pool
//   lock (PoolLockHold, core/pool_lock.h) while they add, revive, remove,
//   swap and count records (CameraCount, PoolValid). The first start-up and
//   the last shut-down fill and empty the records under the registration
//   mutex instead, when no pass runs.
// - A camera's command path holds the record's command mutex hCmdMutex while
//   it talks over ComSock and keeps CamErrText and the pending command
//   socket. It marks a lost camera Offline and drops its sockets through
//   atomic operations, without the pool lock; builds and passes set Offline
//   back under the pool lock.
// - Client calls pass CheckCN and then read, and write, the fields of their
//   own camera with no record lock. A call that walks several records takes
//   the pool lock (QvFindCameraNumber), as a build may exchange two of them.
//   Adding a simulated camera from a client call (QvAddSimulatedCamera,
//   QvSetSimulatedCamera, the simulated-pool dialog) takes it too.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>

#include "core/status_codes.h"
#include "core/record_blocks.h"
#include "platform/socket.h"

constexpr uint32_t kMaxCameras = 63;
constexpr uint32_t kMaxCines = 512;          // a camera's maxcines is capped here
constexpr uint32_t kImgReqSlots = 11;        // slots of the image-request ring
constexpr uint32_t kMaxPorts = 20;

// QvGetJ4Info selectors.
constexpr uint32_t kJ4InfoSource = 1;
constexpr uint32_t kJ4InfoSliceCount = 2;
constexpr uint32_t kJ4InfoSlices = 3;         // SliceCnt u32 values at the pointer
constexpr uint32_t kJ4InfoVirtual = 4;
constexpr uint32_t kJ4InfoMemoryUnit = 5;
constexpr uint32_t kJ4InfoHeadVersion = 6;    // the head camera's version
constexpr uint32_t kJ4InfoMaxCines = 1000;

// Interface kind: which transport every operation on the record takes.
enum CameraKindValue : uint32_t {
    kKindSimulated = 0,   // also the J4 virtual camera, or a free record
    kKindFireWire = 1,
    kKindEthernet = 2,
    kKindStreamer = 3,
};

// Image-request ring and the objects that keep one camera's transfers apart.
struct ImgReqQueue {
    HANDLE imgReqMutexQ[kImgReqSlots];       // receive hand-over latches
    uint32_t recvTimeOut[kImgReqSlots];      // ms
    uint32_t imgReqMutexQFirst;              // head
    uint32_t imgReqMutexQLast;               // tail
    HANDLE accessMutexQ;
    HANDLE hImgOrTimeSemaphore;
};

struct CmdStat {
    uint32_t ms;
    char text[32];
    bool valid;
};

struct EiPreset {
    uint32_t value;
    char text[128];
};

// One OVERLAPPED-sized block per image-request slot of the 10-Gigabit driver path.
struct Overlapped10g {
    uint64_t internal[4];
};

// State the simulated cameras keep in their record (trigger, cines, aux modes,
// selector values).
struct SimulatedState {
    uint32_t triggered;
    uint32_t recording;
    uint32_t cineState[kMaxCines];
    uint32_t auxModes[4];
    uint32_t pulseCache[kMaxPorts];
    int32_t selValues[64];
};

// Words of a record's SimPlayState: the simulated cine range (the in and out
// points of the cine) and the playback state.
enum SimPlayWord : uint32_t {
    kPlayRangeFirst = 0,
    kPlayRangeLast = 1,
    kPlayCine = 2,
    kPlayDivisor = 3,
    kPlayStep = 4,
    kPlayFirst = 5,
    kPlayCount = 6,
    kPlayCurrent = 7,
};

struct CameraRecord {
    // state
    uint32_t CameraKind;
    uint32_t Offline;
    uint32_t RevivePending;
    uint32_t OfflinePlaceholder;
    uint32_t Revived;
    uint32_t SlotInUse;
    // J4
    uint32_t SourceCN;
    int32_t VirtualCN;
    uint32_t SliceNr;
    uint32_t HeadCamVer;
    uint32_t SliceCnt;
    uint32_t MemExtCnt;
    uint32_t UnitCN[17];
    int32_t TriggerSlice[kMaxCines];
    // network
    sockaddr_in LocalIP;
    // 10-Gigabit
    uint8_t AdapterMac[6];
    void* PacketAdapter;
    void* PacketPacket;
    void* AdapterEntry;
    intptr_t DriverDevice;                    // -1 none
    uint32_t Cam10gIp;
    Overlapped10g Overlapped[12];
    // network
    sockaddr_in CamIpAddr;
    plat::Socket ComSock;
    plat::Socket DataSock;
    uint16_t PortD;
    // FireWire
    char DeviceName[255];
    uint32_t IsochState[4];                  // speed, payload, channel, preview
    // recording
    uint32_t AnyCineStored;
    uint32_t FlashRedirectCine;
    uint32_t FwImageRing[4];
    // identity
    uint32_t FBMSize;
    uint32_t FlashSize;
    uint32_t Serial;
    uint32_t CamVer;
    uint32_t FirmwareVersion;
    uint32_t FpgaVersion;
    uint32_t SensorId;
    uint32_t ExtraVersion;
    uint32_t KernelVersion;
    uint32_t CfaCode;
    char ImgFormats[256];
    uint32_t MinExposure;
    uint32_t FlashCineCount;
    Capabilities Caps;
    uint32_t HeadSerial[4];
    char Name[16];
    uint32_t PartitionCnt;
    // blocks
    AcquiParams* CineParams;                 // one per cine
    // A RAM cine's memory depth as the camera last told it (0: ask again),
    // for the camera of serial CineMemBppSerial.
    uint8_t CineMemBpp[kMaxCines];
    uint32_t CineMemBppSerial;
    uint8_t CineStatusCache[kMaxCines][12];
    Setup* pSetup;
    HardAdj* pHardAdj;
    uint32_t LegacyImParamsInt;
    // calibration
    void* pPixOffOrig;                       // u8 (head versions 4..6) or u16 per pixel
    uint16_t* pPixGainOrig;
    size_t PixOffOrigBytes;                  // bytes behind pPixOffOrig (0: no map)
    size_t PixGainOrigBytes;                 // bytes behind pPixGainOrig
    int16_t* pPixOffXfer;
    uint16_t* pPixGainXfer;
    uint32_t FlawCount;
    void* FlawList;                          // 160,000 bytes
    uint32_t CalibCacheKey[5];
    // options
    CameraOptions Options;
    // simulated
    uint32_t ActiveCineSim;
    // Simulated playback: cine range first and last image, playback cine,
    // speed divisor, step, playback first image and count, current image.
    uint32_t SimPlayState[8];
    // sync
    HANDLE hCmdMutex;
    HANDLE hImageRequestMutex;
    // errors
    char CamErrText[256];
    // 10-Gigabit counters
    uint64_t Transfers10g;
    uint64_t LostPackets10g;
    // sync
    ImgReqQueue ImgReq;
    // cine
    CINEHANDLE hLiveCine;
    // modes
    uint32_t SensorMode;
    uint32_t BlackLevelFloor;
    // simulated
    SimulatedState Sim;
    // identity
    uint32_t KernelSize;
    char Features[1024];
    // ports
    uint32_t PortCount;
    uint32_t PortNumber[kMaxPorts];
    uint32_t PortSignalCount[kMaxPorts];
    char PortDescriptor[kMaxPorts][1024];
    // speed
    uint32_t DataSpeedIndex;
    double DataSpeedRing[10];
    double DataSpeed;                        // bytes/s used for time-outs
    // statistics
    CmdStat LongestCmd;
    CmdStat ShortestCmd;
    // time-outs
    uint32_t BaseCmdTimeOut;
    // registry
    uint32_t CamSaveCount;
    // presets
    EiPreset EiPresets[10];
    // Sockets of a lost camera that were shut down while another thread could
    // still be reading them; the last user closes them (CloseCameraSockets).
    // A cleared record holds 0 here and in ComSock/DataSock: only a
    // descriptor above 0 counts as set.
    plat::Socket ComSockClosePending;
    plat::Socket DataSockClosePending;
    uint32_t DataSockUsers;                  // threads inside a data receive
};

extern CameraRecord CP[kMaxCameras];
extern std::atomic<uint32_t> CameraCount;
// Set once the pool exists; while a pool build runs it is cleared.
extern std::atomic<uint32_t> PoolValid;

// Default blocks that a record without buffers of its own points at.
extern Setup DefaultSetup;
extern HardAdj DefaultHardAdj;
extern AcquiParams DefaultCineParams[kMaxCines];
extern CameraOptions DefaultCameraOptions;
extern int32_t TimeZoneDiff;
extern HANDLE hSimMutex;

// The camera-number guard of every exported function that takes a CN:
// 0 or -292.
ErrCode CheckCN(uint32_t cn);

void RecountCameras();
// Cines a record holds parameter blocks for: 16 for callers below 640, 64 below
// 769, else the camera's maxcines (at least 1, at most 512).
uint32_t CineCountForCaller(uint32_t cn);

inline bool IsNetworkKind(uint32_t kind) { return kind == kKindEthernet || kind == kKindStreamer; }
// A record's socket field holds a descriptor (cleared records hold 0).
inline bool SocketIsSet(plat::Socket s) { return s > 0; }

// Exchanges two whole records, synchronisation handles and sockets included,
// so that every record keeps one complete set (pool builds sort this way).
void SwapCameraRecords(uint32_t a, uint32_t b);
