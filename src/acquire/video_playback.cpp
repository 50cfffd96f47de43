// Playback on the camera's video output: video-system frequencies, the
// speed arithmetic, the playback control of network cameras and the
// simulated playback words of the others.
#include "acquire/video_playback.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "acquire/cine_records.h"
#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "params/models.h"
#include "platform/format.h"
#include "transport/camera_vars.h"
#include "transport/command_channel.h"

namespace {

// Index into the record's Options.field words; QvfVideoFrequency hands the word found there to
// VideoSystemFrequency.
constexpr uint32_t kOptVideoSystem = 1;   // CameraOptions word: the video-system code

// Video-system codes and their frame frequency; any other code: 59940.
struct VideoSystemRow {
    uint32_t code;
    // Thousandths of a hertz, so that 59.94 Hz is the whole number 59940. Play speeds are split
    // against this value and so are in the same unit.
    uint32_t milliHz;
};
constexpr VideoSystemRow kVideoSystems[] = {
    {1, 50000},  {5, 50000},  {69, 50000}, {4, 60000},  {68, 60000}, {20, 30000}, {52, 30000},
    {21, 25000}, {53, 25000}, {28, 29970}, {60, 29970}, {36, 24000}, {84, 24000}, {44, 23976},
    {92, 23976},
};
// Also stands in for a camera number out of range and for a frequency of 0, so the divisions in
// SplitPlaySpeed always have a nonzero divisor.
constexpr uint32_t kOtherVideoSystemMilliHz = 59940;

// Without a range the whole cine: first image 0x80000000, every image.
constexpr int32_t kNoRangeFirst = INT32_MIN;
// Together with kNoRangeFirst this gives LastImage -2147483648 + 4294967295 - 1 = 2147483646,
// still inside 32 bits.
constexpr uint32_t kNoRangeCount = 0xFFFFFFFFu;

int32_t ClampI32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The last image of a range; past the 32-bit range it is sent as the
// largest image number.
int32_t LastImage(int32_t first, uint32_t count) { return ClampI32(int64_t{first} + count - 1); }

// Flash cines are numbered on from FirstFlashCine() for callers, but the command counts them from
// 0 and marks them with "from:mag". With F as the first flash number, cine F + 2 is sent as cine
// 2.
ErrCode SendPlay(uint32_t cn, int32_t cine, int32_t first, int32_t last) {
    const int32_t flash = FirstFlashCine();
    const std::string command =
        cine >= flash ? plat::FormatString("vplay {cine:%d,firstframe:%d,lastframe:%d,from:mag}", cine - flash, first,
                                           last)
                      : plat::FormatString("vplay {cine:%d,firstframe:%d,lastframe:%d}", cine, first, last);
    return WriteCommand(cn, command.c_str());
}

// Without a range only divisor and step are written while the camera plays, so the cine and images
// on show stay as they were. Statuses are merged rather than returned early, so the later writes
// still go out after a failed one.
ErrCode NetPlay(uint32_t cn, int32_t cine, bool ranged, int32_t first, uint32_t count, PlaySpeed speed) {
    ErrCode status = 0;
    if (ranged) {
        // The preview has no stored images to play: the output goes live, and range and speed are
        // not used.
        if (cine < 1) return WriteInt(cn, 1, "video.play.live");
        if (!QvfIsQv16Camera(CP[cn].CamVer)) Merge(status, WriteInt(cn, 0, "video.play.live"));
    }
    if (speed.step != 0) {
        // Divisor and step go out before the play command.
        Merge(status, WriteInt(cn, static_cast<int32_t>(speed.divisor), "video.play.speed"));
        Merge(status, WriteInt(cn, speed.step, "video.play.step"));
        if (ranged) Merge(status, SendPlay(cn, cine, first, LastImage(first, count)));
        return status;
    }
    // A pause on the image the camera already shows of the cine it plays
    // only freezes it; any other pause shows that one image.
    int32_t playing = -1, live = 1, shown = 0, mag = 0;
    Merge(status, ReadInt(cn, &playing, "video.play.cine"));
    Merge(status, ReadInt(cn, &live, "video.play.live"));
    Merge(status, ReadInt(cn, &shown, "video.play.fn"));
    Merge(status, ReadInt(cn, &mag, "video.play.mag"));
    // The inverse of the shift in SendPlay: for a flash cine the camera's number counts from 0, so
    // the caller's number is brought to the same base before the two are compared.
    const int32_t asPlayed = mag != 0 ? cine - FirstFlashCine() : cine;
    if (live == 0 && shown == first && asPlayed == playing && count == 0)
        Merge(status, WriteInt(cn, 0, "video.play.step"));
    else
        Merge(status, SendPlay(cn, cine, first, first));
    return status;
}

// Records the request in the playback words only; SimFrameNr later moves the current image from
// there. Without a range the image words keep their old values and just cine and speed change.
ErrCode SimPlay(uint32_t cn, int32_t cine, bool ranged, int32_t first, uint32_t count, PlaySpeed speed) {
    uint32_t* play = CP[cn].SimPlayState;
    play[kPlayCine] = static_cast<uint32_t>(cine);
    play[kPlayDivisor] = speed.divisor;
    play[kPlayStep] = static_cast<uint32_t>(speed.step);
    if (ranged) {
        play[kPlayFirst] = static_cast<uint32_t>(first);
        play[kPlayCount] = count;
        // Backward play starts at the end of the range: first -100, count 50 and step -1 start at
        // image -51.
        play[kPlayCurrent] = static_cast<uint32_t>(speed.step < 0 ? LastImage(first, count) : first);
    }
    return qv::kSimulated;
}

ErrCode NetFrameNr(uint32_t cn, uint32_t* frame) {
    int32_t shown = 0;
    const ErrCode status = ReadInt(cn, &shown, "video.play.fn");
    // The caller's value is left alone unless the read returned exactly 0. Image numbers are
    // signed and travel as their bit pattern, so image -5 arrives as 0xFFFFFFFB.
    if (status == 0) *frame = static_cast<uint32_t>(shown);
    return status;
}

// The simulated image advances by the step and stays inside the cine's range.
ErrCode SimFrameNr(uint32_t cn, uint32_t* frame) {
    // Each call moves the playback on by one step, so asking for the number changes state. The
    // limits are the range words that SimTrigger stores, not the range given to QvVideoPlay. With
    // range -10 to 89, current 88 and step 5, 93 is cut to 89 and later calls stay there.
    uint32_t* play = CP[cn].SimPlayState;
    int64_t current = int64_t{static_cast<int32_t>(play[kPlayCurrent])} + static_cast<int32_t>(play[kPlayStep]);
    current = std::min<int64_t>(current, static_cast<int32_t>(play[kPlayRangeLast]));
    current = std::max<int64_t>(current, static_cast<int32_t>(play[kPlayRangeFirst]));
    play[kPlayCurrent] = static_cast<uint32_t>(static_cast<int32_t>(current));
    *frame = play[kPlayCurrent];
    return qv::kSimulated;
}

// One row per camera kind, in the order of the kind codes, because KindRow picks the row by kind.
struct PlaybackOps {
    ErrCode (*play)(uint32_t cn, int32_t cine, bool ranged, int32_t first, uint32_t count, PlaySpeed speed);
    ErrCode (*frameNr)(uint32_t cn, uint32_t* frame);
};

// Only network cameras drive a video output; the others (a record of no
// known kind too) keep the playback words a simulated image source reads.
constexpr PlaybackOps kPlaybackOps[4] = {
    {SimPlay, SimFrameNr},   // simulated
    {SimPlay, SimFrameNr},   // FireWire
    {NetPlay, NetFrameNr},   // Ethernet
    {NetPlay, NetFrameNr},   // streamer
};

}  // namespace

uint32_t VideoSystemFrequency(uint32_t code) {
    for (const VideoSystemRow& row : kVideoSystems)
        if (row.code == code) return row.milliHz;
    return kOtherVideoSystemMilliHz;
}

// Finds step and divisor so that step * frequency / divisor comes near the speed. At 59940, speed
// 120000 gives (29970 + 120000) / 59940 = 2, so step 2 and divisor 1; speed -10000 gives (5000 +
// 59940) / 10000 = 6, so step -1 and divisor 6.
PlaySpeed SplitPlaySpeed(int32_t speed, uint32_t frequency) {
    // Taken in 64 bits because the magnitude of INT32_MIN does not fit in 32.
    const int64_t a = std::llabs(int64_t{speed});
    const int64_t d = speed < 0 ? -1 : 1;
    const int64_t f = frequency ? frequency : kOtherVideoSystemMilliHz;
    // The divisor of a pause is 1, not 0, since QvfRealVideoPlayFrequency divides by it.
    if (a == 0) return {0, 1};
    if (a >= f) return {static_cast<int32_t>((f / 2 + a) / f * d), 1};
    return {static_cast<int32_t>(d), static_cast<uint32_t>((a / 2 + f) / a)};
}

QVAPI uint32_t QvfVideoFrequency(uint32_t CN) {
    if (CN >= kMaxCameras) return kOtherVideoSystemMilliHz;
    return VideoSystemFrequency(CP[CN].Options.field[kOptVideoSystem]);
}

