// The image pipeline, its steps in order: alignment, corner repair, window
// maps, unpacking, column bars, offset/gain and pixel repair, level stretch,
// conversion to 8 bits, white balance, segments and heads with colour,
// repacking, the flaw overlay, the legacy block and channel separation.
#include "imaging/image_pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "QvInt.h"
#include "core/block_layout.h"
#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/image_formats.h"
#include "core/model_numbers.h"
#include "diag/debug_log.h"
#include "imaging/calib_maps.h"
#include "imaging/packed_formats.h"
#include "imaging/pixel_repair.h"
#include "imaging/sensor_corrections.h"
#include "imaging/unpack_cache.h"
#include "qvcon/acquire.h"
#include "settings/improc_block.h"
#include "settings/setup_conversions.h"

namespace {

constexpr uint32_t kSelP10Transfer = 8193;     // the camera sends P10
constexpr uint32_t kBarStep = 48;              // bar compensation: width steps of 48 columns
constexpr uint32_t kHeaderBytes = 40;          // the bitmap-info header the processing library reads
constexpr uint32_t kLegacyBlockWords = 44;     // 176 bytes
constexpr uint32_t kLegacyCallerFirst = 551, kLegacyCallerLast = 586;
constexpr uint32_t kUnityCompCoefShift = 8;
constexpr uint32_t kKindOffset = 1, kKindGain = 2;   // ImParams kinds of the legacy block

bool Packed(int32_t pixFmt) { return pixFmt == kPixFmtP10 || pixFmt == kPixFmtP12L; }

// From this many pixels on, the alignment shift of a left-aligned image that
// is corrected next runs inside the offset/gain pass: a separate pass costs
// as much again as the correction once the image no longer stays in cache.
// Smaller images keep the processing library's own shift, which costs little.
constexpr uint64_t kFusedAlignMinPixels = uint64_t{1} << 16;

// The alignment shift may wait for the offset/gain pass when nothing before
// that pass reads the pixels: a plain image of one 16-bit sample a pixel that
// is corrected, with no corner repair and no second shift. Whether the column
// bars act is asked under the maps lock; maps that do not hold the image leave
// the shift to be done after the offset/gain pass that corrected nothing.
bool AlignmentMayJoinOffGain(uint32_t cn, const IH* ih, uint32_t options, int32_t bits) {
    const CameraRecord& r = CP[cn];
    const uint64_t n = uint64_t{static_cast<uint32_t>(std::max(ih->biWidth, 0))} *
                       static_cast<uint32_t>(std::max(ih->biHeight, 0));
    return bits >= 1 && bits < 16 && ih->biBitCount == 16 && QvfIsPacked(ih) == 0 && n >= kFusedAlignMinPixels &&
           !(options & QV_IMG_RAW) && !QvfCameraDoesCalibration(r.CamVer) && r.CamVer != kE1030CamVer &&
           !QvfIsFirewireCamera(r.CamVer);
}

void SetImageSize(IH* ih) { ih->biSizeImage = QvfPixarSize(ih); }

void LogEntry(uint32_t cn, const IH* ih, uint32_t options, int32_t pixFmt, const void* pixels) {
    if (!DebOn(0)) return;
    Debprintf("\nProcessImage(CN = %d, Options = 0x%x, PixFmt = %d, pPixel = 0x%p)", static_cast<int>(cn), options,
              pixFmt, pixels);
    Debprintf("\nCN=%d BitmapInfoHeader: %u, %d,%d, %u,%u,%u, %u, %d,%d, %u,%u", static_cast<int>(cn), ih->biSize,
              ih->biWidth, ih->biHeight, ih->biPlanes, ih->biBitCount, ih->biCompression, ih->biSizeImage,
              ih->biXPelsPerMeter, ih->biYPelsPerMeter, ih->biClrUsed, ih->biClrImportant);
    const uint64_t bytes = uint64_t{QvfMemWidth(ih)} * static_cast<uint64_t>(ih->biHeight > 0 ? ih->biHeight : 0);
    DebPrMem(pixels, static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFFFFFFFu)), "ProcessImage pix:");
}

// Step 5: the window maps follow the image format and the head bits.
void RefreshWindowMaps(uint32_t cn, const IH* ih, uint32_t options, int32_t pixFmt) {
    CameraRecord& r = CP[cn];
    const uint32_t optionKey = options & qv::kCalibKeyOptionsMask;
    if (!qv::CalibKeyDiffers(cn, ih) && r.CalibCacheKey[4] == optionKey) return;
    if (Packed(pixFmt)) {
        // No maps are cut for packed data: the next plain image must build its own.
        r.CalibCacheKey[1] = 1;
        return;
    }
    const int32_t segment = (options & QV_IMG_ONE_HEAD) ? static_cast<int32_t>((options >> QV_IMG_HEAD_SHIFT) & 3) : -1;
    qv::BuildWindowMaps(cn, ih, segment, static_cast<uint32_t*>(r.FlawList), &r.FlawCount);
    qv::StoreCalibKey(cn, ih);
    r.CalibCacheKey[4] = optionKey;
}

