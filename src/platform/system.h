// Process and user environment: executable path, UI language, shell folders,
// the current directory.
#pragma once

#include <string>

namespace plat {

std::string ExecutablePath();              // /proc/self/exe
unsigned UserDefaultUILanguage();          // 1041 ja*, 3082 es*, else 1033

constexpr int kCsidlCommonAppData = 35;
constexpr int kCsidlLocalAppData = 28;
// Both application-data folders are $XDG_DATA_HOME, else ~/.local/share.
bool GetSpecialFolder(int csidl, std::string* folder);
std::string CurrentDirectory();

}  // namespace plat
