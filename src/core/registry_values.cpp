// The exported registry calls of clients: preferences by name, any key by
// path, and the camera dictionary, over the registry store.
#include "core/registry_values.h"

#include "diag/registry_store.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "platform/format.h"
#include "platform/registry.h"

using plat::Hive;
using plat::RegType;

namespace {

constexpr uint32_t kNumberTextSize = 100;   // numbers are read from at most 99 characters

}  // namespace

// ---- Debug values ----

QVAPI ErrCode DebGetRegistryVal(const char* valueName, uint32_t* out) {
    if (!out) return LogErr(qv::kNullPointer, "DebGetRegistryVal");
    // The store's code goes back as it is; only the null check above goes through LogErr here.
    return static_cast<ErrCode>(ReadDebugDword(valueName, out));
}

QVAPI ErrCode DebSetRegistryVal(const char* valueName, uint32_t value) {
    return static_cast<ErrCode>(WriteDebugDword(valueName, value));
}

// The name is split into a key path and a value name, and PreferenceKey turns the path into the
// full key under the current user. The typed getters below, except QvfGetRegistryStr, read through
// this call.
QVAPI ErrCode QvfGetRegistryVal(const char* name, char* buf, uint32_t size) {
    if (!name || !buf) return LogErr(qv::kNullPointer, "QvfGetRegistryVal");
    std::string keyPath, valueName;
    SplitPreferenceName(name, &keyPath, &valueName);
    std::string key = PreferenceKey(keyPath);
    uint32_t returned = 0;
    long code = RegReadText(Hive::CurrentUser, key, valueName, buf, size, &returned);
    // With size 0 there is no byte of buf to read, so the log line gets an empty string instead.
    if (DebOn(0))
        Debprintf("\nQvfGetRegistryVal path: %s key: %s val: %s hRetAcc:%d  AllocatedSize:%d RetSize:%d", key.c_str(),
                  valueName.c_str(), Loggable(name, size ? buf : ""), static_cast<int>(code),
                  static_cast<int>(size), static_cast<int>(returned));
    return LogErr(static_cast<ErrCode>(code), "QvfGetRegistryVal");
}

QVAPI ErrCode QvfSetRegistryVal(const char* name, const char* text) {
    if (!name || !text) return LogErr(qv::kNullPointer, "QvfSetRegistryVal");
    std::string keyPath, valueName;
    SplitPreferenceName(name, &keyPath, &valueName);
    std::string key = PreferenceKey(keyPath);
    long code = RegWriteText(Hive::CurrentUser, key, valueName, text);
    if (DebOn(0))
        Debprintf("\nQvfSetRegistryVal path: %s key: %s val: %s hRetAcc:%d", key.c_str(), valueName.c_str(),
                  Loggable(name, text), static_cast<int>(code));
    return LogErr(static_cast<ErrCode>(code), "QvfSetRegistryVal");
}

// Numbers are stored as decimal text, so the text calls can read them too. The longest,
// -2147483648, takes 11 characters and its terminator. A failed write passes through LogErr twice,
// the second time under this function's name.
QVAPI ErrCode QvfSetRegistryInt(const char* name, int32_t value) {
    char text[16];
    plat::Format(text, sizeof text, "%d", value);
    return LogErr(QvfSetRegistryVal(name, text), "QvfSetRegistryInt");
}

QVAPI ErrCode QvfSetRegistryDouble(const char* name, double value) {
    char text[400];   // "%f" of the largest double is 316 characters
    // "%f" keeps six decimals: 0.0000001 is stored as 0.000000 and reads back as 0.
    plat::Format(text, sizeof text, "%f", value);
    return LogErr(QvfSetRegistryVal(name, text), "QvfSetRegistryDouble");
}

QVAPI ErrCode QvfSetRegistryStr(const char* name, const char* text) {
    return LogErr(QvfSetRegistryVal(name, text), "QvfSetRegistryStr");
}

