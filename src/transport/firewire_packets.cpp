// Host FireWire driver identification and the unpacking of receive areas.
#include "transport/firewire_packets.h"

#include <cstdlib>
#include <cstring>

#include "core/camera_record.h"
#include "core/library_state.h"
#include "diag/debug_log.h"
#include "platform/dialog.h"
#include "platform/format.h"
#include "qvcon/acquire.h"
#include "transport/firewire_registers.h"
#include "transport/firewire_transport.h"

// Copies the image payload out of raw isochronous receive areas, whose packet layout depends on
// the host driver, and finds out by a test read which of three layouts is in use. Each unpacker
// walks its area packet by packet, bounds its reads with Area and its writes with Image, checks
// the CIP header and the data block counter (DBC), skips empty packets and leaves through Finish,
// which logs and hands out the counts. Identify1394 keeps its decision in the two process-wide
// atomics here. It switches the camera's stream for the test read, so the earlier stream selection
// has to be read first.
std::atomic<uint32_t> HostDriverKind{kFwDriverNone};
std::atomic<uint32_t> HostDriverIdentified{0};

namespace {

constexpr uint32_t kCipSecondWord = 0xBE;            // OHCI and VAIO: the second CIP word as read
constexpr uint32_t kOhciMaxLength = 4104;            // L of a sane OHCI packet is below this
constexpr uint32_t kCipHeaderBytes = 8;
constexpr uint32_t kOhciHeaderBytes = 4;
// The sum is 4 + 8 + 4 bytes, which is also the full length of an empty OHCI packet.
constexpr uint32_t kOhciFramingBytes = 16;           // packet header, CIP header and trailer
// Read little-endian, the mask checks the top two bits of the word's first byte and all of its
// last two bytes. The second byte and the low six bits of the first may hold anything.
constexpr uint32_t kUnibrainHeaderMask = 0xFFFF00C0;
constexpr uint32_t kUnibrainHeaderValue = 0x80;
constexpr uint8_t kUnibrainPadByte = 0xA0;
constexpr uint32_t kUnibrainPad = 4;
constexpr uint8_t kMissingFill = 0x55;               // 'U': what a Unibrain image misses
constexpr uint32_t kIdentifyBufferBytes = 131072;
constexpr uint32_t kIdentifyReadBytes = 16384;
constexpr uint32_t kMbDefButton2 = 0x100;

// The last byte is widened to unsigned before its shift, because 0x80 or more shifted left by 24
// does not fit a signed int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint32_t Le16(const uint8_t* p) { return p[0] | p[1] << 8; }

// The area as one bounded view: a word outside it reads as 0.
struct Area {
    const uint8_t* src;
    uint32_t size;
    // The sum is formed in 64 bits, so an offset near the top of the 32-bit range cannot wrap
    // around and pass as inside.
    bool Has(uint64_t offset, uint64_t bytes) const { return offset + bytes <= size; }
    uint32_t Word(uint64_t offset) const { return Has(offset, 4) ? Le32(src + offset) : 0; }
    // A word as it travelled (the bytes the other way round).
    uint32_t Wire(uint64_t offset) const { return __builtin_bswap32(Word(offset)); }
};

// Image bytes written so far; a copy never goes past length.
struct Image {
    uint8_t* dest;
    uint32_t length;
    uint32_t pos = 0;
    bool Complete() const { return pos >= length; }
    uint32_t Missing() const { return length - pos; }
    // Clips the copy to what the image still lacks and returns the bytes really written. With
    // length 1500 and 1024-byte payloads, the first call returns 1024 and the second 476. Because
    // pos stays at or below length, the unsigned Missing() cannot wrap.
    uint32_t Put(const uint8_t* from, uint32_t bytes) {
        const uint32_t n = bytes < Missing() ? bytes : Missing();
        std::memcpy(dest + pos, from, n);
        pos += n;
        return n;
    }
};

// An unpack error as a Yes/No box ("No" the default); Yes turns further boxes off.
void ShowUnpackError(const char* function, const char* text) {
    // The flag is a plain integer shared across the library, hence the atomic_ref. The box needs
    // both the message bit and this flag, while the log line below depends on neither, so errors
    // stay traceable after the user turns the boxes off.
    std::atomic_ref<uint32_t> show(ShowErrorBoxes);
    if ((EnableDllMessages.load() & kMsgErrorBoxes) && show.load(std::memory_order_relaxed)) {
        if (plat::MessageBox(hOwnerWnd, text, "Communication Error", plat::kMbYesNo | kMbDefButton2) == plat::kIdYes)
            show.store(0, std::memory_order_relaxed);
    }
    if (DebOn(0)) Debprintf("\n%s: unpack error:\n%s", function, text);
}

// "Adr.%08x (Im:%08x): w0 w1 w2 w3" of the packet at offset.
void HeaderText(char* out, uint32_t size, const char* title, const Area& a, uint32_t offset, uint32_t im) {
    // The four words come through Wire, so a packet close to the end of the area prints zeros
    // instead of being read past the end.
    plat::Format(out, size, "%s\nAdr.%08x (Im:%08x): %08x %08x %08x %08x\nDisable the display of other errors ?", title,
                 offset, im, a.Wire(offset), a.Wire(offset + 4), a.Wire(offset + 8), a.Wire(offset + 12));
}

// The word behind a 4-byte prefix and a full packet, with frameBytes rounded down to whole words.
// For 1032 bytes it lies at offset + 1036, which is the trailer of an OHCI packet.
uint32_t TailWord(const Area& a, uint32_t offset, uint32_t frameBytes) { return a.Wire(offset + (frameBytes & ~3u) + 4); }

void LogCounts(const char* function, const UnpackCounts& c) {
    if (DebOn(0))
        Debprintf("\n%s: empty packets, begin: %d all: %d ;  scanned: %d", function, static_cast<int>(c.emptyBegin),
                  static_cast<int>(c.emptyAll), static_cast<int>(c.scanned));
}

// Empty packets count as leading ones until the first image byte is placed, so emptyBegin shows
// how long the stream idled before data.
void CountEmpty(UnpackCounts& c, const Image& im) {
    c.emptyAll++;
    if (im.pos == 0) c.emptyBegin++;
}

// The common exit of the unpackers: error returns also log and deliver their counts. The caller
// may pass null for out when it does not want them.
ErrCode Finish(const char* function, UnpackCounts& c, UnpackCounts* out, ErrCode status) {
    LogCounts(function, c);
    if (out) *out = c;
    return status;
}

// Before the first packet: nothing to do, or arguments no area can serve
// (a full packet is more than its CIP header).
constexpr ErrCode kGoOn = 1;
// The length test comes first, so a request for zero bytes succeeds even with null pointers. The
// frameBytes test keeps frameBytes - 8, the payload size, from becoming zero or wrapping.
ErrCode CheckArguments(const uint8_t* dest, const uint8_t* src, uint32_t frameBytes, uint32_t length) {
    if (length == 0) return qv::kOk;
    if (!dest || !src) return qv::kNullPointer;
    if (frameBytes <= kCipHeaderBytes) return qv::kImproperArg;
    return kGoOn;
}

}  // namespace

