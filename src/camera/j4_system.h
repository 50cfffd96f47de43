// J4 multi-head systems: the units of one system linked to their source
// camera and its virtual camera. The virtual camera's image n lives on slice
// (trigger slice + n) mod S as that slice's image floor(n / S), S the slice
// count; a range of virtual images is read from all its slices at once.
//
// Links are trusted only where they name records: a source or unit number
// below 63, a slice count from 1 to 16, a cine inside the 512 trigger-slice
// entries. Anything else answers with a status and touches nothing.
#pragma once

#include <cstdint>
#include <span>

#include "core/camera_record.h"
#include "core/record_blocks.h"
#include "core/status_codes.h"
#include "qvcon/acquire.h"
#include "qvcon/imaging.h"

constexpr uint32_t kJ4MaxSlices = 16;      // slice positions 0..15
constexpr uint32_t kJ4MaxUnits = 17;       // slices and the memory unit
constexpr uint32_t kJ4SliceVer = 31;
constexpr uint32_t kJ4SliceHsVer = 32;
constexpr uint32_t kJ4MemoryUnitVer = 13;

inline bool J4NamesRecord(int64_t cn) { return cn >= 0 && cn < static_cast<int64_t>(kMaxCameras); }
inline bool IsJ4SliceCamVer(uint32_t v) { return v == kJ4SliceVer || v == kJ4SliceHsVer; }

// ---- Block copies that keep a unit's own fields ----

// One field a copy leaves as the destination had it: its byte offset and size.
struct KeptField {
    size_t offset;
    size_t size;
};
// The fields each copy keeps (tables, so that a test can list them).
std::span<const KeptField> CapabilitiesKeptFields();
std::span<const KeptField> SetupKeptFields();
std::span<const KeptField> HardAdjKeptFields();

// dst takes src whole except the kept fields. Null or identical blocks: nothing.
void CopyCapabilitiesKeep(Capabilities* dst, const Capabilities* src);
void CopySetupKeep(Setup* dst, const Setup* src);
void CopyHardAdjKeep(HardAdj* dst, const HardAdj* src);

// ---- Image numbering ----

// The slice camera that holds an image of a virtual camera, and that image's
// number on the slice. Live and cine 0 (or below): the first slice, image 0.
// -292 for a record that is no linked virtual camera, -293 for a cine beyond
// the trigger-slice entries.
ErrCode GetSliceImgNr(uint32_t virtualCn, int32_t cine, int32_t imageNo, uint32_t* sliceCn, int32_t* sliceImageNo);

// ---- Cine parameters ----

// The system camera's parameters for a cine from those of its count slices:
// slice 0's, with the rate times S, the range all slices hold, and the
// trigger time of the slice the recording triggered on.
void VirtualFromSliceParams(uint32_t virtualCn, int32_t cine, const AcquiParams* slices, uint32_t count,
                            AcquiParams* out);

// ---- The parallel transfer ----

// A range of more than one image of a virtual camera, read from its slices
// in parallel into buffer (bufferSize bytes): one request per slice on the
// slice's own ring, command channel and data socket. Every reply must give
// the first one's size and format and all images must fit the buffer (-308,
// nothing received); a batch that falls short gives -217 and the slices that
// did not deliver in full are marked lost. Plain 8- and 16-bit images come
// back bottom-up, as single images do. The live and preview cines (0 and
// below) hold one image: -307.
ErrCode GetMultiSliceImageParallel(uint32_t virtualCn, int32_t* pCine, bool isLive, IH* ih, uint32_t options,
                                   int32_t* pPixFmt, ImageRange* range, void* buffer, uint64_t bufferSize);

// One image from each of n slices at once: on the slices' data sockets when
// the first is a connected camera (short: -217, the slices that fell short
// marked lost with their sockets closed), else made by the simulated camera
// for each slice's range. Image size from the header and format (0: returns 0).
ErrCode GetPixelsMultiSlice(uint32_t n, const uint32_t* sliceCn, int32_t* pCine, bool isLive, const IH* ih,
                            int32_t pixFmt, uint32_t options, const ImageRange* ranges, void* const* buffers);

// The image request as the image path sends it, handed over by the layer
// that owns that path when the library loads (until then a range answers 136).
using J4SendImageRequestFn = ErrCode (*)(uint32_t cn, int32_t* pCine, IH* ih, uint32_t options,
                                         const ImageRange* range, int32_t* pPixFmt, uint32_t* pSsrc, bool tenGig,
                                         uint32_t flashImageSize, uint32_t kind, bool rawPath,
                                         int32_t* pReportedFmt);
void SetJ4ImageRequestSender(J4SendImageRequestFn send);
