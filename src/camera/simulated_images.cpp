// Simulated images: the frame cache, the image requests of simulated cameras
// in every delivery format, the stamps and the "Simulated image" dialog.
#include "camera/simulated_images.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "diag/debug_log.h"
#include "core/library_state.h"
#include "core/sync_wrappers.h"
#include "imaging/packed_formats.h"
#include "params/cine_params.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "camera/camera_identity.h"
#include "core/camera_record.h"
#include "qvcon/params.h"
#include "core/image_formats.h"
#include "QvInt.h"
#include "params/mem_depth.h"

SimImageSettings SimImage = {-1, 0, 0, 0, 0, false, false, false, false};
std::atomic<uint32_t> SimFrameCounter{0};

namespace {

constexpr uint32_t kSelUnityGain = 3001;
constexpr uint32_t kOptOneHead = 0x8;
constexpr uint32_t kOptP10 = 0x100;
constexpr uint32_t kOpt16Bit = 0x200;
constexpr uint32_t kOptP12L = 0x400;
constexpr uint32_t kLastCounterValue = 99999;
constexpr int kVkLShift = 0xA0, kVkLControl = 0xA2;

// The last frame built and what it was built for. The key starts (and after
// a free returns) at 4 x 4 x 4, which no request matches.
struct FrameCache {
    uint8_t* frame = nullptr;   // kSimFrameCacheBytes
    int32_t width = 4, height = 4;
    uint32_t bits = 4;
    uint32_t generation = 0;    // StaleGeneration when built
};
FrameCache Cache;   // under hSimMutex
// Raised by every change that makes the frame stale; a frame built under an
// older value is rebuilt, even when the change raced with its building.
std::atomic<uint32_t> StaleGeneration{1};

uint64_t Dim(int32_t v) { return v > 0 ? static_cast<uint64_t>(v) : 0; }

// The source in force: anything but 1 to 3 is the BMP file.
int32_t CurrentSource() {
    const int32_t s = SimImage.source;
    return s >= kSimSourceUniform && s <= kSimSourceMovingBar ? s : kSimSourceBmp;
}

// Companding tables of the P10 images (14-bit input, curve 0), built once.
UnpackCache* PackTables() {
    static UnpackCache* tables = [] {
        auto* c = static_cast<UnpackCache*>(std::calloc(1, sizeof(UnpackCache)));
        if (c) {
            c->Bits = 14;
            c->CurveVariant = 0;
            IH h{};
            qv::BuildRepackLUT(&h, c);
        }
        return c;
    }();
    return tables;
}

// 8-bit frame pixels into 16 bits in place, from the last to the first so
// that the wider values overwrite only pixels already read.
void WidenFrame(uint8_t* frame, uint64_t n, uint32_t largest, bool leftAligned) {
    auto* wide = reinterpret_cast<uint16_t*>(frame);
    const double factor = leftAligned ? 257.0 : largest / 255.0;
    for (uint64_t i = n; i-- > 0;) {
        const long v = std::lround(frame[i] * factor);
        wide[i] = static_cast<uint16_t>(std::clamp<long>(v, 0, 65535));
    }
}

// Pre-distorts the frame so that the offset/gain correction of the image
// pipeline gives it back: value x unity / gain + offset, with the camera's
// maps of the transfer format.
void CompensateCorrections(uint32_t cn, uint8_t* frame, uint64_t n, bool wide, uint32_t largest) {
    CameraRecord& r = CP[cn];
    if (!r.pPixGainXfer || !r.pPixOffXfer) return;
    uint32_t unity = 0;
    if (QvGet(cn, kSelUnityGain, &unity) < 0 || unity == 0) return;
    // The maps cover the sensor; pixels beyond it stay as they are.
    n = std::min<uint64_t>(n, static_cast<uint64_t>(r.Caps.xmax) * r.Caps.ymax);
    auto* wide16 = reinterpret_cast<uint16_t*>(frame);
    for (uint64_t i = 0; i < n; ++i) {
        if (r.pPixGainXfer[i] == 0) r.pPixGainXfer[i] = 1;
        const int64_t value = wide ? wide16[i] : frame[i];
        const int64_t v = std::clamp<int64_t>(value * unity / r.pPixGainXfer[i] + r.pPixOffXfer[i], 0, largest);
        if (wide)
            wide16[i] = static_cast<uint16_t>(v);
        else
            frame[i] = static_cast<uint8_t>(v);
    }
}

// A uniform colour of the frame's size, placed like a picture.
void MakeUniformFrame(uint32_t cn, const IH* header, uint8_t* frame) {
    const uint64_t w = Dim(header->biWidth);
    std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[w * 3 + 3]);
    if (!row) return;
    for (uint64_t x = 0; x < w; ++x) {
        row[3 * x] = SimImage.blue;
        row[3 * x + 1] = SimImage.green;
        row[3 * x + 2] = SimImage.red;
    }
    const SimSource source{header->biWidth, header->biHeight, row.get(), 0, 3};
    PlaceSourceImage(cn, header, frame, source);
}

