// Simulated images: what a simulated camera (interface kind 0) delivers for an
// image request. Each image comes from one process-wide frame cache built from
// one of four sources (a BMP file, a uniform colour, a numbered test pattern, a
// bar that moves with the image number), laid out in the camera's colour
// filter, optionally pre-distorted so that the library's own offset/gain
// correction restores it, stamped with a small text, and delivered as 8 or 16
// bits, P10 or P12L.
//
// hSimMutex (pool/camera_record.h) guards the frame cache for every simulated
// camera and thread.
#pragma once

#include <cstdint>

#include "frame/errcode.h"
#include "qvcon/imaging.h"

// Bytes of the frame cache: the largest frame a simulated camera builds
// (8 bits a pixel, or 16 after widening).
constexpr uint64_t kSimFrameCacheBytes = 20152320;

// Sources of the simulated frame.
enum SimImageSourceValue : int32_t {
    kSimSourceBmp = 0,        // also -1 (initial) and any value other than 1 to 3
    kSimSourceUniform = 1,
    kSimSourcePattern = 2,
    kSimSourceMovingBar = 3,
};

// Process-wide choices of the "Simulated image" dialog (plain values set on
// the dialog's thread). The BMP path is PreviewBmpPath (frame/library_state.h).
struct SimImageSettings {
    int32_t source;              // SimImageSource: -1 initially, behaves as 0
    int32_t pattern;             // test pattern number
    uint8_t red, green, blue;    // uniform colour
    bool compensate;             // pre-distort for the offset/gain correction
    bool noStamp;                // remove image stamping
    bool noAntiCTFilter;         // remove the anti-crosstalk filter
    bool noCTFilter;             // remove the crosstalk filter (QvfDisableCTFilter)
    uint32_t frameCounter;       // advanced by every stamped image, 0 after 99,999
};
extern SimImageSettings SimImage;

// Header-only call when dest is null. Otherwise count images first .. first +
// count - 1 in the format of the options (0x100 P10, 0x400 P12L, 0x200 16
// bits, else 8; 0x8 with bits 4-5 one head of a four-head camera) into dest,
// which holds destSize bytes. A negative *cine becomes the record's simulated
// active cine. live: the request names the live cine (its stamp shows the
// frame counter, its moving bar moves with every image).
// Returns 100 (simulated camera), or the negative status of the cine header,
// -308 when the images do not fit dest, -200 for a null header or cine,
// -292 for a camera number beyond the records, -201 without memory for the
// frame, or a wait status of hSimMutex.
ErrCode GetSimulatedImage(uint32_t cn, int32_t* cine, bool live, IH* header, uint32_t options, int32_t first,
                          uint32_t count, void* dest, uint64_t destSize);

// The next request rebuilds the frame: after adding a simulated camera or
// setting its model, and after building a J4 virtual camera (key 4 x 4 x 4,
// which no request matches).
void MarkSimFrameCacheStale();
// The same after camera options were set (key height 1).
void MarkSimFrameCacheHeightStale();
// At the last unregistration: frees the frame cache; the next registration's
// first request allocates and builds it again.
void FreeSimFrameCache();

// The "Simulated image" dialog (shown by the image generator while DebugOption
// is set and left Ctrl and left Shift are held). Answers of plat::DialogBox
// that its controls give, for scripted use; returns true on OK.
bool ShowSimulatedImageDialog();
