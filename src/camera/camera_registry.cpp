// What the registry keeps per camera: the dictionary of network cameras, the
// ten-slot status history and the save counter by serial number; and the
// repository folder query.
#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "camera/camera_registry.h"

#include "QvInt.h"
#include "diag/debug_log.h"
#include "diag/registry_store.h"
#include "core/status_codes.h"
#include "core/library_state.h"
#include "platform/format.h"
#include "platform/registry.h"
#include "camera/camera_dictionary.h"
#include "core/camera_record.h"

using plat::Hive;

namespace {

constexpr int kStatusSlots = 10;
constexpr uint32_t kStatusValueMax = 100;   // a longer slot cannot be read
constexpr size_t kStatusTextMax = 99;

std::string StatusKey(uint32_t cn) {
    char name[48];
    plat::Format(name, sizeof name, "%08x,%d,%d", ntohl(CP[cn].CamIpAddr.sin_addr.s_addr),
                 static_cast<int>(CP[cn].Serial), static_cast<int>(CP[cn].CamVer));
    return std::string(kRegStatusKey) + "\\" + name;
}

std::string SlotName(int slot) { return plat::FormatString("Status_%d", slot); }

// One status slot as text: 2 when missing, 234 when longer than 100 bytes.
long ReadSlot(const std::string& key, int slot, std::string* text) {
    std::vector<uint8_t> data;
    long code = plat::RegGetValue(Hive::CurrentUser, key, SlotName(slot), nullptr, &data);
    text->clear();
    if (code != plat::kRegOk) return code;
    if (data.size() > kStatusValueMax) return plat::kRegMoreData;
    text->assign(reinterpret_cast<const char*>(data.data()), data.size());
    text->resize(strnlen(text->c_str(), text->size()));
    return plat::kRegOk;
}

// The computer's time in the form of the library's time texts.
std::string NowText() {
    char text[128] = {};
    QvfPrintTime(text, QvfTimeUINT32(nullptr), 0, 0);
    text[sizeof text - 1] = 0;
    return text;
}

std::string SaveCountName(uint32_t serial) { return plat::FormatString("CamSaveCount\\Serial%u", serial); }

}  // namespace

// ---- Camera dictionary ----

QVAPI ErrCode UpdateCameraDictionary(uint32_t count, const CameraIDInfo* records) {
    if (!records && count) return LogErr(qv::kNullPointer, "UpdateCameraDictionary");
    ErrCode status = 0;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name = DictionaryValueName(records[i]);
        std::string value = MakeDictionaryValue(records[i]);
        Merge(status, QvfSetRegistryDic(name.c_str(), value.c_str()));
    }
    return LogErr(status, "UpdateCameraDictionary");
}

QVAPI void LogCameraDictionary(void) {
    if (!DebOn(0)) return;
    std::vector<std::string> names;
    plat::RegEnumValues(Hive::CurrentUser, kRegDictionaryKey, &names);
    Debprintf("\nCameras stored in dictionary from registry. Count: %d\n", static_cast<int>(names.size()));
    int index = 0;
    for (const std::string& name : names) {
        uint32_t ip = static_cast<uint32_t>(strtoul(name.c_str(), nullptr, 16));
        char text[kDictionaryValueMax];
        QvfGetRegistryDic(name.c_str(), text, sizeof text);
        Debprintf("               %2d. %3d.%3d.%3d.%3d     %s\n", ++index, static_cast<int>(ip >> 24),
                  static_cast<int>((ip >> 16) & 0xFF), static_cast<int>((ip >> 8) & 0xFF),
                  static_cast<int>(ip & 0xFF), text);
    }
}

// ---- Camera status history ----

QVAPI ErrCode QvfSetCamStatusRegistryValue(uint32_t CN, const char* text, uint32_t force) {
    if (!text) return LogErr(qv::kNullPointer, "QvfSetCamStatusRegistryValue");
    if (ErrCode guard = CheckCN(CN)) return LogErr(guard, "QvfSetCamStatusRegistryValue");
    std::string key = StatusKey(CN);
    int freeSlot = 0;
    long freeCode = 0;
    for (int slot = 1; slot <= kStatusSlots; ++slot) {
        std::string stored;
        long code = ReadSlot(key, slot, &stored);
        if (code != plat::kRegOk) {
            freeSlot = slot;
            freeCode = code;
            break;
        }
        if (stored.empty() || force) continue;
        size_t sep = stored.find("= ");
        if (sep == std::string::npos) continue;
        // A long text was kept cut to the slot's size: it is known when what
        // was kept of it matches.
        std::string_view kept(stored.c_str() + sep + 2, stored.size() - sep - 2);
        std::string_view given(text);
        if (sep + 2 + given.size() > kStatusTextMax && kStatusTextMax > sep + 2)
            given = given.substr(0, kStatusTextMax - sep - 2);
        if (kept == given) break;   // known
    }
    if (!freeSlot) return 0;
    std::string value = NowText() + " = " + text;
    if (value.size() > kStatusTextMax) value.resize(kStatusTextMax);
    long write = plat::RegSetValue(Hive::CurrentUser, key, SlotName(freeSlot), plat::RegType::String, value.c_str(),
                                   value.size() + 1);
    ErrCode status = static_cast<ErrCode>(write == plat::kRegOk ? freeCode : write);
    return LogErr(status, "QvfSetCamStatusRegistryValue");
}

