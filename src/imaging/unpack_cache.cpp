// The library's unpack caches: created on first use of a (camera, cine),
// kept for the most recently used ones, each locked by the image that uses it.
#include "imaging/unpack_cache.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <new>
#include <utility>

#include "params/cine_params.h"
#include "params/image_params.h"
#include "core/block_layout.h"
#include "core/camera_record.h"

namespace qv {

struct UnpackSlot {
    std::mutex lock;
    UnpackCache cache{};
    AcquiParams params{};
    uint64_t generation = ~0ull;    // camera generation the gains were loaded in
    int32_t tablesPixFmt = 0;       // format and depth the decode tables serve
    uint32_t tablesBits = 0;
    uint32_t repackBits = 0;        // depth and curve the companding table serves
    uint32_t repackVariant = 0;
    uint64_t lastUse = 0;
};

namespace {

constexpr size_t kMaxSlots = 64;        // caches kept (about 200 KB each)
constexpr uint32_t kAllCameras = 0xFFFFFFFFu;

std::atomic<uint64_t> Generation[kMaxCameras + 1];   // the last one counts for every camera
std::mutex RegistryLock;
std::map<std::pair<uint32_t, int32_t>, std::shared_ptr<UnpackSlot>> Slots;
uint64_t UseCounter;

uint64_t GenerationOf(uint32_t cn) {
    const uint64_t own = cn < kMaxCameras ? Generation[cn].load() : 0;
    return own + Generation[kMaxCameras].load();
}

std::shared_ptr<UnpackSlot> SlotFor(uint32_t cn, int32_t cine) {
    std::lock_guard<std::mutex> g(RegistryLock);
    const auto key = std::make_pair(cn, cine);
    auto it = Slots.find(key);
    if (it == Slots.end()) {
        if (Slots.size() >= kMaxSlots) {
            // Forget the least recently used; an image still using it keeps it alive.
            auto oldest = std::min_element(Slots.begin(), Slots.end(), [](const auto& a, const auto& b) {
                return a.second->lastUse < b.second->lastUse;
            });
            Slots.erase(oldest);
        }
        it = Slots.emplace(key, std::make_shared<UnpackSlot>()).first;
    }
    it->second->lastUse = ++UseCounter;
    return it->second;
}

void LoadCineSettings(uint32_t cn, int32_t cine, UnpackSlot& s) {
    UnpackCache& c = s.cache;
    c.FlawCount = 0;
    std::memset(&s.params, 0, sizeof s.params);
    cvQvGetCineParams(cn, cine, &s.params, nullptr);
    ImParams im{};
    float wbRed = 1.0f, wbBlue = 1.0f;
    if (cvQvGetCineImageParameters(cn, cine, &im) >= 0) {
        wbRed = GetAt<float>(&im, kImWbRed);
        wbBlue = GetAt<float>(&im, kImWbBlue);
    }
    c.Ready = 0;
    c.RedGain = wbRed;
    c.GreenGain = 1.0f;
    c.BlueGain = wbBlue;
    c.CFA = GetAt<uint32_t>(&s.params, kApCfa);
    c.FlawsFound = 0;
}

}  // namespace

UnpackCacheLock::UnpackCacheLock(uint32_t cn, int32_t cine)
    : cn_(cn), cine_(cine), slot_(SlotFor(cn, cine)), lock_(slot_->lock) {}

UnpackCacheLock::~UnpackCacheLock() = default;

UnpackCache& UnpackCacheLock::Cache() { return slot_->cache; }

const AcquiParams& UnpackCacheLock::Params() const { return slot_->params; }

void PrepareUnpack(UnpackCacheLock& lock, IH* header, int32_t pixFmt, uint16_t* pixels) {
    UnpackSlot& s = *lock.slot_;
    UnpackCache& c = s.cache;
    const uint64_t generation = GenerationOf(lock.cn_);
    if (s.generation != generation || c.Ready == 0) {
        LoadCineSettings(lock.cn_, lock.cine_, s);
        s.generation = generation;
    }
    if (pixFmt == kPixFmtP10) {
        c.NoRepair = 0;
        c.CurveVariant = 0;
        c.Bits = 14;
        // Tables built for another format or depth (or none at all) are rebuilt,
        // and a cine that comes back to P10 is searched for flaws again.
        if (s.tablesPixFmt != kPixFmtP10 || s.tablesBits != c.Bits) {
            c.Ready = 0;
            c.FlawsFound = 0;
        }
        UnpackImage(header, pixels, &c);
        s.tablesPixFmt = kPixFmtP10;
        s.tablesBits = c.Bits;
    } else {
        c.Ready = 1;
        c.FlawsFound = 1;
        s.tablesPixFmt = pixFmt;
    }
}

void PrepareUnpack(uint32_t cn, int32_t cine, IH* header, int32_t pixFmt, uint16_t* pixels) {
    UnpackCacheLock lock(cn, cine);
    PrepareUnpack(lock, header, pixFmt, pixels);
}

void RepackToPixFmt(UnpackCacheLock& lock, IH* header, int32_t pixFmt, void* pixels) {
    if (pixFmt != kPixFmtP10 && pixFmt != kPixFmtP12L) return;
    if (header->biBitCount != 16 || header->biWidth <= 0 || header->biHeight <= 0) return;
    UnpackSlot& s = *lock.slot_;
    UnpackCache& c = s.cache;
    FlipRows(pixels, static_cast<uint64_t>(header->biWidth) * 2, static_cast<uint64_t>(header->biHeight));
    if (pixFmt == kPixFmtP10) {
        // The companding table follows the depth and curve in use.
        if (s.repackBits != c.Bits || s.repackVariant != c.CurveVariant) c.RepackReady = 0;
        RepackImage(header, static_cast<uint16_t*>(pixels), &c, 10);
        s.repackBits = c.Bits;
        s.repackVariant = c.CurveVariant;
    } else {
        RepackImage(header, static_cast<uint16_t*>(pixels), &c, 12);
    }
}

void InvalidateUnpackCaches(uint32_t cn) {
    if (cn == kAllCameras)
        Generation[kMaxCameras].fetch_add(1);
    else if (cn < kMaxCameras)
        Generation[cn].fetch_add(1);
}

void ClearUnpackCachesForTest() {
    std::lock_guard<std::mutex> g(RegistryLock);
    Slots.clear();
    UseCounter = 0;
}

}  // namespace qv
