// Status codes, each under one name, and the one rule that folds the codes of
// several steps. Every code here has a text in the status-message table.
#pragma once

#include <cstdint>

#include "qvcon/types.h"

// The worst code wins: an error replaces anything, a warning replaces success
// or an earlier warning, and success never replaces anything.
constexpr ErrCode MergeStatus(ErrCode status, ErrCode next) {
    if (next < 0) return next;
    if (next > 0 && status >= 0) return next;
    return status;
}

// Fold `next` into `status` in place.
inline void Merge(ErrCode& status, ErrCode next) { status = MergeStatus(status, next); }

// The library's status codes: warnings first, then errors.
#define QV_STATUS_CODES(X) \
    X(kOk, 0) \
    X(kSimulated, 100) \
    X(kUnknownErrorCode, 101) \
    X(kBadResolution, 102) \
    X(kBadFrameRate, 103) \
    X(kBadPTFrames, 104) \
    X(kBadExposure, 105) \
    X(kBadEDRExposure, 106) \
    X(kListTooShort, 107) \
    X(kCannotSetTime, 108)  /* the camera clock follows its time code */ \
    X(kSerialNotFound, 109)  /* "Serial Not Found" */ \
    X(kCannotOpenStg, 110) \
    X(kUserInterrupt, 111) \
    X(kNoSimulatedImageFile, 112)  /* "No simulated image file" */ \
    X(kImproperArg, 114) \
    X(kStgOlderThanFlash, 115) \
    X(kStgOtherHeads, 117) \
    X(kImageSizeZeroAfterTransfer, 118)  /* also "Selected head is not installed" */ \
    X(kRecordingHeadMissing, 120) \
    X(kNotAvailable, 121) \
    X(kNoFireWireDriver, 122) \
    X(kFRPStepsTooLarge, 124) \
    X(kFRPImgNrRange, 125) \
    X(kAutoExpLevelRange, 126) \
    X(kAutoExpRectBad, 127) \
    X(kDecimationRange, 128) \
    X(kBadCineParamsRead, 129)  /* what the camera gave had to be repaired */ \
    X(kDoneInCamera, 132)  /* a current-session reference the camera made itself */ \
    X(kCmdNotClean, 133)  /* "ERR: not clean" */ \
    X(kReadOnly, 134) \
    X(kWriteOnly, 135) \
    X(kNotSupported, 136) \
    X(kSetupFileUnusable, 138)  /* a setup file too short or without its "ST" */ \
    X(kSetupNotAllApplied, 139)  /* a setup pushed to the camera with a warning */ \
    X(kInvalidSensorMode, 140) \
    X(kCameraOffline, 141)  /* maintenance on a lost camera; a camera that answers no command */ \
    X(kInvalidFile, 142)  /* a maintenance operation's local file */ \
    X(kStreamerNotFound, 180) \
    X(kStreamerHostMissing, 182)  /* the streamer's outside capture library is not installed */ \
    X(kNullPointer, -200) \
    X(kNoMemory, -201) \
    X(kNotAWindow, -202) \
    X(kCannotRegisterClient, -203) \
    X(kCannotUnregisterClient, -204) \
    X(kAsyncRead, -205)  /* "Async Read" */ \
    X(kAsyncWrite, -206)  /* "Async Write" */ \
    X(kIsochCipHeader, -207) \
    X(kIsochDbcContinuity, -208) \
    X(kIsochNoHeader, -209) \
    X(kIsochAllocate, -210) \
    X(kIsochAttach, -211) \
    X(kIsochFree, -212) \
    X(kIsochGetResult, -213) \
    X(kCannotReadSerial, -214)  /* "Cannot Read The Serial Number" */ \
    X(kSerialOutOfRange, -215)  /* "Serial Number Out Of Range" */ \
    X(kUnknownCameraVersion, -216)  /* "Unknown Camera Version" */ \
    X(kImageTransferTimeout, -217)  /* short read or data time-out; camera lost */ \
    X(kFwImageBeyondRing, -218) \
    X(kImageSizeBeyondModel, -219)  /* a camera kept out of the pool: its xmax, ymax */ \
    X(kCannotReadStgHeader, -220) \
    X(kReadStg, -221) \
    X(kStgContents, -222)  /* "Stg Contents": also a calibration file of another size */ \
    X(kReadStgOffsets, -223) \
    X(kReadStgGains, -224) \
    X(kNotAStgFile, -225) \
    X(kStgSetupCheckSum, -226) \
    X(kStgSetup, -227) \
    X(kStgHardAdjCheckSum, -228) \
    X(kStgHardAdj, -229) \
    X(kStgDifferentSerials, -230) \
    X(kStgWrite, -231) \
    X(kCineNotRecorded, -232) \
    X(kTimeBufferSize, -234)  /* a FireWire time table of another size, or a first image below its ring */ \
    X(kCannotOpen1394Device, -233) \
    X(kFwSingleCineWrite, -236)  /* a camera of one cine takes only the live settings */ \
    X(kNvmError, -250)  /* "Non volatile memory error": a flash format that failed */ \
    X(kNoNvm, -251)  /* "Non volatile memory not installed" */ \
    X(kFlashEraseTimeout, -253)  /* "Flash erase timeout" */ \
    X(kFlashWriteTimeout, -254)  /* "Flash write timeout" */ \
    X(kFlashContentBad, -255)  /* "Flash content is bad" */ \
    X(kFlashOffsetsCheckSum, -256) \
    X(kFlashGainsCheckSum, -257) \
    X(kTooManyCameras, -258)  /* "Too many cameras connected" */ \
    X(kCmdEmpty, -259)  /* empty response */ \
    X(kCmdErrReply, -260)  /* any other "ERR" response */ \
    X(kBadImageResponse, -261)  /* "Bad response to the image request" */ \
    X(kBadTimeReply, -263) \
    X(kTimeTransferTimeout, -264)  /* short read of time records; camera lost */ \
    X(kBadAudioReply, -265) \
    X(kAudioTransferTimeout, -266)  /* short read of audio samples; camera lost */ \
    X(kAllPixelsBad, -262)  /* a white calibration that found no good pixel */ \
    X(kB64InputTooBig, -270)  /* "BASE64 transfer: input block too big" */ \
    X(kB64BufferTooSmall, -271)  /* "BASE64 transfer: buffer too small" */ \
    X(kB64NotValid, -272)  /* "BASE64 transfer: Block not valid" */ \
    X(kB64DataAfterPad, -273)  /* "BASE64 transfer: Data after padding" */ \
    X(kB64InvalidSlash, -274)  /* "BASE64 transfer: Invalid slash" */ \
    X(kB64UnknownChar, -275)  /* "BASE64 transfer: Unknown character" */ \
    X(kB64Malformed, -276)  /* "BASE64 transfer: Malformed line" */ \
    X(kB64NoEndMarker, -277)  /* "BASE64 transfer: End marker not found" */ \
    X(kNoRangeData, -282) \
    X(kCmdTimeout, -285)  /* time-out, lost connection, camera lost */ \
    X(kPartitionWeightsZero, -286)  /* the weights of the partitions add up to 0 */ \
    X(kPartitionCountBad, -287)  /* more partitions than the camera's cines less one */ \
    X(kRecordedCineParams, -288)  /* the parameters of a stored cine stay */ \
    X(kJ4SliceCountMismatch, -289)  /* J4 slice positions do not match the stored slice count */ \
    X(kDeviceNotPresent, -290)  /* no J4 virtual camera */ \
    X(kBadCameraNumber, -292) \
    X(kBadCineNumber, -293) \
    X(kRecorderFirstPacket, -296) \
    X(kRecorderPacketOrder, -298) \
    X(kRecorderStart, -299) \
    X(kRecorderStop, -300) \
    X(kRecorderInputFile, -301) \
    X(kTenGigLost, -305) \
    X(kImageRingFull, -306) \
    X(kBadImageRange, -307) \
    X(kImageBufferTooSmall, -308) \
    X(kImageSizeZero, -309) \
    X(kPscpMissing, -311)  /* pscp missing or too old */ \
    X(kPlinkMissing, -312) \
    X(kSupportToolMissing, -313) \
    X(kToolFolderMissing, -314)  /* "Folder not found" */ \
    X(kCameraUpdateFailed, -315)  /* a copy, connection, login or camera command failed */ \
    X(kCmdBusy, -320)  /* "ERR: storvex is busy" */ \
    X(kCmdUnknown, -321)  /* "ERR: name" / "ERR: unknown command" */ \
    X(kPortNotAvailable, -330) \
    X(kPortNotProgrammable, -331) \
    X(kSignalNotAvailable, -332) \
    X(kNotACineHandle, -2000) \
    X(kFileFormatNotSupported, -2018)  /* also: the camera keeps no file-system storage */ \
    X(kCannotReadFile, -2013) \
    X(kCannotWriteFile, -2014) \
    X(kNotEnoughMemory, -2024)  /* "Not enough memory to perform the operation" */ \
    X(kDllFunctionMissing, -2028)  /* driver library or its function missing */ \
    X(kDiskDirectoryRead, -2032)  /* "Disk from camera: error reading directory": a malformed file list */ \
    X(kDiskDataRead, -2033)  /* "Disk from camera: error reading data": a refused or oversized file chunk */ \
    X(kCameraFileNotRemoved, -2034)  /* the camera refused to remove a file */ \
    X(kMutexNotCreated, -5000) \
    X(kMutexAbandoned, -5001) \
    X(kMutexTimeout, -5002) \
    X(kMutexFailed, -5003) \
    X(kMutexRelease, -5004) \
    X(kSemNotCreated, -5007) \
    X(kSemAbandoned, -5009) \
    X(kSemTimeout, -5010) \
    X(kSemFailed, -5011) \
    X(kSemRelease, -5012) \
    X(kProcessNotStarted, -5017) \
    X(kProcessTimeout, -5018) \
    X(kProcessWaitFailed, -5019) \

namespace qv {
#define QV_DEFINE_CODE(name, value) constexpr ErrCode name = value;
QV_STATUS_CODES(QV_DEFINE_CODE)
#undef QV_DEFINE_CODE

struct StatusCodeName {
    const char* name;
    ErrCode value;
};
#define QV_CODE_ROW(name, value) {#name, value},
inline constexpr StatusCodeName kStatusCodeNames[] = {QV_STATUS_CODES(QV_CODE_ROW)};
#undef QV_CODE_ROW
}  // namespace qv
