/*
 * Parses a camera's text reply about one cine into an AcquiParams. ReadAPFields first fills the
 * structure from the settings, then walks the reply's keys and dispatches them through tables of
 * small readers, so a key the reply leaves out keeps its default. Values whose meaning depends on
 * other keys wait in ApReader until the last token, because the keys may come in a different
 * order. The Apply functions then settle them in a fixed sequence, some asking the camera for more
 * or writing to its record.
 */
#include "params/cine_fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <span>

#include "core/block_layout.h"
#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/library_options.h"
#include "core/model_numbers.h"
#include "core/text_copy.h"
#include "diag/debug_log.h"
#include "params/ae_level.h"
#include "params/capabilities.h"
#include "params/models.h"
#include "params/saturate.h"
#include "params/selector_tables.h"
#include "transport/camera_vars.h"

namespace {

constexpr uint32_t kSelRampForm = 8205;       // the camera takes a ramp (else a four-step profile)
constexpr uint32_t kSelCineComment = 4210;
constexpr uint32_t kSelWbRed = 5001;          // 5001-5003: red, green, blue gains (f32)
constexpr uint32_t kNameBytes = 256;
constexpr uint32_t kRampTextBytes = 256;
constexpr uint32_t kProfileSteps = 4;
constexpr uint32_t kFrpEntries = 16;
constexpr uint32_t kMaxRampPairs = 16;
constexpr int32_t kMaxFracMicroseconds = 999999;
// Stands for a reply without a head key. It matches none of the heads 1 to 3, and UnpadWidth
// ignores values below 1.
constexpr int32_t kNoHead = -2;

// Fixed-point gain with 1024 as 1.0, rounded to nearest: 1.5 becomes 1536.
uint32_t Scaled1024(double v) { return TruncU32(std::floor(v * 1024.0 + 0.5)); }

// What the reply says besides the structure's own fields, and the values
// that count only once the whole reply is known (a stored cine's white
// balance, colour filter and name hold whether the state came before or
// after them).
struct ApReader {
    // Working state of one ReadAPFields call. The optional members tell an absent key from a value
    // of 0, and the head, sizes and counts are combined only after parsing.
    uint32_t cn;
    int32_t cine;
    AcquiParams* ap;
    ReplyTokens tokens;
    // Set by ReadAPFields while a group's members are being visited; it decides which tokenizer
    // call Value makes.
    bool inGroup = false;

    uint32_t memBitDepth = 0;
    int32_t format = 0;
    bool def = false;
    std::optional<int32_t> firstFrame, lastFrame;
    int32_t head = kNoHead;
    int32_t aeWidth = 0, aeHeight = 0;
    uint32_t hwver = 0, swver = 0;
    std::optional<int32_t> cfa;
    std::optional<uint32_t> gains[4];   // red, green, blue, gain
    bool metaSeen = false;
    char name[kNameBytes] = {};
    int32_t profileCount[kProfileSteps] = {}, profileRate[kProfileSteps] = {}, profileExp[kProfileSteps] = {};
    uint32_t rampPairs = 0;
    int32_t rampCount[kMaxRampPairs] = {}, rampRate[kMaxRampPairs] = {};

