#include "transport/tengig.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "QvInt.h"
#include "core/camera_record.h"
#include "diag/debug_log.h"
#include "diag/not_built.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/module.h"
#include "platform/named_objects.h"
#include "platform/net_adapters.h"
#include "platform/packet_capture.h"
#include "platform/semaphore.h"
#include "transport/cmd_timeouts.h"
#include "transport/image_queue.h"
#include "transport/qv10g_codes.h"

uint32_t Qv10gPresent;
uint32_t HavePacketDll;

namespace {

constexpr uint32_t kFirstTenGigFirmware = 567;
constexpr size_t kPacketBufferBytes = 5000000;
constexpr uint32_t kMaxAdapters = 10;
constexpr uint16_t kEtherType = 0x88B7;
constexpr uint32_t kFrameHeaderBytes = 32;   // image bytes start here
constexpr uint32_t kSequenceRestart = 0x200;
constexpr uint32_t kSequenceBefore = 0x1FF;
constexpr uint32_t kFlushMs = 1000;
constexpr uint32_t kP12LCompression = 1024;

// One adapter of the packet path: its frame source and the batch being
// walked. Receives on it are serialised by its lock, so that two cameras on
// one adapter never share a batch.
struct PacketAdapter {
    std::shared_ptr<plat::PacketSource> source;
    std::vector<uint8_t> buffer;
    size_t length = 0, position = 0;   // the current batch
    std::mutex mu;
    uint8_t mac[6] = {};
    uint32_t ip = 0;                   // host order
};

constexpr uint64_t kGigabit = 1000000000;
// A 32-bit speed in bits/s wraps 10 Gb/s to this value.
constexpr uint64_t kWrappedTenGigabit = 1410065408;
constexpr uint64_t kTenGigabit = 10000000000;

uint64_t NormalisedLinkSpeed(uint64_t bitsPerSecond) {
    return bitsPerSecond == kWrappedTenGigabit ? kTenGigabit : bitsPerSecond;
}

// An adapter found at start-up.
struct TenGigEntry {
    uint32_t ifIndex = 0;
    uint8_t mac[6] = {};
    uint32_t ip = 0;   // host order: its first IPv4 address
    std::string name;
    // Shared with the other processes using the adapter: the event tells
    // that another one opened it, the mutex keeps their reads apart.
    std::shared_ptr<plat::NamedEvent> event;
    std::shared_ptr<plat::NamedMutex> mutex;
    // Cameras of this process bound to the adapter through the driver.
    std::atomic<uint32_t> boundCameras{0};
};

void OpenSharingObjects(TenGigEntry& e) {
    char name[64];
    std::snprintf(name, sizeof name, "Global\\Qv10gNetInterfacesEvent-%d", static_cast<int>(e.ifIndex));
    bool existed = false;
    e.event = plat::NamedEvent::Open(name, &existed);
    if (e.event && existed) e.event->Set();
    std::snprintf(name, sizeof name, "Global\\Qv10gNetInterfacesMutex-%d", static_cast<int>(e.ifIndex));
    e.mutex = plat::NamedMutex::Open(name);
}

std::mutex gTableMu;
// Entries stay where they are while cameras point at them.
std::vector<std::unique_ptr<TenGigEntry>> gEntries;
std::unique_ptr<PacketAdapter> gAdapters[kMaxAdapters];
// The camera's own hardware address, once known: only its frames are taken.
uint8_t gCameraMac[kMaxCameras][6];

PacketAdapter* AdapterOf(uint32_t cn) { return static_cast<PacketAdapter*>(CP[cn].PacketAdapter); }

bool MacSet(const uint8_t* m) { return std::any_of(m, m + 6, [](uint8_t b) { return b != 0; }); }

// The header's width (none when negative) and rows, top-down or bottom-up.
std::pair<uint64_t, uint64_t> ImageSize(const IH& ih) {
    return {ih.biWidth > 0 ? static_cast<uint64_t>(ih.biWidth) : 0,
            static_cast<uint64_t>(ih.biHeight < 0 ? -int64_t{ih.biHeight} : int64_t{ih.biHeight})};
}

uint64_t RowBytes(const IH* ih, uint64_t width) {
    // P12L rows are 12 bits a pixel whatever the header's sample size.
    if (ih->biCompression == kP12LCompression) return width * 3 / 2;
    const uint64_t b = QvfIs16BitDIB(ih) ? 2 : 1;
    return width * b * 5 / 8;
}

// Cameras on the adapter's address take it. Only a camera whose hardware
// address is known is linked: the walk takes its frames and no other
// camera's on the same adapter.
void LinkCameras(PacketAdapter& a) {
    for (uint32_t cn = 0; cn < kMaxCameras; ++cn) {
        CameraRecord& r = CP[cn];
        if (!IsNetworkKind(r.CameraKind) || r.PacketAdapter) continue;
        if (ntohl(r.LocalIP.sin_addr.s_addr) != a.ip) continue;
        if (!MacSet(gCameraMac[cn]) &&
            !plat::ResolveNeighbour(ntohl(r.CamIpAddr.sin_addr.s_addr), a.ip, gCameraMac[cn])) {
            std::memset(gCameraMac[cn], 0, 6);
            if (DebOn(0)) Debprintf("\nQv10g : ARP failed for camera number %d.", static_cast<int>(cn));
            continue;
        }
        std::memcpy(r.AdapterMac, a.mac, sizeof r.AdapterMac);
        r.PacketAdapter = &a;
        r.PacketPacket = a.buffer.data();
    }
}

// ---- the maker's driver ----

constexpr char kQv10gLibrary[] = "Qv10g.dll";
constexpr char kQv10gDevice[] = "\\\\.\\Qv10g";
constexpr uint32_t kDriverSlots = 12;          // the ring's 11 slots and the flash slot
constexpr uint32_t kDriverAnswerMs = 5000;     // a control the driver leaves pending
constexpr uint32_t kCancelWaitMs = 5000;       // a cancelled read still to complete
constexpr uint64_t kLargestDeviceRead = 0xFFFFFFFFu - kQv10gTrailerBytes;
// Caller sizes from here on are the unbounded marker, or what resumed
// attempts leave of it: they say nothing about the buffer.
constexpr uint64_t kUnknownCallerBytes = 0x80000000u;
// Staging areas larger than this are given back after their read.
constexpr uint64_t kKeptStagingBytes = 256u << 20;

// The service runs while its library is loaded.
HMODULE gQv10gService = nullptr;

// Devices bound to cameras, with their entries: a record filled again
// without its removal (a camera added once more in its record) loses its
// device, which the next bind then closes.
struct BoundDevice {
    plat::HDEVICE device;
    TenGigEntry* entry;
};
std::vector<BoundDevice> gBoundDevices;   // under gTableMu

// One driver read of an image-request slot. It reads into its own staging
// area, which holds the image bytes and the trailer after them, so the
// driver never writes past the caller's buffer and only image bytes reach
// it. Kept in the slot's overlapped block, so it moves with the record.
struct DriverRead {
    plat::DeviceRequest request;
    HANDLE event = nullptr;   // set while a read is out on the slot
    std::unique_ptr<uint8_t[]> staging;
    uint64_t capacity = 0;
    uint64_t length = 0;      // bytes the read was queued for, trailer included
    plat::NamedMutex* held = nullptr;   // the adapter mutex this read took
};

plat::HDEVICE DeviceOf(uint32_t cn) {
    if (cn >= kMaxCameras) return nullptr;
    const intptr_t d = CP[cn].DriverDevice;
    return d == 0 || d == -1 ? nullptr : reinterpret_cast<plat::HDEVICE>(d);
}

TenGigEntry* EntryOf(uint32_t cn) { return static_cast<TenGigEntry*>(CP[cn].AdapterEntry); }

DriverRead* SlotRead(uint32_t cn, uint32_t slot) {
    if (cn >= kMaxCameras || slot >= kDriverSlots) return nullptr;
    uintptr_t p = 0;
    std::memcpy(&p, &CP[cn].Overlapped[slot].internal[0], sizeof p);
    return reinterpret_cast<DriverRead*>(p);
}

void SetSlotRead(uint32_t cn, uint32_t slot, DriverRead* d) {
    const auto p = reinterpret_cast<uintptr_t>(d);
    std::memset(&CP[cn].Overlapped[slot], 0, sizeof CP[cn].Overlapped[slot]);
    std::memcpy(&CP[cn].Overlapped[slot].internal[0], &p, sizeof p);
}

// A control request, waited for within a bound when the driver leaves it
// pending.
bool DriverControl(plat::HDEVICE dev, uint32_t code, const void* in, uint32_t inBytes, void* out, uint32_t outBytes,
                   uint32_t* returned) {
    plat::DeviceRequest request;
    if (plat::DeviceControl(dev, code, in, inBytes, out, outBytes, returned, &request)) return true;
    if (plat::GetLastError() != plat::kDevErrorIoPending) return false;
    if (plat::GetDeviceResult(dev, &request, returned, kDriverAnswerMs)) return true;
    if (plat::GetLastError() == plat::kDevErrorIoIncomplete) {
        // The request must not outlive its record: the close ends it.
        plat::CancelDevice(dev);
        plat::GetDeviceResult(dev, &request, nullptr, kCancelWaitMs);
    }
    return false;
}

// The service is running when its library loads; the device's version
// answer shows that the driver is there.
bool StartQv10gDriver() {
    HMODULE service = plat::LoadLibrary(kQv10gLibrary);
    if (!service) return false;
    plat::HDEVICE dev = plat::OpenDevice(kQv10gDevice);
    uint32_t version = 0, got = 0;
    const bool answered = dev && DriverControl(dev, kQv10gIoVersion, nullptr, 0, &version, sizeof version, &got) &&
                          got == sizeof version;
    plat::CloseDevice(dev);
    if (!answered) {
        plat::FreeLibrary(service);
        return false;
    }
    if (DebOn(0))
        Debprintf("\nQv10g installed Qv10g driver version %d.%d.%d.0", static_cast<int>(version >> 24),
                  static_cast<int>((version >> 16) & 0xFF), static_cast<int>(version & 0xFFFF));
    gQv10gService = service;
    Qv10gPresent = 1;
    return true;
}

// Nothing runs on this system that a stop would end: the library goes.
void StopQv10gService() {
    if (!gQv10gService) return;
    if (DebOn(0)) Debprintf("\nQv10g service stop: nothing to stop.");
    plat::FreeLibrary(gQv10gService);
    gQv10gService = nullptr;
}

// Closes the bound devices no record holds any more (gTableMu held).
void CloseOrphanDevices() {
    std::erase_if(gBoundDevices, [](const BoundDevice& b) {
        for (uint32_t cn = 0; cn < kMaxCameras; ++cn)
            if (DeviceOf(cn) == b.device) return false;
        plat::CloseDevice(b.device);
        b.entry->boundCameras.fetch_sub(1);
        return true;
    });
}

// Binds the camera to the driver on the adapter of its local address, when
// it speaks to the library over its 10-Gigabit address.
void BindToDriver(uint32_t cn) {
    CameraRecord& r = CP[cn];
    if (DeviceOf(cn)) return;
    const uint32_t camIp = ntohl(r.CamIpAddr.sin_addr.s_addr);
    const uint32_t local = ntohl(r.LocalIP.sin_addr.s_addr);
    std::lock_guard lock(gTableMu);
    CloseOrphanDevices();
    if (r.Cam10gIp == 0 || r.Cam10gIp != camIp) return;
    for (const auto& e : gEntries) {
        if (e->ip != local) continue;
        plat::HDEVICE dev = plat::OpenDevice(kQv10gDevice);
        if (!dev) {
            if (DebOn(0))
                Debprintf("\nQv10g : Link failed between the adapter with IfIndex %d and camera number %d.",
                          static_cast<int>(e->ifIndex), static_cast<int>(cn));
            continue;
        }
        // Only this camera's frames are delivered, so its address must be known.
        uint8_t mac[6] = {};
        if (!plat::ResolveNeighbour(camIp, local, mac)) {
            if (DebOn(0)) Debprintf("\nQv10g : ARP failed for camera number %d.", static_cast<int>(cn));
            plat::CloseDevice(dev);
            r.DriverDevice = -1;
            continue;
        }
        uint8_t bind[10];
        std::memcpy(bind, &e->ifIndex, 4);
        std::memcpy(bind + 4, mac, 6);
        if (DriverControl(dev, kQv10gIoBind, bind, sizeof bind, nullptr, 0, nullptr)) {
            r.DriverDevice = reinterpret_cast<intptr_t>(dev);
            r.AdapterEntry = e.get();
            std::memcpy(r.AdapterMac, e->mac, sizeof r.AdapterMac);
            e->boundCameras.fetch_add(1);
            gBoundDevices.push_back({dev, e.get()});
            if (DebOn(0))
                Debprintf("\nQv10g : The adapter with IfIndex %d was linked with the camera number %d.",
                          static_cast<int>(e->ifIndex), static_cast<int>(cn));
            return;
        }
        if (DebOn(0))
            Debprintf("\nQv10g : Link failed between the adapter with IfIndex %d and camera number %d.",
                      static_cast<int>(e->ifIndex), static_cast<int>(cn));
        plat::CloseDevice(dev);
        r.DriverDevice = -1;
    }
}

// The image bytes a read of count images may bring: the request's largest
// transfer (full sensor images of 16-bit samples, more than any packed
// transfer or clipped camera row needs). Without the sensor size only a
// caller's size that is known bounds it. 0: no read can be queued.
uint64_t DriverReadLength(uint32_t cn, uint32_t count, uint64_t bytes) {
    const Capabilities& caps = CP[cn].Caps;
    const unsigned __int128 largest = static_cast<unsigned __int128>(caps.xmax) * caps.ymax * 2 * count;
    uint64_t length = largest > 0 ? static_cast<uint64_t>(std::min<unsigned __int128>(largest, ~uint64_t{0}))
                                  : (bytes < kUnknownCallerBytes ? bytes : 0);
    return length <= kLargestDeviceRead ? length : 0;
}

// Ends the slot's read: its event closed, its mutex released, a large
// staging area given back.
void ClearDriverRead(DriverRead& d) {
    if (d.event) plat::CloseHandle(d.event);
    d.event = nullptr;
    d.request = plat::DeviceRequest{};
    if (d.held) d.held->Release();
    d.held = nullptr;
    if (d.capacity > kKeptStagingBytes) {
        d.staging.reset();
        d.capacity = 0;
    }
}

// Whether the slot's read is over: done, failed or cancelled. Only a read
// still pending says "incomplete".
bool DriverReadEnded(plat::HDEVICE dev, DriverRead& d) {
    return plat::GetDeviceResult(dev, &d.request, nullptr, 0) || plat::GetLastError() != plat::kDevErrorIoIncomplete;
}

// Cancels the slot's read and takes what it received (into *got, when
// given). A read that had already ended ("not found") brings nothing. false
// when the read is still out after the bound: its staging area stays with
// the slot, which takes no other read until the read ends or the device
// closes.
bool CancelDriverRead(uint32_t cn, DriverRead& d, uint32_t* got = nullptr) {
    if (got) *got = 0;
    plat::HDEVICE dev = DeviceOf(cn);
    if (!dev) return true;
    if (DriverReadEnded(dev, d)) {
        if (DebOn(0)) Debprintf("\nQv10g Cancel error: read not found.");
        return true;
    }
    uint32_t bytes = 0;
    plat::CancelDevice(dev);
    if (!plat::GetDeviceResult(dev, &d.request, &bytes, kCancelWaitMs) &&
        plat::GetLastError() == plat::kDevErrorIoIncomplete) {
        if (d.held) d.held->Release();
        d.held = nullptr;
        return false;
    }
    if (got) *got = bytes;
    return true;
}

uint32_t QueueDriverRead(uint32_t cn, uint32_t slot, uint32_t count, void* buffer, uint64_t bytes) {
    if (bytes == 0) {
        if (DebOn(0)) Debprintf("\nQv10g read request for 0 bytes with the camera number %d.", static_cast<int>(cn));
        return 0;
    }
    if (count == 0) {
        if (DebOn(0)) Debprintf("\nQv10g read request for 0 images with the camera number %d.", static_cast<int>(cn));
        return 0;
    }
    if (slot >= kDriverSlots || !buffer) return 0;
    DriverRead* d = SlotRead(cn, slot);
    if (d && d->event) {
        // A cancelled read the driver ended only after the wait frees its
        // slot now; one still out keeps it.
        if (!DriverReadEnded(DeviceOf(cn), *d)) {
            if (DebOn(0))
                Debprintf("\nQv10g wrong queue implementation for read request index %d with the camera number %d.",
                          static_cast<int>(slot), static_cast<int>(cn));
            return 0;
        }
        ClearDriverRead(*d);
    }
    const uint64_t length = DriverReadLength(cn, count, bytes);
    if (length == 0) return 0;
    if (!d) {
        d = new (std::nothrow) DriverRead;
        if (!d) return 0;
        SetSlotRead(cn, slot, d);
    }
    TenGigEntry* e = EntryOf(cn);
    if (e->boundCameras.load() >= 2 || (e->event && e->event->IsSet())) {
        if (DebOn(0))
            Debprintf("\nQv10g Multiple cameras or applications detected for IfIndex %d, waiting for mutex.",
                      static_cast<int>(e->ifIndex));
        // Waited for no longer than the read itself may take: then the
        // transfer takes the data socket.
        if (!e->mutex) return 0;
        const plat::WaitResult w = e->mutex->Acquire(DataTimeOut(cn, std::min(bytes, length)));
        if (w != plat::WaitResult::Signaled && w != plat::WaitResult::Abandoned) return 0;
        d->held = e->mutex.get();
    }
    const uint64_t total = length + kQv10gTrailerBytes;
    if (d->capacity < total) {
        d->staging.reset(new (std::nothrow) uint8_t[total]);
        d->capacity = d->staging ? total : 0;
    }
    d->event = d->staging ? plat::CreateEvent(true, false) : nullptr;
    if (!d->event) {
        ClearDriverRead(*d);
        return 0;
    }
    d->request = plat::DeviceRequest{};
    d->request.event = d->event;
    d->length = total;
    const uint64_t offset = count;   // the image count, high part 0
    if (!plat::DeviceControl(DeviceOf(cn), plat::kDeviceRead, &offset, sizeof offset, d->staging.get(),
                             static_cast<uint32_t>(total), nullptr, &d->request) &&
        plat::GetLastError() == plat::kDevErrorIoPending)
        return 1;
    // Done at once or failed: the transfer takes the data socket.
    ClearDriverRead(*d);
    return 0;
}

// Row bytes of the driver path's packed rows: P12L 3/2 bytes a pixel, P10 5/4.
uint64_t DriverRowBytes(const IH& ih, uint64_t width) {
    return ih.biCompression == kP12LCompression ? width * 3 / 2 : width * 10 / 8;
}

uint32_t Be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

ErrCode ReadDriverData(uint32_t cn, const IH& ih, uint32_t camWidth, uint32_t slot, ImageRange* range,
                       uint32_t timeoutMs, uint32_t ssrc, uint64_t bytes, uint8_t* buffer) {
    CameraRecord& r = CP[cn];
    const uint32_t count = range->Cnt;
    range->Cnt = 0;
    DriverRead* d = SlotRead(cn, slot);
    plat::HDEVICE dev = DeviceOf(cn);
    const bool queued = d && d->event && dev;
    if (count == 0 && !queued) return qv::kOk;   // nothing asked, nothing received
    if (!queued) return qv::kTenGigLost;
    r.Transfers10g += 1;
    ErrCode status = qv::kOk;
    uint32_t got = 0;
    bool completed = true, finished = true;
    if (!plat::GetDeviceResult(dev, &d->request, &got, timeoutMs) &&
        plat::GetLastError() == plat::kDevErrorIoIncomplete) {
        status = qv::kTenGigLost;
        r.LostPackets10g += 1;
        if (DebOn(0)) Debprintf("\nQv10g ReadFile timeout for camera number %d.", static_cast<int>(cn));
        completed = false;
        finished = CancelDriverRead(cn, *d, &got);
    }
    got = static_cast<uint32_t>(std::min<uint64_t>(got, d->length));
    const uint8_t* data = d->staging.get();
    uint64_t imageBytes = got;
    if (got >= kQv10gTrailerBytes) {
        imageBytes = got - kQv10gTrailerBytes;
        const uint32_t trailer = Be32(data + imageBytes);
        if (ssrc != 0 && trailer != ssrc) {
            if (DebOn(0))
                Debprintf("\nQv10g ReadFile wrong ssrc: expected %d received %d.", static_cast<int>(ssrc),
                          static_cast<int>(trailer));
            if (status >= 0) r.LostPackets10g += 1;
            status = qv::kTenGigLost;
            imageBytes = 0;
        }
    }
    // Rows clipped only when the camera sends wider rows than the header.
    const auto [width, height] = ImageSize(ih);
    const bool clip = width < camWidth;
    const uint64_t o = DriverRowBytes(ih, width), c = DriverRowBytes(ih, camWidth);
    const uint64_t expected = clip ? uint64_t{count} * height * c : bytes;
    const uint64_t perImage = count == 0 ? 0 : clip ? height * c : bytes / count;
    if (completed && status >= 0 && imageBytes != expected) {
        if (DebOn(0))
            Debprintf("\nQv10g ReadFile not completed for camera %d, expected %d received %d.", static_cast<int>(cn),
                      static_cast<int>(expected), static_cast<int>(imageBytes));
        r.LostPackets10g += 1;
        status = qv::kTenGigLost;
    }
    uint64_t images = perImage ? std::min(imageBytes, expected) / perImage : 0;
    // Only whole images reach the caller, never past the bytes it gave.
    if (clip) {
        const uint64_t outImage = height * o;
        if (outImage) images = std::min(images, bytes / outImage);
        const uint64_t margin = (c - o) / 2;
        for (uint64_t row = 0; row < images * height; ++row)
            std::memcpy(buffer + row * o, data + row * c + margin, static_cast<size_t>(o));
    } else if (images) {
        std::memcpy(buffer, data, static_cast<size_t>(images * perImage));
    }
    range->Cnt = static_cast<uint32_t>(images);
    if (finished) ClearDriverRead(*d);
    return status;
}

}  // namespace

namespace {

// What the adapter's driver says of itself, and its receive counters: the
// figures to look at when frames go missing.
void LogAdapterDriverInfo(const std::string& name) {
    plat::AdapterDriverInfo d;
    if (!plat::GetAdapterDriverInfo(name, &d)) return;
    Debprintf("\nQv10g : adapter %s driver %s version %s firmware %s bus %s, MTU %u, receive ring %u of %u.",
              name.c_str(), d.driver.c_str(), d.version.c_str(), d.firmware.c_str(), d.bus.c_str(), d.mtu, d.rxRing,
              d.rxRingMax);
}

void LogAdapterErrors(const std::string& name) {
    plat::AdapterCounters c;
    if (!plat::GetAdapterCounters(name, &c)) return;
    Debprintf("\nQv10g : adapter %s received %llu frames (%llu bytes), errors %llu, dropped %llu, overruns %llu, "
              "FIFO errors %llu, missed %llu, CRC errors %llu.",
              name.c_str(), static_cast<unsigned long long>(c.packets), static_cast<unsigned long long>(c.bytes),
              static_cast<unsigned long long>(c.errors), static_cast<unsigned long long>(c.dropped),
              static_cast<unsigned long long>(c.overruns), static_cast<unsigned long long>(c.fifo),
              static_cast<unsigned long long>(c.missed), static_cast<unsigned long long>(c.crc));
}

}  // namespace

