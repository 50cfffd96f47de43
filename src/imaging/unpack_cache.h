// The library's own unpack caches, one per (camera, cine), each with its own
// lock, used by the image pipeline for every image it unpacks or repacks.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "imaging/packed_formats.h"
#include "core/record_blocks.h"

namespace qv {

struct UnpackSlot;

// Holds the cache of one (camera, cine) locked while an image passes
// through the pipeline. Lock order: take it before any camera mutex.
class UnpackCacheLock {
public:
    UnpackCacheLock(uint32_t cn, int32_t cine);
    ~UnpackCacheLock();
    UnpackCacheLock(const UnpackCacheLock&) = delete;
    UnpackCacheLock& operator=(const UnpackCacheLock&) = delete;

    UnpackCache& Cache();
    // The cine's acquisition parameters as PrepareUnpack last read them
    // (zero before): their CFA also serves flash cines.
    const AcquiParams& Params() const;
    uint32_t Camera() const { return cn_; }
    int32_t Cine() const { return cine_; }

private:
    friend void PrepareUnpack(UnpackCacheLock&, IH*, int32_t, uint16_t*);
    friend void RepackToPixFmt(UnpackCacheLock&, IH*, int32_t, void*);
    uint32_t cn_;
    int32_t cine_;
    std::shared_ptr<UnpackSlot> slot_;
    std::unique_lock<std::mutex> lock_;
};

// Loads the cine's gains and CFA when the cache is empty or was invalidated,
// then unpacks a P10 image to 14-bit linear data. Other formats unpack
// nothing. The decode tables follow the format and bit depth in use.
void PrepareUnpack(UnpackCacheLock& lock, IH* header, int32_t pixFmt, uint16_t* pixels);
// One-call form for a caller that needs nothing else from the cache.
void PrepareUnpack(uint32_t cn, int32_t cine, IH* header, int32_t pixFmt, uint16_t* pixels);

// Turns a 16-bit image back into the transfer's packed format in place:
// rows back to camera order, then P10 (266) through the companding table or
// P12L (524). Other formats: nothing.
void RepackToPixFmt(UnpackCacheLock& lock, IH* header, int32_t pixFmt, void* pixels);

// Marks every cache of the camera empty (all cameras for 0xFFFFFFFF), so the
// next image reloads gains and CFA: after a change of the cine's white
// balance and when the pool is rebuilt. Takes no lock.
void InvalidateUnpackCaches(uint32_t cn);
// Tests only: drops every cache, as in a process that unpacked nothing yet.
// No image may be passing through the pipeline.
void ClearUnpackCachesForTest();

}  // namespace qv
