// Maps a streamer camera's calibration read put into the record: under the
// camera's map lock, so that no image is corrected with half of them, and
// the window maps are rebuilt from them at the next image.
#include <cstring>

#include "core/camera_record.h"
#include "imaging/calib_maps.h"
#include "params/streamer_calibration.h"

namespace {

void InstallStreamerMaps(uint32_t cn, const uint16_t* offsets, const uint16_t* gains, size_t bytes) {
    if (cn >= kMaxCameras) return;
    {
        const qv::CalibMapsLock lock(cn);
        CameraRecord& r = CP[cn];
        if (!r.pPixOffOrig || !r.pPixGainOrig || bytes > r.PixOffOrigBytes || bytes > r.PixGainOrigBytes) return;
        std::memcpy(r.pPixOffOrig, offsets, bytes);
        std::memcpy(r.pPixGainOrig, gains, bytes);
    }
    qv::InvalidateCalibCache(cn);
}

const bool kInstalled = (SetStreamerMapsInstaller(InstallStreamerMaps), true);

}  // namespace