// Adapters faster than 1 Gb/s with an IPv4 address, found at start-up; each
// becomes a packet-path adapter when its frame source opens.
void Init10g() {
    Close10g();
    std::vector<std::unique_ptr<TenGigEntry>> entries;
    const std::vector<plat::NetAdapter> adapters = plat::ListNetAdapters();
    if (adapters.empty() && DebOn(0)) Debprintf("Unable to retrieve the list of the adapters!\n");
    for (const plat::NetAdapter& a : adapters) {
        if (entries.size() >= kMaxAdapters) break;
        if (!a.hasMac || a.ipv4.empty()) continue;
        if (NormalisedLinkSpeed(a.linkBitsPerSecond) <= kGigabit) continue;
        auto e = std::make_unique<TenGigEntry>();
        e->ifIndex = a.ifIndex;
        std::memcpy(e->mac, a.mac, 6);
        e->ip = a.ipv4.front();
        e->name = a.name;
        OpenSharingObjects(*e);
        if (DebOn(0))
            Debprintf("\nQv10g : 10g adapter present with address %d.%d.%d.%d, ifIndex %d, name %s.",
                      static_cast<int>(e->ip >> 24), static_cast<int>((e->ip >> 16) & 0xFF),
                      static_cast<int>((e->ip >> 8) & 0xFF), static_cast<int>(e->ip & 0xFF),
                      static_cast<int>(e->ifIndex), e->name.c_str());
        if (DebOn(0)) {
            LogAdapterDriverInfo(e->name);
            LogAdapterErrors(e->name);
        }
        entries.push_back(std::move(e));
    }
    const bool any = !entries.empty();
    {
        std::lock_guard lock(gTableMu);
        gEntries = std::move(entries);
    }
    if (any && StartQv10gDriver()) return;
    // The maker's driver is not found on this system: the packet path.
    (void)TenGigEthOpen();
}

