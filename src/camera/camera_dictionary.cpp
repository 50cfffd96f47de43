// The camera dictionary's value format and the lookups built on it.
#include "camera/camera_dictionary.h"

#include <arpa/inet.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include <algorithm>

#include "diag/debug_log.h"
#include "diag/registry_store.h"
#include "core/library_state.h"
#include "platform/socket.h"
#include "camera/discovery.h"
#include "camera/mute_cameras.h"
#include "camera/visibility_lists.h"
#include "qvcon/diag.h"
#include "qvcon/params.h"
#include "transport/command_channel.h"
#include "transport/socket_io.h"
#include "transport/cmd_timeouts.h"
#include "camera/camera_registry.h"

namespace {

// A "%d" field as the C library reads one: leading white space, an optional
// sign, at least one digit. Out-of-range numbers saturate instead of wrapping.
bool ReadDecimalField(std::string_view text, size_t* pos, uint32_t* out) {
    size_t p = *pos;
    while (p < text.size() && (text[p] == ' ' || (text[p] >= '\t' && text[p] <= '\r'))) ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    size_t digitsStart = p;
    int64_t value = 0;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
        if (value <= INT32_MAX) value = value * 10 + (text[p] - '0');
        ++p;
    }
    if (p == digitsStart) return false;
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    *out = static_cast<uint32_t>(static_cast<int32_t>(value));
    *pos = p;
    return true;
}

bool ReadLiteralComma(std::string_view text, size_t* pos) {
    if (*pos >= text.size() || text[*pos] != ',') return false;
    ++*pos;
    return true;
}

// A "%[^,]" field: at least one character that is not a comma. The text is
// copied cut to the field (size bytes with its terminator).
bool ReadTextField(std::string_view text, size_t* pos, char* field, size_t size) {
    size_t end = text.find(',', *pos);
    if (end == std::string_view::npos) end = text.size();
    if (end == *pos) return false;
    size_t length = end - *pos;
    if (length > size - 1) length = size - 1;
    memcpy(field, text.data() + *pos, length);
    field[length] = 0;
    *pos = end;
    return true;
}

}  // namespace

std::string DictionaryValueName(uint32_t hostOrderIp) {
    char name[16];
    snprintf(name, sizeof name, "%08x", hostOrderIp);
    return name;
}

std::string DictionaryValueName(const CameraIDInfo& info) { return DictionaryValueName(ntohl(info.address)); }

std::string MakeDictionaryValue(const CameraIDInfo& info) {
    // The texts go in as the record holds them, each bounded by its field.
    std::string_view model(info.model, strnlen(info.model, sizeof info.model));
    std::string_view name(info.name, strnlen(info.name, sizeof info.name));
    char numbers[64];
    snprintf(numbers, sizeof numbers, "%d,%d,%d,%d,", static_cast<int32_t>(info.serial),
             static_cast<int32_t>(info.cfa), static_cast<int32_t>(info.maxcines), static_cast<int32_t>(info.hwver));
    std::string value(numbers);
    value.append(model).append(",").append(name);
    return value;
}

int ParseDictionaryValue(const char* text, size_t size, CameraIDInfo* info) {
    if (!text || !info) return 0;
    std::string_view value(text, strnlen(text, size));
    size_t pos = 0;
    uint32_t* numbers[] = {&info->serial, &info->cfa, &info->maxcines, &info->hwver};
    int fields = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && !ReadLiteralComma(value, &pos)) return fields;
        if (!ReadDecimalField(value, &pos, numbers[i])) return fields;
        ++fields;
    }
    if (!ReadLiteralComma(value, &pos) || !ReadTextField(value, &pos, info->model, sizeof info->model)) return fields;
    ++fields;
    if (!ReadLiteralComma(value, &pos) || !ReadTextField(value, &pos, info->name, sizeof info->name)) return fields;
    return fields + 1;
}

