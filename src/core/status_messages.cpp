/*
 * Turns status codes into English text and hands out the error replies that cameras sent. Fixed
 * texts sit in a sorted constant table that is searched by halving; the -260 message and the -5000
 * family are put together on request. Replies are kept in two places: one buffer shared by all
 * cameras under a mutex of its own, read for -260, and one in each camera's record under that
 * record's command mutex, emptied by QvGetCameraErrMsg as it reads. Compile-time checks on the
 * table's order and text lengths stop the build if an edit breaks the search or overruns the
 * buffer size.
 */
#include "core/status_messages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>

#include "diag/debug_log.h"
#include "core/status_codes.h"
#include "core/camera_record.h"

char LastCamErrText[kErrTextSize];

namespace {
// A record's command mutex would not do here: two cameras hold different ones and could still
// write this buffer at the same time.
std::mutex gLastCamErrMutex;   // LastCamErrText, written by every camera's exchanges
}  // namespace

// The text need not end with a NUL, since len alone says how much is copied. A null text leaves
// the stored reply as it was, while a len of 0 with a real pointer empties it.
void StoreLastCamErrText(const char* text, size_t len) {
    if (!text) return;
    // One byte is kept back for the terminator: a reply of 300 characters is cut to 255 and its
    // NUL goes to index 255, the last byte.
    len = std::min<size_t>(len, kErrTextSize - 1);
    std::lock_guard lock(gLastCamErrMutex);
    if (len) std::memcpy(LastCamErrText, text, len);
    LastCamErrText[len] = '\0';
}

