// The typed camera-variable readers' conversions of a "get" reply: integers,
// hexadecimal, doubles, quoted texts, multi-line descriptions with their
// backslash-n escapes, dotted addresses and times in braces ("{secs:..,
// frac:..}"), each into outputs of exactly the size the readers give them.
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "transport/camera_vars.h"
#include "transport/command_channel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint32_t stringRoom = 1 + in.TakeBelow(300);
    if (in.size() >= kCmdBufferSize) return -1;   // a reply fills at most the command buffer
    const std::string reply = in.RestText();

    // Numbers: the value text is cut to 99 characters before conversion.
    std::unique_ptr<char[]> number(new char[100]);
    NumberValueText(reply.c_str(), number.get());
    FUZZ_CHECK(Terminated(number.get(), 100));
    FUZZ_CHECK(reply.find(number.get()) != std::string::npos);
    (void)IntFromText(number.get());
    (void)UintFromText(number.get());
    (void)Int64FromText(number.get());
    (void)DoubleFromText(number.get());
    (void)HexFromText(number.get());
    // A reply that starts with "ERR" has no value.
    if (reply.compare(0, 3, "ERR") == 0) FUZZ_CHECK(number[0] == 0);

    // Quoted text into the caller's room, then read as an address.
    std::unique_ptr<char[]> text(new char[stringRoom]);
    StringFromReply(reply.c_str(), text.get(), stringRoom);
    FUZZ_CHECK(Terminated(text.get(), stringRoom));
    FUZZ_CHECK(reply.find(text.get()) != std::string::npos);
    (void)IpFromText(text.get());

    // Time in braces: a fraction always carries both event-flag bits.
    const Time64 t = Time64FromReply(reply.c_str());
    FUZZ_CHECK(t.fractions == 0 || (t.fractions & 3u) == 3u);
    if (reply.compare(0, 3, "ERR") == 0) FUZZ_CHECK(t.fractions == 0 && t.seconds == 0);

    // Description: at most 4,095 characters and the terminator, CR LF for
    // each backslash-n.
    if (reply.size() < 8192) {
        std::unique_ptr<char[]> description(new char[kDescriptionSize]);
        DescriptionFromReply(reply.c_str(), description.get());
        FUZZ_CHECK(Terminated(description.get(), kDescriptionSize));
    }
    return 0;
}
