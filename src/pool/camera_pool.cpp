// The camera pool: the build, the pool-update passes, adding a network
// camera, the live cine, and the notifications.
#include "pool/camera_pool.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "diag/debug_log.h"
#include "diag/registry_store.h"
#include "core/library_state.h"
#include "core/pool_lock.h"
#include "core/text_copy.h"
#include "platform/module.h"
#include "qvcon/params.h"
#include "pool/add_camera.h"
#include "camera/data_channel.h"
#include "camera/mute_cameras.h"
#include "pool/j4_connections.h"
#include "pool/simulated_cameras.h"
#include "transport/streamer_bridge.h"
#include "camera/visibility_lists.h"
#include "transport/command_channel.h"
#include "transport/firewire_packets.h"
#include "transport/tengig.h"
#include "QvFile.h"
#include "pool/record_lifecycle.h"
#include "pool/camera_table_log.h"
#include "camera/camera_registry.h"
#include "transport/camera_vars.h"

uint32_t NextVirtualSerial = 1;
uint32_t NextPlaceholderSerial = kFirstPlaceholderSerial;
FireWireDevices FireWireDeviceList;

namespace {

constexpr uint32_t kSelModelText = 1069;
constexpr uint32_t kSelBlackLevelFloor = 1027;
constexpr uint32_t kCineInfoCameraNumber = 1004;
constexpr uint32_t kCineInfoSetupPtr = 1001;
constexpr uint32_t kCineInfoLiveRefresh = 1060;
constexpr uint32_t kBusResetMode = 2;
// Texts a selector writes into a buffer of the library's own: room enough
// for any model text.
constexpr size_t kSelectorTextRoom = 1024;

using GetDeviceListFn = int32_t (*)(uint32_t* count, char* names);   // count in: room; names 255 each
using BusResetFn = int32_t (*)(HWND window, const char* device, uint32_t mode);
using StreamerDiscoverFn = int32_t (*)(uint32_t* count, uint32_t* serials);   // count in: room

void LogCameraTable(uint32_t firstCn) { DebPrCameraList(firstCn); }

std::atomic<PoolPassStopTest> gPassStopTest{nullptr};

bool PassStopRequested() {
    const PoolPassStopTest test = gPassStopTest.load();
    return test && test();
}

// The serials of the placeholders a build found, by address: a listed camera
// that still does not answer keeps the serial it was shown with. Set only
// while a build runs (under the pool lock).
struct KeptPlaceholder {
    uint32_t ip;
    uint32_t serial;
};
struct KeptPlaceholders {
    KeptPlaceholder rows[kMaxCameras];
    uint32_t count;
};
KeptPlaceholders* gKeptPlaceholders = nullptr;

uint32_t KeptPlaceholderSerial(uint32_t ip) {
    if (!gKeptPlaceholders) return 0;
    for (uint32_t i = 0; i < gKeptPlaceholders->count; ++i)
        if (gKeptPlaceholders->rows[i].ip == ip) return gKeptPlaceholders->rows[i].serial;
    return 0;
}

uint32_t HostIp(const sockaddr_in& a) { return ntohl(a.sin_addr.s_addr); }

void LogIp(const char* format, uint32_t ip) {
    Debprintf(format, ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255);
}

bool VisibleListInForce() {
    if (VisibleDisabled()) return false;
    uint32_t count = 0;
    uint32_t list[kMaxListedCameras];
    ReadCameraList(kVisibleCamerasValue, &count, list);
    return count > 0;
}

// The FireWire library's current device list (empty when it is not loaded).
bool ReadFireWireDevices(FireWireDevices* out) {
    std::memset(out, 0, sizeof *out);
    if (!Qv1394Loaded || !hQv1394Dll) return false;
    auto getList = reinterpret_cast<GetDeviceListFn>(plat::GetProcAddress(hQv1394Dll, "GetDeviceList"));
    if (!getList) return false;
    uint32_t count = kMaxCameras;
    getList(&count, &out->names[0][0]);
    out->count = count < kMaxCameras ? count : kMaxCameras;
    for (auto& name : out->names) name[kFireWireNameSize - 1] = 0;
    return true;
}

bool DeviceListed(const FireWireDevices& list, const char* name) {
    for (uint32_t i = 0; i < list.count; ++i)
        if (std::strncmp(list.names[i], name, kFireWireNameSize) == 0) return true;
    return false;
}

// Stable insertion sort of the first `count` records, whole records swapped.
void SortByDecreasingSerial(uint32_t count) {
    for (uint32_t i = 1; i < count && i < kMaxCameras; ++i)
        for (uint32_t j = i; j > 0 && ByDecreasingSerial(CP[j], CP[j - 1]); --j) SwapCameraRecords(j, j - 1);
}

void TellLiveCinesTheirNumbers() {
    for (uint32_t cn = 0; cn < CameraCount && cn < kMaxCameras; ++cn) {
        if (!CP[cn].hLiveCine) continue;
        uint32_t* number = nullptr;
        if (QvGetCineInfo(CP[cn].hLiveCine, kCineInfoCameraNumber, &number) == 0 && number) *number = cn;
    }
}

bool IsPlaceholder(const CameraRecord& r) { return r.Offline && r.OfflinePlaceholder; }

// The dictionary remembers cameras by address; placeholders and records
// without an address have nothing of their own to remember.
ErrCode StoreInDictionary(uint32_t cn) {
    if (IsPlaceholder(CP[cn]) || CP[cn].CamIpAddr.sin_addr.s_addr == 0) return 0;
    CameraIDInfo info;
    FillIDInfoFromRecord(cn, &info);
    // A dictionary that cannot be written costs the pool nothing: the failed
    // store is logged where it happens, not passed on.
    UpdateCameraDictionary(1, &info);
    return 0;
}

ErrCode RefreshDictionary() {
    ErrCode status = 0;
    auto all = std::make_unique<CameraIDInfo[]>(kMaxCameras);
    uint32_t count = 0;
    Merge(status, QvGetAllIpCameras(&count, all.get()));
    for (uint32_t cn = 0; cn < CameraCount && cn < kMaxCameras; ++cn) Merge(status, StoreInDictionary(cn));
    return status;
}

// A listed camera that did not answer: a network record that looks like a
// simulated camera of its remembered model, so that the client sees it.
// Without a dictionary entry it shows keptSerial when it had one before (a
// placeholder keeps its serial), else a made-up serial of its own.
ErrCode MakeOfflinePlaceholder(uint32_t cn, const DiscoveredCam& entry, uint32_t keptSerial = 0) {
    CameraRecord& r = CP[cn];
    // Nothing of a camera the record held before shows through.
    ClearRecordForReuse(cn);
    r.CameraKind = kKindEthernet;
    r.Offline = 1;
    r.OfflinePlaceholder = 1;
    r.CamIpAddr = entry.CameraIP;

    CameraIDInfo info;
    std::memset(&info, 0, sizeof info);
    info.address = entry.CameraIP.sin_addr.s_addr;
    const ErrCode known = QvFillIDInfo(&info);
    ErrCode status = qv::kUnknownCameraVersion;
    if (known == 0 && info.hwver != 0 && info.serial != 0) {
        status = AddSimulatedCamera(cn, info.hwver, info.serial, info.cfa);
        if (status >= 0 && info.name[0]) CopyBounded(r.Name, sizeof r.Name, info.name);
    }
    // No usable dictionary entry: a made-up camera with its own serial.
    if (status < 0) {
        if (keptSerial == 0) keptSerial = KeptPlaceholderSerial(HostIp(entry.CameraIP));
        const uint32_t serial = keptSerial != 0 ? keptSerial : NextPlaceholderSerial++;
        status = AddSimulatedCamera(cn, kPlaceholderCamVer, serial, kPlaceholderCfa);
    }

    r.CameraKind = kKindEthernet;
    r.SlotInUse = 0;
    r.Offline = 1;
    r.OfflinePlaceholder = 1;
    r.CamIpAddr = entry.CameraIP;
    RecountCameras();
    return status;
}

// The kind-2 record that holds the discovered camera. A placeholder stands
// for a listed address whatever serial it shows (a made-up one may be a real
// camera's too), so it matches by address only. Other records match the
// camera's serial first, else its address, where a camera that is online
// wins over a lost one that another camera replaced at that address.
uint32_t FindPoolRecord(const DiscoveredCam& entry) {
    const uint32_t ip = HostIp(entry.CameraIP);
    uint32_t byAddress = kMaxCameras;
    for (uint32_t cn = 0; cn < kMaxCameras; ++cn) {
        const CameraRecord& r = CP[cn];
        if (r.CameraKind != kKindEthernet) continue;
        const bool sameAddress = HostIp(r.CamIpAddr) == ip;
        if (!r.OfflinePlaceholder && entry.Serial != 0 && r.Serial == entry.Serial) return cn;
        if (!sameAddress) continue;
        if (byAddress == kMaxCameras || (CP[byAddress].Offline && !r.Offline)) byAddress = cn;
    }
    return byAddress;
}

// Into the first free record, whatever record shares the address (a lost
// camera whose address another camera took).
ErrCode AddToFreeRecord(const DiscoveredCam& entry, ProgressCallback progress, uint32_t* cnOut) {
    const uint32_t cn = FirstFreeRecord();
    if (cn >= kMaxCameras) return LogErr(qv::kTooManyCameras, "AddIpCamera");
    if (DebOn(2)) Debprintf("\nScanning camera pool; free position at CN=%d", cn);
    if (cnOut) *cnOut = cn;
    // A free record keeps nothing of the camera it last held.
    ClearRecordForReuse(cn);
    return AddIpCameraCN(cn, entry, progress, 0);
}

ErrCode AddNewIpCamera(const DiscoveredCam& entry, bool besideLostCamera = false);

// A placeholder whose camera answers is added for real in its record. When
// that fails it stays the placeholder it was, with its serial, and nothing
// of the attempt stays open or half filled in.
ErrCode RevivePlaceholder(uint32_t cn, const DiscoveredCam& entry) {
    CameraRecord& r = CP[cn];
    const uint32_t keptSerial = r.Serial;
    ErrCode status = AddIpCameraCN(cn, entry, 0, 1);
    if (status >= 0 && r.CameraKind == kKindEthernet && SocketIsSet(r.ComSock)) {
        r.OfflinePlaceholder = 0;
        return status;
    }
    if (status >= 0) status = qv::kCmdTimeout;
    // Unreachable, the placeholder is as it was; an add that got further
    // (sockets open, or a fatal step that freed the record) is undone.
    const bool untouched = RecordInUse(r) && r.Offline && r.OfflinePlaceholder && !SocketIsSet(r.ComSock) &&
                           !SocketIsSet(r.DataSock);
    if (!untouched) {
        PoolValid = 0;
        MakeOfflinePlaceholder(cn, entry, keptSerial);
        PoolValid = 1;
    }
    return status;
}

// Whether the camera that answers at a lost camera's address is that camera:
// the serial and version it reports against the record's.
ErrCode CheckRevivedIdentity(uint32_t cn, uint32_t camVer, bool* same) {
    const CameraRecord& r = CP[cn];
    uint32_t serial = 0;
    const ErrCode read = ReadUint(cn, &serial, "info.serial");
    *same = read >= 0 && camVer == r.CamVer && FactorySerial(camVer, serial) == r.Serial;
    if (read >= 0 && !*same && DebOn(2))
        Debprintf("\nQvUpdateCameraPool() : camera %u (version %u) answers for lost camera %d (serial %u, version %u)",
                  FactorySerial(camVer, serial), camVer, cn, r.Serial, r.CamVer);
    return read;
}

ErrCode ReviveIpCamera(uint32_t cn, const DiscoveredCam& entry) {
    CameraRecord& r = CP[cn];
    if (DebOn(2)) Debprintf("\nQvUpdateCameraPool() : Revive offline camera %d starts ", cn);
    r.RevivePending = 1;
    ErrCode status = 0;
    if (r.OfflinePlaceholder) {
        r.CamIpAddr = entry.CameraIP;
        status = RevivePlaceholder(cn, entry);
    } else {
        const sockaddr_in lostAddress = r.CamIpAddr;
        r.CamIpAddr = entry.CameraIP;
        if (DebOn(2)) Debprintf("\nReviveIpCamera() CN = %d  Have10gDriver = %d", cn, Qv10gPresent);
        uint32_t camVer = 0;
        status = CreateCameraSockets(cn, &camVer);
        bool same = true;
        if (status >= 0) Merge(status, CheckRevivedIdentity(cn, camVer, &same));
        if (status >= 0 && !same) {
            // Another camera took the address: it joins the pool as a
            // newcomer, and the lost camera stays lost where it was.
            CloseCameraSockets(cn);
            r.CamIpAddr = lostAddress;
            r.Offline = 1;
            if (DebOn(2)) Debprintf("\nReviveIpCamera() finish");
            return AddNewIpCamera(entry, true);
        }
        if (status >= 0) Merge(status, CheckCameraTime(cn));
        if (DebOn(2)) Debprintf("\nReviveIpCamera() finish");
    }
    if (status >= 0) {
        if (DebOn(2)) Debprintf("\nWill cancel Offline status here for camera CN=%d", cn);
        r.Offline = 0;
        r.RevivePending = 0;
        r.Revived = 1;
    } else {
        if (DebOn(2)) Debprintf("\nError %d occured during revive of camera CN=%d; it will remain Offline", status, cn);
        // A lost camera's attempt leaves nothing open for the next pass to
        // leak.
        if (!r.OfflinePlaceholder) CloseCameraSockets(cn);
        r.Offline = 1;
    }
    return status;
}

ErrCode AddNewIpCamera(const DiscoveredCam& entry, bool besideLostCamera) {
    if (DebOn(2)) {
        Debprintf("\nQvUpdateCameraPool: Add new camera in position %d", FirstFreeRecord());
        LogIp("  IP Address:  %d.%d.%d.%d ", HostIp(entry.CameraIP));
    }
    PoolValid = 0;
    uint32_t cn = kMaxCameras;
    ErrCode status = besideLostCamera ? AddToFreeRecord(entry, 0, &cn) : AddIpCamera(entry, 0, &cn);
    PoolValid = 1;
    if (cn < kMaxCameras && RecordInUse(CP[cn])) {
        Merge(status, StoreInDictionary(cn));
        LogCameraTable(cn);
    }
    return status;
}

}  // namespace

