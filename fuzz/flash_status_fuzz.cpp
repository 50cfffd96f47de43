// The internal flash's status reply ("fstat") parsed into its record: any
// text, the record always cleared first and the parser always done.
#include <cstdint>
#include <cstring>
#include <memory>

#include "acquire/nvm.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<char[]> text(new char[size + 1]);
    std::memcpy(text.get(), data, size);
    text[size] = 0;
    FlashStatus fs;
    std::memset(&fs, 0x5A, sizeof fs);
    FUZZ_CHECK(ParseFlashStatus(0, text.get(), &fs) == 0);
    if (size == 0) FUZZ_CHECK(fs.inst_mem == 0 && fs.num_cines == 0 && fs.in_progress == 0);
    return 0;
}
