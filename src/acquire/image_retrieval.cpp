// The exported image calls.
#include "acquire/image_retrieval.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "QvFile.h"
#include "QvInt.h"
#include "diag/debug_log.h"
#include "imaging/image_pipeline.h"
#include "imaging/packed_formats.h"
#include "params/cine_params.h"
#include "params/models.h"
#include "platform/clock.h"
#include "camera/camera_identity.h"
#include "core/camera_record.h"
#include "qvcon/diag.h"
#include "qvcon/params.h"
#include "core/block_layout.h"
#include "core/record_blocks.h"
#include "settings/setup_conversions.h"
#include "transport/camera_vars.h"
#include "transport/firewire_registers.h"
#include "transport/firewire_transport.h"
#include "transport/image_queue.h"
#include "params/mem_depth.h"
#include "acquire/image_transfer.h"

namespace {

constexpr uint32_t kSelPackedTransfer = 8193;     // P10 transfer supported
constexpr uint32_t kSelFlashFileSystem = 8209;    // flash storage kept as a file system
constexpr uint32_t kSelCineFormat = 5160;
constexpr uint32_t kSelCineFrameSize = 5161;
constexpr uint32_t kCompressionFullRange = 16384;
constexpr uint64_t kFwPreviewRegister = 0xFFFFFF000014ull;
constexpr uint64_t kFwMemoryBase = 0x200000000000ull;
constexpr uint32_t kFwPreviewHigh = 0x2000;
constexpr uint32_t kPixelDumpBytes = 256;   // the start of the images in the log

// Negative sizes become 0, so a product of dimensions comes out as 0 instead of a huge unsigned
// number that would upset the buffer checks.
uint64_t Dim(int32_t v) { return v > 0 ? static_cast<uint64_t>(v) : 0; }
bool Bounded(uint32_t size) { return size != kUnboundedImageBuffer; }

// Any nonzero status from QvGetCineInfo, a positive one included, gives null, so callers have a
// single test to make. The pointer refers to data held elsewhere and is not to be freed here.
template <typename T>
T* InfoPointer(CINEHANDLE ch, uint32_t item) {
    void* p = nullptr;
    if (QvGetCineInfo(ch, item, &p) != 0) return nullptr;
    return static_cast<T*>(p);
}

// The magic is copied out byte by byte, so ch needs no alignment, but it must point to at least
// four readable bytes.
bool IsCineHandle(CINEHANDLE ch) {
    if (!ch) return false;
    uint32_t magic;
    std::memcpy(&magic, ch, sizeof magic);
    return magic == kCineHandleMagic;
}

// The status of QvGet is dropped. The array starts at zero, so a selector that nothing was written
// for reads as 0, which the callers take as "not supported".
uint32_t SelectorValue(uint32_t cn, uint32_t sel) {
    uint32_t v[4] = {0, 0, 0, 0};
    QvGet(cn, sel, v);
    return v[0];
}

// ---- FireWire ----

ErrCode ReadFireWireImages(uint32_t cn, int32_t* pCine, IH* ih, const ImageRange& rng, void* pixels,
                           uint32_t bufferSize) {
    CameraRecord& r = CP[cn];
    ErrCode status = qv::kOk;
    // A live image takes its size from the parameters of cine 0, waits until the camera reports a
    // preview and its address, reads it, and then requests the next one.
    if (*pCine == -1) {
        uint8_t header[kBitmapInfoBytes] = {};
        Merge(status, cvQvGetCineParams(cn, 0, nullptr, header));
        std::memcpy(ih, header, 40);
        uint32_t lo = 0, hi = 0;
        Merge(status, WaitPreviewAvailable(cn, &lo, &hi));
        const uint64_t bytes = Dim(ih->biWidth) * Dim(ih->biHeight);
        // The high word is offset by 0x2000 and cut to 16 bits, then placed above the low word.
        // With hi = 1 and lo = 0x100 the address is 0x200100000100.
        const uint64_t address = (uint64_t{(hi + kFwPreviewHigh) & 0xFFFF} << 32) | lo;
        if (bytes > bufferSize || bytes > 0xFFFFFFFFu) return qv::kImageBufferTooSmall;
        // An error so far skips the transfer, yet the next preview is still requested below.
        if (status >= 0)
            Merge(status, IsochRead1394(cn, static_cast<uint8_t*>(pixels), address, static_cast<uint32_t>(bytes),
                                        static_cast<uint32_t>(bytes)));
        // This flag tells a later read of a stored cine that a preview request is outstanding.
        // That branch then writes zero to the preview register before it reads memory, and clears
        // the flag at its end.
        r.IsochState[3] = 1;
        Merge(status, RequestPreview(cn));
        *pCine = 0;
        return status;
    }
    // The size kept in the record for cine 1 replaces the one from the handle's header. Without
    // parameter blocks the header's size stands.
    if (r.CineParams) {
        ih->biWidth = static_cast<int32_t>(r.CineParams[1].Width);
        ih->biHeight = static_cast<int32_t>(r.CineParams[1].Height);
    }
    if (r.IsochState[3]) {
        const uint8_t zero[4] = {0, 0, 0, 0};
        Merge(status, Write1394(cn, zero, kFwPreviewRegister, sizeof zero));
    }
    uint32_t slot = 0;
    Merge(status, TranslateImageNo(cn, rng.First, &slot));
    const uint64_t image = Dim(ih->biWidth) * Dim(ih->biHeight);
    const uint64_t bytes = image * rng.Cnt;
    // The whole range must fit both the buffer and 32 bits, since the transfer takes its length as
    // a 32-bit number. Both products are formed in 64 bits, so the comparison sees the true size.
    if (bytes > bufferSize || bytes > 0xFFFFFFFFu) return qv::kImageBufferTooSmall;
    // FwImageRing[2] is the ring's offset in camera memory and [3] the distance between images.
    // Slot 3 with a distance of 0x10000 lies 0x30000 bytes past the start of the ring.
    const uint64_t address = kFwMemoryBase + r.FwImageRing[2] + uint64_t{slot} * r.FwImageRing[3];
    // A failed read does not stop the steps that follow.
    Merge(status, IsochRead1394(cn, static_cast<uint8_t*>(pixels), address, static_cast<uint32_t>(bytes),
                                static_cast<uint32_t>(image)));
    r.IsochState[3] = 0;
    return status;
}

// ---- four-head cameras ----

struct HeadRead {
    uint32_t cn;
    // Holds the cine to read on entry and the cine reported by the transfer afterwards. Reading
    // several heads puts the caller's number back before each transfer.
    int32_t* pCine;
    IH* ih;
    uint32_t headerWidth;
    uint32_t options;
    // Receives the options really used for a flash cine, which the later image processing needs.
    // The other paths leave the value the caller put there.
    uint32_t* optionsSent;
    int32_t* pixFmt;
    const ImageRange* rng;
    uint8_t* pixels;
    uint32_t bufferSize;
    uint32_t flashImageSize;
};

uint64_t BufferLeft(uint32_t size, uint64_t used) {
    if (!Bounded(size)) return kUnboundedImageBuffer;
    // With 1000 bytes in total, 600 used leave 400 and 1200 used leave 0. The comparison comes
    // first so the subtraction cannot wrap.
    return used >= size ? 0 : size - used;
}

uint32_t BytesPerPixel(const IH& h) { return h.biBitCount > 8 ? 2 : 1; }

// Three cases: a flash cine holds one head's images, which are repeated in all four quadrants; a
// request for one head is a plain transfer; otherwise the installed heads are read in turn and
// joined into one picture of twice the width and height.
ErrCode ReadFourHeads(const HeadRead& a) {
    const CameraRecord& r = CP[a.cn];
    const int32_t firstFlash = FirstFlashCine();
    const int32_t callerCine = *a.pCine;
    ErrCode status = qv::kOk;

    if (callerCine >= firstFlash) {
        // A flash cine was recorded by one head.
        int32_t serial = 0;
        if (r.CameraKind == kKindEthernet) {
            char name[32];
            std::snprintf(name, sizeof name, "fc%d.serial", callerCine - firstFlash);
            ReadInt(a.cn, &serial, name);
        }
        // The value 4 stands for "no head matches". Masked with 3 it becomes head 0 in the
        // options, so the test against 4 below is what tells the two apart.
        uint32_t head = 4;
        for (uint32_t h = 0; h < 4; ++h)
            if (r.HeadSerial[h] == static_cast<uint32_t>(serial)) {
                head = h;
                break;
            }
        // Bits 4 to 7 of the caller's options are cleared before the head number and the one-head
        // flag are put in, so no earlier head choice mixes with the new one.
        uint32_t sent = (a.options & 0xFFFFFF0Fu) | ((head & 3) << QV_IMG_HEAD_SHIFT) | QV_IMG_ONE_HEAD;
        if (head == 4) {
            sent |= QV_IMG_RAW;   // no correction for a head that is not installed
            status = qv::kRecordingHeadMissing;
        }
        *a.optionsSent = sent;
        if (DebOn(0))
            Debprintf("\nQvGetImage multihead from flash, head serial %d, head:%d, Opt:0x%x", serial,
                      static_cast<int>(head), sent);
        const ErrCode got = GetIpImage(a.cn, a.pCine, a.ih, a.headerWidth, sent, a.pixFmt, a.rng, a.pixels,
                                       a.bufferSize, a.flashImageSize);
        Merge(status, got);
        // A caller who asked for a single head gets the image as it came; the others need it
        // spread over four quadrants.
        if (got < 0 || (a.options & QV_IMG_ONE_HEAD)) return status;
        const uint32_t bpp = BytesPerPixel(*a.ih);
        const uint64_t block = Dim(a.ih->biWidth) * Dim(a.ih->biHeight) * bpp * a.rng->Cnt;
        // The copies and the join use four blocks. One 8-bit image of 640 x 480 takes 307,200
        // bytes per block and 1,228,800 in total, and this is checked before the first copy goes
        // past the transferred data.
        if (Bounded(a.bufferSize) && 4 * block > a.bufferSize) return qv::kImageBufferTooSmall;
        for (int k = 1; k < 4; ++k) std::memcpy(a.pixels + k * block, a.pixels, block);
        Merge(status, JoinHeadQuadrants(a.rng, static_cast<uint32_t>(Dim(a.ih->biWidth)),
                                        static_cast<uint32_t>(Dim(a.ih->biHeight)), a.pixels, bpp));
        return status;
    }

    if (a.options & QV_IMG_ONE_HEAD) {
        const uint32_t head = (a.options >> QV_IMG_HEAD_SHIFT) & 3;
        // A serial number of 0 marks an empty head position, so the request ends without a
        // transfer.
        if (r.HeadSerial[head] == 0) return qv::kImageSizeZeroAfterTransfer;   // "Selected head is not installed"
        return GetIpImage(a.cn, a.pCine, a.ih, a.headerWidth, a.options, a.pixFmt, a.rng, a.pixels, a.bufferSize,
                          a.flashImageSize);
    }

    // Every installed head into its own block, then the join.
    const uint8_t firstByte = a.pixels[0];
    // A first guess from the cine's header, possibly 0 when the size is not known yet. The first
    // head that arrives corrects it.
    uint64_t block = Dim(a.ih->biWidth) * Dim(a.ih->biHeight) * BytesPerPixel(*a.ih) * a.rng->Cnt;
    bool anyRead = false;
    for (uint32_t h = 0; h < 4; ++h) {
        // The block of a missing head is not written, so its quadrant shows what the caller's
        // buffer held before.
        if (r.HeadSerial[h] == 0) continue;
        *a.pCine = callerCine;
        const uint32_t sent = (a.options & 0xFFFFFF0Fu) | (h << QV_IMG_HEAD_SHIFT) | QV_IMG_ONE_HEAD;
        const uint64_t at = h * block;
        const uint64_t left = BufferLeft(a.bufferSize, at);
        const ErrCode got = GetIpImage(a.cn, a.pCine, a.ih, a.headerWidth, sent, a.pixFmt, a.rng, a.pixels + at,
                                       left, a.flashImageSize);
        Merge(status, got);
        // A failed head ends the read at once: the remaining heads are not requested and nothing
        // is joined, so the buffer may hold separate head blocks.
        if (got < 0) return status;
        const uint64_t size = Dim(a.ih->biWidth) * Dim(a.ih->biHeight) * BytesPerPixel(*a.ih) * a.rng->Cnt;
        if (!anyRead && size != block) {
            // The first read tells the heads' real size: its data move to
            // their block. With no size known before they landed at the
            // start, whose block then takes the buffer's first byte.
            if (Bounded(a.bufferSize) && (h + 1) * size > a.bufferSize) return qv::kImageBufferTooSmall;
            if (h > 0) {
                // Old and new place can overlap, hence memmove. With a guessed block of 1200 bytes
                // and a real size of 1000, the data of head 1 move from offset 1200 down to 1000,
                // and head 2 is then read to 2000.
                std::memmove(a.pixels + h * size, a.pixels + at, size);
                if (block == 0) std::memset(a.pixels, firstByte, size);
            }
            block = size;
        }
        // Set after the first successful read, so the block size is corrected once at most. Later
        // heads are placed by that size, whatever size they report.
        anyRead = true;
    }
    // The check covers four blocks even if the last heads are missing, because the join reads and
    // writes all of them.
    if (Bounded(a.bufferSize) && 4 * block > a.bufferSize) return qv::kImageBufferTooSmall;
    const uint32_t w = static_cast<uint32_t>(Dim(a.ih->biWidth)), hh = static_cast<uint32_t>(Dim(a.ih->biHeight));
    Merge(status, JoinHeadQuadrants(a.rng, w, hh, a.pixels, BytesPerPixel(*a.ih)));
    // Heads of 640 x 480 give a picture of 1280 x 960. The size and bit count must be final before
    // biSizeImage is computed from them below.
    a.ih->biWidth = static_cast<int32_t>(2 * w);
    a.ih->biHeight = static_cast<int32_t>(2 * hh);
    if (a.ih->biBitCount <= 8) a.ih->biBitCount = 8;
    a.ih->biSizeImage = QvfPixarSize(a.ih);
    if (*a.pCine < 0) *a.pCine = 0;
    return status;
}

void SetLevels(uint32_t cn, IH* ih, uint32_t options, int32_t pixFmt, ErrCode* status) {
    // The cap at 31 keeps the shift by this count defined. For processed images of 12 bits the
    // white level becomes 4096 - 1 = 4095.
    const uint32_t bits = std::min<uint32_t>(QvfEffectiveBits(ih), 31);
    if (!(options & QV_IMG_AS_SENT)) {
        ih->BlackLevel = 0;
        ih->WhiteLevel = static_cast<int32_t>((1u << bits) - 1);
    } else if (options & QV_IMG_FLASH_STORED) {
        // Flash-stored images handed over as sent are described as using the full 16-bit range:
        // 65536 levels, from 0 to 65535.
        ih->biCompression = kCompressionFullRange;
        ih->biClrImportant = 65536;
        ih->BlackLevel = 0;
        ih->WhiteLevel = 65535;
    } else {
        int32_t black = 0, white = 0;
        // Other images handed over as sent keep the camera's own black and white levels, which
        // depend on the bit depth and on whether the pixels are packed.
        Merge(*status, DefaultBWLevels(cn, bits, QvfIsPacked(ih), &black, &white));
        ih->BlackLevel = black;
        ih->WhiteLevel = white;
        // Packed 10-bit data get their own compression code and 2^10 = 1024 levels, so a reader of
        // the header can unpack them.
        if (pixFmt == kPixFmtP10) {
            ih->biCompression = qv::kCompressionP10;
            ih->biClrImportant = 1024;
        }
    }
}

// Nonzero results of CheckCN are passed on, positive ones too. The second test makes sure that cn
// can index the camera records, which the callers do right afterwards.
ErrCode CheckImageCN(uint32_t cn) {
    const ErrCode st = CheckCN(cn);
    if (st != 0) return st;
    return cn < kMaxCameras ? qv::kOk : qv::kBadCameraNumber;
}

}  // namespace

