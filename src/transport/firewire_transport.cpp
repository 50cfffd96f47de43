// FireWire cameras joining the pool, their previews and their isochronous
// image stream.
#include "transport/firewire_transport.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "QvInt.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "core/library_state.h"
#include "core/record_blocks.h"
#include "core/sync_wrappers.h"
#include "diag/debug_log.h"
#include "platform/device.h"
#include "platform/dialog.h"
#include "platform/format.h"
#include "platform/handle.h"
#include "platform/module.h"
#include "platform/semaphore.h"
#include "platform/clock.h"
#include "qvcon/acquire.h"
#include "qvcon/diag.h"
#include "transport/cmd_timeouts.h"
#include "transport/firewire_packets.h"
#include "transport/firewire_registers.h"
#include "transport/image_queue.h"

namespace {

// Sets up FireWire cameras, waits for their previews and reads image data over the isochronous
// stream. InitFWCamera stores speed, payload and channel in IsochState, and each later transfer
// relies on them. A large read goes from IsochRead1394MaxBlock, which cuts it up, to
// IsochRead1394, which repeats failures with a stream reset between, then through RingedTransfer,
// which waits for its turn on the camera's request ring, to IsochReadGeneral, which performs one
// transfer. WaitPreviewAvailable delivers the preview image's address and keeps its on/off state
// in IsochState[3].
constexpr uint32_t kIsochAttempts = 5;
constexpr uint32_t kShortResetAttempts = 3;      // attempts followed by the short stream-reset pause
constexpr uint32_t kShortResetPauseMs = 300;
constexpr uint32_t kLongResetPauseMs = 3000;
constexpr uint32_t kFinalResetPauseMs = 1000;
constexpr uint32_t kFillWaitExtraMs = 1000;      // on top of the data time-out of the transfer
constexpr uint32_t kPreviewSettleMs = 100;
constexpr uint32_t kPreviewPollMs = 20;
constexpr uint32_t kLargeMemoryMB = 4096;        // cameras above this have a high address part
constexpr uint32_t kHighRegisterAtSetUp = 8192;
constexpr uint32_t kFlaglessImageSize = 4096;    // transfers of this image size carry no descriptor flags
constexpr uint32_t kDescriptorFlags = 9;
constexpr uint32_t kSynchNewer = 1;
constexpr uint32_t kSynchOlder = 15;
constexpr uint32_t kMinPacketPayload = 1008;
constexpr uint32_t kStreamPayloadLow = 1024;
constexpr uint32_t kStreamPayloadHigh = 2048;
constexpr uint32_t kStreamPayloadS200 = 2016;
constexpr uint32_t kBufferAlign = 16;
constexpr uint32_t kMbOkBox = plat::kMbOk;

// One inclusive range of camera versions and the lowest firmware that qualifies within it.
struct FirmwareRow {
    uint32_t camVerLo, camVerHi, firmware;
};
// Firmware from which the camera flags its descriptors, and from which it
// sends synch value 1.
constexpr FirmwareRow kNewFirmware[] = {{4, 4, 172}, {5, 6, 530}};
constexpr FirmwareRow kNewerFirmware[] = {{4, 4, 180}, {5, 6, 590}};

template <size_t N>
bool FirmwareFrom(const FirmwareRow (&rows)[N], uint32_t camVer, uint32_t firmware) {
    // The first row whose range holds camVer decides, and a version in no row gives false. Version
    // 5 with firmware 560 is new (560 >= 530) but not newer (560 < 590).
    for (const FirmwareRow& row : rows)
        if (camVer >= row.camVerLo && camVer <= row.camVerHi) return firmware >= row.firmware;
    return false;
}

// Null means that the driver library or the function is not there. Each caller chooses its own
// fallback: the speed query answers 1, InitFWCamera keeps the old channel, and IsochReadGeneral
// gives an error.
void* DriverFunction(const char* name) {
    if (!Qv1394Loaded || !hQv1394Dll) return nullptr;
    return plat::GetProcAddress(hQv1394Dll, name);
}

// A transfer error box ("Communication Error", OK), shown only when the
// client asked for error boxes.
void CommError(const char* text) {
    if (DebOn(0)) Debprintf("\n%s", text);
    // The box needs both the message bit and ShowErrorBoxes; the debug line above does not depend
    // on either.
    if ((EnableDllMessages.load() & kMsgErrorBoxes) && std::atomic_ref<uint32_t>(ShowErrorBoxes).load())
        plat::MessageBox(hOwnerWnd, text, "Communication Error", kMbOkBox);
}

// A record without its own factory block uses the library-wide default, so callers always get a
// valid reference.
const HardAdj& HardAdjOf(const CameraRecord& r) { return r.pHardAdj ? *r.pHardAdj : DefaultHardAdj; }
const Setup& SetupOf(const CameraRecord& r) { return r.pSetup ? *r.pSetup : DefaultSetup; }

uint32_t PreviewState(uint32_t cn) {
    // IsochState is a plain array, so the flag is read and written through atomic_ref. Relaxed
    // order makes only the flag itself atomic; it does not order other fields of the record.
    return std::atomic_ref<uint32_t>(CP[cn].IsochState[3]).load(std::memory_order_relaxed);
}
void SetPreviewState(uint32_t cn, uint32_t v) {
    std::atomic_ref<uint32_t>(CP[cn].IsochState[3]).store(v, std::memory_order_relaxed);
}

// One-shot: the next AlignedBlock built clears it and stays null, as if memory had run out.
std::atomic<bool> gFailNextBlock{false};

// Owns the receive block and frees it on every way out of the scope. The constructor reports
// failure only through a null p, so p must be checked before use. Copying is deleted because two
// owners would free the same memory.
struct AlignedBlock {
    uint8_t* p = nullptr;
    explicit AlignedBlock(size_t bytes) {
        if (gFailNextBlock.exchange(false)) return;
        // aligned_alloc wants a multiple of the alignment: 100 bytes become 112.
        const size_t rounded = (bytes + kBufferAlign - 1) / kBufferAlign * kBufferAlign;
        p = static_cast<uint8_t*>(std::aligned_alloc(kBufferAlign, rounded));
    }
    ~AlignedBlock() { std::free(p); }
    AlignedBlock(const AlignedBlock&) = delete;
    AlignedBlock& operator=(const AlignedBlock&) = delete;
};

// The device requests of one transfer with their events; they outlive the
// device, so that whatever the driver completes late lands in them.
struct StreamRequests {
    // Each request has its own event because attach and listen can still be pending when stop is
    // sent.
    plat::DeviceRequest attach, listen, stop;
    StreamRequests() {
        attach.event = plat::CreateEvent(true, false);
        listen.event = plat::CreateEvent(true, false);
        stop.event = plat::CreateEvent(true, false);
    }
    ~StreamRequests() {
        plat::CloseHandle(attach.event);
        plat::CloseHandle(listen.event);
        plat::CloseHandle(stop.event);
    }
    bool Ready() const { return attach.event && listen.event && stop.event; }
};

// The stream to the video output and back to the bus, after a pause.
void ResetStream(uint32_t cn, uint32_t pauseMs) {
    // The results are dropped here; if the stream still does not work, the next attempt shows it.
    QvStreamToVideo(cn);
    FwPause(pauseMs);
    QvStreamTo1394(cn);
}

// One attempt: a place on the ring, the transfer in its turn, the place given
// back.
ErrCode RingedTransfer(uint32_t cn, uint8_t* dest, uint64_t address, uint32_t length, uint32_t imageSize) {
    if (DebOn(0))
        Debprintf("\n[BeginEndRegisterImageRequest] CN = %d threadID = %d", static_cast<int>(cn),
                  static_cast<int>(plat::GetCurrentThreadId()));
    HANDLE recv = nullptr, own = nullptr;
    uint32_t prevTimeOut = 0, slot = 0;
    // On success the ring's access mutex is still held, so every path below has to release it or
    // hand the place back.
    ErrCode status = BeginRegisterImageRequestRam(cn, &recv, &own, &prevTimeOut, &slot);
    if (status != qv::kOk) return LogErr(status, "BeginEndRegisterImageRequestFW");
    ImgReqQueue& q = CP[cn].ImgReq;
    // Written before the mutex is released, so the slot is complete when others can look at the
    // ring. The extra second is the same one that IsochReadGeneral adds to its own wait.
    q.recvTimeOut[slot] = DataTimeOut(cn, length) + kFillWaitExtraMs;
    if (QvfReleaseMutex(q.accessMutexQ) != qv::kOk) {
        // The slot, the own latch and the ring's semaphore go back as the
        // ring gives them back for any request that will not read.
        AbandonImageRequest(cn, 0, kKindFireWire, recv, own, prevTimeOut, slot);
        return LogErr(qv::kMutexRelease, "BeginEndRegisterImageRequestFW");
    }
    const ErrCode wait = RingWaitPredecessor(cn, recv, prevTimeOut);
    if (wait != qv::kOk) {
        // The turn never came, so nothing is transferred, but the place must still be given back.
        // The wait's error is returned, not the result of this call.
        RingUnregister(cn, false, own, kKindFireWire);
        return wait;
    }
    Merge(status, IsochReadGeneral(cn, dest, address, length, imageSize));
    // Both closing calls run after a failed transfer as well; otherwise the request would keep its
    // place on the ring.
    FinalizeGetPixels(cn, slot, recv);
    Merge(status, RingUnregister(cn, false, own, kKindFireWire));
    return status;
}

}  // namespace