// The rate that really results once the speed is rounded to a whole step or divisor: at 59940, a
// request of -10000 becomes -59940 / 6 = -9990.
QVAPI int32_t QvfRealVideoPlayFrequency(uint32_t CN, int32_t rate) {
    const int64_t f = QvfVideoFrequency(CN);
    const PlaySpeed speed = SplitPlaySpeed(rate, static_cast<uint32_t>(f));
    return ClampI32(int64_t{speed.step} * f / speed.divisor);
}

QVAPI ErrCode QvVideoPlay(uint32_t CN, int32_t cine, const ImageRange* range, int32_t speed) {
    if (DebOn(0))
        Debprintf("\nQvVideoPlay(%d, %d, 0x%p, %d)", static_cast<int>(CN), cine, static_cast<const void*>(range),
                  speed);
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvVideoPlay");
    const int32_t first = range ? range->First : kNoRangeFirst;
    const uint32_t count = range ? range->Cnt : kNoRangeCount;
    const PlaySpeed split = SplitPlaySpeed(speed, QvfVideoFrequency(CN));
    const PlaybackOps& ops = KindRow(kPlaybackOps, kPlaybackOps[kKindSimulated], CN);
    // Whether a range was given is passed on its own, since a caller may give a range equal to the
    // substitute values.
    return LogErr(ops.play(CN, cine, range != nullptr, first, count, split), "QvVideoPlay");
}

QVAPI ErrCode QvGetVideoFrNr(uint32_t CN, uint32_t* frame) {
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvGetVideoFrNr");
    if (!frame) return LogErr(qv::kNullPointer, "QvGetVideoFrNr");
    const PlaybackOps& ops = KindRow(kPlaybackOps, kPlaybackOps[kKindSimulated], CN);
    return LogErr(ops.frameNr(CN, frame), "QvGetVideoFrNr");
}

// These five accept any argument and report success without reading or writing anything, so the
// range passed here keeps its contents.
QVAPI ErrCode QvGetVideoRange(uint32_t, ImageRange*) { return 0; }
QVAPI ErrCode QvSetVideoRange(uint32_t, const ImageRange*) { return 0; }
QVAPI ErrCode QvfRestoreOldResetLineGains(uint32_t) { return 0; }
QVAPI ErrCode QvfUpdateResetLineGains(uint32_t) { return 0; }
QVAPI ErrCode QvfWithResetLineCorrection(uint32_t) { return 0; }