// ---- per-image processing ----

// Each image, from the last to the first, moves to its processed place and
// goes through the pipeline; packed results are put back end to end.
ErrCode ProcessTransferredImages(uint32_t cn, int32_t cine, IH* ih, uint32_t options, uint32_t optionsSent,
                                 int32_t pixFmt, const ImageRange& rng, uint8_t* pixels, uint32_t bufferSize,
                                 const Setup* setup) {
    // ProcessImage changes the header it is given, so the state after the transfer is kept and put
    // back before each image.
    const IH transferred = *ih;
    const uint64_t rows = Dim(transferred.biHeight);
    const uint64_t plainRow = Dim(transferred.biWidth) * transferred.biBitCount / 8;
    const uint64_t sentRow = RowBytesForFormat(&transferred, pixFmt);
    // A packed image as transferred ends on its whole last byte.
    const bool packed = pixFmt == kPixFmtP10 || pixFmt == kPixFmtP12L;
    uint64_t srcSize = packed ? ImageTransferSize(&transferred, pixFmt, uint64_t{1}, 0) : sentRow * rows;
    // Colour output has three values per pixel. A plain row of 1280 bytes and 800 rows thus grow
    // from 1,024,000 to 3,072,000 bytes per image.
    uint64_t dstSize = plainRow * rows * ((options & QV_IMG_COLOR) ? 3 : 1);
    const bool segments = CP[cn].CamVer == kFourHeadFireWireCamVer && (optionsSent & QV_IMG_ONE_HEAD);
    if (segments) {
        srcSize *= 4;
        dstSize *= 4;
    }
    const uint32_t count = rng.Cnt;
    // The buffer holds the images both before and after processing, so the larger size counts:
    // 1000 bytes sent and 3000 processed need 12,000 for four images. The product is formed in 128
    // bits and cannot overflow.
    if (Bounded(bufferSize) &&
        static_cast<unsigned __int128>(std::max(srcSize, dstSize)) * count > static_cast<unsigned __int128>(bufferSize))
        return qv::kImageBufferTooSmall;

    if (!(options & QV_IMG_AS_SENT)) {
        // Without a setup the depth is 0, which the range test in the loop rejects, so the header
        // keeps its own number of levels.
        const uint32_t memBits = setup ? GetAt<uint32_t>(setup, kSetupMemBpp) : 0;
        // Images have to be moved only when their processed size differs from the size sent.
        const bool spread = (options & QV_IMG_COLOR) || sentRow != plainRow;
        // Going backwards protects data not yet moved when images grow. With 1000 bytes sent and
        // 3000 processed, image 2 goes from 2000 to 6000, then image 1 from 1000 to 3000, and
        // image 0 expands where it lies. The decrement inside the test also ends the loop properly
        // for the unsigned counter.
        for (uint32_t k = count; k-- > 0;) {
            *ih = transferred;
            // Unpacked pixels above 8 bits take their number of levels from the cine's memory
            // depth, for example 1 << 12 = 4096. This must be in the header before the pipeline
            // reads it.
            if (ih->biBitCount > 8 && QvfIsPacked(ih) == 0 && memBits >= 1 && memBits <= 16) {
                ih->biClrImportant = 1u << memBits;
                ih->biSizeImage = QvfPixarSize(ih);
            }
            if (spread && k > 0) std::memmove(pixels + k * dstSize, pixels + k * srcSize, srcSize);
            ProcessImage(cn, cine, ih, optionsSent, pixFmt, pixels + k * dstSize);
        }
        // The header is now the one left by image 0, the last one processed. Image 0 is in place
        // already; the others close up in rising order, so none overwrites one still to be moved.
        if (ih->biCompression == qv::kCompressionP10 && (options & QV_IMG_P12L) && count > 1)
            for (uint32_t j = 1; j < count; ++j) std::memmove(pixels + j * srcSize, pixels + j * dstSize, srcSize);
    }
    // The spacing here is four times the image size. At 400 bytes, image 1 moves from 400 to 100
    // and image 2 from 800 to 200; rising order keeps the sources intact.
    if (segments && count > 1)
        for (uint32_t j = 1; j < count; ++j) std::memmove(pixels + j * dstSize / 4, pixels + j * dstSize, dstSize / 4);
    return qv::kOk;
}

