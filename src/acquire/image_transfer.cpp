// The pixel transfer of network and simulated cameras: the request sent,
// the bytes received with row clipping and flipping, the raw export and the
// retry rule, over the image request ring.
#include "acquire/image_transfer.h"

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

#include "camera/j4_system.h"
#include "camera/simulated_images.h"
#include "imaging/packed_formats.h"
#include "params/models.h"
#include "transport/image_queue.h"
#include "transport/cmd_timeouts.h"

namespace {

constexpr uint32_t kSlots = kImgReqSlots;
constexpr uint64_t kDiscardChunk = 1u << 20;       // bytes of one discarding receive
constexpr uint8_t kRawFailFill = 123;              // the raw export's fill of a failed request
constexpr uint64_t kUnboundedBuffer = 0xFFFFFFFFull;

using StreamerGetImageFn = int32_t (*)(uint32_t serial, void* buffer, uint32_t size);

bool IsFlashCine(int32_t cine) { return cine >= FirstFlashCine(); }
bool IsPacked(int32_t pixFmt) { return pixFmt == kPixFmtP10 || pixFmt == kPixFmtP12L; }
bool Taken(ErrCode st) { return st == 0 || st == qv::kMutexAbandoned; }

bool CameraOffline(uint32_t cn) { return std::atomic_ref<uint32_t>(CP[cn].Offline).load() != 0; }
bool OnPoolThread() {
    const uint32_t enumId = EnumThreadID.load();
    return enumId != 0 && enumId == plat::GetCurrentThreadId();
}

uint64_t Saturate(unsigned __int128 v) {
    return v > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(v);
}
uint64_t Dim(int32_t v) { return v > 0 ? static_cast<uint64_t>(v) : 0; }
uint64_t PixarSize(const IH& h) { return QvfPixarSize(&h); }

// Width step of the frames a camera sends; versions 4 to 6 and a step of 0
// keep the width as it is.
uint32_t RoundToCamStep(uint32_t cn, uint32_t width) {
    const CameraRecord& r = CP[cn];
    const uint32_t step = r.Caps.xinc_cam;
    if (QvfIsFirewireCamera(r.CamVer) || step == 0) return width;
    return static_cast<uint32_t>((static_cast<uint64_t>(width) + step - 1) / step * step);
}

void Fill(void* buffer, uint64_t bytes, uint8_t value) {
    if (buffer && bytes) std::memset(buffer, value, bytes);
}

// ---- what one transfer carries through its steps ----

struct Transfer {
    uint32_t cn;
    uint32_t kind;
    int32_t* pCine;
    bool isLive;
    bool flash;
    IH* ih;
    uint32_t camWidth;
    uint32_t options;
    int32_t pixFmt;
    uint32_t ssrc;
    ImageRange* range;
    uint8_t* buffer;
    uint64_t bufferSize;
    HANDLE recvPixMutex;
    HANDLE nextRecvPixMutex;
    uint32_t prevTimeOut;
    bool tenGig;
    uint32_t slot;
    uint32_t flashImageSize;
    bool raw;                  // the raw export: packed data unpacked to 16 bits
    bool socketFlush;          // the flush of a new run uses the data socket
    IH asked;                  // the header as the caller passed it: the images it expects
};

void NegativeCineToZero(int32_t* pCine) {
    if (*pCine < 0) *pCine = 0;
}

// Reads and drops the bytes of a transfer nobody will keep, so that the next
// request finds its own data first. A short read leaves the data path out of
// step: the camera is then marked lost.
void DiscardTransfer(const Transfer& t, uint64_t bytes, uint32_t timeoutMs) {
    if (t.kind != kKindFireWire && t.kind != kKindEthernet) return;
    if (t.tenGig) {
        CancelRead10g(t.cn, t.slot, t.range);
        return;
    }
    if (bytes == 0) return;
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[std::min(bytes, kDiscardChunk)]);
    uint64_t left = bytes;
    while (scratch && left > 0) {
        const uint64_t want = std::min(left, kDiscardChunk);
        if (static_cast<uint64_t>(DataRecvl(t.cn, scratch.get(), want, timeoutMs)) < want) break;
        left -= want;
    }
    if (left > 0) {
        if (DebOn(1)) Debprintf("\nImage data of a refused reply not received in full, remaining: %llu",
                                static_cast<unsigned long long>(left));
        MarkCameraLost(t.cn, true);
    }
}

}  // namespace

void FlipImages(const IH* ih, int32_t pixFmt, uint32_t count, void* buffer) {
    if (!ih || !buffer) return;
    const uint64_t row = RowBytesForFormat(ih, pixFmt);
    const uint64_t rows = Dim(ih->biHeight);
    // Packed images lie end to end at their whole-byte size.
    const uint64_t image = IsPacked(pixFmt) ? ImageTransferSize(ih, pixFmt, uint64_t{1}, 0) : row * rows;
    auto* p = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < count && row && rows; ++i) qv::FlipRows(p + i * image, row, rows);
}

// ---- sending ------------------------------------------------------------------

