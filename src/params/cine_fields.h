// A cine's acquisition parameters read out of the camera's reply to
// "get KEY.*": the keys of the cine group, the values they carry and what
// follows from them (auto-exposure rectangle and heads, bit depth, counts,
// default attribute, frame-rate profile, white balance).
#pragma once

#include <cstdint>
#include <string_view>

#include "core/record_blocks.h"
#include "core/status_codes.h"
#include "params/reply_tokens.h"

// Fills ap from the reply text of the cine's group. ap starts as the
// record's Setup makes it; a reply with no tokens after the cine key leaves
// it so. The status is that of the comment read or of the default-attribute
// calls.
ErrCode ReadAPFields(uint32_t cn, int32_t cine, std::string_view reply, AcquiParams* ap);

// The next double-quoted text of the reply into out, at most size - 1
// characters and a terminator; empty for "".
void ReadQuotedValue(ReplyTokens& tokens, uint32_t size, char* out);

// A single-head camera stores a width rounded up to its width step: the head
// value v carries the exact width in 16-pixel units. When the width is that
// rounded 16v, it becomes 16v and the rectangle moves back left by half the
// padding. Nothing for multi-head cameras, v below 1 or above xmax / 16.
void UnpadWidth(uint32_t cn, AcquiParams* ap, int32_t v);
