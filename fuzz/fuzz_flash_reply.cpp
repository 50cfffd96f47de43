// One chunk of a network flash read: the camera's "rdset" reply ("Ok {" and
// a base64 block) decoded into exactly the chunk's room.
#include <cstdint>
#include <memory>
#include <string_view>

#include "fuzz_support.h"
#include "transport/flash_areas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint32_t chunk = 1 + in.TakeBelow(kFlashChunk);
    std::unique_ptr<char[]> reply(new char[in.size() ? in.size() : 1]);
    if (in.size()) std::memcpy(reply.get(), in.data(), in.size());
    std::unique_ptr<uint8_t[]> dst(new uint8_t[chunk]);
    const ErrCode st = DecodeReadReply(std::string_view(reply.get(), in.size()), dst.get(), chunk);
    FUZZ_CHECK(st == qv::kOk || st == qv::kFlashContentBad || (st >= qv::kB64NoEndMarker && st <= qv::kB64DataAfterPad));
    return 0;
}