namespace {

// A number setting, whole or not: the stored text read with `parse`, or,
// when nothing is stored, the caller's number stored as the default it is.
template <typename T, typename Parse, typename Store>
ErrCode GetRegistryNumber(const char* function, const char* name, T* value, Parse parse, Store store) {
    // *value is input as well as output: the caller must set it to the default before the call,
    // because it is what gets stored when no text is found.
    if (!name || !value) return LogErr(qv::kNullPointer, function);
    char text[kNumberTextSize];
    ErrCode code = QvfGetRegistryVal(name, text, sizeof text);
    // The text decides, not the code, so a stored empty string counts as missing. The array is not
    // initialised here, so this relies on the read leaving a terminated text even when it fails.
    if (text[0])
        *value = parse(text);
    else
        store(name, *value);
    // This is the read's code: when the default has just been stored, the caller still gets what
    // the failed read returned, and the result of the store is dropped.
    return LogErr(code, function);
}

}  // namespace

QVAPI ErrCode QvfGetRegistryInt(const char* name, int32_t* value) {
    // strtol stops at the first character that is no digit: "12abc" gives 12, and text without a
    // leading number gives 0.
    return GetRegistryNumber(
        "QvfGetRegistryInt", name, value, [](const char* t) { return static_cast<int32_t>(strtol(t, nullptr, 10)); },
        QvfSetRegistryInt);
}

QVAPI ErrCode QvfGetRegistryDouble(const char* name, double* value) {
    return GetRegistryNumber(
        "QvfGetRegistryDouble", name, value, [](const char* t) { return plat::ParseDouble(t); }, QvfSetRegistryDouble);
}

// buf carries the default text in and the stored text out, so it must hold valid text before the
// call.
QVAPI ErrCode QvfGetRegistryStr(const char* name, char* buf, uint32_t size) {
    if (!name || !buf) return LogErr(qv::kNullPointer, "QvfGetRegistryStr");
    // Must come before the default is terminated below, where size - 1 would wrap around for 0.
    if (size == 0) return LogErr(static_cast<ErrCode>(plat::kRegMoreData), "QvfGetRegistryStr");
    std::string keyPath, valueName;
    SplitPreferenceName(name, &keyPath, &valueName);
    std::vector<uint8_t> data;
    // Probes the raw data into a separate vector first, so that the default in buf is still intact
    // if it turns out to be needed.
    long code = plat::RegGetValue(Hive::CurrentUser, PreferenceKey(keyPath), valueName, nullptr, &data);
    // Missing, unreadable, zero-length and empty-string values are all treated alike: the default
    // replaces them.
    bool empty = code != plat::kRegOk || data.empty() || data[0] == 0;
    if (empty) {
        buf[size - 1] = 0;   // the caller's text is the default; keep it terminated
        QvfSetRegistryVal(name, buf);
    } else {
        code = RegReadText(Hive::CurrentUser, PreferenceKey(keyPath), valueName, buf, size, nullptr);
    }
    // After a default was stored this is still the probe's code: an error for a missing value,
    // success for a stored empty string.
    return LogErr(static_cast<ErrCode>(code), "QvfGetRegistryStr");
}

QVAPI ErrCode QvfGetIntAlgoRegistryVal(const char* name, int32_t* value) {
    if (!name || !value) return LogErr(qv::kNullPointer, "QvfGetIntAlgoRegistryVal");
    char text[kNumberTextSize];
    ErrCode code = QvfGetRegistryVal(name, text, sizeof text);
    int32_t number = static_cast<int32_t>(strtol(text, nullptr, 10));
    // Only 1 to 6 is accepted. A stored "9", or "abc" which parses as 0, is overwritten in the
    // registry with 4, and the caller gets 4.
    if (code == 0 && number >= 1 && number <= 6) {
        *value = number;
        return 0;
    }
    *value = 4;
    // The code of the write is returned, so a missing setting ends in success once the default is
    // stored.
    return LogErr(QvfSetRegistryVal(name, "4"), "QvfGetIntAlgoRegistryVal");
}

QVAPI ErrCode QvfGetSmoothZoomRegistryVal(int32_t* value) {
    if (!value) return LogErr(qv::kNullPointer, "QvfGetSmoothZoomRegistryVal");
    char text[kNumberTextSize];
    // Only a failed read brings in the default 1. Text that was read is taken without a range
    // check, so "7" gives 7.
    if (QvfGetRegistryVal("SmoothZoom", text, sizeof text) != 0) {
        *value = 1;
        return LogErr(QvfSetRegistryVal("SmoothZoom", "1"), "QvfGetSmoothZoomRegistryVal");
    }
    *value = static_cast<int32_t>(strtol(text, nullptr, 10));
    return 0;
}

