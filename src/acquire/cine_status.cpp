// The state of every cine of a camera, the "cstats" reply, the DEF word of a
// cine's state, the live cine handle and image ranges.
#include "acquire/cine_status.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "QvFile.h"
#include "acquire/cine_records.h"
#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "params/cine_params.h"
#include "params/models.h"
#include "platform/format.h"
#include "transport/command_channel.h"
#include "transport/firewire_registers.h"

namespace {

// Separators of the camera's structured replies.
constexpr std::string_view kSeparators = " ,:{}\t\r\n\\";

bool IsSeparator(char c) { return kSeparators.find(c) != std::string_view::npos; }

std::string_view NextToken(std::string_view& rest) {
    const size_t b = rest.find_first_not_of(kSeparators);
    if (b == std::string_view::npos) {
        rest = {};
        return {};
    }
    size_t e = rest.find_first_of(kSeparators, b);
    if (e == std::string_view::npos) e = rest.size();
    const std::string_view token = rest.substr(b, e - b);
    rest = rest.substr(e);
    return token;
}

// A cine token is "c" and digits only ("c" alone names cine 0); a number too
// large for 32 bits counts as the largest one.
bool CineToken(std::string_view token, uint32_t* number) {
    if (token.empty() || token[0] != 'c') return false;
    uint64_t n = 0;
    for (char ch : token.substr(1)) {
        if (ch < '0' || ch > '9') return false;
        n = std::min<uint64_t>(n * 10 + static_cast<uint64_t>(ch - '0'), UINT32_MAX);
    }
    *number = static_cast<uint32_t>(n);
    return true;
}

// Where the word DEF stands in a state text (not the letters inside a longer
// word), or npos.
size_t FindDefWord(std::string_view text) {
    for (size_t at = text.find("DEF"); at != std::string_view::npos; at = text.find("DEF", at + 1)) {
        const bool left = at == 0 || IsSeparator(text[at - 1]);
        const bool right = at + 3 >= text.size() || IsSeparator(text[at + 3]);
        if (left && right) return at;
    }
    return std::string_view::npos;
}

void ClearStates(CineStatus* states, uint32_t n) { std::memset(states, 0, sizeof(CineStatus) * n); }

// ---- cine states by interface kind ----

ErrCode SimStates(uint32_t cn, CineStatus* states, uint32_t n) {
    uint32_t unit = 0;
    if (IsJ4Virtual(cn) && FirstUnit(cn, &unit)) {
        // The unit may see more cines than the virtual camera: read into its
        // own array and hand over what fits.
        std::vector<CineStatus> theirs(CineCountForCaller(unit));
        const ErrCode status = QvGetCineStatus(unit, theirs.data());
        ClearStates(states, n);
        std::memcpy(states, theirs.data(), sizeof(CineStatus) * std::min<size_t>(n, theirs.size()));
        return status;
    }
    const CameraRecord& r = CP[cn];
    ClearStates(states, n);
    if (r.ActiveCineSim < n) states[r.ActiveCineSim].Active = 1;
    for (uint32_t c = 1; c <= PartitionsInView(cn); ++c) {
        states[c].Stored = CineRecorded(cn, c);
        states[c].Triggered = states[c].Stored;
    }
    LogSimCines("QvGetCineStatus", cn);
    return qv::kSimulated;
}

// The status register tells only whether the one cine is stored and
// triggered; once a stored cine was found, the ring it lies in is read.
ErrCode FwStates(uint32_t cn, CineStatus* states, uint32_t n) {
    CameraRecord& r = CP[cn];
    ClearStates(states, n);
    ErrCode status = 0;
    uint32_t stored = 0, triggered = 0;
    if (r.AnyCineStored) {
        stored = triggered = 1;
    } else {
        uint32_t reg = 0;
        if (ErrCode st = ReadRegister(cn, kFwRegCineStatus, &reg)) {
            status = st;
        } else {
            stored = reg & 1u;
            triggered = (reg >> 1) & 1u;
        }
        if (stored) {
            r.AnyCineStored = 1;
            triggered = 1;
            if (AcquiParams* block = CineBlock(cn, 1)) {
                // Read into a copy: the read may take the record's own block as its source.
                auto read = std::make_unique<AcquiParams>(*block);
                if (ErrCode st = cvQvGetCineParams(cn, 1, read.get(), nullptr))
                    Merge(status, LogErr(st, "cvQvGetCineParameters"));
                else
                    *block = *read;
            }
            constexpr uint32_t kRing[4] = {kFwRegRingBase, kFwRegRingImages, kFwRegRingAddress, kFwRegRingImageBytes};
            for (uint32_t i = 0; i < 4; ++i) Merge(status, ReadRegister(cn, kRing[i], &r.FwImageRing[i]));
        }
    }
    if (n > 0) states[0] = {0, stored, 0};
    if (n > 1) states[1] = {stored, 1 - stored, triggered};
    return status;
}

// A camera that cannot be asked answers with the last state it gave.
ErrCode NetStates(uint32_t cn, CineStatus* states, uint32_t n) {
    CameraRecord& r = CP[cn];
    std::vector<char> buffer(kCmdBufferSize, 0);
    std::memcpy(buffer.data(), "cstats", 7);
    const ErrCode status = WriteCmdGR(cn, buffer.data());
    if (status < 0) {
        std::memcpy(states, r.CineStatusCache, sizeof(CineStatus) * n);
        return status;
    }
    ParseCineStatus(cn, std::string_view(buffer.data(), strnlen(buffer.data(), buffer.size())), states, nullptr);
    std::memcpy(r.CineStatusCache, states, sizeof(CineStatus) * n);
    // A cine restored from NVM stands in for RAM cine 1 until cine 1 is
    // deleted or recorded again.
    if (r.FlashRedirectCine > 0 && n > 1) {
        states[0] = {0, 1, 0};
        states[1] = {1, 0, 1};
    }
    return status;
}

ErrCode NoStates(uint32_t, CineStatus*, uint32_t) { return 0; }

// ---- the DEF word by interface kind ----

ErrCode SimSetDef(uint32_t, int32_t, bool) { return qv::kSimulated; }
ErrCode SimGetDef(uint32_t, int32_t, uint32_t* isDef) {
    *isDef = 0;
    return qv::kSimulated;
}
ErrCode FwSetDef(uint32_t, int32_t, bool) { return 0; }
ErrCode FwGetDef(uint32_t, int32_t, uint32_t* isDef) {
    *isDef = 1;
    return 0;
}

constexpr std::string_view kStatePrefix = "state :";

// "get c%d.state" into buffer; the state text that follows "state : ", or
// nothing for another reply.
ErrCode ReadState(uint32_t cn, int32_t cine, std::vector<char>& buffer, std::string_view* text, bool* isState) {
    plat::Format(buffer.data(), buffer.size(), "get c%d.state", cine);
    const ErrCode status = WriteCmdGR(cn, buffer.data());
    const std::string_view reply(buffer.data(), strnlen(buffer.data(), buffer.size()));
    *isState = reply.substr(0, kStatePrefix.size()) == kStatePrefix;
    // "state :" and the blank after it; a shorter reply holds an empty state.
    *text = reply.size() > kStatePrefix.size() + 1 ? reply.substr(kStatePrefix.size() + 1) : std::string_view{};
    // The line end is the reply's, not the state's: sent back it would
    // end the "set" early and follow it with an empty request.
    while (!text->empty() && (text->back() == '\r' || text->back() == '\n')) text->remove_suffix(1);
    return status;
}

ErrCode NetSetDef(uint32_t cn, int32_t cine, bool set) {
    std::vector<char> buffer(kCmdBufferSize, 0);
    std::string_view text;
    bool isState = false;
    ErrCode status = ReadState(cn, cine, buffer, &text, &isState);
    if (!isState) return status;
    std::string command = plat::FormatString("set c%d.state ", cine);
    if (set) {
        if (FindDefWord(text) != std::string_view::npos) return status;
        const size_t close = text.rfind('}');
        command.append(text.substr(0, close));
        command.append(" DEF }");
    } else {
        command.append(text);
        if (const size_t at = FindDefWord(command); at != std::string::npos) command.erase(at, 3);
    }
    Merge(status, WriteCommand(cn, command.c_str()));
    return status;
}

ErrCode NetGetDef(uint32_t cn, int32_t cine, uint32_t* isDef) {
    std::vector<char> buffer(kCmdBufferSize, 0);
    std::string_view text;
    bool isState = false;
    const ErrCode status = ReadState(cn, cine, buffer, &text, &isState);
    *isDef = 0xFFFFFFFFu;
    if (isState) *isDef = text.find("DEF") != std::string_view::npos ? 1 : 0;
    return status;
}

ErrCode NoSetDef(uint32_t, int32_t, bool) { return 0; }
ErrCode NoGetDef(uint32_t, int32_t, uint32_t*) { return 0; }

struct CineStateOps {
    bool knownKind;
    ErrCode (*read)(uint32_t cn, CineStatus* states, uint32_t n);
    ErrCode (*setDef)(uint32_t cn, int32_t cine, bool set);
    ErrCode (*getDef)(uint32_t cn, int32_t cine, uint32_t* isDef);
};

constexpr CineStateOps kStateOps[4] = {
    {true, SimStates, SimSetDef, SimGetDef},   // simulated
    {true, FwStates, FwSetDef, FwGetDef},      // FireWire
    {true, NetStates, NetSetDef, NetGetDef},   // Ethernet
    {true, NetStates, NetSetDef, NetGetDef},   // streamer
};
constexpr CineStateOps kNoStateOps = {false, NoStates, NoSetDef, NoGetDef};

const CineStateOps& StateOps(uint32_t cn) { return KindRow(kStateOps, kNoStateOps, cn); }

}  // namespace