namespace {

struct SendOutcome {
    ErrCode status;
    bool dataPending;          // an "OK!" reply whose data will not be read as announced
};

int32_t FormatOfHeader(const IH& h) {
    if (h.biCompression == qv::kCompressionP10) return kPixFmtP10;
    if (h.biCompression == qv::kCompressionP12L) return kPixFmtP12L;
    return h.biBitCount > 8 ? kPixFmt16 : kPixFmt8;
}

SendOutcome SendRequest(uint32_t cn, bool flash, int32_t* pCine, IH* ih, uint32_t options, const ImageRange* range,
                        int32_t* pPixFmt, uint32_t* pSsrc, bool tenGig, uint32_t flashImageSize, uint32_t kind,
                        bool rawPath, int32_t* pReportedFmt) {
    *pSsrc = 0;
    if (kind == kKindSimulated) {
        const ErrCode st = GetSimulatedImage(cn, pCine, *pCine == -1, ih, options, range->First, range->Cnt, nullptr, 0);
        *pPixFmt = FormatOfHeader(*ih);
        if (pReportedFmt) {
            const bool rawMark = (options & QV_IMG_RAW) || !QvfCameraDoesCalibration(CP[cn].CamVer);
            *pReportedFmt = IsPacked(*pPixFmt) ? *pPixFmt : (rawMark ? -kPixFmt8 : kPixFmt8);
        }
        return {st, false};
    }

    CameraRecord& r = CP[cn];
    char throttle[32] = "";
    if (tenGig) ThrottleText(throttle, sizeof throttle);
    ImageRequestSpec spec{};
    spec.cine = *pCine;
    spec.firstFlash = FirstFlashCine();
    spec.first = range->First;
    spec.count = range->Cnt;
    spec.options = options;
    spec.qv16 = QvfIsQv16Camera(r.CamVer);
    spec.leftAligned = QvfIsCameraPixelLeftAligned(cn);
    spec.rawMark = (options & QV_IMG_RAW) || !QvfCameraDoesCalibration(r.CamVer);
    spec.streamer = kind == kKindStreamer;
    spec.tenGig = tenGig;
    spec.rawPath = rawPath;
    spec.throttle = throttle;
    std::memcpy(spec.mac, r.AdapterMac, sizeof spec.mac);
    const ImageRequestText req = BuildImageRequest(spec);
    *pPixFmt = req.pixFmt;
    if (pReportedFmt) *pReportedFmt = req.reportedFmt;

    // The exchange's buffer is this thread's: a fresh one, cleared, on every
    // image would cost an allocation and a 20,000-byte pass. The reply text
    // the exchange leaves is terminated.
    static thread_local char buffer[kCmdBufferSize];
    std::snprintf(buffer, kCmdBufferSize, "%s", req.text);
    const int32_t callerCine = *pCine;
    ErrCode status = WriteCmdGRTimeOut(cn, buffer, AdjustCmdTimeOut(cn, CommandTimeOut(cn)));
    if (status < 0) return {status, false};
    buffer[kCmdBufferSize - 1] = 0;

    const ErrCode check = CheckImgResp(cn, buffer, req.bits, pCine, ih, pPixFmt, pSsrc);
    if (check != 0) status = check;
    const bool pending = check != 0 && StartsWithOk(buffer);
    if (OnImageRing(kind) && !flash && status >= 0) {
        const uint64_t bytes = ImageTransferSize(ih, *pPixFmt, range, rawPath ? 0 : flashImageSize);
        const uint64_t t = uint64_t{DataTimeOut(cn, bytes)} + 1000;
        r.ImgReq.recvTimeOut[r.ImgReq.imgReqMutexQLast % kSlots] =
            static_cast<uint32_t>(std::min<uint64_t>(t, 0xFFFFFFFFu));
    }
    if (flash && *pCine != callerCine) *pCine = callerCine;
    return {status, pending};
}

// ---- receiving ----------------------------------------------------------------

ErrCode ReadStreamerImage(const Transfer& t, uint64_t size) {
    auto fn = reinterpret_cast<StreamerGetImageFn>(StreamerProc("QvStreamerGetImage"));
    if (!fn) return qv::kDllFunctionMissing;
    if (size > 0xFFFFFFFFull) return qv::kImageBufferTooSmall;
    const int32_t st = fn(CP[t.cn].Serial, t.buffer, static_cast<uint32_t>(size));
    if (st == qv::kCmdTimeout) {
        MarkCameraLost(t.cn, false);
        return qv::kImageTransferTimeout;
    }
    return st;
}

ErrCode ShortRead(const Transfer& t, uint64_t size) {
    Fill(t.buffer, size, 0);
    NegativeCineToZero(t.pCine);
    MarkCameraLost(t.cn, true);
    return qv::kImageTransferTimeout;
}

// Packed codes, most significant bit first, as one stream per image.
struct CodeReader {
    const uint8_t* p;
    uint64_t bit;
    // Reads up to three bytes from the code's first: the row buffer keeps
    // slack bytes behind its last row byte.
    uint32_t Next(unsigned bits) {
        const uint8_t* b = p + bit / 8;
        const uint32_t word = (uint32_t{b[0]} << 16) | (uint32_t{b[1]} << 8) | b[2];
        const unsigned shift = 24 - bits - static_cast<unsigned>(bit % 8);
        bit += bits;
        return (word >> shift) & ((1u << bits) - 1);
    }
};
struct CodeWriter {
    uint8_t* out;
    uint64_t acc = 0;
    unsigned count = 0;
    void Put(uint32_t code, unsigned bits) {
        acc = (acc << bits) | code;
        count += bits;
        while (count >= 8) {
            count -= 8;
            *out++ = static_cast<uint8_t>(acc >> count);
        }
    }
    // An image's stream ends on a whole byte, the missing bits zero.
    void Finish() {
        if (count > 0) Put(0, 8 - count);
    }
};

constexpr uint32_t kRowBufferSlack = 8;   // bytes a code read may touch past a row

ErrCode ClipTimeout(const Transfer& t, uint32_t image, uint64_t row, int64_t got, uint64_t camRow, uint64_t outBytes) {
    if (DebOn(0))
        Debprintf("\nTimeout when clipping the image, Transfer aborted, i%d r%d reccnt%d CamRowSize%d",
                  static_cast<int>(image), static_cast<int>(row), static_cast<int>(got), static_cast<int>(camRow));
    return ShortRead(t, outBytes);
}

// Row clipping of packed data: a packed image is one bit stream, so a row
// of w pixels starts at bit r * w * bits and need not start on a byte, nor
// need the kept pixels. Each camera row is received into the row buffer
// behind the byte it shares with the row before; its kept codes are read
// out one by one and written on as the caller's image, one stream padded to
// a whole byte at the image's end, images end to end.
ErrCode ReceiveClippedPacked(Transfer& t, uint64_t w, uint64_t outWidth, uint32_t dataTimeOut) {
    const unsigned bits = t.pixFmt == kPixFmtP10 ? 10 : 12;
    const uint64_t rows = Dim(t.ih->biHeight);
    const uint64_t margin = (w - outWidth) / 2;
    const uint64_t outImage = (outWidth * rows * bits + 7) / 8;
    const uint64_t outBytes = outImage * t.range->Cnt;
    // A row reaches into the bytes it shares with its neighbours: two more.
    uint8_t window[kClipRowBufferBytes + 2 + kRowBufferSlack] = {};
    for (uint32_t i = 0; i < t.range->Cnt; ++i) {
        CodeWriter out{t.buffer + i * outImage};
        uint64_t windowStart = 0, have = 0;   // image bytes [windowStart, windowStart + have) are held
        for (uint64_t r = 0; r < rows; ++r) {
            const uint64_t startBit = r * w * bits;
            const uint64_t startByte = startBit / 8, endByte = ((r + 1) * w * bits + 7) / 8;
            const uint64_t drop = startByte - windowStart;
            std::memmove(window, window + drop, have - drop);
            have -= drop;
            windowStart = startByte;
            const uint64_t want = endByte - windowStart - have;
            const int64_t got = DataRecvl(t.cn, window + have, want, dataTimeOut);
            if (got < 0 || static_cast<uint64_t>(got) < want) return ClipTimeout(t, i, r, got, want, outBytes);
            have += want;
            std::memset(window + have, 0, kRowBufferSlack);
            CodeReader in{window, startBit - startByte * 8 + margin * bits};
            for (uint64_t c = 0; c < outWidth; ++c) out.Put(in.Next(bits), bits);
        }
        out.Finish();
    }
    return qv::kOk;
}

// Row clipping: the camera sends rows of the width its memory uses; the
// caller gets the middle camWidth pixels of each.
ErrCode ReceiveClipped(Transfer& t, uint32_t camWidth, uint32_t dataTimeOut) {
    IH& ih = *t.ih;
    const uint32_t outWidth = (t.options & QV_IMG_ONE_HEAD) ? camWidth / 2 : camWidth;
    uint64_t w = RoundToCamStep(t.cn, outWidth);
    if (w != Dim(ih.biWidth)) {
        if (DebOn(0))
            Debprintf("\nError in GetPixels, CamWidth: %d pBMIH->biWidth: %d are different", static_cast<int>(w),
                      ih.biWidth);
        w = Dim(ih.biWidth);
    }
    ih.biWidth = static_cast<int32_t>(outWidth);
    const bool packed = IsPacked(t.pixFmt);

    if (t.tenGig) {
        // The packet path clips as it receives: it needs the camera's row
        // width (w), the header already holding the caller's.
        ErrCode st = ReadData10g(t.cn, &ih, static_cast<uint32_t>(w), t.slot, t.range, dataTimeOut, t.ssrc,
                                 ImageTransferSize(&ih, t.pixFmt, t.range, t.flashImageSize), t.buffer);
        if (!packed) FlipImages(&ih, t.pixFmt, t.range->Cnt, t.buffer);
        return st;
    }
    if (packed) return ReceiveClippedPacked(t, w, outWidth, dataTimeOut);

    const uint64_t pixelBytes = ih.biBitCount / 8;
    const uint64_t camRow = pixelBytes * w, outRow = pixelBytes * outWidth;
    const uint64_t margin = (w - outWidth) / 2 * pixelBytes;
    const uint64_t rows = Dim(ih.biHeight);
    uint8_t rowBuffer[kClipRowBufferBytes];
    for (uint32_t i = 0; i < t.range->Cnt; ++i) {
        uint8_t* image = t.buffer + i * outRow * rows;
        for (uint64_t r = 0; r < rows; ++r) {
            const int64_t got = DataRecvl(t.cn, rowBuffer, camRow, dataTimeOut);
            if (got < 0 || static_cast<uint64_t>(got) < camRow)
                return ClipTimeout(t, i, r, got, camRow, outRow * rows * t.range->Cnt);
            // Bitmaps keep their rows bottom-up.
            std::memcpy(image + (rows - 1 - r) * outRow, rowBuffer + margin, outRow);
        }
    }
    return qv::kOk;
}

// The whole transfer straight into the caller's buffer in one run of
// receives; with flip, each row of plain images lands bottom-up where the
// bitmap keeps it, so no pass over the pixels follows.
int64_t ReceiveStraight(const Transfer& t, uint64_t size, bool flip, uint32_t dataTimeOut) {
    const uint64_t row = RowBytesForFormat(t.ih, t.pixFmt);
    const uint64_t rows = Dim(t.ih->biHeight);
    if (!flip || row == 0 || rows == 0 || row * rows * t.range->Cnt != size) {
        bool given = false;
        return ReceiveImageData(t.cn, size, dataTimeOut, [&](plat::RecvPiece* out, size_t) {
            if (given) return size_t{0};
            given = true;
            out[0] = {t.buffer, static_cast<size_t>(size)};
            return size_t{1};
        });
    }
    uint64_t next = 0;   // the transfer's row index: image next / rows, row next % rows from the top
    const uint64_t end = rows * t.range->Cnt;
    return ReceiveImageData(t.cn, size, dataTimeOut, [&](plat::RecvPiece* out, size_t max) {
        size_t n = 0;
        for (; n < max && next < end; ++n, ++next) {
            const uint64_t image = next / rows, r = next % rows;
            out[n] = {t.buffer + (image * rows + rows - 1 - r) * row, static_cast<size_t>(row)};
        }
        return n;
    });
}

// outBytes: what the caller's buffer receives (less than size when rows are
// clipped).
ErrCode DoGetPixels(Transfer& t, uint64_t size, uint64_t outBytes, uint32_t camWidth, uint32_t dataTimeOut) {
    IH& ih = *t.ih;
    ErrCode status = qv::kOk;
    if (t.kind == kKindSimulated) {
        return GetSimulatedImage(t.cn, t.pCine, t.isLive, t.ih, t.options, t.range->First, t.range->Cnt, t.buffer,
                                 t.bufferSize);
    }
    if (CameraOffline(t.cn) && !OnPoolThread()) {
        Fill(t.buffer, std::min(size, outBytes), 0);
        NegativeCineToZero(t.pCine);
        return qv::kImageTransferTimeout;
    }
    if (camWidth == Dim(ih.biWidth)) {
        // The camera sends rows top-down; bitmaps keep them bottom-up.
        const bool flip = !IsPacked(t.pixFmt) && t.pixFmt != kPixFmtFlashSized;
        if (t.tenGig || t.kind == kKindStreamer) {
            status = t.tenGig ? ReadData10g(t.cn, &ih, camWidth, t.slot, t.range, dataTimeOut, t.ssrc, size, t.buffer)
                              : ReadStreamerImage(t, size);
            if (flip) FlipImages(&ih, t.pixFmt, t.range->Cnt, t.buffer);
        } else {
            const int64_t got = ReceiveStraight(t, size, flip, dataTimeOut);
            if (got < 0 || static_cast<uint64_t>(got) < size) {
                if (DebOn(0))
                    Debprintf("\nTimeout during image transfer, Transfer aborted, reccnt=%lld GrpImSize=%llu",
                              static_cast<long long>(got), static_cast<unsigned long long>(size));
                return ShortRead(t, size);
            }
        }
    } else {
        status = ReceiveClipped(t, camWidth, dataTimeOut);
        if (status < 0) return status;
    }
    // One image as received: rows of QvfMemWidth, or a packed image ending on
    // its whole last byte.
    ih.biSizeImage = static_cast<uint32_t>(std::min<uint64_t>(PixarSize(ih), 0xFFFFFFFFu));
    return status;
}

// The width the camera stores and sends for a live request.
uint32_t LiveCameraWidth(const Transfer& t) {
    const CameraRecord& r = CP[t.cn];
    if (QvfIsQv16Camera(r.CamVer)) return static_cast<uint32_t>(Dim(t.ih->biWidth));
    char name[48];
    int32_t res = 0, head = 0;
    std::snprintf(name, sizeof name, " c%d.res", -1);
    ReadInt(t.cn, &res, name);
    std::snprintf(name, sizeof name, " c%d.autoexp.head", -1);
    ReadInt(t.cn, &head, name);
    uint32_t width = res > 0 ? static_cast<uint32_t>(res) : 0;
    if (head > 0) {
        const uint32_t w16 = static_cast<uint32_t>(std::min<int64_t>(int64_t{16} * head, 0x7FFFFFFF));
        if (RoundToCamStep(t.cn, w16) == Dim(t.ih->biWidth)) width = w16;
    }
    return width;
}

// Bytes the caller's buffer takes for the transfer's images of out's size.
uint64_t CallerBytes(const Transfer& t, const IH& out) {
    if (t.raw && IsPacked(t.pixFmt))
        return Saturate(static_cast<unsigned __int128>(t.range->Cnt) * Dim(out.biWidth) * Dim(out.biHeight) * 2);
    if (t.pixFmt == kPixFmtFlashSized)
        return Saturate(static_cast<unsigned __int128>(t.range->Cnt) * std::max<uint64_t>(PixarSize(out),
                                                                                          t.flashImageSize));
    return Saturate(static_cast<unsigned __int128>(t.range->Cnt) * PixarSize(out));
}

// A size the caller named (0: not named) and the one the camera sends: the
// same, or half of it for one head or segment of the picture.
bool SameSize(uint64_t got, uint64_t asked, bool oneHead) {
    return asked == 0 || got == asked || (oneHead && got == asked / 2);
}

// The images the camera announced are those the caller asked for: another
// size would land in a buffer made for the asked one. The live cine's header
// follows the setup, which the camera may have changed since: its images
// are only bounded by it (RequestLimit).
bool ImagesAsAsked(const Transfer& t, const IH& out) {
    if (t.isLive) return true;
    const bool oneHead = (t.options & QV_IMG_ONE_HEAD) != 0;
    return SameSize(Dim(out.biWidth), Dim(t.asked.biWidth), oneHead) &&
           SameSize(Dim(out.biHeight), Dim(t.asked.biHeight), oneHead);
}

// The most the request itself lets the transfer write, whatever the buffer
// size says: the asked images, else as many full-sensor images; 0 when
// neither size is known and the caller gave no buffer size either, so that
// nothing is written on the camera's word alone.
uint64_t RequestLimit(const Transfer& t, const IH& out) {
    IH bound = out;
    if (t.asked.biWidth > 0 && t.asked.biHeight > 0) {
        bound.biWidth = t.asked.biWidth;
        bound.biHeight = t.asked.biHeight;
    } else {
        const Capabilities& caps = CP[t.cn].Caps;
        if (caps.xmax == 0 || caps.ymax == 0)
            return t.bufferSize != kUnboundedBuffer ? t.bufferSize : 0;
        bound.biWidth = static_cast<int32_t>(std::min<uint32_t>(caps.xmax, 0x7FFFFFFF));
        bound.biHeight = static_cast<int32_t>(std::min<uint32_t>(caps.ymax, 0x7FFFFFFF));
    }
    return CallerBytes(t, bound);
}

ErrCode GetPixels(Transfer& t) {
    IH& ih = *t.ih;
    const uint64_t size = ImageTransferSize(&ih, t.pixFmt, t.range, t.raw ? 0 : t.flashImageSize);
    uint32_t dataTimeOut = 0;
    const bool ordered = OnImageRing(t.kind) && !t.flash;
    if (t.kind != kKindSimulated) {
        if (ordered) {
            const ErrCode wait = RingWaitPredecessor(t.cn, t.recvPixMutex, t.prevTimeOut);
            if (wait != 0) {
                // Its data would reach the successor: the data path is given up.
                MarkCameraLost(t.cn, true);
                return LogErr(wait, "GetPixels");
            }
        }
        dataTimeOut = DataTimeOut(t.cn, size);
    }

    uint32_t camWidth = t.camWidth;
    if (t.kind == kKindSimulated) camWidth = static_cast<uint32_t>(Dim(ih.biWidth));
    else if (t.isLive) camWidth = LiveCameraWidth(t);
    if (camWidth == 0) camWidth = static_cast<uint32_t>(Dim(ih.biWidth));   // as the camera sends it

    ErrCode status = qv::kOk;
    if (size == 0) {
        status = qv::kImageSizeZero;
    } else {
        // What the caller's buffer receives: rows of the camera width, or the
        // unpacked images of the raw export.
        const bool clip = camWidth != Dim(ih.biWidth);
        const uint32_t outWidth = clip && (t.options & QV_IMG_ONE_HEAD) ? camWidth / 2 : camWidth;
        IH out = ih;
        out.biWidth = static_cast<int32_t>(std::min<uint32_t>(outWidth, 0x7FFFFFFF));
        const uint64_t need = CallerBytes(t, out);
        bool fits = need <= t.bufferSize;
        // A camera's sizes are checked against the request; the simulated
        // camera's images are the library's own.
        if (t.kind != kKindSimulated) fits = fits && ImagesAsAsked(t, out) && need <= RequestLimit(t, out);
        // Unclipped, the transfer goes straight into the buffer: a flash image
        // size larger than the header's images must not run past it.
        if (!clip) fits = fits && size <= t.bufferSize && (t.kind == kKindSimulated || size <= RequestLimit(t, out));
        if (clip) {
            // The row buffer never receives a row larger than itself, and the
            // caller never gets pixels the camera did not send.
            const uint64_t camRow = RowBytesForFormat(&ih, t.pixFmt);
            fits = fits && outWidth <= Dim(ih.biWidth) && camRow <= kClipRowBufferBytes;
        }
        if (!fits) {
            if (DebOn(1))
                Debprintf("\nErrImage: %dx%d images do not fit the %dx%d asked for, buffer %llu", out.biWidth,
                          out.biHeight, t.asked.biWidth, t.asked.biHeight,
                          static_cast<unsigned long long>(t.bufferSize));
            status = qv::kImageBufferTooSmall;
            DiscardTransfer(t, size, dataTimeOut);
        } else {
            ih.biSizeImage = static_cast<uint32_t>(std::min<uint64_t>(PixarSize(ih), 0xFFFFFFFFu));
            status = DoGetPixels(t, size, need, camWidth, dataTimeOut);
        }
    }
    if (ordered) FinalizeGetPixels(t.cn, t.slot, t.recvPixMutex);
    return status;
}

// The raw export hands packed data out as 16-bit pixels: each image is moved
// to its unpacked place, the last first, and unpacked there.
void UnpackRawImages(Transfer& t) {
    IH& ih = *t.ih;
    if (!IsPacked(t.pixFmt)) return;
    IH one = ih;
    one.biCompression = t.pixFmt == kPixFmtP10 ? qv::kCompressionP10 : qv::kCompressionP12L;
    const uint64_t packed = ImageTransferSize(&one, t.pixFmt, uint64_t{1}, 0);
    const uint64_t unpacked = Dim(one.biWidth) * Dim(one.biHeight) * 2;
    for (uint32_t k = t.range->Cnt; k-- > 0;) {
        uint8_t* dst = t.buffer + k * unpacked;
        std::memmove(dst, t.buffer + k * packed, packed);
        if (t.pixFmt == kPixFmtP10)
            qv::UnpackP10(&one, reinterpret_cast<uint16_t*>(dst));
        else
            qv::UnpackP12L(&one, reinterpret_cast<uint16_t*>(dst));
    }
    ih.biCompression = qv::kCompressionPlain;
    ih.biBitCount = 16;
    ih.biSizeImage = static_cast<uint32_t>(std::min<uint64_t>(unpacked, 0xFFFFFFFFu));
}

// Bytes a failed request clears: the whole buffer when its size is known,
// else the images the caller asked for (its header as it came in: a refused
// reply has already put the camera's sizes into t.ih).
uint64_t FailFillBytes(const Transfer& t, const IH& asked) {
    if (t.bufferSize != kUnboundedBuffer) return t.bufferSize;
    IH want = asked;
    const bool packedReq = (t.options & (QV_IMG_P10 | QV_IMG_P12L)) != 0;
    want.biBitCount = (t.options & (QV_IMG_P10 | QV_IMG_16BIT | QV_IMG_P12L)) ? 16 : 8;
    int32_t fmt = t.options & QV_IMG_P10 ? kPixFmtP10 : (t.options & QV_IMG_P12L ? kPixFmtP12L : want.biBitCount);
    if (t.raw && packedReq) fmt = kPixFmt16;
    return std::min(t.bufferSize, ImageTransferSize(&want, fmt, t.range, t.flashImageSize));
}

// One attempt of the image or the raw path.
ErrCode TransferOnce(uint32_t cn, int32_t* pCine, IH* ih, uint32_t camWidth, uint32_t options, int32_t* pPixFmt,
                     ImageRange* range, void* buffer, uint64_t bufferSize, uint32_t flashImageSize, bool raw,
                     bool forceDataSocket, int32_t* pReportedFmt) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (!pCine || !ih || !range || !pPixFmt || !buffer) return qv::kNullPointer;
    Transfer t{};
    t.isLive = *pCine == -1;

