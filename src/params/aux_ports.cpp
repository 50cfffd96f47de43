// Aux ports: the camera's port descriptors, their signal names, and the
// port selectors QvGet1, QvSet1 and QvGet2.
#include "params/aux_ports.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "diag/debug_log.h"
#include "params/selectors.h"
#include "platform/format.h"
#include "core/camera_record.h"
#include "core/text_copy.h"
#include "transport/camera_vars.h"

namespace {

constexpr uint32_t kSelModeCount = 10001;
constexpr uint32_t kSelPortMode = 10002;
constexpr uint32_t kSelPulse = 10003;
constexpr uint32_t kSelProgrammable = 10004;
constexpr uint32_t kSelSignalName = 20001;
constexpr uint32_t kSelSignalDisplayName = 20002;
constexpr uint32_t kDescriptorSize = sizeof(CameraRecord::PortDescriptor[0]);
constexpr size_t kPulseTextSize = 256;

// Pulse settings of the simulated cameras' ports. They are not part of the
// record, so they stay with the camera number when a pool build moves
// records; a simulated pool starts with its ports cleared anyway.
struct SimPulse {
    uint32_t invert, falling;
    double delay, width, filter;
};
SimPulse SimAuxPulse[kMaxCameras][kMaxPorts];

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A terminated copy of descriptor i of the record (empty out of range).
void DescriptorCopy(uint32_t cn, uint32_t i, char (&out)[kDescriptorSize + 1]) {
    out[0] = 0;
    if (cn >= kMaxCameras || i >= kMaxPorts) return;
    const char* d = CP[cn].PortDescriptor[i];
    size_t len = strnlen(d, kDescriptorSize);
    std::memcpy(out, d, len);
    out[len] = 0;
}

// Port count of the record, bounded by the slots a record has.
uint32_t PortCountOf(uint32_t cn) { return std::min(CP[cn].PortCount, kMaxPorts); }

// Replaces the first occurrence of `from` with `to`.
void ReplaceFirst(std::string& s, std::string_view from, std::string_view to) {
    size_t at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
}

// The first occurrence of `word` ends the text.
bool FirstAtEnd(const std::string& s, std::string_view word) {
    size_t at = s.find(word);
    return at != std::string::npos && at + word.size() == s.size();
}

// The number that follows the first occurrence of a word, times 1e-6 (0 when
// the word is missing).
double MicrosAfter(const char* text, const char* word) {
    const char* at = std::strstr(text, word);
    if (!at) return 0.0;
    return plat::ParseDouble(at + std::strlen(word)) * 1e-6;
}

ErrCode PortGuard(uint32_t cn, uint32_t port) {
    if (port == 0 || port > PortCountOf(cn)) return qv::kPortNotAvailable;
    return 0;
}

}  // namespace

// ---- descriptor readers ----------------------------------------------------

const char* NextWord(const char* text, char* out) {
    if (!text) return nullptr;
    while (IsBlank(*text)) ++text;
    const char* end = text;
    while (*end && !IsBlank(*end)) ++end;
    if (out) {
        size_t len = std::min<size_t>(static_cast<size_t>(end - text), kPortWordSize - 1);
        std::memcpy(out, text, len);
        out[len] = 0;
    }
    return *end ? end : nullptr;
}

uint32_t GetPortSignalCount(uint32_t cn, uint32_t i) {
    char d[kDescriptorSize + 1];
    DescriptorCopy(cn, i, d);
    uint32_t words = 0;
    char w[kPortWordSize];
    for (const char* p = d; p;) {
        p = NextWord(p, w);
        if (w[0]) ++words;
    }
    return words < 3 ? 0 : words - 2;
}

uint32_t GetPortNumber(uint32_t cn, uint32_t i) {
    char d[kDescriptorSize + 1];
    DescriptorCopy(cn, i, d);
    char w[kPortWordSize] = "";
    const char* p = NextWord(d, nullptr);
    if (!p) return 0;
    NextWord(p, w);
    return static_cast<uint32_t>(std::atoi(w));
}

void GetPortSignalName(uint32_t cn, uint32_t i, uint32_t n, char* out) {
    if (!out) return;
    char d[kDescriptorSize + 1];
    DescriptorCopy(cn, i, d);
    const char* p = NextWord(NextWord(d, nullptr), nullptr);   // past type and number
    char w[kPortWordSize];
    for (uint32_t k = 0; k <= n && p; ++k) {
        p = NextWord(p, w);
        if (w[0]) std::memcpy(out, w, std::strlen(w) + 1);
    }
}

