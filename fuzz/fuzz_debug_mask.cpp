// The debug.msk switch file in the repository: any bytes a user left there.
#include <cstdint>
#include <memory>

#include "diag/log_open.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<char[]> text(new char[size ? size : 1]);
    if (size) std::memcpy(text.get(), data, size);
    (void)ParseDebugMaskText(text.get(), size);
    return 0;
}
