#include "params/cine_wire.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "QvFile.h"
#include "QvInt.h"
#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/model_numbers.h"
#include "diag/debug_log.h"
#include "params/cine_blocks.h"
#include "params/cine_checks.h"
#include "params/cine_estimates.h"
#include "params/cine_fields.h"
#include "params/cine_firewire.h"
#include "params/models.h"
#include "params/reply_tokens.h"
#include "params/saturate.h"
#include "params/selector_tables.h"
#include "platform/format.h"
#include "qvcon/diag.h"
#include "transport/camera_vars.h"
#include "transport/cmd_timeouts.h"
#include "transport/command_channel.h"
#include "transport/time_records.h"

namespace {

constexpr uint32_t kSelCameraFileSystem = 8209;   // flash cines live in the camera's file system
constexpr uint32_t kSelRampForm = 8205;
constexpr uint32_t kSelProfileForm = 9001;
constexpr uint32_t kSelAutoExpNoLock = 2002;
constexpr uint32_t kSelCineComment = 4210;
constexpr uint32_t kCineInfoUnpackCache = 1018;
// Items of the live cine handle that hold its image size; 0 makes the live
// cine take the camera's new size.
constexpr uint32_t kCineInfoWidth = 218;
constexpr uint32_t kCineInfoHeight = 215;
constexpr uint32_t kSimFlashImages = 10000;
constexpr uint32_t kMaxFrpSteps = 16;
constexpr uint32_t kWireFirmwareLockMode = 252;   // lock mode and decimation travel from this release
constexpr uint32_t kWireFirmwareShutterOff = 504;
// The groups a Qv16 camera keeps outside its default cine.
constexpr const char* kQv16DefaultGroups[] = {"get cam", "get info", "get video.adj"};
constexpr std::string_view kJoinAfterGroup = ",\t\\\n";
constexpr std::string_view kJoinEnd = "\t\\\n}";

bool IsFlashCine(int32_t cine) { return cine >= FirstFlashCine(); }
bool Qv16(uint32_t cn) { return QvfIsQv16Camera(CP[cn].CamVer); }

// "defc", "c%d" or "fc%d" with the flash number from 0.
std::string CineKey(int32_t cine, bool flashKey) {
    if (cine == -2) return "defc";
    if (flashKey && IsFlashCine(cine)) return "fc" + std::to_string(cine - FirstFlashCine());
    return "c" + std::to_string(cine);
}

// ---- simulated cameras: the record is the camera ----

uint32_t PartitionsHeld(uint32_t cn) {
    const uint32_t blocks = CineBlockCount(cn);
    return blocks == 0 ? 0 : std::min(CP[cn].PartitionCnt, blocks - 1);
}

// A slice of a simulated J4 system triggers first; the system camera takes
// its first unit's slice.
void SimTriggerSlice(uint32_t cn, int32_t cine) {
    CameraRecord& r = CP[cn];
    const uint32_t index = static_cast<uint32_t>(std::max(cine, 0));
    if (index >= kMaxCines) return;
    if (QvfIsJ4SliceVer(r.CamVer)) r.TriggerSlice[index] = 1;
    if (r.CamVer == kJ4VirtualCamVer && r.MemExtCnt > 0 && r.UnitCN[0] < kMaxCameras)
        r.TriggerSlice[index] = CP[r.UnitCN[0]].TriggerSlice[index];
}

ErrCode SimRead(uint32_t cn, int32_t cine, AcquiParams* out) {
    CameraRecord& r = CP[cn];
    if (IsFlashCine(cine)) {
        if (const AcquiParams* e = CineBlock(cn, static_cast<uint32_t>(cine - FirstFlashCine()))) *out = *e;
        out->RecordedCount = out->ImCount = kSimFlashImages;
        out->Recorded = 1;
        out->FirstIm = static_cast<int32_t>(int64_t{out->PTFrames} - kSimFlashImages);
    } else if (AcquiParams* live = CineBlock(cn, 0)) {
        const uint32_t parts = PartitionsHeld(cn);
        for (uint32_t c = 0; c <= parts; ++c) EstimateImCount(cn, static_cast<int32_t>(c), CineBlock(cn, c));
        for (uint32_t c = 1; c <= parts; ++c)
            if (!CineBlock(cn, c)->Recorded) *CineBlock(cn, c) = *live;
        live->Recorded = 0;
        if (const AcquiParams* e = CineEntry(cn, cine)) *out = *e;
        if (cine == -2) {
            const uint32_t active = r.PartitionCnt == 1 ? 1 : r.ActiveCineSim;
            if (const AcquiParams* a = CineBlock(cn, active)) {
                out->RecordedCount = out->ImCount = a->ImCount;
                out->FirstIm = static_cast<int32_t>(int64_t{out->PTFrames} - a->ImCount);
            }
        }
    }
    SimTriggerSlice(cn, cine);
    return 0;
}

ErrCode SimWrite(uint32_t cn, int32_t cine, AcquiParams* ap) {
    ErrCode status = EstimateImCount(cn, cine, ap);
    ap->FirstIm = static_cast<int32_t>(int64_t{ap->PTFrames} - ap->RecordedCount);
    ap->CFA = CP[cn].CfaCode;
    if (const AcquiParams* e = CineEntry(cn, cine)) {
        ap->Recorded = e->Recorded;
        ap->BitDepth = e->BitDepth;
    }
    uint32_t count = 0;
    Merge(status, QvGetPartitions(cn, &count, nullptr));
    const uint32_t blocks = CineBlockCount(cn);
    for (uint32_t c = 0; c <= count && c < blocks; ++c)
        if (!CineBlock(cn, c)->Recorded) *CineBlock(cn, c) = *ap;
    ap->Recorded = 0;
    Merge(status, qv::kSimulated);
    return status;
}

// ---- network cameras: one group request, one set command ----

// The default cine of a Qv16 camera reads its camera, identity and colour
// groups as members of its own group: the main reply's closing brace moves
// behind them. A reply that would not fit the 20,000-byte reply buffer is
// left out (107).
ErrCode JoinDefaultGroups(uint32_t cn, std::string& text, std::vector<char>& buffer) {
    ErrCode status = 0;
    std::string joined;
    const uint32_t timeout = AdjustCmdTimeOut(cn, DataTimeOut(cn, kCmdBufferSize));
    for (const char* request : kQv16DefaultGroups) {
        plat::Format(buffer.data(), buffer.size(), "%s", request);
        const ErrCode st = WriteCmdGRTimeOut(cn, buffer.data(), timeout);
        Merge(status, st);
        if (st < 0) break;
        const std::string_view reply(buffer.data(), strnlen(buffer.data(), buffer.size()));
        if (text.size() + joined.size() + reply.size() + kJoinAfterGroup.size() + kJoinEnd.size() >= kCmdBufferSize) {
            Merge(status, qv::kListTooShort);
            continue;
        }
        joined.append(reply).append(kJoinAfterGroup);
    }
    if (const size_t brace = text.rfind('}'); brace != std::string::npos) text.erase(brace, 1);
    text.append(joined).append(kJoinEnd);
    return status;
}

ErrCode NetRead(uint32_t cn, int32_t cine, AcquiParams* out) {
    std::vector<char> buffer(kCmdBufferSize, 0);
    plat::Format(buffer.data(), buffer.size(), "get %s.*", CineKey(cine, true).c_str());
    ErrCode status = WriteCmdGR(cn, buffer.data());
    // Nothing came back to read: the record's values stay.
    if (status < 0) return status;
    std::string text(buffer.data(), strnlen(buffer.data(), buffer.size()));
    if (Qv16(cn) && cine == -2) Merge(status, JoinDefaultGroups(cn, text, buffer));

    Merge(status, ReadAPFields(cn, cine, text, out));
    if (!out->Recorded) {
        int32_t v = 0;
        ErrCode st = ReadInt(cn, &v, "cam.syncimg");
        if (st == 0) out->SyncImaging = static_cast<uint32_t>(v);
        Merge(status, st);
        st = ReadInt(cn, &v, "cam.frdelay");
        if (st == 0) out->FrameDelay = static_cast<uint32_t>(v);
        Merge(status, st);
    }
    if (CameraKeepsLocalTime(cn)) out->TrigTime.seconds += static_cast<uint32_t>(QvfGetTimeZoneDiffLT(out->TrigTime.seconds));
    return status;
}

// The frame-rate ramp as the camera takes it: (images, rate) pairs, each step
// running until the next begins, the last until the end of the cine.
std::string RampList(uint32_t cn, const AcquiParams& ap) {
    const uint32_t n = std::min(ap.FRPSteps, kMaxFrpSteps);
    std::string list;
    if (n == 0) return list;
    const auto pair = [&](const char* lead, int64_t count, uint32_t rate) {
        list += plat::FormatString("%sr %d %d", lead, static_cast<int32_t>(count), static_cast<int32_t>(rate));
    };
    if (SignedWord(ap.FRPImgNr[0]) > 0) {
        double exact = 0;
        QvGetExactFrameRateCNDouble(cn, ap.SyncImaging, ap.FrameRateExact, &exact);
        pair("", SignedWord(ap.FRPImgNr[0]), TruncU32(exact));
    }
    for (uint32_t i = 1; i < n; ++i) {
        const int64_t count = SignedWord(ap.FRPImgNr[i]) - SignedWord(ap.FRPImgNr[i - 1]);
        pair(" ", std::max<int64_t>(count, 0), ap.FRPRate[i - 1]);
    }
    pair(" ", int64_t{ap.PTFrames} - SignedWord(ap.FRPImgNr[n - 1]) - 1, ap.FRPRate[n - 1]);
    return list;
}

// Four steps, each with the images it runs for.
std::string ProfileText(const AcquiParams& ap) {
    const uint32_t n = std::min<uint32_t>(ap.FRPSteps, 4);
    std::string text = ",profile:{";
    for (uint32_t i = 0; i < 4; ++i) {
        int64_t count = 0;
        if (i < n) {
            const int64_t at = SignedWord(ap.FRPImgNr[i]);
            count = i == 0 ? at : std::max<int64_t>(at - SignedWord(ap.FRPImgNr[i - 1]), 0);
        }
        text += plat::FormatString("%sp%ucnt:%d,p%urate:%d,p%uexp:%d", i ? "," : "", i, static_cast<int32_t>(count), i,
                                   static_cast<int32_t>(ap.FRPRate[i]), i, static_cast<int32_t>(ap.FRPExp[i]));
    }
    return text + "}}}";
}

constexpr const char* kEmptyProfile =
    ",profile:{p0cnt:0,p0rate:0,p0exp:0,p1cnt:0,p1rate:0,p1exp:0,p2cnt:0,p2rate:0,p2exp:0,p3cnt:0,p3rate:0,p3exp:0}}}";

// The one "set *:{KEY:{...}}" text of the cine.
std::string SetCommand(uint32_t cn, int32_t cine, const AcquiParams& ap) {
    const CameraRecord& r = CP[cn];
    uint32_t width = QvfCamImWidthForImDim(cn, ap.Width);
    uint32_t height = ap.Height;
    int64_t left = SignedWord(ap.AutoExpRect[0]), top = SignedWord(ap.AutoExpRect[1]);
    int64_t right = SignedWord(ap.AutoExpRect[2]), bottom = SignedWord(ap.AutoExpRect[3]);
    std::string head;
    if (!IsFourHeadCamVer(HeadCamVerOf(cn))) {
        head = "head:0,";
        if (width != ap.Width) {
            head = plat::FormatString("head:%u,", ap.Width / 16);
            const int64_t shift = (int64_t{width} - ap.Width) / 2;
            left += shift;
            right += shift;
        }
    } else {
        // One head's image; the rectangle within the head it lies on.
        width /= 2;
        height /= 2;
        uint32_t h = 0;
        if (left >= ap.Width / 2) {
            h |= 1;
            left -= ap.Width / 2;
            right -= ap.Width / 2;
        }
        if (top >= ap.Height / 2) {
            h |= 2;
            top -= ap.Height / 2;
            bottom -= ap.Height / 2;
        }
        head = plat::FormatString("head:%u,", h);
    }

    const uint32_t fw = r.FirmwareVersion;
    const std::string lockMode = fw >= kWireFirmwareLockMode ? plat::FormatString(",lockmode:%u", (ap.AutoExposure >> 1) & 1) : "";
    const std::string decimation = fw >= kWireFirmwareLockMode ? plat::FormatString("decimation:%d", static_cast<int32_t>(ap.Decimation)) : "";
    const std::string shutterOff = fw >= kWireFirmwareShutterOff ? plat::FormatString("shoff:%d,", static_cast<int32_t>(ap.ShutterOff)) : "";

    std::string cmd = plat::FormatString("set *:{%s:{res:%dx%d,rate:%f,ptframes:%u,exp:%d,%sedrexp:%d,",
                                         CineKey(cine, false).c_str(), static_cast<int32_t>(width),
                                         static_cast<int32_t>(height), ap.FrameRateExact, ap.PTFrames,
                                         static_cast<int32_t>(ap.Exposure), shutterOff.c_str(),
                                         static_cast<int32_t>(ap.EDRExposure));
    if (Qv16(cn)) {
        const uint32_t word = ap.AutoExposure;
        const uint32_t mode = !(word & 1) ? 0 : word < 4 ? 1 : word / 4;
        cmd += plat::FormatString("aexpmode:%u,aexpcomp:%.4f,%s", mode, static_cast<double>(QvfV1ToV2AE(ap.AutoExpLevel)),
                                  decimation.c_str());
    } else {
        cmd += plat::FormatString("autoexp:{enable:%u,axlevel:%d,%srect:{x:%d,y:%d,w:%d,h:%d}%s},%s", ap.AutoExposure & 1,
                                  static_cast<int32_t>(ap.AutoExpLevel), head.c_str(), static_cast<int32_t>(left),
                                  static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                                  static_cast<int32_t>(bottom - top), lockMode.c_str(), decimation.c_str());
    }
    if (CapabilityValue(cn, kSelRampForm) != 0)
        cmd += ", ramp: \"" + RampList(cn, ap) + "\"" + kEmptyProfile;
    else if (CapabilityValue(cn, kSelProfileForm) != 0)
        cmd += ProfileText(ap);
    else
        cmd += "}}";
    return cmd;
}

ErrCode NetWrite(uint32_t cn, int32_t cine, AcquiParams* ap) {
    if (IsFlashCine(cine) && CapabilityValue(cn, kSelCameraFileSystem) != 0) return 0;
    ErrCode status = WriteCommand(cn, SetCommand(cn, cine, *ap).c_str());
    if (CapabilityValue(cn, kSelAutoExpNoLock) != 0)
        Merge(status, WriteInt(cn, static_cast<int32_t>((ap->AutoExposure >> 1) & 1), "cam.aexpnolock"));
    Merge(status, WriteInt(cn, static_cast<int32_t>(ap->SyncImaging), "cam.syncimg"));
    Merge(status, WriteInt(cn, static_cast<int32_t>(ap->FrameDelay), "cam.frdelay"));
    Merge(status, QvCineSet(cn, cine, kSelCineComment, ap->Description));

    // What the cine holds now that its parameters changed.
    int32_t count = 0;
    if (cine == -2 || cine > 0) {
        const std::string name = (cine == -2 ? std::string("defc") : "c" + std::to_string(cine)) + ".frcount";
        Merge(status, ReadInt(cn, &count, name.c_str()));
    } else {
        count = cine == 0 ? 1 : 0;
    }
    ap->ImCount = ap->RecordedCount = static_cast<uint32_t>(count);
    ap->FirstIm = static_cast<int32_t>(int64_t{ap->PTFrames} - ap->RecordedCount);
    ap->Recorded = 0;
    return status;
}

// ---- records of no known kind ----

ErrCode OtherRead(uint32_t, int32_t, AcquiParams*) { return 0; }
ErrCode OtherWrite(uint32_t, int32_t, AcquiParams* ap) {
    ap->Recorded = 0;
    return 0;
}

// How each interface kind moves a cine's parameters.
struct CineWireOps {
    ErrCode (*read)(uint32_t cn, int32_t cine, AcquiParams* out);
    ErrCode (*write)(uint32_t cn, int32_t cine, AcquiParams* ap);
};
constexpr CineWireOps kCineWire[] = {
    {SimRead, SimWrite},              // kKindSimulated
    {FwReadParams, FwWriteParams},    // kKindFireWire
    {NetRead, NetWrite},              // kKindEthernet
    {NetRead, NetWrite},              // kKindStreamer
};
constexpr CineWireOps kOtherKind = {OtherRead, OtherWrite};
static_assert(kKindSimulated == 0 && kKindFireWire == 1 && kKindEthernet == 2 && kKindStreamer == 3);

const CineWireOps& WireOps(uint32_t cn) {
    const uint32_t kind = CP[cn].CameraKind;
    return kind < std::size(kCineWire) ? kCineWire[kind] : kOtherKind;
}

}  // namespace