QVAPI ErrCode QvfGetCamStatusRegistryValues(uint32_t CN, char* buf, uint32_t size) {
    if (!buf) return LogErr(qv::kNullPointer, "QvfGetCamStatusRegistryValues");
    if (size) buf[0] = 0;
    if (ErrCode guard = CheckCN(CN)) return LogErr(guard, "QvfGetCamStatusRegistryValues");
    std::string key = StatusKey(CN);
    size_t used = 0;
    long code = 0;
    for (int slot = 1; slot <= kStatusSlots; ++slot) {
        std::string stored;
        code = ReadSlot(key, slot, &stored);
        if (code != plat::kRegOk) break;
        if (used + stored.size() + 1 >= size) break;   // the text and its comma must fit
        memcpy(buf + used, stored.data(), stored.size());
        used += stored.size();
        buf[used++] = ',';
        buf[used] = 0;
    }
    return LogErr(static_cast<ErrCode>(code), "QvfGetCamStatusRegistryValues");
}

QVAPI ErrCode QvfClearCamStatusRegistryValue(uint32_t CN) {
    if (ErrCode guard = CheckCN(CN)) return LogErr(guard, "QvfClearCamStatusRegistryValue");
    return LogErr(static_cast<ErrCode>(plat::RegDeleteKey(Hive::CurrentUser, StatusKey(CN))),
                  "QvfClearCamStatusRegistryValue");
}

// ---- Save counter ----

QVAPI ErrCode ReadCamSaveCount(uint32_t cn, uint32_t* count) {
    if (!count) return LogErr(qv::kNullPointer, "ReadCamSaveCount");
    if (cn >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "ReadCamSaveCount");
    std::string name = SaveCountName(CP[cn].Serial);
    int32_t value = static_cast<int32_t>(*count);
    ErrCode status = QvfGetRegistryInt(name.c_str(), &value);
    if (value < 1) {
        value = 1;
        QvfSetRegistryInt(name.c_str(), value);
    }
    *count = static_cast<uint32_t>(value);
    return LogErr(status, "ReadCamSaveCount");
}

QVAPI ErrCode WriteCamSaveCount(uint32_t cn, uint32_t count) {
    if (cn >= kMaxCameras) return LogErr(qv::kBadCameraNumber, "WriteCamSaveCount");
    int32_t value = static_cast<int32_t>(count) < 1 ? 1 : static_cast<int32_t>(count);
    return LogErr(QvfSetRegistryInt(SaveCountName(CP[cn].Serial).c_str(), value), "WriteCamSaveCount");
}

QVAPI uint32_t QvfGetCamSaveCount(uint32_t CN) {
    if (CheckCN(CN) != 0) return 0;
    uint32_t old = CP[CN].CamSaveCount;
    ReadCamSaveCount(CN, &CP[CN].CamSaveCount);
    if (DebOn(0))
        Debprintf("\nQvfGetCamSaveCount  CN:%d CP[CN].CamSaveCount old:%d updated:%d", static_cast<int>(CN),
                  static_cast<int>(old), static_cast<int>(CP[CN].CamSaveCount));
    return CP[CN].CamSaveCount;
}

QVAPI ErrCode QvfSetCamSaveCount(uint32_t CN, uint32_t count) {
    if (ErrCode guard = CheckCN(CN)) return LogErr(guard, "QvfSetCamSaveCount");
    CP[CN].CamSaveCount = count;
    return LogErr(WriteCamSaveCount(CN, count), "QvfSetCamSaveCount");
}

QVAPI ErrCode QvfIncCamSaveCount(uint32_t CN) {
    if (ErrCode guard = CheckCN(CN)) return LogErr(guard, "QvfIncCamSaveCount");
    CP[CN].CamSaveCount += 1;
    return LogErr(WriteCamSaveCount(CN, CP[CN].CamSaveCount), "QvfIncCamSaveCount");
}

QVAPI ErrCode QvfResetCamSaveCount(uint32_t CN, uint32_t all) {
    if (!all) {
        if (ErrCode guard = CheckCN(CN)) return LogErr(guard, "QvfResetCamSaveCount");
        CP[CN].CamSaveCount = 1;
        return LogErr(WriteCamSaveCount(CN, 1), "QvfResetCamSaveCount");
    }
    std::string key = std::string(kRegPreferencesKey) + "\\CamSaveCount";
    ErrCode status = static_cast<ErrCode>(plat::RegDeleteKey(Hive::CurrentUser, key));
    uint32_t count = std::min<uint32_t>(CameraCount.load(), kMaxCameras);
    for (uint32_t cn = 0; cn < count; ++cn) CP[cn].CamSaveCount = 1;
    return LogErr(status, "QvfResetCamSaveCount");
}

// ---- Repository folder ----

QVAPI ErrCode QvfGetPRepositoryPath(char* buf) {
    if (!buf) return LogErr(qv::kNullPointer, "QvfGetPRepositoryPath");
    size_t len = strnlen(RepositoryPathCopy, kPathMax - 1);
    memcpy(buf, RepositoryPathCopy, len);
    buf[len] = 0;
    return 0;
}
