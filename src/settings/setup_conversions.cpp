/*
 * Translates between the Setup byte image and AcquiParams, and derives default black and white
 * levels. QvfSetupFromParams also fills the setup's rounded, microsecond and 16-bit forms of the
 * values, while QvfParamsFromSetup supplies some counts itself. Fields that cross unchanged and
 * the frame-rate profile are listed as offset pairs in two tables that serve both directions, so
 * both stay in step. Each conversion also reads values already in its destination, which must
 * therefore be initialised.
 */
#include "settings/setup_conversions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/block_layout.h"
#include "core/camera_record.h"
#include "settings/host_time_zone.h"

namespace {

constexpr uint32_t kU16Max = 0xFFFF;
constexpr uint8_t kSyncToHundreds = 2;   // synchronisation mode whose rate moves in steps of 100

// trunc(x + 0.5) saturated into u32; NaN gives 0.
uint32_t RoundToU32(double x) {
    // The negated test sends NaN and everything at or below -0.5 to 0. The upper limit is checked
    // before the cast, which is undefined for values outside u32. 2.5 gives 3.
    if (!(x > -0.5)) return 0;
    const double r = std::trunc(x + 0.5);
    return r >= 4294967295.0 ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(r);
}

// The old 16-bit form of a value: its low 16 bits, or `over` from 65,536 on.
uint16_t OldForm(uint32_t v, uint16_t over) { return v > kU16Max ? over : static_cast<uint16_t>(v); }

// A text field copied into a field of `room` bytes, ended inside it and the
// rest cleared.
void CopyText(uint8_t* dst, const uint8_t* src, size_t room) {
    // A source with no zero in its first room - 1 bytes is cut there, and the memset still writes
    // at least the final zero.
    const size_t n = strnlen(reinterpret_cast<const char*>(src), room - 1);
    std::memmove(dst, src, n);
    std::memset(dst + n, 0, room - n);
}

// The u32 tables of the frame-rate profile, Setup place against AcquiParams place.
struct FrpTable {
    size_t setupAt, apAt;
};
constexpr FrpTable kFrpTables[] = {
    {kSetupFrpImgNr, kApFrpImgNr},
    {kSetupFrpRate, kApFrpRate},
    {kSetupFrpExp, kApFrpExp},
    {kSetupFrpTable4, kApFrpTable4},
};

void CopyFrpTables(uint8_t* dst, const uint8_t* src, uint32_t entries, bool toSetup) {
    for (const FrpTable& t : kFrpTables) {
        const size_t to = toSetup ? t.setupAt : t.apAt, from = toSetup ? t.apAt : t.setupAt;
        std::memmove(dst + to, src + from, entries * sizeof(uint32_t));
    }
}

// Fields that go across unchanged in both directions: Setup place, AcquiParams
// place, bytes.
struct SameField {
    size_t setupAt, apAt, bytes;
};
constexpr SameField kSameFields[] = {
    {kSetupExposureNs, kApExposure, 4},      {kSetupEdrExposureNs, kApEdrExposure, 4},
    {kSetupFrameDelayNs, kApFrameDelay, 4},  {kSetupPTFrames, kApPTFrames, 4},
    {kSetupAutoExposure, kApAutoExposure, 4}, {kSetupAutoExpLevel, kApAutoExpLevel, 4},
    {kSetupAutoExpSpeed, kApAutoExpSpeed, 4}, {kSetupAutoExpRect, kApAutoExpRect, kAutoExpRectBytes},
    {kSetupFrpSteps, kApFrpSteps, 4},        {kSetupDecimation, kApDecimation, 4},
    {kSetupCfa, kApCfa, 4},                  {kSetupShutterOff, kApShutterOff, 4},
};

// The rate a synchronisation-2 setup records: whole hundreds, at least 100.
double SnappedRate(double rate) {
    // 1,250.4 rounds to 1,250 and drops to 1,200; 99.6 rounds up to 100, and lower rates or NaN
    // are raised to it.
    const uint32_t whole = RoundToU32(rate);
    const uint32_t hundreds = whole / 100 * 100;
    return hundreds < 100 ? 100.0 : static_cast<double>(hundreds);
}

}  // namespace

uint32_t ClipLevel(uint32_t bits, float divisor) {
    // Full scale for the depth, divided when the divisor is finite and not 0: 12 bits give 4095,
    // and with divisor 2 the 2047.5 rounds to 2048. A depth of 0 or a negative divisor ends as 0.
    double level = std::ldexp(1.0, static_cast<int>(std::min<uint32_t>(bits, 64))) - 1.0;
    const double d = std::isfinite(divisor) ? static_cast<double>(divisor) : 0.0;
    if (d != 0.0) level = std::trunc(level / d + 0.5);
    if (!(level > 0.0)) return 0;
    return level >= 4294967295.0 ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(level);
}

