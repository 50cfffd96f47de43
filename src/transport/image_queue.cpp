// The image request ring of network cameras: request texts, the check of
// the "OK!" reply, transfer sizes and the ring's hand-over latches.
#include "transport/image_queue.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "QvInt.h"
#include "diag/debug_log.h"
#include "core/library_options.h"
#include "core/library_state.h"
#include "core/sync_wrappers.h"
#include "platform/clock.h"
#include "platform/handle.h"
#include "platform/mutex.h"
#include "platform/socket.h"
#include "core/camera_record.h"
#include "transport/streamer_bridge.h"
#include "qvcon/diag.h"
#include "qvcon/params.h"
#include "transport/camera_vars.h"
#include "transport/command_channel.h"
#include "transport/tengig.h"
#include "core/caller_version.h"
#include "transport/socket_io.h"

namespace {

// A ring index always stays below this count. The first index names the slot last removed and the
// last index the slot last registered, so equal indexes mean an empty ring.
constexpr uint32_t kSlots = kImgReqSlots;
constexpr uint32_t kQueueWaitRounds = 3;           // a removal retries a timed-out queue wait

bool IsFlashCine(int32_t cine) { return cine >= FirstFlashCine(); }
bool IsPacked(int32_t pixFmt) { return pixFmt == kPixFmtP10 || pixFmt == kPixFmtP12L; }
// An abandoned mutex still passes to the waiter, so it counts as taken and has to be released like
// any other.
bool Taken(ErrCode st) { return st == 0 || st == qv::kMutexAbandoned; }

uint64_t Saturate(unsigned __int128 v) {
    return v > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(v);
}
// A zero or negative dimension becomes 0, which makes every size computed from it 0 instead of a
// huge unsigned number.
uint64_t Dim(int32_t v) { return v > 0 ? static_cast<uint64_t>(v) : 0; }

// ---- integer reading of a reply, as atoi does it, but bounded ----

int64_t IntAt(std::string_view text, size_t pos, bool* found = nullptr) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
    int64_t v = 0;
    bool any = false;
    for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
        any = true;
        // Digits past this bound are skipped but not added, so a long number cannot overflow and
        // still lies far outside the int32 range that the callers check. Fourteen nines, for
        // example, give 9,999,999,999,999, because growth stops after the thirteenth digit.
        if (v < (int64_t{1} << 40)) v = v * 10 + (text[pos] - '0');
    }
    if (found) *found = any;
    return negative ? -v : v;
}

int32_t ClampI32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

void NegativeCineToZero(int32_t* pCine) {
    if (*pCine < 0) *pCine = 0;
}

}  // namespace

// The letters may be in either case, but the "!" is required; the length test comes first so that
// a short or empty reply is refused without reading past its end.
bool StartsWithOk(std::string_view reply) {
    return reply.size() >= 3 && std::toupper(static_cast<unsigned char>(reply[0])) == 'O' &&
           std::toupper(static_cast<unsigned char>(reply[1])) == 'K' && reply[2] == '!';
}

// ---- request texts ----------------------------------------------------------

void ThrottleText(char* out, uint32_t outSize) {
    if (!out || outSize == 0) return;
    out[0] = 0;
    char value[1000] = "";
    QvfGetRegistryVal("Throttle", value, sizeof value);
    value[sizeof value - 1] = 0;
    if (value[0] == 0) return;
    // The comma is part of the text because the request puts it directly before its cine field. A
    // value of "5" gives "throttle:5,", and a value without leading digits gives 0.
    std::snprintf(out, outSize, "throttle:%d,", std::atoi(value));
}