void ParseCineStates(std::string_view reply, CineStatus* states, uint32_t entries, uint32_t* count) {
    ClearStates(states, entries);
    uint32_t most = 1, cine = 0;
    bool inCine = false;
    std::optional<uint32_t> ended;
    for (std::string_view token = NextToken(reply); !token.empty(); token = NextToken(reply)) {
        uint32_t n = 0;
        if (CineToken(token, &n)) {
            if (n >= entries) break;
            cine = n;
            most = std::max(most, n);
            states[n] = {};
            inCine = true;
            continue;
        }
        if (!inCine) continue;
        if (token == "INV") {
            ended = cine > 0 ? cine - 1 : 0;
            break;
        }
        if (token == "STR") states[cine].Stored = 1;
        if (token == "TRG") states[cine].Triggered = 1;
        if (token == "ACT") states[cine].Active = 1;
    }
    if (count) *count = ended.value_or(most);
}

ErrCode ParseCineStatus(uint32_t cn, std::string_view reply, CineStatus* states, uint32_t* count) {
    ParseCineStates(reply, states, CineCountForCaller(cn), count);
    return 0;
}

uint32_t FirstActiveCine(uint32_t cn, const CineStatus* states) {
    const uint32_t n = CineCountForCaller(cn);
    for (uint32_t c = 1; c < n; ++c)
        if (states[c].Active) return c;
    return 0;
}