ErrCode ReadParams(uint32_t cn, int32_t cine, AcquiParams* out) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (!out) return qv::kNullPointer;
    if (DebOn(0)) Debprintf("\nReadParams(%u,%d,0x%p)", cn, cine, static_cast<void*>(out));
    CameraRecord& r = CP[cn];
    if (cine >= 0 && static_cast<uint32_t>(cine) < CineCountForCaller(cn))
        if (const AcquiParams* e = CineBlock(cn, static_cast<uint32_t>(cine))) *out = *e;
    if (IsFlashCine(cine) && CapabilityValue(cn, kSelCameraFileSystem) != 0) {
        if (const AcquiParams* live = CineBlock(cn, 0)) *out = *live;
        return 0;
    }

    ErrCode status = WireOps(cn).read(cn, cine, out);
    if (!CheckParamsRead(cn, cine, out) && status >= 0) status = qv::kBadCineParamsRead;
    if (r.hLiveCine) {
        UnpackCache* cache = nullptr;
        if (QvGetCineInfo(r.hLiveCine, kCineInfoUnpackCache, &cache) == 0 && cache) cache->FlawsFound = 0;
    }
    if (DebOn(0)) DebPrAcquiParams(cn, cine, out);
    return LogErr(status, "ReadParams");
}

ErrCode WriteParams(uint32_t cn, int32_t cine, AcquiParams* ap) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (!ap) return qv::kNullPointer;
    if (DebOn(0)) {
        Debprintf("\nWriteParams(%u,%d,0x%p)", cn, cine, static_cast<void*>(ap));
        DebPrAcquiParams(cn, cine, ap);
    }
    const AcquiParams* live = CineBlock(cn, 0);
    const uint32_t width = live ? live->Width : 0, height = live ? live->Height : 0;

    ErrCode status = WireOps(cn).write(cn, cine, ap);
    Merge(status, ReadParams(cn, cine, ap));
    if (cine >= 0 && static_cast<uint32_t>(cine) < CineCountForCaller(cn))
        if (AcquiParams* e = CineBlock(cn, static_cast<uint32_t>(cine))) *e = *ap;
    if (cine == -2) {
        if (AcquiParams* e = CineBlock(cn, 0)) *e = *ap;
        if (AcquiParams* e = CineBlock(cn, 1); e && !e->Recorded) *e = *ap;
    }
    live = CineBlock(cn, 0);
    if (live && (live->Width != width || live->Height != height) && CP[cn].hLiveCine) {
        const uint32_t zero = 0;
        QvSetCineInfo(CP[cn].hLiveCine, kCineInfoWidth, &zero);
        QvSetCineInfo(CP[cn].hLiveCine, kCineInfoHeight, &zero);
    }
    return LogErr(status, "WriteParams");
}

ErrCode ReadIRIGFlags(uint32_t cn, uint32_t* lock, uint32_t* event, uint32_t* range) {
    char text[256] = "";
    const ErrCode status = ReadText(cn, text, sizeof text, "irig.flags");
    uint32_t flags[3] = {0, 0, 0};
    ReplyTokens tokens(text);
    for (std::string_view t = tokens.Next(); !t.empty(); t = tokens.Next()) {
        if (t == "LCK") flags[0] = 1;
        if (t == "EVT") flags[1] = 1;
        if (t == "RNG") flags[2] = 1;
    }
    uint32_t* outs[] = {lock, event, range};
    for (int i = 0; i < 3; ++i)
        if (outs[i]) *outs[i] = flags[i];
    return status;
}