bool ByDecreasingSerial(const CameraRecord& a, const CameraRecord& b) { return a.Serial > b.Serial; }

uint32_t FirstFreeRecord() {
    for (uint32_t cn = 0; cn < kMaxCameras; ++cn)
        if (!RecordInUse(CP[cn])) return cn;
    return kMaxCameras;
}

void CompactCameraRecords() {
    uint32_t next = 0;
    for (uint32_t cn = 0; cn < kMaxCameras; ++cn) {
        if (!RecordInUse(CP[cn])) continue;
        if (cn != next) SwapCameraRecords(cn, next);
        ++next;
    }
}

void FillIDInfoFromRecord(uint32_t cn, CameraIDInfo* info) {
    std::memset(info, 0, sizeof *info);
    if (cn >= kMaxCameras) return;
    const CameraRecord& r = CP[cn];
    info->address = r.CamIpAddr.sin_addr.s_addr;
    info->serial = r.Serial;
    info->cfa = r.CfaCode;
    info->maxcines = r.Caps.maxcines;
    info->hwver = r.CamVer;
    char model[kSelectorTextRoom] = {};
    QvGet(cn, kSelModelText, model);
    model[sizeof model - 1] = 0;
    CopyBounded(info->model, sizeof info->model, model);
    CopyBounded(info->name, sizeof r.Name, r.Name);
}

