// The pixels of network cameras (Ethernet, 10-Gigabit, streamer) and of the
// simulated ones: the per-camera ring of image requests, the "img"/"ximg"
// request texts, the check of the "OK!" reply, the byte counts and time-outs
// of a transfer, the reception with row clipping and flipping, the retry rule
// and the raw export.
//
// The ring lets up to ten requests of one camera be outstanding while their
// data are read from the camera's single data path in the order in which the
// requests went out. Each request creates a receive latch (a mutex owned by
// the requesting thread), reads only after it has taken its predecessor's
// latch, and releases its own when it is done. Lock order: hImageRequestMutex,
// accessMutexQ, hImgOrTimeSemaphore, hCmdMutex, then the predecessor's latch.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/camera_record.h"
#include "transport/camera_kinds.h"
#include "core/image_formats.h"
#include "core/status_codes.h"
#include "platform/socket.h"
#include "qvcon/acquire.h"
#include "qvcon/imaging.h"


constexpr uint32_t kFlashSlot = 11;         // a flash request takes no slot
constexpr uint32_t kImageRequestMutexWaitMs = 10000;
constexpr uint32_t kQueueMutexWaitMs = 60000;
constexpr uint32_t kImgOrTimeWaitMs = 120000;
constexpr uint32_t kClipRowBufferBytes = 24576;
constexpr uint32_t kTenGigAttempts = 16;
constexpr uint32_t kRetryPauseMs = 100;

// ---- Request texts ----

// What decides the text of one image request.
struct ImageRequestSpec {
    int32_t cine;              // as the caller names it (flash cines from firstFlash)
    int32_t firstFlash;        // 101 or 1001
    int32_t first;
    uint32_t count;
    uint32_t options;          // request option bits
    bool qv16;                 // camera of the Qv16 generation ("from:mag")
    bool leftAligned;          // 16-bit pixels left-aligned ("fmt:P16")
    bool rawMark;              // 'R' instead of a blank
    bool streamer;             // streamer camera (its own flash formats)
    bool tenGig;               // "ximg" with the adapter's address
    bool rawPath;              // the raw export: no streamer flash formats
    const char* throttle;      // "throttle:%d," or empty
    uint8_t mac[6];            // the PC adapter's hardware address
};
struct ImageRequestText {
    char text[160];
    int32_t pixFmt;            // the format the request asks for (0: plain pixels)
    int32_t reportedFmt;       // the raw export's requested format
    uint32_t bits;             // 8 or 16
};
ImageRequestText BuildImageRequest(const ImageRequestSpec& spec);
// "throttle:%d," with the registry value "Throttle", or empty.
void ThrottleText(char* out, uint32_t outSize);

// ---- The reply ----

// Parses an "OK!" reply into the header, the cine number, the format and the
// stream source id. requestedFmt is the format the request asked for (0 for
// plain pixels), flash tells a flash request, xmax/ymax bound the image (0:
// no bound).
struct ImageReplyCheck {
    uint32_t bits;             // 8 or 16 requested
    int32_t requestedFmt;
    bool flash;
    bool leftAligned;
    int32_t firstFlash;
    uint32_t xmax, ymax;
};
ErrCode ParseImageReply(std::string_view reply, const ImageReplyCheck& check, int32_t* pCine, IH* ih,
                        int32_t* pPixFmt, uint32_t* pSsrc);
// A reply that begins "OK!" (the letters in any case): the camera will send
// the data it announces.
bool StartsWithOk(std::string_view reply);
ErrCode CheckImgResp(uint32_t cn, const char* reply, uint32_t bits, int32_t* pCine, IH* ih, int32_t* pPixFmt,
                     uint32_t* pSsrc);

// ---- Sizes ----

// Bytes of a transfer of range->Cnt images in the format.
uint64_t ImageTransferSize(const IH* ih, int32_t pixFmt, const ImageRange* range, uint32_t flashImageSize);
uint64_t ImageTransferSize(const IH* ih, int32_t pixFmt, uint64_t count, uint32_t flashImageSize);
// Bytes of one row as transferred: P10 5/4, P12L 3/2 a pixel, else plain.
uint64_t RowBytesForFormat(const IH* ih, int32_t pixFmt);

// ---- Receiving ----

// Receives total bytes of a transfer from the camera's data socket into the
// pieces that `next` hands out in order (at most max at a time; 0 when it
// has no more): one wait for the first bytes, then receives that each wait
// until all they were given is full, with the socket's receive time-out as
// the bound on a pause (a second, as on every data receive) and twice the
// data time-out plus a second on the whole. Returns the bytes received.
int64_t ReceiveImageData(uint32_t cn, uint64_t total, uint32_t timeoutMs,
                         const std::function<size_t(plat::RecvPiece* out, size_t max)>& next);

// ---- The ring ----

inline bool OnImageRing(uint32_t kind) { return KindOps(kind).imageRing; }

// The ring's steps as a transfer takes them. socketFlush: a new run flushes
// the data socket (else the 10-Gigabit packets).
ErrCode RingBeginRam(uint32_t cn, HANDLE* recvPixMutex, HANDLE* nextRecvPixMutex, uint32_t* prevTimeOut,
                     uint32_t* slot, bool socketFlush);
ErrCode RingBeginFlash(uint32_t cn, bool socketFlush);
void RingEndRegister(uint32_t cn, bool flash, uint32_t kind);
ErrCode RingUnregister(uint32_t cn, bool flash, HANDLE nextRecvPixMutex, uint32_t kind);
// Waits for the predecessor's latch so that this request's turn on the data
// path comes after the predecessor's reads.
ErrCode RingWaitPredecessor(uint32_t cn, HANDLE recvPixMutex, uint32_t prevTimeOut);

ErrCode WaitImgOrTimeSemaphore(uint32_t cn);
// Takes the tail slot with accessMutexQ held on success (released by
// EndRegisterImageRequest); -306 when ten requests are outstanding.
ErrCode BeginRegisterImageRequestRam(uint32_t cn, HANDLE* recvPixMutex, HANDLE* nextRecvPixMutex,
                                     uint32_t* prevTimeOut, uint32_t* slot);
ErrCode BeginRegisterImageRequestFlash(uint32_t cn);
void EndRegisterImageRequest(uint32_t cn, int32_t cine, uint32_t kind);
// Hands the data path on: removes the slot (a RAM cine) and releases the own
// latch, or gives back the semaphore (a flash cine).
ErrCode UnregisterImageRequest(uint32_t cn, int32_t cine, HANDLE nextRecvPixMutex, uint32_t kind);
ErrCode RemoveImageRequest(uint32_t cn);
// Releases and closes the predecessor's latch after its wait, clearing its
// slot so that the handle is closed once.
void FinalizeGetPixels(uint32_t cn, uint32_t slot, HANDLE recvPixMutex);
// A request that took its slot and will not read: keeps the read order by
// waiting for its predecessor, then gives everything back.
ErrCode AbandonImageRequest(uint32_t cn, int32_t cine, uint32_t kind, HANDLE recvPixMutex, HANDLE nextRecvPixMutex,
                            uint32_t prevTimeOut, uint32_t slot);