// Only builds text and sends nothing. Flash cines are handled first, then 10-Gigabit transfers,
// then plain requests; pixFmt stays 0 for a plain request that is not packed, and reportedFmt is
// derived separately at the end.
ImageRequestText BuildImageRequest(const ImageRequestSpec& s) {
    ImageRequestText out{};
    const uint32_t o = s.options;
    out.bits = (o & (QV_IMG_P10 | QV_IMG_16BIT | QV_IMG_P12L)) ? 16 : 8;
    const char mark = s.rawMark ? 'R' : ' ';
    const char* throttle = s.throttle ? s.throttle : "";
    char dest[13];
    std::snprintf(dest, sizeof dest, "%02x%02x%02x%02x%02x%02x", s.mac[0], s.mac[1], s.mac[2], s.mac[3], s.mac[4],
                  s.mac[5]);
    const unsigned cnt = s.count;

    // Flash cines are numbered from firstFlash on in the library but from 0 in the request. If
    // firstFlash were 101, cine 103 would go out as cine 2; ParseImageReply adds the offset back.
    if (s.cine >= s.firstFlash) {
        const int32_t n = s.cine - s.firstFlash;
        if (o & QV_IMG_FLASH_STORED)
            out.pixFmt = kPixFmtFlashSized;
        else if (s.streamer && !s.rawPath)
            out.pixFmt = (o & QV_IMG_16BIT) ? kPixFmtStreamerFlash16 : kPixFmtStreamerFlash8;
        else
            out.pixFmt = kPixFmtP10;
        const char* source = s.qv16 ? "from:mag" : "fmt:flash";
        if (s.tenGig)
            std::snprintf(out.text, sizeof out.text, "ximg {%s cine:%d, start:%d, cnt:%u, %s, dest:%s}", throttle, n,
                          s.first, cnt, source, dest);
        else
            std::snprintf(out.text, sizeof out.text, "img {cine:%d, start:%d, cnt:%u, %s}", n, s.first, cnt, source);
        out.reportedFmt = out.pixFmt;
        return out;
    }

    if (s.tenGig) {
        // A 10-Gigabit transfer is always packed.
        const bool p12l = (o & QV_IMG_P12L) != 0;
        // The format is packed even when the options ask for 8 bits, but out.bits keeps the depth
        // the options gave, so the two have to be read separately.
        out.pixFmt = p12l ? kPixFmtP12L : kPixFmtP10;
        std::snprintf(out.text, sizeof out.text, "ximg {%s cine:%d, start:%d, cnt:%u, fmt:%s, dest:%s}", throttle,
                      s.cine, s.first, cnt, p12l ? "P12L" : "P10", dest);
        out.reportedFmt = out.pixFmt;
        return out;
    }

    int n;
    if (o & QV_IMG_P10) {
        out.pixFmt = kPixFmtP10;
        n = std::snprintf(out.text, sizeof out.text, "img {cine:%d, start:%d, cnt:%u, fmt:P10}", s.cine, s.first, cnt);
    } else if (o & QV_IMG_P12L) {
        out.pixFmt = kPixFmtP12L;
        n = std::snprintf(out.text, sizeof out.text, "img {cine:%d, start:%d, cnt:%u, fmt:P12L}", s.cine, s.first,
                          cnt);
    } else if (out.bits == 16 && s.leftAligned) {
        n = std::snprintf(out.text, sizeof out.text, "img {cine:%d, start:%d, cnt:%u, fmt:P%d%c}", s.cine, s.first,
                          cnt, 16, mark);
    } else {
        n = std::snprintf(out.text, sizeof out.text, "img {cine:%d, start:%d, cnt:%u, fmt:%d%c}", s.cine, s.first,
                          cnt, static_cast<int>(out.bits), mark);
    }
    // n counts the character that ends the text, the closing brace, so writing from n - 1 replaces
    // it: "fmt:8 }" becomes "fmt:8 , head: 2}". A text that was cut short has no brace there,
    // hence the length test. The head value is two bits of the options, 0 to 3.
    if ((o & QV_IMG_ONE_HEAD) && n > 0 && static_cast<size_t>(n) < sizeof out.text) {
        // The closing brace becomes the head field.
        std::snprintf(out.text + n - 1, sizeof out.text - (n - 1), ", head: %u}", (o >> QV_IMG_HEAD_SHIFT) & 3u);
    }
    // A plain request has no packed format to report, so its alignment decides; a raw-marked one
    // is reported as a negative number, which is why the reply check compares absolute values.
    if (out.pixFmt != 0) {
        out.reportedFmt = out.pixFmt;
    } else {
        const int32_t plain = out.bits == 16 && s.leftAligned ? kPixFmt16Left : kPixFmt8;
        out.reportedFmt = s.rawMark ? -plain : plain;
    }
    return out;
}

// ---- the reply ------------------------------------------------------------------