ErrCode AddIpCamera(const DiscoveredCam& entry, ProgressCallback progress, uint32_t* cnOut) {
    if (cnOut) *cnOut = kMaxCameras;
    for (uint32_t cn = 0; cn < kMaxCameras; ++cn) {
        if (CP[cn].CameraKind == kKindEthernet && HostIp(CP[cn].CamIpAddr) == HostIp(entry.CameraIP)) {
            if (DebOn(2))
                Debprintf("\nThis camera is already in camera pool at CN=%d and will not be re-added", cn);
            return 0;
        }
    }
    return AddToFreeRecord(entry, progress, cnOut);
}

ErrCode AddIpCameraCN(uint32_t cn, const DiscoveredCam& entry, ProgressCallback progress, uint32_t keepBuffers) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    CameraRecord& r = CP[cn];
    const bool wasPlaceholder = r.OfflinePlaceholder != 0;
    r.CameraKind = kKindEthernet;
    r.Offline = 0;
    r.CamIpAddr = entry.CameraIP;

    ErrCode failure = 0;
    if (!entry.Offline) {
        const ErrCode sockets = CreateCameraSockets(cn);
        if (sockets >= 0) {
            const ErrCode added = AddCamera(cn, progress, keepBuffers);
            return added != 0 ? added : sockets;
        }
        // Without a visible list an unreachable camera is simply not added.
        if (!wasPlaceholder && !VisibleListInForce()) return sockets;
        failure = sockets;
    }

    if (wasPlaceholder) {
        // Still unreachable: it stays the placeholder it was.
        r.CameraKind = kKindEthernet;
        r.SlotInUse = 0;
        r.Offline = 1;
        RecountCameras();
        return failure;
    }
    const ErrCode placeholder = MakeOfflinePlaceholder(cn, entry);
    return failure ? failure : placeholder;
}