void FailNextIsochBlockForTest() { gFailNextBlock = true; }

bool FwNewFirmware(uint32_t camVer, uint32_t firmware) { return FirmwareFrom(kNewFirmware, camVer, firmware); }
bool FwNewerFirmware(uint32_t camVer, uint32_t firmware) { return FirmwareFrom(kNewerFirmware, camVer, firmware); }

// Gives 1 whenever the speed cannot be learned: bad camera number, missing function or failed
// query. IsochPayloadSize then picks its smallest payload.
uint32_t GetMaxSpeed1394(uint32_t cn) {
    if (cn >= kMaxCameras) return 1;
    auto fn = reinterpret_cast<Fw1394RecordFn>(DriverFunction("GetMaxSpeedBetweenDevices"));
    if (!fn) return 1;
    alignas(8) uint8_t query[kFwSpeedQueryBytes] = {};
    SetAt<uint32_t>(query, 0, 1);
    SetAt<uint32_t>(query, 4, 0);
    if (fn(nullptr, CP[cn].DeviceName, query) != 0) return 1;
    return GetAt<uint32_t>(query, kFwSpeedQueryResult);
}

uint32_t IsochPayloadSize(uint32_t cn, uint32_t speedSetting) {
    if (cn >= kMaxCameras) return kMinPacketPayload;
    uint32_t base = (speedSetting == 2 || speedSetting == 4) ? kStreamPayloadHigh : kStreamPayloadLow;
    // The slower of the bus and the factory setting counts. Setting 4 on a bus of speed 4 gives
    // 2,048; setting 2 on that bus gives m = 2 and 2,016; a bus speed of 1 gives 1,008 whatever
    // the setting.
    const uint32_t m = std::min(GetMaxSpeed1394(cn), HardAdjOf(CP[cn]).word[kHaIsochSpeed]);
    if (m < 3) base = std::min(base, kStreamPayloadS200);
    return m > 1 ? base : kMinPacketPayload;
}