// One quarter of the frame for one head of a four-head camera: 0 upper left,
// 1 upper right, 2 lower left, 3 lower right (rows are stored bottom-up).
void CopyQuadrant(uint8_t* dest, const uint8_t* frame, uint64_t w, uint64_t h, uint64_t bpp, uint32_t head) {
    const uint64_t qw = w / 2, qh = h / 2;
    const uint64_t col = (head & 1) ? w - qw : 0;
    const uint64_t row = (head & 2) ? 0 : h - qh;
    for (uint64_t j = 0; j < qh; ++j)
        std::memcpy(dest + j * qw * bpp, frame + ((row + j) * w + col) * bpp, qw * bpp);
}

// Delivery formats of a request.
enum class Delivery { Plain8, Plain16, P10, P12L };

Delivery DeliveryOf(uint32_t options) {
    if (options & kOptP10) return Delivery::P10;
    if (options & kOptP12L) return Delivery::P12L;
    if (options & kOpt16Bit) return Delivery::Plain16;
    return Delivery::Plain8;
}

void SetDeliveryHeader(uint32_t cn, int32_t cine, Delivery d, IH* h) {
    switch (d) {
    case Delivery::P10:
        h->biCompression = qv::kCompressionP10;
        h->biBitCount = 16;
        h->biClrImportant = 1024;
        break;
    case Delivery::P12L:
        h->biCompression = qv::kCompressionP12L;
        h->biBitCount = 16;
        h->biClrImportant = 4096;
        break;
    case Delivery::Plain16: {
        h->biCompression = 0;
        h->biBitCount = 16;
        const uint32_t bits = std::min<uint32_t>(GetCineMemBpp(cn, cine), 16);
        h->biClrImportant = QvfIsCameraPixelLeftAligned(cn) ? 65536 : 1u << bits;
        break;
    }
    case Delivery::Plain8:
        h->biCompression = 0;
        h->biBitCount = 8;
        h->biClrImportant = 0;
        break;
    }
    h->biSizeImage = QvfPixarSize(h);
}

// The "Special images" list of the dialog; the leading number is the pattern.
constexpr const char* kPatternNames[] = {
    "0.  Black image",      "1.  Mid gray image",       "2.  White image",
    "10. Black+10% ",       "11. Mid gray",             "12. White - 10%",
    "20. Squares near black", "21. Squares near mid",   "22. Squares near white",
    "30. Diferent on 16x2 kernel", "31. Diferent Bayer channels", "40. All possible pixel values",
};

}  // namespace

void MarkSimFrameCacheStale() { StaleGeneration.fetch_add(1); }

void FreeSimFrameCache() {
    std::free(Cache.frame);
    Cache.frame = nullptr;
    Cache.width = Cache.height = 4;
    Cache.bits = 4;
    Cache.generation = 0;
}

