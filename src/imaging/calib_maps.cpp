// The window maps of a camera: where the image lies in the sensor, cutting
// and scaling the full-frame maps, the pedestal and gain factors, applying
// them, the merge back after a calibration and the corner repair of the
// oldest heads; the exported QvfCalibrateImage and QvfPreRepairPixels.
#include "imaging/calib_maps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "QvFile.h"
#include "QvInt.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "core/model_numbers.h"
#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "imaging/apply_offgain.h"
#include "imaging/flaw_list.h"
#include "params/model_tables.h"
#include "params/models.h"
#include "transport/camera_vars.h"

namespace qv {
namespace {

// One lock per camera guards its maps and cache key. It is recursive because a thread that already
// holds a CalibMapsLock may call MergeOffsetWindow, MergeGainWindow or InvalidateCalibCache, which
// take the same lock again.
std::recursive_mutex MapLocks[kMaxCameras];

// ---- Version tables of the window placement and the offset maps ----

// The models whose window is centred in steps of 16 columns.
constexpr CodeRange kOrigin16[] = {7,     39,    42,    43,    72,    {81, 84},     120,          122,
                                   {125, 127},   {130, 133},   135,   650,   660,   802,   831,   1030,
                                   2001,  2011,  2201,  2301,  2501,  3001,  4001,  {7001, 7004}, {7011, 7014},
                                   7301,  7302,  7311,  7312,  7501,  7502,  8001,  8002,  {8011, 8013},
                                   8021,  8031,  8032,  12001, 12002, 13001, {16001, 16003},      25001,
                                   30001, 40001, 100002};
// Centred in steps of 96 columns.
constexpr CodeRange kOrigin96[] = {9, 10, 91, 95, 101};

// How GetImageOrigin places a window: Corner leaves it at 0,0, CentredColumnsTop centres only x,
// and the Step rules centre x on a coarse column grid. Segments places it within a quadrant of the
// sensor, and Centred halves the free space on both axes.
enum class OriginRule : uint8_t { Corner, CentredColumnsTop, Step16, Step96, Step96Up, Step32Pairs, Segments, Centred };
constexpr CodeRange kOriginCorner[] = {4};
constexpr CodeRange kOriginTop[] = {6};
constexpr CodeRange kOrigin96Up[] = {52};
constexpr CodeRange kOrigin32Pairs[] = {73};
constexpr CodeRange kOriginSegments[] = {kFourHeadCamVer};
constexpr CodeRow<OriginRule> kOriginRows[] = {
    {OriginRule::Corner, kOriginCorner},         {OriginRule::CentredColumnsTop, kOriginTop},
    {OriginRule::Step16, kOrigin16},             {OriginRule::Step96, kOrigin96},
    {OriginRule::Step96Up, kOrigin96Up},         {OriginRule::Step32Pairs, kOrigin32Pairs},
    {OriginRule::Segments, kOriginSegments},
};
// Centred appears in no row because it is the fallback for versions the rows don't list.
constexpr CodeTable<OriginRule> kOriginTable{kOriginRows, OriginRule::Centred};

// The versions whose x does not grow by the half of the rounding of w.
constexpr CodeRange kNoRoundingShift[] = {{4, 6}, 51, kFourHeadCamVer};

// Offsets kept as u16 in the full-frame map (and read as they stand).
constexpr CodeRange kOffsetU16[] = {7,  9,  10, 39, 42, 43, 51, 52, 62, 72, 73, {81, 84}, 91, 95, 101, 120, 122,
                                    {125, 127}, {130, 133}, 135};

// ---- Small helpers ----

uint32_t Dim(int32_t v) { return v > 0 ? static_cast<uint32_t>(v) : 0; }

// A record without its own adjustment block falls back to the shared default, so the Ha helpers
// need no null check.
const HardAdj* HardAdjOf(uint32_t cn) { return CP[cn].pHardAdj ? CP[cn].pHardAdj : &DefaultHardAdj; }
uint32_t HaWord(uint32_t cn, int word) { return HardAdjOf(cn)->word[word]; }
// The word holds the bit pattern of a float. Copying the bytes reinterprets it without breaking
// the aliasing rules; a cast of the value would convert the integer instead.
float HaFloat(uint32_t cn, int word) {
    float f;
    std::memcpy(&f, &HardAdjOf(cn)->word[word], sizeof f);
    return f;
}

// Tests the record's own version, whereas IsStreamerShiftVer takes whatever version it is given,
// in this file the one from MapsCamVer, which can be that of a head.
bool IsStreamerRecord(uint32_t cn) { return IsStreamerCamVer(CP[cn].CamVer); }
bool IsStreamerShiftVer(uint32_t v) {
    return std::find(kStreamerCodes.begin(), kStreamerCodes.end(), v) != kStreamerCodes.end();
}

// A bit depth outside 1..16 says nothing usable: the image's own counts.
uint32_t UsableBits(int64_t bits, const IH* ih) {
    return (bits >= 1 && bits <= 16) ? static_cast<uint32_t>(bits) : QvfEffectiveBits(ih);
}

// The bits at which the full-frame offsets were stored.
uint32_t StoredOffsetBits(uint32_t cn, const IH* ih) {
    if (IsStreamerRecord(cn)) {
        int32_t b = 0;
        // A failed read counts as 0 bits, which UsableBits then replaces with the image's own
        // depth.
        if (ReadInt(cn, &b, "cam.membpp") != 0) b = 0;
        return UsableBits(b, ih);
    }
    return UsableBits(HaWord(cn, kHaOffsetBits), ih);
}

// Clamps before narrowing, so 40000 becomes 32767 instead of wrapping to a negative offset.
int16_t SaturateOffset(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// The full-frame offset at sensor index i, as the map of the version holds it.
struct OffsetReader {
    const void* map;
    bool wide;        // u16 entries
    unsigned shift;   // right shift of the streamer maps
    // Counted in map entries, not bytes, so it compares directly with a sensor index.
    uint64_t entries = 0;   // what the record's buffer holds

    // A missing map counts as empty. ClipOffGain's bounds test then leaves the whole window
    // uncorrected and never reads through the null pointer.
    uint64_t Entries() const { return map ? entries : 0; }
    // Does no bounds check: the caller must have compared i with Entries() first.
    uint32_t operator()(uint64_t i) const {
        if (!wide) return static_cast<const uint8_t*>(map)[i];
        return static_cast<uint32_t>(static_cast<const uint16_t*>(map)[i]) >> shift;
    }
};

OffsetReader OffsetReaderFor(uint32_t cn, uint32_t ver, const IH* ih) {
    OffsetReader r{CP[cn].pPixOffOrig, true, 0};
    if (IsStreamerShiftVer(ver)) {
        const uint32_t b = StoredOffsetBits(cn, ih);
        // Brings entries on a 12-bit scale down to the stored depth b: with b = 10 the shift is 2
        // and an entry of 2000 reads as 500. From 12 bits up they are read unshifted.
        r.shift = b < 12 ? 12 - b : 0;
    } else if (InCodeSet(kOffsetU16, ver) || (ver >= 650 && InCodeSet(kOrigin16, ver))) {
        // as they stand
    } else {
        // A map of one byte a pixel (the FireWire heads) reads as bytes; every
        // other version's map holds u16 entries, whatever its place in the table.
        r.wide = !QvfIsFirewireCamera(ver);
    }
    // Must follow the choice of wide, since that sets the entry size. An odd last byte of a u16
    // map is dropped by the division.
    r.entries = CP[cn].PixOffOrigBytes / (r.wide ? 2 : 1);
    return r;
}

// Bytes of the window flaw list the record keeps (40,000 words).
constexpr uint32_t kRecordFlawWords = UnpackMaxFlaws;

}  // namespace

// An out-of-range number takes lock 0, so the array is never indexed past its end. The functions
// that use the lock still have to reject such a number themselves.
CalibMapsLock::CalibMapsLock(uint32_t cn) : lock_(MapLocks[cn < kMaxCameras ? cn : 0]) {}

// The version that decides map layout and placement. A multi-head host answers with its recorded
// head version if there is one, then comes the version HeadCamVerOf gives, and last the record's
// own. An out-of-range camera gives 0.
uint32_t MapsCamVer(uint32_t cn) {
    if (cn >= kMaxCameras) return 0;
    if (CP[cn].CamVer == kMultiHeadHostCamVer && CP[cn].HeadCamVer != 0) return CP[cn].HeadCamVer;
    const uint32_t head = HeadCamVerOf(cn);
    return head ? head : CP[cn].CamVer;
}

// A fixed sensor size for the model wins over the limits in Caps. An out-of-range camera gives an
// empty size.
MapSize FullMapSize(uint32_t cn) {
    if (cn >= kMaxCameras) return {};
    const CameraRecord& r = CP[cn];
    if (const SensorSize full = FullSensorSize(r.CamVer); full.width != 0) return {full.width, full.height};
    return {r.Caps.xmax, r.Caps.ymax};
}

// The gate for all work on the window maps: the four buffers must exist and the image must not be
// empty; a negative width or height counts as 0.
bool ImageFitsMaps(uint32_t cn, const IH* ih) {
    if (cn >= kMaxCameras || !ih) return false;
    const CameraRecord& r = CP[cn];
    if (!r.pPixOffOrig || !r.pPixGainOrig || !r.pPixOffXfer || !r.pPixGainXfer) return false;
    const uint64_t w = Dim(ih->biWidth), h = Dim(ih->biHeight);
    const MapSize m = FullMapSize(cn);
    // Compares pixel counts, not sides, because the window maps are packed row after row. A 2000 x
    // 500 image passes on a 1000 x 1000 sensor; its columns beyond the sensor get index -1 from
    // Placement::Index and stay uncorrected.
    return w && h && w * h <= static_cast<uint64_t>(m.width) * m.height;
}

// True when the window maps were built for another image format. The caller must have checked cn
// and ih.
bool CalibKeyDiffers(uint32_t cn, const IH* ih) {
    const uint32_t* k = CP[cn].CalibCacheKey;
    return k[0] != static_cast<uint32_t>(ih->biWidth) || k[1] != static_cast<uint32_t>(ih->biHeight) ||
           k[2] != ih->biBitCount || k[3] != ih->biClrImportant;
}

// Fills words 0 to 3, the ones CalibKeyDiffers compares. Word 4 belongs to the pipeline's key and
// is left alone here.
void StoreCalibKey(uint32_t cn, const IH* ih) {
    uint32_t* k = CP[cn].CalibCacheKey;
    k[0] = static_cast<uint32_t>(ih->biWidth);
    k[1] = static_cast<uint32_t>(ih->biHeight);
    k[2] = ih->biBitCount;
    k[3] = ih->biClrImportant;
}

// Finds the sensor column and row of the window's first pixel. The segment matters only to the
// Segments rule; the other rules ignore it.
void GetImageOrigin(uint32_t cn, const IH* ih, int32_t origin[2], int32_t segment) {
    const uint32_t ver = MapsCamVer(cn);
    const MapSize m = FullMapSize(cn);
    const int64_t W = m.width, H = m.height;
    const int64_t w = Dim(ih->biWidth), h = Dim(ih->biHeight);
    const uint32_t xinc = CP[cn].Caps.xinc_cam;
    int64_t wr = w;
    // Rounds the width up to the camera's column step: w = 1000 with a step of 16 gives 1008.
    // FireWire heads, and cameras that report no step, keep w; the zero test also prevents a
    // division by zero.
    if (!QvfIsFirewireCamera(ver) && xinc != 0) wr = (w + xinc - 1) / xinc * xinc;
    int64_t x = 0, y = 0;
    switch (LookupCode(kOriginTable, ver)) {
    case OriginRule::Corner: break;
    case OriginRule::CentredColumnsTop: x = (W - w) / 2; break;
    // With W = 1280 and wr = 1008 this is (80 - 63) >> 1 = 8 steps, so x = 128. For w = 1000 the
    // rounding shift below adds 4, giving 132.
    case OriginRule::Step16: x = ((W / 16 - wr / 16) >> 1) * 16; y = (H - h) / 2; break;
    case OriginRule::Step96: x = ((W / 96 - wr / 96) >> 1) * 96; y = (H - h) / 2; break;
    // The added 1 rounds an odd number of free steps up: 5 free steps give 3 x 96 = 288, where
    // Step96 gives 192.
    case OriginRule::Step96Up: x = ((W / 96 - wr / 96 + 1) >> 1) * 96; y = (H - h) / 2; break;
    // Clearing the low bit and multiplying by 16 equals half the free steps, rounded down, times
    // 32: 5 free steps become 4 x 16 = 64.
    case OriginRule::Step32Pairs: x = ((W / 32 - wr / 32) & ~int64_t{1}) * 16; y = (H - h) / 2; break;
    // The sensor is treated as four quadrants of W2 by H2. Segments 0 and 1 lie in the rows from
    // H2 on, 2 and 3 in the rows before it, and the odd ones in the right half. For other values
    // the origin is that of a half-size window centred in the first quadrant.
    case OriginRule::Segments: {
        const int64_t W2 = W / 2, H2 = H / 2;
        const int64_t X = ((W2 / 16 - w / 16) / 2) * 16;
        switch (segment) {
        case 0: x = X; y = (H2 - h) / 2 + H2; break;
        case 1: x = X + W2; y = (H2 - h) / 2 + H2; break;
        case 2: x = X; y = (H2 - h) / 2; break;
        case 3: x = X + W2; y = (H2 - h) / 2; break;
        default: x = ((W2 / 16 - (w / 2) / 16) / 2) * 16; y = (H2 - h / 2) / 2; break;
        }
        break;
    }
    case OriginRule::Centred: x = (W - w) / 2; y = (H - h) / 2; break;
    }
    // The rules above placed the rounded width wr; this centres the real w columns inside it.
    if (!InCodeSet(kNoRoundingShift, ver)) x += (wr - w) / 2;
    // An origin off the sensor, such as the negative one of an image wider than the sensor, falls
    // back to 0. Pixels that still overhang are caught by Placement::Index.
    if (x < 0 || x > W) x = 0;
    if (y < 0 || y > H) y = 0;
    origin[0] = static_cast<int32_t>(x);
    origin[1] = static_cast<int32_t>(y);
}

namespace {

// Placement of a window in the sensor, computed once per map operation.
struct Placement {
    // The window's origin, the sensor size and the window size, in that order. They are signed so
    // that differences may go negative before the range test.
    int64_t x = 0, y = 0, W = 0, H = 0, w = 0, h = 0;
    // When set, the window is cut at its middle row and column, and each quarter is placed in its
    // own sensor quadrant.
    bool halves = false;

