#include "transport/tengig.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QvInt.h"
#include "core/camera_record.h"
#include "diag/debug_log.h"
#include "diag/not_built.h"
#include "platform/clock.h"
#include "platform/named_objects.h"
#include "platform/net_adapters.h"
#include "platform/packet_capture.h"
#include "transport/image_queue.h"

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
std::vector<TenGigEntry> gEntries;
std::unique_ptr<PacketAdapter> gAdapters[kMaxAdapters];
// The camera's own hardware address, once known: only its frames are taken.
uint8_t gCameraMac[kMaxCameras][6];

PacketAdapter* AdapterOf(uint32_t cn) { return static_cast<PacketAdapter*>(CP[cn].PacketAdapter); }

bool MacSet(const uint8_t* m) { return std::any_of(m, m + 6, [](uint8_t b) { return b != 0; }); }

uint64_t RowBytes(const IH* ih, uint64_t width) {
    // P12L rows are 12 bits a pixel whatever the header's sample size.
    if (ih->biCompression == kP12LCompression) return width * 3 / 2;
    const uint64_t b = QvfIs16BitDIB(ih) ? 2 : 1;
    return width * b * 5 / 8;
}

void LinkCameras(PacketAdapter& a) {
    for (uint32_t cn = 0; cn < kMaxCameras; ++cn) {
        CameraRecord& r = CP[cn];
        if (!IsNetworkKind(r.CameraKind) || r.PacketAdapter) continue;
        if (ntohl(r.LocalIP.sin_addr.s_addr) != a.ip) continue;
        std::memcpy(r.AdapterMac, a.mac, sizeof r.AdapterMac);
        r.PacketAdapter = &a;
        r.PacketPacket = a.buffer.data();
    }
}

}  // namespace

// Adapters faster than 1 Gb/s with an IPv4 address, found at start-up; each
// becomes a packet-path adapter when its frame source opens.
void Init10g() {
    Close10g();
    std::vector<TenGigEntry> entries;
    for (const plat::NetAdapter& a : plat::ListNetAdapters()) {
        if (entries.size() >= kMaxAdapters) break;
        if (!a.hasMac || a.ipv4.empty()) continue;
        if (NormalisedLinkSpeed(a.linkBitsPerSecond) <= kGigabit) continue;
        TenGigEntry e;
        e.ifIndex = a.ifIndex;
        std::memcpy(e.mac, a.mac, 6);
        e.ip = a.ipv4.front();
        e.name = a.name;
        OpenSharingObjects(e);
        if (DebOn(0))
            Debprintf("\nQv10g : 10g adapter present with address %d.%d.%d.%d, ifIndex %d, name %s.",
                      static_cast<int>(e.ip >> 24), static_cast<int>((e.ip >> 16) & 0xFF),
                      static_cast<int>((e.ip >> 8) & 0xFF), static_cast<int>(e.ip & 0xFF),
                      static_cast<int>(e.ifIndex), e.name.c_str());
        entries.push_back(std::move(e));
    }
    {
        std::lock_guard lock(gTableMu);
        gEntries = entries;
    }
    // The maker's driver is not found on this system: the packet path takes
    // every adapter whose frame source opens.
    for (const TenGigEntry& e : entries) {
        std::shared_ptr<plat::PacketSource> source = plat::OpenPacketSource(e.name, e.ifIndex, kEtherType);
        if (source) AddPacketAdapter(std::move(source), e.mac, e.ip);
    }
}

bool TenGigAdapterShared(uint32_t index) {
    std::lock_guard lock(gTableMu);
    return index < gEntries.size() && gEntries[index].event && gEntries[index].event->IsSet();
}

uint32_t TenGigAdapterCount() {
    std::lock_guard lock(gTableMu);
    return static_cast<uint32_t>(gEntries.size());
}

bool TenGigAdapterAt(uint32_t index, TenGigAdapterInfo* info) {
    std::lock_guard lock(gTableMu);
    if (!info || index >= gEntries.size()) return false;
    const TenGigEntry& e = gEntries[index];
    info->ifIndex = e.ifIndex;
    std::memcpy(info->mac, e.mac, 6);
    info->ipv4 = e.ip;
    info->name = e.name;
    return true;
}

void Close10g() {
    std::lock_guard lock(gTableMu);
    for (uint32_t cn = 0; cn < kMaxCameras; ++cn) {
        CP[cn].PacketAdapter = nullptr;
        CP[cn].PacketPacket = nullptr;
        std::memset(gCameraMac[cn], 0, 6);
    }
    for (auto& a : gAdapters) a.reset();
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
        a->buffer.assign(kPacketBufferBytes, 0);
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
    if (cn < kMaxCameras) std::memcpy(gCameraMac[cn], mac, 6);
}

// A new camera joins the adapter of its local address; adapters other
// cameras read from stay open.
void EthUpdate10g(uint32_t cn) {
    if (cn >= kMaxCameras || !HavePacketDll) return;
    std::lock_guard lock(gTableMu);
    for (auto& a : gAdapters)
        if (a) LinkCameras(*a);
}

uint32_t Get10gPath(uint32_t cn) {
    if (cn >= kMaxCameras) return 0;
    const CameraRecord& r = CP[cn];
    if (r.FirmwareVersion < kFirstTenGigFirmware) return 0;
    if (Qv10gPresent && r.DriverDevice >= 0 && r.AdapterEntry) return 2;
    if (HavePacketDll && r.PacketAdapter && r.PacketPacket) return 1;
    return 0;
}

uint32_t QueueRead10g(uint32_t cn, uint32_t slot, uint32_t count, void* buffer, uint64_t bytes) {
    const uint32_t path = Get10gPath(cn);
    if (path == 1) return 1;
    // The maker's driver is not built: its reads are never queued, so the
    // transfer takes the data socket.
    return 0;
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
    const uint64_t width = ih->biWidth > 0 ? static_cast<uint64_t>(ih->biWidth) : 0;
    const uint64_t height = ih->biHeight < 0 ? static_cast<uint64_t>(-int64_t{ih->biHeight})
                                             : static_cast<uint64_t>(ih->biHeight);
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
    // The maker's driver path is not built; nothing was queued on it.
    if (range) range->Cnt = 0;
    return qv::kTenGigLost;
}

// Only driver reads are ever cancelled; none are queued here.
void CancelRead10g(uint32_t cn, uint32_t slot, ImageRange* range) {
    if (range && Get10gPath(cn) == 2) range->Cnt = 0;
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