ErrCode ParseImageReply(std::string_view reply, const ImageReplyCheck& c, int32_t* pCine, IH* ih, int32_t* pPixFmt,
                        uint32_t* pSsrc) {
    // Fields are found by position, not by name: the first colon leads to the cine, the second to
    // the width, the next "x" to the height, the third colon to the format and the fourth to the
    // stream number. Outputs are filled on the way, so after a failure some hold new values and
    // others the defaults set here.
    ih->biWidth = 32;
    ih->biHeight = 32;
    NegativeCineToZero(pCine);
    *pSsrc = 0;
    if (!StartsWithOk(reply)) {
        if (DebOn(1)) Debprintf("\nErrImage: Missing Ok in the img command response");
        return qv::kBadImageResponse;
    }

    const size_t colon1 = reply.find(':');
    int64_t cine = colon1 == std::string_view::npos ? -1 : IntAt(reply, colon1 + 1);
    // An "f" six characters before the first colon marks a flash cine counted from 0. The test on
    // colon1 keeps the index from going below the start of the reply.
    if (colon1 != std::string_view::npos && colon1 >= 6 && reply[colon1 - 6] == 'f') cine += c.firstFlash;
    // A missing colon gave -1 above and is refused here, so the searches that follow can rely on
    // colon1 being a real position.
    if (cine < 0 || cine > std::numeric_limits<int32_t>::max()) {
        if (DebOn(1))
            Debprintf("\nErrImage: No cine or negative cine in the img command response pT=%d, *pCineN=%d",
                      static_cast<int>(colon1 == std::string_view::npos ? -1 : colon1), ClampI32(cine));
        return qv::kBadImageResponse;
    }
    *pCine = static_cast<int32_t>(cine);

    const size_t colon2 = reply.find(':', colon1 + 1);
    const int64_t width = colon2 == std::string_view::npos ? -1 : IntAt(reply, colon2 + 1);
    if (colon2 == std::string_view::npos || width < 0) {
        if (DebOn(1))
            Debprintf("\nErrImage: No width or width > resolution in the img command response pT=%d, biWidth=%d",
                      static_cast<int>(colon2 == std::string_view::npos ? -1 : colon2), ih->biWidth);
        return qv::kBadImageResponse;
    }
    // The header takes the clamped value, while the resolution check further down compares the
    // full 64-bit width, so an oversized number is not hidden by the clamp.
    ih->biWidth = ClampI32(width);

    const size_t x = reply.find('x', colon2 + 1);
    const int64_t height = x == std::string_view::npos ? -1 : IntAt(reply, x + 1);
    if (x == std::string_view::npos || height < 0) {
        if (DebOn(1))
            Debprintf("\nErrImage: No height or height > resolution in the img command response pT=%d, biHeight=%d",
                      static_cast<int>(x == std::string_view::npos ? -1 : x), ih->biHeight);
        return qv::kBadImageResponse;
    }
    ih->biHeight = ClampI32(height);

    const size_t colon3 = reply.find(':', x + 1);
    // The format field may be absent; *pPixFmt then keeps the requested format, and the header is
    // filled from that.
    if (colon3 != std::string_view::npos) {
        const int64_t fmt = IntAt(reply, colon3 + 1);
        if (fmt < -kPixFmtLimit || fmt > kPixFmtLimit) {
            if (DebOn(1)) Debprintf("\nErrImage: Bad value for pixel format: %d", ClampI32(fmt));
            return qv::kBadImageResponse;
        }
        *pPixFmt = static_cast<int32_t>(fmt);
    }

    // The reply's format decides the header for packed images, which are described as 16-bit
    // pixels with 1,024 (10-bit) or 4,096 (12-bit) levels. For all others, raw-marked negative
    // formats included, the requested depth decides.
    switch (*pPixFmt) {
    case kPixFmtP10:
        ih->biBitCount = 16;
        ih->biCompression = qv::kCompressionP10;
        ih->biClrImportant = 1024;
        break;
    case kPixFmtP12L:
        ih->biBitCount = 16;
        ih->biCompression = qv::kCompressionP12L;
        ih->biClrImportant = 4096;
        break;
    default:
        ih->biCompression = qv::kCompressionPlain;
        if (c.bits == 8) {
            ih->biBitCount = 8;
            ih->biClrImportant = 256;
        } else {
            ih->biBitCount = 16;
            if (c.leftAligned) ih->biClrImportant = 0x10000;
        }
        break;
    }
    // The size is taken from the header, so dimensions, bit count and compression have to be set
    // before this call.
    ih->biSizeImage = QvfPixarSize(ih);

    if (colon3 != std::string_view::npos) {
        const size_t colon4 = reply.find(':', colon3 + 1);
        if (colon4 != std::string_view::npos) *pSsrc = static_cast<uint32_t>(IntAt(reply, colon4 + 1));
    }

    // The reply must describe an image the camera can have and the request
    // asked for: nothing is read on the strength of a size that does not fit.
    if ((c.xmax && width > c.xmax) || (c.ymax && height > c.ymax)) {
        if (DebOn(1))
            Debprintf("\nErrImage: No width or width > resolution in the img command response pT=%d, biWidth=%d",
                      static_cast<int>(colon2), ih->biWidth);
        // The header, cine and format have already been overwritten here, so a caller must look at
        // the status before using any of them.
        return qv::kImageBufferTooSmall;
    }
    // A flash cine is exempt because its images come in the form they were stored in. For other
    // cines a packed request accepts exactly its own format, and an unpacked one accepts neither a
    // packed format nor one of the other depth: an 8-bit request answered with 16-bit pixels would
    // bring twice the bytes expected.
    if (!c.flash) {
        const int32_t f = *pPixFmt;
        const int32_t a = f < 0 ? -f : f;
        bool fits;
        if (IsPacked(c.requestedFmt))
            fits = f == c.requestedFmt;
        else
            fits = !IsPacked(f) && f != kPixFmtFlashSized &&
                   !(c.bits == 8 && (a == kPixFmt16 || a == kPixFmt16Left)) && !(c.bits == 16 && a == kPixFmt8);
        if (!fits) {
            if (DebOn(1)) Debprintf("\nErrImage: Bad value for pixel format: %d", f);
            return qv::kImageBufferTooSmall;
        }
    }
    return qv::kOk;
}

ErrCode CheckImgResp(uint32_t cn, const char* reply, uint32_t bits, int32_t* pCine, IH* ih, int32_t* pPixFmt,
                     uint32_t* pSsrc) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (!reply || !pCine || !ih || !pPixFmt || !pSsrc) return qv::kNullPointer;
    const CameraRecord& r = CP[cn];
    ImageReplyCheck c{};
    c.bits = bits;
    // The requested format and the flash test must be read before the parse, since *pPixFmt and
    // *pCine are also its outputs and will hold the camera's answer afterwards.
    c.requestedFmt = *pPixFmt;
    c.flash = IsFlashCine(*pCine);
    c.leftAligned = QvfIsCameraPixelLeftAligned(cn);
    c.firstFlash = FirstFlashCine();
    // A limit of 0 switches the check off for that dimension.
    c.xmax = r.Caps.xmax;
    c.ymax = r.Caps.ymax;
    return ParseImageReply(std::string_view(reply, strnlen(reply, kCmdBufferSize)), c, pCine, ih, pPixFmt, pSsrc);
}

// ---- sizes ------------------------------------------------------------------

uint64_t ImageTransferSize(const IH* ih, int32_t pixFmt, uint64_t count, uint32_t flashImageSize) {
    if (!ih) return 0;
    // Width and height can take 31 bits each, so their product with the bit count may pass 64
    // bits; the wider type holds it and Saturate brings the result back.
    const unsigned __int128 b =
        static_cast<unsigned __int128>(ih->biBitCount) * Dim(ih->biHeight) * Dim(ih->biWidth) / 8;
    // Each packed image ends on a whole byte: a count of the transfer as one
    // stream would fall short of what the camera sends by a byte an image.
    const unsigned __int128 pixels = static_cast<unsigned __int128>(Dim(ih->biHeight)) * Dim(ih->biWidth);
    // Rounding is done per image before multiplying. A 3 x 3 P10 image has 90 bits and takes 12
    // bytes, so two images take 24; rounding the 180 bits together would give 23.
    switch (pixFmt) {
    case kPixFmtP10: return Saturate((pixels * 10 + 7) / 8 * count);
    case kPixFmtP12L: return Saturate((pixels * 12 + 7) / 8 * count);
    // The header's dimensions play no part here; the caller has to know the stored size of one
    // flash image.
    case kPixFmtFlashSized: return Saturate(static_cast<unsigned __int128>(count) * flashImageSize);
    default: return Saturate(b * count);
    }
}

