/*
 * Turns the raw time stamps, exposures, range words and audio samples of recorded images into
 * Time64 values and caller buffers. Network transfers take the image-or-time semaphore, flush
 * stale data, send a text request, parse the announced counts from the reply, receive that many
 * bytes and decode them. A transfer that may leave unread bytes behind marks the camera lost,
 * because the next one would read them as its own. FireWire cameras instead have a table read from
 * registers or cine memory, which is then walked as a ring. The Time64 helpers treat seconds and
 * fractions as one 64-bit number.
 */
#include "transport/time_records.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/block_layout.h"
#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/library_state.h"
#include "core/model_numbers.h"
#include "core/sync_wrappers.h"
#include "diag/debug_log.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/clock.h"
#include "qvcon/params.h"
#include "qvcon/pool.h"
#include "transport/camera_vars.h"
#include "transport/cmd_timeouts.h"
#include "transport/command_channel.h"
#include "transport/firewire_registers.h"
#include "transport/firewire_transport.h"
#include "transport/image_queue.h"
#include "transport/socket_io.h"
#include "transport/streamer_bridge.h"

namespace {

// Time64 fractions count units of 1/2^32 second, so half a second is 2147483648.
constexpr double kTwo32 = 4294967296.0;
constexpr uint32_t kFlushQuietMs = 5000;
constexpr uint32_t kFlashMsPerImage = 10;
// Fill value of the time buffer before the transfer, so bytes that a streamer call leaves
// unwritten still have a fixed value.
constexpr uint8_t kUnreceivedByte = 119;

// Null until SetCineCamVerSource is called. It is atomic because transfers on other threads may
// load it while it is being set.
std::atomic<CineCamVerFn> gCineCamVer{nullptr};

// Built byte by byte, so the source needs no alignment and the result doesn't depend on the host's
// byte order.
uint32_t Be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t RoundToU32(double v) {
    // Written as a negated comparison so that NaN also gives 0, as do zero and negative values.
    // Large values saturate on the next line, which keeps the cast within range.
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(std::llround(v));
}

// Seconds go in the upper half, so ordinary 64-bit comparison and addition follow time order and
// carry from fractions into seconds.
uint64_t AsU64(const Time64& t) { return uint64_t{t.seconds} << 32 | t.fractions; }
Time64 FromU64(uint64_t v) { return Time64{static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)}; }

// The integer after the next ':' from *p; false when there is no colon or
// no number after it.
bool NextNumber(const char** p, long long* out) {
    // Names between the numbers are skipped, not checked, so fields are told apart by their order
    // alone. *p moves on only after a number was read, which lets repeated calls walk through the
    // reply.
    const char* colon = std::strchr(*p, ':');
    if (!colon) return false;
    char* end = nullptr;
    const long long v = std::strtoll(colon + 1, &end, 10);
    if (end == colon + 1) return false;
    *out = v;
    *p = end;
    return true;
}

bool BeginsWithOk(const char* reply) {
    // The second character is looked at only when the first one matched, so an empty reply is not
    // read past its terminator.
    return reply && (reply[0] == 'O' || reply[0] == 'o') && (reply[1] == 'K' || reply[1] == 'k');
}

uint32_t ClampCount(long long v) {
    if (v < 0) return 0;
    return v > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

bool IsFlash(int32_t cine) { return cine >= FirstFlashCine(); }

// The version of the camera that recorded the cine.
uint32_t CineCamVer(uint32_t cn, int32_t cine) {
    uint32_t v = 0;
    // The record's version is the fallback in three cases: no source is set, the source returns a
    // non-zero status, or it reports version 0.
    if (CineCamVerFn fn = gCineCamVer.load(); fn && fn(cn, cine, &v) == 0 && v != 0) return v;
    return CP[cn].CamVer;
}

// The name of the year-begin variable of a streamer camera's cine.
std::string StreamerYearBeginName(int32_t cine) {
    // Flash cines are numbered from 0 in the variable names: with a first flash cine of 10, cine
    // 12 becomes fc2. Cine 0 and negative cines have no variable of their own and use the common
    // one.
    const int32_t flash = FirstFlashCine();
    if (cine >= flash) return plat::FormatString("fc%d.trigtime.yearbegin", cine - flash);
    if (cine > 0) return plat::FormatString("c%d.trigtime.yearbegin", cine);
    return "irig.yearbegin";
}

void DumpFile(const char* name, uint32_t serial, const void* data, size_t size) {
    // The name is itself a format text with one %d, which takes the serial number. A failed write
    // is only logged, so dumping doesn't alter the result of a transfer.
    const std::string file = plat::JoinPath(RepositoryPath, plat::FormatString(name, static_cast<int>(serial)));
    if (!plat::WriteWholeFile(file, data, size) && DebOn(1)) Debprintf("\nCannot write %s", file.c_str());
}

using StreamerGetTimeFn = int32_t (*)(uint32_t serial, void* buffer, uint32_t bytes);

}  // namespace

// ---- Time64 ------------------------------------------------------------------