    // A J4 virtual camera: a range of images is read from its slices in
    // parallel; one image comes from the slice that holds it.
    if (!raw && CP[cn].CamVer == kJ4VirtualCamVer) {
        if (range->Cnt > 1)
            return GetMultiSliceImageParallel(cn, pCine, t.isLive, ih, options, pPixFmt, range, buffer, bufferSize);
        if (range->Cnt == 1) {
            uint32_t slice = cn;
            int32_t image = range->First;
            const ErrCode st = GetSliceImgNr(cn, *pCine, range->First, &slice, &image);
            if (st < 0) return st;
            if (slice < kMaxCameras) {
                cn = slice;
                range->First = image;
            }
        }
    }

    t.cn = cn;
    t.kind = CP[cn].CameraKind;
    t.pCine = pCine;
    t.flash = IsFlashCine(*pCine);
    t.ih = ih;
    t.camWidth = camWidth;
    t.options = options;
    t.range = range;
    t.buffer = static_cast<uint8_t*>(buffer);
    t.bufferSize = bufferSize;
    t.slot = kFlashSlot;
    t.flashImageSize = flashImageSize;
    t.raw = raw;
    const uint32_t path = raw && forceDataSocket ? 0 : Get10gPath(cn);
    t.socketFlush = path == 0;
    const uint8_t failFill = raw ? kRawFailFill : 0;