// Size of the receive area for one transfer, which depends on the framing the host driver adds.
// For 65,536 bytes at payload 1,024, n is 64 and frameBytes 1,032: Unibrain or an unknown driver
// takes (64 + 32 + 12) x 1,032 = 111,456 bytes; with new firmware OHCI takes 1,040 x 64 + 64 =
// 66,624 and VAIO 66,080; older firmware on either takes 69 x 1,032 = 71,208.
uint32_t IsochBufferSize(uint32_t cn, uint32_t length, uint32_t frameBytes, uint32_t payload) {
    if (cn >= kMaxCameras || payload == 0) return 0;
    // In 64 bits: a transfer near 4 GB must not wrap to a small area.
    const uint64_t n = (uint64_t{length} + payload - 1) / payload;
    const uint64_t h = n / 2;
    const uint64_t fb = frameBytes;
    const uint32_t kind = HostDriverKind.load();
    uint64_t bytes;
    if (kind == kFwDriverNone || kind == kFwDriverUnibrain)
        bytes = (n + h + 12) * fb;
    else if (FwNewFirmware(CP[cn].CamVer, CP[cn].FirmwareVersion))
        bytes = kind == kFwDriverOhci ? (fb + 8) * n + 64 : n * fb + 32;
    else
        bytes = (n + 5) * fb;
    // A size that does not fit becomes 0xFFFFFFFF, which IsochReadGeneral refuses instead of
    // allocating too little.
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

// One isochronous transfer from start to end: set the source address, allocate driver resources,
// attach the receive area, listen, start the camera, wait, stop, unpack and free. InitFWCamera
// must have filled IsochState first, and the caller should hold its turn on the ring, because the
// address and length registers belong to the whole camera. It makes one attempt; repeating is left
// to IsochRead1394.
ErrCode IsochReadGeneral(uint32_t cn, uint8_t* dest, uint64_t address, uint32_t length, uint32_t imageSize) {
    if (cn >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "IsochReadGeneral");
    if (!dest) return LogErr(qv::kNullPointer, "IsochReadGeneral");
    CameraRecord& r = CP[cn];
    const uint32_t high = static_cast<uint32_t>(address >> 32) & 0xFFFFu;
    const uint32_t low = static_cast<uint32_t>(address);
    if (DebOn(0))
        Debprintf("\nIsochReadGeneral(%u,0x%p,0x%x:0x%x,%d,%d)", cn, static_cast<void*>(dest), high, low,
                  static_cast<int>(length), static_cast<int>(imageSize));
    ErrCode status = qv::kOk;
    Merge(status, WriteRegister(cn, kFwRegIsochLow, low));
    // Smaller cameras keep the 8,192 (0x2000) that InitFWCamera wrote, which is the high part of
    // camera memory.
    if (r.FBMSize > kLargeMemoryMB) Merge(status, WriteRegister(cn, kFwRegIsochHigh, high));

    const uint32_t speedWord = r.IsochState[0], payload = r.IsochState[1], channel = r.IsochState[2];
    Debprintf("\nIsochReadGeneral: isoch params: channel:%u, speed:%u, payload:%u", channel, speedWord, payload);
    // The 8 bytes are the CIP header in front of each packet's data: payload 1,024 gives 1,032.
    const uint32_t frameBytes = payload + 8;
    const uint32_t bufferSize = IsochBufferSize(cn, length, frameBytes, payload);
    // A record without a payload (a camera that never joined) cannot stream.
    if (payload == 0 || bufferSize == 0xFFFFFFFFu) return LogErr(qv::kIsochAllocate, "IsochReadGeneral");

    const uint32_t busSpeed = GetMaxSpeed1394(cn);
    // The bus speed is used as it is, except that a speed word of 1 on a bus of speed 4 asks for
    // 2.
    const uint32_t speed = speedWord == 1 && busSpeed == 4 ? 2 : busSpeed;

    auto allocate = reinterpret_cast<Fw1394RecordFn>(DriverFunction("IsochAllocateResources"));
    // Without the driver's call there is nothing to allocate, attach or free.
    if (!allocate) return LogErr(qv::kDllFunctionMissing, "IsochReadGeneral");
    // The block carries the request in and the answer out: the driver writes the resource handle
    // into it.
    alignas(8) uint8_t alloc[kFwAllocBytes] = {};
    SetAt<uint32_t>(alloc, 0, speed);
    SetAt<uint32_t>(alloc, 4, 1);
    SetAt<uint32_t>(alloc, 8, channel);
    SetAt<uint32_t>(alloc, 12, frameBytes);
    SetAt<uint32_t>(alloc, 16, 1);
    SetAt<uint32_t>(alloc, 20, bufferSize);
    SetAt<uint32_t>(alloc, 24, 0);
    const int32_t allocResult = allocate(nullptr, r.DeviceName, alloc);
    // Attach, listen, stop and the final free all name the resources by this handle.
    const uint64_t handle = GetAt<uint64_t>(alloc, kFwAllocHandle);
    Debprintf(
        "\nIsochReadGeneral: isochAllocateResources structure:\n0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x; "
        "function returned: 0x%x",
        1u, speed, static_cast<uint32_t>(handle), channel, bufferSize, frameBytes, 1u, 0u,
        static_cast<uint32_t>(allocResult));
    char text[256];
    if (allocResult != 0) {
        plat::Format(text, sizeof text,
                     "Error: %d (0x%x), while allocating resources for the isochronous image transfer ", allocResult,
                     static_cast<uint32_t>(allocResult));
        CommError(text);
        // The driver filled no handle: nothing to attach to and nothing to free.
        return LogErr(qv::kIsochAllocate, "IsochReadGeneral");
    }

    // From here on no path returns early, because the allocated resources must reach
    // IsochFreeResources at the end. Failures only set status and fall through.
    StreamRequests req;
    plat::HDEVICE device = nullptr;
    if (!req.Ready()) {
        status = qv::kNoMemory;
    } else if (!(device = plat::OpenDevice(r.DeviceName))) {
        status = qv::kCannotOpen1394Device;
    } else {
        const size_t blockBytes = size_t{bufferSize} + kFwAttachHeader + kFwAttachSlack;
        AlignedBlock block(blockBytes);
        if (!block.p) {
            status = qv::kNoMemory;
        } else {
            uint8_t* b = block.p;
            // Gives the whole block a known content, so that parts of the area the camera never
            // filled do not hold leftover heap data.
            std::memset(b, kFwAttachFill, blockBytes);
            SetAt<uint64_t>(b, 0, handle);
            SetAt<uint32_t>(b, 8, 1);
            // The flags need new firmware and an image size other than 4,096; otherwise the word
            // is 0.
            const bool flags = FwNewFirmware(r.CamVer, r.FirmwareVersion) && imageSize != kFlaglessImageSize;
            SetAt<uint32_t>(b, 20, flags ? kDescriptorFlags : 0);
            SetAt<uint32_t>(b, 24, bufferSize);
            SetAt<uint32_t>(b, 28, frameBytes);
            SetAt<uint32_t>(b, 32, FwNewerFirmware(r.CamVer, r.FirmwareVersion) ? kSynchNewer : kSynchOlder);
            SetAt<uint32_t>(b, 36, 0);
            SetAt<uint32_t>(b, 40, 0);
            SetAt<uint32_t>(b, 44, 1);
            SetAt<uint32_t>(b, 48, 1);
            const uint32_t attachBytes = bufferSize + kFwAttachHeader + 4;   // the header words and the area
            const bool attachedNow = plat::DeviceControl(device, kFwIoAttachBuffers, b, attachBytes, b,
                                                         attachBytes, nullptr, &req.attach);
            const uint32_t attachError = attachedNow ? 0 : plat::GetLastError();
            // A pending request is the normal case, as the driver completes the attach only when
            // the area is full. Any other error means that no buffer is attached.
            bool attached = attachedNow || attachError == plat::kDevErrorIoPending;
            if (!attached) {
                plat::Format(text, sizeof text, "Error %d (0x%x) during Attach Buffers", static_cast<int>(attachError),
                             attachError);
                CommError(text);
                status = qv::kIsochAttach;
            } else {
                uint8_t listen[kFwStreamRecordBytes] = {};
                SetAt<uint64_t>(listen, 0, handle);
                plat::DeviceControl(device, kFwIoListen, listen, sizeof listen, nullptr, 0, nullptr, &req.listen);
                // This write starts the camera, so it must come after attach and listen; packets
                // sent earlier would find no receiver.
                Merge(status, WriteRegister(cn, kFwRegIsochLength, length));
                if (!attachedNow) {
                    // The driver completes the attach once the area is full; a
                    // camera that sends nothing must not hold the caller.
                    const uint32_t bound = DataTimeOut(cn, length) + kFillWaitExtraMs;
                    if (!plat::GetDeviceResult(device, &req.attach, nullptr, bound)) {
                        const uint32_t e = plat::GetLastError();
                        plat::Format(text, sizeof text,
                                     "Error %d (0x%x) during GetOverlappedResult after ISOCH_LISTEN",
                                     static_cast<int>(e), e);
                        CommError(text);
                        status = qv::kIsochGetResult;
                        // Keeps the unpacker away from an area that was not completely received.
                        attached = false;
                    }
                }
            }
            // Stop is sent after a failed attach or a time-out too, before the device is closed.
            uint8_t stop[kFwStreamRecordBytes] = {};
            SetAt<uint64_t>(stop, 0, handle);
            plat::DeviceControl(device, kFwIoStop, stop, sizeof stop, nullptr, 0, nullptr, &req.stop);
            // Closing waits for the driver to give back every request, so the
            // receive area is ours again before it is read or freed.
            plat::CloseDevice(device);
            // Cleared so that the close further down does not close the device twice. That one
            // serves the path where the block could not be allocated.
            device = nullptr;

            // Only a negative status prevents unpacking. The area starts behind the attach header,
            // where the driver placed the packets.
            if (attached && status >= 0) {
                uint8_t* area = b + kFwAttachHeader;
                if (DebOn(0)) DebPrMem(area, bufferSize, "Unpacked image buffer");
                ErrCode unpack = qv::kOk;
                switch (HostDriverKind.load()) {
                    case kFwDriverUnibrain:
                        unpack = UnpackUnibrain(dest, area, bufferSize, frameBytes, length);
                        break;
                    case kFwDriverOhci:
                        unpack = UnPackOHCI(dest, area, bufferSize, frameBytes, length);
                        break;
                    case kFwDriverVaio:
                        unpack = UnpackVaio(dest, area, bufferSize, frameBytes, length);
                        break;
                    default:
                        // An unknown driver's framing cannot be removed, so the bytes are copied
                        // raw, framing included. The limit keeps the copy inside the allocated
                        // block.
                        std::memcpy(dest, area, std::min<uint64_t>(length, uint64_t{bufferSize} + kFwAttachSlack - 4));
                        break;
                }
                Merge(status, LogErr(unpack, "UnPackIsoch"));
            }
        }
    }
    if (device) plat::CloseDevice(device);

    auto release = reinterpret_cast<Fw1394FreeFn>(DriverFunction("IsochFreeResources"));
    // Comes after the device is closed, when no request uses the resources any more.
    const int32_t freed = release ? release(nullptr, r.DeviceName, handle) : qv::kDllFunctionMissing;
    if (freed != 0) {
        plat::Format(text, sizeof text, "Error: %d (0x%x), while freeing resources for the isochronous image transfer ",
                     freed, static_cast<uint32_t>(freed));
        CommError(text);
        // Replaces whatever status the transfer had, so a failed free hides an earlier error from
        // the caller; a missing free function counts as a failed free.
        status = qv::kIsochFree;
    }
    if (DebOn(0)) LogErr(status, "IsochReadGeneral");
    return status;
}

ErrCode IsochRead1394(uint32_t cn, uint8_t* dest, uint64_t address, uint32_t length, uint32_t imageSize) {
    if (cn >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "IsochRead1394");
    if (!dest) return LogErr(qv::kNullPointer, "IsochRead1394");
    ErrCode status = qv::kOk;
    // Each attempt takes a new place on the ring and gives it back, so other requests can run
    // between two attempts. Only kOk ends the loop early.
    for (uint32_t attempt = 1; attempt <= kIsochAttempts; ++attempt) {
        status = RingedTransfer(cn, dest, address, length, imageSize);
        if (status == qv::kOk) return status;
        // The reset follows the last attempt as well, so five failures pause 3 x 300 + 2 x 3,000 =
        // 6,900 ms in addition to the transfers themselves.
        ResetStream(cn, attempt <= kShortResetAttempts ? kShortResetPauseMs : kLongResetPauseMs);
    }
    // With error boxes enabled one more reset adds 1,000 ms.
    if (EnableDllMessages.load() & kMsgErrorBoxes) ResetStream(cn, kFinalResetPauseMs);
    return LogErr(status, "IsochRead1394");
}

ErrCode IsochRead1394MaxBlock(uint32_t cn, uint8_t* dest, uint64_t address, uint32_t length) {
    if (length == 0) return qv::kOk;
    if (cn >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "IsochRead1394MaxBlock");
    if (!dest) return LogErr(qv::kNullPointer, "IsochRead1394MaxBlock");
    ErrCode status = qv::kOk;
    uint64_t at = address & kFwAddressMask;
    // The counter has 64 bits because it grows by whole pieces: near 4 GB a 32-bit one would wrap
    // below length and the loop would not end.
    for (uint64_t done = 0; done < length; done += kFwMaxBlockPiece) {
        const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(length - done, kFwMaxBlockPiece));
        // A failed piece does not stop the rest, so on an error dest may hold good data around a
        // gap. The last argument is the full piece size even for a shorter last piece; it only
        // decides the descriptor flags.
        Merge(status, IsochRead1394(cn, dest + done, at, piece, kFwMaxBlockPiece));
        at = FwAdvance(at, kFwMaxBlockPiece);
    }
    return LogErr(status, "IsochRead1394MaxBlock");
}