QVAPI void QvfAddSecondsToTime64(Time64* t, double seconds) {
    if (!t || !std::isfinite(seconds)) return;
    const double f = std::floor(seconds);
    // The cast goes through int64_t because converting a negative double straight to an unsigned
    // type is undefined. For -0.25 the floor is -1, so s is 0xFFFFFFFF and q is 0.75 x 2^32; added
    // modulo 2^64, they take a quarter second off.
    const uint32_t s = static_cast<uint32_t>(static_cast<int64_t>(f));
    const uint64_t q = static_cast<uint64_t>(std::llround((seconds - f) * kTwo32));
    // One 64-bit addition: a negative value borrows from the seconds and a
    // fraction that rounds up to a whole second carries into them.
    *t = FromU64(AsU64(*t) + (uint64_t{s} << 32) + q);
}

QVAPI double QvfSubTime64(Time64* a, Time64* b) {
    if (!a || !b) return 0.0;
    // The fractions are subtracted modulo 2^32 and a borrow is taken from the seconds. 5.25 - 3.5
    // gives a fraction of 0.75 and 2 - 1 seconds, so 1.75. 3.5 - 5.25 gives 0.25 and -2 seconds,
    // so -1.75. The signed cast limits the difference to about 2^31 seconds either way.
    const uint32_t frac = a->fractions - b->fractions;
    uint32_t secs = a->seconds - b->seconds;
    if (a->fractions < b->fractions) secs -= 1;
    return frac / kTwo32 + static_cast<int32_t>(secs);
}

QVAPI int32_t QvfCmpTime64(Time64* a, Time64* b) {
    // A null argument gives 0, which a caller can't tell from equal times.
    if (!a || !b) return 0;
    const uint64_t x = AsU64(*a), y = AsU64(*b);
    return x > y ? 1 : x < y ? -1 : 0;
}

// ---- clock zone and lost cameras ------------------------------------------

// The FireWire models 4 to 6 and firmware releases 1 to 294 predate UTC
// clocks.
bool CameraKeepsLocalTime(uint32_t cn) {
    if (cn >= kMaxCameras) return false;
    const CameraRecord& r = CP[cn];
    return IsFireWireCamVer(r.CamVer) || (r.FirmwareVersion >= 1 && r.FirmwareVersion <= 294);
}

bool CameraOfflineForCaller(uint32_t cn) {
    if (cn >= kMaxCameras) return false;
    // The field is a plain integer in the shared camera record, so it is read through atomic_ref
    // in case another thread changes it meanwhile.
    return std::atomic_ref<uint32_t>(CP[cn].Offline).load() != 0 &&
           plat::GetCurrentThreadId() != EnumThreadID.load();
}

void SetCineCamVerSource(CineCamVerFn fn) { gCineCamVer.store(fn); }

// ---- records -------------------------------------------------------------------

uint32_t TimeRecordHeaderBytes(uint32_t recordSize) { return recordSize == 12 || recordSize == 28 ? 12 : 8; }

uint32_t TimeRecordAuxBytes(uint32_t recordSize) {
    const uint32_t header = TimeRecordHeaderBytes(recordSize);
    // Sizes 24 and 28 both give 16 bytes, size 8 gives none, and size 72 has 64 bytes after its
    // header but is cut to 16. The comparison keeps the unsigned subtraction from wrapping.
    return recordSize > header ? std::min(recordSize - header, kAuxBytesPerImage) : 0;
}

// Bytes 0-3 count hundredths of a second from yearBegin, bytes 4-5 hold the exposure in
// microseconds, and bytes 6-7 hold further microseconds above two flag bits. A 12-byte header adds
// the exposure and time remainders in units of 1/65536 microsecond.
void UnpackTimeRecords(const uint8_t* data, uint32_t count, uint32_t recordSize, uint32_t yearBegin, Time64* times,
                       uint32_t* exposures, uint8_t* aux) {
    if (!data || recordSize < kTimeRecordMin) return;
    const uint32_t header = TimeRecordHeaderBytes(recordSize);
    const bool fine = header == 12;
    const uint32_t auxBytes = TimeRecordAuxBytes(recordSize);
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* rec = data + size_t{k} * recordSize;
        const uint32_t h = Be32(rec);
        const uint16_t exp = Be16(rec + 4);
        const uint16_t word6 = Be16(rec + 6);
        if (times) {
            // With h = 12345 and word6 = 20002, the hundredths give 123 s and 450000 us. word6
            // adds 20002 >> 2 = 5000 us and leaves flag bits 2, so the stamp is yearBegin + 123 s
            // and 0.455 s.
            uint32_t us = (word6 >> 2) + (h % 100) * 10000u;
            uint32_t seconds = yearBegin + h / 100;
            // word6 can add up to 16383 us to the 990000 us of the last hundredth, so the sum may
            // pass one second and has to carry.
            if (us >= 1000000u) {
                seconds += us / 1000000u;
                us %= 1000000u;
            }
            uint64_t frac = static_cast<uint64_t>(std::llround(us / 1e6 * kTwo32));
            if (fine) frac += static_cast<uint64_t>(std::llround(Be16(rec + 10) * 65536.0 / 1e6));
            // The fine fraction may carry into the seconds.
            seconds += static_cast<uint32_t>(frac >> 32);
            // The two lowest fraction bits are given up to carry the record's flag bits, so they
            // are not part of the time. AddWrap keeps the same two bits.
            const uint32_t f = (static_cast<uint32_t>(frac) & ~3u) | (word6 & 3u);
            times[k] = Time64{f, seconds};
        }
        if (exposures) {
            // Exposures use the same unit as Time64 fractions: 1000 us becomes 4294967.
            uint64_t e = static_cast<uint64_t>(std::llround(exp / 1e6 * kTwo32));
            if (fine) e += static_cast<uint64_t>(std::llround(Be16(rec + 8) * 65536.0 / 1e6));
            exposures[k] = static_cast<uint32_t>(std::min<uint64_t>(e, 0xFFFFFFFFu));
        }
        if (aux && auxBytes) {
            // Slots are 16 bytes apart whatever the record size. When a record has fewer range
            // bytes, the rest of its slot is left as the caller had it.
            uint8_t* out = aux + size_t{k} * kAuxBytesPerImage;
            const uint8_t* in = rec + header;
            uint32_t i = 0;
            for (; i + 4 <= auxBytes; i += 4) {
                const uint32_t w = Be32(in + i);
                std::memcpy(out + i, &w, 4);
            }
            std::memcpy(out + i, in + i, auxBytes - i);
        }
    }
}

