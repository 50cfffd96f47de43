// Adding a camera: the identity caches of its record, its buffers, its
// settings file or flash copy, factory data, option checks, clock and the
// cached parameters of every cine.
#include "pool/add_camera.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "QvInt.h"
#include "acquire/camera_clock.h"
#include "acquire/cine_status.h"
#include "acquire/nvm.h"
#include "acquire/partitions.h"
#include "acquire/recording.h"
#include "diag/debug_log.h"
#include "diag/registry_store.h"
#include "core/caller_version.h"
#include "core/library_options.h"
#include "core/library_state.h"
#include "core/status_messages.h"
#include "maint/maintenance.h"
#include "params/aux_ports.h"
#include "params/camera_options.h"
#include "params/capabilities.h"
#include "params/capability_tables.h"
#include "params/cine_params.h"
#include "params/cine_wire.h"
#include "params/factory_params.h"
#include "params/models.h"
#include "params/selectors.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/format.h"
#include "camera/camera_identity.h"
#include "pool/camera_pool.h"
#include "core/camera_record.h"
#include "transport/streamer_bridge.h"
#include "core/record_blocks.h"
#include "settings/setup_conversions.h"
#include "settings/setup_from_camera.h"
#include "settings/stg_file.h"
#include "transport/camera_vars.h"
#include "transport/command_channel.h"
#include "transport/firewire_registers.h"
#include "transport/firewire_transport.h"
#include "transport/tengig.h"
#include "transport/time_records.h"
#include "pool/record_lifecycle.h"
#include "params/ei_presets.h"
#include "core/block_layout.h"
#include "core/camera_hooks.h"
#include "transport/cmd_timeouts.h"
#include "pool/port_descriptors.h"
#include "camera/camera_registry.h"

// Fills a camera's record in the pool and brings its settings, clock and cached cine parameters
// into step. AddCamera drives it: InitCamera calls FillCacheIDs to read the identity by interface
// kind, then sizes or grows the buffers, after which come the settings file or flash copy, factory
// data, option checks, clock and cine caches. The steps share the record CP[cn] and need this
// order, since later ones use the version, serial, capabilities and HardAdj that earlier ones
// stored. Codes are merged into one status, and a step that cannot be done without goes through
// Fatal, which removes the camera again.
uint32_t FactorySerial(uint32_t camVer, uint32_t serial) {
    return QvfIsFirewireCamera(camVer) && serial != 0 ? serial - kFireWireSerialFirst : serial;
}

namespace {


constexpr uint32_t kPlaceholderMaxCines = 512;
constexpr uint32_t kMaxFlashSizeKiB = 16384;
constexpr uint32_t kFeaturesSize = 1024;            // "info.features", whole
// The limit excludes the terminator, so the buffer for the name is declared one byte longer.
constexpr uint32_t kNameChars = 15;
constexpr uint32_t kMaxClockYearsOff = 5;
constexpr uint32_t kClockSetPauseMs = 200;
// Start value for the uptime query: if it is still there afterwards, no uptime was delivered and
// the battery update is left out.
constexpr uint32_t kNoUptime = 0xFFFFFFFFu;

// Selectors read while adding a camera.
constexpr uint32_t kSelMagazine = 8193;
// This selector tells whether the turbo option exists at all; the next one gives its setting and
// is asked only when this one answers nonzero.
constexpr uint32_t kSelLongResolution = 8198;
constexpr uint32_t kSelLongResolutionValue = 1068;
constexpr uint32_t kSelTonePreset = 1090;
constexpr uint32_t kSelUptime = 1120;
constexpr uint32_t kSelImgFormats = 9003;

// FireWire identity registers (offsets from the register base).
constexpr uint32_t kFwRegMemSize = 0xD4;
constexpr uint32_t kFwRegFlashSize = 0xD0;
constexpr uint32_t kFwRegCfa = 0xCC;

constexpr int32_t kDefaultCine = -2;   // the camera's default cine ("defc")

// Takes the address in host order, as CameraIp returns it, so the first octet is the top byte:
// 0x01020304 prints as 1, 2, 3 and 4 with dots between.
std::string DottedAddress(uint32_t hostOrderIp) {
    return plat::FormatString("%u.%u.%u.%u", hostOrderIp >> 24, (hostOrderIp >> 16) & 0xFF, (hostOrderIp >> 8) & 0xFF,
                              hostOrderIp & 0xFF);
}

// The record keeps the address in network order as sockets need it; the shifts in DottedAddress
// and the zero test for a missing address work on this converted value.
uint32_t CameraIp(const CameraRecord& r) { return ntohl(r.CamIpAddr.sin_addr.s_addr); }

// "a.b.c.d" with the first octet in the top byte; 0 for anything else.
uint32_t ParseDotted(const char* text) {
    // All four numbers have to be found, otherwise the result is 0, the same value AddCamera
    // stores when there is no second address. The masks keep each number inside its own byte,
    // because %u itself accepts larger ones.
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(text, "%u.%u.%u.%u", &a, &b, &c, &d) != 4) return 0;
    return ((a & 0xFF) << 24) | ((b & 0xFF) << 16) | ((c & 0xFF) << 8) | (d & 0xFF);
}

// This is a plain substring test, so a feature word is also found inside a longer word.
bool Contains(const char* text, const char* word) { return std::strstr(text, word) != nullptr; }

// The cine count the caller sees, and the cine states array of that size.
std::vector<CineStatus> ReadCineStates(uint32_t cn, ErrCode& status) {
    // QvGetCineStatus receives no length, so the array must have its full size before the call.
    // Callers that index the result by cine rely on the same CineCountForCaller value.
    std::vector<CineStatus> states(CineCountForCaller(cn));
    Merge(status, QvGetCineStatus(cn, states.data()));
    return states;
}

// Partition count := the cines the caller sees, then what the camera reports.
ErrCode RefreshPartitions(uint32_t cn) {
    CameraRecord& r = CP[cn];
    // The caller's count is stored first and also handed over as the capacity, so a failed query
    // leaves a usable number. With 8 cines visible, a camera reporting 4 gives 4, one reporting 20
    // gives 8, and a negative code leaves 8.
    r.PartitionCnt = CineCountForCaller(cn);
    uint32_t count = r.PartitionCnt;
    const ErrCode status = QvGetPartitions(cn, &count, nullptr);
    if (status >= 0) r.PartitionCnt = std::min(count, CineCountForCaller(cn));
    return status;
}

// ---- identity by interface kind ------------------------------------------------