// ---- pieces ----------------------------------------------------------------

ErrCode TranslateImageNo(uint32_t cn, int32_t imageNo, uint32_t* pPhysImNo) {
    if (DebOn(0)) Debprintf("\nTranslateImageNo(%u,0x%p(%d),0x%p)", cn, &imageNo, imageNo, pPhysImNo);
    if (cn >= kMaxCameras || !pPhysImNo) return qv::kNullPointer;
    const CameraRecord& r = CP[cn];
    const uint32_t base = r.FwImageRing[0], size = r.FwImageRing[1];
    // The number of images after the trigger in cine 1, or 0 when the record has no parameter
    // blocks.
    const uint32_t post = r.CineParams ? r.CineParams[1].PTFrames : 0;
    // Image numbers count from the trigger, while n counts from the oldest image in the ring. With
    // 1000 images, 300 of them after the trigger, image -700 gives 0 and image 299 gives 999.
    const uint32_t n = static_cast<uint32_t>(imageNo) + size - post;
    ErrCode status = qv::kOk;
    // One comparison catches both ends: image 300 gives 1000, and image -701 wraps to 0xFFFFFFFF.
    // An empty ring is tested first, as size - 1 would wrap. The slot is still written on an
    // error; with base 900 and n = 250 it is 1150 % 1000 = 150.
    if (size == 0 || n > size - 1) status = LogErr(qv::kFwImageBeyondRing, "TranslateImageNo");
    *pPhysImNo = size ? static_cast<uint32_t>((uint64_t{base} + n) % size) : 0;
    if (DebOn(0)) Debprintf(" *pPhysImNo:%d", static_cast<int>(*pPhysImNo));
    return status;
}