// Brings a camera into the state that transfers and previews expect. A failed register write does
// not stop the sequence; its error is merged into the result and the remaining steps still run.
ErrCode InitFWCamera(uint32_t cn) {
    if (cn >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "InitFWCamera");
    if (DebOn(0)) Debprintf("\nInitFWCamera(%u)", cn);
    CameraRecord& r = CP[cn];
    ErrCode status = qv::kOk;
    // Without the node query the camera keeps the channel it had.
    uint32_t channel = r.IsochState[2];
    if (auto node = reinterpret_cast<Fw1394RecordFn>(DriverFunction("Get1394AddressFromDeviceObject"))) {
        alignas(8) uint8_t query[kFwNodeQueryBytes] = {};
        // The driver's answer is its own error number, not a status: a
        // failed query keeps the channel as well.
        if (node(nullptr, r.DeviceName, query) == 0) channel = GetAt<uint16_t>(query, kFwNodeQueryResult) & 0x3F;
    }
    Merge(status, WriteRegister(cn, kFwRegSetUpWord, 1));
    Merge(status, WriteRegister(cn, kFwRegStreamChannel, channel));
    Merge(status, WriteRegister(cn, kFwRegPreviewEnable, 0));
    // Must agree with the register just written: with 0 here, the next WaitPreviewAvailable
    // switches the preview on again.
    SetPreviewState(cn, 0);

    Time64 now{3, 0};
    Merge(status, QvGetCameraTime(cn, &now));
    // The difference is worked out for the time read from the camera.
    Merge(status, WriteRegister(cn, kFwRegTimeZone, static_cast<uint32_t>(QvfGetTimeZoneDiffLT(now.seconds))));

    const uint32_t cfa = GetAt<uint32_t>(SetupOf(r).bytes, kSetupCfa);
    Merge(status, WriteRegister(cn, kFwRegColourFilter, cfa));
    r.CfaCode = cfa;

    const uint32_t speedSetting = HardAdjOf(r).word[kHaIsochSpeed];
    // The camera gets both the factory speed setting and the payload derived from it, which also
    // respects the real bus speed.
    const uint32_t payload = IsochPayloadSize(cn, speedSetting);
    Merge(status, WriteRegister(cn, kFwRegStreamPayload, payload));
    Merge(status, WriteRegister(cn, kFwRegStreamSpeed, speedSetting));
    // Cameras of up to 4,096 MB rely on this value, since IsochReadGeneral does not write the high
    // register for them.
    Merge(status, WriteRegister(cn, kFwRegIsochHigh, kHighRegisterAtSetUp));

    // Stored even if some writes above failed; IsochReadGeneral reads these three words for its
    // driver request and its packet size.
    r.IsochState[0] = speedSetting;
    r.IsochState[2] = channel;
    // The payload the camera streams with, so that the unpackers step by the
    // camera's packets.
    r.IsochState[1] = payload;
    return LogErr(status, "InitFWCamera");
}

