// Signal configuration of a cine: the analogue-signal settings of the cine's
// Setup block (bytes 146 to 700), laid out at the start of a 1,072-byte record.
#include <cstring>

#include "QvSig.h"

namespace {

constexpr size_t kSignalFieldsBegin = 146;
constexpr size_t kSignalFieldsEnd = 701;   // one past byte 700
constexpr uint32_t kSetupItem = 1001;
constexpr QvSibStatus kBadArgument = -200;
constexpr QvSibStatus kNoCineLibrary = -2028;

}  // namespace

// The cine library beside this one, bound when it is loaded (null otherwise).
extern "C" int32_t QvGetCineInfo(void* handle, uint32_t item, void* out) __attribute__((weak));

extern "C" {

QvSibStatus QvStartQvSig(void) { return 0; }
QvSibStatus QvStopQvSig(void) { return 0; }

QvSibStatus QvfGetSigConfigFromCH(void* cineHandle, void* config) {
    if (!cineHandle || !config) return kBadArgument;
    if (!QvGetCineInfo) return kNoCineLibrary;
    const uint8_t* setup = nullptr;
    const int32_t status = QvGetCineInfo(cineHandle, kSetupItem, &setup);
    if (status != 0 || !setup) return status != 0 ? status : kBadArgument;
    std::memset(config, 0, QvSigConfigSize);
    std::memcpy(config, setup + kSignalFieldsBegin, kSignalFieldsEnd - kSignalFieldsBegin);
    return 0;
}

}  // extern "C"
