#include "images.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qvcam::detail {

namespace {

// How one format turns pattern values into bytes. Packed formats hold a
// whole number of bytes only per group of pixels (P10: 4 in 5 bytes, P12L:
// 2 in 3); the unpacked ones are groups of one.
struct Packing {
    uint32_t mask;          // of the pattern value; mask + 1 is its period
    uint32_t shift;         // left shift of a 16-bit pixel
    uint32_t groupPixels;
    uint32_t groupBytes;
    uint32_t bitsPerPixel;
};

Packing PackingOf(const ImageSpec& spec) {
    switch (spec.format) {
    case PixelFormat::Eight: return {0xFFu, 0, 1, 1, 8};
    case PixelFormat::Sixteen: {
        const uint32_t bits = spec.bits;
        return {bits >= 16 ? 0xFFFFu : (1u << bits) - 1u, spec.leftAligned && bits < 16 ? 16 - bits : 0, 1, 2, 16};
    }
    case PixelFormat::P10: return {0x3FFu, 0, 4, 5, 10};
    case PixelFormat::P12L: return {0xFFFu, 0, 2, 3, 12};
    }
    return {0xFFu, 0, 1, 1, 8};
}

// Codes packed most significant bit first, as the camera's packer emits them.
struct BitWriter {
    uint8_t* out;
    uint64_t buffer = 0;
    int count = 0;
    void Push(uint32_t value, int bits) {
        buffer = (buffer << bits) | value;
        count += bits;
        while (count >= 8) {
            count -= 8;
            *out++ = static_cast<uint8_t>(buffer >> count);
        }
    }
};

// Every run of pixels in a row holds consecutive pattern values, so a row
// is a copy out of a precomputed run of encoded values. A packed run must
// start on a group's first code, so there is one run per value phase
// within a group: ramp k encodes the values k, k + 1, ... (masked).
struct Ramps {
    std::vector<std::vector<uint8_t>> phase;
    uint32_t pixels = 0;   // in each ramp: one period plus the longest copy
};

Ramps MakeRamps(const Packing& p, uint32_t width) {
    const uint32_t period = p.mask + 1;
    const uint32_t g = p.groupPixels;
    // Copies longer than a period continue from the ramp's start, so the
    // ramps stay small however wide the image.
    const uint32_t longest = std::min<uint32_t>((width + g - 1) / g * g, std::max<uint32_t>(period, 1u << 16));
    Ramps r;
    r.pixels = period + longest;
    r.phase.resize(g);
    for (uint32_t k = 0; k < g; ++k) {
        std::vector<uint8_t>& ramp = r.phase[k];
        ramp.resize(static_cast<uint64_t>(r.pixels) / g * p.groupBytes);
        if (p.groupPixels == 1) {
            for (uint32_t j = 0; j < r.pixels; ++j) {
                const uint32_t v = ((j & p.mask) << p.shift);
                if (p.groupBytes == 1) {
                    ramp[j] = static_cast<uint8_t>(v);
                } else {
                    ramp[2 * j] = static_cast<uint8_t>(v);
                    ramp[2 * j + 1] = static_cast<uint8_t>(v >> 8);
                }
            }
        } else {
            BitWriter w{ramp.data()};
            for (uint32_t j = 0; j < r.pixels; ++j) w.Push((k + j) & p.mask, static_cast<int>(p.bitsPerPixel));
        }
    }
    return r;
}

uint64_t BytesPerImage(const ImageSpec& spec, const Packing& p) {
    return (static_cast<uint64_t>(spec.width) * spec.height * p.bitsPerPixel + 7) / 8;
}

}  // namespace

uint32_t PatternValue(int32_t image, uint32_t row, uint32_t col) {
    return static_cast<uint32_t>(image) * 7u + row * 3u + col;
}

uint64_t ImageBytes(const ImageSpec& spec) {
    // What RenderImages sends: every image ends on a whole byte.
    return BytesPerImage(spec, PackingOf(spec)) * spec.count;
}

namespace {

// A scene's pixels one at a time: scenes are for tests, whose images are small.
void RenderScene(const ImageSpec& spec, const Packing& p, std::string& out) {
    uint8_t* cursor = reinterpret_cast<uint8_t*>(out.data());
    const int bits = static_cast<int>(p.bitsPerPixel);
    for (uint32_t i = 0; i < spec.count; ++i) {
        const int32_t image = static_cast<int32_t>(static_cast<uint32_t>(spec.firstImage) + i);
        BitWriter w{cursor};
        for (uint32_t r = 0; r < spec.height; ++r) {
            for (uint32_t c = 0; c < spec.width; ++c) {
                const uint32_t v = spec.scene->Value(image, r + spec.rowOffset, c + spec.colOffset) & p.mask;
                if (p.groupPixels > 1) {
                    w.Push(v, bits);
                } else if (p.groupBytes == 1) {
                    *w.out++ = static_cast<uint8_t>(v);
                } else {
                    const uint32_t shifted = v << p.shift;
                    *w.out++ = static_cast<uint8_t>(shifted);
                    *w.out++ = static_cast<uint8_t>(shifted >> 8);
                }
            }
        }
        if (w.count > 0) w.Push(0, 8 - w.count);
        cursor = w.out;
    }
}

}  // namespace

