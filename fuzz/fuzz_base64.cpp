// The base64 block of the flash areas: any text a camera sends back in an
// "rdset" reply is decoded within the room given, and any bytes the library
// encodes come back unchanged.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "fuzz_support.h"
#include "transport/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const int32_t room = static_cast<int32_t>(in.TakeBelow(kB64MaxInput + 16));

    // Decoding: the text exactly as long as the camera's bytes, the output
    // exactly as large as its room, so that a read or a write past either
    // is an overrun.
    {
        const size_t n = in.size();
        std::unique_ptr<char[]> text(new char[n ? n : 1]);
        if (n) std::memcpy(text.get(), in.data(), n);
        std::unique_ptr<uint8_t[]> out(new uint8_t[room ? room : 1]);
        int32_t got = room;
        const ErrCode st = decode_block(text.get(), static_cast<int32_t>(n), room ? out.get() : nullptr, &got);
        FUZZ_CHECK(got >= 0 && got <= room);
        FUZZ_CHECK(st == qv::kOk || (st >= qv::kB64NoEndMarker && st <= qv::kB64NotValid));
        if (st == qv::kB64NotValid) FUZZ_CHECK(got == 0);
    }

    // Encoding: a block of the bytes fits the room Base64BlockSize promises
    // and decodes to the same bytes.
    const int32_t length = static_cast<int32_t>(std::min<size_t>(in.size(), kB64MaxInput));
    const int32_t blockRoom = static_cast<int32_t>(Base64BlockSize(length));
    std::unique_ptr<char[]> block(new char[blockRoom]);
    int32_t blockSize = blockRoom;
    FUZZ_CHECK(encode_block(in.data(), length, block.get(), &blockSize) == qv::kOk);
    FUZZ_CHECK(blockSize > 0 && blockSize <= blockRoom && block[blockSize - 1] == 0);
    std::unique_ptr<uint8_t[]> back(new uint8_t[length + 1]);
    int32_t decoded = length + 1;   // room beyond the data: the end marker stops it
    FUZZ_CHECK(decode_block(block.get(), blockSize - 1, back.get(), &decoded) == qv::kOk);
    FUZZ_CHECK(decoded == length);
    FUZZ_CHECK(length == 0 || std::memcmp(back.get(), in.data(), length) == 0);
    // One byte less room than the block needs is refused, never overrun.
    if (blockRoom > 16) {
        int32_t tight = blockRoom - 1;
        std::unique_ptr<char[]> small(new char[tight]);
        FUZZ_CHECK(encode_block(in.data(), length, small.get(), &tight) == qv::kB64BufferTooSmall && tight == 0);
    }
    return 0;
}