    // Only the pool-update thread talks to a lost camera.
    if (IsNetworkKind(t.kind) && CameraOffline(cn) && !OnPoolThread()) {
        Fill(buffer, FailFillBytes(t, *ih), 0);
        NegativeCineToZero(pCine);
        return qv::kImageTransferTimeout;
    }

    QvIntervalTimer started{};
    QvfIntervalStart(&started);
    if (OnImageRing(t.kind)) {
        const ErrCode reg = t.flash ? RingBeginFlash(cn, t.socketFlush)
                                    : RingBeginRam(cn, &t.recvPixMutex, &t.nextRecvPixMutex, &t.prevTimeOut, &t.slot,
                                               t.socketFlush);
        if (reg != 0) return LogErr(reg, "BeginRegisterImageRequest");
    }
    if (path != 0) t.tenGig = QueueRead10g(cn, t.slot, range->Cnt, buffer, bufferSize) != 0;

    const IH asked = *ih;
    t.asked = asked;
    const SendOutcome sent = SendRequest(cn, t.flash, pCine, ih, options, range, &t.pixFmt, &t.ssrc, t.tenGig,
                                         flashImageSize, t.kind, raw, pReportedFmt);
    *pPixFmt = t.pixFmt;
    ErrCode status = sent.status;
    if (status < 0 && OnImageRing(t.kind) && !t.flash) {
        // The successor waits on this request while it waits for its own predecessor.
        ImgReqQueue& q = CP[cn].ImgReq;
        q.recvTimeOut[t.slot % kSlots] = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{t.prevTimeOut} + 1000,
                                                                                   0xFFFFFFFFu));
    }
    RingEndRegister(cn, t.flash, t.kind);
    QvIntervalTimer requested = started;
    const uint64_t requestUs = QvfIntervalEnd(&requested, 0);

    if (status < 0) {
        if (t.tenGig) CancelRead10g(cn, t.slot, range);
        // A reply that does not fit writes nothing; other failures clear the buffer.
        if (status != qv::kImageBufferTooSmall) Fill(buffer, FailFillBytes(t, asked), failFill);
        NegativeCineToZero(pCine);
        if (OnImageRing(t.kind) && !t.flash) {
            if (RingWaitPredecessor(cn, t.recvPixMutex, t.prevTimeOut) == 0) FinalizeGetPixels(cn, t.slot, t.recvPixMutex);
        }
        // Data announced but refused would come out of step with the requests after it.
        if (sent.dataPending) MarkCameraLost(cn, true);
        RingUnregister(cn, t.flash, t.nextRecvPixMutex, t.kind);
        return status;
    }

    QvIntervalTimer pixStart{};
    QvfIntervalStart(&pixStart);
    const ErrCode pixels = GetPixels(t);
    Merge(status, pixels);
    if (pixels < 0 && t.tenGig) CancelRead10g(cn, t.slot, range);
    if (pixels >= 0 && raw) UnpackRawImages(t);
    Merge(status, RingUnregister(cn, t.flash, t.nextRecvPixMutex, t.kind));
    const uint64_t pixUs = QvfIntervalEnd(&pixStart, 0);

    if (DebOn(16)) {
        const double ms = (static_cast<double>(requestUs) + static_cast<double>(pixUs)) / 1000.0;
        const double speed = ms > 0 ? static_cast<double>(ImageTransferSize(ih, t.pixFmt, range, flashImageSize)) /
                                          (ms * 1000.0 * 1.048576)
                                    : 0.0;
        Debprintf("\nGetIPImageOnce: CN:%d im:%d cnt:%d cine:%d size:%dx%d durations: req:%d,pix.transf: %d, sp "
                  "%.2fMB/s",
                  static_cast<int>(cn), range->First, static_cast<int>(range->Cnt), *pCine, ih->biWidth, ih->biHeight,
                  static_cast<int>(requestUs / 1000), static_cast<int>(pixUs / 1000), speed);
    }
    return status;
}

