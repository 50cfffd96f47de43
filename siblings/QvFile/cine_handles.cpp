// Cine handles: a live cine per camera and temporary handles for stored
// cines. A handle holds its Setup block, the cine's bitmap-info header, the
// camera and cine numbers, an UnpackCache and the cine-information values the
// library sets on it.
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "QvFile.h"
#include "qvcon/imaging.h"

namespace {

constexpr uint32_t kCineMagic = 0x656e6943;   // "Cine"
constexpr size_t kSetupSize = 10416;
constexpr size_t kHeaderSize = 40;
constexpr QvSibStatus kNotAHandle = -2000;
constexpr QvSibStatus kBadArgument = -200;
constexpr QvSibStatus kNoMemory = -201;
constexpr QvSibStatus kUnknownItem = 114;      // item outside this library's table
constexpr QvSibStatus kNoImageSource = -2028;  // the camera library offers no image call

// Setup fields the live header follows.
constexpr size_t kSetupMarker = 140, kSetupSizeField = 142, kSetupWidth = 737, kSetupHeight = 739,
                 kSetupBitDepth = 896;

struct CineHandle {
    uint32_t magic = kCineMagic;   // first four bytes, as callers check
    uint32_t cameraNumber = 0;
    int32_t cineNumber = 0;
    uint32_t live = 0;             // 1: the Setup outlives QvDestroyCine (the record uses it)
    uint32_t refresh = 0;
    uint8_t* setup = nullptr;      // kSetupSize bytes
    uint8_t header[kHeaderSize] = {};
    UnpackCache* cache = nullptr;
    std::mutex lock;               // guards values
    std::map<uint32_t, std::vector<uint8_t>> values;
};

// Value items: the size each holds and where an item never set on the handle
// is read from in the handle's Setup (0: it starts at zero). The tone-curve
// (227) and matrix (229) records are gathered from several Setup fields.
struct ItemRow {
    uint32_t item;
    uint32_t bytes;
    uint32_t setupOffset;
};
constexpr ItemRow kValueItems[] = {
    {200, 32, 852},    {202, 4, 6008},   {203, 4, 6012},   {204, 4, 6024},   {205, 4, 6016},
    {206, 4, 6020},    {212, 4, 6040},   {213, 4, 6044},   {214, 4, 6048},   {215, 4, 6888},
    {216, 4, 6892},    {217, 4, 6896},   {218, 4, 6868},   {219, 4, 6872},   {223, 4, 6028},
    {224, 4, 6032},    {225, 4, 6036},   {226, 4, 6052},   {227, 516, 0},    {228, 4, 6828},
    {229, 292, 0},     {231, 4, 0},      {232, 4, 7240},   {233, 4, 7244},   {234, 4, 7248},
    {235, 4, 7288},    {236, 4, 7292},   {237, 256, 8320}, {244, 4, 10120},  {246, 4, 10124},
    {300, 4, 0},       {600, 4, 0},      {601, 4, 0},      {602, 4, 0},      {1051, 4, 0},
    {1060, 4, 0},      {1350, 4, 0},     {1351, 4, 0},     {1500, 4, 0},
};
constexpr uint32_t kToneCurveItem = 227, kMatrixItem = 229, kTextItem = 237;

const ItemRow* FindItem(uint32_t item) {
    for (const ItemRow& r : kValueItems)
        if (r.item == item) return &r;
    return nullptr;
}

// The value of an item not set on the handle, taken from its Setup.
std::vector<uint8_t> DefaultValue(const ItemRow& row, const uint8_t* setup) {
    std::vector<uint8_t> v(row.bytes, 0);
    if (row.item == kToneCurveItem) {
        std::memcpy(v.data(), setup + 6312, 4);          // point count
        std::memcpy(v.data() + 4, setup + 6316, 256);    // 64 points
        std::memcpy(v.data() + 260, setup + 6056, 256);  // name
    } else if (row.item == kMatrixItem) {
        std::memcpy(v.data(), setup + 6832, 36);         // nine coefficients
        std::memcpy(v.data() + 36, setup + 6572, 256);   // name
    } else if (row.setupOffset) {
        std::memcpy(v.data(), setup + row.setupOffset, row.bytes);
        if (row.item == kTextItem) v.back() = 0;
    }
    return v;
}

CineHandle* AsHandle(void* p) {
    auto* h = static_cast<CineHandle*>(p);
    if (!h) return nullptr;
    uint32_t magic;
    std::memcpy(&magic, h, sizeof magic);
    return magic == kCineMagic ? h : nullptr;
}

template <typename T>
T SetupField(const CineHandle& h, size_t at) {
    T v;
    std::memcpy(&v, h.setup + at, sizeof v);
    return v;
}

// The live header follows the Setup: its size and memory bit depth.
void DeriveLiveHeader(CineHandle& h) {
    const uint32_t width = SetupField<uint16_t>(h, kSetupWidth);
    const uint32_t height = SetupField<uint16_t>(h, kSetupHeight);
    uint32_t depth = SetupField<uint32_t>(h, kSetupBitDepth);
    if (depth == 0 || depth > 16) depth = 8;
    const uint16_t bitCount = depth > 8 ? 16 : 8;
    const uint32_t words[] = {40, width, height};
    std::memset(h.header, 0, kHeaderSize);
    std::memcpy(h.header, words, sizeof words);
    const uint16_t planes = 1;
    std::memcpy(h.header + 12, &planes, 2);
    std::memcpy(h.header + 14, &bitCount, 2);
    const uint64_t bytes = static_cast<uint64_t>(width) * height * (bitCount / 8);
    const uint32_t size = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
    const uint32_t levels = 1u << depth;
    std::memcpy(h.header + 20, &size, 4);
    std::memcpy(h.header + 36, &levels, 4);
}

// The image options a handle's processing items ask for: 600 raw pixels
// (uncorrected, no level stretch), 601 the cine's full memory depth (16-bit
// pixels above 8 bits), 602 colour. The other processing items are kept on
// the handle for the reader of the images; they change nothing here.
uint32_t ImageOptions(CineHandle& h) {
    constexpr uint32_t kRaw = 0x1 | 0x2000, kFullDepth = 0x200, kColour = 0x4;
    auto item = [&](uint32_t code) {
        std::lock_guard<std::mutex> g(h.lock);
        auto it = h.values.find(code);
        uint32_t v = 0;
        if (it != h.values.end() && it->second.size() >= sizeof v) std::memcpy(&v, it->second.data(), sizeof v);
        return v;
    };
    uint32_t options = 0;
    if (item(600)) options |= kRaw;
    if (item(601) && SetupField<uint32_t>(h, kSetupBitDepth) > 8) options |= kFullDepth;
    if (item(602)) options |= kColour;
    return options;
}

// Every handle this library made and has not freed: a caller holding an
// old pointer can ask about it without reading through it.
std::mutex& HeldLock() {
    static std::mutex m;
    return m;
}
std::set<const void*>& Held() {
    static std::set<const void*> handles;
    return handles;
}

CineHandle* NewHandle() {
    auto* h = new (std::nothrow) CineHandle;
    if (!h) return nullptr;
    h->setup = static_cast<uint8_t*>(std::calloc(1, kSetupSize));
    h->cache = static_cast<UnpackCache*>(std::calloc(1, sizeof(UnpackCache)));
    if (!h->setup || !h->cache) {
        std::free(h->setup);
        std::free(h->cache);
        delete h;
        return nullptr;
    }
    try {
        std::lock_guard guard(HeldLock());
        Held().insert(h);
    } catch (...) {
        std::free(h->setup);
        std::free(h->cache);
        delete h;
        return nullptr;
    }
    return h;
}

void FreeHandle(CineHandle* h, bool releaseSetup) {
    {
        std::lock_guard guard(HeldLock());
        Held().erase(h);
    }
    h->magic = 0;
    if (releaseSetup) std::free(h->setup);
    std::free(h->cache);
    delete h;
}

}  // namespace

