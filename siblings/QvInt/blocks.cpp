// Model defaults of the settings blocks and the conversion of older layouts.
#include <cstring>

#include "QvInt.h"

namespace {

constexpr size_t kSetupSize = 10416;
constexpr size_t kHardAdjSize = 940;
constexpr uint16_t kSetupMarker = 0x5453;   // "ST"
constexpr uint16_t kHardAdjMarker = 0x5248; // "HR"
constexpr uint32_t kBuildNumber = 800;
constexpr uint32_t kGainUnit = 0x10000;
constexpr uint32_t kDefaultBitDepth = 8;

// Setup byte offsets.
constexpr size_t kMarker = 140, kSize = 142, kOldDescription = 19, kOldDescriptionLength = 120;
constexpr size_t kCamVer = 792, kBuild = 800, kTimeZone = 804, kBitDepth = 896, kClipLevel = 904;
constexpr size_t kDescription = 1596, kMagazineId = 10392, kSerialCopy = 10396;
// HardAdj byte offsets.
constexpr size_t kGainUnitWord = 556;
constexpr size_t kQuadrantGains = 696;   // four f32 factors, words 174-177
constexpr int kQuadrants = 4;

template <typename T>
void Put(void* block, size_t at, T v) {
    std::memcpy(static_cast<uint8_t*>(block) + at, &v, sizeof v);
}
template <typename T>
T Get(const void* block, size_t at) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(block) + at, sizeof v);
    return v;
}

void MarkHardAdj(void* hardAdj) {
    Put<uint16_t>(hardAdj, 0, kHardAdjMarker);
    Put<uint16_t>(hardAdj, 2, static_cast<uint16_t>(kHardAdjSize));
}

}  // namespace

extern "C" {

// Defaults common to every model: markers and sizes, the version words, an
// 8-bit memory depth with its clip level, no magazine and unknown serial.
QvSibStatus QvfFillSetupHardAdj(uint32_t camVer, struct Setup* setup, struct HardAdj* hardAdj) {
    if (setup) {
        std::memset(setup, 0, kSetupSize);
        Put<uint16_t>(setup, kMarker, kSetupMarker);
        Put<uint16_t>(setup, kSize, static_cast<uint16_t>(kSetupSize));
        Put<uint32_t>(setup, kCamVer, camVer);
        Put<uint32_t>(setup, kBuild, kBuildNumber);
        Put<int32_t>(setup, kTimeZone, QvfGetTimeZoneDiffUT(QvfTimeUINT32(nullptr)));
        Put<uint32_t>(setup, kBitDepth, kDefaultBitDepth);
        Put<uint32_t>(setup, kClipLevel, (1u << kDefaultBitDepth) - 1);
        Put<int32_t>(setup, kMagazineId, -1);
        Put<int32_t>(setup, kSerialCopy, -1);
    }
    if (hardAdj) {
        std::memset(hardAdj, 0, kHardAdjSize);
        MarkHardAdj(hardAdj);
        Put<uint32_t>(hardAdj, kGainUnitWord, kGainUnit);
        // Every gain of the map is scaled by its quadrant's factor: 0 would
        // correct every image of an uncalibrated camera to black.
        for (int q = 0; q < kQuadrants; ++q) Put<float>(hardAdj, kQuadrantGains + 4 * q, 1.0f);
    }
    return 0;
}

// An older Setup (stored size below the current one) keeps its bytes; the
// description moves from its old 120-byte place when the new one is empty,
// and the block is marked current. A HardAdj without its marker gets it.
QvSibStatus cvQvfUpdateOldStructures(struct Setup* setup, struct HardAdj* hardAdj) {
    if (setup && Get<uint16_t>(setup, kMarker) == kSetupMarker) {
        const uint16_t size = Get<uint16_t>(setup, kSize);
        if (size < kSetupSize) {
            auto* bytes = reinterpret_cast<uint8_t*>(setup);
            if (size <= kDescription && bytes[kDescription] == 0) {
                std::memcpy(bytes + kDescription, bytes + kOldDescription, kOldDescriptionLength);
                bytes[kDescription + kOldDescriptionLength] = 0;
            }
            Put<uint16_t>(setup, kSize, static_cast<uint16_t>(kSetupSize));
        }
    }
    if (hardAdj && Get<uint16_t>(hardAdj, 0) != kHardAdjMarker) MarkHardAdj(hardAdj);
    return 0;
}

}  // extern "C"