namespace {

struct ErrorText {
    ErrCode code;
    const char* text;
};

// The fixed English text of every code that has one, in code order. The
// -5000 family and -260 are composed in QvGetErrorMessage.
constexpr ErrorText kErrorTexts[] = {
    {-200284, "There are not STROBE pulses from camera to PFI0 input of DAQ module.\nCheck the wire connections from STROBE to PFI0 and from READY to PFI1"},
    {-200281, "Trigger came too early, DAQ module ignored it and there are no signals recorded.\nAnother reason can be the connection from camera READY to PFI1 is broken"},
    {-9811, "Recording was not long enough to fill the whole image range. \nSamples from the beginning may be invalid"},
    {-9810, "Signal Acquisition Board Internal Error"},
    {-9809, "Bad Signals File"},
    {-9808, "Empty Buffer Error.\nCheck the board connections"},
    {-9807, "Signals file is missing"},
    {-9806, "No signal acquisition board present"},
    {-9805, "Empty FIFO Error.\nCheck the acquisition board connections"},
    {-9804, "No digital channel acquired"},
    {-9803, "No analog channel acquired"},
    {-9801, "Signal Acquisition Board is overloaded"},
    {-2033, "Disk from camera: error reading data"},
    {-2032, "Disk from camera: error reading directory"},
    {-2031, "No save/write operation is currently in progress for this cine"},
    {-2030, "Too many write cine operation are already in progress"},
    {-2029, "Cine is already in use for a similar operation"},
    {-2028, "Function not found in a dynamic link library or the dll was not available to load"},
    {-2025, "MPEG Reader Interface not found. You must install the MPEG compression filter"},
    {-2024, "Not enough memory to perform the operation"},
    {-2023, "Auxiliary Data not found"},
    {-2021, "Cannot build filter graph"},
    {-2019, "File in use"},
    {-2018, "File format not supported"},
    {-2017, "Cine file version is newer than the supported cine version"},
    {-2016, "Cannot decompress image"},
    {-2015, "Cannot set file pointer"},
    {-2014, "Cannot write file"},
    {-2013, "Cannot read file"},
    {-2012, "Cannot open file"},
    {-2011, "Converting source file to Apple ProRes not supported"},
    {-2010, "Not a cine file"},
    {-2009, "Split Quarters option not supported on selected file format(AVI and multipage Tiff)"},
    {-2007, "Cannot read this tiff format"},
    {-2006, "Cannot use selected compressor"},
    {-2005, "Error in save AVI process"},
    {-2004, "Image number is not in the cine image range"},
    {-2003, "The allocated size of the data is too small"},
    {-2002, "File format unsupported"},
    {-2000, "Cine Handle was not instantiated"},
    {-332, "Signal number not available at this port"},
    {-331, "Specified port is not programmable"},
    {-330, "Port number not available"},
    {-321, "The command sent to the camera contains an unknown token"},
    {-320, "Storvex is busy."},
    {-315, "Camera update failed"},
    {-314, "Folder not found"},
    {-313, "QvSupport.exe file not found"},
    {-312, "plink.exe file not found"},
    {-311, "pscp.exe file not found or pscp.exe version too old"},
    {-310, "Ipp library error"},
    {-309, "Image(s) size is 0"},
    {-308, "The image buffer is too small to hold and process requested image(s)"},
    {-307, "Bad image range"},
    {-305, "10 Giga lost packet"},
    {-304, "Unsupported Conversion"},
    {-303, "Camera commands mutex abandoned"},
    {-302, "Sending camera commands mutex time out"},
    {-301, "Error opening input data file"},
    {-300, "Error stoping Tovrek recorder process"},
    {-299, "Error starting Tovrek recorder process.\n\n(You can disable Tovrek option from Camera Options -> Range Data.)"},
    {-298, "Incorrect ordered packets detected"},
    {-297, "Error reading packet from file"},
    {-296, "Error reading first packet from file"},
    {-295, "Icmp (ping) echo error"},
    {-294, "A mutex, semaphore or other sync object cannot be created"},
    {-293, "The cine number parameter is incorrect"},
    {-292, "The camera number cannot be above the camera count"},
    {-291, "The interval between images is not constant and equal to 1/FrameRate"},
    {-290, "The device you requested information about is not present in the system"},
    {-289, "Count of visible J4 slices is different from the stored value"},
    {-288, "Cannot change the parameters of a recorded cine"},
    {-287, "Count of cine cannot be 0 or > QvMaxCineCnt(CN)-1"},
    {-286, "The sum of all weights for partions size cannot be 0"},
    {-285, "Timeout at the communication to the camera"},
    {-284, "The trigger time is bad"},
    {-283, "The image time does not increase from one image to the next"},
    {-282, "No range data recorded"},
    {-281, "No exposure recorded"},
    {-280, "No time recorded"},
    {-277, "BASE64 transfer: End marker not found"},
    {-276, "BASE64 transfer: Malformed line"},
    {-275, "BASE64 transfer: Unknown character"},
    {-274, "BASE64 transfer: Invalid slash"},
    {-273, "BASE64 transfer: Data after padding"},
    {-272, "BASE64 transfer: Block not valid"},
    {-271, "BASE64 transfer: buffer too small"},
    {-270, "BASE64 transfer: input block too big"},
    {-266, "Time out while getting the audio data"},
    {-265, "Bad response to the audio request"},
    {-264, "Time out while getting the image time buffer"},
    {-263, "Bad response to the time request"},
    {-262, "Calibration: all sensor pixels seems to be bad"},
    {-261, "Bad response to the image request"},
    {-260, "Error message from camera: "},
    {-259, "No response from Ethernet camera"},
    {-258, "Too many cameras connected"},
    {-257, "Flash gains checksum bad"},
    {-256, "Flash offsets checksum bad"},
    {-255, "Flash content is bad"},
    {-254, "Flash write timeout"},
    {-253, "Flash erase timeout"},
    {-251, "Non volatile memory not installed"},
    {-250, "Non volatile memory error"},
    {-236, "The cine parameters cannot be written to a single cine camera"},
    {-234, "Time buffer size has an unexpected value"},
    {-233, "Cannot open the 1394 device"},
    {-232, "The Cine is not recorded in the camera (or the recording is not finished)"},
    {-231, "Write to Stg file error"},
    {-230, "Stg Different Serials"},
    {-229, "Stg Hard Adj"},
    {-228, "Stg Hard Adj Check Sum"},
    {-227, "Stg Setup"},
    {-226, "Stg Setup Check Sum"},
    {-225, "Not A Stg File"},
    {-224, "Read Stg Gains"},
    {-223, "Read Stg Offsets"},
    {-222, "Stg Contents"},
    {-221, "Read Stg"},
    {-220, "Cannot Read Stg Header"},
    {-219, "Camera reports an image size larger than its model has"},
    {-218, "Image Number Out Of Range"},
    {-217, "Get Image TimeOut"},
    {-216, "Unknown Camera Version"},
    {-215, "Serial Number Out Of Range"},
    {-214, "Cannot Read The Serial Number"},
    {-213, "Isoch Get Result"},
    {-212, "Isoch Free Resources"},
    {-211, "Isoch Attach Buffers"},
    {-210, "Isoch Allocate Resources"},
    {-209, "Isoch No Header"},
    {-208, "Isoch DBC Continuity"},
    {-207, "Isoch CIP Header"},
    {-206, "Async Write"},
    {-205, "Async Read"},
    {-204, "Cannot Unregister Client"},
    {-203, "Cannot Register Client"},
    {-202, "Not a Window"},
    {-201, "Memory Allocation"},
    {-200, "NULL Pointer"},
    {0, "No error"},
    {100, "Simulated camera"},
    {102, "Bad Resolution"},
    {103, "Bad Frame Rate"},
    {104, "Bad Post Trigger Frames"},
    {105, "Bad Exposure"},
    {106, "Bad EDR Exposure"},
    {107, "Buffer Too Small"},
    {108, "Cannot Set Time"},
    {109, "Serial Not Found"},
    {110, "Cannot Open Stg File"},
    {111, "User interrupt"},
    {112, "No simulated image file"},
    {113, "Simulated image file has to have 24 bpp"},
    {114, "Function called with improper argument"},
    {115, "The calibration from camera flash is newer than the stg file"},
    {117, "The heads connected to this multihead camera changed"},
    {118, "Selected head is not installed"},
    {119, "The Non Volatile Memory is not installed in this camera"},
    {120, "This flash cine of the multihead camera was recorded with a head that is not connected now; its images will not be corrected"},
    {121, "This function is not available or not implemented in this camera or firmware version"},
    {122, "Quorvan Firewire driver was not installed - the Firewire cameras will not be visible"},
    {123, "Dll's for the signal acquisition (oldaapi32.dll, olmem32.dll) are not available. Signal acquisition board will not be visible"},
    {124, "The FRPSteps field has a value too large"},
    {125, "FRPImgNr has to be between 0 and PTFrames-1"},
    {126, "The autoexposure level has to be in the interval [0, 255], regardless of the recording bit depth"},
    {127, "The autoexposure rectangle is not correct"},
    {128, "The Decimation factor is not in the interval [1, 16]"},
    {129, "Bad Cine Params read from camera"},
    {130, "Icmp library (or function from this dll) not available"},
    {131, "Special correction for the reset line was requested"},
    {132, "Current session Reference was done in camera"},
    {133, "Camera parameters were changed from another connection"},
    {134, "Parameter is read only"},
    {135, "Parameter is write only"},
    {136, "Parameter not supported"},
    {140, "Invalid sensor mode"},
    {141, "Camera is offline"},
    {142, "Invalid file"},
    {175, "Camera battery failure"},
    {2000, "The destination cine format does not support 16 bit images.The result will be on 8 bit"},
    {2001, "Your selected range does not intersect with the cine image range. The save range contains 0 images"},
    {2002, "Your selected range intersects partially with the cine image range. The save range is reduced"},
    {2003, "This file does not support frame seeking"},
    {2004, "You interrupted this operation"},
    {2005, "Cannot free a dynamic loaded library"},
    {2006, "LeadTools dlls not found. CCI cine format and some image formats are not available"},
    {2007, "EVS library for the MXF file format not found. MXF format will not be available"},
    {2011, "The expected file format did not match the actual file format"},
};

// FixedErrorText halves the table and would miss rows that stand out of order. Each row is
// compared with the one before it, and >= rejects equal codes too: -9811 before -9810 passes, a
// second -9810 does not. A new row has to go in at its numeric place, the most negative codes
// first.
constexpr bool SortedWithoutDuplicates() {
    for (size_t i = 1; i < std::size(kErrorTexts); ++i)
        if (kErrorTexts[i - 1].code >= kErrorTexts[i].code) return false;
    return true;
}
static_assert(SortedWithoutDuplicates(), "the status texts must stay in strictly increasing code order");

constexpr size_t TextLength(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}
// A text of 255 characters passes and one of 256 fails, because the terminator needs the last
// byte. QvGetErrorMessage would otherwise cut the longer text silently.
constexpr bool AllTextsFit() {
    for (const ErrorText& row : kErrorTexts)
        if (TextLength(row.text) >= kErrTextSize) return false;
    return true;
}
static_assert(AllTextsFit(), "a status text must fit the client's 256-byte buffer");

// An array and not a pointer, so that sizeof yields its length. The words repeat the table's -260
// row, so a change to one belongs in the other.
constexpr const char kCameraMessagePrefix[] = "Error message from camera: ";

// Both ends count, so -5012 and -5000 are in. -5008 is left out and has no table row either, so
// QvGetErrorMessage reports it as unknown.
bool IsSyncCode(ErrCode code) { return code >= -5012 && code <= -5000 && code != -5008; }

}  // namespace