namespace {

// The numbers of an "OK" reply, each after the next ':': how many were read
// before the first that is missing, -1 when the reply does not begin with
// "OK". A negative cine (the first number) counts as missing.
int ReplyNumbers(const char* reply, long long* values, int count) {
    if (!BeginsWithOk(reply)) return -1;
    // The search starts behind the two letters, so whatever stands between them and the first
    // colon is ignored.
    const char* p = reply + 2;
    for (int i = 0; i < count; ++i)
        if (!NextNumber(&p, &values[i]) || (i == 0 && values[0] < 0)) return i;
    return count;
}

}  // namespace

TimeReply CheckTimeResp(const char* reply) {
    static constexpr const char* kMessages[] = {
        "\nErrTime: Missing Ok in the time command response",
        "\nErrTime: Missing : after Ok or Cine returned < 0 in the time command response",
        "\nErrTime: Missing count in the time command response",
        "\nErrTime: Missing Size or Size>8+64 in the time command response",
    };
    TimeReply r;
    long long v[3] = {0, 0, 0};
    int got = ReplyNumbers(reply, v, 3);
    // Lowering got makes a negative count look like a missing one, which picks the right message
    // below and leaves count at 0.
    if (got >= 2 && v[1] < 0) got = 1;   // a negative count is no count
    if (got >= 1) r.cine = static_cast<int32_t>(v[0]);
    if (got >= 2) r.count = ClampCount(v[1]);
    // A size outside the records' forms cannot be read record by record.
    const bool badSize = got == 3 && (v[2] < kTimeRecordMin || v[2] > kTimeRecordMax);
    // When only the size is missing, the announced count stays and size keeps its default of 8, so
    // the caller can still read the shortest records. An out-of-range size clears the count
    // instead, and no data is then read.
    if (got == 3 && !badSize) r.size = static_cast<uint32_t>(v[2]);
    if (badSize) r.count = 0;
    if (got < 3 || badSize) {
        r.status = qv::kBadTimeReply;
        // got is -1 without "OK", otherwise the amount of numbers read, so got + 1 indexes the
        // message of the first missing one. A complete reply gets here only for its size and
        // shares the size message.
        r.message = kMessages[got < 0 ? 0 : got == 3 ? 3 : got + 1];
    }
    return r;
}

AudioReply CheckAudioResp(const char* reply) {
    static constexpr const char* kMessages[] = {
        "\nErrTime: Missing Ok in the audio command response",
        "\nErrTime: Missing : after Ok or Cine returned < 0 in the audio command response",
        "\nErrTime: Missing count in the audio command response",
        "\nErrTime: Missing size in the audio command response",
        "\nErrTime: Missing bitdepth in the audio command response",
    };
    AudioReply r;
    long long v[4] = {0, 0, 0, 0};
    int got = ReplyNumbers(reply, v, 4);
    // The count is tested before the size, so when both are negative the message names the count,
    // the first fault in the reply.
    if (got >= 2 && v[1] < 0) got = 1;   // a negative count or size is none
    else if (got >= 3 && v[2] < 0) got = 2;
    if (got >= 1) r.cine = static_cast<int32_t>(v[0]);
    // Values that were read are kept even if a later one is missing. A reply without the bit depth
    // still gives count and perImage, along with an error status and samples taken as 24-bit.
    if (got >= 2) r.count = ClampCount(v[1]);
    if (got >= 3) r.perImage = ClampCount(v[2]);   // else 8 samples an image
    r.sixteenBit = got == 4 && v[3] == 16;          // a missing depth is not 16
    if (got < 4) {
        r.status = qv::kBadAudioReply;
        r.message = kMessages[got < 0 ? 0 : got + 1];
    }
    return r;
}