ErrCode TenGigEthOpen() {
    struct Candidate {
        std::string name;
        uint32_t ifIndex, ip;
        uint8_t mac[6];
    };
    std::vector<Candidate> candidates;
    {
        std::lock_guard lock(gTableMu);
        for (const auto& e : gEntries) {
            // Adapters already open stay as they are, under their cameras' reads.
            if (std::any_of(std::begin(gAdapters), std::end(gAdapters), [&](const auto& a) {
                    return a && a->ip == e->ip && std::memcmp(a->mac, e->mac, 6) == 0;
                }))
                continue;
            Candidate c{e->name, e->ifIndex, e->ip, {}};
            std::memcpy(c.mac, e->mac, 6);
            candidates.push_back(c);
        }
    }
    ErrCode status = qv::kOk;
    for (const Candidate& e : candidates) {
        std::shared_ptr<plat::PacketSource> source = plat::OpenPacketSource(e.name, e.ifIndex, kEtherType);
        if (!source) {
            const plat::PacketOpenFailure why = plat::LastPacketOpenFailure();
            if (DebOn(0)) {
                if (why.stage == plat::PacketOpenStage::kFilter)
                    Debprintf("Failed to set kernel level packet filter to 0x88b7 protocol.\n");
                else if (why.stage == plat::PacketOpenStage::kKernelBuffer)
                    Debprintf("Unable to set the kernel buffer! kernelBufferSize = %d\n", 0x20000000);
                else
                    Debprintf("Unable to open the 10g network adapter, Error Code : %lx\n",
                              static_cast<unsigned long>(why.error));
            }
            break;
        }
        if (AddPacketAdapter(std::move(source), e.mac, e.ip) < 0) status = qv::kNoMemory;
    }
    return status;
}