std::string RenderImages(const ImageSpec& spec) {
    const Packing p = PackingOf(spec);
    // Each image's stream ends padded to a whole byte with zero bits.
    std::string out(BytesPerImage(spec, p) * spec.count, '\0');
    if (out.empty()) return out;
    if (spec.scene) {
        RenderScene(spec, p, out);
        return out;
    }
    const Ramps ramps = MakeRamps(p, spec.width);
    const uint32_t g = p.groupPixels;
    const int bits = static_cast<int>(p.bitsPerPixel);
    uint8_t* cursor = reinterpret_cast<uint8_t*>(out.data());
    for (uint32_t i = 0; i < spec.count; ++i) {
        // In 32-bit unsigned arithmetic, as the pattern wraps.
        const uint32_t image = static_cast<uint32_t>(spec.firstImage) + i;
        // Packed codes gather across row ends: the stream of one image is
        // continuous, as the camera's packer sees it. The writer is empty
        // whenever the stream stands at a group's first code.
        BitWriter w{cursor};
        for (uint32_t r = 0; r < spec.height; ++r) {
            const uint32_t base = image * 7u + (r + spec.rowOffset) * 3u + spec.colOffset;
            const uint64_t first = static_cast<uint64_t>(r) * spec.width;   // pixel index in the image
            const uint32_t head = std::min<uint32_t>(static_cast<uint32_t>((g - first % g) % g), spec.width);
            for (uint32_t c = 0; c < head; ++c) w.Push((base + c) & p.mask, bits);
            uint32_t left = (spec.width - head) / g * g;
            uint32_t j = (base + head) & p.mask;
            const std::vector<uint8_t>& ramp = ramps.phase[j % g];
            j -= j % g;
            while (left > 0) {
                const uint32_t take = std::min(left, (ramps.pixels - j) / g * g);
                std::memcpy(w.out, ramp.data() + static_cast<uint64_t>(j) / g * p.groupBytes,
                            static_cast<uint64_t>(take) / g * p.groupBytes);
                w.out += static_cast<uint64_t>(take) / g * p.groupBytes;
                left -= take;
                j = (j + take) & p.mask;
            }
            for (uint32_t c = head + (spec.width - head) / g * g; c < spec.width; ++c)
                w.Push((base + c) & p.mask, bits);
        }
        if (w.count > 0) w.Push(0, 8 - w.count);
        cursor = w.out;
    }
    return out;
}

namespace {

struct ReadyMade {
    ImageSpec shape;
    std::shared_ptr<const std::string> bytes;
};
std::mutex ReadyMadeLock;
std::vector<ReadyMade> ReadyMadeImages;

bool SameShape(const ImageSpec& a, const ImageSpec& b) {
    return a.count == b.count && a.width == b.width && a.height == b.height && a.format == b.format &&
           a.bits == b.bits && a.leftAligned == b.leftAligned && a.rowOffset == b.rowOffset &&
           a.colOffset == b.colOffset && !a.scene && !b.scene;
}

std::shared_ptr<const std::string> ReadyMadeFor(const ImageSpec& spec) {
    std::lock_guard lock(ReadyMadeLock);
    for (const ReadyMade& r : ReadyMadeImages)
        if (SameShape(r.shape, spec)) return r.bytes;
    return nullptr;
}

}  // namespace

void ServeReadyMade(const ImageSpec& shape, std::shared_ptr<const std::string> bytes) {
    std::lock_guard lock(ReadyMadeLock);
    std::erase_if(ReadyMadeImages, [&](const ReadyMade& r) { return SameShape(r.shape, shape); });
    if (bytes) ReadyMadeImages.push_back(ReadyMade{shape, std::move(bytes)});
}

std::shared_ptr<const std::string> ImageCache::Get(const ImageSpec& spec) {
    if (auto ready = ReadyMadeFor(spec)) return ready;
    auto same = [&](const ImageSpec& a) {
        return a.firstImage == spec.firstImage && a.count == spec.count && a.width == spec.width &&
               a.height == spec.height && a.format == spec.format && a.bits == spec.bits &&
               a.leftAligned == spec.leftAligned && a.rowOffset == spec.rowOffset &&
               a.colOffset == spec.colOffset && a.cine == spec.cine && a.raw == spec.raw &&
               a.scene == spec.scene;
    };
    {
        std::lock_guard lock(mu_);
        if (spec.modelChanges > changes_) {
            entries_.clear();
            bytes_ = 0;
            changes_ = spec.modelChanges;
        }
        if (spec.modelChanges == changes_) {
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if (!same(it->spec)) continue;
                Entry hit = *it;
                entries_.erase(it);
                entries_.push_front(hit);
                return hit.bytes;
            }
        }
    }
    // Made outside the lock: other connections' senders need not wait.
    auto bytes = std::make_shared<const std::string>(RenderImages(spec));
    std::lock_guard lock(mu_);
    // A request read before the variables changed, or one too large to keep
    // beside the others, is served without being kept.
    if (spec.modelChanges != changes_ || bytes->size() > kMaxBytes / 2) return bytes;
    entries_.push_front(Entry{spec, bytes});
    bytes_ += bytes->size();
    while (entries_.size() > kEntries || bytes_ > kMaxBytes) {
        bytes_ -= entries_.back().bytes->size();
        entries_.pop_back();
    }
    return bytes;
}

size_t ImageCache::Size() const {
    std::lock_guard lock(mu_);
    return entries_.size();
}

}  // namespace qvcam::detail