void BuildTimeRequest(char* out, size_t outSize, int32_t cine, int32_t firstFlash, int32_t first, uint32_t count,
                      bool qv16) {
    // The camera numbers its flash cines from 0, so with firstFlash 10, cine 12 is asked for as 2.
    // The added "from:mag" or "flash:1" tells it apart from cine 2 in memory.
    if (cine >= firstFlash)
        plat::Format(out, outSize, "time {cine:%d, start:%d, cnt:%u, %s}", cine - firstFlash, first, count,
                     qv16 ? "from:mag" : "flash:1");
    else
        plat::Format(out, outSize, "time {cine:%d, start:%d, cnt:%u}", cine, first, count);
}

void BuildAudioRequest(char* out, size_t outSize, int32_t cine, int32_t firstFlash, int32_t first, uint32_t count) {
    if (cine >= firstFlash)
        plat::Format(out, outSize, "audio {cine:%d, start:%d, cnt:%u, from:mag}", cine - firstFlash, first, count);
    else
        plat::Format(out, outSize, "audio {cine:%d, start:%d, cnt:%u}", cine, first, count);
}

uint32_t ConvertAudioSamples(uint8_t* data, uint32_t words, bool sixteenBit) {
    if (!data) return 0;
    uint8_t* out = data;
    uint32_t written = 0;
    for (uint32_t i = 0; i < words; ++i) {
        // The whole word is read before anything is written, since the first sample's output lands
        // on its own input bytes. The word 0x00123456 becomes 56 34 12, or 56 34 for 16-bit
        // samples.
        const uint32_t w = Be32(data + size_t{i} * 4);
        if (w & 0x80000000u) continue;
        // The output never overtakes the input: it is at most 3 bytes of 4.
        *out++ = static_cast<uint8_t>(w);
        *out++ = static_cast<uint8_t>(w >> 8);
        if (!sixteenBit) *out++ = static_cast<uint8_t>(w >> 16);
        ++written;
    }
    // Counts samples, not bytes; the caller multiplies by 2 or 3.
    return written;
}

// ---- the transfers ---------------------------------------------------------------

namespace {

// The data of one transfer, taken and given back under the image-or-time
// semaphore.
struct SemaphoreHold {
    uint32_t cn;
    ErrCode* status;
    ~SemaphoreHold() { Merge(*status, QvfReleaseSemaphore(CP[cn].ImgReq.hImgOrTimeSemaphore, 1, nullptr)); }
};

void FlushData(uint32_t cn) {
    // The release is made even when no valid socket came back, so each acquire has its matching
    // release.
    const plat::Socket s = AcquireDataSock(cn);
    if (s != plat::kInvalidSocket) FlushSocket(s, kFlushQuietMs);
    ReleaseDataSock(cn);
}

// The request in buffer (the reply comes back in it) within the command
// time-out, which a Qv16 flash cine stretches to 10 ms an image.
ErrCode SendRequest(uint32_t cn, char* buffer, uint32_t count, bool slowFlash) {
    // Worked in 64 bits so that a huge count can't wrap into a short wait. 2000 slow flash images
    // ask for 20000 ms, while small counts keep the plain command time-out.
    uint64_t ms = CommandTimeOut(cn);
    if (slowFlash) ms = std::max<uint64_t>(ms, uint64_t{count} * kFlashMsPerImage);
    return WriteCmdGRTimeOut(cn, buffer, static_cast<uint32_t>(std::min<uint64_t>(ms, 0xFFFFFFFFu)));
}

// A malformed reply's status, logged; the transfer goes on with what it gave.
void TakeReplyStatus(ErrCode& status, ErrCode replyStatus, const char* message) {
    if (replyStatus == 0) return;
    status = replyStatus;
    if (DebOn(1) && message) Debprintf("%s", message);
}

// A camera whose data channel can no longer be trusted to be in step: lost,
// its sockets closed, until the pool-update pass revives it.
void LoseCamera(uint32_t cn, int32_t* pCine) {
    if (*pCine < 0) *pCine = 0;
    MarkCameraLost(cn, true);
}

}  // namespace