// ---- Any key ----

namespace {

// "A" and "B" give "A\B"; a null or empty subkey leaves the key path alone. keyPath must not be
// null, which both callers check first.
std::string JoinKey(const char* keyPath, const char* subkey) {
    std::string key = keyPath;
    if (subkey && *subkey) key += std::string("\\") + subkey;
    return key;
}

}  // namespace

// Takes the path as given, without the preference prefix, and copies the value's raw bytes
// whatever its type. *size is the buffer's capacity on entry and the data's length after success;
// on failure it keeps the capacity.
QVAPI ErrCode QvfGetRegistryValue(const char* keyPath, const char* subkey, const char* valueName, char* buf,
                                  uint32_t* size) {
    if (!keyPath || !valueName || !buf || !size) return LogErr(qv::kNullPointer, "QvfGetRegistryValue");
    std::string key = JoinKey(keyPath, subkey);
    // Emptied before the lookup, so that every failure below leaves an empty string.
    if (*size) buf[0] = 0;
    long code = plat::RegKeyExists(Hive::CurrentUser, key);
    if (code == plat::kRegOk) {
        std::vector<uint8_t> data;
        code = plat::RegGetValue(Hive::CurrentUser, key, valueName, nullptr, &data);
        if (code == plat::kRegOk && data.size() > *size) code = plat::kRegMoreData;   // dropped, buffer stays empty
        if (code == plat::kRegOk && *size) {
            if (!data.empty()) memcpy(buf, data.data(), data.size());
            // Shorter data is terminated right behind its last byte. Data that fills the buffer
            // exactly has its last byte set to 0 by the next line: "abcd" without a terminator in
            // a buffer of 4 comes back as "abc", with *size 4.
            if (data.size() < *size) buf[data.size()] = 0;
            buf[*size - 1] = 0;
            *size = static_cast<uint32_t>(data.size());
        }
    }
    return LogErr(static_cast<ErrCode>(code), "QvfGetRegistryValue");
}

QVAPI ErrCode QvfSetRegistryValue(const char* keyPath, const char* subkey, const char* valueName, const char* text) {
    if (!keyPath || !valueName || !text) return LogErr(qv::kNullPointer, "QvfSetRegistryValue");
    // The text goes under the joined path itself, so a client must give the full path below the
    // current user's hive.
    long code = RegWriteText(Hive::CurrentUser, JoinKey(keyPath, subkey), valueName, text);
    return LogErr(static_cast<ErrCode>(code), "QvfSetRegistryValue");
}

QVAPI ErrCode QvfDeleteRegistryKey(const char* keyPath) {
    if (!keyPath) return LogErr(qv::kNullPointer, "QvfDeleteRegistryKey");
    return LogErr(static_cast<ErrCode>(plat::RegDeleteKey(Hive::CurrentUser, keyPath)), "QvfDeleteRegistryKey");
}

// ---- Camera dictionary values ----

QVAPI ErrCode QvfSetRegistryDic(const char* valueName, const char* text) {
    // The dictionary is one flat key: valueName is used whole and not split into path and name as
    // preference names are.
    if (!valueName || !text) return LogErr(qv::kNullPointer, "QvfSetRegistryDic");
    return LogErr(static_cast<ErrCode>(RegWriteText(Hive::CurrentUser, kRegDictionaryKey, valueName, text)),
                  "QvfSetRegistryDic");
}

QVAPI ErrCode QvfGetRegistryDic(const char* valueName, char* buf, uint32_t size) {
    if (!valueName || !buf) return LogErr(qv::kNullPointer, "QvfGetRegistryDic");
    return LogErr(static_cast<ErrCode>(RegReadText(Hive::CurrentUser, kRegDictionaryKey, valueName, buf, size, nullptr)),
                  "QvfGetRegistryDic");
}

QVAPI uint32_t QvfGetCameraDicCount(void) {
    std::vector<std::string> names;
    // Any failure to list the values counts as 0 and is not logged here, so a caller cannot tell
    // it from an empty dictionary.
    if (plat::RegEnumValues(Hive::CurrentUser, kRegDictionaryKey, &names) != plat::kRegOk) return 0;
    return static_cast<uint32_t>(names.size());
}