QVAPI ErrCode QvfSetupFromParams(Setup* setup, const AcquiParams* ap) {
    if (!setup || !ap) return qv::kNullPointer;
    uint8_t* s = setup->bytes;
    const uint8_t* a = reinterpret_cast<const uint8_t*>(ap);

    const uint16_t width = static_cast<uint16_t>(GetAt<uint32_t>(a, kApImWidth));
    const uint16_t height = static_cast<uint16_t>(GetAt<uint32_t>(a, kApImHeight));
    SetAt<uint16_t>(s, kSetupImWidth, width);
    SetAt<uint16_t>(s, kSetupImHeight, height);
    SetAt<uint32_t>(s, kSetupImWidthCopy, width);
    SetAt<uint32_t>(s, kSetupImHeightCopy, height);

    const double rate = GetAt<double>(a, kApFrameRate);
    SetAt<double>(s, kSetupFrameRate, rate);
    SetAt<uint32_t>(s, kSetupFrameRateInt, RoundToU32(rate));
    SetAt<uint16_t>(s, kSetupOldFrameRate, rate > 65535.0 ? kU16Max : static_cast<uint16_t>(RoundToU32(rate)));

    for (const SameField& f : kSameFields) std::memmove(s + f.setupAt, a + f.apAt, f.bytes);
    // The division drops the remainder, so 1,999 ns is stored as 1 µs. The 32-bit fields keep the
    // whole microsecond count, while the old 16-bit ones saturate: 70,000 µs becomes 65,535 there.
    const uint32_t exposureUs = GetAt<uint32_t>(a, kApExposure) / 1000;
    const uint32_t edrUs = GetAt<uint32_t>(a, kApEdrExposure) / 1000;
    const uint32_t delayUs = GetAt<uint32_t>(a, kApFrameDelay) / 1000;
    SetAt<uint32_t>(s, kSetupExposureUs, exposureUs);
    SetAt<uint32_t>(s, kSetupEdrExposureUs, edrUs);
    SetAt<uint32_t>(s, kSetupFrameDelayUs, delayUs);
    SetAt<uint16_t>(s, kSetupOldExposure, OldForm(exposureUs, kU16Max));
    SetAt<uint16_t>(s, kSetupOldEdrExposure, OldForm(edrUs, kU16Max));   // -1 as an i16
    SetAt<uint16_t>(s, kSetupOldFrameDelay, OldForm(delayUs, kU16Max));
    SetAt<uint16_t>(s, kSetupOldPTFrames, OldForm(GetAt<uint32_t>(a, kApPTFrames), kU16Max));
    s[kSetupSyncMode] = a[kApSyncMode];

    // kSameFields has already copied the step count as it stands, so the table copy needs its own
    // limit to stay inside the arrays.
    const uint32_t steps = std::min(GetAt<uint32_t>(a, kApFrpSteps), kSetupFrpEntries);
    CopyFrpTables(s, a, steps, true);

    CopyText(s + kSetupDescription, a + kApDescription, kBlockDescriptionBytes);
    // Taken from the setup's new description, so it must follow CopyText; the separate zero ends
    // the text where this field cuts it.
    std::memmove(s + kSetupOldDescription, s + kSetupDescription, kSetupOldDescriptionBytes);
    s[kSetupOldDescriptionEnd] = 0;
    CopyText(s + kSetupCineName, a + kApName, kSetupTextBytes);

    SetAt<uint16_t>(s, kSetupMarker, kSetupMarkerST);
    SetAt<uint16_t>(s, kSetupSizeField, static_cast<uint16_t>(sizeof(Setup)));
    SetAt<uint32_t>(s, kSetupSoftwareVersion, kSetupWriterBuild);
    SetAt<int32_t>(s, kSetupTimeZone, HostTimeZoneDiff());
    SetAt<float>(s, kSetupViewGainRed, 1.0f);
    SetAt<float>(s, kSetupViewGainBlue, 1.0f);
    SetAt<uint32_t>(s, kSetupWritten900, 0);
    SetAt<uint32_t>(s, kSetupWritten5724, 1);
    // Depth and divisor come from the setup itself, since nothing above sets them from `ap`; they
    // must be in place before the call.
    SetAt<uint32_t>(s, kSetupClipLevel,
                    ClipLevel(GetAt<uint32_t>(s, kSetupMemBpp), GetAt<float>(s, kSetupClipDivisor)));
    return qv::kOk;
}