// How far the counter advances per full packet, by payload size after the 8-byte CIP header: up to
// 1024 bytes gives 1, up to 2048 gives 2, larger gives 4. So 1032 yields 1 and 1033 yields 2.
uint8_t DbcStep(uint32_t frameBytes) {
    if (frameBytes >= 8 && frameBytes <= 1032) return 1;
    if (frameBytes >= 1033 && frameBytes <= 2056) return 2;
    return 4;
}

// Takes each payload size from the packet's own length field; frameBytes serves only for the
// argument check, the counter step and the error text. A counter jump is reported but does not
// stop the unpacking, whereas a bad header does, since the position of the next packet is then
// unknown.
ErrCode UnPackOHCI(uint8_t* dest, const uint8_t* src, uint32_t srcLength, uint32_t frameBytes, uint32_t length,
                   UnpackCounts* counts) {
    static constexpr const char* kFn = "UnPackOHCI";
    UnpackCounts c{};
    if (const ErrCode st = CheckArguments(dest, src, frameBytes, length); st != kGoOn)
        return Finish(kFn, c, counts, st);
    const Area a{src, srcLength};
    Image im{dest, length};
    ErrCode status = qv::kOk;
    // The expected counter is seeded from the first packet itself, so the stream may start at any
    // value.
    uint8_t expected = a.Has(0, 8) ? src[7] : 0;
    const uint8_t step = DbcStep(frameBytes);
    uint64_t off = 0;
    char text[512];
    while (!im.Complete() && a.Has(off, kOhciHeaderBytes + kCipHeaderBytes)) {
        const uint8_t* p = src + off;
        const uint32_t len = Le16(p + 2);
        c.scanned++;
        // The lower bound on len matters for more than plausibility: without it, the subtraction
        // of the CIP header below would wrap to a huge payload size.
        if ((p[0] & 0xF0) != 0xA0 || (p[4] & 0xC0) != 0 || Le32(p + 8) != kCipSecondWord || len >= kOhciMaxLength ||
            len < kCipHeaderBytes) {
            HeaderText(text, sizeof text, "Incorrect CIP header (OHCI isochronous transfer)", a,
                       static_cast<uint32_t>(off), im.pos);
            ShowUnpackError(kFn, text);
            return Finish(kFn, c, counts, qv::kIsochCipHeader);
        }
        // Empty packets are passed over before the counter check and leave the expected value
        // unchanged.
        if (len == kCipHeaderBytes) {
            CountEmpty(c, im);
            off += kOhciFramingBytes;
            continue;
        }
        const uint32_t data = len - kCipHeaderBytes;
        if (!a.Has(off + kOhciHeaderBytes + kCipHeaderBytes, data)) break;   // the area ends inside the packet
        if (p[7] != expected) {
            plat::Format(text, sizeof text,
                         "Incorrect continuity counter (OHCI isochronous transfer).Something is probably missing.\n"
                         "Crt   Adr.%08x (Im:%08x):\n%08x %08x %08x %08x...%08x\nExpected DBC: %02x\n"
                         "Disable the display of other errors ?",
                         static_cast<uint32_t>(off), im.pos, a.Wire(off), a.Wire(off + 4), a.Wire(off + 8),
                         a.Wire(off + 12), TailWord(a, static_cast<uint32_t>(off), frameBytes), expected);
            ShowUnpackError(kFn, text);
            status = qv::kIsochDbcContinuity;
        }
        const uint32_t copied = im.Put(p + kOhciHeaderBytes + kCipHeaderBytes, data);
        // The expectation restarts from the packet just read, so one gap gives one report. With
        // step 1, if 05 was expected and 07 arrives, the next expected value is 08. The cast lets
        // FF roll over to 00.
        expected = static_cast<uint8_t>(p[7] + step);
        // Put clips only on the packet that completes the image, and the loop ends there, so off
        // lands on a packet start whenever it is used again.
        off += kOhciFramingBytes + copied;
    }
    // Reached with an incomplete image when the area ran out, either between packets or inside
    // one.
    if (!im.Complete()) status = qv::kIsochDbcContinuity;   // something is missing at the end
    return Finish(kFn, c, counts, status);
}