// Step 8: a flash cine sent as P10 keeps the CFA it was recorded with.
uint32_t CfaOf(uint32_t cn, int32_t cine, const qv::UnpackCacheLock& lock) {
    uint32_t p10 = 0;
    if (QvGet(cn, kSelP10Transfer, &p10) >= 0 && p10 != 0 && cine >= FirstFlashCine())
        return GetAt<uint32_t>(&lock.Params(), kApCfa);
    return CP[cn].CfaCode;
}

void StretchLevels(uint32_t cn, IH* ih, void* pixels) {
    const uint32_t bits = QvfEffectiveBits(ih);
    int32_t black = 0, white = 0;
    DefaultBWLevels(cn, bits, QvfIsPacked(ih), &black, &white);
    QvAdjustToMaxLevels(ih, pixels, static_cast<uint16_t>(black), static_cast<uint16_t>(white));
}

// Step 13: the processing library turns 16-bit data into the 8-bit image.
void ConvertTo8Bits(IH* ih, void* pixels) {
    uint8_t header[kHeaderBytes];
    std::memcpy(header, ih, kHeaderBytes);
    QvProcessImage(pixels, pixels, header, 1, 1.0f);
    std::memcpy(ih, header, kHeaderBytes);
    ih->biSize = kHeaderBytes;
    SetImageSize(ih);
}

void WhiteBalance(IH* ih, void* pixels, uint32_t cfa, const UnpackCache& c) {
    // A cache without a usable green gain balances nothing.
    const bool usable = std::isfinite(c.GreenGain) && c.GreenGain > 0.0f;
    const float red = usable ? c.RedGain / c.GreenGain : 1.0f;
    const float blue = usable ? c.BlueGain / c.GreenGain : 1.0f;
    QvWBAdjustUnint(ih, pixels, cfa, red, blue);
}

bool HeadIsMono(uint32_t cfa, uint32_t head) { return (cfa >> (31 - head)) & 1u; }

// Step 15: segments and heads, then colour.
void Colour(uint32_t cn, IH* ih, void* pixels, uint32_t options, uint32_t cfa) {
    const uint32_t camVer = CP[cn].CamVer;
    const uint32_t algorithm = (QvfGetCompCTCoef(camVer) << kUnityCompCoefShift) | ((options >> 16) & 0xF);
    const bool oneHead = options & QV_IMG_ONE_HEAD;
    const uint32_t s = (options >> QV_IMG_HEAD_SHIFT) & 3;
    const bool colour = options & QV_IMG_COLOR;
    if (camVer == kFourHeadFireWireCamVer) {
        uint32_t used = cfa;
        if (oneHead) {
            qv::CopySegment(static_cast<int32_t>(s), ih, pixels);
            used = cfa & 0xFF;
        }
        if (colour && (cfa & 0xFF) && (!oneHead || !HeadIsMono(cfa, s))) QvInterpolateColor(ih, pixels, used, algorithm);
        return;
    }
    if (camVer == kFourHeadCamVer) {
        qv::MaskAbsentHeads(cn, ih, options, pixels);
        uint32_t used = cfa;
        if (oneHead) used = HeadIsMono(cfa, s) ? 0 : (cfa & 0xFF);
        if (colour) QvInterpolateColor(ih, pixels, used, algorithm);
        return;
    }
    if (colour) QvInterpolateColor(ih, pixels, cfa, algorithm);
}

// Step 18: the old clients' image-processing block.
void LegacyProcessing(uint32_t cn, IH* ih, void* pixels) {
    uint32_t block[kLegacyBlockWords] = {};
    const Setup* setup = CP[cn].pSetup ? CP[cn].pSetup : &DefaultSetup;
    ImParamFieldFromImProc(kKindOffset, &block[0], setup->bytes + ImProcOffsetOfKind(kKindOffset));
    ImParamFieldFromImProc(kKindGain, &block[1], setup->bytes + ImProcOffsetOfKind(kKindGain));
    const float one = 1.0f;
    std::memcpy(&block[2], &one, sizeof one);
    block[3] = CP[cn].LegacyImParamsInt;
    std::memcpy(&block[7], &one, sizeof one);
    std::memcpy(&block[8], &one, sizeof one);
    QvImProc(ih, pixels, block);
}

// Step 19: the model code the channel separation follows.
uint32_t SeparationModel(uint32_t cn) {
    const CameraRecord& r = CP[cn];
    if (r.CamVer == kMultiHeadHostCamVer && r.HeadCamVer != 0) return r.HeadCamVer;
    uint32_t model = 0;
    if (QvGetJ4Info(cn, kJ4InfoHeadVersion, &model) != 0 || model == 0)
        model = r.CamVer == kMultiHeadHostCamVer ? kUnknownHeadCamVer : r.CamVer;
    return model;
}

}  // namespace

