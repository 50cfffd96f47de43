// Camera options read from and written to the camera.
#include "params/camera_options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "QvFile.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "core/model_numbers.h"
#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "params/capabilities.h"
#include "params/models.h"
#include "transport/camera_vars.h"
#include "transport/cmd_timeouts.h"
#include "transport/command_channel.h"
#include "transport/firewire_registers.h"
#include "transport/time_records.h"

namespace {

// The FireWire display word: bit 31 the on-screen display, bit 0 video
// system 1; IRIG modulation is bit 4 of the option word.
constexpr uint32_t kFwRegDisplay = 0x9C;
constexpr uint32_t kFwDisplayOsd = 0x80000000u;
constexpr uint32_t kFwDisplayVideoSys1 = 0x1u;
constexpr uint32_t kFwOptionModIrig = 0x10u;

// The J4 slice models and the source camera version a simulated camera
// reports for them.
constexpr uint32_t kJ4SliceCamVerA = 31;
constexpr uint32_t kJ4SliceCamVerB = 32;
constexpr uint32_t kSimSourceCamVer = 10;
constexpr uint32_t kSimSourceCamVerSlice = 73;
constexpr uint32_t kSimSliceCount = 4;

// The deepest memory word a Setup records.
constexpr uint32_t kSetupMemBppMax = 14;


// A J4 link names a record only when it is below the record count.
inline bool NamesRecord(int64_t cn) { return cn >= 0 && cn < static_cast<int64_t>(kMaxCameras); }

ErrCode FwGetOptions(uint32_t cn, CameraOptions* o) {
    uint32_t display = 0;
    const ErrCode status = ReadRegister(cn, kFwRegDisplay, &display);
    if (status < 0) return status;
    o->OSD = (display & kFwDisplayOsd) ? 1 : 0;
    o->VideoSys = display & kFwDisplayVideoSys1;
    uint32_t options = 0;
    ErrCode merged = status;
    const ErrCode code = ReadRegister(cn, kFwRegOptions, &options);
    Merge(merged, code);
    if (code >= 0) o->ModIRIG = (options & kFwOptionModIrig) ? 1 : 0;
    o->RAMBitDepth = 8;
    return merged;
}

ErrCode FwSetOptions(uint32_t cn, const CameraOptions* o) {
    const uint32_t display = (o->OSD ? kFwDisplayOsd : 0) | (o->VideoSys == 1 ? kFwDisplayVideoSys1 : 0);
    ErrCode status = WriteRegister(cn, kFwRegDisplay, display);
    uint32_t options = 0;
    const ErrCode read = ReadRegister(cn, kFwRegOptions, &options);
    Merge(status, read);
    if (read >= 0) {
        options = o->ModIRIG ? (options | kFwOptionModIrig) : (options & ~kFwOptionModIrig);
        Merge(status, WriteRegister(cn, kFwRegOptions, options));
    }
    return status;
}

// Unrecorded cines take the memory bit depth, as deep as the sensor's
// converter allows; recorded cines keep the depth they were recorded with.
void SetUnrecordedBitDepths(uint32_t cn, uint32_t ramBits) {
    CameraRecord& r = CP[cn];
    if (!r.CineParams) return;
    uint32_t adcBits = 0;
    if (QvGetResolutions(cn, nullptr, nullptr, nullptr, &adcBits) < 0 || adcBits == 0) adcBits = ramBits;
    const uint32_t depth = std::min(ramBits, adcBits);
    const uint32_t cines = CineCountForCaller(cn);
    for (uint32_t c = 0; c < cines; ++c)
        if (r.CineParams[c].Recorded == 0) r.CineParams[c].BitDepth = depth;
}

// The memory bit depth reaches the J4 units and the virtual camera, the
// corrections are rebuilt for it, and the Setup records it.
void PropagateRamBitDepth(uint32_t cn) {
    CameraRecord& r = CP[cn];
    const uint32_t bits = r.Options.RAMBitDepth;
    const uint32_t units = std::min<uint32_t>(r.MemExtCnt, sizeof r.UnitCN / sizeof r.UnitCN[0]);
    for (uint32_t u = 0; u < units; ++u) {
        const uint32_t unit = r.UnitCN[u];
        if (!NamesRecord(unit) || unit == cn) continue;
        CP[unit].Options.RAMBitDepth = bits;
        CP[unit].CalibCacheKey[0] = 1;
    }
    if (NamesRecord(r.VirtualCN) && static_cast<uint32_t>(r.VirtualCN) != cn) {
        CP[r.VirtualCN].Options.RAMBitDepth = bits;
        CP[r.VirtualCN].CalibCacheKey[0] = 1;
    }
    r.CalibCacheKey[0] = 1;
    if (r.CamVer == kE7CamVer || !r.pSetup) return;
    const uint32_t word = std::min(bits, kSetupMemBppMax);
    if (GetAt<uint32_t>(r.pSetup, kSetupMemBpp) == word) return;
    SetAt<uint32_t>(r.pSetup, kSetupMemBpp, word);
    if (r.hLiveCine) QvfUpdateCineRealBppChanged(r.hLiveCine);
}


// ---- Network cameras: the option variables, read and written in order ----

// Firmware from which a camera knows a variable or a form of a command.
constexpr uint32_t kFwRealTimeOutput = 241;
constexpr uint32_t kFwJ4Identity = 254;
constexpr uint32_t kFwOsdUt = 295;
constexpr uint32_t kFwJ4SourceVersion = 304;
constexpr uint32_t kFwMemoryDepth = 331;
constexpr uint32_t kFwZoomPan = 367;
constexpr uint32_t kFwLoops = 410;
constexpr uint32_t kFwOsdOff = 440;
constexpr uint32_t kFwMagRunStop = 460;
constexpr uint32_t kFwPanOffset = 699;

// The source camera version a camera that does not report one is taken for.
constexpr uint32_t kJ4SourceVersionUnknown = 9;
// The memory depth forced on the model whose camera reports another.
constexpr uint32_t kE1030MemBpp = 12;
// Selectors that carry two of the options.
constexpr uint32_t kSelAux1Mode = 1072;
constexpr uint32_t kSelRangeData = 3006;
// The largest J4 unit list a record holds.
constexpr uint32_t kMaxUnits = 17;

enum class VarKind { Int, Hex };

struct OptionVar {
    const char* name;
    uint32_t field;
    VarKind kind;
};

// The display variables of cameras before the newest generation, in the
// order they are asked.
constexpr OptionVar kDisplayVars[] = {
    {"video.detail", 0, VarKind::Int},        {"video.color", 7, VarKind::Int},
    {"video.opaque_bg", 17, VarKind::Int},    {"video.left_margin", 18, VarKind::Int},
    {"video.top_margin", 19, VarKind::Int},   {"video.bottom_margin", 20, VarKind::Int},
    {"video.image_x", 21, VarKind::Int},      {"video.image_y", 22, VarKind::Int},
    {"video.bg_color", 9, VarKind::Hex},      {"video.wtr_color", 10, VarKind::Hex},
    {"video.trg_color", 11, VarKind::Hex},    {"video.cst_color", 12, VarKind::Hex},
    {"video.pre_color", 13, VarKind::Hex},    {"video.id_color", 14, VarKind::Hex},
    {"video.acq_color", 15, VarKind::Hex},    {"video.stat_color", 16, VarKind::Hex},
    {"cam.modirig", 2, VarKind::Int},
};
constexpr OptionVar kTriggerVars[] = {
    {"cam.trigpol", 3, VarKind::Int}, {"cam.trigfilt", 4, VarKind::Int}, {"cam.memgateen", 5, VarKind::Int}};

// A failed read leaves the field as the record's copy had it.
void ReadVar(uint32_t cn, CameraOptions* o, const OptionVar& v, ErrCode& status) {
    if (v.kind == VarKind::Hex) {
        uint32_t value = o->field[v.field];
        const ErrCode code = ReadHex(cn, &value, v.name);
        Merge(status, code);
        if (code >= 0) o->field[v.field] = value;
        return;
    }
    int32_t value = static_cast<int32_t>(o->field[v.field]);
    const ErrCode code = ReadInt(cn, &value, v.name);
    Merge(status, code);
    if (code >= 0) o->field[v.field] = static_cast<uint32_t>(value);
}

void ReadField(uint32_t cn, CameraOptions* o, const char* name, uint32_t field, ErrCode& status) {
    ReadVar(cn, o, OptionVar{name, field, VarKind::Int}, status);
}

// A selector's value through the selector interface; 136 (not on this
// camera) changes nothing and is no failure.
void ReadSelector(uint32_t cn, uint32_t sel, uint32_t* field, ErrCode& status) {
    uint32_t value = *field;
    const ErrCode code = QvGet(cn, sel, &value);
    if (code == qv::kNotSupported) return;
    Merge(status, code);
    if (code >= 0) *field = value;
}

void WriteSelector(uint32_t cn, uint32_t sel, uint32_t value, ErrCode& status) {
    const ErrCode code = QvSet(cn, sel, &value);
    if (code != qv::kNotSupported) Merge(status, code);
}

void WriteField(uint32_t cn, const char* name, uint32_t value, ErrCode& status) {
    const ErrCode code = WriteInt(cn, static_cast<int32_t>(value), name);
    if (code < 0 && DebOn(0)) Debprintf("\nWriteInt %s failed: %d", name, code);
    Merge(status, code);
}

ErrCode NetGetOptions(uint32_t cn, CameraOptions* o) {
    const CameraRecord& r = CP[cn];
    const uint32_t fw = r.FirmwareVersion;
    const bool qv16 = QvfIsQv16Camera(r.CamVer);
    ErrCode status = qv::kOk;
    ReadField(cn, o, "video.system", 1, status);
    if (!qv16) {
        for (const OptionVar& v : kDisplayVars) ReadVar(cn, o, v, status);
        char file[sizeof o->FileName];
        std::memcpy(file, o->FileName, sizeof file);
        const ErrCode code = ReadString(cn, file, sizeof file, "auto.file");
        Merge(status, code);
        // At most 259 characters and the terminator, whatever the camera sent.
        if (code >= 0) {
            file[sizeof file - 1] = '\0';
            std::memcpy(o->FileName, file, sizeof file);
        }
    }
    if (CameraKeepsLocalTime(cn))
        o->UTDisplay = 0;
    else
        ReadField(cn, o, "video.osd_ut", 101, status);
    for (const OptionVar& v : kTriggerVars) ReadVar(cn, o, v, status);
    ReadSelector(cn, kSelAux1Mode, &o->Aux1Mode, status);
    ReadField(cn, o, "cam.startonacq", 6, status);
    if (fw >= kFwRealTimeOutput)
        ReadField(cn, o, "cam.rtoen", 95, status);
    else
        o->RealTimeOutput = 0;
    ReadSelector(cn, kSelRangeData, &o->RangeData, status);
    ReadField(cn, o, "auto.flashsave", 23, status);
    ReadField(cn, o, "auto.filesave", 24, status);
    ReadField(cn, o, "auto.format", 102, status);
    ReadField(cn, o, "auto.videoplay", 25, status);
    ReadField(cn, o, "auto.acqrestart", 26, status);
    if (fw >= kFwLoops) ReadField(cn, o, "auto.loops", 109, status);
    ReadField(cn, o, "auto.firstframe", 92, status);
    int32_t last = 0;
    const ErrCode lastRead = ReadInt(cn, &last, "auto.lastframe");
    Merge(status, lastRead);
    if (fw >= kFwJ4Identity && !qv16) {
        ReadField(cn, o, "c1.profile.atrig", 100, status);
        ReadField(cn, o, "hw.j4cserial", 97, status);
        if (fw >= kFwJ4SourceVersion)
            ReadField(cn, o, "hw.j4cver", 103, status);
        else
            o->SourceCamVer = kJ4SourceVersionUnknown;
        ReadField(cn, o, "hw.j4pos", 98, status);
        ReadField(cn, o, "hw.j4slices", 99, status);
    } else {
        o->SourceCamVer = kJ4SourceVersionUnknown;
        o->SourceCamSer = o->SliceNr = o->SliceCnt = o->AutoTrigProfile = 0;
    }
    ReadField(cn, o, qv16 ? "cam.longready" : "hw.longready", 94, status);
    o->TestImage = (o->VideoSys >> 1) & 1u;
    o->VideoSys &= ~2u;
    if (lastRead >= 0) {
        const int64_t first = static_cast<int32_t>(o->SaveRngFirst);
        o->SaveRngCount = last >= first ? static_cast<uint32_t>(last - first + 1) : 0;
    }
    if (fw >= kFwMemoryDepth && r.CamVer != kMultiHeadHostCamVer) {
        int32_t bpp = 0;
        const ErrCode code = ReadInt(cn, &bpp, "cam.membpp");
        Merge(status, code);
        // A depth the memory cannot hold is not taken.
        if (code >= 0 && bpp >= 8 && bpp <= 16) o->RAMBitDepth = static_cast<uint32_t>(bpp);
        if (r.CamVer == kE1030CamVer) o->RAMBitDepth = kE1030MemBpp;
    } else {
        o->RAMBitDepth = r.CamVer == kE7CamVer ? 12 : 8;
    }
    if (fw < kFwZoomPan) {
        o->Tone = o->Zoom = o->PanX = o->PanY = 0;
    } else {
        if (!qv16) ReadField(cn, o, "video.adj.tone", 105, status);
        ReadField(cn, o, "video.uzoom", 106, status);
        ReadField(cn, o, "video.pax", 107, status);
        ReadField(cn, o, "video.pay", 108, status);
    }
    if (fw >= kFwOsdOff)
        ReadField(cn, o, "video.osddis", 110, status);
    else
        o->OSDOff = 0;
    if (fw >= kFwMagRunStop && r.CamVer != kMultiHeadHostCamVer)
        ReadField(cn, o, "mag.runstop", 111, status);
    else
        o->MagRunStop = 0;
    if (fw >= kFwPanOffset) {
        ReadField(cn, o, "video.paox", 113, status);
        ReadField(cn, o, "video.paoy", 114, status);
    } else {
        o->PanOffsetX = o->PanOffsetY = 0;
    }
    return status;
}

// The video command: one "set" of the whole video group, its fields by the
// camera's generation and firmware.
std::string VideoCommand(uint32_t cn, const CameraOptions* o) {
    const CameraRecord& r = CP[cn];
    const uint32_t fw = r.FirmwareVersion;
    const uint32_t system = (o->TestImage > 0 ? 2u : 0u) + (o->VideoSys & ~2u);
    char text[1024];
    if (QvfIsQv16Camera(r.CamVer)) {
        std::snprintf(text, sizeof text,
                      "set *:{video:{system:%d,osd_ut:%d,uzoom:%d,pax:%d,pay:%d,paox:%d,paoy:%d,osddis:%d}}",
                      static_cast<int>(system), static_cast<int>(o->UTDisplay), static_cast<int>(o->Zoom),
                      static_cast<int>(o->PanX), static_cast<int>(o->PanY), static_cast<int>(o->PanOffsetX),
                      static_cast<int>(o->PanOffsetY), static_cast<int>(o->OSDOff));
        return text;
    }
    const uint32_t* c = o->OSDColors;
    int n = std::snprintf(text, sizeof text,
                          "set *:{video:{system:%d,detail:%d,color:%d,opaque_bg:%d,left_margin:%d,top_margin:%d,"
                          "bottom_margin:%d,image_x:%d,image_y:%d,bg_color:%x,wtr_color:%x,trg_color:%x,"
                          "cst_color:%x,pre_color:%x,id_color:%x,acq_color:%x,stat_color:%x",
                          static_cast<int>(system), static_cast<int>(o->OSD), static_cast<int>(o->Color),
                          static_cast<int>(o->OSDOpaque), static_cast<int>(o->Left), static_cast<int>(o->Top),
                          static_cast<int>(o->Bottom), static_cast<int>(o->ImageX), static_cast<int>(o->ImageY), c[0],
                          c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    std::string cmd(text, static_cast<size_t>(n));
    if (fw >= kFwOsdUt) {
        std::snprintf(text, sizeof text, ",osd_ut:%d", static_cast<int>(o->UTDisplay));
        cmd += text;
    }
    if (fw >= kFwZoomPan) {
        std::snprintf(text, sizeof text, ",uzoom:%d,pax:%d,pay:%d", static_cast<int>(o->Zoom),
                      static_cast<int>(o->PanX), static_cast<int>(o->PanY));
        cmd += text;
    }
    if (fw >= kFwPanOffset) {
        std::snprintf(text, sizeof text, ",paox:%d,paoy:%d", static_cast<int>(o->PanOffsetX),
                      static_cast<int>(o->PanOffsetY));
        cmd += text;
    }
    if (fw >= kFwOsdOff) {
        std::snprintf(text, sizeof text, ",osddis:%d", static_cast<int>(o->OSDOff));
        cmd += text;
    }
    return cmd + "}}";
}

// "acqmode N" to the camera and to each of its J4 units that knows it: the
// memory depth also changes how the camera records.
void SendAcqMode(uint32_t cn, uint32_t bits, ErrCode& status) {
    char cmd[32];
    std::snprintf(cmd, sizeof cmd, "acqmode %u", bits);
    Merge(status, WriteCommandTimeOut(cn, cmd, FullFrameTimeOut(cn)));
    const CameraRecord& r = CP[cn];
    const uint32_t units = std::min<uint32_t>(r.MemExtCnt, kMaxUnits);
    if (units == 0) return;
    if (DebOn(0)) Debprintf("\nWriting acqmode to a camera having slice connected, write to each slice too");
    for (uint32_t u = 0; u < units; ++u) {
        const uint32_t unit = r.UnitCN[u];
        if (!NamesRecord(unit) || unit == cn || CP[unit].FirmwareVersion < kFwMemoryDepth) continue;
        if (!IsNetworkKind(CP[unit].CameraKind)) continue;
        Merge(status, WriteCommandTimeOut(unit, cmd, FullFrameTimeOut(unit)));
    }
}

ErrCode NetSetOptions(uint32_t cn, const CameraOptions* o) {
    CameraRecord& r = CP[cn];
    const uint32_t fw = r.FirmwareVersion;
    const bool qv16 = QvfIsQv16Camera(r.CamVer);
    ErrCode status = WriteCommand(cn, VideoCommand(cn, o).c_str());
    WriteField(cn, "cam.modirig", o->ModIRIG, status);
    for (const OptionVar& v : kTriggerVars) WriteField(cn, v.name, o->field[v.field], status);
    WriteSelector(cn, kSelAux1Mode, o->Aux1Mode, status);
    WriteField(cn, "cam.startonacq", o->StartInRec, status);
    if (fw >= kFwRealTimeOutput) WriteField(cn, "cam.rtoen", o->RealTimeOutput, status);
    WriteSelector(cn, kSelRangeData, o->RangeData, status);
    WriteField(cn, "auto.flashsave", o->AutoSaveNVM, status);
    WriteField(cn, "auto.filesave", o->File, status);
    if (r.CamVer != kVamo802CamVer) WriteField(cn, "auto.format", o->AutoFormat, status);
    WriteField(cn, "auto.videoplay", o->Play, status);
    if (fw >= kFwLoops) WriteField(cn, "auto.loops", o->Loops, status);
    WriteField(cn, "auto.acqrestart", o->Capture, status);
    if (!qv16) {
        char file[sizeof o->FileName];
        std::memcpy(file, o->FileName, sizeof file);
        file[sizeof file - 1] = '\0';
        Merge(status, WriteString(cn, file, "auto.file"));
    }
    WriteField(cn, "auto.firstframe", o->SaveRngFirst, status);
    // A count of 0 writes first - 1, an empty range, as the camera reads it.
    WriteField(cn, "auto.lastframe", o->SaveRngFirst + o->SaveRngCount - 1, status);
    WriteField(cn, qv16 ? "cam.longready" : "hw.longready", o->LongReady, status);
    if (fw >= kFwJ4Identity && !qv16) {
        WriteField(cn, "hw.j4cserial", o->SourceCamSer, status);
        WriteField(cn, "hw.j4pos", o->SliceNr, status);
        WriteField(cn, "hw.j4slices", o->SliceCnt, status);
        const uint32_t cines = std::min<uint32_t>(r.PartitionCnt, kMaxCines - 1);
        for (uint32_t c = 0; c <= cines; ++c) {
            char name[40];
            std::snprintf(name, sizeof name, "c%u.profile.atrig", c);
            WriteField(cn, name, o->AutoTrigProfile, status);
        }
    }
    if (fw >= kFwMemoryDepth && r.CamVer != kMultiHeadHostCamVer) {
        if (qv16)
            WriteField(cn, "cam.membpp", o->RAMBitDepth, status);
        else
            SendAcqMode(cn, o->RAMBitDepth, status);
    }
    if (!qv16 && fw >= kFwZoomPan) WriteField(cn, "video.adj.tone", o->Tone, status);
    if (fw >= kFwMagRunStop && r.CamVer != kMultiHeadHostCamVer) {
        WriteField(cn, "mag.runstop", o->MagRunStop, status);
        // The magazine mode changes what the camera can do.
        Merge(status, QvfReadCapabilities(cn, &r.Caps));
    }
    return status;
}

void LogOptions(uint32_t cn, const CameraOptions* o) {
    if (!DebOn(0)) return;
    Debprintf("\nCameraOptions CN=%d OSD:%u VideoSys:%u ModIRIG:%u RisingEdge:%u FilterTime:%u MemGate:%u "
              "StartInRec:%u Color:%u TestImage:%u AutoSaveNVM:%u File:%u Play:%u Capture:%u SaveRng:%u,%u "
              "LongReady:%u RangeData:%u J4:%u,%u,%u,%u UT:%u RAMBitDepth:%u",
              static_cast<int>(cn), o->OSD, o->VideoSys, o->ModIRIG, o->RisingEdge, o->FilterTime, o->MemGate,
              o->StartInRec, o->Color, o->TestImage, o->AutoSaveNVM, o->File, o->Play, o->Capture, o->SaveRngFirst,
              o->SaveRngCount, o->LongReady, o->RangeData, o->SourceCamSer, o->SliceNr, o->SliceCnt,
              o->SourceCamVer, o->UTDisplay, o->RAMBitDepth);
}

}  // namespace

// Simulated cameras answer with the record's copy and the J4 identity of
// their model; FireWire cameras with their display and option registers;
// network cameras with their option variables.
ErrCode cvQvGetCameraOptions(uint32_t cn, CameraOptions* options) {
    if (DebOn(0)) Debprintf("\ncvQvGetCameraOptions(%d, 0x%p)", static_cast<int>(cn), static_cast<void*>(options));
    if (ErrCode status = CheckCN(cn)) return status;
    if (!options) return qv::kNullPointer;
    CameraRecord& r = CP[cn];
    *options = r.Options;
    ErrCode status = qv::kOk;
    switch (r.CameraKind) {
    case kKindSimulated: {
        if (r.CamVer == kJ4VirtualCamVer && NamesRecord(r.UnitCN[0]) && r.UnitCN[0] != cn && r.MemExtCnt > 0)
            return cvQvGetCameraOptions(r.UnitCN[0], options);
        options->SourceCamVer = r.CamVer == kJ4SliceCamVerB     ? kSimSourceCamVerSlice
                                : r.CamVer == kMultiHeadHostCamVer ? kUnknownHeadCamVer
                                                                   : kSimSourceCamVer;
        if (r.CamVer == kJ4SliceCamVerA || r.CamVer == kJ4SliceCamVerB) {
            options->SliceCnt = kSimSliceCount;
            options->SliceNr = cn & 3;
        }
        status = qv::kSimulated;
        break;
    }
    case kKindFireWire:
        status = FwGetOptions(cn, options);
        break;
    default:
        status = NetGetOptions(cn, options);
        break;
    }
    LogOptions(cn, options);
    return status;
}

// The record takes the options, the unrecorded cines the memory bit depth;
// simulated cameras answer 100, FireWire cameras get their display and
// option registers, network cameras their option variables and commands.
ErrCode cvQvSetCameraOptions(uint32_t cn, const CameraOptions* options) {
    if (DebOn(0)) Debprintf("\ncvQvSetCameraOptions(%d, 0x%p)", static_cast<int>(cn), static_cast<const void*>(options));
    if (ErrCode status = CheckCN(cn)) return status;
    if (!options) return qv::kNullPointer;
    CameraRecord& r = CP[cn];
    r.Options = *options;
    SetUnrecordedBitDepths(cn, r.Options.RAMBitDepth);
    ErrCode status = qv::kOk;
    if (r.CameraKind == kKindSimulated) status = qv::kSimulated;
    else if (r.CameraKind == kKindFireWire) status = FwSetOptions(cn, options);
    else if (IsNetworkKind(r.CameraKind)) status = NetSetOptions(cn, options);
    PropagateRamBitDepth(cn);
    LogOptions(cn, options);
    return status;
}
