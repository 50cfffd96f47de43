// Time values and the per-image time records of cameras: the time stamp,
// exposure and range words of every recorded image, the audio samples, and
// the time table of FireWire cameras.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/record_blocks.h"
#include "core/status_codes.h"
#include "qvcon/acquire.h"
#include "qvcon/types.h"

// The camera's clock runs in local time rather than UTC.
bool CameraKeepsLocalTime(uint32_t cn);

// The record is marked lost and the caller is not the pool-update thread,
// which alone may talk to a lost camera (to revive it).
bool CameraOfflineForCaller(uint32_t cn);

// ---- Network time records ------------------------------------------------

constexpr uint32_t kTimeRecordMin = 8;
constexpr uint32_t kTimeRecordMax = 8 + 64;
// Range words of one image that a caller's buffer holds.
constexpr uint32_t kAuxBytesPerImage = 16;

// 12 for record sizes 12 and 28 (they carry the fraction words), else 8.
uint32_t TimeRecordHeaderBytes(uint32_t recordSize);
// Range bytes of one record that reach the caller: what follows the header,
// at most kAuxBytesPerImage.
uint32_t TimeRecordAuxBytes(uint32_t recordSize);

// Decodes count big-endian records of recordSize bytes. Each output may be
// null: times (count entries), exposures (count entries), aux (count x
// kAuxBytesPerImage bytes: record k's TimeRecordAuxBytes at k x 16, whole
// 32-bit words turned to host order, trailing bytes copied).
void UnpackTimeRecords(const uint8_t* data, uint32_t count, uint32_t recordSize, uint32_t yearBegin, Time64* times,
                       uint32_t* exposures, uint8_t* aux);

// What a "time" reply announced. status is 0 or -263; message is the log
// line of the first fault (null when none).
struct TimeReply {
    int32_t cine = 0;
    uint32_t count = 0;
    uint32_t size = 8;
    ErrCode status = 0;
    const char* message = nullptr;
};
TimeReply CheckTimeResp(const char* reply);

// What an "audio" reply announced (status 0 or -265).
struct AudioReply {
    int32_t cine = 0;
    uint32_t count = 0;        // images
    uint32_t perImage = 8;     // samples per image
    bool sixteenBit = false;
    ErrCode status = 0;
    const char* message = nullptr;
};
AudioReply CheckAudioResp(const char* reply);

// The "time" and "audio" request texts (flash cines from firstFlash).
void BuildTimeRequest(char* out, size_t outSize, int32_t cine, int32_t firstFlash, int32_t first, uint32_t count,
                      bool qv16);
void BuildAudioRequest(char* out, size_t outSize, int32_t cine, int32_t firstFlash, int32_t first, uint32_t count);

// Packs the samples in place: each big-endian 32-bit word whose top bit is
// clear becomes 2 (16-bit) or 3 bytes little-endian; the others are dropped.
// Returns the samples written.
uint32_t ConvertAudioSamples(uint8_t* data, uint32_t words, bool sixteenBit);

// The cine's camera version, which decides the flash request form; set by
// the layer that reads cine values when the library loads (until then the
// record's version is used).
using CineCamVerFn = ErrCode (*)(uint32_t cn, int32_t cine, uint32_t* camVer);
void SetCineCamVerSource(CineCamVerFn fn);

// Time stamps, exposures and range words of a network camera's cine for the
// range (null: image 0, one image); each output may be null. The aux output
// holds kAuxBytesPerImage bytes an image. *pCine: the cine; a lost camera
// or short read turns a negative one into 0.
ErrCode GetIpTimeOnce(uint32_t cn, int32_t* pCine, const ImageRange* range, Time64* times, uint32_t* exposures,
                      uint8_t* aux);
ErrCode GetIpTime(uint32_t cn, int32_t* pCine, ImageRange* range, Time64* times, uint32_t* exposures, uint8_t* aux);
// Audio samples of the range into buffer (bufferSize bytes: samples beyond
// it are received and dropped); range->Cnt becomes the samples written.
ErrCode GetIpAudioOnce(uint32_t cn, int32_t* pCine, ImageRange* range, void* buffer, size_t bufferSize);

// Seconds added to a FireWire clock or time stamp whose hundredths counter
// wrapped.
constexpr uint32_t kFwWrapBase = 914544000;
constexpr double kFwHundredthsWrapSeconds = 42949672.96;

// ---- FireWire time table -------------------------------------------------

// Bytes between two time items of the cine memory.
uint32_t TimeItemInterval(uint32_t cn, const AcquiParams* cp);
// Items 0 .. recorded - 1 of the table raw (rawBytes), item k at
// (k + firstItem) x interval, into times and exposures (recorded entries
// each). Items past rawBytes decode as zero.
void DecodeFWTimeTable(const uint8_t* raw, size_t rawBytes, uint32_t recorded, uint32_t firstItem, uint32_t interval,
                       uint32_t baseSeconds, Time64* times, uint32_t* exposures);
// Time stamps and exposures of a FireWire camera's cine (its parameters cp)
// for the range; either output may be null.
ErrCode GetFWTime(uint32_t cn, const AcquiParams* cp, const ImageRange* range, Time64* times, uint32_t* exposures);