ErrCode BuildLiveCine(uint32_t cn) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    CameraRecord& r = CP[cn];
    r.BlackLevelFloor = 0;
    uint32_t floor[2] = {0, 0};
    ErrCode status = QvGet(cn, kSelBlackLevelFloor, floor);
    r.BlackLevelFloor = floor[0];

    if (r.hLiveCine && std::memcmp(r.hLiveCine, "Cine", 4) == 0) {
        QvCineHandle handle = r.hLiveCine;
        Merge(status, QvfNewCineLive(&handle, cn, 1));
        const uint32_t zero = 0;
        QvSetCineInfo(handle, kCineInfoLiveRefresh, &zero);
        return status;
    }

    QvCineHandle handle = nullptr;
    const ErrCode made = QvfNewCineLive(&handle, cn, 0);
    Merge(status, made);
    if (made < 0 || !handle) return status;
    r.hLiveCine = handle;
    Setup* live = nullptr;
    const ErrCode got = QvGetCineInfo(handle, kCineInfoSetupPtr, &live);
    Merge(status, got);
    if (got != 0 || !live) return status;
    // The live cine takes over the record's settings: its block starts as a
    // copy of them, whatever the cine library could fetch by itself.
    if (live != r.pSetup && r.pSetup) std::memcpy(live, r.pSetup, sizeof(Setup));
    if (r.pSetup != &DefaultSetup && r.pSetup != live) std::free(r.pSetup);
    r.pSetup = live;
    return status;
}

