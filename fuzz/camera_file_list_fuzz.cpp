// A camera's file list ("cfls" reply) parsed into the 1,000 slots: never
// more entries than slots, every name terminated within its 264 bytes, the
// entries sorted by time, and only the two codes the parser knows.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "acquire/camera_files.h"
#include "core/status_codes.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<CameraFileEntry> entries(kCameraFileListMax);
    uint32_t count = 0;
    const ErrCode st = ParseFileList(std::string_view(reinterpret_cast<const char*>(data), size), entries.data(),
                                     &count);
    FUZZ_CHECK(st == 0 || st == qv::kDiskDirectoryRead);
    FUZZ_CHECK(count <= kCameraFileListMax);
    for (uint32_t i = 0; i < count; ++i) {
        FUZZ_CHECK(strnlen(entries[i].name, kCameraFileNameRoom) <= kCameraFileNameMax);
        if (i) FUZZ_CHECK(entries[i - 1].time <= entries[i].time);
    }
    return 0;
}