void TenGigEthClose() {
    std::lock_guard lock(gTableMu);
    for (uint32_t cn = 0; cn < kMaxCameras; ++cn) {
        CP[cn].PacketAdapter = nullptr;
        CP[cn].PacketPacket = nullptr;
    }
    for (auto& a : gAdapters) a.reset();
}

bool TenGigAdapterShared(uint32_t index) {
    std::lock_guard lock(gTableMu);
    return index < gEntries.size() && gEntries[index]->event && gEntries[index]->event->IsSet();
}

uint32_t TenGigAdapterCount() {
    std::lock_guard lock(gTableMu);
    return static_cast<uint32_t>(gEntries.size());
}

bool TenGigAdapterAt(uint32_t index, TenGigAdapterInfo* info) {
    std::lock_guard lock(gTableMu);
    if (!info || index >= gEntries.size()) return false;
    const TenGigEntry& e = *gEntries[index];
    info->ifIndex = e.ifIndex;
    std::memcpy(info->mac, e.mac, 6);
    info->ipv4 = e.ip;
    info->name = e.name;
    info->boundCameras = e.boundCameras.load();
    return true;
}

void Close10g() {
    // No camera keeps a device or an entry that goes now.
    for (uint32_t cn = 0; cn < kMaxCameras; ++cn)
        if (DeviceOf(cn)) Unbind10g(cn);
    {
        std::lock_guard lock(gTableMu);
        CloseOrphanDevices();
    }
    StopQv10gService();
    TenGigEthClose();
    std::lock_guard lock(gTableMu);
    if (DebOn(0))
        for (const auto& e : gEntries) LogAdapterErrors(e->name);
    for (uint32_t cn = 0; cn < kMaxCameras; ++cn) std::memset(gCameraMac[cn], 0, 6);
    gEntries.clear();
    Qv10gPresent = 0;
    HavePacketDll = 0;
}