// Attempts: 16 on a 10-Gigabit path, each resuming after the images the one
// before delivered; one on the data socket.
template <typename Once>
ErrCode Attempts(uint32_t path, int32_t* pCine, const ImageRange* range, void* buffer, uint64_t bufferSize,
                 Once once) {
    const uint32_t attempts = path ? kTenGigAttempts : 1;
    const int32_t callerCine = *pCine;
    const int64_t end = int64_t{range->First} + range->Cnt;
    ImageRange next = *range;
    auto* at = static_cast<uint8_t*>(buffer);
    uint64_t left = bufferSize;
    ErrCode status = qv::kOk;
    for (uint32_t a = 0; a < attempts; ++a) {
        *pCine = callerCine;
        ImageRange local = next;
        uint32_t imageBytes = 0;
        status = once(&local, at, left, &imageBytes);
        if (status >= 0 || status == qv::kCmdTimeout || status == qv::kImageTransferTimeout) break;
        if (!path) {
            plat::Sleep(kRetryPauseMs);
            continue;
        }
        const uint64_t done = Saturate(static_cast<unsigned __int128>(local.Cnt) * imageBytes);
        if (done > left) break;
        at += done;
        left -= done;
        const int64_t remaining = end - (int64_t{local.First} + local.Cnt);
        if (remaining <= 0) break;
        next.Cnt = static_cast<uint32_t>(std::min<int64_t>(remaining, 0xFFFFFFFF));
        const int64_t first = std::min<int64_t>(int64_t{local.First} + local.Cnt, end - 1);
        next.First = static_cast<int32_t>(std::clamp<int64_t>(first, INT32_MIN, INT32_MAX));
    }
    return status;
}

}  // namespace

