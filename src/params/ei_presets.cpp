// Exposure-index presets of Qv16 cameras: the base exposure index and the
// presets the camera reports in its "get preset" reply.
#include "params/ei_presets.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "diag/debug_log.h"
#include "params/models.h"
#include "params/selectors.h"
#include "platform/format.h"
#include "core/camera_record.h"
#include "transport/camera_vars.h"
#include "transport/command_channel.h"
#include "transport/cmd_timeouts.h"
#include "params/eth_selectors_read.h"

// Version 4001 cameras may answer "get preset" without any preset; these
// are the presets they stand for (ei8 has none).
const char kBuiltInPresetReply[] =
    "ei1 : \"ei1.25 0.082 0.100 0.344 0.400 0.702 0.800\", "
    "ei2 : \"ei1.6 0.068 0.100 0.299 0.400 0.460 0.600 0.622 0.800\", "
    "ei3 : \"ei2.0 0.056 0.100 0.120 0.200 0.258 0.400 0.403 0.600 0.476 0.700\", "
    "ei4 : \"ei2.5 0.045 0.100 0.098 0.200 0.218 0.400 0.346 0.600 0.412 0.700\", "
    "ei5 : \"ei3.2 0.037 0.100 0.082 0.200 0.187 0.400 0.300 0.600 0.359 0.700 0.810 0.980\", "
    "ei6 : \"ei4.0 0.030 0.100 0.068 0.200 0.159 0.400 0.260 0.600 0.313 0.700 0.700 0.970\", "
    "ei7 : \"ei5.0 0.024 0.100 0.056 0.200 0.134 0.400 0.224 0.600 0.271 0.700 0.600 0.960\", "
    "ei8 : \"\"";

namespace {

// A preset item starts with a colon, a blank, a double quote and "ei".
constexpr std::string_view kPresetItem = ": \"ei";
constexpr uint32_t kPresetSlotsRead = 8;   // slots 1..8; slot 9 stays empty

// base x factor, truncated; factors that leave 32 bits give the largest value.
uint32_t ScaledIndex(uint32_t base, double factor) {
    const double v = static_cast<double>(base) * factor;
    if (!(v > 0)) return 0;   // also NaN
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(v);
}

}  // namespace

bool HasPresetItem(std::string_view reply) { return reply.find(kPresetItem) != std::string_view::npos; }

void ParseEiPresets(uint32_t snappedBase, std::string_view reply, EiPreset* slots) {
    if (!slots || snappedBase == 0) return;
    size_t at = 0;
    for (uint32_t slot = 1; slot <= kPresetSlotsRead; ++slot) {
        at = reply.find(kPresetItem, at);
        if (at == std::string_view::npos) return;
        at += kPresetItem.size();
        // The factor right after "ei", parsed from a bounded copy.
        char number[32];
        size_t n = 0;
        while (at + n < reply.size() && n + 1 < sizeof number &&
               ((reply[at + n] >= '0' && reply[at + n] <= '9') || reply[at + n] == '.')) {
            number[n] = reply[at + n];
            ++n;
        }
        number[n] = 0;
        at += n;
        // An item without a usable factor ends the presets.
        const uint32_t product = ScaledIndex(snappedBase, plat::ParseDouble(number));
        if (product == 0) return;
        const uint32_t value = SnapExposureIndex(product);
        // The text: after the first blank past the number, up to the next quote.
        const size_t quote = reply.find('"', at);
        const size_t blank = reply.find(' ', at);
        std::string_view text;
        if (blank != std::string_view::npos && (quote == std::string_view::npos || blank < quote)) {
            const size_t from = blank + 1;
            text = reply.substr(from, (quote == std::string_view::npos ? reply.size() : quote) - from);
        }
        if (text.size() > kEiPresetTextSize - 1) text = text.substr(0, kEiPresetTextSize - 1);
        slots[slot].value = value;
        // A reply cut right after the factor leaves no text to copy.
        if (!text.empty()) std::memcpy(slots[slot].text, text.data(), text.size());
        slots[slot].text[text.size()] = 0;
        if (quote == std::string_view::npos) return;
        at = quote;
    }
}

void ReadEiPresets(uint32_t cn) {
    if (cn >= kMaxCameras) return;
    CameraRecord& r = CP[cn];
    if (!QvfIsQv16Camera(r.CamVer)) return;
    uint32_t base = 0;
    // A camera that does not answer keeps no base, so no presets are made up
    // from a base it never reported.
    if (ReadUint(cn, &base, "info.baseei") != 0) base = 0;
    r.EiPresets[0].value = base ? SnapExposureIndex(base) : 0;

    static thread_local char reply[kCmdBufferSize];
    plat::Format(reply, sizeof reply, "get preset");
    LogErr(WriteCmdGRTimeOut(cn, reply, AdjustCmdTimeOut(cn, 0)), "WriteCmdGR");
    reply[sizeof reply - 1] = 0;
    std::string_view text(reply);
    if (r.CamVer == kQv16_4001CamVer && !HasPresetItem(text)) text = kBuiltInPresetReply;
    ParseEiPresets(r.EiPresets[0].value, text, r.EiPresets);
}