int32_t AddPacketAdapter(std::shared_ptr<plat::PacketSource> source, const uint8_t mac[6], uint32_t ipv4) {
    std::lock_guard lock(gTableMu);
    for (uint32_t i = 0; i < kMaxAdapters; ++i) {
        if (gAdapters[i]) continue;
        auto a = std::make_unique<PacketAdapter>();
        a->source = std::move(source);
        try {
            a->buffer.assign(kPacketBufferBytes, 0);
        } catch (const std::bad_alloc&) {
            return -1;   // the adapter is left out
        }
        std::memcpy(a->mac, mac, 6);
        a->ip = ipv4;
        LinkCameras(*a);
        gAdapters[i] = std::move(a);
        HavePacketDll = 1;
        return static_cast<int32_t>(i);
    }
    return -1;
}

void SetCameraMac10g(uint32_t cn, const uint8_t mac[6]) {
    if (cn >= kMaxCameras || !mac) return;
    std::lock_guard lock(gTableMu);
    std::memcpy(gCameraMac[cn], mac, 6);
    for (auto& a : gAdapters)
        if (a) LinkCameras(*a);
}

void Unbind10g(uint32_t cn) {
    // The record goes to another camera next: its address is not this one's.
    if (cn < kMaxCameras) {
        // Linking an adapter reads and writes the address under the table's lock.
        std::lock_guard lock(gTableMu);
        std::memset(gCameraMac[cn], 0, 6);
    }
    plat::HDEVICE dev = DeviceOf(cn);
    if (!dev) return;
    CameraRecord& r = CP[cn];
    const bool unbound = DriverControl(dev, kQv10gIoUnbind, nullptr, 0, nullptr, 0, nullptr);
    // The close ends every read still out, so no staging area is written
    // after it goes.
    plat::CloseDevice(dev);
    r.DriverDevice = -1;
    {
        std::lock_guard lock(gTableMu);
        std::erase_if(gBoundDevices, [dev](const BoundDevice& b) { return b.device == dev; });
    }
    for (uint32_t slot = 0; slot < kDriverSlots; ++slot) {
        DriverRead* d = SlotRead(cn, slot);
        if (!d) continue;
        ClearDriverRead(*d);
        delete d;
        SetSlotRead(cn, slot, nullptr);
    }
    if (TenGigEntry* e = EntryOf(cn)) e->boundCameras.fetch_sub(1);
    r.AdapterEntry = nullptr;
    if (DebOn(0)) {
        Debprintf("\nQv10g unbind & close file handle for camera number %d returned %d.", static_cast<int>(cn),
                  unbound ? 1 : 0);
        Debprintf("\nQv10g Statistics for camera %d, total transfers %d errors %d.", static_cast<int>(cn),
                  static_cast<int>(r.Transfers10g), static_cast<int>(r.LostPackets10g));
    }
}