void FillSimulatedIdentity(uint32_t cn, ErrCode& status) {
    CameraRecord& r = CP[cn];
    // A simulated camera has nothing to query, so its identity comes from its settings blocks, or
    // from the library defaults while the record has none of its own.
    const Setup* s = r.pSetup ? r.pSetup : &DefaultSetup;
    const HardAdj* ha = r.pHardAdj ? r.pHardAdj : &DefaultHardAdj;

    r.CamVer = GetAt<uint32_t>(s, kSetupCamVer);
    r.FirmwareVersion = GetAt<uint32_t>(s, kSetupFirmware);
    r.ExtraVersion = 0;
    r.KernelVersion = 0;
    r.CfaCode = GetAt<uint32_t>(s, kSetupCfa);

    // CamVer has to be set before this point: the memory size, the capabilities, the image formats
    // and the serial conversion below are all derived from it.
    r.FBMSize = GetCamMemSize(r.CamVer, ha->word[kHaMemCode]);
    QvfFillCapabilities(r.CamVer, r.FirmwareVersion, &r.Caps);
    QvfFillImgFormats(r.CamVer, r.ImgFormats);
    r.ImgFormats[sizeof r.ImgFormats - 1] = 0;
    // Overrides what the capability table has just filled in, so it must stay after
    // QvfFillCapabilities and before the cine counts are used below.
    if (r.Offline && r.OfflinePlaceholder) r.Caps.maxcines = kPlaceholderMaxCines;

    r.Serial = FactorySerial(r.CamVer, GetAt<uint32_t>(s, kSetupSerial));
    for (int h = 0; h < 4; ++h) r.HeadSerial[h] = GetAt<uint32_t>(s, kSetupHeadSerials + 4 * h);
    r.FlashSize = 0;

    if (r.CamVer == kJ4VirtualCamVer) {
        // An out-of-range source number falls back to the camera itself, which keeps the index
        // into CP valid.
        const uint32_t source = r.SourceCN < kMaxCameras ? r.SourceCN : cn;
        plat::Format(r.Name, sizeof r.Name, "ExtMem_%d", static_cast<int32_t>(CP[source].Serial));
    } else {
        const uint32_t ip = CameraIp(r);
        if (ip != 0)
            plat::Format(r.Name, sizeof r.Name, "%s", DottedAddress(ip).c_str());
        else
            plat::Format(r.Name, sizeof r.Name, "Sim_%u", r.Serial);
        // The product is formed in 64 bits so that a large memory size cannot wrap before the cap
        // applies: 3000 gives 12000, while 5000 would give 20000 and is cut to 16384.
        r.FlashSize = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{r.FBMSize} * 4, kMaxFlashSizeKiB));
    }

    // Recorded cines of a simulated camera carry the time it was added.
    if (r.CineParams) {
        const uint32_t now = QvfTime_tToUINT32(static_cast<int64_t>(std::time(nullptr)));
        const uint32_t cines = CineCountForCaller(cn);
        // Cine 0 is not stamped. The loop is bounded by the partition count and also by the
        // caller's cine count, because PartitionCnt is refreshed only after it.
        for (uint32_t i = 1; i <= r.PartitionCnt && i < cines; ++i) {
            r.CineParams[i].TrigTime.seconds = now;
            r.CineParams[i].TrigTime.fractions = (now << 4) | 3u;
        }
    }
    Merge(status, RefreshPartitions(cn));

    // This kind shows the capabilities of its source camera and the summed memory of its units,
    // replacing the values set from its own version above. Unit numbers outside the pool are
    // skipped.
    if (r.CamVer == kJ4VirtualCamVer) {
        const uint32_t source = r.SourceCN < kMaxCameras ? r.SourceCN : cn;
        QvfFillCapabilities(CP[source].CamVer, CP[source].FirmwareVersion, &r.Caps);
        uint64_t memory = 0;
        for (uint32_t u = 0; u < std::min<uint32_t>(r.MemExtCnt, std::size(r.UnitCN)); ++u)
            if (r.UnitCN[u] < kMaxCameras) memory += CP[r.UnitCN[u]].FBMSize;
        // The sum is kept in 64 bits and saturates at the largest 32-bit value instead of wrapping
        // to a small size.
        r.FBMSize = static_cast<uint32_t>(std::min<uint64_t>(memory, 0xFFFFFFFFu));
    }

    FillSimulatedPortDescriptors(cn);
    ResetSimSelectorState(cn);
    r.SensorMode = 0;
    // The simulated code is merged into the result even when every step succeeded, so callers
    // cannot take a nonzero status alone as a failure.
    Merge(status, qv::kSimulated);
}

void FillFireWireIdentity(uint32_t cn, ErrCode& status) {
    CameraRecord& r = CP[cn];
    // The variable is cleared before each register read, and a field is stored only on code 0, so
    // a failed read leaves the record's earlier value in place.
    uint32_t v = 0;
    ErrCode code = ReadRegister(cn, kFwRegMemSize, &v);
    Merge(status, code);
    if (code == 0) r.FBMSize = v;

    v = 0;
    code = ReadRegister(cn, kFwRegFlashSize, &v);
    Merge(status, code);
    // Bits 8 to 15 hold the size in steps of 128: a register value of 0x2000 gives 32, and 32
    // shifted left by 7 is 4096.
    if (code == 0) r.FlashSize = ((v >> 8) & 255) << 7;

    v = 0;
    code = ReadRegister(cn, kFwRegVersions, &v);
    Merge(status, code);
    if (code == 0) {
        // The upper half of the register is the camera version, raised to the first FireWire
        // version if it is lower; the lower half is the firmware version. The serial conversion
        // below depends on this version.
        r.CamVer = (v >> 16) <= kFireWireCamVerFirst ? kFireWireCamVerFirst : v >> 16;
        r.FirmwareVersion = v & 0xFFFF;
    }

    v = 0;
    code = ReadRegister(cn, kFwRegSerial, &v);
    // The serial is stored only if it lies in the FireWire range and the read returned 0.
    // FactorySerial then makes it relative to the start of that range, so the first serial plus 5
    // is stored as 5.
    if (v < kFireWireSerialFirst || v > kFireWireSerialLast)
        Merge(status, qv::kSerialOutOfRange);
    else if (code != 0)
        Merge(status, qv::kCannotReadSerial);
    else
        r.Serial = FactorySerial(r.CamVer, v);

    // One byte more than is read, and zeroed, so a name that fills all 16 bytes is still
    // terminated when it is formatted as a string.
    uint8_t name[16 + 1] = {};
    code = Read1394(cn, name, FwRegister(kFwRegName), 16);
    Merge(status, code);
    if (code == 0) plat::Format(r.Name, sizeof r.Name, "%s", reinterpret_cast<const char*>(name));

    v = 0;
    code = ReadRegister(cn, kFwRegCfa, &v);
    Merge(status, code);
    if (code == 0) r.CfaCode = v;
    r.ExtraVersion = 0;
    r.KernelVersion = 0;
    QvfFillCapabilities(r.CamVer, r.FirmwareVersion, &r.Caps);
}