std::vector<CineStatus> ReadAllCineStates(uint32_t cn, ErrCode* status) {
    std::vector<CineStatus> states(CineCountForCaller(cn));
    Merge(*status, QvGetCineStatus(cn, states.data()));
    return states;
}

uint32_t StoredCines(uint32_t cn, const std::vector<CineStatus>& states) {
    uint32_t stored = 0;
    const uint32_t last = std::min<uint32_t>(PartitionsInView(cn), static_cast<uint32_t>(states.size()) - 1);
    for (uint32_t c = 1; c <= last; ++c) stored += states[c].Stored ? 1 : 0;
    return stored;
}

QVAPI ErrCode QvGetCineStatus(uint32_t CN, CineStatus* states) {
    if (!states) return LogErr(qv::kNullPointer, "QvGetCineStatus");
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvGetCineStatus");
    const CineStateOps& ops = StateOps(CN);
    const uint32_t n = CineCountForCaller(CN);
    const ErrCode status = ops.read(CN, states, n);
    if (!ops.knownKind) return status;

    CameraRecord& r = CP[CN];
    const uint32_t last = PartitionsInView(CN);
    r.AnyCineStored = 0;
    for (uint32_t c = 1; c <= last; ++c)
        if (states[c].Stored) r.AnyCineStored = 1;
    if (DebOn(0)) {
        Debprintf("\nQvGetCineStatus return CN:%d (ActiveTriggeredStored), from preview:  ", static_cast<int>(CN));
        for (uint32_t c = 0; c <= last; ++c)
            Debprintf(" %d%d%d", static_cast<int>(states[c].Active), static_cast<int>(states[c].Triggered),
                      static_cast<int>(states[c].Stored));
    }
    return LogErr(status, "QvGetCineStatus");
}