// Asks for a new preview image and returns without waiting; WaitPreviewAvailable polls the same
// register until it reads 0.
ErrCode RequestPreview(uint32_t cn) {
    if (cn >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "RequestPreview");
    return LogErr(WriteRegister(cn, kFwRegBusy, 1), "RequestPreview");
}

// Waits until the camera has finished its preview image, then reads the image's address. The first
// call after InitFWCamera also switches the preview on and requests an image; later calls only
// wait, so RequestPreview must come before them to get a new one.
ErrCode WaitPreviewAvailable(uint32_t cn, uint32_t* pAddrLow, uint32_t* pAddrHigh) {
    if (cn >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "WaitPreviewAvailable");
    const uint32_t start = FwTickMs();
    ErrCode status = qv::kOk;
    if (PreviewState(cn) == 0) {
        Merge(status, WriteRegister(cn, kFwRegPreviewEnable, 1));
        Merge(status, WriteRegister(cn, kFwRegBusy, 1));
        // Gives the camera time to start before the first poll; this pause counts towards the
        // time-out, as start was taken earlier.
        FwPause(kPreviewSettleMs);
        SetPreviewState(cn, 1);
    }
    uint32_t busy = 0;
    Merge(status, ReadRegister(cn, kFwRegBusy, &busy));
    // A failed read leaves busy unchanged. If the first read fails, busy stays 0 and the loop is
    // skipped with the error in status; if a later one fails, polling goes on until an answer or
    // the time-out.
    while (busy != 0) {
        FwPause(kPreviewPollMs);
        Merge(status, ReadRegister(cn, kFwRegBusy, &busy));
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms. The check follows the read, so an answer that comes too late is still a
        // time-out.
        if (FwTickMs() - start > kFwPreviewWaitMs) return LogErr(qv::kImageTransferTimeout, "WaitPreviewAvailable");
    }
    // A null pAddrLow means that the caller only wants to wait; pAddrHigh is then left untouched.
    if (!pAddrLow) return status;
    Merge(status, ReadRegister(cn, kFwRegPreviewLow, pAddrLow));
    if (pAddrHigh) {
        *pAddrHigh = 0;
        // Smaller cameras have no high part to read, so the caller gets 0.
        if (CP[cn].FBMSize > kLargeMemoryMB) Merge(status, ReadRegister(cn, kFwRegPreviewHigh, pAddrHigh));
    }
    return status;
}