// Makes one attempt. A malformed reply sets the status, yet the transfer goes on with the values
// that could be read, so outputs may be filled although an error is returned. An empty range
// returns before the camera is contacted.
ErrCode GetIpTimeOnce(uint32_t cn, int32_t* pCine, const ImageRange* range, Time64* times, uint32_t* exposures,
                      uint8_t* aux) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (!pCine) return qv::kNullPointer;
    const ImageRange rng = range ? *range : ImageRange{0, 1};
    if (rng.Cnt == 0) return qv::kOk;
    CameraRecord& r = CP[cn];
    if (CameraOfflineForCaller(cn)) {
        if (*pCine < 0) *pCine = 0;
        return qv::kTimeTransferTimeout;
    }
    const int32_t cine = *pCine;
    const bool flash = IsFlash(cine);
    const bool streamer = r.CameraKind == kKindStreamer;
    const uint32_t cineVer = CineCamVer(cn, cine);
    const bool slowFlash = flash && QvfIsQv16Camera(cineVer);

    ErrCode status = WaitImgOrTimeSemaphore(cn);
    if (status != 0) return status;
    // Created only after the wait succeeded, so the returns above release nothing and those below
    // all release exactly once.
    SemaphoreHold hold{cn, &status};

    // Must come before the request goes out; a later flush could swallow the data that answers it.
    if (!streamer) FlushData(cn);
    // One buffer per thread serves for the request and then for the reply, so threads talking to
    // different cameras don't overwrite each other's text.
    static thread_local char buffer[kCmdBufferSize];
    BuildTimeRequest(buffer, sizeof buffer, cine, FirstFlashCine(), rng.First, rng.Cnt, QvfIsQv16Camera(r.CamVer));
    if (const ErrCode sent = SendRequest(cn, buffer, rng.Cnt, slowFlash); sent < 0) {
        status = sent;
        return status;
    }
    const TimeReply reply = CheckTimeResp(buffer);
    TakeReplyStatus(status, reply.status, reply.message);
    // A count past twice the request would let a camera hold the data channel
    // for as long as it likes: the camera is taken for lost instead.
    if (uint64_t{reply.count} > 2 * uint64_t{rng.Cnt}) {
        if (DebOn(1)) Debprintf("\nErrTime: %u records announced for %u asked", reply.count, rng.Cnt);
        status = qv::kBadTimeReply;
        LoseCamera(cn, pCine);
        return status;
    }
    const uint32_t n = reply.count, size = reply.size;
    // The checks above bound this product: for 100 images asked, at most 200 records of 72 bytes,
    // or 14400. It takes 64 bits because counts near 2^32 would overflow 32.
    const uint64_t bytes = uint64_t{n} * size;
    std::vector<uint8_t> data;
    try {
        data.assign(bytes, kUnreceivedByte);
    } catch (const std::bad_alloc&) {
        status = qv::kNoMemory;
        // The announced data may already be on its way with nowhere to put it. Keeping the camera
        // in use would let the next transfer take those bytes for its own.
        LoseCamera(cn, pCine);
        return status;
    }

    uint64_t dataTimeOut = 0;
    if (slowFlash)
        dataTimeOut = uint64_t{n} * kFlashMsPerImage;
    else if (r.DataSpeed > 0)
        dataTimeOut = static_cast<uint64_t>(std::llround(static_cast<double>(bytes) * 1000.0 / r.DataSpeed));
    dataTimeOut = std::max<uint64_t>(dataTimeOut, CommandTimeOut(cn));
    const uint32_t dataMs = static_cast<uint32_t>(std::min<uint64_t>(dataTimeOut, 0xFFFFFFFFu));

    if (bytes > 0) {
        if (!streamer) {
            const int64_t got = DataRecvl(cn, data.data(), bytes, dataMs);
            if (got < 0 || static_cast<uint64_t>(got) != bytes) {
                if (DebOn(1)) Debprintf("\nErrTime: %lld of %llu time bytes received", static_cast<long long>(got),
                                        static_cast<unsigned long long>(bytes));
                status = qv::kTimeTransferTimeout;
                LoseCamera(cn, pCine);
                return status;
            }
        } else {
            // Streamer cameras deliver their records through a function looked up by name. The
            // cast fixes its signature, so StreamerGetTimeFn has to match the function that the
            // lookup returns.
            auto fn = reinterpret_cast<StreamerGetTimeFn>(StreamerProc("QvStreamerGetTime"));
            if (!fn) {
                status = qv::kDllFunctionMissing;
                return status;
            }
            const int32_t rc = fn(r.Serial, data.data(), static_cast<uint32_t>(bytes));
            if (rc == qv::kCmdTimeout) {
                MarkCameraLost(cn, false);
                status = qv::kTimeTransferTimeout;
                return status;
            }
            // Errors other than a time-out are merged into the status and decoding continues with
            // whatever the buffer holds.
            Merge(status, rc);
        }
    }

    // Records past the caller's count were received to keep the channel in
    // step; only the asked-for ones reach the caller.
    const uint32_t keep = std::min(n, rng.Cnt);
    // Records count from the start of a year, so this base second is added to each stamp. Streamer
    // cameras have one for each cine above 0.
    int32_t yearBegin = 0;
    const std::string yearName = streamer ? StreamerYearBeginName(cine) : std::string("irig.yearbegin");
    ReadInt(cn, &yearBegin, yearName.c_str());
    UnpackTimeRecords(data.data(), keep, size, static_cast<uint32_t>(yearBegin), times, exposures, aux);

    if (DebOn(29)) {
        // The raw dump holds all records received, while the decoded dumps hold only the kept
        // ones, so their record counts can differ.
        DumpFile("AuxRaw_%d.bin", r.Serial, data.data(), data.size());
        if (times) DumpFile("AuxTime_%d.bin", r.Serial, times, size_t{keep} * sizeof(Time64));
        if (exposures) DumpFile("AuxExp_%d.bin", r.Serial, exposures, size_t{keep} * 4);
        if (aux) DumpFile("AuxRange_%d.bin", r.Serial, aux, size_t{keep} * kAuxBytesPerImage);
    }
    return status;
}

ErrCode GetIpTime(uint32_t cn, int32_t* pCine, ImageRange* range, Time64* times, uint32_t* exposures, uint8_t* aux) {
    return GetIpTimeOnce(cn, pCine, range, times, exposures, aux);
}