// On entry the buffer holds four blocks, one per head, each with the whole range of images. On
// return it holds whole pictures one after the other. Only the count of the range matters, and the
// buffer must have room for four blocks.
ErrCode JoinHeadQuadrants(const ImageRange* range, uint32_t w, uint32_t h, void* pixels, uint32_t bytesPerPixel) {
    if (!range || !pixels) return qv::kNullPointer;
    const uint64_t row = uint64_t{w} * bytesPerPixel;
    const uint64_t image = row * h;
    const uint64_t block = image * range->Cnt;
    if (block == 0) return qv::kOk;
    // The pictures are written over the blocks they come from, so the rows are taken from a copy.
    // A failed allocation is returned as a status and leaves the pixels unchanged.
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[4 * block]);
    if (!scratch) return qv::kNoMemory;
    auto* out = static_cast<uint8_t*>(pixels);
    std::memcpy(scratch.get(), out, 4 * block);
    // Finds row r of image i of one head. With two images of 100 bytes per head a block is 200
    // bytes, and image 1 of head 2 starts at 2 * 200 + 100 = 500.
    auto headRow = [&](uint32_t head, uint64_t i, uint64_t r) { return scratch.get() + head * block + i * image + r * row; };
    for (uint64_t i = 0; i < range->Cnt; ++i) {
        uint8_t* o = out + i * 4 * image;
        for (uint64_t r = 0; r < h; ++r) {
            // Rows are bottom-up: the lower heads (2, 3) fill the first rows.
            std::memcpy(o + r * 2 * row, headRow(2, i, r), row);
            // A picture row is two head rows long; the second head of each pair starts after the
            // first one's row.
            std::memcpy(o + r * 2 * row + row, headRow(3, i, r), row);
            std::memcpy(o + (h + r) * 2 * row, headRow(0, i, r), row);
            std::memcpy(o + (h + r) * 2 * row + row, headRow(1, i, r), row);
        }
    }
    return qv::kOk;
}