void ProcessImage(uint32_t cn, int32_t cine, IH* ih, uint32_t options, int32_t pixFmt, void* pixels) {
    if (!ih || !pixels || cn >= kMaxCameras) return;
    CameraRecord& r = CP[cn];
    LogEntry(cn, ih, options, pixFmt, pixels);
    const bool packed = Packed(pixFmt);

    // 2-3: 16-bit pixels to the right; on a large image that is corrected
    // next, within the offset/gain pass (alignShift).
    unsigned alignShift = 0;
    if (QvfIs16BitDIB(ih)) {
        const int32_t bits = static_cast<int32_t>(QvfEffectiveBits(ih));
        if (QvfIsCameraPixelLeftAligned(cn) && !packed) {
            if (AlignmentMayJoinOffGain(cn, ih, options, bits))
                alignShift = static_cast<unsigned>(16 - bits);
            else
                QvfShiftPixar(ih, pixels, bits - 16);
        }
        if (r.CamVer == kE1030CamVer) QvfShiftPixar(ih, pixels, 2);
    }
    // 4: the fixed corners of the oldest heads.
    qv::PreRepairPixels(r.CamVer, ih, pixels);

    qv::UnpackCacheLock unpack(cn, cine);
    uint32_t cfa = 0;
    {
        qv::CalibMapsLock maps(cn);
        RefreshWindowMaps(cn, ih, options, pixFmt);

        // 6-7: packed data in, linear data out.
        const bool sixteen = QvfIs16BitDIB(ih) != 0;
        if (sixteen && pixFmt == kPixFmtP10) ih->biClrImportant = 1024;
        if (sixteen && packed) {
            ih->biCompression = qv::kCompressionP10;
            unpack.Cache().TableMode = (options & QV_IMG_MONO_TABLE) ? 2 : 1;
        }
        qv::PrepareUnpack(unpack, ih, pixFmt, static_cast<uint16_t*>(pixels));
        if (sixteen && pixFmt == kPixFmtP12L) {
            if (options & QV_IMG_P12L) {
                // Asked back in P12L: with nothing corrected in between, the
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
        }

        // 8-9. Nothing since step 2 read the pixels, but column bars that
        // change any do: a shift that cannot wait past them gives the same
        // image here as there.
        cfa = CfaOf(cn, cine, unpack);
        const bool barsAct = r.Caps.xinc_cam % kBarStep == 0 && !qv::BarsChangeNothing(cn, ih);
        if (alignShift && barsAct) {
            QvfShiftPixar(ih, pixels, -static_cast<int32_t>(alignShift));
            alignShift = 0;
        }
        if (barsAct) qv::CompensateBars(cn, ih, pixels);

        // 10: offsets and gains, then the listed flaws; packed data was repaired
        // from its own codes while it unpacked.
        if (!(options & QV_IMG_RAW)) {
            if (!packed) {
                const bool corrected = !QvfCameraDoesCalibration(r.CamVer) && qv::ApplyOffGain(cn, ih, pixels, alignShift);
                if (alignShift && !corrected) QvfShiftPixar(ih, pixels, -static_cast<int32_t>(alignShift));
                if (r.FlawList) QvfRepairPix(ih, cfa, r.FlawCount, static_cast<uint32_t*>(r.FlawList), pixels);
            }
            qv::PreRepairPixels(r.CamVer, ih, pixels);
        }
    }

    // 11-12: levels stretched to the full range.
    if (packed) options |= QV_IMG_NO_STRETCH;
    if (!(options & (QV_IMG_RAW | QV_IMG_NO_STRETCH))) StretchLevels(cn, ih, pixels);

    // 13: 16-bit data to 8 bits unless 16 bits were asked for, or the image
    // goes back into its packed transfer format, which only 16-bit data makes.
    const bool repack = packed && (options & QV_IMG_P12L);
    if (QvfIs16BitDIB(ih) && !(options & QV_IMG_16BIT) && !repack) ConvertTo8Bits(ih, pixels);

    // 14-15
    const bool colour = cfa != 0 && (options & QV_IMG_COLOR);
    if (!(options & QV_IMG_RAW) && pixFmt != kPixFmtP10 && colour) WhiteBalance(ih, pixels, cfa, unpack.Cache());
    Colour(cn, ih, pixels, options, cfa);

    // 16: back into the transfer's packed format.
    if (options & QV_IMG_P12L) qv::RepackToPixFmt(unpack, ih, pixFmt, pixels);

    // 17: the flaw overlay of the debug option.
    if (QvfIs16BitDIB(ih) && packed) {
        UnpackCache& c = unpack.Cache();
        QvfShowBadPixels(ih, std::min<uint32_t>(c.FlawCount, UnpackMaxFlaws), c.FlawList, pixels);
    } else if (r.FlawList) {
        qv::CalibMapsLock maps(cn);
        QvfShowBadPixels(ih, r.FlawCount, static_cast<uint32_t*>(r.FlawList), pixels);
    }

    // 18-19
    if (CallerVersion >= kLegacyCallerFirst && CallerVersion <= kLegacyCallerLast) LegacyProcessing(cn, ih, pixels);
    if (options & QV_IMG_SEPARATE)
        QvfSeparateChannels(ih, pixels, SeparationModel(cn), (options & QV_IMG_ONE_HEAD) ? 0 : 1);
}
