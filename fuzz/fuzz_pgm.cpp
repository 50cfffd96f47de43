// A calibration file as a Qv16 camera hands it over: the PGM reader on any
// bytes, for a map of a size and coefficient taken off the front. A refused
// file must leave the map as it was; an accepted one fills it whole.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "settings/calib_pgm.h"

namespace {

class MemorySource final : public PgmSource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int Peek() override { return at_ < size_ ? data_[at_] : -1; }
    int Get() override { return at_ < size_ ? data_[at_++] : -1; }
    size_t Read(uint8_t* into, size_t count) override {
        const size_t n = count < size_ - at_ ? count : size_ - at_;
        if (n) std::memcpy(into, data_ + at_, n);
        at_ += n;
        return n;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

constexpr float kCoefs[] = {1.0f, 65535.0f / 4095.0f, 65535.0f / 1023.0f, 0.5f};
constexpr uint16_t kPoison = 0xA5A5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint32_t width = in.TakeBelow(48);
    const uint32_t height = in.TakeBelow(48);
    const float coef = kCoefs[in.TakeBelow(4)];
    std::vector<uint16_t> map(size_t{width} * height + 1, kPoison);
    MemorySource source(in.data(), in.size());
    const ErrCode st = ParseCalibPGM(source, map.data(), width, height, coef);
    FUZZ_CHECK(st == qv::kOk || st == qv::kNotAStgFile || st == qv::kStgContents || st == qv::kCannotReadFile);
    FUZZ_CHECK(map.back() == kPoison);   // nothing past the map's width x height
    if (st != qv::kOk) {
        for (uint16_t v : map) FUZZ_CHECK(v == kPoison);
    }
    return 0;
}
