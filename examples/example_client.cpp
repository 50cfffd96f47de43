// A short client: registers, tells how many cameras the pool holds and what a
// few status codes mean, and unregisters.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "QvCon.h"

// The camera count comes from the pool's accessor once that exists.
extern "C" ErrCode QvGetCameraCount(uint32_t* count) __attribute__((weak));

int main(int argc, char** argv) {
    std::string repository;
    if (argc > 1) {
        repository = argv[1];
    } else {
        const char* home = std::getenv("HOME");
        repository = std::string(home ? home : ".") + "/.local/share/Quorvan/example";
    }

    const ErrCode registered = QvRegisterClientEx(nullptr, repository.c_str(), 0, 800);
    char text[256];
    QvGetErrorMessage(registered, text);
    std::printf("QvRegisterClientEx: %d (%s)\n", registered, text);

    if (QvGetCameraCount) {
        uint32_t count = 0;
        const ErrCode rc = QvGetCameraCount(&count);
        std::printf("Cameras in the pool: %u (status %d)\n", count, rc);
    } else {
        std::printf("Cameras in the pool: (not available in this build)\n");
    }

    for (ErrCode code : {0, 100, 122, -292, -5002, -306}) {
        const ErrCode rc = QvGetErrorMessage(code, text);
        std::printf("%6d: %s%s\n", code, text, rc ? "  [no text]" : "");
    }

    const ErrCode unregistered = QvUnregisterClient(nullptr);
    std::printf("QvUnregisterClient: %d\n", unregistered);
    return registered < 0 || unregistered != 0 ? 1 : 0;
}