// "info.features" as the camera sends it, up to 1,023 characters between the
// first and the last double quote of the value.
ErrCode ReadFeatures(uint32_t cn, char* out, uint32_t size) {
    // The same buffer carries the command out and the answer back, so it has the full command
    // size. Being thread-local, it keeps two threads that read features from overwriting each
    // other's text without putting the buffer on the stack.
    static thread_local char reply[kCmdBufferSize];
    plat::Format(reply, sizeof reply, "get info.features");
    const ErrCode status = LogErr(WriteCmdGRTimeOut(cn, reply, AdjustCmdTimeOut(cn, 0)), "WriteCmdGR");
    if (status != 0) return status;
    reply[sizeof reply - 1] = 0;
    const std::string_view text(reply);
    const size_t colon = text.find(':');
    // The search starts at the colon so that quotes before the value are passed over. An answer
    // without a colon, without a quote or with a single quote yields an empty string, while the
    // status stays 0.
    const size_t q1 = text.find('"', colon == std::string_view::npos ? 0 : colon);
    const size_t q2 = text.rfind('"');
    if (colon == std::string_view::npos || q1 == std::string_view::npos || q2 == q1) {
        out[0] = 0;
        return status;
    }
    // The quotes themselves are not counted: with the first at 16 and the last at 27, 10
    // characters are copied. Longer values are cut to leave room for the terminator.
    const size_t n = std::min<size_t>(q2 - q1 - 1, size - 1);
    std::memcpy(out, reply + q1 + 1, n);
    out[n] = 0;
    return status;
}

// Sensor id of version 2501 cameras: the hexadecimal number after "0x" of an
// "Ok:" answer to the sensor query.
ErrCode ReadSensorId(uint32_t cn) {
    static thread_local char reply[kCmdBufferSize];
    plat::Format(reply, sizeof reply, "mofqc 0x13799818");
    const ErrCode status = WriteCmdGR(cn, reply);
    reply[sizeof reply - 1] = 0;
    const char* hex = std::strstr(reply, "0x");
    // The id is changed only when the answer has both marks and the code is not negative.
    // FillNetworkIdentity sets it to 0 beforehand, so 0 remains when the query brings nothing
    // usable.
    if (status >= 0 && std::strstr(reply, "Ok:") && hex) CP[cn].SensorId = std::strtoul(hex + 2, nullptr, 16);
    return status;
}

// The identity of a network camera, variable by variable in the camera's
// order. A negative code stops the reading: the later variables, the NVM
// count and the options are then not read, and the caller sees the code.
// Returns false when the reading stopped.
// The largest image a camera of this version can have: what the catalogue
// knows of the model (its full sensor, for models whose modes report less;
// four heads' worth for the four-head model), at most kMaxImageSide a side.
// A model the catalogue has no geometry for gets that ceiling.
constexpr uint32_t kMaxImageSide = 16384;
SensorSize LargestImage(uint32_t camVer) {
    SensorSize largest{kMaxImageSide, kMaxImageSide};
    // The first row whose code set contains the version decides, and the loop ends there. If no
    // row matches, the ceiling set above is returned unchanged.
    for (const CodeRow<Geometry>& row : kGeometryRows) {
        if (!InCodeSet(row.codes, camVer)) continue;
        const SensorSize full = FullSensorSize(camVer);
        // Four heads are laid out two by two, so both sides double: a side of 4096 becomes 8192,
        // while 10000 would become 20000 and is cut to 16384.
        const uint32_t heads = camVer == kFourHeadCamVer ? 2 : 1;
        largest.width = std::min(kMaxImageSide, std::max(row.value.xmax, full.width) * heads);
        largest.height = std::min(kMaxImageSide, std::max(row.value.ymax, full.height) * heads);
        break;
    }
    return largest;
}

// The buffers and maps of a camera are sized by the image it reports: a
// camera that reports more than its model can have is kept out of the pool
// rather than trusted with gigabytes.
ErrCode CheckReportedImageSize(const CameraRecord& r) {
    const SensorSize largest = LargestImage(r.CamVer);
    // Both sides must fit, and a size equal to the limit is accepted. FillNetworkIdentity calls
    // this after the camera's own values have gone into Caps and before buffers are sized from
    // them.
    if (r.Caps.xmax <= largest.width && r.Caps.ymax <= largest.height) return qv::kOk;
    if (DebOn(0))
        Debprintf("\nCamera version %u reports %u x %u; its model has at most %u x %u", r.CamVer, r.Caps.xmax,
                  r.Caps.ymax, largest.width, largest.height);
    return LogErr(qv::kImageSizeBeyondModel, "FillCacheIDs");
}