ErrCode MakeSimulatedFrame(uint32_t cn, bool live, int64_t imageNo, IH* header, void* dest, uint32_t options) {
    if (cn >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "MakeSimulatedFrame");
    if (!header || !dest) return LogErr(qv::kNullPointer, "MakeSimulatedFrame");
    const CameraRecord& r = CP[cn];
    const bool wide = QvfIs16BitDIB(header) != 0;
    const uint64_t bpp = wide ? 2 : 1;
    const uint32_t largest = wide ? QvfMaxPixDIB(header) : 255;
    const uint64_t w = Dim(header->biWidth), h = Dim(header->biHeight);
    const bool quadrant = IsMultiheadVersion62(cn);
    const uint64_t outBytes = (quadrant ? (w / 2) * (h / 2) : w * h) * bpp;
    // The frame must fit the cache it is built in.
    if (w * h * bpp > kSimFrameCacheBytes) return LogErr(qv::kImageBufferTooSmall, "MakeSimulatedFrame");

    const ErrCode wait = QvfAcquireMutex(hSimMutex, kSimMutexWaitMs);
    // An abandoned mutex is ours now, but the frame may be half built.
    const bool abandoned = wait == qv::kMutexAbandoned;
    if (wait != qv::kOk && !abandoned) {
        std::memset(dest, 0, outBytes);
        return LogErr(wait, "MakeSimulatedFrame");
    }
    ErrCode status = qv::kOk;

    // The dialog runs under the mutex: its choices are what the build reads.
    bool shown = false;
    if (DebugOption && plat::KeyPressed(kVkLControl) && plat::KeyPressed(kVkLShift)) {
        ShowSimulatedImageDialog();
        shown = true;
    }

    if (!Cache.frame) {
        Cache.frame = static_cast<uint8_t*>(std::malloc(kSimFrameCacheBytes));
        Cache.generation = 0;
    }
    if (!Cache.frame) {
        std::memset(dest, 0, outBytes);
        Merge(status, LogErr(qv::kNoMemory, "MakeSimulatedFrame"));
    } else {
        int32_t source = CurrentSource();
        const uint32_t generation = StaleGeneration.load();
        const bool same = Cache.width == header->biWidth && Cache.height == header->biHeight &&
                          Cache.bits == header->biBitCount && Cache.generation == generation;
        if (!same || shown || abandoned) {
            Cache.width = header->biWidth;
            Cache.height = header->biHeight;
            Cache.bits = header->biBitCount;
            Cache.generation = generation;
            switch (source) {
            case kSimSourceUniform: MakeUniformFrame(cn, header, Cache.frame); break;
            case kSimSourcePattern: MakeTestPattern(header, Cache.frame); break;
            case kSimSourceMovingBar: break;   // made per image below
            default:
                if (LoadSimulatedBmp(cn, header, Cache.frame) != qv::kOk) {
                    // Without a picture the bar moves instead, for good.
                    SimImage.source = kSimSourceMovingBar;
                    source = kSimSourceMovingBar;
                }
                break;
            }
            if (source != kSimSourceMovingBar) {
                if (wide) WidenFrame(Cache.frame, w * h, largest, QvfIsCameraPixelLeftAligned(cn));
                if (SimImage.compensate) CompensateCorrections(cn, Cache.frame, w * h, wide, largest);
            }
        }

        if (r.Offline)
            std::memset(dest, 0, outBytes);
        else if (source == kSimSourceMovingBar)
            MakeMovingBar(cn, header, dest, live ? static_cast<int64_t>(SimFrameCounter.load()) : imageNo);
        else if (quadrant)
            CopyQuadrant(static_cast<uint8_t*>(dest), Cache.frame, w, h, bpp, (options >> 4) & 3);
        else
            std::memcpy(dest, Cache.frame, outBytes);
    }

    Merge(status, QvfReleaseMutex(hSimMutex));
    return status;
}

