// A colour-matrix text ("name m11 m12 ... m33", or six off-diagonal numbers)
// as a camera hands it over, into the nine values and the name of the record.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "settings/improc_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return -1;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ColorMatrixRec matrix;
    std::memset(&matrix, 0xA5, sizeof matrix);
    ParseColorMatrix(&matrix, text.c_str());
    FUZZ_CHECK(Terminated(matrix.name, sizeof matrix.name));
    return 0;
}