ErrCode GetIpAudioOnce(uint32_t cn, int32_t* pCine, ImageRange* range, void* buffer, size_t bufferSize) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (!pCine) return qv::kNullPointer;
    ImageRange local{0, 1};
    // Points at the caller's range when there is one, so the changes to Cnt below reach the
    // caller; with a null range they end in the local copy.
    ImageRange* rng = range ? range : &local;
    if (rng->Cnt == 0) return qv::kOk;
    // A null buffer counts as no room, so a reply that announces data is refused below.
    if (!buffer) bufferSize = 0;
    if (CameraOfflineForCaller(cn)) {
        if (*pCine < 0) *pCine = 0;
        return qv::kCmdTimeout;
    }
    const int32_t cine = *pCine;
    const bool flash = IsFlash(cine);
    const bool slowFlash = flash && QvfIsQv16Camera(CineCamVer(cn, cine));

    ErrCode status = WaitImgOrTimeSemaphore(cn);
    if (status != 0) return status;
    SemaphoreHold hold{cn, &status};
    FlushData(cn);
    static thread_local char text[kCmdBufferSize];
    BuildAudioRequest(text, sizeof text, cine, FirstFlashCine(), rng->First, rng->Cnt);
    if (const ErrCode sent = SendRequest(cn, text, rng->Cnt, slowFlash); sent < 0) {
        status = sent;
        return status;
    }
    const AudioReply reply = CheckAudioResp(text);
    TakeReplyStatus(status, reply.status, reply.message);
    // Samples arrive as 4-byte words whatever their depth: 10 images of 8 samples are 320 bytes.
    const uint64_t bytes = uint64_t{reply.count} * reply.perImage * 4;
    // Up to twice the room is still received, to keep the channel in step, and cut later. 320
    // bytes are accepted for a room of 200 but refused for 100.
    if (bytes > 2 * uint64_t{bufferSize} && bytes > 0) {
        if (DebOn(1)) Debprintf("\nErrTime: %llu audio bytes announced for %zu of room",
                                static_cast<unsigned long long>(bytes), bufferSize);
        status = qv::kBadAudioReply;
        rng->Cnt = 0;
        LoseCamera(cn, pCine);
        return status;
    }
    std::vector<uint8_t> data;
    try {
        data.resize(bytes);
    } catch (const std::bad_alloc&) {
        status = qv::kNoMemory;
        LoseCamera(cn, pCine);
        return status;
    }
    uint64_t dataTimeOut = DataTimeOut(cn, bytes) / (flash ? 2 : 4);
    dataTimeOut = std::max<uint64_t>(dataTimeOut, CommandTimeOut(cn));
    if (bytes > 0) {
        const int64_t got = DataRecvl(cn, data.data(), bytes, static_cast<uint32_t>(std::min<uint64_t>(dataTimeOut, 0xFFFFFFFFu)));
        if (got < 0 || static_cast<uint64_t>(got) != bytes) {
            const uint64_t have = got > 0 ? static_cast<uint64_t>(got) : 0;
            // Counts only whole images that arrived: 100 bytes at 8 samples an image give 100 / 32
            // = 3. The test for zero guards the division.
            rng->Cnt = reply.perImage ? static_cast<uint32_t>(have / (uint64_t{reply.perImage} * 4)) : 0;
            status = qv::kAudioTransferTimeout;
            LoseCamera(cn, pCine);
            return status;
        }
    }
    // Only the words that fit the caller's room are converted.
    const uint32_t words = static_cast<uint32_t>(std::min<uint64_t>(bytes, bufferSize) / 4);
    const uint32_t samples = ConvertAudioSamples(data.data(), words, reply.sixteenBit);
    const size_t outBytes = size_t{samples} * (reply.sixteenBit ? 2 : 3);
    // Skipped when nothing was converted, which is also what keeps a null buffer away from memcpy.
    if (outBytes) std::memcpy(buffer, data.data(), outBytes);
    rng->Cnt = samples;
    return status;
}

// ---- FireWire time table ---------------------------------------------------------

namespace {

constexpr uint32_t kFwRegClockInfo = 0x84;        // 140-byte information block
constexpr uint32_t kFwClockInfoBytes = 140;
// This and the next two are byte offsets into the information block, read with InfoWord.
constexpr uint32_t kInfoRecordOff = 96;
constexpr uint32_t kInfoTimeOff = 100;
constexpr uint32_t kInfoBaseSeconds = 104;
constexpr uint32_t kFwRegTimeTable = 0x1178;      // newer firmware: Time64 items
// Upper half of a cine memory address. Its low 32 bits are zero, so a 32-bit offset can simply be
// ORed in.
constexpr uint64_t kFwCineMemory = 0x2000ull << 32;

uint32_t InfoWord(const uint8_t* info, uint32_t off) {
    uint32_t v = 0;
    // Copies in host byte order without swapping. off must leave 4 bytes within the block, so it
    // may be at most 136.
    std::memcpy(&v, info + off, 4);
    return v;
}

bool ShowsMessages() { return (EnableDllMessages & kMsgErrorBoxes) != 0; }

Time64 AddWrap(Time64 t) {
    // Adding the fractional seconds would disturb the two flag bits, so they are saved first and
    // put back. The amount added is 2^32 hundredths of a second, one full turn of a 32-bit
    // counter.
    const uint32_t flags = t.fractions & 3u;
    QvfAddSecondsToTime64(&t, kFwHundredthsWrapSeconds);
    t.fractions = (t.fractions & ~3u) | flags;
    return t;
}

}  // namespace

