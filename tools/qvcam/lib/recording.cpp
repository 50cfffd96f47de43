// Recording into the emulated camera's memory: partitions, cine states,
// arming, triggers, deleting and video playback (see recording.h).
#include "recording.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "extensions.h"
#include "wire.h"

namespace qvcam::detail {
namespace {

constexpr uint64_t kLenUnit = 1048576;   // "c%d.len" counts the memory in units of kernsz / 2^20

Reply Text(std::string text) {
    Reply r;
    r.text = std::move(text) + std::string(kCrLf);
    return r;
}
Reply Ok() { return Text("Ok!"); }
Reply Changed(Reply r) {
    r.changesParams = true;
    return r;
}

std::string CineKey(uint32_t cine) { return "c" + std::to_string(cine); }

struct CineFlags {
    bool stored = false, triggered = false, active = false, def = false;
};

CineFlags FlagsOf(const Model& m, uint32_t cine) {
    CineFlags f;
    for (const std::string& word : Tokens(m.Get(CineKey(cine) + ".state").value_or(""))) {
        f.stored = f.stored || word == "STR";
        f.triggered = f.triggered || word == "TRG";
        f.active = f.active || word == "ACT";
        f.def = f.def || word == "DEF";
    }
    return f;
}

void WriteFlags(Model& m, uint32_t cine, const CineFlags& f) {
    std::string text = "{";
    if (f.stored) text += "STR ";
    if (f.triggered) text += "TRG ";
    if (f.active) text += "ACT ";
    if (f.def) text += "DEF ";
    m.Set(CineKey(cine) + ".state", text == "{" ? "{ }" : text + "}");
}

// The partition being recorded, 0 when none is armed.
uint32_t ArmedCine(const Model& m) {
    for (uint32_t c = 1; c <= m.Partitions(); ++c)
        if (FlagsOf(m, c).active) return c;
    return 0;
}

// Arms one partition (or the preview cine 0): recording into it begins, so
// whatever it held is gone.
void Arm(Model& m, uint32_t cine) {
    for (uint32_t c = 0; c <= m.Partitions(); ++c) {
        CineFlags f = FlagsOf(m, c);
        if (f.active && c != cine) {
            f.active = false;
            WriteFlags(m, c, f);
        }
    }
    const CineFlags before = FlagsOf(m, cine);
    if (cine >= 1) m.DeleteCine(cine);
    CineFlags f;
    f.active = true;
    f.def = before.def;
    WriteFlags(m, cine, f);
}

// The first partition without a stored cine from `from`, wrapping from the
// last to 1; 0 when every one holds a cine.
uint32_t NextFree(const Model& m, uint32_t from) {
    const uint32_t n = m.Partitions();
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t c = (from - 1 + i) % n + 1;
        if (!FlagsOf(m, c).stored) return c;
    }
    return 0;
}

std::string Hex(uint64_t v) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), kDigits[v & 15]);
        v >>= 4;
    } while (v);
    return out;
}

// Partitions of the given sizes (in the unit of "info.cinemem"), counted
// as the camera takes them when a test made it take more or fewer.
bool MakePartitions(CameraState& s, std::vector<uint64_t> sizes) {
    const int surplus = s.Ext<RecordingState>().partitionSurplus;
    const long long wanted = static_cast<long long>(sizes.size()) + surplus;
    const uint32_t n = static_cast<uint32_t>(std::clamp<long long>(wanted, 1, s.model.MaxCines() - 1));
    sizes.resize(n, sizes.empty() ? 0 : sizes.back());
    if (!s.model.Partition(n)) return false;
    const uint64_t kern = static_cast<uint64_t>(std::max<int64_t>(1, s.model.Int("info.kernsz", 128)));
    for (uint32_t c = 1; c <= n; ++c) s.model.Set(CineKey(c) + ".len", Hex(sizes[c - 1] * kLenUnit / kern));
    return true;
}

uint64_t CineMemory(const CameraState& s) { return static_cast<uint64_t>(std::max<int64_t>(0, s.model.Int("info.cinemem"))); }

// "cstats": the state words of every partition, and the first one past
// them marked INV.
Reply CineStats(CameraState& s, Session&, std::string_view) { return Text(s.model.CineStates()); }

// "partition N": N equal partitions (Qv16 generation); partition 1 is armed.
Reply PartitionCmd(CameraState& s, Session&, std::string_view args) {
    const auto tokens = Tokens(args);
    if (tokens.empty()) return Text("ERR: syntax");
    const long n = std::strtol(tokens[0].c_str(), nullptr, 10);
    if (n < 1 || static_cast<unsigned long>(n) >= s.model.MaxCines()) return Text("ERR: partition count");
    const uint64_t each = CineMemory(s) / static_cast<uint64_t>(n);
    if (!MakePartitions(s, std::vector<uint64_t>(static_cast<size_t>(n), each))) return Text("ERR: partition count");
    return Changed(Ok());
}