uint32_t IsModeAvailable(uint32_t n, const char* text) {
    if (!text) return 0;
    char w[kPortWordSize];
    const char* p = text;
    for (uint32_t k = 0;; ++k) {
        if (!p) return 0;
        p = NextWord(p, w);
        if (!w[0]) return 0;
        if (k == n) break;
    }
    for (char* c = w; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    return std::strstr(w, "NA") ? 0 : 1;
}

void SignalDisplayName(char* text) {
    if (!text) return;
    std::string s(text, strnlen(text, kPortWordSize - 1));
    if (FirstAtEnd(s, "out")) s.resize(s.size() - 3);
    ReplaceFirst(s, "memgate", "Memory Gate");
    if (FirstAtEnd(s, "trig")) s.replace(s.size() - 4, 4, "trigger");
    if (FirstAtEnd(s, "trigin")) s.replace(s.size() - 6, 6, "triggerin");
    if (FirstAtEnd(s, "in")) s.replace(s.size() - 2, 2, " In");
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    if (s.rfind("Core_", 0) == 0) {
        s[4] = ' ';
        if (s.size() > 5) s[5] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[5])));
    }
    if (s.find("Fsync") != std::string::npos) {
        ReplaceFirst(s, "Fsync", "Frame Sync");
        if (FirstAtEnd(s, "Syncio")) s = "Frame Sync I/O";
    } else {
        struct Whole {
            std::string_view word, name;
        };
        static constexpr Whole kWholeNames[] = {
            {"Mstrobe", "Multi-Strobe"}, {"Tc", "Time Code"}, {"Tc In", "Time Code In"},
            {"Swtrigger", "Software Trigger"}};
        for (const Whole& w : kWholeNames)
            if (FirstAtEnd(s, w.word)) {
                s = w.name;
                break;
            }
    }
    CopyBounded(text, kPortWordSize, s);
}

void ParsePortDescriptors(uint32_t cn) {
    if (cn >= kMaxCameras) return;
    CameraRecord& r = CP[cn];
    for (uint32_t i = 0; i < kMaxPorts; ++i) {
        r.PortNumber[i] = GetPortNumber(cn, i);
        r.PortSignalCount[i] = GetPortSignalCount(cn, i);
    }
}

// ---- pulse text ----------------------------------------------------------------

void FormatAuxPulse(const AuxPulse& pulse, char* text, size_t size) {
    if (!text || size == 0) return;
    std::string s;
    if (pulse.Invert) s += "invert ";
    if (pulse.Falling) s += "falling ";
    s += plat::FormatString("delay %f ", pulse.Delay * 1e6);
    if (pulse.Width != 0) s += plat::FormatString("width %f ", pulse.Width * 1e6);
    s += plat::FormatString("filter %f ", pulse.Filter * 1e6);
    CopyBounded(text, size, s);
}

void ParseAuxPulse(const char* text, bool parseAll, AuxPulse* pulse) {
    if (!text || !pulse) return;
    pulse->Falling = std::strstr(text, "falling") ? 1 : 0;
    pulse->Width = MicrosAfter(text, "width");
    if (!parseAll) return;
    pulse->Invert = std::strstr(text, "invert") ? 1 : 0;
    pulse->Delay = MicrosAfter(text, "delay");
    pulse->Filter = MicrosAfter(text, "filter");
}

// ---- port selectors -------------------------------------------------------------

QVAPI ErrCode QvGet1(uint32_t CN, uint32_t Sel, uint32_t Port, void* pVal) {
    if (DebOn(16)) Debprintf("\nQvGet1 Sel: %d Sel1: %d CN: %d pVal:0x%p", Sel, Port, CN, pVal);
    if (!pVal) return LogErr(qv::kNullPointer, "QvGet1");
    if (ErrCode st = CheckCN(CN)) return LogErr(st, "QvGet1");
    if (ErrCode st = PortGuard(CN, Port)) return LogErr(st, "QvGet1");
    CameraRecord& r = CP[CN];
    const uint32_t p = Port - 1;
    const uint32_t kind = r.CameraKind;
    ErrCode status = 0;
    char name[32];
    switch (Sel) {
        case kSelModeCount:
            *static_cast<uint32_t*>(pVal) = r.PortSignalCount[p];
            break;
        case kSelPortMode:
            if (kind == kKindSimulated) {
                *static_cast<uint32_t*>(pVal) = static_cast<uint32_t>(r.Sim.selValues[kSimAuxMode + p]);
            } else if (IsNetworkKind(kind)) {
                if (kind == kKindEthernet && r.PortNumber[p] == 0) return LogErr(qv::kPortNotProgrammable, "QvGet1");
                plat::Format(name, sizeof name, "cam.aux%dmode", static_cast<int>(r.PortNumber[p]));
                status = ReadInt(CN, static_cast<int32_t*>(pVal), name);
            }
            break;
        case kSelPulse: {
            auto* pulse = static_cast<AuxPulse*>(pVal);
            if (kind == kKindSimulated) {
                const SimPulse& s = SimAuxPulse[CN][p];
                pulse->Invert = s.invert;
                pulse->Falling = s.falling;
                pulse->Delay = s.delay;
                pulse->Width = s.width;
                pulse->Filter = s.filter;
            } else if (IsNetworkKind(kind)) {
                if (kind == kKindEthernet && r.PortNumber[p] == 0) return LogErr(qv::kPortNotProgrammable, "QvGet1");
                pulse->Invert = pulse->Falling = 0;
                pulse->Delay = pulse->Width = pulse->Filter = 0.0;
                char text[kPulseTextSize];
                plat::Format(name, sizeof name, "cam.aux%dpp", static_cast<int>(r.PortNumber[p]));
                status = ReadString(CN, text, sizeof text, name);
                if (status == 0) ParseAuxPulse(text, kind == kKindEthernet, pulse);
            }
            break;
        }
        case kSelProgrammable:
            *static_cast<uint32_t*>(pVal) = kind == kKindStreamer ? 3 : (r.PortSignalCount[p] > 1 ? 1 : 0);
            break;
        default:
            break;
    }
    return LogErr(status, "QvGet1");
}

