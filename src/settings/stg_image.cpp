/*
 * Turns a camera record into a settings image and back. Building goes from the record through a
 * scratch Setup into a buffer, then stamps markers and serial, and only then computes offsets and
 * checksums for the header. Reading goes the other way: the geometry of the header is proved
 * first, the blocks are checked second, and the Setup and HardAdj are copied into the record last.
 * Map sizes on both sides follow from width, height and the offset bytes per pixel. The maps'
 * contents are not copied here; building only sums them.
 */
#include "settings/stg_image.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "QvFile.h"
#include "QvInt.h"
#include "core/camera_record.h"
#include "core/model_numbers.h"
#include "diag/debug_log.h"
#include "params/models.h"
#include "settings/setup_conversions.h"
#include "settings/setup_from_camera.h"

namespace {

constexpr uint8_t kHeaderSizeByte = 'X';   // 88
constexpr uint32_t kMaxHeaderSide = 0xFFFF;

// Subtracts instead of adding, so a huge `at` or `bytes` cannot wrap around. With a limit of 1000,
// a block at 900 may have 100 bytes but not 101.
bool Within(uint64_t at, uint64_t bytes, uint64_t limit) { return at <= limit && bytes <= limit - at; }

// The ranges are half-open: one that ends at 500 and one that starts at 500 are apart. An empty
// range overlaps nothing, wherever it lies.
bool Apart(uint64_t a, uint64_t aBytes, uint64_t b, uint64_t bBytes) {
    return aBytes == 0 || bBytes == 0 || a + aBytes <= b || b + bBytes <= a;
}

// The serial as a Setup keeps it for the camera version.
uint32_t SetupSerialOf(uint32_t serial, bool fireWire) {
    // Serial 0 stays 0 instead of becoming the base value; CheckStgBlocks makes the same exception
    // when it takes the base off again.
    return fireWire && serial != 0 ? serial + kFireWireSerialFirst : serial;
}

// A map's bytes as the record holds them: its buffer, cut to what it has.
uint8_t MapSum(const void* map, size_t have, uint64_t need) {
    // A missing buffer sums to 0, and a buffer shorter than the map is summed only as far as it
    // goes, so the sum never reads past what the record holds.
    return map ? StgChecksum(map, static_cast<size_t>(std::min<uint64_t>(have, need))) : 0;
}

}  // namespace

// The sum wraps at 256: bytes 200 and 100 give 300, stored as 44. A count of 0 gives 0.
uint8_t StgChecksum(const void* bytes, size_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + p[i]);
    return sum;
}

// Finds the head version first, because the head and not the host decides the offset format. A
// head version of 0 is replaced by the unknown-head value before the test, and a camera number out
// of range answers 2.
uint32_t OffsetBytesPerPixelAs(uint32_t cn, uint32_t camVer) {
    if (cn >= kMaxCameras) return 2;
    uint32_t head = 0;
    if (camVer == CP[cn].CamVer) {
        head = HeadCamVerOf(cn);
    } else if (camVer == kMultiHeadHostCamVer) {
        head = CP[cn].HeadCamVer;
    } else {
        head = camVer;   // a camera outside a multi-head system is its own head
    }
    if (head == 0) head = kUnknownHeadCamVer;
    return IsFireWireCamVer(head) ? 1 : 2;
}

uint32_t OffsetBytesPerPixel(uint32_t cn) { return OffsetBytesPerPixelAs(cn, cn < kMaxCameras ? CP[cn].CamVer : 0); }

// The reported size is only the fallback: when FullSensorSize knows the version, its size wins.
// Both maps are sized from this result, so 0 x 0 makes them empty.
StgMapSize RecordMapSize(uint32_t cn) {
    if (cn >= kMaxCameras) return {0, 0};
    const CameraRecord& r = CP[cn];
    StgMapSize size{r.Caps.xmax, r.Caps.ymax};
    if (const SensorSize full = FullSensorSize(r.CamVer); full.width != 0) size = {full.width, full.height};
    // A header keeps each side in 16 bits: a larger sensor stores no maps.
    if (size.width > kMaxHeaderSide || size.height > kMaxHeaderSide) return {0, 0};
    return size;
}

// `shortForm` wins over `flash`. The FireWire exception applies to flash copies only; a file of
// such a camera has the full Setup size.
uint32_t StgSetupBytes(uint32_t cn, bool flash, bool shortForm) {
    if (shortForm) return kStgSetupShortBytes;
    if (!flash) return kStgSetupFileBytes;
    return cn < kMaxCameras && IsFireWireCamVer(CP[cn].CamVer) ? kStgSetupShortBytes : kStgSetupFlashBytes;
}