QVAPI ErrCode QvCreateCameraPool(ProgressCallback progress) {
    const PoolLockHold pool(plat::kInfinite);
    // A camera that answers discovery but not commands costs this build one
    // time-out.
    const MuteCameraScope mute;
    ErrCode status = 0;
    if (DebOn(2)) Debprintf("\n\n\n=================QvCreateCameraPool() start");
    NotifyCnt.fetch_add(1);
    PoolValid = 0;

    // The placeholders of listed cameras keep their serials through the build.
    auto kept = std::make_unique<KeptPlaceholders>();
    kept->count = 0;
    for (const CameraRecord& r : CP)
        if (r.CameraKind == kKindEthernet && IsPlaceholder(r) && kept->count < kMaxCameras)
            kept->rows[kept->count++] = {HostIp(r.CamIpAddr), r.Serial};
    gKeptPlaceholders = kept.get();

    // Made-up cameras and virtual cameras do not survive a rebuild.
    for (uint32_t cn = 0; cn < kMaxCameras; ++cn) {
        CameraRecord& r = CP[cn];
        r.SliceCnt = 0;
        r.VirtualCN = -1;
        // The default simulated camera is not counted but owns its blocks: it
        // goes too.
        if (r.CamVer == kJ4VirtualCamVer || r.Serial < kLowestKeptSerial) RemoveCamera(cn);
        r.Offline = 0;
        r.OfflinePlaceholder = 0;
    }
    NextVirtualSerial = 1;

    if (EnableDllMessages & kMsgSimulatedOnly) {
        Merge(status, AddCamera(0, progress, 0));
        CameraCount = 0;
        Merge(status, qv::kSimulated);
    } else {
        bool full = false;
        // FireWire: drop the devices that went away, then the network
        // cameras (they are found again below) and the virtual ones.
        ReadFireWireDevices(&FireWireDeviceList);
        for (uint32_t cn = 0; cn < kMaxCameras; ++cn) {
            CameraRecord& r = CP[cn];
            r.SourceCN = cn;
            const bool goneFireWire = r.CameraKind == kKindFireWire && !DeviceListed(FireWireDeviceList, r.DeviceName);
            if (goneFireWire || IsNetworkKind(r.CameraKind) || (RecordInUse(r) && r.CamVer == kJ4VirtualCamVer))
                Merge(status, RemoveCamera(cn));
        }
        if (DebOn(2)) Debprintf("\nQvCreateCameraPool() finish Scan and remove FW");

        for (uint32_t i = 0; i < FireWireDeviceList.count && !full; ++i) {
            bool held = false;
            for (const CameraRecord& r : CP)
                if (r.CameraKind == kKindFireWire && std::strncmp(r.DeviceName, FireWireDeviceList.names[i], kFireWireNameSize) == 0)
                    held = true;
            if (held) continue;
            const uint32_t cn = FirstFreeRecord();
            if (cn >= kMaxCameras) {
                Merge(status, qv::kTooManyCameras);
                full = true;
                break;
            }
            CP[cn].CameraKind = kKindFireWire;
            CopyBounded(CP[cn].DeviceName, sizeof CP[cn].DeviceName, FireWireDeviceList.names[i]);
            Merge(status, AddCamera(cn, progress, 0));
        }
        if (DebOn(2)) Debprintf("\nQvCreateCameraPool() finish Add new FW cameras");

        if (!full && StreamerLoaded()) {
            if (auto discover = reinterpret_cast<StreamerDiscoverFn>(StreamerProc("QvStreamerDiscoverCameras"))) {
                uint32_t serials[kMaxCameras] = {};
                uint32_t count = kMaxCameras;
                Merge(status, discover(&count, serials));
                if (count > kMaxCameras) count = kMaxCameras;
                for (uint32_t i = 0; i < count; ++i) {
                    const uint32_t cn = FirstFreeRecord();
                    if (cn >= kMaxCameras) {
                        Merge(status, qv::kTooManyCameras);
                        full = true;
                        break;
                    }
                    CameraRecord& r = CP[cn];
                    r.CameraKind = kKindStreamer;
                    r.Offline = 0;
                    r.Serial = serials[i];
                    std::memset(&r.CamIpAddr, 0, sizeof r.CamIpAddr);
                    r.OfflinePlaceholder = 0;
                    Merge(status, AddCamera(cn, progress, 0));
                }
            }
            if (DebOn(2)) Debprintf("\nQvCreateCameraPool() finished adding new streamer cameras");
        }

        if (!full && !(EnableDllMessages & kMsgNoIpEnum)) {
            auto list = std::make_unique<DiscoveredCam[]>(kMaxDiscovered);
            uint32_t count = 0;
            Merge(status, EnumerateIpCameras(&count, list.get()));
            RemoveRepeatedSerial(&count, list.get());
            for (uint32_t i = 0; i < count && i < kMaxDiscovered; ++i) {
                // Single cameras that fail are left out; only a full pool ends the build.
                if (AddIpCamera(list[i], progress) == qv::kTooManyCameras) {
                    Merge(status, qv::kTooManyCameras);
                    full = true;
                    break;
                }
            }
            if (DebOn(2)) Debprintf("\nQvCreateCameraPool() finish Enumerate IP cameras.");
        }

        if (!full) {
            // The cameras in use come first, in their order: every loop over
            // the pool stops at the camera count.
            CompactCameraRecords();
            if (VisibleDisabled() && DebOn(2)) Debprintf("\nQvCreateCameraPool() finish Re-Compact camera pool");

            if (CameraCount == 0) Merge(status, AddPersistentSimulatedPool());
            if (CameraCount == 0) {
                // The default simulated camera: record 0 always answers, but
                // the pool counts no camera (a simulated camera added later
                // takes its place).
                CameraRecord& r = CP[0];
                std::memset(&r.CamIpAddr, 0, sizeof r.CamIpAddr);
                r.CameraKind = kKindSimulated;
                Merge(status, AddCamera(0, progress, 0));
            }
            if (DebOn(2)) Debprintf("\nQvCreateCameraPool() finish Fill simulated cameras");

            for (uint32_t cn = 0; cn < kMaxCameras; ++cn) {
                if (CP[cn].CameraKind != kKindFireWire) continue;
                const ErrCode id = Identify1394(cn);
                Merge(status, id);
                if (id == 0) break;   // the host driver is known now
            }
            if (DebOn(2)) Debprintf("\nQvCreateCameraPool() finish Identify FW chipset");

            const bool listOrder = bNewEnum.load() && VisibleListInForce();
            if (!listOrder) SortByDecreasingSerial(CameraCount);
            TellLiveCinesTheirNumbers();
            if (DebOn(2)) Debprintf("\nQvCreateCameraPool() cameras sorted to decrease serial order");
            Merge(status, FindJ4Connections());
            if (DebOn(2)) Debprintf("\nQvCreateCameraPool() finish Find J4 connections");
        }
    }

    gKeptPlaceholders = nullptr;
    PoolValid = 1;
    if (!(EnableDllMessages & kMsgSimulatedOnly)) Merge(status, RefreshDictionary());
    if (DebOn(2)) {
        LogCameraTable(0);
        Debprintf("\n=================QvCreateCameraPool() end\n\n\n");
    }
    return LogErr(status, "QvCreateCameraPool");
}