// A new camera joins the adapter of its local address; adapters other
// cameras read from stay open.
void EthUpdate10g(uint32_t cn) {
    if (cn >= kMaxCameras) return;
    if (Qv10gPresent) {
        BindToDriver(cn);
        return;
    }
    if (!HavePacketDll) return;
    // An adapter start-up could not open is tried again for it.
    (void)TenGigEthOpen();
    std::lock_guard lock(gTableMu);
    for (auto& a : gAdapters)
        if (a) LinkCameras(*a);
}

uint32_t Get10gPath(uint32_t cn) {
    if (cn >= kMaxCameras) return 0;
    const CameraRecord& r = CP[cn];
    if (r.FirmwareVersion < kFirstTenGigFirmware) return 0;
    if (Qv10gPresent && DeviceOf(cn) && r.AdapterEntry) return 2;
    if (HavePacketDll && r.PacketAdapter && r.PacketPacket) return 1;
    return 0;
}

uint32_t QueueRead10g(uint32_t cn, uint32_t slot, uint32_t count, void* buffer, uint64_t bytes) {
    const uint32_t path = Get10gPath(cn);
    if (path == 1) return 1;
    if (path != 2) return 0;
    return QueueDriverRead(cn, slot, count, buffer, bytes);
}

ErrCode TenGigReadData(uint32_t cn, IH* ih, uint32_t camWidth, ImageRange* range, uint32_t timeoutMs,
                       uint64_t bytes, void* buffer) {
    if (cn >= kMaxCameras || !ih || !range || !buffer) return qv::kNullPointer;
    CameraRecord& r = CP[cn];
    PacketAdapter* a = AdapterOf(cn);
    const uint32_t count = range->Cnt;
    range->Cnt = 0;
    if (!a) return qv::kCmdTimeout;
    if (count == 0) return qv::kOk;
    const auto [width, height] = ImageSize(*ih);
    const bool clip = width < camWidth;
    const int64_t o = static_cast<int64_t>(RowBytes(ih, width));
    const int64_t c = clip ? static_cast<int64_t>(RowBytes(ih, camWidth)) : o;
    const uint64_t perImage = clip ? height * static_cast<uint64_t>(o) : bytes / count;
    if (perImage == 0 || c <= 0) return qv::kBadImageRange;
    // Never more than the caller's buffer holds.
    const uint64_t total = std::min<uint64_t>(perImage * count, bytes);
    int64_t p = clip ? -((c - o) / 2) : 0;
    uint32_t prev = kSequenceBefore;
    uint64_t delivered = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    r.Transfers10g += count;

    std::lock_guard lock(a->mu);
    const uint64_t start = plat::GetTickCount64();
    const uint8_t* cameraMac = gCameraMac[cn];
    const bool filterSource = MacSet(cameraMac);
    ErrCode status = qv::kOk;
    while (delivered < total) {
        if (a->position >= a->length) {
            const uint64_t elapsed = plat::GetTickCount64() - start;
            if (elapsed >= timeoutMs) {
                if (DebOn(0))
                    Debprintf("\nError: TIMEOUT. PacketReceivePacket duration = %d, TimeOut = %d, (OffDst, FullSize) = "
                              "(%d, %d) SeqPrev = %d",
                              static_cast<int>(elapsed), static_cast<int>(timeoutMs), static_cast<int>(delivered),
                              static_cast<int>(total), static_cast<int>(prev));
                status = delivered ? qv::kTenGigLost : qv::kCmdTimeout;
                break;
            }
            // Waits for the time left: never a spin on an empty adapter.
            const int64_t n = a->source->ReceiveBatch(a->buffer.data(), a->buffer.size(),
                                                      static_cast<uint32_t>(timeoutMs - elapsed));
            if (n < 0) {
                if (DebOn(0)) Debprintf("Error: PacketReceivePacket failed");
                status = delivered ? qv::kTenGigLost : qv::kCmdTimeout;
                break;
            }
            a->length = static_cast<size_t>(n);
            a->position = 0;
            continue;
        }
        // One capture record; a record running past the batch ends it.
        plat::CaptureHeader h{};
        if (a->position + plat::kCaptureHeaderBytes > a->length) {
            a->position = a->length;
            continue;
        }
        std::memcpy(&h, a->buffer.data() + a->position, sizeof h);
        if (h.headerLength < plat::kCaptureHeaderBytes ||
            a->position + h.headerLength + uint64_t{h.capturedLength} > a->length) {
            a->position = a->length;
            continue;
        }
        const uint8_t* frame = a->buffer.data() + a->position + h.headerLength;
        const uint32_t captured = h.capturedLength;
        a->position += plat::CaptureRecordSpan(h.headerLength, captured);
        if (captured <= kFrameHeaderBytes) continue;
        if ((uint32_t{frame[12]} << 8 | frame[13]) != kEtherType) continue;
        if (filterSource && std::memcmp(frame + 6, cameraMac, 6) != 0) continue;
        // Every frame is in sequence, margin frames too.
        const uint32_t seq = uint32_t{frame[16]} << 8 | frame[17];
        if (seq != ((prev + 1) & 0xFFFFu) && seq != kSequenceRestart) {
            if (DebOn(0)) Debprintf("\nOut of sequence prev %d  crt %d", static_cast<int>(prev), static_cast<int>(seq));
            status = qv::kTenGigLost;
            break;
        }
        prev = seq;
        const uint8_t* data = frame + kFrameHeaderBytes;
        int64_t rem = captured - kFrameHeaderBytes;
        if (p < 0) {
            const int64_t skip = std::min(-p, rem);
            p += skip;
            data += skip;
            rem -= skip;
        }
        while (rem > 0 && delivered < total) {
            if (p < o) {
                const int64_t n =
                    std::min<int64_t>({o - p, rem, static_cast<int64_t>(total - delivered)});
                std::memcpy(out + delivered, data, static_cast<size_t>(n));
                delivered += static_cast<uint64_t>(n);
                data += n;
                rem -= n;
                p = (p + n) % c;
            } else if (rem >= c - p) {
                data += c - p;
                rem -= c - p;
                p = 0;
            } else {
                p = (p + rem) % c;
                rem = 0;
            }
        }
    }
    if (status == qv::kTenGigLost) r.LostPackets10g += 1;
    range->Cnt = static_cast<uint32_t>(delivered / perImage);
    return status;
}

