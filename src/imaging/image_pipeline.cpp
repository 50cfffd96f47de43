// The image pipeline. For now only its packed-format steps are in: a P10
// image is decoded to linear 14-bit data through the cine's unpack cache, a
// P12L image is unpacked to its 12-bit levels, and a request for P12L (or a
// P10 image asked back packed) leaves in the transfer's packed format. The
// corrections between (offsets and gains, pixel repair, level stretch, white
// balance, colour) pass the image through unchanged.
#include "imaging/image_pipeline.h"

#include <algorithm>
#include <cstring>

#include "QvInt.h"
#include "diag/debug_log.h"
#include "diag/not_built.h"
#include "imaging/packed_formats.h"
#include "imaging/unpack_cache.h"
#include "qvcon/acquire.h"
#include "core/image_formats.h"

namespace {

void SetImageSize(IH* ih) { ih->biSizeImage = QvfPixarSize(ih); }

}  // namespace

void ProcessImage(uint32_t cn, int32_t cine, IH* ih, uint32_t options, int32_t pixFmt, void* pixels) {
    QV_NOT_BUILT();
    if (!ih || !pixels) return;
    if (DebOn(0)) {
        Debprintf("\nProcessImage(CN = %d, Options = 0x%x, PixFmt = %d, pPixel = 0x%p)", static_cast<int>(cn), options,
                  pixFmt, pixels);
        Debprintf("\nCN=%d BitmapInfoHeader: %u, %d,%d, %u,%u,%u, %u, %d,%d, %u,%u", static_cast<int>(cn), ih->biSize,
                  ih->biWidth, ih->biHeight, ih->biPlanes, ih->biBitCount, ih->biCompression, ih->biSizeImage,
                  ih->biXPelsPerMeter, ih->biYPelsPerMeter, ih->biClrUsed, ih->biClrImportant);
    }
    const bool sixteen = QvfIs16BitDIB(ih) != 0;
    const bool packed = pixFmt == kPixFmtP10 || pixFmt == kPixFmtP12L;

    qv::UnpackCacheLock lock(cn, cine);
    if (sixteen && pixFmt == kPixFmtP10) ih->biClrImportant = 1024;
    if (sixteen && packed) {
        ih->biCompression = qv::kCompressionP10;
        lock.Cache().TableMode = (options & QV_IMG_MONO_TABLE) ? 2 : 1;
    }
    // P10 becomes 14-bit linear data here.
    qv::PrepareUnpack(lock, ih, pixFmt, static_cast<uint16_t*>(pixels));
    if (packed) options |= QV_IMG_NO_STRETCH;

    if (sixteen && pixFmt == kPixFmtP12L) {
        if (options & QV_IMG_P12L) {
            // Asked back in P12L: with no correction in between, the packed
            // image as transferred is the repacked one.
            ih->biCompression = qv::kCompressionP12L;
            ih->biClrImportant = 4096;
            SetImageSize(ih);
            return;
        }
        // The processing library's conversion of P12L data: 12-bit levels.
        IH p12l = *ih;
        p12l.biCompression = qv::kCompressionP12L;
        qv::UnpackP12L(&p12l, static_cast<uint16_t*>(pixels));
        ih->biCompression = qv::kCompressionPlain;
        ih->biClrImportant = 4096;
        SetImageSize(ih);
        return;
    }
    if (options & QV_IMG_P12L) qv::RepackToPixFmt(lock, ih, pixFmt, pixels);
}
