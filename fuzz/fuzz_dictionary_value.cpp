// A camera dictionary value from the registry ("12345,3,16,7001,Model A,Lab
// cam"), as the reader gets it: not terminated, cut anywhere; and the round
// trip of a value the library writes.
#include <cstdint>
#include <memory>

#include "camera/camera_dictionary.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kDictionaryValueMax) return -1;
    std::unique_ptr<char[]> value(new char[size ? size : 1]);
    if (size) std::memcpy(value.get(), data, size);
    CameraIDInfo info;
    std::memset(&info, 0, sizeof info);
    const int fields = ParseDictionaryValue(value.get(), size, &info);
    FUZZ_CHECK(fields >= 0 && fields <= 6);
    FUZZ_CHECK(Terminated(info.model, sizeof info.model) && Terminated(info.name, sizeof info.name));
    if (fields < 6) return 0;

    // A whole entry survives being written and read again.
    const std::string written = MakeDictionaryValue(info);
    CameraIDInfo again;
    std::memset(&again, 0, sizeof again);
    FUZZ_CHECK(ParseDictionaryValue(written.data(), written.size(), &again) == 6);
    FUZZ_CHECK(again.serial == info.serial && again.cfa == info.cfa && again.maxcines == info.maxcines &&
               again.hwver == info.hwver);
    FUZZ_CHECK(std::strcmp(again.model, info.model) == 0 && std::strcmp(again.name, info.name) == 0);
    return 0;
}