bool FillNetworkIdentity(uint32_t cn, ErrCode& status) {
    CameraRecord& r = CP[cn];
    // Merges the code but judges only that code, not the accumulated status. An earlier error that
    // was merely merged therefore does not end the reading here; the status check after the
    // capabilities does that.
    const auto stops = [&status](ErrCode code) {
        Merge(status, code);
        return code < 0;
    };

    // A reader leaves its output alone unless it succeeded.
    const auto readInt = [cn](uint32_t* field, const char* name) {
        int32_t v = 0;
        const ErrCode code = ReadInt(cn, &v, name);
        // Only code 0 stores the value. A positive code leaves the field as it was and does not
        // stop the reading either.
        if (code == 0) *field = static_cast<uint32_t>(v);
        return code;
    };

    if (stops(readInt(&r.CamVer, "info.hwver"))) return false;
    if (stops(readInt(&r.FirmwareVersion, "info.swver"))) return false;
    // The firmware version stands in for the FPGA version; for Qv16 cameras the read below
    // replaces it.
    r.FpgaVersion = r.FirmwareVersion;
    const bool qv16 = QvfIsQv16Camera(r.CamVer);
    const uint32_t fw = r.FirmwareVersion;
    if (qv16) Merge(status, ReadUint(cn, &r.FpgaVersion, "info.fver"));
    if (stops(readInt(&r.ExtraVersion, "info.xver"))) return false;
    if (stops(readInt(&r.KernelVersion, "info.kernel"))) return false;
    if (stops(ReadUint(cn, &r.FBMSize, "info.memsz"))) return false;

    r.FlashSize = 0;
    if (!qv16) Merge(status, ReadUint(cn, &r.FlashSize, "info.flashsz"));
    uint32_t magazine = 0;
    QvGet(cn, kSelMagazine, &magazine);
    // With a magazine whose state is 0 the flash size is reported as 0. This must follow the read
    // of the flash size, which would otherwise put the value back.
    if (magazine && ReadMagState(cn) == 0) r.FlashSize = 0;

    r.SensorId = 0;
    if (r.CamVer == kQv16_2501CamVer) {
        Merge(status, ReadUint(cn, &r.HeadSerial[0], "info.snsserial"));
        Merge(status, ReadSensorId(cn));
    }

    uint32_t serial = 0;
    const ErrCode serialCode = ReadUint(cn, &serial, "info.serial");
    // The error is assigned, not merged, so it replaces whatever was collected so far. The reading
    // still goes on to the name and the capabilities, and the record keeps its previous serial.
    if (serialCode < 0)
        status = qv::kCannotReadSerial;
    else {
        Merge(status, serialCode);
        r.Serial = FactorySerial(r.CamVer, serial);
    }

    char name[kNameChars + 1] = {};
    const ErrCode nameCode = ReadString(cn, name, sizeof name, "info.name");
    Merge(status, nameCode);
    if (nameCode == 0) plat::Format(r.Name, sizeof r.Name, "%s", name);

    if (stops(ReadUint(cn, &r.CfaCode, "info.cfa"))) return false;

    // Cleared first because firmware below 295 is not asked for this value; without it the field
    // would keep what an earlier use of the record left there.
    r.Options.field[101] = 0;
    if (fw >= 295 && stops(ReadUint(cn, &r.Options.field[101], "video.osd_ut"))) return false;

    if (IsMultiheadCamera(cn)) {
        FactoryParams fp{};
        Merge(status, cvQvfGetFactoryParameters(cn, &fp));
        for (int h = 0; h < 4; ++h) r.HeadSerial[h] = FactoryField(fp, kFpHeadSerialFirst + h);
    }

    // The list is read into a zeroed local buffer and terminated before the copy, so the record
    // never holds an unterminated list or the formats of the camera read before.
    char formats[sizeof r.ImgFormats] = {};
    Merge(status, QvGet(cn, kSelImgFormats, formats));
    formats[sizeof formats - 1] = 0;
    std::memcpy(r.ImgFormats, formats, sizeof formats);

    // The table values for the model come first, and firmware from 240 on then overwrites them
    // with its own report. The size check has to follow both, since it judges the reported values.
    QvfFillCapabilities(r.CamVer, fw, &r.Caps);
    if (fw >= 240) Merge(status, QvfReadCapabilities(cn, &r.Caps));
    // Assigned and not merged, so that InitCamera and AddCamera can recognise exactly this code
    // and stop before any buffer is allocated.
    if (ErrCode size = CheckReportedImageSize(r); size < 0) status = size;
    // Any negative status collected up to here ends the reading. The model's table values are put
    // back first, so the record does not keep sizes from a camera that failed.
    if (status < 0) {
        QvfFillCapabilities(r.CamVer, fw, &r.Caps);
        return false;
    }

    Merge(status, ReadUint(cn, &r.KernelSize, "info.kernsz"));

    r.Features[0] = 0;
    if (fw >= 568) Merge(status, ReadFeatures(cn, r.Features, kFeaturesSize));

    r.PortCount = PortCountFromFeatures(r.Features);
    // The camera numbers its ports from 1 and the arrays count from 0: the answer for info.port1
    // goes into entry 0.
    for (uint32_t n = 1; n <= r.PortCount; ++n) {
        char var[32];
        plat::Format(var, sizeof var, "info.port%u", n);
        Merge(status, ReadString(cn, r.PortDescriptor[n - 1], sizeof r.PortDescriptor[n - 1], var));
    }
    for (uint32_t i = 0; i < r.PortCount; ++i) {
        r.PortNumber[i] = GetPortNumber(cn, i);
        r.PortSignalCount[i] = GetPortSignalCount(cn, i);
    }

    std::memset(r.EiPresets, 0, sizeof r.EiPresets);
    // The presets must be in the record before the sensor-mode steps below, which take their tone
    // value from them.
    ReadEiPresets(cn);

    uint32_t sensor = 0;
    const ErrCode sensorCode = ReadUint(cn, &sensor, "info.sensor");
    Merge(status, sensorCode);
    if (sensorCode == 0 && r.pSetup) SetAt<uint32_t>(r.pSetup, kSetupSensorCode, sensor);

    r.SensorMode = 0;
    if (Contains(r.Features, "modes")) {
        Merge(status, ReadUint(cn, &r.SensorMode, "cam.mode"));
        if (IsModeTimes16Model(r.CamVer)) {
            r.SensorMode *= 16;
        } else if (IsStreamerModeModel(r.CamVer)) {
            // The raw mode is converted by model family. A raw 2 becomes 32 for the times-16
            // models but 29 here, and a raw 3 becomes 48 in both; other models keep the raw
            // number.
            r.SensorMode = r.SensorMode == 2 ? 29 : r.SensorMode * 16;
        } else if (r.CamVer == kQv16_30001CamVer && (r.SensorMode == 2 || r.SensorMode == 7)) {
            uint32_t tone = r.EiPresets[1].value;
            QvSet(cn, kSelTonePreset, &tone);
        }
    }
    if (Contains(r.Features, "bin2")) {
        // This writes the same field as the mode read above, so for a camera that lists both
        // features the binning value is the one that stays.
        Merge(status, ReadUint(cn, &r.SensorMode, "defc.bin"));
        if (IsBinningModeModel(r.CamVer)) {
            // Only bit 1 is kept: 3 becomes 2 and 1 becomes 0. The tone is then taken from the
            // second preset, or from the first when the second is zero.
            r.SensorMode &= 2;
            uint32_t tone = r.EiPresets[1].value ? r.EiPresets[1].value : r.EiPresets[0].value;
            QvSet(cn, kSelTonePreset, &tone);
        }
    }

    r.DataSpeedIndex = 0;
    std::fill(std::begin(r.DataSpeedRing), std::end(r.DataSpeedRing), 1000000.0);
    r.DataSpeed = 100000.0;
    r.BaseCmdTimeOut = r.CamVer == kQv16_4001CamVer ? 6000 : 3000;
    return true;
}

// ---- adding: the pieces that decide ---------------------------------------------

