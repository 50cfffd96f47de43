// The registry's camera lists ("VisibleCameras", "IgnoredCameras"): any
// text a user or another program left there, and the round trip of a list
// the library writes.
#include <cstdint>
#include <memory>
#include <string>

#include "camera/visibility_lists.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4 * kCameraListTextMax) return -1;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Exactly the room a list has.
    std::unique_ptr<uint32_t[]> list(new uint32_t[kMaxListedCameras]);
    const uint32_t count = ParseCameraList(text.c_str(), list.get());
    FUZZ_CHECK(count <= kMaxListedCameras);

    // What the library writes, it reads back the same.
    const std::string written = FormatCameraList(count, list.get());
    std::unique_ptr<uint32_t[]> again(new uint32_t[kMaxListedCameras]);
    FUZZ_CHECK(ParseCameraList(written.c_str(), again.get()) == count);
    FUZZ_CHECK(count == 0 || std::memcmp(list.get(), again.get(), count * sizeof(uint32_t)) == 0);
    return 0;
}
