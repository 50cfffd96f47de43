/* QvCon interface: diag. */
#ifndef QVCON_DIAG_H
#define QVCON_DIAG_H

#include "qvcon/types.h"

QV_BEGIN_DECLS

/* ---- Registry settings store (current user, "Software\Kalvorin\...") ----
 * Every function returns the registry's code: 0, 2 not found, 5 access
 * denied, 234 value longer than the buffer. */

/* Preferences under "User Preferences"; a name "a\b\c" is the value c of
 * the key a\b there. Getters with a default write it back when missing. */
QVAPI ErrCode QvfGetRegistryVal(const char* name, char* buf, uint32_t size);
QVAPI ErrCode QvfSetRegistryVal(const char* name, const char* text);
QVAPI ErrCode QvfGetRegistryInt(const char* name, int32_t* value);
QVAPI ErrCode QvfGetRegistryDouble(const char* name, double* value);
QVAPI ErrCode QvfGetRegistryStr(const char* name, char* buf, uint32_t size);
QVAPI ErrCode QvfGetIntAlgoRegistryVal(const char* name, int32_t* value);
QVAPI ErrCode QvfGetSmoothZoomRegistryVal(int32_t* value);
QVAPI ErrCode QvfSetRegistryInt(const char* name, int32_t value);
QVAPI ErrCode QvfSetRegistryDouble(const char* name, double value);
QVAPI ErrCode QvfSetRegistryStr(const char* name, const char* text);

/* Any key under the current user; subkey may be null. *size in: the buffer's
 * size; out: the value's length when it fits. */
QVAPI ErrCode QvfGetRegistryValue(const char* keyPath, const char* subkey, const char* valueName,
                                  char* buf, uint32_t* size);
QVAPI ErrCode QvfSetRegistryValue(const char* keyPath, const char* subkey, const char* valueName,
                                  const char* text);
QVAPI ErrCode QvfDeleteRegistryKey(const char* keyPath);

/* Camera dictionary: one value per camera, named "%08x" of its IPv4 address. */
QVAPI ErrCode QvfSetRegistryDic(const char* valueName, const char* text);
QVAPI ErrCode QvfGetRegistryDic(const char* valueName, char* buf, uint32_t size);
QVAPI uint32_t QvfGetCameraDicCount(void);

/* Per-camera status history: up to ten "Status_%d" values. */
QVAPI ErrCode QvfSetCamStatusRegistryValue(uint32_t CN, const char* text, uint32_t force);
QVAPI ErrCode QvfGetCamStatusRegistryValues(uint32_t CN, char* buf, uint32_t size);
QVAPI ErrCode QvfClearCamStatusRegistryValue(uint32_t CN);

/* Per-camera save counter, kept by serial number. */
QVAPI uint32_t QvfGetCamSaveCount(uint32_t CN);
QVAPI ErrCode QvfSetCamSaveCount(uint32_t CN, uint32_t count);
QVAPI ErrCode QvfIncCamSaveCount(uint32_t CN);
QVAPI ErrCode QvfResetCamSaveCount(uint32_t CN, uint32_t all);

/* A DWORD of "Software\Kalvorin\Debug" (an empty name: the key's unnamed
 * value); *out is 0 unless the value is read. -200 for a null out. */
QVAPI ErrCode DebGetRegistryVal(const char* valueName, uint32_t* out);
QVAPI ErrCode DebSetRegistryVal(const char* valueName, uint32_t value);   /* creates the key */

/* One dictionary value per record, named by its address; the worst code. */
struct CameraIDInfo;
QVAPI ErrCode UpdateCameraDictionary(uint32_t count, const struct CameraIDInfo* records);
/* The dictionary's values in the log (debug bit 0). */
QVAPI void LogCameraDictionary(void);

/* The save counter of camera CN as stored by its serial ("CamSaveCount\Serial%u"):
 * a missing value is written from *count, below 1 gives 1. */
QVAPI ErrCode ReadCamSaveCount(uint32_t CN, uint32_t* count);
QVAPI ErrCode WriteCamSaveCount(uint32_t CN, uint32_t count);   /* stores at least 1 */

/* The repository folder settled at registration; buf holds 260 bytes. */
QVAPI ErrCode QvfGetPRepositoryPath(char* buf);

/* ---- Debug log ----
 * Debprintf: one line with the time/thread prefix and caller attribution the
 * "qvcon" mask asks for; no mask test. dpN: the same when bit N is set. dp: the
 * text alone (at most 20,000 bytes), no mask test. Debputs: the sink. */