// A HardAdj older than the flash copy's (115) or of other heads (117).
ErrCode CheckLoadedSettings(uint32_t cn, ErrCode read, uint32_t flashWhiteCalBuild) {
    CameraRecord& r = CP[cn];
    // The age test applies only to a file that was read without any code, so an earlier read
    // problem is not replaced by it. Flash build 5 against file build 4 marks the file as too old;
    // equal builds pass.
    if (!QvfIsQv16Camera(r.CamVer) && read == 0 && r.pHardAdj && flashWhiteCalBuild > r.pHardAdj->word[kHaWhiteCalBuild])
        read = qv::kStgOlderThanFlash;
    if (HeadCamVerOf(cn) == kFourHeadCamVer && r.pSetup) {
        FactoryParams fp{};
        cvQvfGetFactoryParameters(cn, &fp);
        for (int h = 0; h < 4; ++h) {
            // A head serial of 0 in the factory data is not compared. A mismatch replaces any
            // earlier code, and the nonzero result makes AddCamera turn to the camera's own
            // settings.
            const uint32_t head = FactoryField(fp, kFpHeadSerialFirst + h);
            if (head != 0 && head != GetAt<uint32_t>(r.pSetup, kSetupHeadSerials + 4 * h)) read = qv::kStgOtherHeads;
        }
    }
    return read;
}

// A camera whose settings file could not be used takes the settings of its
// non-volatile memory (model defaults when that fails too) and gets a file.
ErrCode SettingsFromCamera(uint32_t cn, ErrCode read, const std::string& path, ProgressCallback progress) {
    CameraRecord& r = CP[cn];
    ErrCode status = 0;
    char text[1024];
    // The boxes appear only when error boxes are enabled, and the question only with the debug
    // option as well. Any answer but Yes returns 0 and leaves the settings blocks as the file read
    // left them.
    if (EnableDllMessages & kMsgErrorBoxes) {
        plat::MessageBox(nullptr,
                         "Quorvan has detected a new camera or head and is preparing it for use on this computer. "
                         "\nPress OK to continue",
                         "Warning", plat::kMbOk);
        if (DebugOption) {
            char message[256] = "";
            QvGetErrorMessage(read, message);
            plat::Format(text, sizeof text,
                         "Problems when reading the .stg file:  %s.\nMessage: %d :  %s\nWould you like to read the "
                         "settings from camera?",
                         path.c_str(), read, message);
            if (plat::MessageBox(nullptr, text, "Warning", plat::kMbYesNo) != plat::kIdYes) return status;
        }
    }
    // Qv16 cameras end here: neither the flash read nor the writing of a new file below applies to
    // them.
    if (QvfIsQv16Camera(r.CamVer)) return status;
    const ErrCode flash = QvfReadStgFlash(cn, progress);
    Merge(status, flash);
    if (flash < 0) {
        // Model defaults need both blocks. They are not written to a file, so the next time the
        // camera is added the flash copy is tried again.
        if (r.pSetup && r.pHardAdj) QvfFillSetupHardAdj(r.CamVer, r.pSetup, r.pHardAdj);
        if (EnableDllMessages & kMsgErrorBoxes) {
            char message[256] = "";
            QvGetErrorMessage(flash, message);
            plat::Format(text, sizeof text,
                         "Problems reading the settings from the camera NVM.\nMessage: %d :  %s\nThe stg file was not "
                         "rewritten or updated. \nPlease restore the NVM settings using one of the above:\n   - 'Load "
                         "Settings' from 'Live' tab, 'Advanced Settings' in Xrq\n   - 'Restore NV Memory' from "
                         "'Acquisition' Menu in Quorvan Application",
                         flash, message);
            plat::MessageBox(nullptr, text, "Warning", plat::kMbOk);
        }
    } else {
        Merge(status, QvfWriteStgFile(cn, path.c_str()));
    }
    return status;
}

// A camera option that differs from the settings file's: the log says so
// (`logName`) and, when error boxes are on, so does a box (`userName`).
void WarnOptionDiffers(const char* logName, const char* userName, int32_t inCamera, uint32_t inFile,
                       uint32_t serial) {
    if (DebOn(0))
        Debprintf("\nError: %s option is different in camera (%d) and in stg (%d) CamSerial = %d", logName, inCamera,
                  inFile, serial);
    if (EnableDllMessages & kMsgErrorBoxes) {
        const std::string text = plat::FormatString(
            "The %s option of the camera differs from the one in the settings file.\n"
            "Use RestoreNVM to set the camera from the settings file.",
            userName);
        plat::MessageBox(nullptr, text.c_str(), "Warning", plat::kMbOk);
    }
}

// Half-clock and turbo options of the camera against the settings file.
// Returns the code of the last selector read (negative: fatal).
ErrCode CheckOptionsAgainstFile(uint32_t cn, ErrCode& status) {
    CameraRecord& r = CP[cn];
    // The HardAdj is used without a test, so the caller must have made sure it exists; AddCamera
    // does so before it reads the factory data.
    const uint32_t* ha = r.pHardAdj->word;
    if (r.FirmwareVersion >= 420 && HasHalfClockOption(r.CamVer)) {
        int32_t half = 0;
        const ErrCode code = ReadInt(cn, &half, "hw.half");
        Merge(status, code);
        // A difference is only reported. Neither the camera nor the loaded settings are changed,
        // and a failed read is merged without any comparison.
        if (code == 0 && static_cast<uint32_t>(half) != ha[kHaHalfClock]) {
            WarnOptionDiffers("halfclock", "half clock", half, ha[kHaHalfClock], r.Serial);
        }
    }
    uint32_t turboSupported = 0;
    // Only the codes of the turbo selectors are returned and can be fatal to the caller; a failed
    // half-clock read just goes into the status.
    ErrCode last = QvGet(cn, kSelLongResolution, &turboSupported);
    Merge(status, last);
    if (turboSupported) {
        uint32_t turbo = 0;
        last = QvGet(cn, kSelLongResolutionValue, &turbo);
        Merge(status, last);
        if (turbo != ha[kHaTurbo]) {
            WarnOptionDiffers("Turbo", "turbo", static_cast<int32_t>(turbo), ha[kHaTurbo], r.Serial);
        }
    }
    return last;
}