    // Maps a window column and row to an index in the full-frame maps, or -1 off the sensor. With
    // halves set, x = 300, W = 2000 and w = 800, column 399 reads sensor column 699 and column 400
    // jumps to 1300.
    int64_t Index(int64_t c, int64_t r) const {
        int64_t sx = x + c, sy = y + r;
        if (halves) {
            if (r >= h / 2) sy += H / 2 - h / 2;
            if (c >= w / 2) sx = x + W / 2 + (c - w / 2);
        }
        // Each axis is tested by itself: a column past W would otherwise give a valid-looking
        // index in the next row.
        if (sx < 0 || sx >= W || sy < 0 || sy >= H) return -1;
        return sy * W + sx;
    }
};

bool TwoHalves(uint32_t ver, int32_t segment) {
    return ver == kFourHeadFireWireCamVer || (ver == kFourHeadCamVer && segment >= 4);
}

Placement PlacementOf(uint32_t cn, const IH* ih, int32_t segment) {
    Placement p;
    int32_t origin[2];
    GetImageOrigin(cn, ih, origin, segment);
    const MapSize m = FullMapSize(cn);
    p.x = origin[0];
    p.y = origin[1];
    p.W = m.width;
    p.H = m.height;
    p.w = Dim(ih->biWidth);
    p.h = Dim(ih->biHeight);
    p.halves = TwoHalves(MapsCamVer(cn), segment);
    return p;
}

}  // namespace

// Works out the whole placement on every call, so it suits single pixels; the loops in this file
// keep one Placement instead.
int64_t SensorIndex(uint32_t cn, const IH* ih, int32_t segment, uint32_t c, uint32_t r) {
    return PlacementOf(cn, ih, segment).Index(c, r);
}

// Cuts the window out of the full-frame maps into two packed buffers of w x h entries. Gains are
// copied as stored, so the 65535 mark of a bad pixel survives, while offsets are rescaled to the
// image's range.
void ClipOffGain(uint32_t cn, const IH* ih, int16_t* offsetWindow, uint16_t* gainWindow, int32_t segment) {
    if (DebOn(0)) {
        const MapSize m = FullMapSize(cn);
        Debprintf("\nClipOffGain(CN = %d, pO = 0x%p, pG = 0x%p) MaxImDim.x = %d, MaxImDim.y = %d", static_cast<int>(cn),
                  offsetWindow, gainWindow, static_cast<int>(m.width), static_cast<int>(m.height));
        DebPrMem(ih, sizeof(IH), "pIH");
    }
    const CameraRecord& r = CP[cn];
    const uint32_t ver = MapsCamVer(cn);
    const uint64_t S1 = uint64_t{1} << StoredOffsetBits(cn, ih);   // S + 1
    const uint64_t M1 = uint64_t{QvfMaxPixDIB(ih)} + 1;             // M + 1
    const OffsetReader offset = OffsetReaderFor(cn, ver, ih);
    // Unity is capped to fit the 16-bit gain entries.
    const uint16_t unity = static_cast<uint16_t>(std::min<uint32_t>(GetUnityGain(cn), 65535));
    const Placement p = PlacementOf(cn, ih, segment);
    // The sensor places come from the model's size, the maps from what the
    // record holds: a place beyond either map is left uncorrected.
    const uint64_t gains = r.pPixGainOrig ? r.PixGainOrigBytes / sizeof(uint16_t) : 0;
    const uint64_t offsets = offset.Entries();
    for (int64_t row = 0; row < p.h; ++row) {
        const uint64_t base = static_cast<uint64_t>(row * p.w);
        for (int64_t c = 0; c < p.w; ++c) {
            const int64_t s = p.Index(c, row);
            if (s < 0 || static_cast<uint64_t>(s) >= gains || static_cast<uint64_t>(s) >= offsets) {
                // Outside the full-frame maps: nothing to correct there.
                offsetWindow[base + c] = 0;
                gainWindow[base + c] = unity;
                continue;
            }
            gainWindow[base + c] = r.pPixGainOrig[s];
            // Scales from the stored range to the image's: an offset of 100 stored at 10 bits
            // becomes 100 x 4096 / 1024 = 400 when the image maximum is 4095.
            offsetWindow[base + c] = SaturateOffset(static_cast<int64_t>(offset(s) * M1 / S1));
        }
    }
}

// Adds the camera's pedestal to the cut offsets. It works in place, so it must run exactly once
// after each ClipOffGain.
void AddPedestal(uint32_t cn, const IH* ih, int16_t* offsetWindow) {
    const uint32_t B = std::max(UsableBits(HaWord(cn, kHaOffsetBits), ih), QvfEffectiveBits(ih));
    const int64_t V = (int64_t{1} << std::min<uint32_t>(B, 16)) - 1;
    const int64_t M1 = int64_t{QvfMaxPixDIB(ih)} + 1;
    // The word is read as signed, so a pedestal may also lower the offsets.
    const int64_t pedestal = static_cast<int32_t>(HaWord(cn, kHaPedestal));
    // Rescales the pedestal from B bits to the image's range: 64 at 12 bits becomes 64 x 1024 /
    // 4096 = 16 for an image maximum of 1023.
    const int64_t add = pedestal * M1 / (V + 1);
    const uint64_t n = uint64_t{Dim(ih->biWidth)} * Dim(ih->biHeight);
    for (uint64_t i = 0; i < n; ++i)
        offsetWindow[i] = SaturateOffset(std::clamp<int64_t>(offsetWindow[i] + add, 0, V));
}

namespace {

// A unit outside 4096..1048576 is replaced by 65536, which ScaledGain divides out again, leaving
// the gain unscaled by it.
uint32_t GainUnit(uint32_t cn) {
    const uint32_t unit = HaWord(cn, kHaGainUnit);
    return (unit < 4096 || unit > 1048576) ? 65536 : unit;
}

uint16_t ScaledGain(uint16_t g, uint32_t unit, float f) {
    if (g == 65535) return g;   // a bad pixel stays marked
    // The 0.5 makes the later truncation round to nearest. A gain of 8192 with unit 65536 and
    // factor 1.5 gives 12288.
    const double v = static_cast<double>(g) * unit / 65536.0 * static_cast<double>(f) + 0.5;
    // Written as a negation so that a NaN factor also gives 0; converting NaN to an integer is
    // undefined.
    if (!(v > 0.0)) return 0;
    return v >= 65535.0 ? 65535 : static_cast<uint16_t>(std::trunc(v));
}

// Multiplies the window gains in place by the unit and the camera's factor; like AddPedestal, it
// must run once per cut.
void ScaleGains(uint32_t cn, const IH* ih, uint16_t* gains) {
    const uint32_t unit = GainUnit(cn);
    const uint64_t w = Dim(ih->biWidth), h = Dim(ih->biHeight);
    if (IsFourHeadCamVer(MapsCamVer(cn))) {
        float f[4];
        for (int q = 0; q < 4; ++q) f[q] = HaFloat(cn, kHaQuadrantGains + q);
        for (uint64_t row = 0; row < h; ++row)
            for (uint64_t c = 0; c < w; ++c) {
                // Picks the factor by image quadrant, numbered like the segments in
                // GetImageOrigin: rows from h / 2 on use 0 and 1, the rows before them 2 and 3,
                // and the right half takes the odd one.
                const int q = (row < h / 2 ? 2 : 0) + (c >= w / 2 ? 1 : 0);
                gains[row * w + c] = ScaledGain(gains[row * w + c], unit, f[q]);
            }
        return;
    }
    const float f = HaFloat(cn, kHaQuadrantGains);
    for (uint64_t i = 0; i < w * h; ++i) gains[i] = ScaledGain(gains[i], unit, f);
}

uint32_t SimdLevel() {
    // Asked once per process; the initialisation of a local static is thread-safe.
    static const uint32_t level = QvfGetSIMDVersion();
    return level;
}

}  // namespace

// Refills the record's window maps from the full-frame ones and then stamps the cache key. The
// caller should hold the camera's CalibMapsLock, as this function does not take it. An image that
// does not fit leaves maps and key untouched and reports no flaws.
void BuildWindowMaps(uint32_t cn, const IH* ih, int32_t segment, uint32_t* flawList, uint32_t* flawCount) {
    if (!ImageFitsMaps(cn, ih)) {
        if (flawCount) *flawCount = 0;
        return;
    }
    CameraRecord& r = CP[cn];
    ClipOffGain(cn, ih, r.pPixOffXfer, r.pPixGainXfer, segment);
    const uint64_t n = uint64_t{Dim(ih->biWidth)} * Dim(ih->biHeight);
    // Streamer records use the cut maps as they are, with no pedestal or factor.
    if (!IsStreamerRecord(cn)) {
        // Comes before the pedestal and the scaling, while the window maps still hold the plain
        // cut.
        if (flawList && flawCount) BuildFlawListFromMaps(cn, ih, segment, flawList, flawCount);
        AddPedestal(cn, ih, r.pPixOffXfer);
        ScaleGains(cn, ih, r.pPixGainXfer);
    }
    // At this level gains are held to the positive range of a signed 16-bit word. This also turns
    // the 65535 mark into 32767, so bad pixels can no longer be told from the window gains
    // afterwards.
    if (SimdLevel() == 2)
        for (uint64_t i = 0; i < n; ++i) r.pPixGainXfer[i] = std::min<uint16_t>(r.pPixGainXfer[i], 32767);
    // Stamped last, so the key describes maps that are complete.
    StoreCalibKey(cn, ih);
}

// The s of the correction formula; it fixes which gain means 1. With s = 3 the shift is 13, so a
// gain of 8192 leaves p - offset unchanged; s = 6 makes that 1024 and s = 2 makes it 16384.
unsigned OffGainShift(uint32_t camVer) {
    if (QvfIsFirewireCamera(camVer)) return 6;
    if (IsStreamerShiftVer(camVer)) return 2;
    return 3;
}

// Corrects the pixels in place with the window maps as they stand. It does not check the cache
// key, so BuildWindowMaps must have run for this same format. Depths other than 8 and 16 return
// false, and alignShift affects only 16-bit pixels.
bool ApplyOffGain(uint32_t cn, const IH* ih, void* pixels, unsigned alignShift) {
    if (!pixels || !ImageFitsMaps(cn, ih)) return false;
    const CameraRecord& r = CP[cn];
    const uint64_t n = uint64_t{Dim(ih->biWidth)} * Dim(ih->biHeight);
    const unsigned shift = 16 - OffGainShift(MapsCamVer(cn));
    if (ih->biBitCount == 8) {
        OffGain8(static_cast<uint8_t*>(pixels), r.pPixOffXfer, r.pPixGainXfer, n, shift, 255);
        return true;
    }
    if (ih->biBitCount == 16) {
        OffGain16(static_cast<uint16_t*>(pixels), r.pPixOffXfer, r.pPixGainXfer, n, shift, QvfMaxPixDIB(ih),
                  alignShift);
        return true;
    }
    return false;
}

// Writes the window offsets back to their sensor places, using the same placement as the cut; the
// rest of the full-frame map keeps its values. Values go back unscaled, whereas ClipOffGain
// rescales on the way out.
void MergeOffsetWindow(uint32_t cn, const IH* ih, int32_t segment) {
    CalibMapsLock lock(cn);
    if (!ImageFitsMaps(cn, ih)) return;
    CameraRecord& r = CP[cn];
    const uint32_t ver = MapsCamVer(cn);
    // Must agree with the entry size chosen in OffsetReaderFor, or the map would be written in one
    // layout and read in another.
    const bool bytes = QvfIsFirewireCamera(ver);
    const Placement p = PlacementOf(cn, ih, segment);
    const uint64_t entries = r.PixOffOrigBytes / (bytes ? 1 : 2);   // never past the record's map
    for (int64_t row = 0; row < p.h; ++row)
        for (int64_t c = 0; c < p.w; ++c) {
            const int64_t s = p.Index(c, row);
            if (s < 0 || static_cast<uint64_t>(s) >= entries) continue;
            const int16_t v = r.pPixOffXfer[row * p.w + c];
            if (bytes)
                static_cast<uint8_t*>(r.pPixOffOrig)[s] = static_cast<uint8_t>(v);
            else
                static_cast<uint16_t*>(r.pPixOffOrig)[s] = static_cast<uint16_t>(v);
        }
}

// The gain counterpart of MergeOffsetWindow. Entries are u16 for every version, so no byte case is
// needed.
void MergeGainWindow(uint32_t cn, const IH* ih, int32_t segment) {
    CalibMapsLock lock(cn);
    if (!ImageFitsMaps(cn, ih)) return;
    CameraRecord& r = CP[cn];
    const Placement p = PlacementOf(cn, ih, segment);
    const uint64_t entries = r.PixGainOrigBytes / sizeof(uint16_t);
    for (int64_t row = 0; row < p.h; ++row)
        for (int64_t c = 0; c < p.w; ++c)
            if (const int64_t s = p.Index(c, row); s >= 0 && static_cast<uint64_t>(s) < entries)
                r.pPixGainOrig[s] = r.pPixGainXfer[row * p.w + c];
}

// Finds the lowest value that a full-scale pixel reaches after correction, over all pixels not
// marked bad; above it, some pixels can no longer follow the light. Without both maps it returns
// the plain full scale.
uint32_t CorrectedFullScaleMin(uint32_t cn, const IH* ih, const void* offsets, const uint16_t* gains) {
    // At least 1, because it divides below.
    const int64_t u = std::max<uint32_t>(GetUnityGain(cn), 1);
    int64_t max = 255;
    if (QvfIs16BitDIB(ih)) {
        // The ADC depth of the camera, else what the image holds.
        uint32_t adc = 0;
        const bool known = QvGetResolutions(cn, nullptr, nullptr, nullptr, &adc) >= 0 && adc >= 1 && adc <= 16;
        max = (int64_t{1} << (known ? adc : QvfEffectiveBits(ih))) - 1;
    }
    if (!offsets || !gains) return static_cast<uint32_t>(max);
    const uint32_t ver = MapsCamVer(cn);
    // Only the record's own full-frame map of a FireWire head is read as bytes; another buffer
    // passed in is taken as int16 entries, even for such a head.
    const bool ownBytes = QvfIsFirewireCamera(ver) && cn < kMaxCameras && offsets == CP[cn].pPixOffOrig;
    const uint64_t n = uint64_t{Dim(ih->biWidth)} * Dim(ih->biHeight);
    int64_t best = max;
    for (uint64_t i = 0; i < n; ++i) {
        if (gains[i] == 65535) continue;
        int64_t off;
        if (ownBytes) {
            off = static_cast<const uint8_t*>(offsets)[i];
            // In the byte map an offset of 255 is skipped like a gain of 65535.
            if (off == 255) continue;
        } else {
            off = static_cast<const int16_t*>(offsets)[i];
        }
        // With max = 4095, an offset of 95 and a gain of half unity, this is 4000 / 2 = 2000. The
        // inner min keeps gains above unity from exceeding full scale.
        best = std::min(best, std::min((max - off) * gains[i] / u, max));
    }
    // An offset above full scale makes the product negative; the result is then 0.
    return static_cast<uint32_t>(std::max<int64_t>(best, 0));
}

// Makes later corrections start from fresh maps: it clears the flaw state of the live cine, asks
// it to refresh, and spoils the cache key.
void InvalidateCalibCache(uint32_t cn) {
    if (cn >= kMaxCameras) return;
    CalibMapsLock lock(cn);
    CameraRecord& r = CP[cn];
    if (r.hLiveCine) {
        UnpackCache* cache = nullptr;
        // QvGetCineInfo hands out a pointer to the cine's own field here, so the write changes the
        // cine itself; the same goes for the refresh flag.
        if (QvGetCineInfo(r.hLiveCine, QvCineInfoUnpackCache, &cache) == 0 && cache) cache->FlawsFound = 0;
        uint32_t* refresh = nullptr;
        if (QvGetCineInfo(r.hLiveCine, QvCineInfoRefresh, &refresh) == 0 && refresh) *refresh = 1;
    }
    // A stored height of 1 differs from that of a normal image, so CalibKeyDiffers reports a
    // change and QvfCalibrateImage rebuilds the maps.
    r.CalibCacheKey[1] = 1;
}

namespace {

template <typename T>
void CopyPixels(T* p, uint64_t w, uint64_t toRow, uint64_t fromRow, uint64_t col, uint64_t count) {
    // The count is in pixels; the template type turns it into bytes for 8-bit or 16-bit images.
    std::memmove(p + toRow * w + col, p + fromRow * w + col, count * sizeof(T));
}

template <typename T>
void CornerRepair(uint32_t camVer, T* p, uint64_t w, uint64_t h) {
    constexpr uint64_t k = 8;
    // Needs w >= 8, since the unsigned subtraction would wrap otherwise; PreRepairPixels checks
    // this.
    const uint64_t right = w - k;
    // Replaces the last two rows of the corner from the rows two above them. The distance of two
    // keeps odd rows on odd and even on even, as a two-row colour pattern requires.
    CopyPixels(p, w, h - 1, h - 3, right, k);
    CopyPixels(p, w, h - 2, h - 4, right, k);
    // The other FireWire versions need just the one corner; version 5 has all four repaired.
    if (camVer != 5) return;
    CopyPixels(p, w, h - 1, h - 3, 0, k);
    CopyPixels(p, w, h - 2, h - 4, 0, k);
    for (uint64_t col : {uint64_t{0}, right}) {
        CopyPixels(p, w, 0, 2, col, k);
        CopyPixels(p, w, 1, 3, col, k);
    }
}

}  // namespace

// Overwrites bad corner pixels with nearby ones, in place. It does nothing for cameras that are
// not FireWire heads, and nothing for depths other than 8 and 16.
void PreRepairPixels(uint32_t camVer, const IH* ih, void* pixels) {
    if (!QvfIsFirewireCamera(camVer) || !ih || !pixels) return;
    const uint64_t w = Dim(ih->biWidth), h = Dim(ih->biHeight);
    // The corners need four rows and eight columns.
    if (h < 4 || w < 8) return;
    if (ih->biBitCount == 16)
        CornerRepair(camVer, static_cast<uint16_t*>(pixels), w, h);
    else if (ih->biBitCount == 8)
        CornerRepair(camVer, static_cast<uint8_t*>(pixels), w, h);
}

}  // namespace qv

QVAPI ErrCode QvfCalibrateImage(IH* pIH, uint32_t CN, void* pPixel) {
    if (CN >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "QvfCalibrateImage");
    if (!pIH || !pPixel) return LogErr(qv::kNullPointer, "QvfCalibrateImage");
    // Held until the return, so another thread that takes this lock cannot change the maps between
    // building and applying them.
    qv::CalibMapsLock lock(CN);
    // The window maps are sized by the sensor: a larger image is left as it is.
    if (!qv::ImageFitsMaps(CN, pIH)) return LogErr(qv::kImproperArg, "QvfCalibrateImage");
    CameraRecord& r = CP[CN];
    if (qv::CalibKeyDiffers(CN, pIH)) {
        // Segment -1 stands for the whole image rather than one quadrant. The flaw list and its
        // count go straight into the camera record.
        qv::BuildWindowMaps(CN, pIH, -1, static_cast<uint32_t*>(r.FlawList), &r.FlawCount);
        // Built for the whole image: the pipeline's own key no longer matches.
        r.CalibCacheKey[4] = 0xFFFFFFFFu;
    }
    qv::ApplyOffGain(CN, pIH, pPixel);
    return qv::kOk;
}

QVAPI ErrCode QvfPreRepairPixels(IH* pIH, uint32_t CN, void* pPixel) {
    if (CN >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "QvfPreRepairPixels");
    if (!pIH || !pPixel) return LogErr(qv::kNullPointer, "QvfPreRepairPixels");
    // Uses the record's own version, not MapsCamVer, and needs no lock because it touches no maps.
    qv::PreRepairPixels(CP[CN].CamVer, pIH, pPixel);
    return qv::kOk;
}