ErrCode ReadDictionaryEntry(uint32_t hostOrderIp, CameraIDInfo* info) {
    info->serial = 0;
    info->cfa = 0;
    info->maxcines = 0;
    info->hwver = 0;
    info->model[0] = 0;
    info->name[0] = 0;
    char value[kDictionaryValueMax + 1];
    ErrCode status = QvfGetRegistryDic(DictionaryValueName(hostOrderIp).c_str(), value, kDictionaryValueMax);
    value[kDictionaryValueMax] = 0;
    // A value longer than the buffer still gives its first bytes.
    if (status == 0 || status == 234) ParseDictionaryValue(value, kDictionaryValueMax, info);
    return status;
}

QVAPI ErrCode QvFillIDInfo(CameraIDInfo* info) {
    if (!info) return LogErr(qv::kNullPointer, "QvFillIDInfo");
    return LogErr(ReadDictionaryEntry(ntohl(info->address), info), "QvFillIDInfo");
}

// ---- the survey of every answering camera ----

namespace {

// A camera that answered discovery is asked for its identity on a bare
// command socket; a connect waits no longer than a command would.
constexpr uint32_t kSurveyBaseTimeOutMs = 6000;

struct SurveyResult {
    ErrCode status = 0;
    bool identified = false;   // connected, serial and version read
};

SurveyResult ReadIdentity(const DiscoveredCam& entry, CameraIDInfo* info) {
    SurveyResult result;
    const uint32_t ip = ntohl(entry.CameraIP.sin_addr.s_addr);
    // A camera that answers discovery but not commands costs one time-out:
    // it is not asked again in this survey (nor in the build around it), and
    // what it gives the survey is the warning that a camera is offline.
    if (IsMuteCamera(ip)) {
        result.status = qv::kCameraOffline;
        return result;
    }
    plat::Socket s = plat::TcpSocket();
    if (s == plat::kInvalidSocket) {
        int error = plat::WsaLastError();
        if (DebOn(2)) Debprintf("\nQvGetAllIpCameras: Command socket, socket error:%d", error);
        result.status = -error;
        return result;
    }
    if (DebOn(2))
        Debprintf("\nQvGetAllIpCameras: connecting to %d.%d.%d.%d port %d", ip >> 24, (ip >> 16) & 255,
                  (ip >> 8) & 255, ip & 255, ntohs(entry.CameraIP.sin_port));
    uint32_t timeOut = static_cast<uint32_t>(kSurveyBaseTimeOutMs * ComTOCoeff());
    if (!plat::ConnectTimeout(s, entry.CameraIP, timeOut)) {
        int error = plat::WsaLastError();
        if (DebOn(2)) Debprintf("\nQvGetAllIpCameras:Command socket, connect error code:%d", error);
        plat::CloseSocket(s);
        if (error == 0 || error == plat::kWsaeTimedOut) {
            NoteMuteCamera(ip);
            result.status = qv::kCameraOffline;
        } else {
            result.status = -error;
        }
        return result;
    }
    // Each read runs while the camera answers; after a time-out the rest are
    // skipped.
    bool mute = false;
    const auto answered = [&](ErrCode code) {
        if (code == qv::kCmdTimeout) {
            mute = true;
            NoteMuteCamera(ip);
            return qv::kCameraOffline;
        }
        return code;
    };
    int32_t serial = 0, version = 0, cfa = 0, maxCines = 0;
    const ErrCode serialRead = answered(ReadIntSock(s, &serial, "info.serial"));
    Merge(result.status, serialRead);
    ErrCode versionRead = qv::kCameraOffline;
    if (!mute) Merge(result.status, versionRead = answered(ReadIntSock(s, &version, "info.hwver")));
    if (!mute) Merge(result.status, answered(ReadIntSock(s, &cfa, "info.cfa")));
    if (!mute) Merge(result.status, answered(ReadIntSock(s, &maxCines, "info.maxcines")));
    info->serial = static_cast<uint32_t>(serial);
    info->hwver = static_cast<uint32_t>(version);
    info->cfa = static_cast<uint32_t>(cfa);
    info->maxcines = static_cast<uint32_t>(maxCines);
    // The catalogue's name stands when the camera cannot tell its model.
    char catalogue[QV_MODEL_NAME_SIZE] = "";
    QvGetCameraModel(info->hwver, catalogue);
    snprintf(info->model, sizeof info->model, "%s", catalogue);
    char model[sizeof info->model] = "";
    if (!mute && answered(ReadStringSock(s, model, sizeof model, "info.model")) >= 0 && model[0])
        memcpy(info->model, model, sizeof model);
    info->model[sizeof info->model - 1] = 0;
    if (!mute) Merge(result.status, answered(ReadStringSock(s, info->name, sizeof info->name, "info.name")));
    info->name[sizeof info->name - 1] = 0;
    plat::CloseSocket(s);
    result.identified = !mute && serialRead >= 0 && versionRead >= 0;
    return result;
}

}  // namespace

