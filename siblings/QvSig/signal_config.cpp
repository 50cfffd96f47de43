// Signal configuration of a cine: the analogue-signal settings of the cine's
// Setup block (bytes 146 to 700), laid out at the start of a 1,072-byte record.
#include <cstring>
#include <dlfcn.h>

#include "QvSig.h"

namespace {

constexpr size_t kSignalFieldsBegin = 146;
constexpr size_t kSignalFieldsEnd = 701;   // one past byte 700
constexpr uint32_t kSetupItem = 1001;
constexpr QvSibStatus kBadArgument = -200;
constexpr QvSibStatus kNoCineLibrary = -2028;

}  // namespace

extern "C" {

QvSibStatus QvStartQvSig(void) { return 0; }
QvSibStatus QvStopQvSig(void) { return 0; }

QvSibStatus QvfGetSigConfigFromCH(void* cineHandle, void* config) {
    if (!cineHandle || !config) return kBadArgument;
    // The cine library is loaded beside this one; its handle gives the Setup.
    using GetCineInfo = int32_t (*)(void*, uint32_t, void*);
    auto getInfo = reinterpret_cast<GetCineInfo>(dlsym(RTLD_DEFAULT, "QvGetCineInfo"));
    if (!getInfo) return kNoCineLibrary;
    const uint8_t* setup = nullptr;
    const int32_t status = getInfo(cineHandle, kSetupItem, &setup);
    if (status != 0 || !setup) return status != 0 ? status : kBadArgument;
    std::memset(config, 0, QvSigConfigSize);
    std::memcpy(config, setup + kSignalFieldsBegin, kSignalFieldsEnd - kSignalFieldsBegin);
    return 0;
}

}  // extern "C"