// The camera library's own calls, bound when it is loaded in the process
// (null otherwise).
extern "C" int32_t QvfGetConfig(uint32_t cn, void* setup, void* hardAdj, void* offsets, void* gains)
    __attribute__((weak));
extern "C" int32_t QvfGetCameraImageEx(void* ch, int32_t* cineOut, void* header, const void* range, uint32_t options,
                                       void* pixels, uint32_t bufferByteSize) __attribute__((weak));

extern "C" {

// A live cine starts from the camera's Setup as the camera library holds it
// (its QvfGetConfig, when loaded), else from a bare marked block. When the
// camera library cannot give it, there is no handle.
QvSibStatus QvfNewCineLive(QvCineHandle* handle, uint32_t cn, uint32_t refresh) {
    if (!handle) return kBadArgument;
    if (refresh == 1) {
        if (CineHandle* h = AsHandle(*handle)) {
            h->cameraNumber = cn;
            h->refresh = 1;
            DeriveLiveHeader(*h);
            return 0;
        }
    }
    CineHandle* h = NewHandle();
    if (!h) return kNoMemory;
    h->cameraNumber = cn;
    h->cineNumber = -1;
    h->live = 1;
    if (QvfGetConfig) {
        const int32_t status = QvfGetConfig(cn, h->setup, nullptr, nullptr, nullptr);
        if (status < 0) {
            FreeHandle(h, true);
            return status;
        }
    }
    if (SetupField<uint16_t>(*h, kSetupMarker) != 0x5453) {
        const uint16_t marker = 0x5453, size = static_cast<uint16_t>(kSetupSize);
        std::memcpy(h->setup + kSetupMarker, &marker, 2);
        std::memcpy(h->setup + kSetupSizeField, &size, 2);
    }
    DeriveLiveHeader(*h);
    *handle = h;
    return 0;
}

QvSibStatus QvfNewCineGetImageOld(QvCineHandle* handle, const struct Setup* setup, const void* header40,
                                  uint32_t cn, int32_t cine) {
    if (!handle) return kBadArgument;
    CineHandle* h = NewHandle();
    if (!h) return kNoMemory;
    if (setup) std::memcpy(h->setup, setup, kSetupSize);
    if (header40) std::memcpy(h->header, header40, kHeaderSize);
    h->cameraNumber = cn;
    h->cineNumber = cine;
    *handle = h;
    return 0;
}

int32_t QvfIsCineHandle(QvCineHandle handle) {
    if (!handle) return 0;
    std::lock_guard guard(HeldLock());
    return Held().count(handle) ? 1 : 0;
}

QvSibStatus QvDestroyCine(QvCineHandle handle) {
    CineHandle* h = AsHandle(handle);
    if (!h) return kNotAHandle;
    FreeHandle(h, h->live == 0);
    return 0;
}

QvSibStatus QvfDestroyCine(QvCineHandle handle) {
    CineHandle* h = AsHandle(handle);
    if (!h) return kNotAHandle;
    FreeHandle(h, true);
    return 0;
}

QvSibStatus QvGetCineInfo(QvCineHandle handle, uint32_t item, void* out) {
    CineHandle* h = AsHandle(handle);
    if (!h) return kNotAHandle;
    if (!out) return kBadArgument;
    void* pointer = nullptr;
    switch (item) {
    case QvCineInfoSetup: pointer = h->setup; break;
    case QvCineInfoHeader:
        if (h->live) DeriveLiveHeader(*h);
        pointer = h->header;
        break;
    case QvCineInfoCamera: pointer = &h->cameraNumber; break;
    case QvCineInfoCineNo: pointer = &h->cineNumber; break;
    case QvCineInfoLive: pointer = &h->live; break;
    case QvCineInfoUnpackCache: pointer = h->cache; break;
    case QvCineInfoRefresh: pointer = &h->refresh; break;
    case QvCineInfoFlashImageSize: {
        // Stored flash images keep 16 bits a pixel.
        int32_t w, hh;
        std::memcpy(&w, h->header + 4, 4);
        std::memcpy(&hh, h->header + 8, 4);
        const uint64_t bytes = (w > 0 && hh > 0) ? static_cast<uint64_t>(w) * static_cast<uint64_t>(hh) * 2 : 0;
        const uint32_t v = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
        std::memcpy(out, &v, sizeof v);
        return 0;
    }
    default: {
        const ItemRow* row = FindItem(item);
        if (!row) return kUnknownItem;
        std::lock_guard<std::mutex> g(h->lock);
        auto it = h->values.find(item);
        if (it != h->values.end()) {
            std::memcpy(out, it->second.data(), it->second.size());
        } else {
            const std::vector<uint8_t> v = DefaultValue(*row, h->setup);
            std::memcpy(out, v.data(), v.size());
        }
        return 0;
    }
    }
    std::memcpy(out, &pointer, sizeof pointer);
    return 0;
}

QvSibStatus QvSetCineInfo(QvCineHandle handle, uint32_t item, const void* value) {
    CineHandle* h = AsHandle(handle);
    if (!h) return kNotAHandle;
    if (!value) return kBadArgument;
    const ItemRow* row = FindItem(item);
    if (!row) return kUnknownItem;
    std::vector<uint8_t> bytes(row->bytes);
    if (item == kTextItem) {
        // A text: at most 255 characters and its end.
        const char* text = static_cast<const char*>(value);
        std::memcpy(bytes.data(), text, strnlen(text, row->bytes - 1));
    } else {
        std::memcpy(bytes.data(), value, row->bytes);
    }
    std::lock_guard<std::mutex> g(h->lock);
    h->values[item] = std::move(bytes);
    return 0;
}

// One live image through the camera library's image call, with the header
// it filled handed back in its first 40 bytes.
QvSibStatus QvGetCineImage(QvCineHandle handle, int32_t image, void* buffer, uint32_t size, void* header40) {
    CineHandle* h = AsHandle(handle);
    if (!h) return kNotAHandle;
    if (!buffer || !header40) return kBadArgument;
    if (!QvfGetCameraImageEx) return kNoImageSource;
    IH ih{};
    int32_t cineOut = 0;
    const int32_t range[2] = {image, 1};
    const int32_t status = QvfGetCameraImageEx(h, &cineOut, &ih, range, ImageOptions(*h), buffer, size);
    std::memcpy(header40, &ih, kHeaderSize);
    return status;
}

QvSibStatus QvfUpdateCineRealBppChanged(QvCineHandle handle) {
    CineHandle* h = AsHandle(handle);
    if (!h) return kNotAHandle;
    if (h->live) DeriveLiveHeader(*h);
    return 0;
}

}  // extern "C"
