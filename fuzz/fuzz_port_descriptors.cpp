// The camera's I/O port descriptors ("io 1 trigin trigout NA") as the record
// holds them (1,024 bytes each, terminated or not), every signal name and
// its display name, the port count of a features text and the pulse text of
// a port.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/camera_record.h"
#include "fuzz_support.h"
#include "params/aux_ports.h"
#include "pool/port_descriptors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    CameraRecord& r = CP[0];
    r.PortCount = in.Take<uint32_t>();
    const std::string_view text = in.Rest();
    if (text.size() > kMaxPorts * sizeof r.PortDescriptor[0]) return -1;

    // One descriptor per line; a line longer than a descriptor fills it
    // without a terminator.
    std::memset(r.PortDescriptor, 0, sizeof r.PortDescriptor);
    size_t at = 0;
    for (uint32_t i = 0; i < kMaxPorts && at <= text.size(); ++i) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::memcpy(r.PortDescriptor[i], text.data() + at, std::min(end - at, sizeof r.PortDescriptor[i]));
        at = end + 1;
    }
    ParsePortDescriptors(0);
    for (uint32_t i = 0; i < kMaxPorts; ++i) {
        FUZZ_CHECK(r.PortSignalCount[i] <= sizeof r.PortDescriptor[i] / 2);
        // Every name a port of up to 16 modes has, and the one past its last.
        for (uint32_t n = 0; n <= r.PortSignalCount[i] && n <= 16; ++n) {
            char word[kPortWordSize];
            std::memset(word, 0, sizeof word);
            GetPortSignalName(0, i, n, word);
            FUZZ_CHECK(Terminated(word, sizeof word));
            SignalDisplayName(word);
            FUZZ_CHECK(Terminated(word, sizeof word));
        }
    }
    // The same bytes as a features text and as a pulse text.
    const std::string whole(text);
    FUZZ_CHECK(PortCountFromFeatures(whole.c_str()) <= 20);
    AuxPulse pulse{};
    ParseAuxPulse(whole.c_str(), true, &pulse);
    ParseAuxPulse(whole.c_str(), false, &pulse);
    return 0;
}