uint64_t ImageTransferSize(const IH* ih, int32_t pixFmt, const ImageRange* range, uint32_t flashImageSize) {
    return range ? ImageTransferSize(ih, pixFmt, uint64_t{range->Cnt}, flashImageSize) : 0;
}

uint64_t RowBytesForFormat(const IH* ih, int32_t pixFmt) {
    if (!ih) return 0;
    // This is the row at the header's bit count, which is 16 for packed images as ParseImageReply
    // sets it. The packed row is 10/16 or 12/16 of it: 1,280 pixels give 2,560 bytes, 1,600 for
    // P10 and 1,920 for P12L.
    const uint64_t r = Dim(ih->biWidth) * ih->biBitCount / 8;
    if (pixFmt == kPixFmtP10) return (r * 10) >> 4;
    if (pixFmt == kPixFmtP12L) return (r * 12) >> 4;
    return r;
}

// ---- receiving -------------------------------------------------------------------

namespace {

constexpr uint32_t kDataPauseMs = 1000;   // the longest pause inside a transfer

// Drops the bytes a receive filled from the front of the pieces.
size_t Advance(plat::RecvPiece* pieces, size_t count, size_t* first, uint64_t bytes) {
    // Whole pieces are skipped and a partly filled one is shortened in place. With pieces of 100
    // and 50 bytes and 120 received, first moves to the second piece, which now starts 20 bytes
    // further on with 30 to go, and the result is 1.
    size_t i = *first;
    while (i < count && bytes >= pieces[i].size) bytes -= pieces[i++].size;
    if (i < count && bytes > 0) {
        pieces[i].data = static_cast<uint8_t*>(pieces[i].data) + bytes;
        pieces[i].size -= bytes;
    }
    *first = i;
    return count - i;
}

// The speed of a whole transfer, in the record's ring of recent ones.
void NoteDataSpeed(uint32_t cn, uint64_t bytes, int64_t startNs) {
    CameraRecord& r = CP[cn];
    // The counter is read as nanoseconds; the floor of one microsecond keeps the division below
    // from meeting zero on a very short transfer.
    const double seconds = std::max<double>(static_cast<double>(plat::QueryPerformanceCounter() - startNs) / 1e9, 1e-6);
    // The index moves before the value is stored, so DataSpeedIndex names the newest entry; after
    // 9 it returns to 0.
    const uint32_t idx = r.DataSpeedIndex + 1 >= 10 ? 0 : r.DataSpeedIndex + 1;
    r.DataSpeedIndex = idx;
    r.DataSpeedRing[idx] = static_cast<double>(bytes) / seconds;
}

}  // namespace

// The callback hands out the destination pieces batch by batch, and they should add up to exactly
// total, because the count is compared with total only between batches. Failure shows as a result
// below total, not as an error code.
int64_t ReceiveImageData(uint32_t cn, uint64_t total, uint32_t timeoutMs,
                         const std::function<size_t(plat::RecvPiece* out, size_t max)>& next) {
    if (cn >= kMaxCameras || total == 0) return 0;
    const plat::Socket s = AcquireDataSock(cn);
    const uint64_t startMs = plat::GetTickCount64();
    const int64_t startNs = plat::QueryPerformanceCounter();
    // A trickling camera keeps each receive alive: bound the whole transfer.
    const uint64_t overallMs = uint64_t{std::max(timeoutMs, kDataPauseMs)} * 2 + 1000;
    uint64_t got = 0;
    // The socket's receive time-out bounds the wait for the first bytes as
    // it bounds every pause after them: no separate wait goes before.
    bool stalled = s == plat::kInvalidSocket || !plat::SetRecvTimeout(s, kDataPauseMs);
    plat::RecvPiece pieces[plat::kMaxRecvPieces];
    while (!stalled && got < total) {
        // A callback with nothing more to hand out ends the transfer early, and the caller sees a
        // short count.
        const size_t count = next(pieces, plat::kMaxRecvPieces);
        if (count == 0) break;
        size_t first = 0, left = count;
        while (left > 0) {
            const long n = plat::RecvAllPieces(s, pieces + first, left);
            // A time-out, a closed connection and a socket error all end the transfer here in the
            // same way; the bytes already received remain counted.
            if (n <= 0) {
                if (DebOn(0)) Debprintf("  === TIMEOUT ===");
                stalled = true;
                break;
            }
            got += static_cast<uint64_t>(n);
            left = Advance(pieces, count, &first, static_cast<uint64_t>(n));
            // The limit is twice the longer of timeoutMs and one second, plus one second: 4,000 ms
            // gives 9,000 and 0 gives 3,000. It is tested only while a batch has bytes
            // outstanding, so data that completes a batch late is still kept.
            if (left > 0 && plat::GetTickCount64() - startMs > overallMs) {
                stalled = true;
                break;
            }
        }
    }
    // The one-second limit belongs to this transfer, so it is taken off before the socket is
    // released to its next user.
    if (s != plat::kInvalidSocket) plat::SetRecvTimeout(s, 0);
    ReleaseDataSock(cn);
    // Partial transfers are left out, since their time includes the stall that ended them.
    if (got == total) NoteDataSpeed(cn, total, startNs);
    return static_cast<int64_t>(got);
}