ErrCode QvUpdateCameraPool() {
    const PoolLockHold pool(plat::kInfinite);
    // A camera that answers discovery but not commands costs this pass one
    // time-out.
    const MuteCameraScope mute;
    ErrCode status = 0;
    ++UpdatePoolCnt;
    const uint32_t pass = UpdatePoolCnt;
    if (DebOn(2)) Debprintf("\nQvUpdateCameraPool() numbered %u starts ", pass);

    auto list = std::make_unique<DiscoveredCam[]>(kMaxDiscovered);
    uint32_t count = 0;
    Merge(status, DiscoverCam(&count, list.get(), kPoolDiscoveryMs));
    Merge(status, FilterCamToLists(&count, list.get()));
    if (count > kMaxDiscovered) count = kMaxDiscovered;

    for (CameraRecord& r : CP)
        if (RecordInUse(r)) r.RevivePending = 0;

    for (uint32_t i = 0; i < count; ++i) {
        // A pass being stopped (shut-down) ends at the next camera.
        if (PassStopRequested()) {
            if (DebOn(2)) Debprintf("\nQvUpdateCameraPool() numbered %u stopped", pass);
            break;
        }
        const DiscoveredCam& entry = list[i];
        const uint32_t cn = FindPoolRecord(entry);
        if (cn < kMaxCameras) {
            if (CP[cn].Offline && !entry.Offline) Merge(status, ReviveIpCamera(cn, entry));
        } else {
            Merge(status, AddNewIpCamera(entry));
        }
    }
    if (DebOn(2)) Debprintf("\nQvUpdateCameraPool() numbered %u ends ", pass);
    return LogErr(status, "QvUpdateCameraPool");
}