ErrCode SendImageRequest(uint32_t cn, int32_t* pCine, IH* ih, uint32_t options, const ImageRange* range,
                         int32_t* pPixFmt, uint32_t* pSsrc, bool tenGig, uint32_t flashImageSize, uint32_t kind,
                         bool rawPath, int32_t* pReportedFmt) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (!pCine || !ih || !range || !pPixFmt || !pSsrc) return qv::kNullPointer;
    return SendRequest(cn, IsFlashCine(*pCine), pCine, ih, options, range, pPixFmt, pSsrc, tenGig, flashImageSize,
                       kind, rawPath, pReportedFmt)
        .status;
}

ErrCode GetIpImageOnce(uint32_t cn, int32_t* pCine, IH* ih, uint32_t camWidth, uint32_t options, int32_t* pPixFmt,
                       ImageRange* range, void* buffer, uint64_t bufferSize, uint32_t flashImageSize) {
    return TransferOnce(cn, pCine, ih, camWidth, options, pPixFmt, range, buffer, bufferSize, flashImageSize, false,
                        false, nullptr);
}

ErrCode GetIpImage(uint32_t cn, int32_t* pCine, IH* ih, uint32_t camWidth, uint32_t options, int32_t* pPixFmt,
                   const ImageRange* range, void* buffer, uint64_t bufferSize, uint32_t flashImageSize) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (!pCine || !ih || !range || !pPixFmt) return qv::kNullPointer;
    const uint32_t path = Get10gPath(cn);
    const HANDLE transfer = CP[cn].hImageRequestMutex;
    const ErrCode got = QvfAcquireMutex(transfer, kImageRequestMutexWaitMs);
    if (!Taken(got)) return LogErr(got, "GetIpImage");
    ErrCode status = Attempts(path, pCine, range, buffer, bufferSize,
                              [&](ImageRange* local, uint8_t* at, uint64_t left, uint32_t* imageBytes) {
                                  const ErrCode st = GetIpImageOnce(cn, pCine, ih, camWidth, options, pPixFmt, local,
                                                                    at, left, flashImageSize);
                                  *imageBytes = ih->biSizeImage;
                                  return st;
                              });
    if (QvfReleaseMutex(transfer) != 0) status = qv::kMutexRelease;
    return status;
}