// ---- the ring ----------------------------------------------------------------

namespace {

// The data path of a camera starting a new run: stale bytes go.
void FlushDataPath(uint32_t cn, bool socket) {
    if (socket) {
        const plat::Socket s = AcquireDataSock(cn);
        if (s != plat::kInvalidSocket) FlushSocket(s, 1000);
        ReleaseDataSock(cn);
    } else if (HavePacketDll) {
        FlushPackets10g(cn);
    }
}

// How long a new request may wait for its predecessor's latch: the receive
// time-outs of every request still ahead of it, each of which reads its
// data before the next may start (with the ring empty, the last one's, whose
// latch is free). One transfer's time-out alone would run out behind a
// queue of slow but working transfers and give the camera up.
uint32_t QueueAheadTimeOut(const ImgReqQueue& q, uint32_t head, uint32_t tail) {
    // With head 2 and tail 5 the requests in slots 3, 4 and 5 are still ahead, so their three
    // time-outs are added. The sum is kept in 64 bits and capped, since a wrapped sum would give a
    // far too short wait.
    if (head == tail) return q.recvTimeOut[tail];
    uint64_t sum = 0;
    for (uint32_t s = (head + 1) % kSlots;; s = (s + 1) % kSlots) {
        sum += q.recvTimeOut[s];
        if (s == tail) break;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(sum, 0xFFFFFFFFu));
}

}  // namespace

ErrCode RingBeginRam(uint32_t cn, HANDLE* recvPixMutex, HANDLE* nextRecvPixMutex, uint32_t* prevTimeOut, uint32_t* slot,
                 bool socketFlush) {
    // On success this returns with the queue mutex still held, and RingEndRegister must release
    // it; every failure after taking it releases it here. The caller gets two latches: the
    // predecessor's to wait for, and its own, already held, which the next request will wait for.
    ImgReqQueue& q = CP[cn].ImgReq;
    const ErrCode got = QvfAcquireMutex(q.accessMutexQ, kQueueMutexWaitMs);
    if (!Taken(got)) return got;
    const uint32_t head = q.imgReqMutexQFirst % kSlots;
    const uint32_t tail = q.imgReqMutexQLast % kSlots;
    // One slot always stays unused, because filling it would make both indexes equal, which means
    // empty. A ring of 8 slots would therefore hold 7 requests.
    if ((tail + 1) % kSlots == head) {
        QvfReleaseMutex(q.accessMutexQ);
        return qv::kImageRingFull;
    }
    // The latch is taken before it is put in the ring, so a successor cannot find it free before
    // this request has had its turn.
    HANDLE own = plat::CreateMutex();
    if (own && plat::AcquireMutex(own, 0) != plat::WaitResult::Signaled) {
        plat::CloseHandle(own);
        own = nullptr;
    }
    if (!own) {
        QvfReleaseMutex(q.accessMutexQ);
        return qv::kMutexNotCreated;
    }
    const uint32_t mine = (tail + 1) % kSlots;
    // A latch left in the slot by a request that could not clear it is closed
    // here, once nobody holds it.
    if (HANDLE stale = q.imgReqMutexQ[mine]) {
        if (Taken(QvfAcquireMutex(stale, 0))) {
            plat::ReleaseMutex(stale);
            plat::CloseHandle(stale);
        }
        q.imgReqMutexQ[mine] = nullptr;
    }
    *recvPixMutex = q.imgReqMutexQ[tail];
    *prevTimeOut = QueueAheadTimeOut(q, head, tail);
    q.imgReqMutexQ[mine] = own;
    q.imgReqMutexQLast = mine;
    *nextRecvPixMutex = own;
    *slot = mine;

    // This holds only when the ring was empty. The first request of a run takes the semaphore for
    // all that join it, and RemoveImageRequest gives it back when the last one leaves, so requests
    // in between must not touch it.
    if ((head + 1) % kSlots == mine) {
        const ErrCode sem = WaitImgOrTimeSemaphore(cn);
        if (sem != 0) {
            // Nobody has seen the slot yet (the queue mutex is held): give it back.
            q.imgReqMutexQ[mine] = nullptr;
            q.imgReqMutexQLast = tail;
            plat::ReleaseMutex(own);
            plat::CloseHandle(own);
            *recvPixMutex = nullptr;
            *nextRecvPixMutex = nullptr;
            *slot = kFlashSlot;
            QvfReleaseMutex(q.accessMutexQ);
            return sem;
        }
        // Flushing is done only at the start of a run; with requests still ahead it would throw
        // away image data they have yet to read.
        FlushDataPath(cn, socketFlush);
    }
    return qv::kOk;
}