SimStamp StampSimulatedImage(uint32_t cn, int32_t cine, IH* header, void* image, int32_t imageNo, bool live) {
    uint32_t old = SimFrameCounter.load();
    uint32_t next = 0;
    do {
        next = old > kLastCounterValue ? 0 : old + 1;
    } while (!SimFrameCounter.compare_exchange_weak(old, next));

    SimStamp stamp{};
    if (SimImage.noStamp || !header || !image) return stamp;
    const int32_t w = header->biWidth, h = header->biHeight;
    if (live) {
        std::snprintf(stamp.text, sizeof stamp.text, "CrtImg %d,%d,%d", static_cast<int>(cn), cine, next);
        stamp.x = w - 172;
    } else {
        std::snprintf(stamp.text, sizeof stamp.text, "RecImg %d,%d,%d", static_cast<int>(cn), cine, imageNo);
        stamp.x = w - 250;
    }
    stamp.y = h - 30;
    // A small image gets its stamp at its edge rather than outside it.
    stamp.x = std::max(stamp.x, 0);
    stamp.y = std::max(stamp.y, 0);
    stamp.drawn = true;
    QvfStampImage(header, image, stamp.x, stamp.y, stamp.text);
    return stamp;
}

ErrCode GetSimulatedImage(uint32_t cn, int32_t* cine, bool live, IH* header, uint32_t options, int32_t first,
                          uint32_t count, void* dest, uint64_t destSize) {
    if (cn >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "GetSimulatedImage");
    if (!cine || !header) return LogErr(qv::kNullPointer, "GetSimulatedImage");
    if (*cine < 0) *cine = static_cast<int32_t>(CP[cn].ActiveCineSim);

    // The cine's header comes with its palette: take the header alone.
    uint8_t bitmapInfo[kBitmapInfoBytes] = {};
    const ErrCode got = cvQvGetCineParams(cn, *cine, nullptr, bitmapInfo);
    if (got < 0) return LogErr(got, "GetSimulatedImage");
    std::memcpy(header, bitmapInfo, 40);
    return LogErr(DeliverSimulatedImages(cn, *cine, live, header, options, first, count, dest, destSize),
                  "GetSimulatedImage");
}

ErrCode DeliverSimulatedImages(uint32_t cn, int32_t cine, bool live, IH* header, uint32_t options, int32_t first,
                               uint32_t count, void* dest, uint64_t destSize) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (!header) return qv::kNullPointer;
    const CameraRecord& r = CP[cn];
    ErrCode status = qv::kSimulated;

    const Delivery delivery = DeliveryOf(options);
    const bool packed = delivery == Delivery::P10 || delivery == Delivery::P12L;
    SetDeliveryHeader(cn, cine, delivery, header);
    if (!dest) return status;
    const IH delivered = *header;

    // Sizes: the frame (in the cache), one image as made (a quarter of the
    // frame for a four-head camera) and one image as delivered.
    const uint64_t w = Dim(header->biWidth), h = Dim(header->biHeight);
    const uint64_t bpp = delivery == Delivery::Plain8 ? 1 : 2;
    uint64_t iw = w, ih = h;
    if (IsMultiheadVersion62(cn)) {
        iw /= 2;
        ih /= 2;
    }
    const uint64_t madeBytes = iw * ih * bpp;
    const uint64_t outBytes = delivery == Delivery::P10    ? qv::P10Bytes(iw * ih)
                              : delivery == Delivery::P12L ? qv::P12LBytes(iw * ih)
                                                           : madeBytes;
    if (w * h * bpp > kSimFrameCacheBytes || static_cast<uint64_t>(count) * outBytes > destSize)
        return qv::kImageBufferTooSmall;

    std::unique_ptr<uint16_t[]> temp;
    if (packed && count && madeBytes) {
        temp.reset(new (std::nothrow) uint16_t[iw * ih]);
        if (!temp) return qv::kNoMemory;
    }
    UnpackCache* tables = delivery == Delivery::P10 ? PackTables() : nullptr;
    if (delivery == Delivery::P10 && !tables) return qv::kNoMemory;

    auto* out = static_cast<uint8_t*>(dest);
    for (uint32_t k = 0; k < count && madeBytes; ++k) {
        header->biCompression = 0;
        header->biClrImportant = 65536;
        void* target = packed ? static_cast<void*>(temp.get()) : out + k * madeBytes;
        const int64_t imageNo = static_cast<int64_t>(first) + k;
        Merge(status, MakeSimulatedFrame(cn, live, imageNo, header, target, options));

        // The image as made: a four-head camera's quarter is stamped and
        // packed at its own size.
        IH image = *header;
        image.biWidth = static_cast<int32_t>(iw);
        image.biHeight = static_cast<int32_t>(ih);
        image.biSizeImage = QvfPixarSize(&image);
        if (!r.Offline) StampSimulatedImage(cn, cine, &image, target, static_cast<int32_t>(imageNo), live);
        if (packed) {
            // Packed images travel in camera row order (top row first).
            qv::FlipRows(temp.get(), iw * 2, ih);
            qv::RepackImage(&image, temp.get(), tables, delivery == Delivery::P10 ? 10 : 12);
            std::memcpy(out + k * outBytes, temp.get(), outBytes);
        }
    }

    if (packed) {
        header->biCompression = delivered.biCompression;
        header->biBitCount = delivered.biBitCount;
        header->biClrImportant = delivered.biClrImportant;
    }
    if (options & kOptOneHead) {
        header->biWidth /= 2;
        header->biHeight /= 2;
    }
    header->biSizeImage = QvfPixarSize(header);
    return status;
}

