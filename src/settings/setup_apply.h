// Pushing a setup to the camera: partitions, the cine parameters of the
// default cine and of every partition without a recording, the live cine's
// image processing, the camera options and, for a full restore, the factory
// parameters and sensor voltages the HardAdj keeps.
#pragma once

#include <cstdint>

#include "core/record_blocks.h"
#include "core/status_codes.h"
#include "qvcon/types.h"

// The setup's first min(partition count, 64) weights as percent of their sum
// (negative or non-finite ones count as 0; a sum of 0 as 1), written back,
// and in hundredths of a percent into out (may be null). Returns how many.
QVAPI int32_t QvfNormalizeAndConvertWeights(Setup* setup, int32_t* out);
// The record's own setup and HardAdj pushed to the camera. -230 and nothing
// sent when the camera reports another serial than the setup's.
QVAPI ErrCode QvRestoreCameraStatus(uint32_t CN);

// The setup's image processing into the record's live cine.
ErrCode SetLiveCineImgProcParFromSetup(uint32_t cn, const Setup* setup);
// A given setup pushed to the camera; its code as SetupPushResult makes it.
ErrCode QvSetCameraParams(uint32_t cn, Setup* setup);
// The code of a push from the worst code of its steps: not supported (136)
// and an error reply of the camera (-260) count as done (0), any other
// warning becomes 139, other errors stay.
ErrCode SetupPushResult(ErrCode worst);