// A flash request takes no slot and has no latches. It holds the semaphore alone until
// RingUnregister returns it, which keeps it apart from a running ring.
ErrCode RingBeginFlash(uint32_t cn, bool socketFlush) {
    const ErrCode sem = WaitImgOrTimeSemaphore(cn);
    if (sem != 0) return sem;
    FlushDataPath(cn, socketFlush);
    return qv::kOk;
}

void RingEndRegister(uint32_t cn, bool flash, uint32_t kind) {
    // Only a ring request that is not for flash left RingBeginRam holding this mutex, so the flag
    // and kind must match those of the start.
    if (OnImageRing(kind) && !flash) QvfReleaseMutex(CP[cn].ImgReq.accessMutexQ);
}

ErrCode RingUnregister(uint32_t cn, bool flash, HANDLE nextRecvPixMutex, uint32_t kind) {
    if (!OnImageRing(kind)) return qv::kOk;
    ErrCode status = qv::kOk;
    if (!flash) {
        // The latch is released even when the removal fails; otherwise the successor would sit out
        // its whole time-out. Merge collects the statuses so that neither step is skipped.
        Merge(status, RemoveImageRequest(cn));
        // Not closed here: the successor closes it after taking it.
        if (nextRecvPixMutex) Merge(status, QvfReleaseMutex(nextRecvPixMutex));
    } else {
        Merge(status, QvfReleaseSemaphore(CP[cn].ImgReq.hImgOrTimeSemaphore, 1, nullptr));
    }
    return status;
}

// Waits for the predecessor's latch so that this request's turn on the data
// path comes after the predecessor's reads.
ErrCode RingWaitPredecessor(uint32_t cn, HANDLE recvPixMutex, uint32_t prevTimeOut) {
    // No handle means the predecessor's latch has already been cleared from its slot or there
    // never was one, so the turn comes at once.
    if (!recvPixMutex) return qv::kOk;
    const ErrCode st = QvfAcquireMutex(recvPixMutex, prevTimeOut);
    // On any other status the latch was not taken, and the caller must not pass it to
    // FinalizeGetPixels, which releases it.
    return Taken(st) ? qv::kOk : st;
}

ErrCode WaitImgOrTimeSemaphore(uint32_t cn) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    return QvfWaitSemaphore(CP[cn].ImgReq.hImgOrTimeSemaphore, kImgOrTimeWaitMs);
}

ErrCode BeginRegisterImageRequestRam(uint32_t cn, HANDLE* recvPixMutex, HANDLE* nextRecvPixMutex,
                                     uint32_t* prevTimeOut, uint32_t* slot) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (!recvPixMutex || !nextRecvPixMutex || !prevTimeOut || !slot) return qv::kNullPointer;
    // A path value of 0 means that image data comes through the socket, so that is what gets
    // flushed; otherwise the packet receiver is.
    return RingBeginRam(cn, recvPixMutex, nextRecvPixMutex, prevTimeOut, slot, Get10gPath(cn) == 0);
}

