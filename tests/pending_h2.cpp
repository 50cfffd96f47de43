// Temporary stand-ins for what start-up calls before its owners provide it.
// Weak: a real definition in the library's objects wins. The sibling ones
// vanish as soon as the sibling headers exist (their libraries then define
// them, and a definition in the test program would otherwise hide theirs).
#include <cstdint>

#include "frame/errcode.h"
#include "frame/library_options.h"

__attribute__((weak)) uint32_t PerCameraAcqParams;
__attribute__((weak)) ErrCode ReadPerCameraAcqParamsOption() { return 0; }

#if !(__has_include("QvInt.h") && __has_include("QvFile.h") && __has_include("QvSig.h") && __has_include("QvSigV.h"))
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
__attribute__((weak)) int32_t QvStartQvInt(void) { return 0; }
__attribute__((weak)) int32_t QvStopQvInt(void) { return 0; }
__attribute__((weak)) int32_t QvfGetSIMDVersion(void) { return 0; }
__attribute__((weak)) int32_t QvStartQvFileInternal(void) { return 0; }
__attribute__((weak)) int32_t QvStopQvFileInternal(void) { return 0; }
__attribute__((weak)) int32_t QvfMakeDirectory(const char* path) {
    if (!path || !*path) return 0;
    std::string p(path);
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == '/') {
            const std::string part = p.substr(0, i);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return 0;
        }
    }
    struct stat st {};
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}
__attribute__((weak)) int32_t QvfGetSpecialFolder(char* buffer, int32_t csidl) {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (!buffer || !data || std::strlen(data) >= 260) return 0;
    std::strcpy(buffer, data);
    return 1;
}
__attribute__((weak)) void QvfSetFileLVCallback(uint32_t (*)(uint32_t, uint32_t)) {}
__attribute__((weak)) int32_t QvStartQvSig(void) { return 0; }
__attribute__((weak)) int32_t QvStopQvSig(void) { return 0; }
__attribute__((weak)) int32_t QvStartQvSigV(void) { return 0; }
__attribute__((weak)) int32_t QvStopQvSigV(void) { return 0; }
__attribute__((weak)) int32_t QvRecordSignals(uint32_t, void*) { return 0; }
}
#endif