// ---- raw export --------------------------------------------------------------

QVAPI ErrCode QvfGetRawImage(uint32_t CN, int32_t cine, uint32_t forceDataSocket, uint32_t options,
                             int32_t* pPixFmt, int32_t* pWidth, int32_t* pHeight, const ImageRange* range,
                             void* buffer, uint32_t bufferSize) {
    if (DebOn(0))
        Debprintf("\nQvfGetRawImage(CN = %u, cine = %d, forceDataSocket = %u, options = 0x%x)", CN, cine,
                  forceDataSocket, options);
    ErrCode status = CheckCN(CN);
    if (status == 0 && CN >= kMaxCameras) status = qv::kBadCameraNumber;
    if (status != 0) return LogErr(status, "QvfGetRawImage");
    if (!pPixFmt || !pWidth || !pHeight || !range || !buffer) return LogErr(qv::kNullPointer, "QvfGetRawImage");
    const uint32_t path = forceDataSocket ? 0 : Get10gPath(CN);
    int32_t c = cine;
    status = Attempts(path, &c, range, buffer, bufferSize,
                      [&](ImageRange* local, uint8_t* at, uint64_t left, uint32_t* imageBytes) {
                          IH h{};
                          int32_t transferFmt = 0;
                          const ErrCode st = TransferOnce(CN, &c, &h, 0, options, &transferFmt, local, at, left, 0,
                                                          true, forceDataSocket != 0, pPixFmt);
                          *pWidth = h.biWidth;
                          *pHeight = h.biHeight;
                          *imageBytes = h.biSizeImage;
                          return st;
                      });
    return LogErr(status, "QvfGetRawImage");
}

// ---- the offline stamp ---------------------------------------------------------------

QVAPI ErrCode QvfPrintOffline(IH* pIH, void* pPixel) {
    if (!pIH || !pPixel) return qv::kNullPointer;
    if (NoOfflineStamp) return qv::kOk;
    QvfStampImage(pIH, pPixel, pIH->biWidth / 2 - 21, pIH->biHeight / 2 - 8, "Offline");
    return qv::kOk;
}
