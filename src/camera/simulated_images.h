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

#include <atomic>
#include <cstdint>

#include "core/status_codes.h"
#include "qvcon/imaging.h"

// Bytes of the frame cache: the largest frame a simulated camera builds
// (8 bits a pixel, or 16 after widening).
constexpr uint64_t kSimFrameCacheBytes = 20152320;
// Longest wait for the generator.
constexpr uint32_t kSimMutexWaitMs = 5003;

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
};
extern SimImageSettings SimImage;
// Advanced by every stamped image, 0 after it passed 99,999; the live stamp
// and the live moving bar show it.
extern std::atomic<uint32_t> SimFrameCounter;

// Header only when dest is null. Otherwise count images first .. first +
// count - 1 in the format of the options (0x100 P10, 0x400 P12L, 0x200 16
// bits, else 8; 0x8 with bits 4-5 one head of a four-head camera) into dest,
// which holds destSize bytes. A negative *cine becomes the record's simulated
// active cine. live: the request names the live cine (its stamp shows the
// frame counter and its moving bar moves with every image).
// Returns 100 (simulated camera); the negative status of the cine's header;
// -200 for a null header or cine; -292 for a camera number beyond the
// records; -308 when the frame is larger than the frame cache or the images
// do not fit dest (nothing is written then); -201 without memory; or a wait
// status of hSimMutex.
ErrCode GetSimulatedImage(uint32_t cn, int32_t* cine, bool live, IH* header, uint32_t options, int32_t first,
                          uint32_t count, void* dest, uint64_t destSize);

// GetSimulatedImage after its first step: header holds the cine's
// bitmap-info header on entry (cine already resolved).
ErrCode DeliverSimulatedImages(uint32_t cn, int32_t cine, bool live, IH* header, uint32_t options, int32_t first,
                               uint32_t count, void* dest, uint64_t destSize);

// The next request rebuilds the frame: after adding a simulated camera or
// setting its model, after building a J4 virtual camera, and after camera
// options were set.
void MarkSimFrameCacheStale();
// At the last unregistration: frees the frame cache; the next registration's
// first request allocates and builds it again.
void FreeSimFrameCache();

// ---- The "Simulated image" dialog ----
// Shown by the generator while DebugOption is set and left Ctrl and left
// Shift are held (with hSimMutex held: its choices are what the build reads).
// Its controls answer through plat::DialogBox (kSimImgDlgName); a value
// travels in the low 28 bits of its answer. True on OK.
inline constexpr const char kSimImgDlgName[] = "Simulated image";
constexpr int kSimImgDlgOk = 1;
constexpr int kSimImgDlgCancel = 2;
constexpr int kSimImgDlgSourceBmp = 1001;       // "&From BMP File:"
constexpr int kSimImgDlgSourceUniform = 1002;   // "&Uniform color:"
constexpr int kSimImgDlgSourcePattern = 1003;   // "&Special images, Code:"
constexpr int kSimImgDlgSourceBar = 1004;       // "&Animated vertical bar"
constexpr int kSimImgDlgCompensate = 1011;      // check boxes: each answer toggles one
constexpr int kSimImgDlgNoStamp = 1012;
constexpr int kSimImgDlgNoAntiCT = 1013;
constexpr int kSimImgDlgNoCT = 1014;
constexpr int kSimImgDlgPatternEntry = 0x10000000;   // | index in the pattern list
constexpr int kSimImgDlgRed = 0x20000000;            // | value
constexpr int kSimImgDlgGreen = 0x30000000;          // | value
constexpr int kSimImgDlgBlue = 0x40000000;           // | value
constexpr int kSimImgDlgValueMask = 0x0FFFFFFF;
constexpr uint32_t kSimImgDlgMaxRounds = 1000;       // a dialog never closed ends here
bool ShowSimulatedImageDialog();

// ---- Pieces of the generator ----

// Makes image imageNo into dest in the format of the header (8 bits, or 16
// when QvfIs16BitDIB): the cached frame, one quadrant of it for a four-head
// camera (head in options bits 4-5), zeros for an offline camera, or the
// moving bar of this frame number. dest holds the image's width x height
// pixels (a quarter for a four-head camera).
ErrCode MakeSimulatedFrame(uint32_t cn, bool live, int64_t imageNo, IH* header, void* dest, uint32_t options);

// The text a simulated image is stamped with and where.
struct SimStamp {
    bool drawn;
    int32_t x, y;
    char text[48];
};
// Advances the frame counter and stamps the image (unless stamping is off).
SimStamp StampSimulatedImage(uint32_t cn, int32_t cine, IH* header, void* image, int32_t imageNo, bool live);

// A 24-bit source picture in blue-green-red order (or 8-bit gray, repeated in
// all three channels), rows bottom-up.
struct SimSource {
    int32_t width, height;
    const uint8_t* bottomRow;
    int64_t rowStep;            // bytes from a row to the one above; 0: every row the same
    uint32_t bytesPerPixel;     // 3 or 1
};
// Mid gray, with the source centred on it or cropped around its centre, in
// the camera's colour-filter layout; then the anti-crosstalk filter.
void PlaceSourceImage(uint32_t cn, const IH* frameHeader, uint8_t* frame, const SimSource& source);
// One row of blue-green-red pixels into CFA samples (gray for code 0 and
// codes above 6); x is the frame column of the first pixel, y its frame row
// counted from the top.
void RgbRowToCfa(uint8_t* dest, const uint8_t* bgr, uint32_t count, uint32_t cfa, uint32_t x, uint32_t y);
// Reads PreviewBmpPath (8- or 24-bit, uncompressed) and places it into the
// frame; 112 when the file is missing or not such a BMP.
ErrCode LoadSimulatedBmp(uint32_t cn, const IH* frameHeader, uint8_t* frame);
// The same for a BMP file's bytes already read (size bytes at file): nothing
// is read outside them.
ErrCode PlaceSimulatedBmp(uint32_t cn, const IH* frameHeader, uint8_t* frame, const uint8_t* file, size_t size);
// Test pattern SimImage.pattern into the 8-bit frame; unknown numbers leave it.
void MakeTestPattern(const IH* frameHeader, uint8_t* frame);
// The moving bar of frame number t into dest (8 or 16 bits by the header).
void MakeMovingBar(uint32_t cn, const IH* header, void* dest, int64_t t);