    // Readers that serve both levels take their value through here, so the same function works at
    // the top level and inside a group.
    std::string_view Value() { return inGroup ? tokens.ValueInGroup() : tokens.Next(); }
    bool Int(int32_t* v) { return ScanInt(Value(), v); }
    bool Double(double* v) { return ScanDouble(Value(), v); }
};

// "%d" into a word of the structure (a negative number keeps its bits).
void IntInto(ApReader& r, uint32_t* field) {
    // The field is written only after a successful scan, so an unreadable value leaves the default
    // in place.
    int32_t v = 0;
    if (r.Int(&v)) *field = static_cast<uint32_t>(v);
}
void IntInto(ApReader& r, int32_t* field) { r.Int(field); }
void BitInto(ApReader& r, uint32_t bit) {
    int32_t v = 0;
    // Replaces one bit of AutoExposure and keeps the others; only the lowest bit of the value
    // counts. With a word of 5 and bit 2, a value of 1 gives 7 and a value of 0 leaves 5.
    if (r.Int(&v)) r.ap->AutoExposure = (r.ap->AutoExposure & ~bit) | ((static_cast<uint32_t>(v) & 1u) ? bit : 0u);
}
void RememberInt(ApReader& r, std::optional<int32_t>* slot) {
    int32_t v = 0;
    if (r.Int(&v)) *slot = v;
}

// ---- the top-level keys of a cine group ----

void ReadRes(ApReader& r) {
    // The three tokens are consumed before either number is scanned, so a bad number does not
    // shift the keys that follow.
    const std::string_view w = r.tokens.Next();
    r.tokens.Next();   // the separator word ("x")
    const std::string_view h = r.tokens.Next();
    int32_t v = 0;
    if (ScanInt(w, &v)) r.ap->Width = static_cast<uint32_t>(v);
    if (ScanInt(h, &v)) r.ap->Height = static_cast<uint32_t>(v);
}

void ReadRate(ApReader& r) {
    double v = 0;
    if (!r.Double(&v)) return;
    r.ap->FrameRateExact = v;
    r.ap->FrameRate = TruncU32(v + 0.5);
}

void ReadPtFrames(ApReader& r) { ScanUint(r.Value(), &r.ap->PTFrames); }

void ReadJ4TriggerPos(ApReader& r) {
    int32_t v = 0;
    if (!r.Int(&v)) return;
    // Negative cine numbers share slot 0. The slot is checked against both the caller's cine count
    // and the array's size before the record is written.
    const uint32_t index = static_cast<uint32_t>(std::max(r.cine, 0));
    if (int64_t{r.cine} >= int64_t{CineCountForCaller(r.cn)} || index >= kMaxCines) return;
    CP[r.cn].TriggerSlice[index] = v;
    if (DebOn(0))
        Debprintf("\nReadAPFields CN=%d Cine:%d CP[CN].TriggerSlice[NoNeg(Cine)] %d", r.cn, r.cine,
                  CP[r.cn].TriggerSlice[index]);
}

void ReadAutoExpMode(ApReader& r) {
    int32_t v = 0;
    // Bit 0 means enabled and the mode sits from bit 2 up: mode 0 gives 0, mode 1 gives 5 and mode
    // 2 gives 9. The whole word is replaced.
    if (r.Int(&v)) r.ap->AutoExposure = v == 0 ? 0 : (static_cast<uint32_t>(v) * 4) | 1u;
}

void ReadAutoExpComp(ApReader& r) {
    double v = 0;
    if (r.Double(&v)) r.ap->AutoExpLevel = AEV2ToV1Word(static_cast<float>(v));
}

// A ramp of (count, rate) pairs: each 'R', 'r', 'F' or 'f' is followed by
// "%d %d".
void ReadRamp(ApReader& r) {
    char text[kRampTextBytes];
    ReadQuotedValue(r.tokens, sizeof text, text);
    r.rampPairs = 0;
    // The scan moves on one character at a time; the digits of a pair are passed over because they
    // are not marker letters. A pair with an unreadable number is dropped, and pairs beyond the
    // sixteenth are ignored.
    for (const char* p = text; *p && r.rampPairs < kMaxRampPairs; ++p) {
        if (!std::strchr("RrFf", *p)) continue;
        ReplyTokens pair(p + 1);
        int32_t count = 0, rate = 0;
        if (!ScanInt(pair.Next(), &count) || !ScanInt(pair.Next(), &rate)) continue;
        r.rampCount[r.rampPairs] = count;
        r.rampRate[r.rampPairs] = rate;
        ++r.rampPairs;
    }
}

using ReadFn = void (*)(ApReader& r);
struct KeyRow {
    std::string_view key;
    ReadFn read;
};

// ---- the members of the groups ----

template <uint32_t Step, int Table>
void ProfileEntry(ApReader& r) {
    // Table picks counts (0), rates (1) or exposures (2), and Step the profile step, so one
    // template serves the twelve keys of the profile group.
    int32_t* tables[] = {r.profileCount, r.profileRate, r.profileExp};
    IntInto(r, &tables[Table][Step]);
}

void ReadTrigFraction(ApReader& r) {
    int32_t v = 0;
    if (!r.Int(&v)) return;
    if (CP[r.cn].CameraKind == kKindStreamer) {
        r.ap->TrigTime.fractions = static_cast<uint32_t>(v);
        return;
    }
    // Converts microseconds to units of 1/2^32 second: 500000 gives 2147483648, and 2147483651
    // with the two low bits set. The clamp to 999999 keeps the result below 2^32, so it fits the
    // word. Streamers send the fraction ready to store.
    const double us = std::clamp(v, 0, kMaxFracMicroseconds);
    r.ap->TrigTime.fractions = static_cast<uint32_t>(std::trunc(us / 1000000.0 * 4294967296.0 + 0.5)) | 3u;
}

template <int Word>
void GainWord(ApReader& r) {
    // Stores the word unscaled, while GainRatio scales a ratio by 1024 first. Both fill the same
    // slots, so if a reply carries both forms the later one counts.
    int32_t v = 0;
    if (r.Int(&v)) r.gains[Word] = static_cast<uint32_t>(v);
}
template <int Word>
void GainRatio(ApReader& r) {
    double v = 0;
    if (r.Double(&v)) r.gains[Word] = Scaled1024(v);
}

void ReadMetaName(ApReader& r) {
    r.metaSeen = true;
    ReadQuotedValue(r.tokens, sizeof r.name, r.name);
}

// The comment's line breaks travel as backslash-n.
void ReadMetaComment(ApReader& r) {
    char* c = r.ap->Description;
    ReadQuotedValue(r.tokens, sizeof r.ap->Description, c);
    // Two characters replace two, so the text keeps its length and can be changed in place; the
    // scan resumes after the new line break.
    for (char* p = c; (p = std::strstr(p, "\\n")) != nullptr; p += 2) {
        p[0] = '\r';
        p[1] = '\n';
    }
}

constexpr KeyRow kCamMembers[] = {
    {"syncimg", [](ApReader& r) { IntInto(r, &r.ap->SyncImaging); }},
    {"membpp", [](ApReader& r) { IntInto(r, &r.memBitDepth); }},
    {"aexpnolock", [](ApReader& r) { BitInto(r, 2); }},
};
// The width and height are held back because the structure stores edges: the far edges need the
// final left and top, which are not known until parsing ends.
constexpr KeyRow kAutoExpMembers[] = {
    {"enable", [](ApReader& r) { BitInto(r, 1); }},
    {"lockmode", [](ApReader& r) { BitInto(r, 2); }},
    {"axlevel", [](ApReader& r) { IntInto(r, &r.ap->AutoExpLevel); }},
    {"x", [](ApReader& r) { IntInto(r, &r.ap->AutoExpRect[0]); }},
    {"y", [](ApReader& r) { IntInto(r, &r.ap->AutoExpRect[1]); }},
    {"w", [](ApReader& r) { IntInto(r, &r.aeWidth); }},
    {"h", [](ApReader& r) { IntInto(r, &r.aeHeight); }},
    {"head", [](ApReader& r) { IntInto(r, &r.head); }},
};
constexpr KeyRow kTrigTimeMembers[] = {
    {"secs", [](ApReader& r) { IntInto(r, &r.ap->TrigTime.seconds); }},
    {"frac", ReadTrigFraction},
};
constexpr KeyRow kProfileMembers[] = {
    {"p0cnt", ProfileEntry<0, 0>}, {"p1cnt", ProfileEntry<1, 0>}, {"p2cnt", ProfileEntry<2, 0>},
    {"p3cnt", ProfileEntry<3, 0>}, {"p0rate", ProfileEntry<0, 1>}, {"p1rate", ProfileEntry<1, 1>},
    {"p2rate", ProfileEntry<2, 1>}, {"p3rate", ProfileEntry<3, 1>}, {"p0exp", ProfileEntry<0, 2>},
    {"p1exp", ProfileEntry<1, 2>}, {"p2exp", ProfileEntry<2, 2>}, {"p3exp", ProfileEntry<3, 2>},
};
constexpr KeyRow kAdjMembers[] = {
    {"red", GainWord<0>},    {"green", GainWord<1>}, {"blue", GainWord<2>},
    {"wbred", GainRatio<0>}, {"wbblue", GainRatio<2>}, {"gain", GainWord<3>},
};
constexpr KeyRow kInfoMembers[] = {
    {"cfa", [](ApReader& r) { RememberInt(r, &r.cfa); }},
    {"hwver", [](ApReader& r) { IntInto(r, &r.hwver); }},
    {"swver", [](ApReader& r) { IntInto(r, &r.swver); }},
};
constexpr KeyRow kMetaMembers[] = {
    {"name", ReadMetaName},
    {"comment", ReadMetaComment},
};

// Ties a group's name to the table of its members, so the same member name, such as x or name, has
// a meaning only within its group.
struct GroupRow {
    std::string_view key;
    std::span<const KeyRow> members;
};
constexpr GroupRow kGroups[] = {
    {"cam", kCamMembers},   {"autoexp", kAutoExpMembers}, {"trigtime", kTrigTimeMembers},
    {"profile", kProfileMembers}, {"adj", kAdjMembers}, {"info", kInfoMembers},
    {"meta", kMetaMembers},
};

// The keys of a cine group, in the order the camera documents them.
constexpr KeyRow kKeys[] = {
    {"res", ReadRes},
    {"rate", ReadRate},
    {"exp", [](ApReader& r) { IntInto(r, &r.ap->Exposure); }},
    {"edrexp", [](ApReader& r) { IntInto(r, &r.ap->EDRExposure); }},
    {"frdelay", [](ApReader& r) { IntInto(r, &r.ap->FrameDelay); }},
    {"ptframes", ReadPtFrames},
    {"frcount", [](ApReader& r) { IntInto(r, &r.ap->RecordedCount); }},
    {"firstfr", [](ApReader& r) { RememberInt(r, &r.firstFrame); }},
    {"lastfr", [](ApReader& r) { RememberInt(r, &r.lastFrame); }},
    {"j4trigpos", ReadJ4TriggerPos},
    {"decimation", [](ApReader& r) { IntInto(r, &r.ap->Decimation); }},
    {"format", [](ApReader& r) { IntInto(r, &r.format); }},
    {"DEF", [](ApReader& r) { r.def = true; }},
    {"STR", [](ApReader& r) { r.ap->Recorded = 1; }},
    {"len", [](ApReader& r) { r.Value(); }},   // read and not used
    {"shoff", [](ApReader& r) { IntInto(r, &r.ap->ShutterOff); }},
    {"aexpmode", ReadAutoExpMode},
    {"aexpcomp", ReadAutoExpComp},
    {"ramp", ReadRamp},
};

template <typename Row>
const Row* Find(std::span<const Row> rows, std::string_view key) {
    // A linear search with exact, case-sensitive comparison. Null means the key is unknown, and
    // the caller then skips it.
    for (const Row& row : rows)
        if (row.key == key) return &row;
    return nullptr;
}

// ---- after the last token ----

// A stored cine's white balance, colour filter and name; the head model of
// a multi-head host.
void ApplyRecordedValues(ApReader& r) {
    AcquiParams* ap = r.ap;
    const bool recorded = ap->Recorded != 0;
    if (recorded) {
        uint32_t* words[] = {&ap->RedGain, &ap->GreenGain, &ap->BlueGain, &ap->Gain};
        for (int i = 0; i < 4; ++i)
            if (r.gains[i]) *words[i] = *r.gains[i];
        // The reply's colour filter is taken for stored cines from 1 on; otherwise the value from
        // the settings stays.
        if (r.cfa && r.cine >= 1) ap->CFA = static_cast<uint32_t>(*r.cfa);
        // This changes the shared camera record, not just the caller's structure, and happens
        // before the steps that ask for the head's model.
        if (r.hwver && CP[r.cn].CamVer == kMultiHeadHostCamVer) CP[r.cn].HeadCamVer = r.hwver;
    }
    // Without a meta name the name from the settings stays. With one, a cine that is not recorded
    // gets an empty name instead of the one sent.
    if (r.metaSeen) {
        if (!recorded) r.name[0] = 0;
        std::memcpy(ap->Name, r.name, sizeof ap->Name);
    }
}

// The rectangle and width as one head of a four-head camera or a padded
// single-head camera stores them.
void ApplyRectangleAndHeads(ApReader& r) {
    AcquiParams* ap = r.ap;
    int64_t left = SignedWord(ap->AutoExpRect[0]);
    int64_t top = SignedWord(ap->AutoExpRect[1]);
    if (HeadCamVerOf(r.cn) == kFourHeadCamVer) {
        // The offsets use the size of one head, so they are added before the size is doubled. For
        // head 3 at 640x480, a corner at 10,20 moves to 650,500 and the image becomes 1280x960.
        if (r.head == 1 || r.head == 3) left += ap->Width;
        if (r.head == 2 || r.head == 3) top += ap->Height;
        ap->Width = SaturateU32(int64_t{ap->Width} * 2);
        ap->Height = SaturateU32(int64_t{ap->Height} * 2);
    }
    ap->AutoExpRect[0] = WordOfSigned(left);
    ap->AutoExpRect[1] = WordOfSigned(top);
    // The far edges build on the shifted corner. A reply without a width or height leaves 0 here,
    // which puts the far edge on the near one; a negative size leaves the stored edge.
    if (r.aeWidth >= 0) ap->AutoExpRect[2] = WordOfSigned(left + r.aeWidth);
    if (r.aeHeight >= 0) ap->AutoExpRect[3] = WordOfSigned(top + r.aeHeight);
    // Comes last because it shifts both the left and the right edge.
    UnpadWidth(r.cn, ap, r.head);
}

// The highest memory depth the model stores at that firmware, for packed
// 10-bit cines; 14 when none is known.
uint32_t PackedDepth(uint32_t hwver, uint32_t swver) {
    Capabilities caps;
    const uint32_t mdepths = QvfFillCapabilities(hwver, swver, &caps);
    uint32_t highest = 0;
    // Bit n of the mask stands for a depth of n bits: with bits 8, 10 and 12 set the result is 12.
    for (uint32_t bit = 0; bit < 32; ++bit)
        if (mdepths & (1u << bit)) highest = bit;
    return highest == 0 ? 14 : highest;
}

void ApplyBitDepth(ApReader& r) {
    const int64_t c = r.format;
    // The low byte of the format's magnitude: 8 and 264 both give 8 and mean 8-bit images whatever
    // the memory depth is. For other formats the memory depth decides, limited to 14.
    const uint32_t formatDepth = static_cast<uint32_t>((c >= 0 ? c : -c) & 255);
    if (DebOn(0)) Debprintf("\nBitDepthFormat %d BitDepthMembpp %d", formatDepth, r.memBitDepth);
    uint32_t depth = formatDepth == 8 ? 8 : std::min<uint32_t>(r.memBitDepth, 14);
    // Reached when the memory depth is missing or too small to be real; the format code then
    // decides, and an unlisted code gives 8.
    if (depth < 8) {
        switch (r.format) {
            case 12: case 16: case -12: case -16: depth = 12; break;
            case 272: case -272: depth = 14; break;
            case 266: depth = PackedDepth(r.hwver, r.swver); break;
            default: depth = 8; break;
        }
    }
    r.ap->BitDepth = depth;
    if (DebOn(0)) Debprintf("\nBitDepthMembpp %d pAP->BitDepth", r.ap->BitDepth);
}

void ApplyCounts(ApReader& r, bool flash) {
    AcquiParams* ap = r.ap;
    const bool recorded = ap->Recorded != 0;
    if (!recorded && !flash) {
        int32_t count = 0;
        // For a cine still to be recorded, the count comes from the camera's default cine; if that
        // read fails, the count already in the structure stays. Dropping the last frame makes the
        // image count equal to it.
        if (ReadInt(r.cn, &count, "defc.frcount") == 0) ap->RecordedCount = static_cast<uint32_t>(count);
        r.lastFrame.reset();
    }
    // The reply's first frame is used for recorded cines. Otherwise the first image follows from
    // the counts: 100 post-trigger frames out of 1000 start at -900.
    const int64_t first = r.firstFrame && (flash || recorded)
                              ? int64_t{*r.firstFrame}
                              : int64_t{ap->PTFrames} - int64_t{ap->RecordedCount};
    ap->FirstIm = SaturateI32(first);
    if (r.lastFrame) {
        // A last frame before the first image leaves no image.
        const int64_t images = int64_t{*r.lastFrame} - ap->FirstIm + 1;
        // Frames -500 to 499 make 1000 images, but never more than were recorded.
        ap->ImCount = SaturateU32(std::min<int64_t>(images, ap->RecordedCount));
    } else {
        ap->ImCount = ap->RecordedCount;
    }
}

ErrCode ApplyDefaultAttribute(ApReader& r) {
    const CameraRecord& rec = CP[r.cn];
    if (QvfIsQv16Camera(rec.CamVer) || r.cine < 0) return 0;
    const bool option = PerCameraAcqParams != 0;
    // Brings the camera's attribute in line with what is expected: set when there is one
    // partition, equal to the library option when there are more. The camera is written to only
    // when the reply shows a difference.
    if (rec.PartitionCnt == 1 && !r.def) return QvSetDEFAttr(r.cn, r.cine, 1);
    if (rec.PartitionCnt >= 2 && r.def != option) return QvSetDEFAttr(r.cn, r.cine, option ? 1 : 0);
    return 0;
}

void ClearFrpFrom(AcquiParams* ap, uint32_t first) {
    for (uint32_t i = first; i < kFrpEntries; ++i) ap->FRPImgNr[i] = ap->FRPRate[i] = ap->FRPExp[i] = ap->FRPTable4[i] = 0;
}

// Four steps, each count the images of its step.
void ProfileForm(ApReader& r) {
    AcquiParams* ap = r.ap;
    // The counts are summed into image numbers: 100, 200, 0, 0 give 100, 300, 300, 300. The step
    // count runs to the last nonzero count, here 2, so a zero count in the middle still takes a
    // step.
    int64_t image = r.profileCount[0];
    uint32_t steps = 0;
    for (uint32_t i = 0; i < kProfileSteps; ++i) {
        if (i > 0) image += r.profileCount[i];
        ap->FRPImgNr[i] = WordOfSigned(image);
        ap->FRPRate[i] = static_cast<uint32_t>(r.profileRate[i]);
        ap->FRPExp[i] = static_cast<uint32_t>(r.profileExp[i]);
        if (r.profileCount[i] != 0) steps = i + 1;
    }
    ap->FRPSteps = steps;
    std::memset(ap->FRPTable4, 0, sizeof ap->FRPTable4);
}

// The ramp's pairs (count, rate): each step begins where the counts of the
// ones before it end. The first pair is the cine's own rate when it matches.
void RampForm(ApReader& r) {
    // Needs at least one pair, since it reads the first and the last; ApplyFrameRateProfile sees
    // to that.
    AcquiParams* ap = r.ap;
    const uint32_t n = r.rampPairs;
    uint32_t steps = 0;
    int64_t image = 0;
    auto add = [&](int64_t at, int32_t rate) {
        // Steps past the table's 16 entries are dropped, and image then stays at the last step
        // stored.
        if (steps >= kFrpEntries) return;
        ap->FRPImgNr[steps] = WordOfSigned(at);
        ap->FRPRate[steps] = static_cast<uint32_t>(rate);
        image = at;
        ++steps;
    };
    uint32_t k = 0;
    // Take pairs (100, 1000), (200, 500), (50, 250). At a cine rate of 1000 the first pair needs
    // no step, and the steps are image 100 at 500 and image 300 at 250. At another rate a step at
    // image 0 with rate 1000 comes first. A single matching pair leaves no steps.
    if (static_cast<int64_t>(TruncU32(ap->FrameRateExact + 0.5)) != r.rampRate[0]) {
        add(0, r.rampRate[0]);
    } else if (n > 1) {
        add(r.rampCount[0], r.rampRate[1]);
        k = 1;
    } else {
        k = n;
    }
    for (; k + 1 < n; ++k) add(image + r.rampCount[k], r.rampRate[k + 1]);
    const int64_t lastImage = int64_t{ap->PTFrames} - 1;
    // If the ramp ends elsewhere than on the last image, a closing step holds its final rate up to
    // there. In the example above it ends at 350, so with 1000 post-trigger frames a step at 999
    // with rate 250 is added.
    if (steps > 0 && steps < kFrpEntries && image + r.rampCount[n - 1] != lastImage) add(lastImage, r.rampRate[n - 1]);
    ap->FRPSteps = steps;
    for (uint32_t i = 0; i < steps; ++i) ap->FRPTable4[i] = 1;
}

void ApplyFrameRateProfile(ApReader& r) {
    // The capability decides which of the two collected forms counts; the values of the other are
    // ignored.
    if (CapabilityValue(r.cn, kSelRampForm) == 0) {
        ProfileForm(r);
        return;
    }
    if (r.rampPairs == 0) {
        r.ap->FRPSteps = 0;
        ClearFrpFrom(r.ap, 0);
        return;
    }
    RampForm(r);
    // Clears the entries after the last step, so that profile values from the settings do not
    // linger there.
    ClearFrpFrom(r.ap, r.ap->FRPSteps);
}

// A live cine's white balance is the camera's current one.
void ApplyLiveWhiteBalance(ApReader& r) {
    uint32_t* words[] = {&r.ap->RedGain, &r.ap->GreenGain, &r.ap->BlueGain};
    for (uint32_t i = 0; i < 3; ++i) {
        float gain[2] = {0, 0};   // the selector may write 8 bytes
        // The selectors follow the order of words: red, green, blue. A gain that cannot be read or
        // is not finite leaves the earlier value.
        if (QvCineGet(r.cn, r.cine, kSelWbRed + i, gain) == 0 && std::isfinite(gain[0])) *words[i] = Scaled1024(gain[0]);
    }
}

}  // namespace