// The buffer must hold StgImageBytes of the same form, since all of it is cleared first. A failure
// to read the camera's setup does not stop the build: the image is completed and the code returned
// at the end.
ErrCode BuildStgImage(uint32_t cn, uint8_t* buffer, bool flash, bool shortForm) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (!buffer) return qv::kNullPointer;
    CameraRecord& r = CP[cn];
    const uint32_t setupBytes = StgSetupBytes(cn, flash, shortForm);
    // The short form is the old layout of every camera; a FireWire head's
    // flash copy has always been it.
    const bool oldForm = shortForm || (flash && IsFireWireCamVer(r.CamVer));
    std::memset(buffer, 0, StgImageBytes(setupBytes));

    buffer[0] = 'S', buffer[1] = 'T', buffer[2] = kHeaderSizeByte, buffer[3] = 0;
    // Must precede the next line, which reads the version back from the record's Setup for the
    // header.
    if (IsStreamerCamVer(r.CamVer) && r.pSetup) SetAt<uint32_t>(r.pSetup, kSetupCamVer, r.CamVer);
    const uint32_t setupCamVer = r.pSetup ? GetAt<uint32_t>(r.pSetup, kSetupCamVer) : r.CamVer;
    SetAt<uint16_t>(buffer, kStgCamVer, static_cast<uint16_t>(setupCamVer));
    const StgMapSize map = RecordMapSize(cn);
    SetAt<uint16_t>(buffer, kStgMapWidth, static_cast<uint16_t>(map.width));
    SetAt<uint16_t>(buffer, kStgMapHeight, static_cast<uint16_t>(map.height));

    auto scratch = std::make_unique<Setup>();
    std::memset(scratch.get(), 0, sizeof(Setup));
    if (r.pSetup) *scratch = *r.pSetup;
    // Works on a heap copy, so what this call fills in goes to the image and not to the record's
    // Setup.
    const ErrCode status = CurrentCameraSetup(cn, scratch.get());
    uint8_t* setup = buffer + kStgHeaderSize;
    std::memcpy(setup, scratch.get(), setupBytes);
    uint8_t* hardAdj = setup + setupBytes;
    if (r.pHardAdj) std::memcpy(hardAdj, r.pHardAdj, kStgHardAdjBytes);

    // Markers, sizes and serial are written over whatever the copied blocks held there.
    // CheckStgBlocks compares these fields, and the checksums below cover them, so any further
    // change to a block belongs before its sum is taken.
    SetAt<uint16_t>(setup, kSetupMarker, kSetupMarkerST);
    SetAt<uint16_t>(setup, kSetupSizeField, static_cast<uint16_t>(setupBytes));
    if (oldForm) {
        SetAt<uint32_t>(setup, kSetupSoftwareVersion, kSetupShortFormBuild);
        if (r.pSetup) std::memcpy(setup + kSetupOldDescription, r.pSetup->bytes + kSetupDescription, kSetupOldDescriptionBytes);
        setup[kSetupOldDescriptionEnd] = 0;
    }
    SetAt<uint32_t>(setup, kSetupSerial, SetupSerialOf(r.Serial, IsFireWireCamVer(r.CamVer)));
    SetAt<uint16_t>(hardAdj, 0, kHardAdjMarkerHR);
    SetAt<uint16_t>(hardAdj, 2, static_cast<uint16_t>(kStgHardAdjBytes));

    const uint64_t pixels = static_cast<uint64_t>(map.width) * map.height;
    const uint64_t offsetsBytes = pixels * OffsetBytesPerPixel(cn);
    const uint64_t gainsBytes = pixels * 2;
    const uint32_t hardAdjAt = kStgHeaderSize + setupBytes;
    // In the file form the HardAdj starts at 88 + 10416 = 10504 and the offsets at 11444. A 1280 x
    // 800 map with 2 bytes per offset takes 2,048,000 bytes, so the gains start at 2,059,444.
    const uint64_t offsetsAt = hardAdjAt + kStgHardAdjBytes;
    const uint64_t gainsAt = offsetsAt + offsetsBytes;
    SetAt<uint32_t>(buffer, kStgSetupOffset, kStgHeaderSize);
    SetAt<uint32_t>(buffer, kStgSetupSize, setupBytes);
    buffer[kStgSetupSum] = StgChecksum(setup, setupBytes);
    SetAt<uint32_t>(buffer, kStgHardAdjOffset, hardAdjAt);
    SetAt<uint32_t>(buffer, kStgHardAdjSize, kStgHardAdjBytes);
    buffer[kStgHardAdjSum] = StgChecksum(hardAdj, kStgHardAdjBytes);
    SetAt<uint32_t>(buffer, kStgOffsetsOffset, static_cast<uint32_t>(offsetsAt));
    SetAt<uint32_t>(buffer, kStgOffsetsSize, static_cast<uint32_t>(offsetsBytes));
    buffer[kStgOffsetsSum] = MapSum(r.pPixOffOrig, r.PixOffOrigBytes, offsetsBytes);
    SetAt<uint32_t>(buffer, kStgGainsOffset, static_cast<uint32_t>(gainsAt));
    SetAt<uint32_t>(buffer, kStgGainsSize, static_cast<uint32_t>(gainsBytes));
    buffer[kStgGainsSum] = MapSum(r.pPixGainOrig, r.PixGainOrigBytes, gainsBytes);
    SetAt<uint32_t>(buffer, kStgEnd, static_cast<uint32_t>(gainsAt + gainsBytes));
    return status;
}