QVAPI ErrCode QvGetAllIpCameras(uint32_t* count, CameraIDInfo* records) {
    if (!count || !records) return LogErr(qv::kNullPointer, "QvGetAllIpCameras");
    if (DebOn(2))
        Debprintf("\nEnter QvGetAllIpCameras, NotifyCnt=%u, UpdatePoolCnt=%u ", NotifyCnt.load(),
                  UpdatePoolCnt.load());
    // Inside a pool build this shares the build's list of mute cameras.
    const MuteCameraScope mute;
    DiscoveredCam list[kMaxDiscovered];
    uint32_t found = 0;
    ErrCode status = DiscoverCam(&found, list, kPoolDiscoveryMs);

    uint32_t ignoredCount = 0;
    uint32_t ignored[kMaxListedCameras];
    // A missing list only means nothing is ignored; it is no failure of the survey.
    ReadCameraList(kIgnoredCamerasValue, &ignoredCount, ignored);

    bool identified[kMaxDiscovered] = {};
    for (uint32_t i = 0; i < found; ++i) {
        CameraIDInfo& info = records[i];
        memset(&info, 0, sizeof info);
        info.address = list[i].CameraIP.sin_addr.s_addr;
        uint32_t ip = ntohl(info.address);
        bool isIgnored = false;
        for (uint32_t k = 0; k < ignoredCount; ++k) isIgnored = isIgnored || ignored[k] == ip;
        // The user asked never to connect to these.
        if (isIgnored) continue;
        SurveyResult result = ReadIdentity(list[i], &info);
        Merge(status, result.status);
        identified[i] = result.identified;
    }
    *count = found;

    // Sort records and their flags together.
    struct Row {
        CameraIDInfo info;
        bool identified;
    };
    std::vector<Row> rows(found);
    for (uint32_t i = 0; i < found; ++i) rows[i] = {records[i], identified[i]};
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return CompareIDInfoSerial(&a.info, &b.info) < 0; });
    // A camera that could not be read never overwrites what the dictionary
    // knows of it; it enters only when its address has no entry yet.
    std::vector<CameraIDInfo> store;
    for (uint32_t i = 0; i < found; ++i) {
        records[i] = rows[i].info;
        if (rows[i].identified) {
            store.push_back(rows[i].info);
            continue;
        }
        char probe[kDictionaryValueMax + 1];
        if (QvfGetRegistryDic(DictionaryValueName(rows[i].info).c_str(), probe, kDictionaryValueMax) == 2)
            store.push_back(rows[i].info);
    }
    // A dictionary that cannot be written costs the survey nothing: the
    // failed store is logged where it happens, not passed on.
    if (!store.empty()) UpdateCameraDictionary(static_cast<uint32_t>(store.size()), store.data());
    return LogErr(status, "QvGetAllIpCameras");
}