void ReadQuotedValue(ReplyTokens& tokens, uint32_t size, char* out) {
    if (!out || size == 0) return;
    CopyBounded(out, size, tokens.QuotedText());
}

void UnpadWidth(uint32_t cn, AcquiParams* ap, int32_t v) {
    if (cn >= kMaxCameras || !ap || v < 1) return;
    if (IsFourHeadCamVer(HeadCamVerOf(cn))) return;
    if (static_cast<uint32_t>(v) > CP[cn].Caps.xmax / 16) return;
    // v counts in blocks of 16 pixels, and the check above keeps the product within the sensor's
    // width. If v is 40 and 640 pads to 656, a width of 656 returns to 640 and the rectangle's
    // left and right edges move 8 pixels left. A width other than the padded one is left alone.
    const uint64_t exact = uint64_t{16} * static_cast<uint32_t>(v);
    const uint32_t padded = QvfCamImWidthForImDim(cn, static_cast<uint32_t>(exact));
    if (ap->Width != padded) return;
    ap->Width = static_cast<uint32_t>(exact);
    const int64_t shift = (int64_t{padded} - static_cast<int64_t>(exact)) / 2;
    for (int i : {0, 2})
        ap->AutoExpRect[i] = WordOfSigned(SignedWord(ap->AutoExpRect[i]) - shift);
}