// Looks for the first row whose code is not below the wanted one, then tests it for equality. For
// -260 it returns the bare prefix from the table, without a camera's reply; for -5000 it returns
// null.
const char* FixedErrorText(ErrCode code) {
    const ErrorText* lo = std::begin(kErrorTexts);
    const ErrorText* hi = std::end(kErrorTexts);
    // At each pass the rows before lo have smaller codes and the rows from hi on have equal or
    // larger ones. mid lies below hi, so it can be read, and both branches shrink the range until
    // lo == hi.
    while (lo < hi) {
        const ErrorText* mid = lo + (hi - lo) / 2;
        if (mid->code < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The end test has to come first: for 3000 lo reaches the end position, which holds no row to
    // read. For 101 lo stops at the row of 102, the codes differ and the result is null.
    return (lo != std::end(kErrorTexts) && lo->code == code) ? lo->text : nullptr;
}

// The caller's buffer must hold kErrTextSize bytes; no size is passed to check it. An unknown code
// gets a text as well as an error status, so the buffer is filled on every path except the one for
// a null pointer.
QVAPI ErrCode QvGetErrorMessage(ErrCode code, char* text) {
    if (DebOn(0)) Debprintf("\nQvGetErrorMessage(%d, 0x%p)", code, static_cast<void*>(text));
    if (!text) return LogErr(qv::kNullPointer, "QvGetErrorMessage");

    // This has to come before the table lookup: the table has a -260 row, which would yield the
    // prefix without the reply.
    if (code == -260) {
        // The camera's own reply is cut in place so the whole message fits.
        std::lock_guard lock(gLastCamErrMutex);
        // sizeof counts the NUL, hence the minus one: 27 characters. That leaves 256 - 1 - 27 =
        // 228 for the reply, and 27 + 228 puts the terminator at index 255.
        constexpr size_t prefix = sizeof(kCameraMessagePrefix) - 1;
        // This write changes the shared buffer, so it needs the lock as much as the copy does. A
        // stored reply of 255 characters stays cut to 228 until the next store.
        LastCamErrText[kErrTextSize - 1 - prefix] = '\0';
        const size_t len = strnlen(LastCamErrText, kErrTextSize - 1 - prefix);
        std::memcpy(text, kCameraMessagePrefix, prefix);
        std::memcpy(text + prefix, LastCamErrText, len);
        text[prefix + len] = '\0';
        return qv::kOk;
    }
    if (IsSyncCode(code)) {
        std::snprintf(text, kErrTextSize, "Unexpected internal error %d", code);
        return qv::kOk;
    }
    if (const char* fixed = FixedErrorText(code)) {
        std::snprintf(text, kErrTextSize, "%s", fixed);
        return qv::kOk;
    }
    // Written before the error is returned, so a caller that shows the buffer without looking at
    // the status still has a readable line.
    std::snprintf(text, kErrTextSize, "Unknown error code: %d", code);
    return LogErr(qv::kUnknownErrorCode, "QvGetErrorMessage");
}

// As long as a command may hold the mutex, with a little to spare.
constexpr uint32_t kCamErrTextWaitMs = 10002;

// Reading empties the record's text, so a second call gives an empty string until another reply is
// stored; LastCamErrText is not touched. If the camera number is refused, the pointer is null or
// the mutex is not obtained, the function returns before it writes to text.
QVAPI ErrCode QvGetCameraErrMsg(uint32_t CN, char* text) {
    if (DebOn(0)) Debprintf("\nQvGetCameraErrMsg(%d, 0x%p)", CN, static_cast<void*>(text));
    if (ErrCode status = CheckCN(CN)) return LogErr(status, "QvGetCameraErrMsg");
    if (!text) return LogErr(qv::kNullPointer, "QvGetCameraErrMsg");
    // The command path writes the text under the record's command mutex:
    // read and clear it under the same lock, or a reply arriving meanwhile
    // could be torn or lost.
    CameraRecord& r = CP[CN];
    // The local copy makes the release below act on the very mutex that was acquired. With a null
    // handle there is nothing to take, and the text is read without a lock.
    const HANDLE cmdMutex = r.hCmdMutex;
    if (cmdMutex) {
        if (ErrCode status = QvfAcquireMutex(cmdMutex, kCamErrTextWaitMs)) return LogErr(status, "QvGetCameraErrMsg");
    }
    char* stored = r.CamErrText;
    // The bound keeps the scan inside the array even if no NUL is there. With its terminator the
    // copy can reach sizeof(r.CamErrText) bytes, so the caller's buffer has to be at least that
    // large.
    const size_t len = strnlen(stored, sizeof(r.CamErrText) - 1);
    std::memcpy(text, stored, len);
    text[len] = '\0';
    // One byte is enough to clear the text, since the next call's strnlen then finds length 0.
    stored[0] = '\0';
    // A failed release is reported although the text has been copied and cleared by then, so the
    // caller holds the message together with an error status.
    if (cmdMutex && QvfReleaseMutex(cmdMutex)) return LogErr(qv::kMutexRelease, "QvGetCameraErrMsg");
    return qv::kOk;
}
