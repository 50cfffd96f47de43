// Recording into the emulated camera's memory: partitions ("partition",
// "alloc", "c%d.len"), the cine states ("cstats", "c%d.state" and its DEF
// word), arming and triggering ("rec", "rtorec", "trig", "rtotrig"),
// deleting ("del") and playback on the video output ("vplay").
//
// Each cine's state is the word list of "c%d.state": STR (stored), TRG
// (triggered), ACT (armed: the next trigger completes it) and DEF, which a
// client adds or removes with "set c%d.state" (kept as sent). A record
// command arms one partition; "trig" makes the armed one STR TRG with its
// frame range and arms the next partition that holds no cine, after it and
// wrapping to 1 (none: nothing is armed).
#pragma once

#include "commands.h"

namespace qvcam::detail {

struct RecordingState {
    int partitionSurplus = 0;   // partitions made beyond those asked (negative: fewer)
    long long lastRtoRec = -1;  // the cine of the last "rtorec"
    unsigned rtoTriggers = 0;   // "rtotrig" requests
};

}  // namespace qvcam::detail