uint32_t FlashCineWidth(uint32_t cn, int32_t flashIndex, uint32_t* pHeight) {
    // Cleared before the first return, so the caller gets a defined height even for a bad camera
    // number or a failed read.
    if (pHeight) *pHeight = 0;
    if (cn >= kMaxCameras) return 0;
    const CameraRecord& r = CP[cn];
    char name[48];
    int32_t head = 0;
    std::snprintf(name, sizeof name, " fc%d.res", flashIndex);
    // "W x H": the width as an integer read takes it, and the height after
    // the 'x', so that the transfer knows the whole image it may receive.
    char text[64] = "";
    int64_t res = 0;
    if (ReadText(cn, text, sizeof text, name) >= 0) {
        res = std::strtol(text, nullptr, 10);
        const char* x = std::strchr(text, 'x');
        const long height = x ? std::strtol(x + 1, nullptr, 10) : 0;
        // The height is limited to 16 bits because the caller stores it in a 16-bit setup field;
        // the width is limited the same way at the end.
        if (pHeight && height > 0) *pHeight = static_cast<uint32_t>(std::min<long>(height, 0xFFFF));
    }
    std::snprintf(name, sizeof name, " fc%d.autoexp.head", flashIndex);
    ReadInt(cn, &head, name);
    const int64_t w = int64_t{16} * head;
    int64_t a = w;
    const uint32_t step = r.Caps.xinc_cam;
    // Rounds w up to a multiple of the camera's width step: 101 * 16 = 1616 with a step of 64
    // becomes 1664. A step of 0 is excluded, as it would divide by zero.
    if (!QvfIsFirewireCamera(r.CamVer) && step != 0 && w > 0) a = (w + step - 1) / step * step;
    // When the width that was read is just the rounded-up value, the unrounded one is returned, in
    // the example 1616 for 1664. Otherwise the width that was read stands.
    const int64_t width = a == res ? w : res;
    return width > 0 ? static_cast<uint32_t>(std::min<int64_t>(width, 0xFFFF)) : 0;
}

// ---- exported ------------------------------------------------------------------