// "alloc {s1,s2,...}": one partition per size (older generations); no
// size at all is one partition of the whole memory.
Reply Alloc(CameraState& s, Session&, std::string_view args) {
    std::vector<uint64_t> sizes;
    uint64_t total = 0;
    for (const std::string& token : Tokens(args)) {
        char* end = nullptr;
        const unsigned long long v = std::strtoull(token.c_str(), &end, 10);
        if (end == token.c_str() || *end != 0 || token[0] == '-') return Text("ERR: syntax");
        sizes.push_back(v);
        total += v;
        if (sizes.size() >= s.model.MaxCines()) return Text("ERR: partition count");
    }
    if (sizes.empty()) sizes.push_back(CineMemory(s));
    if (total > CineMemory(s)) return Text("ERR: memory size");
    if (!MakePartitions(s, sizes)) return Text("ERR: partition count");
    return Changed(Ok());
}

// "del {cine: N}": the cine's images go; an armed partition stays armed.
Reply Delete(CameraState& s, Session&, std::string_view args) {
    auto cine = IntAfter(Tokens(args), "cine");
    if (!cine || *cine < 1 || *cine > s.model.Partitions()) return Text("ERR: no cine");
    const uint32_t c = static_cast<uint32_t>(*cine);
    const CineFlags before = FlagsOf(s.model, c);
    s.model.DeleteCine(c);
    CineFlags f;
    f.active = before.active;
    f.def = before.def;
    WriteFlags(s.model, c, f);
    return Changed(Ok());
}

// "rec {cine: N}" arms partition N; "rec" the first partition without a
// stored cine.
Reply Record(CameraState& s, Session&, std::string_view args) {
    const auto tokens = Tokens(args);
    uint32_t target = 0;
    if (tokens.empty()) {
        target = NextFree(s.model, 1);
        if (target == 0) return Text("ERR: memory full");
    } else {
        auto cine = IntAfter(tokens, "cine");
        if (!cine) return Text("ERR: syntax");
        if (*cine < 0 || *cine > s.model.Partitions()) return Text("ERR: no cine");
        target = static_cast<uint32_t>(*cine);
    }
    Arm(s.model, target);
    return Changed(Ok());
}

// "trig": the armed partition holds its recording; the next free one is
// armed. A camera that records nothing ignores the trigger.
Reply Trigger(CameraState& s, Session&, std::string_view) {
    Model& m = s.model;
    const uint32_t a = ArmedCine(m);
    if (a == 0) return Ok();
    const std::string key = CineKey(a) + ".";
    const int64_t images = std::max<int64_t>(1, m.Int("defc.frcount", 1000));
    const int64_t post = m.Int(key + "ptframes", 100);
    m.Set(key + "frcount", std::to_string(images));
    m.Set(key + "firstfr", std::to_string(post - images));
    m.Set(key + "lastfr", std::to_string(post - 1));
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    m.Set(key + "trigtime.secs", std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count()));
    CineFlags f = FlagsOf(m, a);
    f.stored = f.triggered = true;
    f.active = false;
    WriteFlags(m, a, f);
    const uint32_t next = NextFree(m, a % m.Partitions() + 1);
    if (next != 0) Arm(m, next);
    return Changed(Ok());
}

// "rtorec {cine: N}" and "rtotrig": the source camera of a multi-head
// system arms and releases its units; it only acknowledges here.
Reply RtoRecord(CameraState& s, Session&, std::string_view args) {
    auto cine = IntAfter(Tokens(args), "cine");
    if (!cine) return Text("ERR: syntax");
    s.Ext<RecordingState>().lastRtoRec = *cine;
    return Ok();
}

Reply RtoTrigger(CameraState& s, Session&, std::string_view) {
    ++s.Ext<RecordingState>().rtoTriggers;
    return Ok();
}

// "vplay {cine:C,firstframe:F,lastframe:L[,from:mag]}": the video output
// plays the range of a stored cine (or of a cine in the magazine) and shows
// its first image.
Reply VideoPlay(CameraState& s, Session&, std::string_view args) {
    const auto tokens = Tokens(args);
    auto cine = IntAfter(tokens, "cine");
    auto first = IntAfter(tokens, "firstframe");
    auto last = IntAfter(tokens, "lastframe");
    const bool magazine = TokenAfter(tokens, "from").value_or("") == "mag";
    if (!cine || !first || !last) return Text("ERR: syntax");
    long long shown = *first;
    if (!magazine) {
        if (*cine < 1 || *cine > s.model.Partitions() || !s.model.Stored(static_cast<int>(*cine)))
            return Text("ERR: no cine");
        const std::string key = CineKey(static_cast<uint32_t>(*cine)) + ".";
        shown = std::clamp<long long>(shown, s.model.Int(key + "firstfr", 0), s.model.Int(key + "lastfr", 0));
    }
    s.model.Set("video.play.live", "0");
    s.model.Set("video.play.cine", std::to_string(*cine));
    s.model.Set("video.play.mag", magazine ? "1" : "0");
    s.model.Set("video.play.fn", std::to_string(shown));
    return Ok();
}

constexpr CommandRow kRecordingCommands[] = {
    {"cstats", CineStats}, {"partition", PartitionCmd}, {"alloc", Alloc},     {"del", Delete},
    {"rec", Record},       {"rtorec", RtoRecord},       {"trig", Trigger},    {"rtotrig", RtoTrigger},
    {"vplay", VideoPlay},
};

// What the video output shows before any playback.
constexpr VarRow kPlaybackRows[] = {
    {"video.play.fn", "0"},
};

const bool kRegistered = (AddCommands(kRecordingCommands), AddStockVars(nullptr, kPlaybackRows), true);

}  // namespace

}  // namespace qvcam::detail
