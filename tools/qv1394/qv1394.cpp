// The FireWire driver library stand-in: emulated cameras of versions 4 to 6
// behind the driver calls, a FireWire device per camera served through the
// device entry points, and the control calls of qv1394_control.h.
#include "qv1394_control.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/text_copy.h"
#include "transport/flash_areas.h"

// Each camera is a block of registers, some flash areas and image memory whose bytes are computed
// from their address. AsyncRead and AsyncWrite reach these through one path, where some registers
// act when read or written. To receive images, a caller allocates resources, opens the camera's
// device, attaches an area and then listens; writing the length register then fills that area with
// packets and completes the attach. There is no thread here: all of it happens inside the caller's
// own call. One mutex guards the shared state, and completions are called after it is released.
#define QV1394_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Register offsets as the camera's map gives them.
constexpr uint32_t kRegVersions = 0x00, kRegName = 0x04, kRegPreviewEnable = 0x14, kRegBusy = 0x18,
                   kRegPreviewLow = 0x1C, kRegPreviewHigh = 0x20, kRegClock = 0x24, kRegSourceLow = 0x48,
                   kRegSourceHigh = 0x4C, kRegLength = 0x50, kRegSerial = 0x84, kRegSpeed = 0x8C,
                   kRegPayload = 0x94, kRegCfa = 0xCC, kRegMemCode = 0xD0, kRegMemSize = 0xD4,
                   kRegRingImages = 0xD8, kRegLiveImages = 0xDC, kRegRingImageBytes = 0xE0, kRegRingAddress = 0xE4,
                   kRegTimeTable = 0xE8, kRegBaseSeconds = 0xEC, kRegLiveParams = 0x110, kRegCineParams = 0x138, kRegFlashCommand = 0x160,
                   kRegFlashOffset = 0x164, kRegFlashArea = 0x168, kRegFlashCount = 0x16C,
                   kRegFlashWindow = 0x178, kFlashWindowBytes = 4096, kRegTimeTableStart = 0x1178;
// Register accesses have 0xFFFF as the high address part and a low part from 0xFF000000 up; the
// difference to that base is the register offset.
constexpr uint32_t kRegisterLow = 0xFF000000u;
constexpr uint32_t kRegisterHigh = 0xFFFF;
// High address parts from here up mean image memory, and the excess over 0x2000 becomes bits 32
// and up of the memory offset.
constexpr uint32_t kMemoryHigh = 0x2000;
constexpr uint32_t kSerialBase = 0x58000;
constexpr uint32_t kFlashAreas = 3;
constexpr uint32_t kFlashAreaBytes = 128 * 1024;
// Bytes in front of the receive area in an attach buffer.
constexpr uint32_t kAttachHeader = 52;

constexpr uint32_t kIoAttach = 0x222020, kIoListen = 0x222034, kIoStop = 0x222044;
constexpr int32_t kErrNotFound = 2, kErrAccess = 5, kErrGenFailure = 31, kErrBadParameter = 87, kErrAborted = 995,
                  kErrPending = 997;

// The first byte is widened to unsigned because shifting an int by 24 could reach its sign bit.
// The bytes 01 02 03 04 give 0x01020304.
uint32_t Be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
// Copies the bytes because the callers' blocks give no promise of alignment. The value is in the
// host's byte order, unlike the registers, which go through Be32.
template <typename T>
T Get(const void* p, size_t off) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + off, sizeof v);
    return v;
}
template <typename T>
void Put(void* p, size_t off, T v) {
    std::memcpy(static_cast<uint8_t*>(p) + off, &v, sizeof v);
}

// The DBC advance between data packets of frameBytes (CIP header and data).
uint8_t DbcAdvance(uint32_t frameBytes) {
    // The size includes the 8-byte CIP header: a payload of 1024 makes 1032 and advances by 1, one
    // of 2048 makes 2056 and advances by 2, and larger ones advance by 4.
    if (frameBytes >= 8 && frameBytes <= 1032) return 1;
    if (frameBytes >= 1033 && frameBytes <= 2056) return 2;
    return 4;
}

}  // namespace

// The completion block as the device service defines it.
extern "C" struct QvDevCompletion {
    // Null marks an empty block; the code below tests this to see whether there is a completion to
    // call.
    void (*complete)(void* context, uint64_t token, int32_t error, uint32_t bytes);
    void* context;
    uint64_t token;
};