QVAPI ErrCode QvfGetCameraImageEx(CINEHANDLE ch, int32_t* pCineNoOut, IH* pIH, const ImageRange* pRng,
                                  uint32_t Options, void* pPixel, uint32_t bufferByteSize) {
    const uint32_t started = plat::GetTickCount();
    if (DebOn(0))
        Debprintf("\nQvfGetCameraImageEx(ch = 0x%p, pCineNoOut = 0x%p, pIH = 0x%p, pRng = 0x%p, Options = %d, pPixel "
                  "= 0x%p, bufferByteSize = %d)",
                  ch, pCineNoOut, pIH, pRng, static_cast<int>(Options), pPixel, static_cast<int>(bufferByteSize));
    if (!IsCineHandle(ch)) return LogErr(qv::kNotACineHandle, "QvfGetCameraImageEx");
    if (!pCineNoOut || !pIH || !pPixel) return LogErr(qv::kNullPointer, "QvfGetCameraImageEx");
    const uint32_t* cnItem = InfoPointer<uint32_t>(ch, QvCineInfoCamera);
    if (!cnItem) return LogErr(qv::kNullPointer, "QvfGetCameraImageEx");
    const uint32_t cn = *cnItem;
    if (const ErrCode st = CheckImageCN(cn)) return LogErr(st, "QvfGetCameraImageEx");
    CameraRecord& r = CP[cn];

    int32_t cine;
    const uint32_t* live = InfoPointer<uint32_t>(ch, QvCineInfoLive);
    // A live handle is read as cine -1, whatever cine number it carries.
    if (live && *live == 1) {
        cine = -1;
    } else {
        const int32_t* cineItem = InfoPointer<int32_t>(ch, QvCineInfoCineNo);
        if (!cineItem) return LogErr(qv::kNullPointer, "QvfGetCameraImageEx");
        cine = *cineItem;
    }
    // This comes before the flash test below, so a redirected cine 1 is handled as a flash cine in
    // every later step.
    if (r.FlashRedirectCine > 0 && cine == 1) cine = static_cast<int32_t>(r.FlashRedirectCine);
    if (DebOn(0)) Debprintf(" cineNo: %d", cine);

    const bool flash = cine >= FirstFlashCine();
    // Returns success without touching the cine number, the header or the pixels, so callers
    // cannot take the status alone as a sign that an image arrived.
    if (flash && SelectorValue(cn, kSelFlashFileSystem) != 0) return qv::kOk;   // nothing to read here

    ImageRange rng{0, 1};
    // A missing range is accepted for the live image, which uses the default of one image. A
    // stored cine needs one, but its number is still reported.
    if (!pRng) {
        if (cine != -1) {
            *pCineNoOut = cine;
            return LogErr(qv::kNullPointer, "QvfGetCameraImageEx");
        }
    } else {
        rng = *pRng;
    }
    if (rng.Cnt == 0) {
        *pCineNoOut = cine;
        return LogErr(qv::kBadImageRange, "QvfGetCameraImageEx");
    }

    const uint8_t* header = InfoPointer<uint8_t>(ch, QvCineInfoHeader);
    if (!header) return LogErr(qv::kNullPointer, "QvfGetCameraImageEx");
    // The copy brings the 40 bytes of a standard bitmap header, including its size field, so
    // biSize must be set afterwards. The black and white levels lie beyond them and are filled in
    // near the end.
    std::memcpy(pIH, header, 40);
    pIH->biSize = 48;
    // Taken now because the transfer may change the width in pIH.
    const uint32_t headerWidth = static_cast<uint32_t>(Dim(pIH->biWidth));
    uint32_t flashImageSize = 0;
    QvGetCineInfo(ch, QvCineInfoFlashImageSize, &flashImageSize);
    const Setup* setup = InfoPointer<Setup>(ch, QvCineInfoSetup);

    ErrCode status = qv::kOk;
    int32_t pixFmt = 0;
    // Reading four heads may change these options; the processing must follow what was requested
    // from the camera, not just what the caller asked for.
    uint32_t optionsSent = Options;
    int32_t cineRead = cine;
    auto* pixels = static_cast<uint8_t*>(pPixel);
    const bool network = r.CameraKind != kKindFireWire;
    // Any kind other than FireWire takes the other two paths, simulated cameras included.
    if (!network) {
        const ErrCode st = ReadFireWireImages(cn, &cineRead, pIH, rng, pPixel, bufferByteSize);
        if (st != 0) status = st;
    } else if (IsMultiheadVersion62(cn)) {
        const HeadRead a{cn, &cineRead, pIH, headerWidth, Options, &optionsSent, &pixFmt, &rng, pixels,
                         bufferByteSize, flashImageSize};
        const ErrCode st = ReadFourHeads(a);
        if (st != 0) status = st;
    } else {
        const ErrCode st = GetIpImage(cn, &cineRead, pIH, headerWidth, Options, &pixFmt, &rng, pPixel,
                                      bufferByteSize, flashImageSize);
        if (st != 0) status = st;
    }

    if (status >= 0) {
        // A transfer can succeed and still report an empty size. That is turned into an error
        // before the processing computes with it.
        if (network && Dim(pIH->biWidth) * Dim(pIH->biHeight) == 0) return LogErr(qv::kImageSizeZeroAfterTransfer,
                                                                                  "QvfGetCameraImageEx");
        // Packed 10-bit and flash-stored requests get their pixels as transferred; the rest goes
        // through the pipeline.
        if (!(Options & (QV_IMG_P10 | QV_IMG_FLASH_STORED)))
            Merge(status, ProcessTransferredImages(cn, cineRead, pIH, Options, optionsSent, pixFmt, rng, pixels,
                                                   bufferByteSize, setup));
    }
    // This runs after a failed transfer too, so the header has levels in that case as well.
    SetLevels(cn, pIH, Options, pixFmt, &status);
    *pCineNoOut = cineRead;
    if (DebOn(0))
        Debprintf("\nQvfGetCameraImageEx returns:  cineNo at exit: %d, res: %dx%dx%d ImSize: %d,  Duration %d ms",
                  cineRead, pIH->biWidth, pIH->biHeight, pIH->biBitCount, static_cast<int>(pIH->biSizeImage),
                  static_cast<int>(plat::GetTickCount() - started));
    if (DebOn(0)) {
        DebPrMem(pIH, sizeof *pIH, "pIH");
        DebPrMem(pPixel, std::min<uint32_t>(pIH->biSizeImage, kPixelDumpBytes), "QvfGetCameraImageEx pix:");
    }
    return LogErr(status, "QvfGetCameraImageEx");
}

