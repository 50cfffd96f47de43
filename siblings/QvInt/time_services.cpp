// Time conversions between the 32-bit seconds of the cameras, the host's
// calendar and its time zone, and the time texts of the log.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "QvInt.h"

namespace {

constexpr size_t kTimeTextSize = 64;
constexpr size_t kSetupTimeZoneOffset = 804;

uint32_t ToU32Seconds(int64_t t) {
    if (t < 0) return 0;
    if (t > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(t);
}

int32_t HostOffsetAt(time_t utc) {
    struct tm local {};
    if (!localtime_r(&utc, &local)) return 0;
    return static_cast<int32_t>(local.tm_gmtoff);
}

}  // namespace

extern "C" {

uint32_t QvfTimeUINT32(uint32_t* now) {
    const uint32_t t = ToU32Seconds(static_cast<int64_t>(std::time(nullptr)));
    if (now) *now = t;
    return t;
}

uint32_t QvfTime_tToUINT32(int64_t t) { return ToU32Seconds(t); }

int32_t QvfGetTimeZoneDiffUT(uint32_t utcSeconds) { return HostOffsetAt(static_cast<time_t>(utcSeconds)); }

// A local wall-clock time given as seconds: the difference to add to reach
// UTC, with the daylight-saving rule in force at that local time.
int32_t QvfGetTimeZoneDiffLT(uint32_t localSeconds) {
    const time_t wall = static_cast<time_t>(localSeconds);
    struct tm tm {};
    if (!gmtime_r(&wall, &tm)) return 0;
    tm.tm_isdst = -1;
    const time_t utc = mktime(&tm);
    if (utc == static_cast<time_t>(-1)) return -HostOffsetAt(wall);
    return static_cast<int32_t>(static_cast<int64_t>(utc) - static_cast<int64_t>(wall));
}

// Calendar date and time (taken as UTC) to seconds since 1970; 0 when the
// date does not exist or lies outside the 32-bit range.
uint32_t QvfGetSecondsFrom1970(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                               int32_t second) {
    if (year < 1970 || year > 2106 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
        return 0;
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    const time_t t = timegm(&tm);
    if (t == static_cast<time_t>(-1) || tm.tm_mday != day) return 0;
    return ToU32Seconds(static_cast<int64_t>(t));
}

uint32_t QvfGetYearBeg(uint16_t year) { return QvfGetSecondsFrom1970(year, 1, 1, 0, 0, 0); }

// The offset from a cine's UTC times to the host's local clock: the time-zone
// difference the setup recorded, else the host's current one.
QvSibStatus QvfAdjustTime(uint32_t* offset, uint32_t reserved1, uint32_t reserved2, const struct Setup* setup) {
    if (!offset) return -200;
    int32_t diff;
    if (setup) {
        std::memcpy(&diff, reinterpret_cast<const uint8_t*>(setup) + kSetupTimeZoneOffset, sizeof diff);
    } else {
        diff = QvfGetTimeZoneDiffUT(QvfTimeUINT32(nullptr));
    }
    *offset = static_cast<uint32_t>(diff);
    return 0;
}

// "29 Dec 2025 13:29:01" in local time.
void QvfPrintTime(char* buffer, uint32_t seconds, uint32_t reserved1, uint32_t reserved2) {
    if (!buffer) return;
    const time_t t = static_cast<time_t>(seconds);
    struct tm tm {};
    buffer[0] = '\0';
    if (localtime_r(&t, &tm)) std::strftime(buffer, kTimeTextSize, "%d %b %Y %H:%M:%S", &tm);
}

// "29 Dec 2025 13:29:01.250000", local time, or universal time with " UT".
// The two lowest fraction bits are event flags, not time.
void QvfPrintTime64(char* buffer, const void* time64, int32_t universal, uint32_t reserved) {
    if (!buffer) return;
    buffer[0] = '\0';
    if (!time64) return;
    uint32_t words[2];
    std::memcpy(words, time64, sizeof words);
    const time_t t = static_cast<time_t>(words[1]);
    const uint64_t micro = (static_cast<uint64_t>(words[0] & ~3u) * 1000000u) >> 32;
    struct tm tm {};
    if (!(universal ? gmtime_r(&t, &tm) : localtime_r(&t, &tm))) return;
    char date[40];
    std::strftime(date, sizeof date, "%d %b %Y %H:%M:%S", &tm);
    std::snprintf(buffer, kTimeTextSize, "%s.%06u%s", date, static_cast<unsigned>(micro), universal ? " UT" : "");
}

}  // extern "C"