// Older firmware with a single partition: an idle camera gets its first
// recording started, so that its memory is in use from the start. Never while
// a cine is active: that would end the camera's own recording.
void StartFirstRecording(uint32_t cn, ErrCode& status) {
    std::vector<CineStatus> states = ReadCineStates(cn, status);
    // Cine 1 is examined below, so at least two states are needed.
    if (states.size() < 2) return;
    const bool anyActive = std::any_of(states.begin(), states.end(), [](const CineStatus& c) { return c.Active != 0; });
    if (!states[1].Stored && !states[1].Triggered && !anyActive) {
        AcquiParams p{};
        // The parameters of cine 0 are fetched before the alloc command and written back after it,
        // to cine 0 and cine 1, so that recording starts with the settings the camera had.
        Merge(status, cvQvGetCineParams(cn, 0, &p, nullptr));
        Merge(status, WriteCommand(cn, "alloc"));
        AcquiParams p1 = p;
        Merge(status, cvQvSetCineParams(cn, 0, &p));
        Merge(status, cvQvSetCineParams(cn, 1, &p1));
        Merge(status, QvRecordCine(cn));
    }
    // These two run whether or not a recording was started.
    Merge(status, QvSetDEFAttr(cn, 0, 1));
    Merge(status, QvSetDEFAttr(cn, 1, 1));
}

// With per-camera parameters, the active cine's parameters become the
// camera's default cine.
void ActiveCineToDefault(uint32_t cn, ErrCode& status) {
    CameraRecord& r = CP[cn];
    std::vector<CineStatus> states = ReadCineStates(cn, status);
    for (uint32_t c = 0; c <= r.PartitionCnt && c < states.size(); ++c) {
        if (!states[c].Active) continue;
        // The library-wide flag is lowered while the active cine is read and copied to the default
        // cine, then set to 1 again. The caller enters only when the flag is nonzero, so it ends
        // up switched on as before.
        PerCameraAcqParams = 0;
        AcquiParams p{};
        if (cvQvGetCineParams(cn, static_cast<int32_t>(c), &p, nullptr) == 0)
            cvQvSetCineParams(cn, kDefaultCine, &p);
        PerCameraAcqParams = 1;
        QvSetDEFAttr(cn, static_cast<int32_t>(c), 1);
    }
}

// A record that keeps its blocks while the camera now reports more cines
// (a sensor-mode change, a new firmware) gets room for them, so that the cine
// caches are never written past the blocks it owns; the new blocks start as
// the library's defaults. A record that cannot grow keeps the cine count its
// blocks hold.
ErrCode GrowCineBlocks(uint32_t cn, uint32_t blocksBefore) {
    CameraRecord& r = CP[cn];
    const uint32_t wanted = CineCountForCaller(cn);
    // Blocks that are the library's shared defaults must not be reallocated, because the record
    // does not own them. Nothing is done either when the new count fits in the old blocks.
    if (!r.CineParams || r.CineParams == DefaultCineParams || wanted <= blocksBefore) return 0;
    // The result goes into a separate pointer because realloc leaves the old array valid when it
    // fails; the record then keeps it and the cine count is cut to match.
    auto* grown = static_cast<AcquiParams*>(std::realloc(r.CineParams, sizeof(AcquiParams) * uint64_t{wanted}));
    if (!grown) {
        r.Caps.maxcines = blocksBefore;
        return LogErr(qv::kNoMemory, "InitCamera");
    }
    // Growing from 4 to 9 blocks fills entries 4 to 8 from the defaults and leaves 0 to 3 as they
    // were.
    for (uint32_t i = blocksBefore; i < wanted; ++i) grown[i] = DefaultCineParams[i];
    r.CineParams = grown;
    return 0;
}

ErrCode Fatal(uint32_t cn, ErrCode status) {
    if (DebOn(0))
        Debprintf("\nError:%d occured during AddCamera, this camera will not be added to the camera pool", status);
    // The camera is removed before the code is handed back, so callers return at once and do not
    // touch the record again.
    RemoveCamera(cn);
    return status;
}

// Civil date and time of seconds since 1970 (universal time).
struct CivilTime {
    int year, month, day, hour, minute, second;
};
// Splits the seconds into whole days and a remainder: 90061 is one day plus 3661 seconds, thus
// 01:01:01 on the second day. Rounding down keeps the remainder between 0 and 86399 for negative
// input too.
CivilTime CivilOf(int64_t seconds) {
    using namespace std::chrono;
    const sys_seconds t{std::chrono::seconds{seconds}};
    const sys_days d = floor<days>(t);
    const year_month_day ymd{d};
    const hh_mm_ss hms{t - d};
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(hms.hours().count()),
            static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count())};
}

}  // namespace

// ---- the library's own entry points ---------------------------------------------

ErrCode FillCacheIDs(uint32_t cn) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    CameraRecord& r = CP[cn];
    r.CalibCacheKey[0] = r.CalibCacheKey[1] = r.CalibCacheKey[2] = 1;
    r.CalibCacheKey[4] = 240;
    // A starting value; for cameras that are not Eth2, AddCamera later replaces it with the
    // factory minimum from the HardAdj.
    r.MinExposure = 10000;
    r.ImgFormats[0] = 0;
    const uint32_t oldSaveCount = r.CamSaveCount;
    ReadCamSaveCount(cn, &r.CamSaveCount);
    if (DebOn(0))
        Debprintf("\nQvfGetCamSaveCount  CN:%d CP[CN].CamSaveCount old:%d updated:%d", cn, oldSaveCount, r.CamSaveCount);

    ErrCode status = 0;
    switch (r.CameraKind) {
        case kKindSimulated:
            FillSimulatedIdentity(cn, status);
            break;
        case kKindFireWire:
            FillFireWireIdentity(cn, status);
            break;
        case kKindEthernet:
        case kKindStreamer:
            // When the network reading stops, the function leaves here with the code, so the flash
            // count and the options below are not read from a camera that failed.
            if (!FillNetworkIdentity(cn, status)) return status;
            break;
        default:
            return 0;
    }

    uint32_t flashCines = 0;
    Merge(status, QvNVMGetStatus(cn, &flashCines, nullptr, nullptr));
    r.FlashCineCount = flashCines;
    // The options are read into a copy and only the RAM bit depth is taken over, so a failed read
    // cannot disturb the rest. AddCamera reads them again later and then stores the whole set.
    CameraOptions options = r.Options;
    if (cvQvGetCameraOptions(cn, &options) >= 0) r.Options.field[kOptRAMBitDepth] = options.field[kOptRAMBitDepth];

    if (DebOn(0)) {
        const Capabilities& c = r.Caps;
        Debprintf("\nFillCacheIDs(%u) FlashCineCount:%d RAMBitDepth:%d\nCapabilities maxcines:%d kernsz:%d membpp:%d "
                  "framround:%d xmax:%d ymax:%d xinc:%d yinc:%d xinc_cam:%d \n             xblock:%d yblock:%d "
                  "pixps:%d rotps:%d fotps:%d minfrate:%d maxheads:%d expdead:%d mdepths:%d",
                  cn, r.FlashCineCount, r.Options.field[kOptRAMBitDepth], c.maxcines, c.kernsz, c.membpp, c.framround,
                  c.xmax, c.ymax, c.xinc, c.yinc, c.xinc_cam, c.xblock, c.yblock, c.pixps, c.rotps, c.fotps,
                  c.minfrate, c.maxheads, c.expdead, c.mdepths);
    }
    return status;
}