ErrCode ReadAPFields(uint32_t cn, int32_t cine, std::string_view reply, AcquiParams* ap) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (!ap) return qv::kNullPointer;
    CameraRecord& rec = CP[cn];
    Setup* setup = rec.pSetup ? rec.pSetup : &DefaultSetup;
    // Fills the structure with defaults before parsing, so it overwrites what the caller had in
    // the fields it covers.
    QvfParamsFromSetup(ap, setup);

    ApReader r{cn, cine, ap, ReplyTokens(reply)};
    const bool flash = cine >= FirstFlashCine();
    // The depth from the settings stands in until a membpp key replaces it.
    r.memBitDepth = ap->BitDepth;
    // Cines in flash count as recorded from the start; the others become so when the reply holds
    // STR.
    ap->Recorded = flash ? 1 : 0;

    r.tokens.Next();   // the cine key
    for (std::string_view key = r.tokens.Next(); !key.empty(); key = r.tokens.Next()) {
        if (const GroupRow* group = Find<GroupRow>(kGroups, key)) {
            r.inGroup = true;
            r.tokens.ForEachInGroup([&](std::string_view member) {
                if (const KeyRow* row = Find<KeyRow>(group->members, member)) row->read(r);
            });
            r.inGroup = false;
        } else if (const KeyRow* row = Find<KeyRow>(kKeys, key)) {
            row->read(r);
        }
    }

    // Runs after the loop because it depends on the final Recorded flag, which STR may set after
    // the gains, colour filter or name were read.
    ApplyRecordedValues(r);
    ApplyRectangleAndHeads(r);
    ErrCode status = 0;
    if (cine == -2) {
        // The description from the settings is put in first and closed with a zero, then the
        // camera is asked for its comment in the same buffer. A failure of that call becomes the
        // status, but the remaining steps still run.
        std::memcpy(ap->Description, setup->bytes + kSetupDescription, sizeof ap->Description);
        ap->Description[sizeof ap->Description - 1] = 0;
        status = QvCineGet(cn, cine, kSelCineComment, ap->Description);
    }
    ApplyBitDepth(r);
    // Settles the counts after the rectangle and depth, and fetches the live count when the cine
    // is not recorded. PTFrames and Recorded have their final values by now.
    ApplyCounts(r, flash);
    if (!flash) Merge(status, ApplyDefaultAttribute(r));
    ApplyFrameRateProfile(r);
    // Recorded cines keep the gains stored with them; for the others the camera's current gains
    // replace those from the settings.
    if (!ap->Recorded) ApplyLiveWhiteBalance(r);
    return LogErr(status, "ReadAPFields");
}