ErrCode ReadData10g(uint32_t cn, IH* ih, uint32_t camWidth, uint32_t slot, ImageRange* range, uint32_t timeoutMs,
                    uint32_t ssrc, uint64_t bytes, void* buffer) {
    if (HavePacketDll && Get10gPath(cn) == 1) return TenGigReadData(cn, ih, camWidth, range, timeoutMs, bytes, buffer);
    if (cn >= kMaxCameras || !ih || !range || !buffer) return qv::kNullPointer;
    return ReadDriverData(cn, *ih, camWidth, slot, range, timeoutMs, ssrc, bytes, static_cast<uint8_t*>(buffer));
}

void CancelRead10g(uint32_t cn, uint32_t slot, ImageRange* range) {
    if (Get10gPath(cn) != 2) return;
    DriverRead* d = SlotRead(cn, slot);
    if (!d || !d->event) return;
    if (DebOn(0)) Debprintf("\nQv10g Cancelling ReadFile for camera number %d.", static_cast<int>(cn));
    const bool finished = CancelDriverRead(cn, *d);
    if (range) range->Cnt = 0;
    if (finished) ClearDriverRead(*d);
}

void FlushPackets10g(uint32_t cn) {
    if (cn >= kMaxCameras) return;
    PacketAdapter* a = AdapterOf(cn);
    if (!a) return;
    std::lock_guard lock(a->mu);
    a->length = a->position = 0;
    const uint64_t start = plat::GetTickCount64();
    while (plat::GetTickCount64() - start < kFlushMs) {
        const int64_t n = a->source->ReceiveBatch(a->buffer.data(), a->buffer.size(), 0);
        if (n <= 0) break;
    }
}