// These packets carry no length field, so a full one is recognised by a valid CIP header exactly
// frameBytes further on. The area must therefore hold one more header after the last packet of the
// image. Unlike the OHCI unpacker, this one stops at the first counter error, before copying the
// packet in front of it.
ErrCode UnpackVaio(uint8_t* dest, const uint8_t* src, uint32_t srcLength, uint32_t frameBytes, uint32_t length,
                   UnpackCounts* counts) {
    static constexpr const char* kFn = "UnPackVaio";
    UnpackCounts c{};
    if (const ErrCode st = CheckArguments(dest, src, frameBytes, length); st != kGoOn)
        return Finish(kFn, c, counts, st);
    const Area a{src, srcLength};
    Image im{dest, length};
    const uint8_t step = DbcStep(frameBytes);
    uint8_t e = a.Has(0, 4) ? src[3] : 0;
    auto headerOk = [&](uint64_t at) {
        return a.Has(at, kCipHeaderBytes) && (src[at] & 0xC0) == 0 && Le32(src + at + 4) == kCipSecondWord;
    };
    char text[512];
    uint64_t p = 0;
    while (!im.Complete() && a.Has(p, kCipHeaderBytes)) {
        if (!headerOk(p)) {
            HeaderText(text, sizeof text, "Incorrect CIP header (VAIO isochronous transfer)", a,
                       static_cast<uint32_t>(p), im.pos);
            ShowUnpackError("UnpackVaio", text);
            return Finish(kFn, c, counts, qv::kIsochCipHeader);
        }
        // An empty packet is a bare 8-byte header, and the header that follows repeats it, counter
        // included. Two identical headers in a row thus mean the first has no data, and p moves on
        // to the last of the run, which should own the payload.
        while (a.Has(p + kCipHeaderBytes, kCipHeaderBytes) && std::memcmp(src + p + 8, src + p, 8) == 0) {
            p += kCipHeaderBytes;
            CountEmpty(c, im);
            c.scanned++;
        }
        const uint64_t next = p + frameBytes;
        if (!a.Has(next, kCipHeaderBytes)) break;   // the packet or the header after it runs past the area
        if (!headerOk(next)) {
            plat::Format(text, sizeof text,
                         "No header after a packet containing data (Vaio driver)\nCrt   Adr.%08x (Im:%08x):\n"
                         "%08x %08x %08x %08x\nDisable the display of other errors ?",
                         static_cast<uint32_t>(next), im.pos, a.Wire(next), a.Wire(next + 4), a.Wire(next + 8),
                         a.Wire(next + 12));
            ShowUnpackError("UnpackVaio", text);
            return Finish(kFn, c, counts, qv::kIsochNoHeader);
        }
        // Here e is the counter of the packet at p, and the following header must be one step
        // ahead. With 1032-byte packets and 10 in the header at 0, the header at 1032 must hold
        // 11.
        if (src[next + 3] != static_cast<uint8_t>(e + step)) {
            plat::Format(text, sizeof text,
                         "Incorrect continuity counter (VAIO isochronous transfer).Something is probably missing.\n"
                         "Crt   Adr.%08x (Im:%08x):\n%08x %08x %08x %08x\nExpected DBC: %02x\n"
                         "Disable the display of other errors ?",
                         static_cast<uint32_t>(next), im.pos, a.Wire(next), a.Wire(next + 4), a.Wire(next + 8),
                         a.Wire(next + 12), e);
            ShowUnpackError("UnpackVaio", text);
            return Finish(kFn, c, counts, qv::kIsochDbcContinuity);
        }
        e = static_cast<uint8_t>(src[p + 3] + step);
        const uint32_t copied = im.Put(src + p + kCipHeaderBytes, frameBytes - kCipHeaderBytes);
        p += kCipHeaderBytes + copied;
        c.scanned++;
    }
    return Finish(kFn, c, counts, im.Complete() ? qv::kOk : qv::kIsochDbcContinuity);
}