uint32_t TimeItemInterval(uint32_t cn, const AcquiParams* cp) {
    if (cn >= kMaxCameras || !cp) return 0;
    const CameraRecord& r = CP[cn];
    uint32_t model = r.CamVer;
    // A multi-head host has no sensor model of its own here, so the head's version decides. Other
    // cameras are asked for their head version, and a failed query falls back to the record's.
    if (r.CamVer == kMultiHeadHostCamVer) model = r.HeadCamVer;
    else if (QvGetJ4Info(cn, kJ4InfoHeadVersion, &model) != 0) model = r.CamVer;
    const uint64_t pixels = uint64_t{cp->Width} * cp->Height;
    uint64_t v = 0;
    // A 512 x 512 image gives 262144 x 8 / 4096 = 512 bytes for model 4 and 256 for models 5 and
    // 6. Other models give 0, which makes the expected table empty.
    if (model == 4) v = pixels * 8 / 4096;
    else if (model == 5 || model == 6) v = pixels * 8 / 8192;
    return static_cast<uint32_t>(std::min<uint64_t>(v, 0xFFFFFFFFu));
}

void DecodeFWTimeTable(const uint8_t* raw, size_t rawBytes, uint32_t recorded, uint32_t firstItem, uint32_t interval,
                       uint32_t baseSeconds, Time64* times, uint32_t* exposures) {
    for (uint32_t k = 0; k < recorded; ++k) {
        const uint64_t at = (uint64_t{k} + firstItem) * interval;
        uint16_t w[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};   // decodes as zero
        if (raw && at + 8 <= rawBytes)
            for (int i = 0; i < 4; ++i) w[i] = Le16(raw + at + 2 * i);
        // The words are stored inverted and swapped in pairs. A missing item's 0xFFFF words turn
        // into 0, giving exposure 0 and a time of exactly baseSeconds.
        const uint16_t t0 = static_cast<uint16_t>(~w[1]), t1 = static_cast<uint16_t>(~w[0]);
        const uint16_t t2 = static_cast<uint16_t>(~w[3]), t3 = static_cast<uint16_t>(~w[2]);
        if (exposures) exposures[k] = RoundToU32(t3 / 1e6 * kTwo32);
        if (times) {
            const uint32_t h = uint32_t{t2} << 16 | t1;
            // Ticks are fifths of a microsecond, 50000 to a hundredth. h = 250 and t0 = 10000 give
            // 2 s and 50 x 50000 + 10000 = 2510000 ticks, or 0.502 s. A large t0 can push the sum
            // past 5000000, hence the carry from frac into the seconds.
            const uint64_t ticks = uint64_t{h % 100} * 50000 + t0;
            uint64_t frac = static_cast<uint64_t>(std::llround(ticks / 5e6 * kTwo32));
            const uint32_t seconds = baseSeconds + h / 100 + static_cast<uint32_t>(frac >> 32);
            frac = (frac & 0xFFFFFFFCu) | (t0 & 3u);
            times[k] = Time64{static_cast<uint32_t>(frac), seconds};
        }
    }
}