QVAPI ErrCode QvGetImage(uint32_t CN, int32_t* pCineNo, const ImageRange* pRng, uint32_t Options, void* pPixel) {
    if (!pCineNo) return LogErr(qv::kNullPointer, "QvGetImage");
    if (const ErrCode st = CheckImageCN(CN)) return LogErr(st, "QvGetImage");
    CameraRecord& r = CP[CN];
    IH header{};
    const int32_t cine = *pCineNo;
    // The live image uses the camera's own handle, so no temporary one is made or destroyed. The
    // caller gives no buffer size here, so the buffer must be large enough for the images
    // requested.
    if (cine == -1) return LogErr(QvfGetCameraImageEx(r.hLiveCine, pCineNo, &header, pRng, Options, pPixel,
                                                      kUnboundedImageBuffer),
                                  "QvGetImage");

    // A stored cine: a temporary handle with the cine's size and memory depth.
    // The handle copies it, and only the three fields set below are ever
    // written: one zeroed block per thread spares an allocation and a
    // 10 KiB clear on every image.
    static thread_local const std::unique_ptr<Setup> setup = std::make_unique<Setup>();
    const int32_t firstFlash = FirstFlashCine();
    uint32_t width = 0, height = 0;
    if (cine < firstFlash) {
        // Cines below -1 take the parameters of entry 0, as the parameter reader does.
        const uint32_t index = cine > 0 ? static_cast<uint32_t>(cine) : 0;
        // The index is checked before it is used on the parameter blocks below.
        if (index >= CineCountForCaller(CN)) return LogErr(qv::kBadCineNumber, "QvGetImage");
        if (r.CineParams) {
            width = r.CineParams[index].Width & 0xFFFF;
            // The height too, so that a failed transfer knows what to clear.
            height = r.CineParams[index].Height & 0xFFFF;
        }
    } else {
        width = FlashCineWidth(CN, cine - firstFlash, &height);
    }
    // Only plain 16-bit images that go through the pipeline take their levels
    // from the cine's memory depth: other requests spare the camera the
    // question (a command exchange on every image).
    const bool plain16 = (Options & QV_IMG_16BIT) && !(Options & (QV_IMG_P10 | QV_IMG_P12L | QV_IMG_AS_SENT));
    // A flash cine has its depth read whatever the options are; a RAM cine has it read for plain
    // 16-bit requests, and otherwise gets 0, which leaves the levels to the header.
    const uint32_t memBpp = cine >= firstFlash || plain16 ? GetCineMemBpp(CN, cine) : 0;
    // The three fields are written together, right before the handle takes
    // its copy: nothing runs in between that could use the block.
    SetAt<uint16_t>(setup.get(), kSetupImWidth, static_cast<uint16_t>(width));
    // Both sizes were cut to 16 bits above, so the casts lose nothing.
    SetAt<uint16_t>(setup.get(), kSetupImHeight, static_cast<uint16_t>(height));
    SetAt<uint32_t>(setup.get(), kSetupMemBpp, memBpp);
    IH record{};
    record.biWidth = static_cast<int32_t>(width);
    record.biHeight = static_cast<int32_t>(height);

    QvCineHandle handle = nullptr;
    ErrCode status = qv::kOk;
    const ErrCode made = QvfNewCineGetImageOld(&handle, setup.get(), &record, CN, cine);
    if (made != 0) status = made;
    // A positive status still lets the read go on and stays in the result. Success without a
    // handle is reported as lack of memory.
    if (made < 0 || !handle) return LogErr(made < 0 ? made : qv::kNoMemory, "QvGetImage");
    Merge(status, QvfGetCameraImageEx(handle, pCineNo, &header, pRng, Options, pPixel, kUnboundedImageBuffer));
    // No return lies between the creation and this call, so the temporary handle is released after
    // a failed read as well.
    QvDestroyCine(handle);
    return LogErr(status, "QvGetImage");
}

QVAPI ErrCode QvGetPreviewImage(uint32_t CN, IH* pBMIH, uint32_t Options, void* pPixel) {
    if (const ErrCode st = CheckImageCN(CN)) return LogErr(st, "QvGetPreviewImage");
    // The cine number is a local copy, so the number reported back by the read is dropped. A null
    // range is allowed because -1 asks for the live image.
    int32_t cine = -1;
    return LogErr(QvGetImage(CN, &cine, nullptr, Options, pPixel), "QvGetPreviewImage");
}

QVAPI ErrCode QvGetRecordedImage(uint32_t CN, IH* pBMIH, int32_t ImageNo, uint32_t Options, void* pPixel) {
    if (const ErrCode st = CheckImageCN(CN)) return LogErr(st, "QvGetRecordedImage");
    // Recorded images come from cine 1, which may be redirected to a flash cine during the read.
    int32_t cine = 1;
    const ImageRange rng{ImageNo, 1};
    return LogErr(QvGetImage(CN, &cine, &rng, Options, pPixel), "QvGetRecordedImage");
}