// Full and empty packets are told apart by looking ahead for the next valid header, at distance f
// or at distance empty. The counters of the two headers then decide whether the bytes between them
// are image data.
ErrCode UnpackUnibrain(uint8_t* dest, const uint8_t* src, uint32_t srcLength, uint32_t frameBytes, uint32_t length,
                       UnpackCounts* counts) {
    static constexpr const char* kFn = "UnpackUnibrain";
    UnpackCounts c{};
    if (const ErrCode st = CheckArguments(dest, src, frameBytes, length); st != kGoOn)
        return Finish(kFn, c, counts, st);
    const Area a{src, srcLength};
    Image im{dest, length};
    // The first byte of the area decides for the whole area whether packets are padded. When they
    // are, each has 4 bytes before and after it, so p always points past the leading pad at the
    // CIP header. With 1032-byte packets this makes f 1040 and empty 16.
    const uint32_t h = srcLength > 0 && src[0] == kUnibrainPadByte ? kUnibrainPad : 0;
    const uint64_t f = uint64_t{frameBytes} + 2 * h;    // from one full packet's CIP header to the next
    const uint64_t empty = 2 * h + kCipHeaderBytes;     // the length of an empty packet
    const uint8_t step = DbcStep(frameBytes);
    auto valid = [&](uint64_t at) {
        return a.Has(at, kCipHeaderBytes) && (Le32(src + at + 4) & kUnibrainHeaderMask) == kUnibrainHeaderValue;
    };
    // When the area ends early, the rest of the image gets a visible pattern, so stale buffer
    // contents are not mistaken for picture data.
    auto fillMissing = [&] {
        std::memset(dest + im.pos, kMissingFill, im.Missing());
        return Finish(kFn, c, counts, qv::kIsochDbcContinuity);
    };
    char text[768];
    auto badHeader = [&](uint64_t at) {
        HeaderText(text, sizeof text, "Incorrect CIP header (LYNX isochronous transfer)", a,
                   static_cast<uint32_t>(at - h), im.pos);
        ShowUnpackError(kFn, text);
        return Finish(kFn, c, counts, qv::kIsochCipHeader);
    };
    uint64_t p = h;
    if (!valid(p)) return badHeader(p);
    for (;;) {
        const uint8_t d = src[p + 3];
        // The next full packet's header must lie inside the area to tell
        // this packet's kind and continuity.
        if (!a.Has(p + f, kCipHeaderBytes)) return fillMissing();
        for (;;) {
            if (!a.Has(p + f, kCipHeaderBytes)) return fillMissing();
            // The far header is tested first, so payload that happens to look like a header just
            // behind a full packet's own header does not turn that packet into an empty one.
            if (valid(p + f) || !valid(p + empty)) break;
            p += empty;
            CountEmpty(c, im);
            c.scanned++;
        }
        c.scanned++;
        const uint8_t n = src[p + f + 3];
        // A counter one step ahead proves that the packet at p carried data. An equal counter
        // means no data passed between the two headers, as in a long run of empty packets: 65 of
        // 16 bytes span the same 1040 bytes as one full packet. Then nothing is copied and p just
        // moves on by f.
        if (n == static_cast<uint8_t>(d + step)) {
            if (im.Put(src + p + kCipHeaderBytes, frameBytes - kCipHeaderBytes) == 0)
                return Finish(kFn, c, counts, qv::kOk);
        } else if (n != d) {
            const uint32_t skip = frameBytes - kCipHeaderBytes;
            // The advance is clamped to the missing bytes so that pos cannot pass length.
            im.pos += skip < im.Missing() ? skip : im.Missing();
            plat::Format(text, sizeof text,
                         "Incorrect continuity counter (LYNX isochronous transfer).Something is probably missing.\n"
                         "Crt   Adr.%08x (Im:%08x):\n%08x %08x %08x %08x...%08x\nNext  Adr.%08x\n"
                         "%08x %08x %08x %08x...%08x\nDisable the display of other errors ?",
                         static_cast<uint32_t>(p - h), im.pos, a.Wire(p - h), a.Wire(p - h + 4), a.Wire(p - h + 8),
                         a.Wire(p - h + 12), TailWord(a, static_cast<uint32_t>(p - h), frameBytes),
                         static_cast<uint32_t>(p + f - h), a.Wire(p + f - h), a.Wire(p + f - h + 4),
                         a.Wire(p + f - h + 8), a.Wire(p + f - h + 12),
                         TailWord(a, static_cast<uint32_t>(p + f - h), frameBytes));
            ShowUnpackError(kFn, text);
            // Even on the last packet: the image has a hole.
            return Finish(kFn, c, counts, qv::kIsochDbcContinuity);
        }
        p += f;
        // Completeness is tested before the header, so a finished image is not rejected for what
        // follows it.
        if (im.Complete()) return Finish(kFn, c, counts, qv::kOk);
        if (!valid(p)) return badHeader(p);
    }
}