// Loads the times of the whole recording first, then works out which ring entry holds the first
// image asked for and copies from there. Negative register statuses stop it early; later read
// errors are merged and the entries are still handed out.
ErrCode GetFWTime(uint32_t cn, const AcquiParams* cp, const ImageRange* range, Time64* times, uint32_t* exposures) {
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    if (!cp || !range) return qv::kNullPointer;
    if (range->Cnt == 0) return qv::kOk;
    const CameraRecord& r = CP[cn];
    ErrCode status = 0;
    uint32_t ring = 0;
    Merge(status, ReadRegister(cn, kFwRegRingBase, &ring));
    uint8_t info[kFwClockInfoBytes] = {};
    Merge(status, Read1394(cn, info, FwRegister(kFwRegClockInfo), kFwClockInfoBytes));
    if (status < 0) return status;
    const uint32_t recordOff = InfoWord(info, kInfoRecordOff);
    const uint32_t timeOff = InfoWord(info, kInfoTimeOff);
    const uint32_t baseSeconds = InfoWord(info, kInfoBaseSeconds);
    const uint32_t recorded = cp->RecordedCount;
    const uint64_t pixels = uint64_t{cp->Width} * cp->Height;
    // The entry arithmetic divides by both.
    if (recorded == 0 || pixels == 0) return LogErr(qv::kTimeBufferSize, "GetFWTime");

    const uint32_t release = r.FirmwareVersion;
    // Releases 131 to 999 keep the table in cine memory, with exposures; the others are read from
    // the register table.
    const bool table = release >= 131 && release <= 999;
    std::vector<Time64> entryTimes;
    std::vector<uint32_t> entryExp;
    try {
        if (table) {
            const uint32_t interval = TimeItemInterval(cn, cp);
            const uint32_t firstItem = static_cast<uint32_t>(recordOff / pixels);
            // The table should fill the gap between the two offsets exactly: 100 images, first
            // item 2 and interval 512 make 102 x 512 = 52224 bytes. A mismatch sets the status and
            // may show a box, but the read goes on with the computed size.
            const uint64_t expected = (uint64_t{recorded} + firstItem) * interval;
            const int64_t held = static_cast<int64_t>(recordOff) - static_cast<int64_t>(timeOff);
            if (static_cast<int64_t>(expected) != held) {
                status = qv::kTimeBufferSize;
                if (ShowsMessages()) {
                    const std::string text = plat::FormatString(
                        "Time Buffer size (%d) different from the value in the camera\n(Cam.Info.RecordOff - "
                        "Cam.Info.TimeOff = %d - %d = %d)\nRecorded frame count: %d, time items interval: %d \n"
                        "Image Width: %d Height: %d",
                        static_cast<int>(expected), static_cast<int>(recordOff), static_cast<int>(timeOff),
                        static_cast<int>(held), static_cast<int>(recorded), static_cast<int>(interval),
                        static_cast<int>(cp->Width), static_cast<int>(cp->Height));
                    plat::MessageBox(hOwnerWnd, text.c_str(), "Warning", plat::kMbOk);
                }
            }
            // The read below takes a 32-bit length, so a larger table can't be asked for.
            if (expected > 0xFFFFFFFFull) return LogErr(qv::kNoMemory, "GetFWTime");
            // Allocated before the stream is switched, so running out of memory here can't leave
            // the camera switched away from video.
            std::vector<uint8_t> raw(expected);
            uint32_t select = 0;
            ReadRegister(cn, kFwRegStreamSelect, &select);
            if (select) Merge(status, QvStreamTo1394(cn));
            if (!raw.empty())
                Merge(status, IsochRead1394(cn, raw.data(), kFwCineMemory | timeOff, static_cast<uint32_t>(raw.size()),
                                            static_cast<uint32_t>(raw.size())));
            // Read errors are merged rather than returned, so this switch back to video is reached
            // after a failed read too.
            if (select) Merge(status, QvStreamToVideo(cn));
            entryTimes.resize(recorded);
            entryExp.resize(recorded);
            DecodeFWTimeTable(raw.data(), raw.size(), recorded, firstItem, interval, baseSeconds, entryTimes.data(),
                              entryExp.data());
        } else {
            // The table of newer firmware holds the times only: exposures 0.
            const uint32_t items = cp->ImCount;
            std::vector<uint8_t> raw(uint64_t{items} * 8);
            if (!raw.empty())
                Merge(status, Read1394(cn, raw.data(), FwRegister(kFwRegTimeTable), static_cast<uint32_t>(raw.size())));
            entryTimes.assign(recorded, Time64{0, 0});
            entryExp.assign(recorded, 0);
            // Items already have the layout of Time64 and are copied as they are. The smaller of
            // the two counts bounds the loop, and entries without an item keep the zeros set
            // above.
            for (uint32_t k = 0; k < std::min(items, recorded); ++k) std::memcpy(&entryTimes[k], &raw[size_t{k} * 8], 8);
        }
    } catch (const std::bad_alloc&) {
        return LogErr(qv::kNoMemory, "GetFWTime");
    }

    // Position of the cine's first image relative to the ring base. With FirstIm -20, PTFrames 60,
    // 100 recorded and ring 30, it is 20 and the entry is (30 + 20) % 100 = 50. A negative result
    // is reported and the entry stays 0.
    const int64_t shifted = int64_t{cp->FirstIm} - int64_t{cp->PTFrames} + int64_t{recorded};
    int64_t e = 0;
    if (shifted < 0) {
        status = MergeStatus(status, qv::kTimeBufferSize);
        if (ShowsMessages()) {
            const std::string text =
                plat::FormatString("CineParams.FirstIm (%d) is lower than (CineParams.PTFrames - CineParams.MaxImCnt = %d)",
                                   cp->FirstIm, static_cast<int>(int64_t{cp->PTFrames} - recorded));
            plat::MessageBox(hOwnerWnd, text.c_str(), "Warning", plat::kMbOk);
        }
    } else {
        e = (int64_t{ring} + shifted) % recorded;
    }
    const int64_t advance = int64_t{range->First} - cp->FirstIm;
    // An image before FirstIm makes the remainder negative, so recorded is added and the remainder
    // taken again: entry 50 moved by -70 gives -20, then 80.
    e = ((e + advance) % recorded + recorded) % recorded;
    for (uint32_t i = 0; i < range->Cnt; ++i) {
        Time64 t = entryTimes[static_cast<size_t>(e)];
        // The correction is made on a copy, so an entry handed out twice, when Cnt exceeds the
        // recorded count, isn't shifted twice.
        if (baseSeconds > kFwWrapBase && t.seconds < baseSeconds) t = AddWrap(t);
        if (times) times[i] = t;
        if (exposures) exposures[i] = entryExp[static_cast<size_t>(e)];
        // Wraps at the end of the ring: 50 images from entry 55 of 100 use 55 to 99 and then 0 to
        // 4.
        e = (e + 1) % recorded;
    }
    return status;
}
