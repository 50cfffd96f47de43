// Image retrieval: the exported image calls (qvcon/acquire.h) and their
// pieces. A camera and cine number become a cine handle, the transport of the
// camera's interface kind brings the pixels, the heads of a four-head camera
// are read one by one and joined, and each image goes through the pipeline
// from the last to the first.
#pragma once

#include <cstdint>

#include "core/status_codes.h"
#include "qvcon/acquire.h"
#include "core/record_blocks.h"

constexpr uint32_t kCineHandleMagic = 0x656e6943;   // "Cine"
constexpr uint32_t kUnboundedImageBuffer = 0xFFFFFFFFu;
constexpr uint32_t kTransferSpeedBufferBytes = 10076160;

// The physical slot of image n of the FireWire ring (stored cine 1); -218
// when n lies beyond the ring (the slot is still given).
ErrCode TranslateImageNo(uint32_t cn, int32_t imageNo, uint32_t* pPhysImNo);

// Four blocks of range->Cnt images of w x h pixels (bytesPerPixel each), one
// block per head, become range->Cnt images of 2w x 2h: head 0 upper left,
// head 1 upper right, head 2 lower left, head 3 lower right (rows bottom-up).
ErrCode JoinHeadQuadrants(const ImageRange* range, uint32_t w, uint32_t h, void* pixels, uint32_t bytesPerPixel = 1);

// The width of flash cine n (counted from the first flash cine) as the
// camera stores it: 16 x "autoexp.head" when that, rounded to the camera's
// width step, is the stored "res" width. pHeight (when given) receives the
// height of "res" (0 when the camera does not tell it).
uint32_t FlashCineWidth(uint32_t cn, int32_t flashIndex, uint32_t* pHeight = nullptr);

// The per-image steps after a transfer: from the last image to the first,
// each moves to its processed place and goes through the pipeline; images
// repacked to P10 are put back end to end. options are the caller's,
// optionsSent those of the transfer. -308 when the processed images would
// not fit bufferSize (0xFFFFFFFF: not bounded).
ErrCode ProcessTransferredImages(uint32_t cn, int32_t cine, IH* ih, uint32_t options, uint32_t optionsSent,
                                 int32_t pixFmt, const ImageRange& rng, uint8_t* pixels, uint32_t bufferSize,
                                 const Setup* setup);