// Adds in 64 bits, so two large header fields cannot wrap to a small end. The header is taken as
// it stands, before any geometry check.
uint64_t StgImageEnd(const uint8_t* header) {
    return static_cast<uint64_t>(GetAt<uint32_t>(header, kStgHardAdjOffset)) + GetAt<uint32_t>(header, kStgHardAdjSize);
}

bool HasStgMagic(const uint8_t* header) { return GetAt<uint16_t>(header, kStgMagic) == kSetupMarkerST; }

// `layout` may be null and is written only on success. A true result does not mean the maps' bytes
// are present: `imageBytes` limits the blocks up to the HardAdj, not the maps.
bool StgGeometryHolds(const uint8_t* header, const StgBounds& bounds, StgLayout* layout) {
    if (!header || bounds.imageBytes < kStgHeaderSize) return false;
    StgLayout l{};
    l.setupAt = GetAt<uint32_t>(header, kStgSetupOffset);
    l.setupBytes = GetAt<uint32_t>(header, kStgSetupSize);
    l.hardAdjAt = GetAt<uint32_t>(header, kStgHardAdjOffset);
    l.hardAdjBytes = GetAt<uint32_t>(header, kStgHardAdjSize);
    if (l.setupAt != kStgHeaderSize) return false;
    // The upper limits here and on the next line are the sizes of the structures the blocks are
    // later copied into.
    if (l.setupBytes < kStgSetupMinBytes || l.setupBytes > sizeof(Setup)) return false;
    if (l.hardAdjBytes < kStgHardAdjMinBytes || l.hardAdjBytes > sizeof(HardAdj)) return false;
    if (l.hardAdjAt < uint64_t{l.setupAt} + l.setupBytes) return false;
    // This covers the Setup too, which the line above has shown to end at or before the HardAdj. A
    // gap between the two is allowed.
    if (!Within(l.hardAdjAt, l.hardAdjBytes, bounds.imageBytes)) return false;
    l.imageEnd = uint64_t{l.hardAdjAt} + l.hardAdjBytes;

    l.width = GetAt<uint16_t>(header, kStgMapWidth);
    l.height = GetAt<uint16_t>(header, kStgMapHeight);
    const uint64_t pixels = uint64_t{l.width} * l.height;
    l.offsetsAt = GetAt<uint32_t>(header, kStgOffsetsOffset);
    // Map sizes are computed from the sides; the size fields in the header are not consulted.
    l.offsetsBytes = pixels * bounds.offsetBytesPerPixel;
    l.gainsAt = GetAt<uint32_t>(header, kStgGainsOffset);
    l.gainsBytes = pixels * 2;
    // With a side of 0 there are no maps, and their offsets may hold anything. Otherwise either
    // map may come first.
    if (pixels > 0) {
        if (l.offsetsAt < l.imageEnd || l.gainsAt < l.imageEnd) return false;
        if (!Apart(l.offsetsAt, l.offsetsBytes, l.gainsAt, l.gainsBytes)) return false;
    }
    if (bounds.offsetRoom && l.offsetsBytes > bounds.offsetRoom) return false;
    if (bounds.gainRoom && l.gainsBytes > bounds.gainRoom) return false;
    if (layout) *layout = l;
    return true;
}