QVAPI ErrCode QvfParamsFromSetup(AcquiParams* ap, Setup* setup) {
    if (!setup || !ap) return qv::kNullPointer;
    uint8_t* s = setup->bytes;
    uint8_t* a = reinterpret_cast<uint8_t*>(ap);

    if (s[kSetupSyncMode] == kSyncToHundreds) {
        // The snapped rate goes back into the setup, so that the setup, its integer form and the
        // parameters agree. This is one reason `setup` cannot be const.
        const double snapped = SnappedRate(GetAt<double>(s, kSetupFrameRate));
        SetAt<double>(s, kSetupFrameRate, snapped);
        SetAt<uint32_t>(s, kSetupFrameRateInt, static_cast<uint32_t>(snapped));
    }
    const double rate = GetAt<double>(s, kSetupFrameRate);
    SetAt<double>(a, kApFrameRate, rate);
    SetAt<uint32_t>(a, kApFrameRateInt, RoundToU32(rate));

    SetAt<uint32_t>(a, kApImWidth, GetAt<uint16_t>(s, kSetupImWidth));
    SetAt<uint32_t>(a, kApImHeight, GetAt<uint16_t>(s, kSetupImHeight));
    for (const SameField& f : kSameFields) std::memmove(a + f.apAt, s + f.setupAt, f.bytes);
    SetAt<uint32_t>(a, kApSyncMode, s[kSetupSyncMode]);

    // At least the first 4 profile entries go back, at most the 16 there are.
    const uint32_t steps = GetAt<uint32_t>(s, kSetupFrpSteps);
    CopyFrpTables(a, s, std::clamp<uint32_t>(steps, 4, kSetupFrpEntries), false);

    CopyText(a + kApDescription, s + kSetupDescription, kBlockDescriptionBytes);
    // A depth word of 0, as PushMemoryDepth leaves it, is passed on as 8 bits.
    SetAt<uint32_t>(a, kApBitDepth, std::max<uint32_t>(GetAt<uint32_t>(s, kSetupMemBpp), 8));

    // `ap` is input as well as output here: a count the caller already put there is kept, and 0
    // becomes 100.
    const uint32_t imCount = GetAt<uint32_t>(a, kApImCount) < 1 ? 100 : GetAt<uint32_t>(a, kApImCount);
    SetAt<uint32_t>(a, kApImCount, imCount);
    if (GetAt<uint32_t>(a, kApRecordedCount) < 1) SetAt<uint32_t>(a, kApRecordedCount, 100);
    // Must follow the kSameFields loop, which fills kApPTFrames. The signed 64-bit difference
    // keeps negative results: 50 with an image count of 100 gives -50, where u32 arithmetic would
    // wrap.
    const int64_t first = static_cast<int64_t>(GetAt<uint32_t>(a, kApPTFrames)) - imCount;
    SetAt<int32_t>(a, kApFirstIm,
                   static_cast<int32_t>(std::clamp<int64_t>(first, std::numeric_limits<int32_t>::min(),
                                                            std::numeric_limits<int32_t>::max())));
    SetAt<uint32_t>(a, kApTrigFraction, 0);
    SetAt<uint32_t>(a, kApTrigSeconds, 0);
    for (size_t i = 0; i < kApGainWords; ++i) SetAt<uint32_t>(a, kApRedGain + 4 * i, 1024);
    return qv::kOk;
}

QVAPI ErrCode QvfInitBWLevels(uint32_t CN, Setup* setup, uint32_t bits, int32_t mode) {
    if (!setup) return qv::kNullPointer;
    int32_t black = 0, white = 0;
    DefaultBWLevels(CN, bits, mode, &black, &white);
    SetAt<int32_t>(setup, kSetupBlackLevel, black);
    SetAt<int32_t>(setup, kSetupWhiteLevel, white);
    return qv::kOk;
}

// Modes 1 and 2 have fixed levels; any other mode scales the 8-bit levels 254 and 4 to the depth.
// 12 bits shift by 4, giving white 4064 and black 64, or black 0 without the floor.
ErrCode DefaultBWLevels(uint32_t CN, uint32_t bits, int32_t mode, int32_t* black, int32_t* white) {
    if (!black || !white) return qv::kNullPointer;
    if (mode == 1) {
        *black = 64;
        *white = 1014;
    } else if (mode == 2) {
        *black = 64;
        *white = 4064;
    } else {
        // A depth outside what a camera sends would shift past the level's
        // range: it counts as 8 bits.
        const uint32_t shift = bits >= 8 && bits <= 16 ? bits - 8 : 0;
        // The range test must stay first, because it keeps an out-of-range CN from indexing CP;
        // such a CN simply gets no floor.
        const bool floor = CN < kMaxCameras && CP[CN].BlackLevelFloor && CP[CN].FirmwareVersion >= 575;
        *white = 254 << shift;
        *black = floor ? 4 << shift : 0;
    }
    return qv::kOk;
}