namespace {

// The registers hold what the host can read back, while the counters and the attach fields drive
// what happens behind them.
struct Camera {
    Qv1394Camera spec{};
    std::string device;
    std::vector<uint8_t> regs;   // wire order
    std::vector<uint8_t> flash[kFlashAreas];
    // Reads of the busy register that will still answer 1 for the current preview.
    uint32_t busyLeft = 0;
    // Goes up when a preview's last busy read has been answered, and moves the preview address on
    // by one image.
    uint32_t previewIndex = 0;
    // The one receive area attached at a time.
    bool attachPending = false;
    // A length write transmits only with this set and an attach pending.
    bool listening = false;
    // Points behind the header in the caller's own buffer, which must stay valid while the attach
    // is pending.
    uint8_t* area = nullptr;
    uint32_t areaBytes = 0;
    // The whole buffer with its header, reported as the byte count when the attach completes.
    uint32_t attachBytes = 0;
    uint64_t handle = 0;
    QvDevCompletion done{};
    // The session that attached; stop and cancel complete the attach only for this one.
    void* session = nullptr;

    // An offset past the block reads as 0, and SetReg ignores a write there.
    uint32_t Reg(uint32_t off) const { return off + 4 <= regs.size() ? Be32(&regs[off]) : 0; }
    void SetReg(uint32_t off, uint32_t v) {
        if (off + 4 <= regs.size()) PutBe32(&regs[off], v);
    }
    // One byte a pixel, multiplied in 64 bits.
    uint64_t ImageBytes() const { return uint64_t{spec.width} * spec.height; }
    uint8_t MemoryByte(uint64_t offset) const {
        // An image size or width of 0 counts as 1 to avoid dividing by zero. For 100 by 50 pixels,
        // offset 5203 is image 1, row 2, column 3: 7 + 6 + 3 = 16. A misplaced row, column or
        // image therefore tends to show in the data.
        const uint64_t size = ImageBytes() ? ImageBytes() : 1;
        const uint64_t image = offset / size, pixel = offset % size;
        const uint64_t w = spec.width ? spec.width : 1;
        return static_cast<uint8_t>(image * 7 + (pixel / w) * 3 + pixel % w);
    }
};

struct Resource {
    int32_t camera;
    uint32_t frameBytes, bufferSize;
};

// asyncFails and allocate count calls still to fail. The flags open, attach, release and silent
// clear when they strike, while previewStuck lasts until changed.
struct Faults {
    uint32_t asyncFails = 0;
    uint32_t allocate = 0;
    bool open = false, attach = false, release = false, silent = false, previewStuck = false;
    // These shape the next transmission and are cleared after it. dbcJump counts data packets from
    // 1, badHeader and shortLength count all packets from 1, and cutArea is a size in bytes; 0
    // turns each off.
    uint32_t dbcJump = 0, badHeader = 0, cutArea = 0, shortLength = 0;
};

// h is the number of bytes put before and again after each packet in the Unibrain layout. With
// emptyEvery 0, no empty packets stand between the data packets.
struct Layout {
    uint32_t kind = QV1394_OHCI, h = 0, leadingEmpty = 1, emptyEvery = 0;
};

// Holds an index and not a pointer, because Qv1394Reset may remove the camera while the session is
// open.
struct Session {
    int32_t camera;
};

struct State {
    std::mutex lock;
    std::vector<std::unique_ptr<Camera>> cameras;
    std::map<uint64_t, Resource> resources;
    // Only ever goes up, also across a reset, so an old handle never names a newer resource.
    uint64_t nextHandle = 0x100;
    uint32_t openSessions = 0;
    Faults faults;
    Layout layout;
    std::string log;
};

// Dropped with the library when the last user unloads it.
State& S() {
    static State s;
    return s;
}

void Log(State& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Called with the lock held. A line longer than 255 characters is cut.
void Log(State& s, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    s.log += line;
    s.log += '\n';
}

// The name must match exactly. When nothing matches, index is left untouched, which is why callers
// preset it to -1.
Camera* ByDevice(State& s, const char* device, int32_t* index = nullptr) {
    if (!device) return nullptr;
    for (size_t i = 0; i < s.cameras.size(); ++i)
        if (s.cameras[i]->device == device) {
            if (index) *index = static_cast<int32_t>(i);
            return s.cameras[i].get();
        }
    return nullptr;
}

// ---- the receive area in a driver's layout ----

struct PacketWriter {
    uint8_t* area;
    uint32_t size;
    uint32_t pos = 0;
    uint32_t packets = 0;       // every packet, 1-based when counted
    const Layout& layout;
    const Faults& faults;
    // CIP header and data together, the same for each packet of a transmission, empty ones
    // included.
    uint32_t frameBytes;
    uint8_t sid;

    // Added in 64 bits so that a large packet size cannot wrap and seem to fit.
    bool Room(uint32_t bytes) const { return uint64_t{pos} + bytes <= size; }
    void Cip(uint8_t* at, uint8_t dbc, bool broken) {
        at[0] = sid & 0x3F;   // flag bits 00
        // The size in 4-byte units, of which the low byte is kept: 1032 / 4 = 258 is stored as 2.
        at[1] = static_cast<uint8_t>(frameBytes / 4);
        at[2] = 0;
        at[3] = dbc;
        Put<uint32_t>(at, 4, broken ? 0x0000FFFFu : 0xBEu);
    }
    // One packet: data null for an empty packet. False when it does not fit.
    bool Packet(const uint8_t* data, uint32_t dataBytes, uint8_t dbc) {
        // Counted before the check for room, so a packet that does not fit takes a number too.
        const uint32_t n = ++packets;
        const bool broken = faults.badHeader == n;
        if (layout.kind == QV1394_OHCI) {
            // 4 bytes of packet header, 8 of CIP header, the data and 4 trailing bytes: 1024 data
            // bytes take 1040, an empty packet 16.
            const uint32_t total = 16 + dataBytes;
            if (!Room(total)) return false;
            uint8_t* p = area + pos;
            p[0] = 0xA0;
            p[1] = 0;
            // Normally the CIP header and data, 1032 for 1024 data bytes. The fault writes 4, less
            // than the CIP header alone, but the packet keeps its real size in the area.
            Put<uint16_t>(p, 2, static_cast<uint16_t>(faults.shortLength == n ? 4 : 8 + dataBytes));
            Cip(p + 4, dbc, broken);
            if (dataBytes) std::memcpy(p + 12, data, dataBytes);
            std::memset(p + 12 + dataBytes, 0, 4);
            pos += total;
        } else {
            // Kinds other than OHCI and Unibrain get 0, so their packets follow each other with
            // nothing between.
            const uint32_t h = layout.kind == QV1394_UNIBRAIN ? layout.h : 0;
            // With h = 4 and 1024 data bytes this is 8 + 8 + 1024 = 1040.
            const uint32_t total = 2 * h + 8 + dataBytes;
            if (!Room(total)) return false;
            uint8_t* p = area + pos;
            // Without this test, h - 1 would wrap to a huge count when h is 0.
            if (h) {
                p[0] = 0xA0;
                std::memset(p + 1, 0, h - 1);
            }
            Cip(p + h, dbc, broken);
            if (dataBytes) std::memcpy(p + h + 8, data, dataBytes);
            if (h) std::memset(p + h + 8 + dataBytes, 0, h);
            pos += total;
        }
        return true;
    }
};

// What the camera sends for one length write: its data packets from the
// source address, empty packets where the layout puts them, then empty
// packets until the area is full.
void Transmit(State& s, Camera& c) {
    const uint32_t payload = c.Reg(kRegPayload);
    const uint32_t length = c.Reg(kRegLength);
    const uint64_t high = c.Reg(kRegSourceHigh);
    // A high part of 0x2001 and a low part of 0x10 give offset 0x100000010. High parts below
    // 0x2000 count as 0.
    const uint64_t start = ((high >= kMemoryHigh ? high - kMemoryHigh : 0) << 32) | c.Reg(kRegSourceLow);
    // The cut applies only if it is smaller than the attached area, so packets are never written
    // past the area's end.
    const uint32_t fill = s.faults.cutArea && s.faults.cutArea < c.areaBytes ? s.faults.cutArea : c.areaBytes;
    PacketWriter w{c.area, fill, 0, 0, s.layout, s.faults, payload + 8, static_cast<uint8_t>(c.spec.nodeAddress)};
    const uint8_t step = DbcAdvance(payload + 8);
    // The counter's start depends on the camera, so streams of cameras with different serial
    // indexes begin differently.
    uint8_t dbc = static_cast<uint8_t>(0x40 + c.spec.serialIndex);
    std::vector<uint8_t> data(payload);
    bool room = true;
    // Empty packets carry the current counter without advancing it; the first data packet then has
    // the same value.
    for (uint32_t i = 0; i < s.layout.leadingEmpty && room; ++i) room = w.Packet(nullptr, 0, dbc);
    uint32_t dataPackets = 0;
    // Whole payloads are sent: a length of 2500 with a payload of 1024 gives three full packets,
    // 3072 bytes. A payload of 0 sends no data and would otherwise never end the loop.
    for (uint64_t sent = 0; sent < length && room && payload > 0; sent += payload) {
        for (uint32_t k = 0; k < payload; ++k) data[k] = c.MemoryByte(start + sent + k);
        // The jump stays in the counter, so the packets after it continue from the shifted value.
        if (s.faults.dbcJump == dataPackets + 1) dbc = static_cast<uint8_t>(dbc + 3);
        room = w.Packet(data.data(), payload, dbc);
        dbc = static_cast<uint8_t>(dbc + step);
        ++dataPackets;
        // No empty packet is placed here after the last data packet; the filling below takes over
        // from there. It ends because each packet takes at least 8 bytes of a limited area.
        if (room && s.layout.emptyEvery && dataPackets % s.layout.emptyEvery == 0 && sent + payload < length)
            room = w.Packet(nullptr, 0, dbc);
    }
    while (room) room = w.Packet(nullptr, 0, dbc);
    Log(s, "transmit %d length=%u payload=%u packets=%u", static_cast<int>(c.spec.serialIndex), length, payload,
        w.packets);
}

// ---- register side effects ----

void WrittenRegister(State& s, Camera& c, int32_t index, uint32_t off, uint32_t value, QvDevCompletion* toComplete,
                     uint32_t* completeBytes) {
    // Writes into the flash window are left out, since filling its 4096 bytes would add 1024
    // lines.
    if (off < kRegFlashWindow || off >= kRegFlashWindow + kFlashWindowBytes)
        Log(s, "write %d 0x%x = %u", static_cast<int>(index), off, value);
    switch (off) {
        case kRegBusy:
            // A nonzero write asks for a preview; the reads that follow count this number down.
            if (value) c.busyLeft = c.spec.previewBusyReads;
            break;
        case kRegFlashCommand: {
            const uint32_t area = c.Reg(kRegFlashArea);
            if (area < kFlashAreas) {
                auto& store = c.flash[area];
                // Erases the whole area, whatever the offset and count registers say.
                if (value == kFwFlashCmdErase) std::fill(store.begin(), store.end(), 0xFF);
                if (value == kFwFlashCmdWriteStart) {
                    const uint64_t at = c.Reg(kRegFlashOffset);
                    // The count is limited to the window's size, and a range that runs past the
                    // end of the area writes nothing.
                    const uint32_t count = std::min(c.Reg(kRegFlashCount), kFlashWindowBytes);
                    if (at + count <= store.size()) std::memcpy(&store[at], &c.regs[kRegFlashWindow], count);
                }
            }
            // The host can poll the command register and finds it back at 0 on its first read.
            c.SetReg(kRegFlashCommand, 0);   // done at once
            break;
        }
        case kRegLength:
            // Without an attached area and a listen, the length is only stored.
            if (c.attachPending && c.listening) {
                // Leaves the attach pending, so the caller sees a camera that sends nothing. It
                // strikes once, and a second length write transmits.
                if (s.faults.silent) {
                    s.faults.silent = false;
                    Log(s, "silent %d", static_cast<int>(index));
                    break;
                }
                Transmit(s, c);
                s.faults.dbcJump = s.faults.badHeader = s.faults.cutArea = s.faults.shortLength = 0;
                // One attach serves one transmission. The completion is handed back to Async,
                // which calls it after releasing the lock.
                c.attachPending = false;
                *toComplete = c.done;
                *completeBytes = c.attachBytes;
            }
            break;
        default: break;
    }
}

// The window shows the flash bytes the offset and count registers name.
void LoadWindow(Camera& c) {
    const uint32_t area = c.Reg(kRegFlashArea);
    if (area >= kFlashAreas) return;
    const uint64_t at = c.Reg(kRegFlashOffset);
    const uint32_t count = std::min(c.Reg(kRegFlashCount), kFlashWindowBytes);
    // If the range runs past the area, the window keeps its earlier bytes.
    if (at + count <= c.flash[area].size()) std::memcpy(&c.regs[kRegFlashWindow], &c.flash[area][at], count);
}

// Runs before the bytes are copied out, so the same read already returns the new values.
void ReadSideEffects(Camera& c, uint32_t off) {
    if (off != kRegBusy) return;
    const State& s = S();
    // The request never finishes while this is set, and busyLeft does not move either.
    if (s.faults.previewStuck) {
        c.SetReg(kRegBusy, 1);
        return;
    }
    if (c.busyLeft > 0) {
        c.SetReg(kRegBusy, 1);
        // With previewBusyReads at 2, two reads answer 1 and the third answers 0; the second of
        // them moves previewIndex on.
        if (--c.busyLeft == 0) c.previewIndex++;
        return;
    }
    c.SetReg(kRegBusy, 0);
    // The preview is the image after the ring, one further per request.
    const uint64_t at = c.ImageBytes() * (uint64_t{c.spec.ringImages} + c.previewIndex) +
                        (c.spec.fbmSizeMB > 4096 ? (uint64_t{1} << 32) : 0);
    // The address is split over two registers, and both are set in the same read that first
    // answers not busy.
    c.SetReg(kRegPreviewLow, static_cast<uint32_t>(at));
    c.SetReg(kRegPreviewHigh, static_cast<uint32_t>(at >> 32));
}

// The request block holds the address's high part at 12 (16 bits), its low part at 16, the length
// at 20 and the data from 36. The caller must provide that many data bytes, as the block carries
// no size of its own.
int32_t Async(void* block, const char* device, bool write) {
    State& s = S();
    QvDevCompletion complete{};
    uint32_t completeBytes = 0;
    {
        std::lock_guard guard(s.lock);
        int32_t index = -1;
        Camera* c = ByDevice(s, device, &index);
        if (!c || !block) return kErrNotFound;
        // Strikes before anything is read or changed, so a caller can simply repeat the request.
        if (s.faults.asyncFails > 0) {
            s.faults.asyncFails--;
            return kErrGenFailure;
        }
        auto* b = static_cast<uint8_t*>(block);
        const uint32_t high = Get<uint16_t>(b, 12), low = Get<uint32_t>(b, 16), len = Get<uint32_t>(b, 20);
        uint8_t* data = b + 36;
        if (high == kRegisterHigh && low >= kRegisterLow) {
            const uint64_t off = low - kRegisterLow;
            // Summed in 64 bits, so a huge length cannot wrap past the check.
            if (off + len > c->regs.size()) return kErrBadParameter;
            if (!write) {
                // The window is filled from flash only when the read covers its first byte. A read
                // that starts further in gets what was loaded before.
                if (off <= kRegFlashWindow && off + len > kRegFlashWindow) LoadWindow(*c);
                // Starts at the word holding the first byte, so partly covered words have their
                // effect too.
                for (uint32_t o = static_cast<uint32_t>(off) & ~3u; o < off + len; o += 4) ReadSideEffects(*c, o);
                std::memcpy(data, &c->regs[off], len);
            } else {
                // All bytes are stored before any register acts. A single write that covers the
                // flash command and the offset, area and count behind it therefore runs the
                // command with the new values.
                std::memcpy(&c->regs[off], data, len);
                // Words act in rising order; one that the write covers only in part at its end is
                // stored but does not act.
                for (uint32_t o = static_cast<uint32_t>(off) & ~3u; o + 4 <= off + len; o += 4)
                    WrittenRegister(s, *c, index, o, c->Reg(o), &complete, &completeBytes);
            }
        } else if (high >= kMemoryHigh && !write) {
            const uint64_t at = (uint64_t{high - kMemoryHigh} << 32) | low;
            // Memory is computed and not stored, so writes to it are refused.
            for (uint32_t i = 0; i < len; ++i) data[i] = c->MemoryByte(at + i);
        } else {
            return kErrBadParameter;
        }
    }
    // Called after the lock is released, so the completion may start another request without
    // deadlock.
    if (complete.complete) complete.complete(complete.context, complete.token, 0, completeBytes);
    return 0;
}

}  // namespace

// ---- the driver calls ----

QV1394_EXPORT int32_t RegisterClient(void*) { return 1; }
QV1394_EXPORT int32_t DeRegisterClient(void*) { return 1; }

QV1394_EXPORT int32_t GetDeviceList(uint32_t* count, char* names) {
    if (!count || !names) return kErrBadParameter;
    State& s = S();
    std::lock_guard guard(s.lock);
    // On entry count is the number of slots in names, on return the number filled. Slot i starts
    // at i * 255 and holds a terminated name.
    const uint32_t n = std::min<uint32_t>(*count, static_cast<uint32_t>(s.cameras.size()));
    for (uint32_t i = 0; i < n; ++i) std::snprintf(names + i * 255, 255, "%s", s.cameras[i]->device.c_str());
    *count = n;
    return 0;
}

QV1394_EXPORT int32_t BusReset(void*, const char* device, uint32_t mode) {
    State& s = S();
    std::lock_guard guard(s.lock);
    Log(s, "busreset %s %u", device ? device : "", mode);
    return 0;
}

QV1394_EXPORT int32_t AsyncRead(void*, const char* device, void* block) { return Async(block, device, false); }
QV1394_EXPORT int32_t AsyncWrite(void*, const char* device, void* block) { return Async(block, device, true); }

QV1394_EXPORT int32_t GetMaxSpeedBetweenDevices(void*, const char* device, void* query) {
    State& s = S();
    std::lock_guard guard(s.lock);
    Camera* c = ByDevice(s, device);
    if (!c || !query) return kErrNotFound;
    // The answer goes into the caller's query block at 264, so the block must reach at least to
    // 268.
    Put<uint32_t>(query, 264, c->spec.busSpeed);
    return 0;
}

QV1394_EXPORT int32_t Get1394AddressFromDeviceObject(void*, const char* device, void* query) {
    State& s = S();
    std::lock_guard guard(s.lock);
    Camera* c = ByDevice(s, device);
    if (!c || !query) return kErrNotFound;
    // Only the 16-bit node address at offset 4 is filled in.
    Put<uint16_t>(query, 4, c->spec.nodeAddress);
    return 0;
}

QV1394_EXPORT int32_t IsochAllocateResources(void*, const char* device, void* record) {
    State& s = S();
    std::lock_guard guard(s.lock);
    int32_t index = -1;
    if (!ByDevice(s, device, &index) || !record) return kErrNotFound;
    const auto* r = static_cast<const uint8_t*>(record);
    // Logged before the fault is tried, so failed attempts show as well.
    Log(s, "alloc %d speed=%u flags=%u channel=%u frame=%u count=%u size=%u strip=%u", static_cast<int>(index),
        Get<uint32_t>(r, 0), Get<uint32_t>(r, 4), Get<uint32_t>(r, 8), Get<uint32_t>(r, 12), Get<uint32_t>(r, 16),
        Get<uint32_t>(r, 20), Get<uint32_t>(r, 24));
    if (s.faults.allocate > 0) {
        s.faults.allocate--;
        return kErrGenFailure;
    }
    const uint64_t handle = s.nextHandle++;
    s.resources[handle] = Resource{index, Get<uint32_t>(r, 12), Get<uint32_t>(r, 20)};
    // The handle is returned inside the caller's record, at offset 32. QvDevControl accepts
    // requests only with a handle that is still listed.
    Put<uint64_t>(record, 32, handle);
    return 0;
}

QV1394_EXPORT int32_t IsochFreeResources(void*, const char* device, uint64_t handle) {
    State& s = S();
    std::lock_guard guard(s.lock);
    int32_t index = -1;
    ByDevice(s, device, &index);
    Log(s, "free %d", static_cast<int>(index));
    auto it = s.resources.find(handle);
    if (it == s.resources.end()) return kErrBadParameter;
    // Removed before the fault is tried, so a free that reports failure has released the resource
    // all the same and the handle is no longer valid.
    s.resources.erase(it);
    if (s.faults.release) {
        s.faults.release = false;
        return kErrGenFailure;
    }
    return 0;
}

// ---- the FireWire device of each camera ----

QV1394_EXPORT int32_t QvDevOpen(const char* path, void** session) {
    State& s = S();
    std::lock_guard guard(s.lock);
    int32_t index = -1;
    if (!session || !ByDevice(s, path, &index)) return kErrNotFound;
    Log(s, "open %d", static_cast<int>(index));
    // Strikes before the session is created, so a failed open leaves nothing to close.
    if (s.faults.open) {
        s.faults.open = false;
        return kErrAccess;
    }
    *session = new Session{index};
    s.openSessions++;
    return 0;
}

QV1394_EXPORT int32_t QvDevControl(void* session, uint32_t code, const void* in, uint32_t inBytes, void* out,
                                   uint32_t outBytes, uint32_t* returned, const QvDevCompletion* done) {
    State& s = S();
    QvDevCompletion cancelled{};
    int32_t result = 0;
    {
        std::lock_guard guard(s.lock);
        auto* sn = static_cast<Session*>(session);
        // The index can be out of range when a reset removed the cameras while the session stayed
        // open.
        if (!sn || sn->camera < 0 || static_cast<size_t>(sn->camera) >= s.cameras.size()) return kErrBadParameter;
        Camera& c = *s.cameras[sn->camera];
        const int index = sn->camera;
        if (returned) *returned = 0;
        if (inBytes < 8 || !in) return kErrBadParameter;
        const uint64_t handle = Get<uint64_t>(in, 0);
        // Each request begins with the 8-byte resource handle, and none is served once that
        // resource has been freed.
        if (!s.resources.count(handle)) return kErrBadParameter;
        switch (code) {
            case kIoAttach: {
                // The input is the 52-byte header, with or without area bytes behind it; the
                // output buffer must be at least as long.
                if (inBytes < kAttachHeader || !out || outBytes < inBytes || !done) return kErrBadParameter;
                const auto* b = static_cast<const uint8_t*>(in);
                const uint32_t length = Get<uint32_t>(b, 24);
                bool filled = true;
                // Looks only at area bytes that the input really holds and stops at its end. With
                // none there, the log says 0x77.
                for (uint32_t i = 0; i < length && kAttachHeader + uint64_t{i} < inBytes; ++i)
                    if (b[kAttachHeader + i] != 0x77) filled = false;
                Log(s, "attach %d count=%u flags=%u length=%u frame=%u synch=%u tag=%u cycle=%u words=%u,%u area=%s",
                    index, Get<uint32_t>(b, 8), Get<uint32_t>(b, 20), length, Get<uint32_t>(b, 28),
                    Get<uint32_t>(b, 32), Get<uint32_t>(b, 36), Get<uint32_t>(b, 40), Get<uint32_t>(b, 44),
                    Get<uint32_t>(b, 48), filled ? "0x77" : "other");
                if (s.faults.attach) {
                    s.faults.attach = false;
                    return kErrGenFailure;
                }
                // Header and area must fit the output buffer: a length of 4096 needs 4148 bytes.
                // Transmit relies on this check.
                if (uint64_t{kAttachHeader} + length > outBytes) return kErrBadParameter;
                c.attachPending = true;
                // An attach ends any earlier listen, so the listen has to come after it.
                c.listening = false;
                c.area = static_cast<uint8_t*>(out) + kAttachHeader;
                c.areaBytes = length;
                c.attachBytes = outBytes;
                c.handle = handle;
                c.done = *done;
                c.session = session;
                // The completion comes from a length write, a stop or a cancel, each on the thread
                // that makes that call.
                return kErrPending;
            }
            case kIoListen:
                Log(s, "listen %d", index);
                c.listening = true;
                return 0;
            case kIoStop:
                Log(s, "stop %d", index);
                // Cleared for the camera whichever session asks, while a pending attach is ended
                // only for the session that made it.
                c.listening = false;
                if (c.attachPending && c.session == session) {
                    c.attachPending = false;
                    cancelled = c.done;
                }
                result = 0;
                break;
            default: return kErrBadParameter;
        }
    }
    if (cancelled.complete) cancelled.complete(cancelled.context, cancelled.token, kErrAborted, 0);
    return result;
}

QV1394_EXPORT void QvDevCancel(void* session) {
    State& s = S();
    QvDevCompletion cancelled{};
    {
        std::lock_guard guard(s.lock);
        // A session belongs to one camera, so at most one attach can match and one completion
        // block is enough.
        for (auto& c : s.cameras)
            if (c->attachPending && c->session == session) {
                c->attachPending = false;
                cancelled = c->done;
            }
    }
    if (cancelled.complete) cancelled.complete(cancelled.context, cancelled.token, kErrAborted, 0);
}

QV1394_EXPORT void QvDevClose(void* session) {
    State& s = S();
    std::lock_guard guard(s.lock);
    auto* sn = static_cast<Session*>(session);
    if (!sn) return;
    // Drops the pointers to the caller's buffer and to the session about to be deleted, so that a
    // later length write finds no area to fill.
    for (auto& c : s.cameras)
        if (c->session == session) {
            c->attachPending = false;
            c->listening = false;
            c->session = nullptr;
            c->area = nullptr;
        }
    Log(s, "close %d", static_cast<int>(sn->camera));
    delete sn;
    s.openSessions--;
}

// ---- control ----

QV1394_EXPORT void Qv1394Reset(void) {
    State& s = S();
    std::lock_guard guard(s.lock);
    s.cameras.clear();
    s.resources.clear();
    s.faults = Faults{};
    s.layout = Layout{};
    s.log.clear();
}

QV1394_EXPORT int32_t Qv1394AddCamera(const Qv1394Camera* spec) {
    if (!spec) return -1;
    State& s = S();
    std::lock_guard guard(s.lock);
    auto c = std::make_unique<Camera>();
    c->spec = *spec;
    const int32_t index = static_cast<int32_t>(s.cameras.size());
    // The number is the camera's index, so the first one is "\\.\Qv1394Cam0", and after a reset
    // the names start over.
    c->device = "\\\\.\\Qv1394Cam" + std::to_string(index);
    // The time table directly follows the flash window (0x178 + 4096 = 0x1178) and takes 8 bytes
    // an image. Ten images make 4472 + 80 = 4552 bytes; with none, there is still space for one
    // entry.
    c->regs.assign(kRegTimeTableStart + 8 * uint64_t{std::max<uint32_t>(spec->ringImages, 1)}, 0);
    // The camera version is in the upper half, the firmware in the lower: 5 and 0x12 give
    // 0x00050012.
    c->SetReg(kRegVersions, spec->camVer << 16 | (spec->firmware & 0xFFFF));
    // The name reads as text once each word is turned round by the host.
    for (uint32_t w = 0; w < 4; ++w) c->SetReg(kRegName + 4 * w, Get<uint32_t>(spec->name, 4 * w));
    c->SetReg(kRegSerial, kSerialBase + spec->serialIndex);
    c->SetReg(kRegCfa, spec->cfa);
    c->SetReg(kRegMemCode, 1u << 8);
    c->SetReg(kRegMemSize, spec->fbmSizeMB);
    c->SetReg(kRegRingImages, spec->ringImages);
    c->SetReg(kRegLiveImages, spec->ringImages);
    c->SetReg(kRegRingImageBytes, static_cast<uint32_t>(c->ImageBytes()));
    c->SetReg(kRegRingAddress, 0);
    c->SetReg(kRegTimeTable, kRegTimeTableStart);
    c->SetReg(kRegBaseSeconds, 1000000000u);
    c->SetReg(kRegClock, 0);
    // One hour after the base seconds set above.
    c->SetReg(kRegClock + 4, 1000000000u + 3600u);
    c->SetReg(kRegSpeed, spec->busSpeed);
    c->SetReg(kRegPayload, 1024);
    c->SetReg(kRegPreviewEnable, 0);
    c->SetReg(kRegSourceHigh, kMemoryHigh);
    // The live and the recorded cine's parameter blocks: rate, exposure,
    // EDR, delay, post-trigger frames, width, height.
    for (uint32_t block : {kRegLiveParams, kRegCineParams}) {
        c->SetReg(block, 1000);
        c->SetReg(block + 4, 500);
        c->SetReg(block + 20, spec->width);
        c->SetReg(block + 24, spec->height);
    }
    // Two words an image: image 3 has 3000 and 1000000003, so consecutive images differ in both.
    for (uint32_t i = 0; i < spec->ringImages; ++i) {
        c->SetReg(kRegTimeTableStart + 8 * i, i * 1000);
        c->SetReg(kRegTimeTableStart + 8 * i + 4, 1000000000u + i);
    }
    // The same content an erase leaves, so new flash reads as blank.
    for (auto& area : c->flash) area.assign(kFlashAreaBytes, 0xFF);
    s.cameras.push_back(std::move(c));
    return index;
}

QV1394_EXPORT void Qv1394SetLayout(uint32_t layout, uint32_t h, uint32_t leadingEmpty, uint32_t emptyEvery) {
    State& s = S();
    std::lock_guard guard(s.lock);
    // Takes effect with the next transmission; an area already filled is not changed.
    s.layout = Layout{layout, h, leadingEmpty, emptyEvery};
}

// A value of 0 disarms a fault. The async and allocate faults take a number of calls, the packet
// faults a packet number or size, and the others only whether the value is nonzero.
QV1394_EXPORT void Qv1394SetFault(uint32_t fault, uint32_t value) {
    State& s = S();
    std::lock_guard guard(s.lock);
    Faults& f = s.faults;
    switch (fault) {
        case QV1394_FAIL_ASYNC: f.asyncFails = value; break;
        case QV1394_FAIL_ALLOCATE: f.allocate = value; break;
        case QV1394_FAIL_OPEN: f.open = value != 0; break;
        case QV1394_FAIL_ATTACH: f.attach = value != 0; break;
        case QV1394_FAIL_FREE: f.release = value != 0; break;
        case QV1394_NO_TRANSMISSION: f.silent = value != 0; break;
        case QV1394_DBC_JUMP: f.dbcJump = value; break;
        case QV1394_BAD_HEADER: f.badHeader = value; break;
        case QV1394_CUT_AREA: f.cutArea = value; break;
        case QV1394_SHORT_LENGTH: f.shortLength = value; break;
        case QV1394_PREVIEW_STUCK: f.previewStuck = value != 0; break;
        default: break;
    }
}

// Gives the stored value without the effects of a host's read: looking at the busy register does
// not count it down. An unknown camera gives 0.
QV1394_EXPORT uint32_t Qv1394Register(int32_t camera, uint32_t offset) {
    State& s = S();
    std::lock_guard guard(s.lock);
    if (camera < 0 || static_cast<size_t>(camera) >= s.cameras.size()) return 0;
    return s.cameras[camera]->Reg(offset);
}

// Only stores the value: setting the length here transmits nothing, and no log line is written.
QV1394_EXPORT void Qv1394SetRegister(int32_t camera, uint32_t offset, uint32_t value) {
    State& s = S();
    std::lock_guard guard(s.lock);
    if (camera >= 0 && static_cast<size_t>(camera) < s.cameras.size()) s.cameras[camera]->SetReg(offset, value);
}

QV1394_EXPORT uint32_t Qv1394Log(char* out, uint32_t size) {
    State& s = S();
    std::lock_guard guard(s.lock);
    CopyBounded(out, size, s.log);
    // The full length of the text, which may exceed the size of the buffer.
    return static_cast<uint32_t>(s.log.size());
}

QV1394_EXPORT void Qv1394ClearLog(void) {
    State& s = S();
    std::lock_guard guard(s.lock);
    s.log.clear();
}

QV1394_EXPORT uint32_t Qv1394Outstanding(void) {
    State& s = S();
    std::lock_guard guard(s.lock);
    // Resources not yet freed plus sessions not yet closed; 0 shows that a caller gave back
    // everything.
    return static_cast<uint32_t>(s.resources.size()) + s.openSessions;
}