// Reads the blocks through the layout without checking bounds, so StgGeometryHolds must have
// accepted the same image. No check returns early: a wrong Setup sum followed by a wrong serial
// ends as -230.
ErrCode CheckStgBlocks(const uint8_t* image, const StgLayout& l, const uint32_t* serial, bool fireWireSerial) {
    ErrCode status = qv::kOk;
    const uint8_t* setup = image + l.setupAt;
    const uint8_t* hardAdj = image + l.hardAdjAt;
    if (!HasStgMagic(image)) status = qv::kNotAStgFile;
    if (StgChecksum(setup, l.setupBytes) != image[kStgSetupSum]) status = qv::kStgSetupCheckSum;
    if (GetAt<uint16_t>(setup, kSetupMarker) != kSetupMarkerST || GetAt<uint16_t>(setup, kSetupSizeField) != l.setupBytes)
        status = qv::kStgSetup;
    if (serial) {
        // A Setup that ends before its serial field gives the bytes it holds
        // and 0 for the rest, as the record's copy of it will: the field is
        // never read out of the block, nor past the image.
        uint32_t s = 0;
        if (l.setupBytes > kSetupSerial)
            std::memcpy(&s, setup + kSetupSerial, std::min<size_t>(sizeof s, l.setupBytes - kSetupSerial));
        // Undoes SetupSerialOf: a stored 0x58005 is compared as 5.
        if (fireWireSerial && s != 0) s -= kFireWireSerialFirst;
        if (s != *serial) status = qv::kStgDifferentSerials;
    }
    if (StgChecksum(hardAdj, l.hardAdjBytes) != image[kStgHardAdjSum]) status = qv::kStgHardAdjCheckSum;
    if (GetAt<uint16_t>(hardAdj, 0) != kHardAdjMarkerHR || GetAt<uint16_t>(hardAdj, 2) != l.hardAdjBytes)
        status = qv::kStgHardAdj;
    return status;
}

ErrCode AnalyseStgImage(uint32_t cn, const uint8_t* image, size_t size, uint32_t offsetBytesPerPixel) {
    if (cn >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "AnalyseStgHeader");
    if (!image) return LogErr(qv::kNullPointer, "AnalyseStgHeader");
    CameraRecord& r = CP[cn];
    StgLayout l{};
    // Maps the record has no buffer of a known size for are not read; one it
    // has must fit.
    const StgBounds bounds{size, offsetBytesPerPixel, r.pPixOffOrig ? r.PixOffOrigBytes : 0,
                           r.pPixGainOrig ? r.PixGainOrigBytes : 0};
    if (!StgGeometryHolds(image, bounds, &l)) return LogErr(qv::kCannotReadStgHeader, "AnalyseStgHeader");

    // A simulated camera passes no serial, so an image from any camera raises no serial mismatch.
    const bool connected = r.CameraKind != kKindSimulated;
    const uint32_t serial = r.Serial;
    const ErrCode status = CheckStgBlocks(image, l, connected ? &serial : nullptr, IsFireWireCamVer(r.CamVer));

    // Whatever the checks found, the blocks replace the record's: the caller
    // decides from the code whether to take the camera's flash copy instead.
    const uint8_t* setup = image + l.setupAt;
    const uint8_t* hardAdj = image + l.hardAdjAt;
    if (r.pSetup) {
        std::memset(r.pSetup, 0, sizeof(Setup));
        // The block's own size field may disagree with the header, as that check does not stop the
        // copy. The smallest of the three wins: a field of 60000 in a 1596-byte Setup copies 1596
        // bytes, and the clearing above leaves the rest zero.
        const size_t n = std::min<size_t>({GetAt<uint16_t>(setup, kSetupSizeField), sizeof(Setup), l.setupBytes});
        std::memcpy(r.pSetup, setup, n);
    }
    if (r.pHardAdj) {
        std::memset(r.pHardAdj, 0, sizeof(HardAdj));
        const size_t n = std::min<size_t>({GetAt<uint16_t>(hardAdj, 2), sizeof(HardAdj), l.hardAdjBytes});
        std::memcpy(r.pHardAdj, hardAdj, n);
    }
    // Comes after both copies because it is handed the record's new blocks together.
    cvQvfUpdateOldStructures(r.pSetup, r.pHardAdj);
    if (r.hLiveCine) QvfUpdateCineRealBppChanged(r.hLiveCine);
    return LogErr(status, "AnalyseStgHeader");
}

// Measures the offsets by the version the record has now; when that is about to change, call
// AnalyseStgImage with the value from OffsetBytesPerPixelAs.
ErrCode AnalyseStgHeader(uint32_t cn, const uint8_t* image, size_t size) {
    return AnalyseStgImage(cn, image, size, OffsetBytesPerPixel(cn));
}