// Failures of the register reads and of the stream switch are merged into the status without
// stopping, so the test read is tried regardless.
ErrCode Identify1394(uint32_t cn) {
    if (cn >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "Identify1394");
    // One decision per process: a known driver needs no more test reads.
    if (HostDriverIdentified.load()) return qv::kOk;
    if (DebOn(0)) Debprintf("\nIdentify1394()");
    HostDriverKind = kFwDriverNone;
    ErrCode status = qv::kOk;
    // Has to be read before the stream is switched, because it tells at the end whether the stream
    // must go back to video. It stays 0 if the read delivers nothing.
    uint32_t select = 0;
    Merge(status, ReadRegister(cn, kFwRegStreamSelect, &select));
    Merge(status, QvStreamTo1394(cn));
    uint32_t preview = 0;
    Merge(status, ReadRegister(cn, kFwRegPreviewLow, &preview));

    auto* buffer = static_cast<uint8_t*>(std::aligned_alloc(16, kIdentifyBufferBytes));
    if (!buffer) return LogErr(qv::kNoMemory, "Identify1394");
    // A read that fills nothing must not look like a driver's packets.
    std::memset(buffer, 0, kIdentifyBufferBytes);
    HostDriverKind = kFwDriverNone;
    const ErrCode read = IsochRead1394(cn, buffer, kFwMemoryHigh | preview, kIdentifyReadBytes, kIdentifyReadBytes);
    Merge(status, read);
    if (read >= 0) {
        if ((buffer[0] & 0xF0) == 0xA0)
            HostDriverKind = kFwDriverOhci;
        else if (buffer[12] == kCipSecondWord)
            HostDriverKind = kFwDriverVaio;
        else
            HostDriverKind = kFwDriverUnibrain;
        // Set only after a read that did not fail, once the kind is stored. After a failed read
        // the kind stays none and the flag stays clear, so the next call tries again.
        HostDriverIdentified = 1;
    }
    std::free(buffer);
    if (select != 0) Merge(status, QvStreamToVideo(cn));
    return LogErr(status, "Identify1394");
}