bool ShowSimulatedImageDialog() {
    SimImageSettings d = SimImage;
    // A moving bar chosen earlier (or forced by a missing file) opens as the
    // BMP choice.
    int32_t choice = d.source == kSimSourceUniform || d.source == kSimSourcePattern ? d.source : kSimSourceBmp;
    char text[600];
    for (uint32_t round = 0; round < kSimImgDlgMaxRounds; ++round) {
        std::snprintf(text, sizeof text,
                      "Source: %d, BMP file: %s, Code: %d, R: %d, G: %d, B: %d, Compensate: %d, Remove stamping: %d, "
                      "Remove AntiCTFilter: %d, Remove CTFilter: %d",
                      choice, PreviewBmpPath, d.pattern, d.red, d.green, d.blue, d.compensate, d.noStamp,
                      d.noAntiCTFilter, d.noCTFilter);
        const int answer = plat::DialogBox(kSimImgDlgName, text, kSimImgDlgOk);
        const int command = answer & ~kSimImgDlgValueMask;
        const uint32_t value = static_cast<uint32_t>(answer & kSimImgDlgValueMask);
        if (answer == kSimImgDlgCancel || answer < 0) return false;
        if (answer == kSimImgDlgOk) {
            if (choice == kSimSourceBmp && !plat::FileExists(PreviewBmpPath)) choice = kSimSourceMovingBar;
            d.source = choice;
            SimImage = d;
            QvfDisableCTFilter(d.noCTFilter ? 1 : 0);
            MarkSimFrameCacheStale();
            return true;
        }
        switch (command) {
        case kSimImgDlgPatternEntry:
            if (value < std::size(kPatternNames)) d.pattern = std::atoi(kPatternNames[value]);
            break;
        case kSimImgDlgRed: d.red = static_cast<uint8_t>(std::min<uint32_t>(value, 255)); break;
        case kSimImgDlgGreen: d.green = static_cast<uint8_t>(std::min<uint32_t>(value, 255)); break;
        case kSimImgDlgBlue: d.blue = static_cast<uint8_t>(std::min<uint32_t>(value, 255)); break;
        default:
            switch (answer) {
            case kSimImgDlgSourceBmp: choice = kSimSourceBmp; break;
            case kSimImgDlgSourceUniform: choice = kSimSourceUniform; break;
            case kSimImgDlgSourcePattern: choice = kSimSourcePattern; break;
            case kSimImgDlgSourceBar: choice = kSimSourceMovingBar; break;
            case kSimImgDlgCompensate: d.compensate = !d.compensate; break;
            case kSimImgDlgNoStamp: d.noStamp = !d.noStamp; break;
            case kSimImgDlgNoAntiCT: d.noAntiCTFilter = !d.noAntiCTFilter; break;
            case kSimImgDlgNoCT: d.noCTFilter = !d.noCTFilter; break;
            default: break;
            }
        }
    }
    return false;
}
