// The process and user environment: executable path, user-interface
// language, application-data folders, current directory.
#include "platform/system.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace plat {
namespace {

constexpr unsigned kLangJapanese = 1041, kLangSpanish = 3082, kLangEnglish = 1033;

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

}  // namespace

std::string ExecutablePath() {
    std::vector<char> buf(4096);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
        if (buf.size() >= (1u << 20)) return {};
        buf.resize(buf.size() * 2);
    }
}

unsigned UserDefaultUILanguage() {
    // The first of these that is set decides, as for message catalogues.
    const char* lang = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) {
            lang = v;
            break;
        }
    }
    if (!lang) return kLangEnglish;
    if (std::strncmp(lang, "ja", 2) == 0) return kLangJapanese;
    if (std::strncmp(lang, "es", 2) == 0) return kLangSpanish;
    return kLangEnglish;
}

bool GetSpecialFolder(int csidl, std::string* folder) {
    const int id = csidl & 0xFF;   // without CSIDL_FLAG_CREATE and the like
    if (!folder || (id != kCsidlCommonAppData && id != kCsidlLocalAppData)) return false;
    // Both are per user here: never a machine-wide folder every user can write.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
        *folder = data;
        return true;
    }
    const std::string home = HomeFolder();
    if (home.empty()) return false;
    *folder = home + "/.local/share";
    return true;
}

std::string CurrentDirectory() {
    std::vector<char> buf(4096);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE || buf.size() >= (1u << 20)) return {};
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

}  // namespace plat