ErrCode BeginRegisterImageRequestFlash(uint32_t cn) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    return RingBeginFlash(cn, Get10gPath(cn) == 0);
}

void EndRegisterImageRequest(uint32_t cn, int32_t cine, uint32_t kind) {
    if (cn < kMaxCameras) RingEndRegister(cn, IsFlashCine(cine), kind);
}

// The cine must lie on the same side of the first flash cine as the one registered.
// ParseImageReply may change the caller's cine number, and a switch between the two kinds would
// release the semaphore instead of the slot, or the reverse.
ErrCode UnregisterImageRequest(uint32_t cn, int32_t cine, HANDLE nextRecvPixMutex, uint32_t kind) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    return RingUnregister(cn, IsFlashCine(cine), nextRecvPixMutex, kind);
}

ErrCode RemoveImageRequest(uint32_t cn) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    ImgReqQueue& q = CP[cn].ImgReq;
    ErrCode got = qv::kMutexTimeout;
    // Only a time-out is tried again; any other result ends the loop at once. Giving up leaves the
    // head where it was, so the ring would go on counting a finished request.
    for (uint32_t round = 0; round < kQueueWaitRounds && got == qv::kMutexTimeout; ++round)
        got = QvfAcquireMutex(q.accessMutexQ, kQueueMutexWaitMs);
    if (!Taken(got)) return LogErr(got, "RemoveImageRequest");
    ErrCode status = qv::kOk;
    const uint32_t head = q.imgReqMutexQFirst % kSlots;
    // Tested before the head moves: with head 4 and last 5 the only request is leaving, so the
    // semaphore goes back and both indexes end at 5.
    if ((head + 1) % kSlots == q.imgReqMutexQLast % kSlots)
        Merge(status, QvfReleaseSemaphore(q.hImgOrTimeSemaphore, 1, nullptr));   // the ring becomes empty
    q.imgReqMutexQFirst = (head + 1) % kSlots;
    Merge(status, QvfReleaseMutex(q.accessMutexQ));
    return status;
}

// The caller must hold recvPixMutex through RingWaitPredecessor and pass its own slot number. The
// predecessor is done with the latch by then, so closing it falls to this request.
void FinalizeGetPixels(uint32_t cn, uint32_t slot, HANDLE recvPixMutex) {
    if (cn >= kMaxCameras || !recvPixMutex) return;
    ImgReqQueue& q = CP[cn].ImgReq;
    QvfReleaseMutex(recvPixMutex);
    // Adding kSlots - 1 instead of subtracting 1 keeps the unsigned value from wrapping: slot 0
    // gives the last slot.
    const uint32_t pred = (slot % kSlots + kSlots - 1) % kSlots;
    if (Taken(QvfAcquireMutex(q.accessMutexQ, kQueueMutexWaitMs))) {
        // The slot is cleared only if it still holds this latch, since a newer request may have
        // reused it. Clearing comes before closing, so RingBeginRam cannot find a closed handle
        // there.
        if (q.imgReqMutexQ[pred] == recvPixMutex) q.imgReqMutexQ[pred] = nullptr;
        QvfReleaseMutex(q.accessMutexQ);
        plat::CloseHandle(recvPixMutex);
    }
    // Without the queue mutex the slot keeps the handle; the slot's next user
    // or the last unregistration closes it.
}

// For a request that was registered but will read no data. It still waits its turn before passing
// its own latch on, because releasing that early would let the successor read while the
// predecessor is still receiving.
ErrCode AbandonImageRequest(uint32_t cn, int32_t cine, uint32_t kind, HANDLE recvPixMutex, HANDLE nextRecvPixMutex,
                            uint32_t prevTimeOut, uint32_t slot) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    const bool flash = IsFlashCine(cine);
    // If the wait fails, the predecessor's latch is left alone because it is not held, but the
    // request is still unregistered so that the ring can move on.
    if (OnImageRing(kind) && !flash && RingWaitPredecessor(cn, recvPixMutex, prevTimeOut) == 0)
        FinalizeGetPixels(cn, slot, recvPixMutex);
    return RingUnregister(cn, flash, nextRecvPixMutex, kind);
}