QVAPI ErrCode QvSetDEFAttr(uint32_t CN, int32_t cine, int32_t set) {
    if (DebOn(0)) Debprintf("\nQvSetDEFAttr(%d, %d, %d)", static_cast<int>(CN), cine, set);
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvSetDEFAttr");
    if (cine >= FirstFlashCine()) return LogErr(qv::kImproperArg, "QvSetDEFAttr");
    return LogErr(StateOps(CN).setDef(CN, cine, set != 0), "QvSetDEFAttr");
}

QVAPI ErrCode QvGetDEFAttr(uint32_t CN, int32_t cine, uint32_t* isDef) {
    if (!isDef) return LogErr(qv::kNullPointer, "QvGetDEFAttr");
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvGetDEFAttr");
    if (cine >= FirstFlashCine()) return LogErr(qv::kImproperArg, "QvGetDEFAttr");
    return LogErr(StateOps(CN).getDef(CN, cine, isDef), "QvGetDEFAttr");
}

// The record's handle may have been destroyed behind it: the cine library
// says whether it still holds it, without the pointer being read.
QVAPI ErrCode QvfGetLiveCH(uint32_t CN, CINEHANDLE* out) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvfGetLiveCH");
    if (!out) return LogErr(qv::kNullPointer, "QvfGetLiveCH");
    const CINEHANDLE live = CP[CN].hLiveCine;
    if (DebOn(0))
        Debprintf("\nQvfGetLiveCH(CN = %d, pCH = 0x%p, hCLive = 0x%p", static_cast<int>(CN), static_cast<void*>(out),
                  live);
    *out = live;
    return LogErr(QvfIsCineHandle(live) ? qv::kOk : qv::kNotACineHandle, "QvfGetLiveCH");
}

// Last images in 64 bits: a range reaching past 2^31 - 1 keeps its end, and
// {INT_MIN, 0xFFFFFFFF} covers every image.
QVAPI ErrCode QvfIntersectRanges(ImageRange* a, const ImageRange* b) {
    if (!a || !b) return LogErr(qv::kNullPointer, "QvfIntersectRanges");
    const int64_t lastA = int64_t{a->First} + a->Cnt - 1;
    const int64_t lastB = int64_t{b->First} + b->Cnt - 1;
    if (lastA >= b->First && lastB >= a->First && a->Cnt != 0 && b->Cnt != 0) {
        const int64_t end = std::min(lastA, lastB);
        const int32_t first = std::max(a->First, b->First);
        const uint32_t count = static_cast<uint32_t>(end - first + 1);
        const bool whole = first == a->First && count == a->Cnt;
        *a = {first, count};
        return whole ? 1 : 0;
    }
    *a = {b->First, 0};
    return 0;
}
