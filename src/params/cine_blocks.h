// The parameter blocks a camera record holds, one per cine its caller sees
// (the shared default blocks hold all of them): the one place that turns a
// cine number into a block, so that no number reads past them.
#pragma once

#include <cstdint>

#include "core/record_blocks.h"

// The record's parameter block of a cine from 0, or null past the blocks it
// holds.
AcquiParams* CineBlock(uint32_t cn, uint32_t cine);
// The block that stands for a cine number from -2 on: the live settings
// (entry 0) for the default and live cines; null past the blocks.
AcquiParams* CineEntry(uint32_t cn, int32_t cine);
// The number of blocks the record holds (0 without blocks).
uint32_t CineBlockCount(uint32_t cn);