void SetPoolPassStopTest(PoolPassStopTest test) { gPassStopTest.store(test); }

ErrCode QvStreamerUpdateCameraPool() {
    const PoolLockHold pool(plat::kInfinite);
    ErrCode status = 0;
    auto discover = reinterpret_cast<StreamerDiscoverFn>(StreamerProc("QvStreamerDiscoverCameras"));
    if (!discover) return qv::kDllFunctionMissing;
    uint32_t serials[kMaxCameras] = {};
    uint32_t count = kMaxCameras;
    Merge(status, discover(&count, serials));
    if (count > kMaxCameras) count = kMaxCameras;
    for (CameraRecord& r : CP)
        if (RecordInUse(r)) r.RevivePending = 0;

    for (uint32_t i = 0; i < count && !PassStopRequested(); ++i) {
        uint32_t found = kMaxCameras;
        for (uint32_t cn = 0; cn < kMaxCameras; ++cn)
            if (CP[cn].CameraKind == kKindStreamer && CP[cn].Serial == serials[i]) found = cn;
        if (found < kMaxCameras) {
            CameraRecord& r = CP[found];
            if (!r.Offline) continue;
            if (DebOn(2)) Debprintf("\nQvStreamerUpdateCameraPool(): Revive offline camera %d starts ", found);
            r.RevivePending = 1;
            const ErrCode clock = CheckCameraTime(found);
            Merge(status, clock);
            if (clock >= 0) {
                r.Offline = 0;
                r.RevivePending = 0;
                r.Revived = 1;
            } else if (DebOn(2)) {
                Debprintf("\nQvStreamerUpdateCameraPool(): Error %d occured during revive of camera CN=%d; it will "
                          "remain Offline",
                          clock, found);
            }
            continue;
        }
        const uint32_t cn = FirstFreeRecord();
        if (cn >= kMaxCameras) {
            Merge(status, qv::kTooManyCameras);
            break;
        }
        if (DebOn(2)) Debprintf("\nQvStreamerUpdateCameraPool(): Add new camera in position %d", cn);
        CameraRecord& r = CP[cn];
        r.CameraKind = kKindStreamer;
        r.Serial = serials[i];
        std::memset(&r.CamIpAddr, 0, sizeof r.CamIpAddr);
        r.Offline = 0;
        r.OfflinePlaceholder = 0;
        PoolValid = 0;
        Merge(status, AddCamera(cn, 0, 0));
        PoolValid = 1;
        if (RecordInUse(r)) {
            Merge(status, StoreInDictionary(cn));
            LogCameraTable(cn);
        }
    }
    return LogErr(status, "QvStreamerUpdateCameraPool");
}