QVAPI void Debprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
QVAPI void Debputs(const char* text);
QVAPI void dp(const char* format, ...) __attribute__((format(printf, 1, 2)));
#define QV_DECLARE_DP(n) QVAPI void dp##n(const char* format, ...) __attribute__((format(printf, 1, 2)));
QV_DECLARE_DP(0) QV_DECLARE_DP(1) QV_DECLARE_DP(2) QV_DECLARE_DP(3) QV_DECLARE_DP(4)
QV_DECLARE_DP(5) QV_DECLARE_DP(6) QV_DECLARE_DP(7) QV_DECLARE_DP(8) QV_DECLARE_DP(9)
QV_DECLARE_DP(10) QV_DECLARE_DP(11) QV_DECLARE_DP(12) QV_DECLARE_DP(13) QV_DECLARE_DP(14)
QV_DECLARE_DP(15) QV_DECLARE_DP(16) QV_DECLARE_DP(17) QV_DECLARE_DP(18) QV_DECLARE_DP(19)
QV_DECLARE_DP(20) QV_DECLARE_DP(21) QV_DECLARE_DP(22) QV_DECLARE_DP(23) QV_DECLARE_DP(24)
QV_DECLARE_DP(25) QV_DECLARE_DP(26) QV_DECLARE_DP(27) QV_DECLARE_DP(28) QV_DECLARE_DP(29)
QV_DECLARE_DP(30) QV_DECLARE_DP(31)
#undef QV_DECLARE_DP
/* Time since the library was loaded. */
QVAPI int64_t QvfMicrosec(void);
QVAPI int64_t QvfMicrosec64(void);
QVAPI int64_t QvfMilisec(void);
/* Does nothing: a fixed place for a breakpoint. */
QVAPI void DebBP(void);

/* ---- Caller version and structure sizes ----
 * The interface version settled at the first registration, and the number of
 * bytes of each versioned structure a client of that version knows. */
QVAPI uint32_t QvfCallerVersion(void);
QVAPI uint32_t QvfCallerSize_AP(void);
QVAPI uint32_t QvfCallerSize_IP(void);
QVAPI uint32_t QvfCallerSize_CO(void);
QVAPI uint32_t QvfCallerSize_FP(void);
QVAPI uint32_t QvfCallerSize_ST(void);
QVAPI uint32_t QvfCallerSize_HA(void);

/* ---- Library and log options ----
 * Library options 1..10 by number; log options 100..109 set and 200..209 read
 * the debug masks and the RAM log switch kept in the registry. */
QVAPI ErrCode QvSetDllsOption(int32_t option, uint32_t* value);
QVAPI ErrCode QvGetDllsOption(int32_t option, uint32_t* value);
QVAPI ErrCode QvSetDllsLogOption(int32_t option, int32_t value);
QVAPI ErrCode QvGetDllsLogOption(int32_t option, uint32_t* value);

/* ---- Debug dumpers ----
 * Write into the log in a fixed layout; they test no debug mask. */
/* Rows of 16 bytes in upper-case hex; a block of more than 16 full rows
 * shows its first 12 rows, "..." and its last 4 (5 when the last is short). */
QVAPI void DebPrMem(const void* block, uint32_t size, const char* caption);
/* Every row in lower-case hex, written out in pieces of about 9,900 characters. */
QVAPI void DebPrMemFull(const void* block, uint32_t size, const char* caption);
/* A time stamp as its two words and its text: in universal time when camera
 * CN's options say so (DebPrTime64) or when the flag is set (DebPrTime64UT). */
QVAPI void DebPrTime64(uint32_t CN, const Time64* time, const char* caption);
QVAPI void DebPrTime64UT(int32_t universal, const Time64* time, const char* caption);
/* The time stamps of images firstImage .. firstImage + count - 1 (times[0] is
 * firstImage's): the first 16, images -4..3 and the last 8, "....." where
 * images are left out. */
QVAPI void DebPrTimeBuffer(uint32_t CN, const Time64* times, int32_t firstImage, uint32_t count);
/* A window message by its name, or as unknown. */
QVAPI void DebPrMess(const char* caption, void* window, int32_t message, uint64_t wparam, int64_t lparam);
/* One line with the acquisition parameters of a cine of camera CN. */
struct AcquiParams;
QVAPI void DebPrAcquiParams(uint32_t CN, int32_t cine, const struct AcquiParams* ap);
struct ImParams;
QVAPI void DebPrImParams(uint32_t CN, const struct ImParams* ip);
/* The eleven fields of a 40-byte bitmap-info header (the start of an IH). */
QVAPI void DebPrBMIH(uint32_t CN, const void* bitmapInfoHeader);
/* The header fields of an image header, then its black and white levels. */
struct IH;
QVAPI void DebPrIH(const struct IH* ih, const char* caption);

QV_END_DECLS

#endif
