// Exposure-index presets of Qv16 cameras: the base exposure index and the
// presets the camera reports in its "get preset" reply.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/camera_record.h"

constexpr uint32_t kEiPresetSlots = 10;
constexpr uint32_t kEiPresetTextSize = 128;

// Qv16 cameras: slot 0 the snapped base exposure index ("info.baseei"), slots
// 1 to 8 the camera's presets ("get preset"). No status.
void ReadEiPresets(uint32_t cn);

// Slots 1..8 from a "get preset" reply: each preset item (': "ei<n> ...') in
// turn gives base x n, snapped, and the text after the number's blank up to
// the next double quote (at most 127 characters). Stops at the end of the
// reply, after slot 8, or at a value of 0. The slots must be cleared.
void ParseEiPresets(uint32_t snappedBase, std::string_view reply, EiPreset* slots /*10*/);

// What version 4001 answers in place of a reply without any preset item.
extern const char kBuiltInPresetReply[];
// True when the reply holds a preset item (': "ei').
bool HasPresetItem(std::string_view reply);