// ---- notifications ----

QVAPI ErrCode QvNotifyDeviceChangeCB(ProgressCallback progress) {
    if (DebOn(2)) Debprintf("\nQvNotifyDeviceChangeCB() called; bNewEnum:%d", bNewEnum.load());
    if (bNewEnum.load()) return 0;
    return LogErr(QvCreateCameraPool(progress), "QvNotifyDeviceChangeCB");
}

QVAPI ErrCode QvNotifyDeviceChange(void) {
    if (DebOn(2)) Debprintf("\nQvNotifyDeviceChange() called; bNewEnum:%d", bNewEnum.load());
    if (bNewEnum.load()) return 0;
    return LogErr(QvCreateCameraPool(0), "QvNotifyDeviceChange");
}

QVAPI ErrCode QvSearchForAllCameras(ProgressCallback progress) { return QvNotifyDeviceChangeCB(progress); }

QVAPI ErrCode QvBusReset(void) {
    if (DebOn(0)) Debprintf("\nQvBusReset()");
    if (Qv1394Loaded && hQv1394Dll) {
        if (auto reset = reinterpret_cast<BusResetFn>(plat::GetProcAddress(hQv1394Dll, "BusReset"))) {
            uint32_t device = 0;
            for (uint32_t cn = 0; cn < kMaxCameras; ++cn)
                if (CP[cn].CameraKind == kKindFireWire) {
                    device = cn;
                    break;
                }
            char name[kFireWireNameSize];
            CopyBounded(name, sizeof name, CP[device].DeviceName);
            reset(hOwnerWnd, name, kBusResetMode);
        }
    }
    if (!bNewEnum.load()) LogErr(QvCreateCameraPool(0), "QvNotifyDeviceChangeCB");
    return 0;
}

QVAPI ErrCode QvNotifyBusReset(void) {
    if (DebOn(0)) Debprintf("\n=================QvNotifyBusReset()");
    return 0;
}

QVAPI ErrCode QvCheckNotification(void) {
    if (NotifyCnt.load() == 0) return 0;
    auto now = std::make_unique<FireWireDevices>();
    ReadFireWireDevices(now.get());
    if (now->count != FireWireDeviceList.count) return 0;
    for (uint32_t i = 0; i < now->count; ++i)
        if (std::strncmp(now->names[i], FireWireDeviceList.names[i], kFireWireNameSize) != 0) return kNotifyOtherDevices;
    return kNotifySameDevices;
}