ErrCode InitCamera(uint32_t cn, uint32_t keepBuffers) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    // Must be taken before FillCacheIDs, which may change the reported cine count. GrowCineBlocks
    // needs the old number to know how many blocks the record really holds.
    const uint32_t blocksBefore = CineCountForCaller(cn);
    ErrCode status = FillCacheIDs(cn);
    if (status == qv::kImageSizeBeyondModel) return status;   // no buffers for a camera kept out
    if (!keepBuffers)
        Merge(status, AllocateCameraBuffers(cn));
    else
        Merge(status, GrowCineBlocks(cn, blocksBefore));
    // Done after the buffer step because GrowCineBlocks may lower the cine count, and the
    // partition count is limited by it.
    Merge(status, RefreshPartitions(cn));
    return status;
}

ErrCode FillCineParamsCaches(uint32_t cn) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    CameraRecord& r = CP[cn];
    if (!r.CineParams) return qv::kNotAvailable;
    // Upper bound for the writes into the record's blocks and for the states array read below,
    // which is sized by the same function.
    const uint32_t n = CineCountForCaller(cn);
    if (r.CameraKind == kKindSimulated) {
        Setup* s = r.pSetup ? r.pSetup : &DefaultSetup;
        for (uint32_t i = 0; i < n; ++i) QvfParamsFromSetup(&r.CineParams[i], s);
        return qv::kSimulated;
    }
    if (r.CameraKind > kKindStreamer) return 0;

    ErrCode status = 0;
    std::vector<CineStatus> states = ReadCineStates(cn, status);
    AcquiParams defaults{};
    Merge(status, cvQvGetCineParams(cn, kDefaultCine, &defaults, nullptr));
    const bool qv16 = QvfIsQv16Camera(r.CamVer);
    for (uint32_t i = 0; i < n; ++i) {
        // A Qv16 cine with nothing stored gets the default cine's parameters, fetched once above,
        // instead of a query of its own.
        if (qv16 && !states[i].Stored) {
            r.CineParams[i] = defaults;
        } else {
            const ErrCode code = ReadParams(cn, static_cast<int32_t>(i), &r.CineParams[i]);
            Merge(status, code);
            // A negative code ends the loop; the entries from the next cine on keep their previous
            // contents.
            if (code < 0) break;
        }
        if (states[i].Active && r.pSetup) Merge(status, QvfSetupFromCineParams(cn, static_cast<int32_t>(i), r.pSetup));
        // The test comes after the entry is filled, so cine 0 and all partitions are covered: with
        // 3 partitions and 8 visible cines, entries 0 to 3 are written.
        if (i >= r.PartitionCnt) break;
    }
    return status;
}

ErrCode CheckCameraTime(uint32_t cn) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    CameraRecord& r = CP[cn];
    if (!QvfIsQv16Camera(r.CamVer)) return 0;
    uint32_t locked = 0;
    ErrCode status = ReadIRIGFlags(cn, &locked, nullptr, nullptr);
    // A camera whose clock is locked to IRIG takes its time from there, so the clock is left
    // alone.
    if (locked) return status;

    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    int32_t cameraSeconds = 0;
    // A clock that cannot be read is no clock set to 1970: it is left alone.
    if (const ErrCode read = ReadInt(cn, &cameraSeconds, "irig.sec"); read != 0) {
        if (DebOn(0)) Debprintf("\nCheckCameraTime(%u): the camera time could not be read (%d)", cn, read);
        return status;
    }
    // The seconds are treated as unsigned, so values above 2147483647 count as later times and not
    // as times before 1970.
    const CivilTime camera = CivilOf(static_cast<uint32_t>(cameraSeconds));
    // Calendar years are compared, not elapsed time: a difference of 5 is accepted, 6 makes the
    // library set the clock from the computer.
    const int yearsOff = std::abs(CivilOf(now).year - camera.year);
    if (yearsOff <= static_cast<int>(kMaxClockYearsOff)) return status;

    const uint32_t address = CameraIp(r);
    int32_t yearBegin = 0;
    ReadInt(cn, &yearBegin, "irig.yearbegin");
    char date[256] = "";
    QvfGetDate(address, date, sizeof date);
    date[sizeof date - 1] = 0;
    if (DebOn(0))
        Debprintf("\nError: Camera: %d Invalid Time: %02d/%02d/%4d  %02d:%02d:%02d  Year begin:%4d  Date: %s", cn,
                  camera.month, camera.day, camera.year, camera.hour, camera.minute, camera.second,
                  CivilOf(static_cast<uint32_t>(yearBegin)).year, date);
    const uint32_t now32 = static_cast<uint32_t>(now);
    QvSetCameraTime(cn, now32);
    // The camera gets this pause after its time is set, before the date is set through its
    // address.
    plat::Sleep(kClockSetPauseMs);
    QvfSetDate(address, now32);
    QvfSetCamStatusRegistryValue(cn, "175", 0);
    uint32_t uptime = kNoUptime;
    Merge(status, QvGet(cn, kSelUptime, &uptime));
    if (uptime != kNoUptime) QvfUpdateBatteryStatus(address, 1);
    return status;
}

