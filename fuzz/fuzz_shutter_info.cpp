// The shutter accessory's console reply ("SERRCV: vshutter sw: 1.23" and its
// other lines) into its fields, its version number and the text a client gets.
#include <cstdint>
#include <memory>
#include <string>

#include "camera/camera_identity.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint32_t room = in.TakeBelow(400);
    if (in.size() > 20000) return -1;
    const ShutterInfo info = ParseShutterInfo(in.Rest());
    for (const std::string& field : info.text) FUZZ_CHECK(field.size() <= 49);
    const uint32_t version = ShutterVersion(info.text[ShutterInfo::kSw]);
    FUZZ_CHECK(version == 65535 || version <= 0x9999);
    std::unique_ptr<char[]> text(new char[room ? room : 1]);
    FormatShutterInfo(info, room ? text.get() : nullptr, room);
    if (room) FUZZ_CHECK(Terminated(text.get(), room));
    return 0;
}
