// Library options by number and the log options: some live in memory, some
// in the registry, one in the signal library.
#include "core/library_options.h"

#include <cstdlib>

#include "QvSigV.h"
#include "diag/debug_log.h"
#include "diag/registry_store.h"
#include "core/status_codes.h"
#include "core/library_state.h"
#include "diag/log_sink.h"
#include "core/registry_values.h"

uint32_t PerCameraAcqParams = 0;
uint32_t NoOfflineStamp = 0;

namespace {

constexpr int32_t kFirstOption = 1, kLastOption = 10;

// Options kept as "%d" preferences, with the value a getter stores when the
// registry has none.
struct RegistryOption {
    int32_t option;
    const char* name;
    int32_t fallback;
};
constexpr RegistryOption kRegistryOptions[] = {
    {2, "PerCameraAcqParams", 0}, {3, "UseGpu", 0}, {4, "UseOpenGL", 0}, {5, "ImgTransfFmt", 0}, {6, "Throttle", 100},
};

// Log options: 100..109 set and 200..209 read a DWORD of the Debug key.
struct LogOption {
    int32_t set, get;
    const char* name;
};
constexpr LogOption kLogOptions[] = {
    {100, 200, "quorvan"}, {101, 201, "qvcon"},   {102, 202, "qvint"},   {103, 203, "qvfile"},
    {104, 204, "qvsig"},   {105, 205, "qvsigv"},  {106, 206, "toram"},   {107, 207, "qvrange"},
    {108, 208, "qvstreamer"}, {109, 209, "qvpy"},
};
constexpr int32_t kToRamSetOption = 106;

const RegistryOption* RegistryOptionFor(int32_t option) {
    for (const RegistryOption& r : kRegistryOptions)
        if (r.option == option) return &r;
    return nullptr;
}

// The option's number, the fallback first: a missing value stores the
// fallback and returns the write's code; an empty value leaves the fallback.
ErrCode ReadRegistryOption(const RegistryOption& r, uint32_t* value) {
    *value = static_cast<uint32_t>(r.fallback);
    char text[100];
    if (QvfGetRegistryVal(r.name, text, sizeof text) != 0) return QvfSetRegistryInt(r.name, r.fallback);
    if (text[0]) *value = static_cast<uint32_t>(strtol(text, nullptr, 10));
    return 0;
}

}  // namespace

ErrCode ReadPerCameraAcqParamsOption() {
    uint32_t value = 0;
    ErrCode status = ReadRegistryOption(kRegistryOptions[0], &value);
    PerCameraAcqParams = value;
    // Registration goes on with the fallback when the option is missing or
    // cannot be stored: logged, no failure of the start-up.
    LogErr(status, "ReadPerCameraAcqParamsOption");
    return 0;
}

QVAPI ErrCode QvSetDllsOption(int32_t option, uint32_t* value) {
    if (DebOn(0)) Debprintf("\nQvSetDllsOption(%d, 0x%p)", option, static_cast<void*>(value));
    if (!value) return LogErr(qv::kNullPointer, "QvSetDllsOption");
    if (option < kFirstOption || option > kLastOption) return LogErr(qv::kNotSupported, "QvSetDllsOption");
    ErrCode status = 0;
    if (const RegistryOption* r = RegistryOptionFor(option)) {
        status = QvfSetRegistryInt(r->name, static_cast<int32_t>(*value));
    } else {
        switch (option) {
            case 1:
                // The whole option word becomes "simulated cameras only".
                if (*value) {
                    EnableDllMessages = kMsgSimulatedOnly;
                    ShowErrorBoxes = DebugOption != 0;
                }
                break;
            case 7: NoOfflineStamp = *value; break;
            case 8: status = qv::kNotSupported; break;   // read only
            case 9: QvfSignalSetRangeDataDisplayPreferences(static_cast<int32_t>(*value)); break;
            case 10: PackedFormatsAllowed = *value; break;
        }
    }
    return LogErr(status, "QvSetDllsOption");
}

QVAPI ErrCode QvGetDllsOption(int32_t option, uint32_t* value) {
    if (DebOn(0)) Debprintf("\nQvGetDllsOption(%d, 0x%p)", option, static_cast<void*>(value));
    if (!value) return LogErr(qv::kNullPointer, "QvGetDllsOption");
    if (option < kFirstOption || option > kLastOption) return LogErr(qv::kNotSupported, "QvGetDllsOption");
    ErrCode status = 0;
    if (const RegistryOption* r = RegistryOptionFor(option)) {
        status = ReadRegistryOption(*r, value);
    } else {
        switch (option) {
            case 1: *value = EnableDllMessages & kMsgSimulatedOnly ? 1 : 0; break;
            case 7: *value = NoOfflineStamp; break;
            case 8: *value = bNewEnum.load(); break;
            case 9: *value = static_cast<uint32_t>(QvfSignalGetRangeDataDisplayPreferences()); break;
            case 10: *value = PackedFormatsAllowed; break;
        }
    }
    return LogErr(status, "QvGetDllsOption");
}

QVAPI ErrCode QvSetDllsLogOption(int32_t option, int32_t value) {
    if (DebOn(0)) Debprintf("\nQvSetDllsLogOption(%d, %d)", option, value);
    for (const LogOption& o : kLogOptions) {
        if (o.set != option) continue;
        DebSetRegistryVal(o.name, static_cast<uint32_t>(value));
        if (option == kToRamSetOption) {
            // Takes effect on the next text: switching it off flushes the buffer.
            SetToRamCrt(static_cast<uint32_t>(value));
            if (DebOn(0)) Debprintf("\nToRam changed its value to %d", value);
        }
        return 0;
    }
    return LogErr(qv::kImproperArg, "QvSetDllsLogOption");
}

QVAPI ErrCode QvGetDllsLogOption(int32_t option, uint32_t* value) {
    if (DebOn(0)) Debprintf("\nQvGetDllsLogOption(%d, 0x%p)", option, static_cast<void*>(value));
    for (const LogOption& o : kLogOptions) {
        if (o.get != option) continue;
        if (!value) return LogErr(qv::kNullPointer, "QvGetDllsLogOption");
        DebGetRegistryVal(o.name, value);
        return 0;
    }
    return LogErr(qv::kImproperArg, "QvGetDllsLogOption");
}