ErrCode AddCamera(uint32_t cn, ProgressCallback progress, uint32_t keepBuffers) {
    if (DebOn(0))
        Debprintf("\nAddCamera(%u, 0x%p, \"%s\", 0x%p, %d)", cn, static_cast<void*>(RepositoryPath), RepositoryPath,
                  reinterpret_cast<void*>(progress), keepBuffers);
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    CameraRecord& r = CP[cn];
    ErrCode status = InitCamera(cn, keepBuffers);
    // This is the one InitCamera result that ends the adding here. Other codes stay in the status,
    // and the later steps decide whether the camera can be used.
    if (status == qv::kImageSizeBeyondModel) return Fatal(cn, status);

    r.DriverDevice = -1;
    r.AdapterEntry = nullptr;
    // Cleared first, so the address of a camera added earlier under this number does not survive
    // when the variable cannot be read.
    r.Cam10gIp = 0;
    if (r.CameraKind == kKindEthernet) {
        char xip[260] = "";
        if (ReadString(cn, xip, sizeof xip, "eth.xip") == 0) r.Cam10gIp = ParseDotted(xip);
    }

    // The file is named after the serial, so this must come after InitCamera: serial 1234 gives
    // 1234.stg in the repository folder.
    const std::string path =
        plat::JoinPath(RepositoryPath, plat::FormatString("%d.stg", static_cast<int32_t>(r.Serial)));

    const bool qv16 = QvfIsQv16Camera(r.CamVer);
    uint32_t flashWhiteCalBuild = 0;
    if (!qv16 && r.pSetup && r.pHardAdj) {
        // Only the flash copy's HardAdj word 137 is wanted here: the record
        // keeps its own blocks.
        const Setup keptSetup = *r.pSetup;
        const HardAdj keptHardAdj = *r.pHardAdj;
        uint8_t header[kStgHeaderSize] = {};
        const ErrCode flash = QvfReadStg1Flash(cn, header);
        Merge(status, flash);
        // The flash read fills the record's own blocks, which is why both are copied before it and
        // put back after it, whatever its result. On failure the build number stays 0, and no file
        // then counts as older.
        if (flash >= 0) flashWhiteCalBuild = r.pHardAdj->word[kHaWhiteCalBuild];
        *r.pSetup = keptSetup;
        *r.pHardAdj = keptHardAdj;
    }

    if (r.CameraKind == kKindStreamer) {
        // Streamer cameras use their own calibration settings; the .stg file is neither read nor
        // checked for them.
        if (HaveStreamerCalSettings(r.Serial) != 0) PrepareNewStreamerCamera(cn);
    } else {
        ErrCode read = QvfReadStgFile(cn, path.c_str());
        Merge(status, read);
        read = CheckLoadedSettings(cn, read, flashWhiteCalBuild);
        Merge(status, read);
        // The camera's own settings are used only if the file gave a nonzero code. A serial of 0
        // cannot name a file for this camera, and a simulated camera has no memory to read.
        if (read != 0 && r.Serial != 0 && r.CameraKind != kKindSimulated)
            Merge(status, SettingsFromCamera(cn, read, path, progress));
    }

    // Factory data; later steps read the HardAdj, so a record without one
    // cannot be added.
    if (!r.pHardAdj) return Fatal(cn, LogErr(qv::kNullPointer, "HardAdjFromFactoryParams"));
    ErrCode code = QvfGetFactoryVoltages(cn, r.pHardAdj);
    Merge(status, code);
    if (code < 0) return Fatal(cn, status);
    FactoryParams fp{};
    code = cvQvfGetFactoryParameters(cn, &fp);
    Merge(status, code);
    if (code < 0) return Fatal(cn, status);
    // These four words come from the factory data whatever the settings file or the flash copy
    // held, so they must be written after both have been loaded.
    r.pHardAdj->word[kHaMemCode] = FactoryField(fp, kFpMemCode);
    r.pHardAdj->word[kHaIsochSpeed] = FactoryField(fp, kFpIsochSpeed);
    r.pHardAdj->word[kHaMinExposure] = FactoryField(fp, kFpMinExposure);
    r.pHardAdj->word[kHaUse16Bit] = FactoryField(fp, kFpUse16Bit);

    if (r.CameraKind == kKindEthernet && CheckOptionsAgainstFile(cn, status) < 0) return Fatal(cn, status);

    if (r.CameraKind == kKindFireWire) {
        Merge(status, InitFWCamera(cn));
    } else if (IsNetworkKind(r.CameraKind)) {
        // The result is dropped on purpose of flow: a clock that cannot be checked or set does not
        // keep the camera out, whereas a failed time zone below does.
        CheckCameraTime(cn);
        if (!CameraKeepsLocalTime(cn)) {
            code = SetIPCameraTimeZone(cn);
            Merge(status, code);
            if (code < 0) return Fatal(cn, status);
        }
        // Stays 0 for firmware below 460, which is not asked, so such cameras can still qualify
        // for the first recording.
        int32_t runStop = 0;
        if (r.FirmwareVersion >= 460) Merge(status, ReadInt(cn, &runStop, "mag.runstop"));
        if (r.FirmwareVersion >= 248 && r.FirmwareVersion < 656 && r.PartitionCnt == 1 && runStop == 0 &&
            r.CamVer != kMultiHeadHostCamVer)
            StartFirstRecording(cn, status);
        if (!qv16 && PerCameraAcqParams && r.PartitionCnt >= 2) ActiveCineToDefault(cn, status);
    }

    // Follows the steps above that may start a recording or change the default cine, so the caches
    // hold the parameters those steps left in the camera.
    Merge(status, FillCineParamsCaches(cn));
    if (!QvfIsEth2Camera(r.CamVer)) r.MinExposure = r.pHardAdj->word[kHaMinExposure];
    Merge(status, UpdateConfig(cn, r.pSetup, r.pHardAdj));

    CameraOptions options = r.Options;
    code = cvQvGetCameraOptions(cn, &options);
    Merge(status, code);
    if (code < 0) return Fatal(cn, status);
    r.Options = options;

    // The depth is lowered only if all four conditions hold; with 16-bit use off and the
    // capability bit set, a depth of 12 becomes 8. The record is changed first, and the camera is
    // removed if it refuses the new value.
    if (!KeepsBitDepthWithout16Bit(r.CamVer) && r.pHardAdj->word[kHaUse16Bit] == 0 &&
        r.Options.field[kOptRAMBitDepth] != 8 && (r.Caps.mdepths & 0x100)) {
        if (DebOn(0))
            Debprintf("\n[AddCamera] setting bit depth to 8. CamVer = %d, Use16Bit = %d, mdepths = %d", r.CamVer,
                      r.pHardAdj->word[kHaUse16Bit], r.Caps.mdepths);
        r.Options.field[kOptRAMBitDepth] = 8;
        options = r.Options;
        code = cvQvSetCameraOptions(cn, &options);
        Merge(status, code);
        if (code < 0) return Fatal(cn, status);
    }

    if (Qv10gPresent || HavePacketDll) EthUpdate10g(cn);
    Merge(status, BuildLiveCine(cn));
    // Reached only when no fatal step returned earlier, so the recount takes place with this
    // camera's record complete.
    RecountCameras();
    return status;
}

namespace {

// A single partition with weight 1 gives that one cine the whole share.
ErrCode RepartitionOneCine(uint32_t cn) {
    uint32_t weight = 1;
    return QvSetPartitions(cn, 1, &weight);
}

// A sensor-mode change and a camera's changed parameters re-read the camera
// through these; a memory-code change partitions it again.
const bool kCameraHooksSet = (SetCameraHooks(CameraHooks{FillCacheIDs, InitCamera, FillCineParamsCaches,
                                                         BuildLiveCine, RepartitionOneCine}),
                              true);

}  // namespace
