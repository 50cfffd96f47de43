#include "transport/camera_kinds.h"

#include <cstring>

#include "transport/camera_vars.h"
#include "transport/firewire_registers.h"
#include "transport/flash_areas.h"

namespace {

// ---- simulated records: the library keeps every value itself ----

ErrCode SimNumber(uint32_t, const KindVar&, uint32_t*) { return qv::kSimulated; }
ErrCode SimReadText(uint32_t, const KindVar&, char*, uint32_t) { return qv::kSimulated; }
ErrCode SimWriteText(uint32_t, const KindVar&, const char*) { return qv::kSimulated; }
ErrCode SimErase(uint32_t, uint32_t) { return qv::kSimulated; }
ErrCode SimWrite(uint32_t, ProgressCallback, const uint8_t*, uint32_t, uint32_t, int32_t) { return qv::kSimulated; }
ErrCode SimRead(uint32_t, ProgressCallback, uint8_t*, uint32_t, uint32_t, int32_t) { return qv::kSimulated; }

// ---- network cameras: named variables over the command channel ----

ErrCode NetNumber(uint32_t cn, const KindVar& var, uint32_t* value) {
    int32_t v = 0;
    const ErrCode status = ReadInt(cn, &v, var.name);
    if (status == qv::kOk) *value = static_cast<uint32_t>(v);
    return status;
}
ErrCode NetReadText(uint32_t cn, const KindVar& var, char* out, uint32_t size) {
    return ReadString(cn, out, size, var.name);
}
ErrCode NetWriteText(uint32_t cn, const KindVar& var, const char* text) { return WriteString(cn, text, var.name); }
// Network cameras keep their areas erased: nothing to send.
ErrCode NetErase(uint32_t, uint32_t) { return qv::kOk; }

// ---- FireWire cameras: registers ----

ErrCode FwNumber(uint32_t cn, const KindVar& var, uint32_t* value) { return ReadRegister(cn, var.fwRegister, value); }
ErrCode FwReadText(uint32_t cn, const KindVar& var, char* out, uint32_t size) {
    const uint32_t bytes = var.fwBytes < size ? var.fwBytes : size;
    return Read1394(cn, reinterpret_cast<uint8_t*>(out), FwRegister(var.fwRegister), bytes);
}
ErrCode FwWriteText(uint32_t cn, const KindVar& var, const char* text) {
    uint8_t regs[256] = {};
    const uint32_t bytes = var.fwBytes < sizeof regs ? var.fwBytes : sizeof regs;
    std::memcpy(regs, text, strnlen(text, bytes));
    return Write1394(cn, regs, FwRegister(var.fwRegister), bytes);
}

// ---- a record of no known kind ----

ErrCode BadNumber(uint32_t, const KindVar&, uint32_t*) { return qv::kImproperArg; }
ErrCode BadReadText(uint32_t, const KindVar&, char*, uint32_t) { return qv::kImproperArg; }
ErrCode BadWriteText(uint32_t, const KindVar&, const char*) { return qv::kImproperArg; }
ErrCode BadErase(uint32_t, uint32_t) { return qv::kImproperArg; }
ErrCode BadWrite(uint32_t, ProgressCallback, const uint8_t*, uint32_t, uint32_t, int32_t) { return qv::kImproperArg; }
ErrCode BadRead(uint32_t, ProgressCallback, uint8_t*, uint32_t, uint32_t, int32_t) { return qv::kImproperArg; }

constexpr CameraKindOps kKinds[] = {
    // kKindSimulated
    {"Simulated", false, false, false, SimNumber, SimReadText, SimWriteText, SimErase, SimWrite, SimRead},
    // kKindFireWire
    {"FireWire", false, true, false, FwNumber, FwReadText, FwWriteText, FireWireFlashErase, FireWireFlashWrite,
     FireWireFlashRead},
    // kKindEthernet
    {"Ethernet", true, true, true, NetNumber, NetReadText, NetWriteText, NetErase, NetworkFlashWrite,
     NetworkFlashRead},
    // kKindStreamer: the streamer library keeps its own connection, so a lost
    // camera's sockets wait for their last user.
    {"Streamer", true, false, false, NetNumber, NetReadText, NetWriteText, NetErase, NetworkFlashWrite,
     NetworkFlashRead},
};
static_assert(kKindSimulated == 0 && kKindFireWire == 1 && kKindEthernet == 2 && kKindStreamer == 3);

constexpr CameraKindOps kUnknownKind = {"Unknown",   false,       false,       false,      BadNumber, BadReadText,
                                        BadWriteText, BadErase,   BadWrite,    BadRead};

}  // namespace

const CameraKindOps& KindOps(uint32_t kind) {
    return kind < sizeof kKinds / sizeof kKinds[0] ? kKinds[kind] : kUnknownKind;
}
