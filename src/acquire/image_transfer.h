// The pixel transfer of network and simulated cameras over the image request
// ring: the request sent, the bytes received (rows clipped and turned
// bottom-up), the retry rule and the raw export.
#pragma once

#include <cstdint>

#include "core/status_codes.h"
#include "transport/image_queue.h"
#include "qvcon/acquire.h"
#include "qvcon/imaging.h"

// ---- Transfers ----

// The sent request (kind 0: the simulated camera's header).
ErrCode SendImageRequest(uint32_t cn, int32_t* pCine, IH* ih, uint32_t options, const ImageRange* range,
                         int32_t* pPixFmt, uint32_t* pSsrc, bool tenGig, uint32_t flashImageSize, uint32_t kind,
                         bool rawPath = false, int32_t* pReportedFmt = nullptr);

// camWidth: the width the caller expects (0: as the camera sends it).
// bufferSize bounds buffer (64 bits; UINT32_MAX from QvGetImage).
ErrCode GetIpImage(uint32_t cn, int32_t* pCine, IH* ih, uint32_t camWidth, uint32_t options, int32_t* pPixFmt,
                   const ImageRange* range, void* buffer, uint64_t bufferSize, uint32_t flashImageSize);
ErrCode GetIpImageOnce(uint32_t cn, int32_t* pCine, IH* ih, uint32_t camWidth, uint32_t options, int32_t* pPixFmt,
                       ImageRange* range, void* buffer, uint64_t bufferSize, uint32_t flashImageSize);

// Turns each of count images of the buffer upside down in place.
void FlipImages(const IH* ih, int32_t pixFmt, uint32_t count, void* buffer);
