// The settings store: debug DWORDs, typed preferences whose getters write
// their defaults back, and free access to any key of the current user.
#include "diag/registry_store.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "diag/debug_log.h"
#include "platform/format.h"
#include "platform/registry.h"

using plat::Hive;
using plat::RegType;

namespace {

bool ContainsIgnoringCase(const std::string& text, const char* word) {
    size_t n = strlen(word);
    for (size_t i = 0; i + n <= text.size(); ++i)
        if (strncasecmp(text.c_str() + i, word, n) == 0) return true;
    return false;
}

}  // namespace

// Password-like values never reach the log in clear.
// The whole preference name counts, key path included ("Passwords\root").
const char* Loggable(const std::string& name, const char* text) {
    for (const char* word : {"Password", "Pwd", "Secret"})
        if (ContainsIgnoringCase(name, word)) return "****";
    return text;
}

std::string PreferenceKey(const std::string& keyPath) {
    return keyPath.empty() ? std::string(kRegPreferencesKey) : std::string(kRegPreferencesKey) + "\\" + keyPath;
}

// Reads a value as text into buf (size bytes): a longer value is cut to
// size - 1 characters and gives 234. *returned gets the stored length.
long RegReadText(Hive hive, const std::string& key, const std::string& name, char* buf, uint32_t size,
              uint32_t* returned) {
    if (size) buf[0] = 0;
    if (returned) *returned = 0;
    std::vector<uint8_t> data;
    long code = plat::RegGetValue(hive, key, name, nullptr, &data);
    if (code != plat::kRegOk) return code;
    if (returned) *returned = static_cast<uint32_t>(data.size() > UINT32_MAX ? UINT32_MAX : data.size());
    if (size == 0) return data.empty() ? plat::kRegOk : plat::kRegMoreData;
    size_t copy = data.size() < size ? data.size() : size;
    if (copy) memcpy(buf, data.data(), copy);
    buf[copy < size ? copy : size - 1] = 0;   // a text that fills the buffer loses its last byte
    return data.size() > size ? plat::kRegMoreData : plat::kRegOk;
}

long RegWriteText(Hive hive, const std::string& key, const std::string& name, const char* text) {
    return plat::RegSetValue(hive, key, name, RegType::String, text, strlen(text) + 1);
}

void SplitPreferenceName(const char* name, std::string* keyPath, std::string* valueName) {
    std::string full = name ? name : "";
    size_t pos = full.rfind('\\');
    if (pos == std::string::npos) {
        keyPath->clear();
        *valueName = full;
    } else {
        *keyPath = full.substr(0, pos);
        *valueName = full.substr(pos + 1);
    }
}

// ---- Debug values ----

long ReadDebugDword(const char* valueName, uint32_t* out) {
    *out = 0;
    std::vector<uint8_t> data;
    long code = plat::RegGetValue(Hive::CurrentUser, kRegDebugKey, valueName ? valueName : "", nullptr, &data);
    if (code == plat::kRegOk) {
        if (data.size() > sizeof *out) {
            code = plat::kRegMoreData;
        } else {
            uint32_t value = 0;
            if (!data.empty()) memcpy(&value, data.data(), data.size());   // an empty value has no data pointer
            *out = value;
        }
    }
    return LogErr(static_cast<ErrCode>(code), "DebGetRegistryVal");
}

long WriteDebugDword(const char* valueName, uint32_t value) {
    long code = plat::RegSetValue(Hive::CurrentUser, kRegDebugKey, valueName ? valueName : "", RegType::Dword,
                                  &value, sizeof value);
    return LogErr(static_cast<ErrCode>(code), "DebSetRegistryVal");
}

// ---- Preferences ----

