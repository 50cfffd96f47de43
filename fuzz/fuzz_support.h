// What the fuzz targets share: a reader that takes small settings off the
// front of the fuzzer's bytes, terminated copies of text, and a check that
// turns a broken promise of a parser into a finding with its input saved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

// A parser broke what its header promises: libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                             \
    do {                                                                             \
        if (!(cond)) {                                                               \
            std::fprintf(stderr, "\nFUZZ_CHECK failed: %s at %s:%d\n", #cond, __FILE__, \
                         __LINE__);                                                  \
            std::abort();                                                            \
        }                                                                            \
    } while (0)

// Takes settings (sizes, flags) off the front of the input; once the bytes
// run out every setting reads as 0. The rest of the bytes is the parser's text.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    template <typename T>
    T Take() {
        T v{};
        const size_t n = sizeof(T) < size_ ? sizeof(T) : size_;
        std::memcpy(&v, data_, n);
        data_ += n;
        size_ -= n;
        return v;
    }
    // A value in [0, bound) (bound > 0).
    uint32_t TakeBelow(uint32_t bound) { return Take<uint32_t>() % bound; }
    bool TakeBool() { return (Take<uint8_t>() & 1) != 0; }

    const uint8_t* data() const { return data_; }
    // Passes over n bytes (at most what is left).
    void Skip(size_t n) {
        n = n < size_ ? n : size_;
        data_ += n;
        size_ -= n;
    }
    size_t size() const { return size_; }
    std::string_view Rest() const { return {reinterpret_cast<const char*>(data_), size_}; }
    // The rest as a terminated text (any NUL inside ends it for C readers).
    std::string RestText() const { return std::string(Rest()); }

private:
    const uint8_t* data_;
    size_t size_;
};

// True when a text field of `size` bytes holds its terminator.
inline bool Terminated(const char* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }
