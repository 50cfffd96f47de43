// Factory parameters and sensor voltages.
#include "params/factory_params.h"

#include "core/status_codes.h"
#include "QvFile.h"
#include "core/camera_hooks.h"
#include "diag/debug_log.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "core/model_numbers.h"
#include "params/models.h"
#include "transport/camera_vars.h"
#include "transport/firewire_registers.h"
#include "transport/flash_areas.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
constexpr uint32_t kFactoryFieldCount = 20;
// The payload a FireWire head streams with unless the camera says otherwise.
constexpr uint32_t kDefaultIsochPayload = 2016;
// The factory word past the FireWire speed that the HardAdj carries as is.
constexpr int kHaFactoryWord7 = 140;
// Network addresses of a camera that keeps none of its own, first octet in
// the top byte: netmask 0.0.255.255 and broadcast 255.255.0.0 as cameras
// have always reported them.
constexpr uint32_t kDefaultNetmask = 0x0000FFFFu;
constexpr uint32_t kDefaultBroadcast = 0xFFFF0000u;
// FireWire factory registers (offsets of the camera register space).
constexpr uint32_t kFwRegCfa = 0xCC;
constexpr uint32_t kFwRegMemCode = 0xD0;
constexpr uint32_t kFwRegFactoryWord3 = 0x88;
constexpr uint32_t kFwRegIsochSpeed = 0x8C;
constexpr uint32_t kFwRegIsochPayload = 0x94;
constexpr uint32_t kFwRegMinExposureUs = 0x6C;
// Voltage registers: words 1 and 9 at 0xA0, words 65-68 and 73-76 at 0xA8.
constexpr uint32_t kFwRegVoltagesA = 0xA0;
constexpr uint32_t kFwRegVoltagesB = 0xA8;
constexpr int kFwVoltageWordsA[] = {1, 9};
constexpr int kFwVoltageWordsB[] = {65, 66, 67, 68, 73, 74, 75, 76};
// The factory block of flash area 2: HardAdj words 1-128, then 145-168.
constexpr uint32_t kFactoryFlashArea = 2;
constexpr int kFactoryBlockFirstA = 1, kFactoryBlockCountA = 128;
constexpr int kFactoryBlockFirstB = 145, kFactoryBlockCountB = 24;
constexpr int kFactoryBlockWords = kFactoryBlockCountA + kFactoryBlockCountB;
static_assert(kFactoryBlockWords * 4 == 608);
static_assert(kFactoryBlockFirstB + kFactoryBlockCountB <= static_cast<int>(sizeof(HardAdj) / 4));


void ToFactoryBlock(const HardAdj& ha, uint32_t* block) {
    std::memcpy(block, &ha.word[kFactoryBlockFirstA], kFactoryBlockCountA * 4);
    std::memcpy(block + kFactoryBlockCountA, &ha.word[kFactoryBlockFirstB], kFactoryBlockCountB * 4);
}
void FromFactoryBlock(const uint32_t* block, HardAdj& ha) {
    std::memcpy(&ha.word[kFactoryBlockFirstA], block, kFactoryBlockCountA * 4);
    std::memcpy(&ha.word[kFactoryBlockFirstB], block + kFactoryBlockCountA, kFactoryBlockCountB * 4);
}

template <size_t N>
ErrCode WriteVoltageWords(uint32_t cn, uint32_t offset, const HardAdj& ha, const int (&words)[N]) {
    uint32_t values[N];
    for (size_t i = 0; i < N; ++i) values[i] = ha.word[words[i]];
    return Write1394(cn, reinterpret_cast<const uint8_t*>(values), FwRegister(offset), sizeof values);
}

// The serial register fails the whole read: a camera without its serial
// cannot be told apart. The other registers merge their codes.
ErrCode FwGetFactory(uint32_t cn, FactoryParams* f) {
    const uint32_t camVer = CP[cn].CamVer;
    uint32_t serial = 0;
    if (ReadRegister(cn, kFwRegSerial, &serial) < 0) return qv::kCannotReadSerial;
    f->Serial = QvfOuiToFactorySerial(serial, camVer);
    ErrCode status = qv::kOk;
    Merge(status, ReadRegister(cn, kFwRegCfa, &f->CFA));
    Merge(status, ReadRegister(cn, kFwRegMemCode, &f->MemCode));
    Merge(status, ReadRegister(cn, kFwRegFactoryWord3, &f->FactoryWord3));
    Merge(status, ReadRegister(cn, kFwRegIsochPayload, &f->IsochPayload));
    Merge(status, ReadRegister(cn, kFwRegIsochSpeed, &f->IsochSpeed));
    f->AsyncBlockSize = FireWireBlockSize;
    uint32_t us = 0;
    const ErrCode code = ReadRegister(cn, kFwRegMinExposureUs, &us);
    Merge(status, code);
    // A register value past 4.29 s would wrap in nanoseconds: it is capped.
    if (code >= 0) f->MinExposure = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{us} * 1000u, UINT32_MAX));
    f->IPAddrInUse = 0;
    return status;
}

// Writes the fields the caller's structure holds. A block size the
// transfers cannot use (0, not whole words, past the largest block) is not
// taken: every later transfer would fail or overrun.
ErrCode FwSetFactory(uint32_t cn, const FactoryParams* f, uint32_t known) {
    const uint32_t camVer = CP[cn].CamVer;
    ErrCode status = qv::kOk;
    const struct {
        int field;
        uint32_t reg;
        uint32_t value;
    } writes[] = {
        {0, kFwRegSerial, QvfFactoryToOuiSerial(f->Serial, camVer)},
        {1, kFwRegCfa, f->CFA},
        {2, kFwRegMemCode, f->MemCode},
        {3, kFwRegFactoryWord3, f->FactoryWord3},
        {5, kFwRegIsochPayload, f->IsochPayload},
        {4, kFwRegIsochSpeed, f->IsochSpeed},
    };
    for (const auto& w : writes)
        if (static_cast<uint32_t>(w.field) < known) Merge(status, WriteRegister(cn, w.reg, w.value));
    if (known > 6 && f->AsyncBlockSize >= 4 && f->AsyncBlockSize % 4 == 0 && f->AsyncBlockSize <= kFwMaxBlockSize)
        FireWireBlockSize = f->AsyncBlockSize;
    if (known > 19) Merge(status, WriteRegister(cn, kFwRegMinExposureUs, f->MinExposure / 1000u));
    return status;
}
// ---- Network cameras: the factory and voltage variables ----

// Minimum exposures of 10 or less are microseconds in the cameras that
// report them so.
constexpr uint32_t kMinExposureUsLimit = 10;
// A set's minimum exposure goes in microseconds to older firmware, and
// when it reads as one (1 to 10 µs written in nanoseconds).
constexpr uint32_t kFwMinExposureNs = 304;
constexpr uint32_t kMinExposureNsLow = 1000, kMinExposureNsHigh = 10000;
// The low pixel voltage is known from this firmware on (exclusive).
constexpr uint32_t kFwLowPixelVoltage = 330;
// Version 73 takes its four timing words from this firmware on.
constexpr uint32_t kTimingCamVer = 73;
constexpr uint32_t kFwTimingWords = 451;
constexpr uint32_t kHeads = 4;

constexpr int kHaVpix = 145, kHaDcBlack = 146, kHaBBias = 147, kHaTBias = 148, kHaBrBias = 149, kHaTrBias = 150;
constexpr int kHaVpixL = 151, kHaVmemH = 153, kHaVmemL = 154, kHaVresH = 155, kHaVresDs = 156;
constexpr int kHaSmpPw = 232, kHaPrePw = 233, kHaPreSmpD = 234;
// Head h's words are these plus 12h.
constexpr int kHaHeadStride = 12;
constexpr int kHaHeadVpix = 178, kHaHeadBBias = 180, kHaHeadTBias = 181;
constexpr int kHaHeadVmemH = 186, kHaHeadVmemL = 187, kHaHeadVresH = 188, kHaHeadVresDs = 189;
static_assert(kHaHeadVresDs + kHaHeadStride * 3 < static_cast<int>(sizeof(HardAdj) / 4));

struct VoltageVar {
    const char* name;
    int word;
};
// A multi-head camera's per-head voltages ("hw.h%d." + name), in order.
constexpr VoltageVar kHeadVoltages[] = {
    {"vmemh", kHaHeadVmemH}, {"vmeml", kHaHeadVmemL}, {"vresh", kHaHeadVresH}, {"vresds", kHaHeadVresDs},
    {"vpix", kHaHeadVpix},   {"bbias", kHaHeadBBias}, {"tbias", kHaHeadTBias},
};

bool MultiHead(uint32_t cn) { return IsFourHeadCamVer(HeadCamVerOf(cn)); }

std::string HeadVar(uint32_t h, const char* name) {
    char text[40];
    std::snprintf(text, sizeof text, "hw.h%u.%s", h, name);
    return text;
}

void ReadUintInto(uint32_t cn, const char* name, uint32_t* out, ErrCode& status) {
    uint32_t v = *out;
    const ErrCode code = ReadUint(cn, &v, name);
    Merge(status, code);
    if (code >= 0) *out = v;
}

void ReadWordInto(uint32_t cn, const char* name, HardAdj* ha, int word, ErrCode& status) {
    int32_t v = static_cast<int32_t>(ha->word[word]);
    const ErrCode code = ReadInt(cn, &v, name);
    Merge(status, code);
    if (code >= 0) ha->word[word] = static_cast<uint32_t>(v);
}

void WriteUintLogged(uint32_t cn, const char* name, uint32_t value, ErrCode& status) {
    const ErrCode code = WriteUint(cn, value, name);
    if (code < 0 && DebOn(0)) Debprintf("\nWriteInt %s failed: %d", name, code);
    Merge(status, code);
}

ErrCode NetGetFactory(uint32_t cn, FactoryParams* f) {
    const CameraRecord& r = CP[cn];
    ErrCode status = qv::kOk;
    ReadUintInto(cn, "info.cfa", &f->CFA, status);
    ReadUintInto(cn, "info.sensor", &f->SensorCode, status);
    uint32_t serial = f->Serial;
    const ErrCode serialRead = ReadUint(cn, &serial, "info.serial");
    Merge(status, serialRead);
    if (serialRead >= 0) f->Serial = QvfOuiToFactorySerial(serial, r.CamVer);
    ReadUintInto(cn, "hw.mcode", &f->MemCode, status);
    uint32_t minExp = f->MinExposure;
    const ErrCode expRead = ReadUint(cn, &minExp, QvfIsQv16Camera(r.CamVer) ? "info.minexp" : "hw.minexp");
    Merge(status, expRead);
    if (expRead >= 0) f->MinExposure = minExp <= kMinExposureUsLimit ? minExp * 1000u : minExp;
    f->IPAddrInUse = ntohl(r.CamIpAddr.sin_addr.s_addr);
    const struct {
        const char* name;
        uint32_t* field;
    } addresses[] = {{"eth.ip", &f->IPAddr},
                     {"eth.netmask", &f->Netmask},
                     {"eth.broadcast", &f->Broadcast},
                     {"eth.gateway", &f->Gateway}};
    for (const auto& a : addresses) {
        uint32_t ip = *a.field;
        const ErrCode code = ReadIPAddress(cn, &ip, a.name);
        Merge(status, code);
        if (code >= 0) *a.field = ip;
    }
    if (MultiHead(cn)) {
        // Each head's code in the low byte; a head without one is marked
        // monochrome by bit 31 - h.
        uint32_t cfa = 0;
        bool anyCode = false;
        for (uint32_t h = 0; h < kHeads; ++h) {
            ReadUintInto(cn, HeadVar(h, "serial").c_str(), &f->HeadSerial[h], status);
            uint32_t code = 0;
            const ErrCode read = ReadUint(cn, &code, HeadVar(h, "cfa").c_str());
            Merge(status, read);
            if (read < 0) continue;
            if (code != 0) {
                cfa = ((cfa & ~0xFFu) | (code & 0xFFu)) & ~(1u << (31 - h));
                anyCode = true;
            } else {
                cfa |= 1u << (31 - h);
            }
        }
        f->CFA = anyCode ? cfa : 0;
        // The camera is told the whole multi-head code it stands for.
        Merge(status, WriteUint(cn, f->CFA, "info.cfa"));
    }
    if (r.CamVer == kQv16_2501CamVer) ReadUintInto(cn, "info.snsserial", &f->HeadSerial[0], status);
    return status;
}

// Writes the fields the caller's structure holds.
ErrCode NetSetFactory(uint32_t cn, const FactoryParams* f, uint32_t known) {
    const CameraRecord& r = CP[cn];
    ErrCode status = qv::kOk;
    auto holds = [&](uint32_t field) { return field < known; };
    if (holds(0)) WriteUintLogged(cn, "info.serial", QvfFactoryToOuiSerial(f->Serial, r.CamVer), status);
    if (holds(1)) WriteUintLogged(cn, "info.cfa", f->CFA, status);
    if (holds(18)) WriteUintLogged(cn, "info.sensor", f->SensorCode, status);
    if (holds(2)) {
        uint32_t memCode = f->MemCode;
        const ErrCode read = ReadUint(cn, &memCode, "hw.mcode");
        Merge(status, read);
        if (read >= 0 && memCode != f->MemCode) {
            WriteUintLogged(cn, "hw.mcode", f->MemCode, status);
            // Another memory size: the camera is partitioned again, into one cine.
            if (auto repartition = UpperCameraHooks().repartitionOneCine) Merge(status, repartition(cn));
        }
    }
    if (holds(19) && !QvfIsQv16Camera(r.CamVer)) {
        uint32_t m = f->MinExposure;
        if ((m >= kMinExposureNsLow && m <= kMinExposureNsHigh) || r.FirmwareVersion < kFwMinExposureNs) m /= 1000u;
        WriteUintLogged(cn, "hw.minexp", m, status);
    }
    const struct {
        uint32_t field;
        const char* name;
        uint32_t value;
    } addresses[] = {{10, "eth.ip", f->IPAddr},
                     {11, "eth.netmask", f->Netmask},
                     {12, "eth.broadcast", f->Broadcast},
                     {13, "eth.gateway", f->Gateway}};
    for (const auto& a : addresses)
        if (holds(a.field)) Merge(status, WriteIPAddress(cn, a.value, a.name));
    if (MultiHead(cn)) {
        for (uint32_t h = 0; h < kHeads; ++h) {
            if (holds(14 + h) && f->HeadSerial[h] != 0)
                WriteUintLogged(cn, HeadVar(h, "serial").c_str(), f->HeadSerial[h], status);
            if (holds(1)) {
                const uint32_t code = f->CFA & 0xFFu;
                const bool mono = code == 0 || (f->CFA & (1u << (31 - h))) != 0;
                WriteUintLogged(cn, HeadVar(h, "cfa").c_str(), mono ? 0 : code, status);
            }
        }
    }
    return status;
}

ErrCode NetGetVoltages(uint32_t cn, HardAdj* ha) {
    ErrCode status = qv::kOk;
    if (MultiHead(cn)) {
        for (uint32_t h = 0; h < kHeads; ++h)
            for (const VoltageVar& v : kHeadVoltages)
                ReadWordInto(cn, HeadVar(h, v.name).c_str(), ha, v.word + kHaHeadStride * static_cast<int>(h), status);
        return status;
    }
    const bool lowPixel = CP[cn].FirmwareVersion > kFwLowPixelVoltage;
    const VoltageVar single[] = {
        {"hw.vmemh", kHaVmemH},   {"hw.vmeml", kHaVmemL},   {"hw.vresh", kHaVresH},     {"hw.vresds", kHaVresDs},
        {"hw.vpix", kHaVpix},     {"hw.vpixl", kHaVpixL},   {"hw.dcblack", kHaDcBlack}, {"hw.bbias", kHaBBias},
        {"hw.tbias", kHaTBias},   {"hw.brbias", kHaBrBias}, {"hw.trbias", kHaTrBias},   {"hw.smppw", kHaSmpPw},
        {"hw.prepw", kHaPrePw},   {"hw.presmpd", kHaPreSmpD},
    };
    for (const VoltageVar& v : single) {
        if (v.word == kHaVpixL && !lowPixel) continue;
        ReadWordInto(cn, v.name, ha, v.word, status);
    }
    return status;
}

ErrCode NetSetVoltages(uint32_t cn, const HardAdj* ha) {
    ErrCode status = qv::kOk;
    CameraRecord& r = CP[cn];
    if (MultiHead(cn)) {
        for (uint32_t h = 0; h < kHeads; ++h)
            for (const VoltageVar& v : kHeadVoltages) {
                const int32_t value = static_cast<int32_t>(ha->word[v.word + kHaHeadStride * static_cast<int>(h)]);
                Merge(status, WriteInt(cn, value, HeadVar(h, v.name).c_str()));
            }
        return status;
    }
    const bool lowPixel = r.FirmwareVersion > kFwLowPixelVoltage;
    const VoltageVar single[] = {
        {"hw.vmemh", kHaVmemH}, {"hw.vmeml", kHaVmemL}, {"hw.vresh", kHaVresH},   {"hw.vresds", kHaVresDs},
        {"hw.vpix", kHaVpix},   {"hw.vpixl", kHaVpixL}, {"hw.bbias", kHaBBias},   {"hw.tbias", kHaTBias},
        {"hw.brbias", kHaBrBias}, {"hw.trbias", kHaTrBias},
    };
    for (const VoltageVar& v : single) {
        if (v.word == kHaVpixL && !lowPixel) continue;
        Merge(status, WriteInt(cn, static_cast<int32_t>(ha->word[v.word]), v.name));
    }
    if (r.CamVer == kTimingCamVer && r.FirmwareVersion >= kFwTimingWords && r.pHardAdj) {
        // The timing words go from the record's own block: they are the
        // camera's, not the caller's.
        const char* timing[] = {"hw.reslong", "hw.smppw", "hw.prepw", "hw.presmpd"};
        for (int i = 0; i < 4; ++i)
            Merge(status, WriteInt(cn, static_cast<int32_t>(r.pHardAdj->word[kHaTimingWords73 + i]), timing[i]));
        Merge(status, QvfReadCapabilities(cn, &r.Caps));
    }
    return status;
}

}  // namespace

QVAPI uint32_t QvfFactoryToOuiSerial(uint32_t serial, uint32_t camVer) {
    if (!IsFireWireCamVer(camVer) || serial == 0) return serial;
    return serial + kFireWireSerialFirst;
}

// Only a serial that is an OUI serial loses the offset: a smaller one would
// wrap to a serial no camera has.
QVAPI uint32_t QvfOuiToFactorySerial(uint32_t serial, uint32_t camVer) {
    if (!IsFireWireCamVer(camVer) || serial < kFireWireSerialFirst) return serial;
    return serial - kFireWireSerialFirst;
}

void FactoryParamsFromHardAdj(FactoryParams* f, const Setup* setup, const HardAdj* ha) {
    if (!f || !setup || !ha) return;
    const uint32_t camVer = GetAt<uint32_t>(setup, kSetupCamVer);
    f->Serial = QvfOuiToFactorySerial(GetAt<uint32_t>(setup, kSetupSerial), camVer);
    f->CFA = GetAt<uint32_t>(setup, kSetupCfa);
    f->MemCode = ha->word[kHaMemCode];
    f->FactoryWord3 = 1;
    f->IsochSpeed = ha->word[kHaIsochSpeed];
    f->IsochPayload = kDefaultIsochPayload;
    f->AsyncBlockSize = FireWireBlockSize;
    f->Use16Bit = ha->word[kHaUse16Bit];
    f->IPAddrInUse = 0;
    f->Netmask = kDefaultNetmask;
    f->Broadcast = kDefaultBroadcast;
    f->Gateway = 0;
    for (int h = 0; h < 4; ++h) f->HeadSerial[h] = GetAt<uint32_t>(setup, kSetupHeadSerials + 4 * h);
    f->MinExposure = ha->word[kHaMinExposure];
}

void HardAdjFromFactoryParams(const FactoryParams* f, Setup* setup, HardAdj* ha) {
    if (!f || !setup || !ha) return;
    SetAt<uint32_t>(setup, kSetupCfa, f->CFA);
    for (int h = 0; h < 4; ++h) SetAt<uint32_t>(setup, kSetupHeadSerials + 4 * h, f->HeadSerial[h]);
    const uint32_t camVer = GetAt<uint32_t>(setup, kSetupCamVer);
    SetAt<uint32_t>(setup, kSetupSerial, IsFireWireCamVer(camVer) ? QvfFactoryToOuiSerial(f->Serial, camVer) : f->Serial);
    ha->word[kHaMemCode] = f->MemCode;
    ha->word[kHaFactoryWord7] = f->FactoryWord7;
    ha->word[kHaMinExposure] = f->MinExposure;
    ha->word[kHaUse16Bit] = f->Use16Bit;
    ha->word[kHaIsochSpeed] = f->IsochSpeed;
}

// The answer starts from the record's blocks; a simulated camera adds its
// serial (and the J4 virtual camera the memory of its units) and answers
// with them, FireWire cameras with their registers, network cameras with
// their variables. The record's HeadSerial follows the answer.
ErrCode cvQvfGetFactoryParameters(uint32_t cn, FactoryParams* out) {
    if (DebOn(0)) Debprintf("\ncvQvfGetFactoryParameters(%d, 0x%p)", static_cast<int>(cn), static_cast<void*>(out));
    if (ErrCode status = CheckCN(cn)) return LogErr(status, "cvQvfGetFactoryParameters");
    if (!out) return LogErr(qv::kNullPointer, "cvQvfGetFactoryParameters");
    CameraRecord& r = CP[cn];
    FactoryParamsFromHardAdj(out, r.pSetup, r.pHardAdj);
    ErrCode status = qv::kOk;
    if (r.CameraKind == kKindSimulated) {
        out->Serial = r.Serial;
        if (r.CamVer == kJ4VirtualCamVer) out->MemCode = r.FBMSize;
        out->IPAddrInUse = 0;
        status = qv::kSimulated;
    } else if (r.CameraKind == kKindFireWire) {
        status = FwGetFactory(cn, out);
    } else if (IsNetworkKind(r.CameraKind)) {
        status = NetGetFactory(cn, out);
    }
    for (int h = 0; h < 4; ++h) r.HeadSerial[h] = out->HeadSerial[h];
    return LogErr(status, "cvQvfGetFactoryParameters");
}

// FireWire cameras keep their voltages in the factory block of flash area
// 2, network cameras in their variables (per head on a multi-head camera).
QVAPI ErrCode QvfGetFactoryVoltages(uint32_t CN, HardAdj* hardAdj) {
    if (DebOn(0)) Debprintf("\nQvfGetFactoryVoltages(%d, 0x%p)", static_cast<int>(CN), static_cast<void*>(hardAdj));
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvfGetFactoryVoltages");
    if (!hardAdj) return LogErr(qv::kNullPointer, "QvfGetFactoryVoltages");
    switch (CP[CN].CameraKind) {
    case kKindSimulated:
        return qv::kSimulated;
    case kKindFireWire: {
        uint32_t block[kFactoryBlockWords];
        const ErrCode status =
            ReadFromFlash(CN, 0, reinterpret_cast<uint8_t*>(block), kFactoryFlashArea, 0, sizeof block);
        if (status >= 0) FromFactoryBlock(block, *hardAdj);
        return LogErr(status, "QvfGetFactoryVoltages");
    }
    case kKindEthernet:
    case kKindStreamer:
        return LogErr(NetGetVoltages(CN, hardAdj), "QvfGetFactoryVoltages");
    default:
        return qv::kOk;
    }
}

// The record's blocks and fields take the structure; a simulated camera
// answers 100, the others are written first.
ErrCode cvQvfSetFactoryParameters(uint32_t cn, const FactoryParams* in) {
    return cvQvfSetFactoryParametersKnown(cn, in, kFactoryFieldCount);
}

// FireWire cameras take the voltage registers, then the factory block;
// network cameras their variables.
QVAPI ErrCode QvfSetFactoryVoltages(uint32_t CN, const HardAdj* hardAdj) {
    if (DebOn(0)) Debprintf("\nQvfSetFactoryVoltages(%d, 0x%p)", static_cast<int>(CN), static_cast<const void*>(hardAdj));
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvfSetFactoryVoltages");
    if (!hardAdj) return LogErr(qv::kNullPointer, "QvfSetFactoryVoltages");
    switch (CP[CN].CameraKind) {
    case kKindSimulated:
        return qv::kSimulated;
    case kKindFireWire: {
        ErrCode status = WriteVoltageWords(CN, kFwRegVoltagesA, *hardAdj, kFwVoltageWordsA);
        Merge(status, WriteVoltageWords(CN, kFwRegVoltagesB, *hardAdj, kFwVoltageWordsB));
        uint32_t block[kFactoryBlockWords];
        ToFactoryBlock(*hardAdj, block);
        Merge(status, WriteToFlash(CN, 0, reinterpret_cast<const uint8_t*>(block), kFactoryFlashArea, 0,
                                   sizeof block));
        return LogErr(status, "QvfSetFactoryVoltages");
    }
    case kKindEthernet:
    case kKindStreamer:
        return LogErr(NetSetVoltages(CN, hardAdj), "QvfSetFactoryVoltages");
    default:
        return qv::kOk;
    }
}

// Fields past knownFields take the values the record's blocks hold, so the
// blocks keep them and the record's copies stay as they are.
ErrCode cvQvfSetFactoryParametersKnown(uint32_t cn, const FactoryParams* in, uint32_t knownFields) {
    if (DebOn(0)) Debprintf("\ncvQvfSetFactoryParameters(%d, 0x%p)", static_cast<int>(cn), static_cast<const void*>(in));
    if (ErrCode status = CheckCN(cn)) return LogErr(status, "cvQvfSetFactoryParameters");
    if (!in) return LogErr(qv::kNullPointer, "cvQvfSetFactoryParameters");
    if (knownFields > kFactoryFieldCount) knownFields = kFactoryFieldCount;
    CameraRecord& r = CP[cn];
    FactoryParams f{};
    FactoryParamsFromHardAdj(&f, r.pSetup, r.pHardAdj);
    f.Serial = r.Serial;
    f.CFA = r.CfaCode;
    f.MinExposure = r.MinExposure;
    f.IsochSpeed = r.IsochState[0];
    f.IsochPayload = r.IsochState[1];
    for (int h = 0; h < 4; ++h) f.HeadSerial[h] = r.HeadSerial[h];
    std::memcpy(f.field, in->field, knownFields * sizeof f.field[0]);

    ErrCode status = r.CameraKind == kKindSimulated ? qv::kSimulated : qv::kOk;
    if (r.CameraKind == kKindFireWire) status = FwSetFactory(cn, in, knownFields);
    else if (IsNetworkKind(r.CameraKind)) status = NetSetFactory(cn, in, knownFields);
    const uint32_t cfaBefore = r.pSetup ? GetAt<uint32_t>(r.pSetup, kSetupCfa) : f.CFA;
    if (r.pSetup && r.pHardAdj) HardAdjFromFactoryParams(&f, r.pSetup, r.pHardAdj);
    if (r.pSetup && GetAt<uint32_t>(r.pSetup, kSetupCfa) != cfaBefore && r.hLiveCine) {
        // The live cine's images change colour: its handle is told to refresh.
        uint32_t* refresh = nullptr;
        Merge(status, QvGetCineInfo(r.hLiveCine, QvCineInfoRefresh, &refresh));
        if (refresh) *refresh = 1;
    }
    r.FBMSize = GetCamMemSize(r.CamVer, f.MemCode);
    r.Serial = f.Serial;
    for (int h = 0; h < 4; ++h) r.HeadSerial[h] = f.HeadSerial[h];
    r.CfaCode = f.CFA;
    r.MinExposure = f.MinExposure;
    r.IsochState[0] = f.IsochSpeed;
    r.IsochState[1] = f.IsochPayload;
    r.CalibCacheKey[0] = 1;   // the corrections are rebuilt for the new factory data
    return LogErr(status, "cvQvfSetFactoryParameters");
}