QVAPI ErrCode QvSet1(uint32_t CN, uint32_t Sel, uint32_t Port, void* pVal) {
    if (DebOn(16)) Debprintf("\nQvSet1 Sel: %d Sel1: %d CN: %d pVal:0x%p", Sel, Port, CN, pVal);
    if (!pVal) return LogErr(qv::kNullPointer, "QvSet1");
    if (ErrCode st = CheckCN(CN)) return LogErr(st, "QvSet1");
    if (DebOn(16)) Debprintf(" Val: %d", *static_cast<const int32_t*>(pVal));
    if (ErrCode st = PortGuard(CN, Port)) return LogErr(st, "QvSet1");
    CameraRecord& r = CP[CN];
    const uint32_t p = Port - 1;
    const uint32_t kind = r.CameraKind;
    if (kind == kKindEthernet && r.PortNumber[p] == 0) return LogErr(qv::kPortNotProgrammable, "QvSet1");
    if (Sel != kSelPortMode && Sel != kSelPulse) return 0;

    ErrCode status = 0;
    char name[32];
    if (Sel == kSelPortMode) {
        const uint32_t mode = *static_cast<const uint32_t*>(pVal);
        if (kind == kKindSimulated) {
            r.Sim.selValues[kSimAuxMode + p] = static_cast<int32_t>(mode);
        } else if (IsNetworkKind(kind)) {
            char text[16];
            plat::Format(text, sizeof text, "%d", static_cast<int>(mode));
            plat::Format(name, sizeof name, "cam.aux%dmode", static_cast<int>(r.PortNumber[p]));
            status = LogErr(WriteText(CN, text, name), "WriteInt");
        }
    } else {
        const auto* pulse = static_cast<const AuxPulse*>(pVal);
        if (kind == kKindSimulated) {
            SimAuxPulse[CN][p] = SimPulse{pulse->Invert, pulse->Falling, pulse->Delay, pulse->Width, pulse->Filter};
        } else if (IsNetworkKind(kind)) {
            char text[kPulseTextSize];
            FormatAuxPulse(*pulse, text, sizeof text);
            plat::Format(name, sizeof name, "cam.aux%dpp", static_cast<int>(r.PortNumber[p]));
            status = WriteString(CN, text, name);
        }
    }
    return LogErr(JoinReadBack(status, QvGet1(CN, Sel, Port, pVal)), "QvSet1");
}

QVAPI ErrCode QvGet2(uint32_t CN, uint32_t Sel, uint32_t Port, uint32_t Mode, char* pText) {
    if (DebOn(16))
        Debprintf("\nQvGet2 Sel: %d Sel1: %d Sel2: %d CN: %d pVal:0x%p", Sel, Port, Mode, CN,
                  static_cast<void*>(pText));
    if (!pText) return LogErr(qv::kNullPointer, "QvGet2");
    if (ErrCode st = CheckCN(CN)) return LogErr(st, "QvGet2");
    if (ErrCode st = PortGuard(CN, Port)) return LogErr(st, "QvGet2");
    const uint32_t p = Port - 1;
    if (Mode >= CP[CN].PortSignalCount[p]) return LogErr(qv::kSignalNotAvailable, "QvGet2");
    pText[0] = 0;
    if (Sel == kSelSignalName || Sel == kSelSignalDisplayName) {
        char word[kPortWordSize] = "";
        GetPortSignalName(CN, p, Mode, word);
        if (Sel == kSelSignalDisplayName) SignalDisplayName(word);
        std::memcpy(pText, word, std::strlen(word) + 1);
    }
    return 0;
}

void ClearSimAuxPulses(uint32_t cn) {
    if (cn < kMaxCameras) std::memset(SimAuxPulse[cn], 0, sizeof SimAuxPulse[cn]);
}