QVAPI ErrCode QvGetRecordedBlock(uint32_t CN, IH* pBMIH, int32_t FirstImage, uint32_t Options, void* pPixel) {
    if (const ErrCode st = CheckImageCN(CN)) return LogErr(st, "QvGetRecordedBlock");
    if (!pBMIH) return LogErr(qv::kNullPointer, "QvGetRecordedBlock");
    const uint64_t area = Dim(pBMIH->biWidth) * Dim(pBMIH->biHeight);
    // Also guards the division below.
    if (area == 0) return LogErr(qv::kBadImageRange, "QvGetRecordedBlock");
    const Capabilities& caps = CP[CN].Caps;
    // The block is as many images as fit the camera's largest frame: 1280 x 800 holds four of 640
    // x 400. An image larger than that frame gives 0, which the read refuses as a bad range.
    const uint64_t count = uint64_t{caps.xmax} * caps.ymax / area;
    int32_t cine = 1;
    const ImageRange rng{FirstImage, static_cast<uint32_t>(std::min<uint64_t>(count, 0xFFFFFFFFu))};
    return LogErr(QvGetImage(CN, &cine, &rng, Options, pPixel), "QvGetRecordedBlock");
}

QVAPI ErrCode QvfGetCameraImage(uint32_t CN, int32_t* pCineNo, IH* pIH, const ImageRange* pRng, uint32_t Options,
                                void* pPixel) {
    return qv::kNotAvailable;
}

QVAPI ErrCode QvfGetTransferSpeed(uint32_t CN, uint32_t Mode, uint32_t MiB, double* pSpeed) {
    if (const ErrCode st = CheckImageCN(CN)) return LogErr(st, "QvfGetTransferSpeed");
    // Other modes return success and leave *pSpeed unwritten, since this test comes before it is
    // cleared.
    if (Mode != 1 && Mode != 2) return qv::kOk;
    if (!pSpeed) return LogErr(qv::kNullPointer, "QvfGetTransferSpeed");
    *pSpeed = 0;

    // Mode 1 uses a buffer of fixed size. Mode 2 converts MiB to bytes, 64 giving 67,108,864; the
    // value is widened first, so 4096 and more do not overflow.
    uint64_t bytes = Mode == 1 ? kTransferSpeedBufferBytes : uint64_t{MiB} << 20;
    IH ih{};
    int32_t cine = -1;
    int32_t pixFmt = 0;
    uint32_t options = 0, width = 0, imageBytes = 0;
    ImageRange rng{0, 1};
    if (Mode == 2) {
        AcquiParams ap{};
        ErrCode got = cvQvGetCineParams(CN, 1, &ap, nullptr);
        cine = 1;
        // Mode 2 needs recorded images: cine 1 is tried first, then the first flash cine. With
        // neither, the call succeeds with a speed of 0.
        if (got < 0 || ap.Recorded == 0) {
            cine = FirstFlashCine();
            got = cvQvGetCineParams(CN, cine, &ap, nullptr);
            if (got < 0 || ap.Recorded == 0) return qv::kOk;
        }
        width = ap.Width;
        const uint64_t w = width, h = ap.Height;
        uint64_t image = w * h;
        if (ap.BitDepth > 8) {
            options = QV_IMG_16BIT;
            image = 2 * w * h;
            // Packed 10-bit pixels take 5 bytes for 4 pixels. A 1280 x 800 image then needs
            // 1,280,000 bytes instead of 2,048,000. Multiplying before the shift avoids rounding
            // too early.
            if (SelectorValue(CN, kSelPackedTransfer) != 0) {
                options = QV_IMG_P10 | QV_IMG_16BIT;
                image = (5 * w * h) >> 2;
            }
        }
        uint32_t format[2] = {0, 0};
        // For these formats the size follows from the camera's own frame size, not from width,
        // height and depth, so it replaces the value computed above.
        if (QvCineGet(CN, cine, kSelCineFormat, format) >= 0 && format[0] >= 513) {
            uint32_t frsize[2] = {0, 0};
            QvCineGet(CN, cine, kSelCineFrameSize, frsize);
            image = frsize[0];
        }
        // A size of 0 would divide by zero below, and a larger one would not fit the 32-bit size
        // passed to the transfer.
        if (image == 0 || image > 0xFFFFFFFFu) return qv::kOk;
        imageBytes = static_cast<uint32_t>(image);
        rng.First = ap.FirstIm;
        // As many images as the buffer holds, but no more than the cine has. If not even one fits,
        // the call ends with a speed of 0.
        rng.Cnt = static_cast<uint32_t>(std::min<uint64_t>(bytes / image, ap.ImCount));
        if (rng.Cnt == 0) return qv::kOk;
    }
    // The block is 16-byte aligned (whole vector loads).
    bytes = (bytes + 15) / 16 * 16;
    void* buffer = std::aligned_alloc(16, bytes ? bytes : 16);
    if (!buffer) return qv::kOk;

    // The timer starts after the buffer is allocated, so the measured time covers the transfer
    // alone.
    QvIntervalTimer timer{};
    QvfIntervalStart(&timer);
    const ErrCode status =
        GetIpImageOnce(CN, &cine, &ih, width, options, &pixFmt, &rng, buffer, bytes, imageBytes);
    uint64_t us = QvfIntervalEnd(&timer, 0);
    // Keeps the division below from dividing by zero when the transfer took less than the timer
    // can show.
    if (us == 0) us = 1;
    // Freed before the status is looked at, so a failed transfer releases the buffer too.
    std::free(buffer);
    // The speed is in MiB per second: bytes per microsecond are millions of bytes per second, and
    // dividing twice by 1.024 turns these into units of 1,048,576. Thus 104,857,600 bytes in
    // 1,000,000 microseconds give 100.
    if (status < 0) return LogErr(status, "QvfGetTransferSpeed");
    *pSpeed = static_cast<double>(ih.biSizeImage) * (Mode == 2 ? rng.Cnt : 1) / static_cast<double>(us) / 1.024 /
              1.024;
    return LogErr(status, "QvfGetTransferSpeed");
}
