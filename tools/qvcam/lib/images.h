// Generated images: a cheap pattern that a test can recompute, in the
// transfer formats of the "img" request.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace qvcam::detail {

enum class PixelFormat { Eight, Sixteen, P10, P12L };

// A picture a feature draws in place of the pattern (a calibration target, a
// colour mosaic, a slice's own images): the value of each pixel before it is
// cut to the format, row and column counted in the whole sensor image. It is
// made when the request is answered, from the camera's state at that moment,
// and must not look at that state again: pixels are made on the data
// sender's thread.
class ImageScene {
public:
    virtual ~ImageScene() = default;
    virtual uint32_t Value(int32_t image, uint32_t row, uint32_t col) const = 0;
};

struct ImageSpec {
    int32_t firstImage = 0;    // image number of the first image sent
    uint32_t count = 1;
    uint32_t width = 0;        // of each image sent
    uint32_t height = 0;
    PixelFormat format = PixelFormat::Eight;
    uint32_t bits = 8;         // significant bits of a 16-bit pixel
    bool leftAligned = false;  // 16-bit pixels shifted to the top bits ("P16")
    uint32_t rowOffset = 0;    // position of this head's quarter in the whole image
    uint32_t colOffset = 0;
    // What the request named besides the pixels' shape; the pattern does not
    // use them today, the cache keys on them so that it never has to change
    // if the pattern one day does.
    int32_t cine = 0;
    bool raw = false;          // the request carried the raw mark 'R'
    // Drawn instead of the pattern when set; the cache keys on its identity.
    std::shared_ptr<const ImageScene> scene;
    // The camera's variable change count when the request was read: cached
    // images made under older variables are dropped.
    uint64_t modelChanges = 0;
};

// Bytes of the transfer: 8: w*h, 16: 2*w*h, P10: ceil(w*h*10/8), P12L:
// ceil(w*h*12/8), times count (each image ends on a whole byte).
uint64_t ImageBytes(const ImageSpec& spec);

// The pixels, top row first, images in order.
std::string RenderImages(const ImageSpec& spec);

// The pattern value before it is cut to the format (see qvcam.h).
uint32_t PatternValue(int32_t image, uint32_t row, uint32_t col);

// Bytes made beforehand that every request of this shape (size, count,
// format, depth, head quarter; whatever its first image or cine) is served
// with: a benchmark's camera, so that its figure measures the reader and
// not the making of the images. Null bytes stop it for the shape.
void ServeReadyMade(const ImageSpec& shape, std::shared_ptr<const std::string> bytes);

// The last few transfers made, so that asking again for the same images
// (retries, the same live image read over and over) costs no rendering.
// Entries are keyed by every field that shapes the bytes; all are dropped
// when a request arrives made under changed variables. Thread-safe: the
// data senders of several connections share one.
class ImageCache {
public:
    static constexpr size_t kEntries = 4;
    static constexpr uint64_t kMaxBytes = 64ull << 20;   // all entries together

    // The bytes of spec, from the cache or freshly made.
    std::shared_ptr<const std::string> Get(const ImageSpec& spec);
    size_t Size() const;

private:
    struct Entry {
        ImageSpec spec;
        std::shared_ptr<const std::string> bytes;
    };
    mutable std::mutex mu_;
    std::deque<Entry> entries_;   // most recent first
    uint64_t changes_ = 0;        // the variables' change count the entries were made under
    uint64_t bytes_ = 0;
};

}  // namespace qvcam::detail
