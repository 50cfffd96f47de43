// Where the fields of the fixed record blocks (core/record_blocks.h) sit:
// byte offsets into Setup and AcquiParams, word numbers of HardAdj. The
// blocks are the byte images the settings files and cameras exchange, so the
// places are fixed; every file that reaches a field by its place takes it
// from here, under one name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/record_blocks.h"

// ---- Setup: byte offsets into the 10,416-byte block ----
constexpr size_t kSetupSyncMode = 17;           // u8, frame synchronisation mode
constexpr size_t kSetupSigChannels = 148;       // u16, signal channels to acquire
constexpr size_t kSetupSigEnable = 150;         // u8, signal acquisition asked for
constexpr size_t kSetupSigChannelsV = 241;      // u16, signal channels of the second acquisition board
constexpr size_t kSetupImWidth = 737;           // u16, image width
constexpr size_t kSetupImHeight = 739;          // u16, image height
constexpr size_t kSetupSerial = 743;            // u32, serial (factory form for the FireWire heads)
constexpr size_t kSetupAutoExposure = 752;      // u32, auto exposure on
constexpr size_t kSetupFrameRateInt = 768;      // u32, frame rate rounded to whole frames/s
constexpr size_t kSetupExposureUs = 772;        // u32, exposure, µs
constexpr size_t kSetupEdrExposureUs = 776;     // u32, EDR exposure, µs
constexpr size_t kSetupPTFrames = 780;          // u32, post-trigger frames
constexpr size_t kSetupFrameDelayUs = 784;      // u32, frame delay, µs
constexpr size_t kSetupCamVer = 792;            // u32, camera version
constexpr size_t kSetupFirmware = 796;          // u32, firmware version
constexpr size_t kSetupSoftwareVersion = 800;   // u32, build of the library that wrote the block
constexpr size_t kSetupCfa = 808;               // u32, colour filter array code (0: monochrome)
constexpr size_t kSetupAutoExpLevel = 828;      // u32, auto exposure target level
constexpr size_t kSetupAutoExpSpeed = 832;      // u32, auto exposure speed
constexpr size_t kSetupAutoExpRect = 836;       // 16 bytes, auto exposure rectangle
constexpr size_t kSetupViewGainRed = 888;       // float, red gain of the view (1.0: unity)
constexpr size_t kSetupViewGainBlue = 892;      // float, blue gain of the view
constexpr size_t kSetupMemBpp = 896;            // u32, bits per pixel in camera memory
constexpr size_t kSetupAcquiKept = 1504;        // u32, not 0: the acquisition fields are not refreshed from cine 0
constexpr size_t kSetupPartitionCnt = 1244;     // u32, partition count
constexpr size_t kSetupPartitionShares = 1248;  // f32[64], each partition's share of the memory, percent
constexpr size_t kSetupHeadSerials = 1532;      // u32[4], serials of the heads
constexpr size_t kSetupRangeType = 1548;        // u32, kind of range data kept with the time stamps
constexpr size_t kSetupRangeSize = 1552;        // u32, size of that range data
constexpr size_t kSetupSensorCode = 1564;       // u32, sensor code
constexpr size_t kSetupExposureNs = 1568;       // u32, exposure, ns
constexpr size_t kSetupEdrExposureNs = 1572;    // u32, EDR exposure, ns
constexpr size_t kSetupFrameDelayNs = 1576;     // u32, frame delay, ns
constexpr size_t kSetupDescription = 1596;      // char[4096], the description text
constexpr size_t kSetupTrigPol = 5692;          // u32, trigger polarity
constexpr size_t kSetupTrigFilter = 5696;       // u32, trigger filter, µs
constexpr size_t kSetupFrameRate = 10400;       // double, frame rate, frames/s

constexpr uint32_t kSetupPartitionShareCount = 64;

// ---- HardAdj: word numbers (word N at byte 4N) of the 235-word block ----
constexpr int kHaCfa = 132;              // colour filter array code
constexpr int kHaMemCode = 134;          // memory code the camera memory size follows from
constexpr int kHaWhiteCalBuild = 137;    // build of the white calibration
constexpr int kHaUpdatedByLibrary = 138; // 1 once the library has written its record into the block
constexpr int kHaIsochSpeed = 141;       // FireWire isochronous speed
constexpr int kHaGainUnit = 139;         // gain unit of the window gain maps (65536 = 1.0)
constexpr int kHaFlawCount = 170;        // flaws of the last flaw list built for the camera
constexpr int kHaOffsetBits = 171;       // bit depth at which the offsets were stored
constexpr int kHaPedestal = 173;         // pedestal added to the window offsets
constexpr int kHaUse16Bit = 172;         // not 0: bit depths above 8 are allowed
constexpr int kHaGain = 174;             // sensor gain
constexpr int kHaQuadrantGains = kHaGain; // f32 x4 (174-177): gain factors of the quadrants, 174 also the whole sensor's
constexpr int kHaBarRising = 227;        // column-bar coefficient of rising steps (256 = 1.0)
constexpr int kHaBarFalling = 228;       // column-bar coefficient of falling steps
constexpr int kHaMinExposure = 229;      // factory minimum exposure, ns
constexpr int kHaHalfClock = 230;        // half-clock option (a simulated camera: pixels take twice as long)
constexpr int kHaTurbo = 231;            // turbo option (a simulated camera: the longer frame overhead)
// Version 73 keeps four sensor timing words here instead, pushed to its
// "hw.reslong", "hw.smppw", "hw.prepw" and "hw.presmpd".
constexpr int kHaTimingWords73 = 231;    // 231-234

// ---- AcquiParams: byte offsets into the 4,736-byte block ----
constexpr size_t kApImWidth = 0;          // u32, image width
constexpr size_t kApImHeight = 4;         // u32, image height
constexpr size_t kApFrameRateInt = 8;     // u32, frame rate in whole frames/s
constexpr size_t kApExposure = 12;        // u32, exposure, ns
constexpr size_t kApEdrExposure = 16;     // u32, EDR exposure, ns
constexpr size_t kApFrameDelay = 20;      // u32, frame delay, ns
constexpr size_t kApPTFrames = 24;        // u32, post-trigger frames
constexpr size_t kApImCount = 28;         // u32, images in the cine
constexpr size_t kApSyncMode = 32;        // u8, frame synchronisation mode
constexpr size_t kApAutoExposure = 36;    // u32, auto exposure on
constexpr size_t kApAutoExpLevel = 40;    // u32, auto exposure target level
constexpr size_t kApAutoExpSpeed = 44;    // u32, auto exposure speed
constexpr size_t kApAutoExpRect = 48;     // 16 bytes, auto exposure rectangle
constexpr size_t kApRecorded = 64;        // u32, not 0: the cine holds a recording
constexpr size_t kApTrigFraction = 68;    // u32, trigger time: fraction of the second
constexpr size_t kApTrigSeconds = 72;     // u32, trigger time: seconds
constexpr size_t kApFirstIm = 80;         // i32, number of the first image
constexpr size_t kApBitDepth = 284;       // u32, bits per pixel of the images
constexpr size_t kApCfa = 308;            // u32, colour filter array code
constexpr size_t kApDescription = 568;    // char[4096], the description text
constexpr size_t kApFrameRate = 4728;     // double, frame rate, frames/s

// ---- ImParams: byte offsets into the 64-byte block ----
constexpr size_t kImWbRed = 0;    // float, white balance: red gain
constexpr size_t kImWbBlue = 4;   // float, white balance: blue gain

// Setup and AcquiParams hold the auto exposure rectangle and the description alike.
constexpr size_t kAutoExpRectBytes = 16;
constexpr size_t kBlockDescriptionBytes = 4096;

// A place mistyped here would move a field into its neighbour or past its
// block: the fields that stand side by side must not overlap.
static_assert(kSetupAutoExpRect + kAutoExpRectBytes <= kSetupViewGainRed);
static_assert(kSetupPartitionShares + kSetupPartitionShareCount * sizeof(float) <= kSetupHeadSerials);
static_assert(kSetupDescription + kBlockDescriptionBytes <= kSetupTrigPol);
static_assert(kSetupFrameRate + sizeof(double) <= sizeof(Setup));
static_assert(kHaTurbo < sizeof(HardAdj) / sizeof(uint32_t));
static_assert(kApAutoExpRect + kAutoExpRectBytes <= kApRecorded);
static_assert(kApDescription + kBlockDescriptionBytes <= kApFrameRate);
static_assert(kApFrameRate + sizeof(double) <= sizeof(AcquiParams));
static_assert(kImWbBlue + sizeof(float) <= sizeof(ImParams));

// ---- Setup: the settings files, the setup conversions and the image
// processing reach these further fields (byte offsets) ----
constexpr size_t kSetupOldFrameRate = 0;        // u16, frame rate rounded, 65,535 when larger
constexpr size_t kSetupOldExposure = 2;         // u16, exposure in µs, 65,535 when larger
constexpr size_t kSetupOldPTFrames = 4;         // u16, post-trigger frames, 65,535 when more
constexpr size_t kSetupOldFrameDelay = 6;       // u16, frame delay in µs, 65,535 when larger
constexpr size_t kSetupOldDescription = 19;     // char[120], the description's first 120 bytes
constexpr size_t kSetupOldDescriptionEnd = 139; // u8, 0 after the old description
constexpr size_t kSetupMarker = 140;            // u16, "ST"
constexpr size_t kSetupSizeField = 142;         // u16, bytes of the block as stored
constexpr size_t kSetupLoadableFirst = 146;     // first byte of the carried fields after the size
constexpr size_t kSetupOldEdrExposure = 741;    // i16, EDR exposure in µs, -1 when larger
constexpr size_t kSetupOldSaturation = 747;     // i32 (unaligned), saturation twin
constexpr size_t kSetupImProc756 = 756;         // u32, image processing (code 207)
constexpr size_t kSetupImProc760 = 760;         // u32, image processing (code 208)
constexpr size_t kSetupColour = 788;            // u32, 1 for a colour camera
constexpr size_t kSetupTimeZone = 804;          // i32, the host's difference to universal time
constexpr size_t kSetupOldBrightness = 812;     // i32, brightness twin
constexpr size_t kSetupOldContrast = 816;       // i32, contrast twin
constexpr size_t kSetupOldGamma = 820;          // i32, gamma code twin
constexpr size_t kSetupWbGains = 852;           // f32[8], white-balance gains (code 200)
constexpr size_t kSetupImProc884 = 884;         // u32, image processing (code 23)
constexpr size_t kSetupWritten900 = 900;        // u32, 0 as the conversions write it
constexpr size_t kSetupClipLevel = 904;         // u32, largest pixel value after the clip divisor
constexpr size_t kSetupImProc908 = 908;         // u32, image processing (code 209; 32 reset on recorded cines)
constexpr size_t kSetupImProc912 = 912;         // u32, then 8 bytes at 920 and u32[25] at 928 (code 210)
constexpr size_t kSetupImProc920 = 920;
constexpr size_t kSetupImProc928 = 928;
constexpr size_t kSetupImProc944 = 944;         // u32 inside the code-210 words, 1 when neutral
constexpr size_t kSetupBlackRefBuild = 1028;    // u32, build of the last black reference
constexpr size_t kSetupWhiteCalBuild = 1032;    // u32, build of the last white calibration
constexpr size_t kSetupGrayCheckBuild = 1036;   // u32, build of the last gray check
constexpr size_t kSetupCalibRecord = 9856;      // u32[7], calibrations of the session: flags, then the format, rate, exposures and sensor temperature of the last
constexpr size_t kSetupFrpSteps = 1048;         // u32, steps of the frame-rate profile
constexpr size_t kSetupFrpImgNr = 1052;         // u32[16]
constexpr size_t kSetupFrpRate = 1116;          // u32[16]
constexpr size_t kSetupFrpExp = 1180;           // u32[16]
constexpr size_t kSetupDecimation = 1556;       // u32
constexpr size_t kSetupImWidthCopy = 1588;      // u32, copy of the image width
constexpr size_t kSetupImHeightCopy = 1592;     // u32, copy of the image height
constexpr size_t kSetupLongReady = 5700;        // u32, long-ready camera option
constexpr size_t kSetupShutterOff = 5704;       // u32, "shoff"
constexpr size_t kSetupWritten5724 = 5724;      // u32, 1 as the conversions write it
constexpr size_t kSetupOldHue = 5728;           // i32, hue twin
constexpr size_t kSetupBlackLevel = 5732;       // u32
constexpr size_t kSetupWhiteLevel = 5736;       // u32
constexpr size_t kSetupLens = 5740;             // char[256], "meta.lens" of the cine
constexpr size_t kSetupFStop = 5996;            // f32, "meta.fstop"
constexpr size_t kSetupFocalLength = 6004;      // f32, "meta.flen"
constexpr size_t kSetupOffset = 6008;           // f32, offset (brightness), code 202
constexpr size_t kSetupGain = 6012;             // f32, code 203
constexpr size_t kSetupSaturation = 6016;       // f32, code 205
constexpr size_t kSetupHue = 6020;              // f32, code 206
constexpr size_t kSetupGamma = 6024;            // f32, code 204
constexpr size_t kSetupImProc6028 = 6028;       // f32, code 223
constexpr size_t kSetupImProc6032 = 6032;       // f32, code 224
constexpr size_t kSetupImProc6036 = 6036;       // f32, code 225
constexpr size_t kSetupRedPedestal = 6040;      // f32, code 212
constexpr size_t kSetupGreenPedestal = 6044;    // f32, code 213
constexpr size_t kSetupBluePedestal = 6048;     // f32, code 214
constexpr size_t kSetupImProc6052 = 6052;       // f32, code 226
constexpr size_t kSetupToneName = 6056;         // char[256], name of the tone curve (code 227)
constexpr size_t kSetupToneCount = 6312;        // u32, points of the tone curve
constexpr size_t kSetupTonePoints = 6316;       // f32[64], x, y pairs
constexpr size_t kSetupMatrixName = 6572;       // char[256], name of the colour matrix (code 229)
constexpr size_t kSetupImProc6828 = 6828;       // u32, code 228
constexpr size_t kSetupMatrix = 6832;           // f32[9], colour matrix row by row
constexpr size_t kSetupImProc6868 = 6868;       // f32, code 218
constexpr size_t kSetupImProc6872 = 6872;       // two 8-byte values, code 219
constexpr size_t kSetupImProc6888 = 6888;       // f32, code 215
constexpr size_t kSetupImProc6892 = 6892;       // f32, code 216
constexpr size_t kSetupImProc6896 = 6896;       // f32, code 217
constexpr size_t kSetupClipDivisor = 6900;      // f32, code 221: the clip level's divisor
constexpr size_t kSetupFrpTable4 = 6904;        // u32[16], the fourth frame-rate-profile table
constexpr size_t kSetupCineName = 6984;         // char[256], name of the cine
constexpr size_t kSetupImProc7240 = 7240;       // f32, code 232
constexpr size_t kSetupImProc7244 = 7244;       // f32, code 233
constexpr size_t kSetupImProc7248 = 7248;       // f32, code 234
constexpr size_t kSetupMatrix2 = 7252;          // f32[9], code 231
constexpr size_t kSetupImProc7288 = 7288;       // f32, code 235 (7000.0 neutral)
constexpr size_t kSetupImProc7292 = 7292;       // f32, code 236
constexpr size_t kSetupImText7296 = 7296;       // text up to 8319, code 238
constexpr size_t kSetupImText8320 = 8320;       // text up to 9343, code 237
constexpr size_t kSetupGps = 9344;              // char[256], "meta.gps" of the cine
constexpr size_t kSetupUuid = 9600;             // char[256], "meta.uuid" of the cine
constexpr size_t kSetupRamBitDepth = 10112;     // u32, memory bit depth a loaded setup gives the camera options
constexpr size_t kSetupImProc10120 = 10120;     // f32, code 244
constexpr size_t kSetupImProc10124 = 10124;     // f32, code 246
constexpr size_t kSetupModel = 10128;           // char[256], "info.model" of the cine
constexpr size_t kSetupMagazineId = 10392;      // i32, "mag.id" of a flash cine, -1 none
constexpr size_t kSetupSerialCopy = 10396;      // i32, copy of the serial, -1 when unread
constexpr size_t kSetupSensorMode = 10408;      // u32, sensor mode

constexpr uint16_t kSetupMarkerST = 0x5453;     // "ST"
constexpr size_t kSetupOldDescriptionBytes = 120;
constexpr size_t kSetupTextBytes = 256;         // lens, names, position, identifier, model
constexpr uint32_t kSetupFrpEntries = 16;
constexpr uint32_t kSetupTonePointValues = 64;
constexpr size_t kSetupMatrixEntries = 9;

// ---- HardAdj word 0: the u16 marker "HR" and the u16 size ----
constexpr int kHaMarkerWord = 0;
constexpr uint16_t kHardAdjMarkerHR = 0x5248;

// ---- StgHeader: byte offsets into the 88 bytes before a settings image's
// blocks ----
constexpr uint32_t kStgHeaderSize = 88;
constexpr size_t kStgMagic = 0;             // u16 "ST"; bytes 0-3 'S', 'T', 'X', 0
constexpr size_t kStgHeaderSizeField = 2;   // u16, 88 (the 'X')
constexpr size_t kStgCamVer = 4;            // u16, low 16 bits of the Setup's camera version
constexpr size_t kStgMapWidth = 6;          // u16, width of the maps (the full sensor)
constexpr size_t kStgMapHeight = 8;         // u16, height of the maps
constexpr size_t kStgSetupOffset = 28;      // u32, Setup offset
constexpr size_t kStgSetupSize = 32;        // u32, Setup size
constexpr size_t kStgSetupSum = 36;         // u8, StgChecksum of the Setup
constexpr size_t kStgHardAdjOffset = 40;    // u32, HardAdj offset
constexpr size_t kStgHardAdjSize = 44;      // u32, HardAdj size
constexpr size_t kStgHardAdjSum = 48;       // u8
constexpr size_t kStgOffsetsOffset = 52;    // u32, offset-map offset
constexpr size_t kStgOffsetsSize = 56;      // u32, offset-map size
constexpr size_t kStgOffsetsSum = 60;       // u8
constexpr size_t kStgGainsOffset = 64;      // u32, gain-map offset
constexpr size_t kStgGainsSize = 68;        // u32, gain-map size
constexpr size_t kStgGainsSum = 72;         // u8
constexpr size_t kStgEnd = 76;              // u32, end of the gain map

static_assert(kSetupOldDescription + kSetupOldDescriptionBytes == kSetupOldDescriptionEnd);
static_assert(kSetupTonePoints + kSetupTonePointValues * sizeof(float) == kSetupMatrixName);
static_assert(kSetupMatrixName + kSetupTextBytes == kSetupImProc6828);
static_assert(kSetupMatrix + kSetupMatrixEntries * sizeof(float) == kSetupImProc6868);
static_assert(kSetupFrpTable4 + kSetupFrpEntries * sizeof(uint32_t) <= kSetupCineName);
static_assert(kSetupCineName + kSetupTextBytes == kSetupImProc7240);
static_assert(kSetupMatrix2 + kSetupMatrixEntries * sizeof(float) == kSetupImProc7288);
static_assert(kSetupModel + kSetupTextBytes <= kSetupMagazineId);
static_assert(kSetupSensorMode + sizeof(uint32_t) <= sizeof(Setup));
static_assert(kStgEnd + sizeof(uint32_t) <= kStgHeaderSize);

// ---- AcquiParams: further fields the setup conversions carry ----
constexpr size_t kApRecordedCount = 76;   // u32, frames recorded
constexpr size_t kApFrpSteps = 84;        // u32, steps of the frame-rate profile
constexpr size_t kApFrpImgNr = 88;        // u32[16]
constexpr size_t kApFrpRate = 152;        // u32[16]
constexpr size_t kApFrpExp = 216;         // u32[16]
constexpr size_t kApDecimation = 280;     // u32
constexpr size_t kApRedGain = 288;        // u32 x 4: red, green, blue and overall gain, 1024 = unity
constexpr size_t kApGainWords = 4;
constexpr size_t kApShutterOff = 304;     // u32
constexpr size_t kApName = 312;           // char[256], the cine name
constexpr size_t kApFrpTable4 = 4664;     // u32[16], the fourth frame-rate-profile table

static_assert(kApFrpImgNr + kSetupFrpEntries * sizeof(uint32_t) == kApFrpRate);
static_assert(kApFrpExp + kSetupFrpEntries * sizeof(uint32_t) == kApDecimation);
static_assert(kApRedGain + kApGainWords * sizeof(uint32_t) == kApShutterOff);
static_assert(kApName + kSetupTextBytes == kApDescription);
static_assert(kApFrpTable4 + kSetupFrpEntries * sizeof(uint32_t) == kApFrameRate);

// The byte places above are the named fields of the client's structures
// (qvcon/params.h): code that reaches a field by its place and code that
// names it must meet the same bytes.
static_assert(kApImWidth == offsetof(AcquiParams, Width));
static_assert(kApImHeight == offsetof(AcquiParams, Height));
static_assert(kApFrameRateInt == offsetof(AcquiParams, FrameRate));
static_assert(kApExposure == offsetof(AcquiParams, Exposure));
static_assert(kApEdrExposure == offsetof(AcquiParams, EDRExposure));
static_assert(kApFrameDelay == offsetof(AcquiParams, FrameDelay));
static_assert(kApPTFrames == offsetof(AcquiParams, PTFrames));
static_assert(kApImCount == offsetof(AcquiParams, ImCount));
static_assert(kApSyncMode == offsetof(AcquiParams, SyncImaging));
static_assert(kApAutoExposure == offsetof(AcquiParams, AutoExposure));
static_assert(kApAutoExpLevel == offsetof(AcquiParams, AutoExpLevel));
static_assert(kApAutoExpSpeed == offsetof(AcquiParams, AutoExpParam));
static_assert(kApAutoExpRect == offsetof(AcquiParams, AutoExpRect));
static_assert(kApRecorded == offsetof(AcquiParams, Recorded));
static_assert(kApTrigFraction == offsetof(AcquiParams, TrigTime) + offsetof(Time64, fractions));
static_assert(kApTrigSeconds == offsetof(AcquiParams, TrigTime) + offsetof(Time64, seconds));
static_assert(kApRecordedCount == offsetof(AcquiParams, RecordedCount));
static_assert(kApFirstIm == offsetof(AcquiParams, FirstIm));
static_assert(kApFrpSteps == offsetof(AcquiParams, FRPSteps));
static_assert(kApFrpImgNr == offsetof(AcquiParams, FRPImgNr));
static_assert(kApFrpRate == offsetof(AcquiParams, FRPRate));
static_assert(kApFrpExp == offsetof(AcquiParams, FRPExp));
static_assert(kApDecimation == offsetof(AcquiParams, Decimation));
static_assert(kApBitDepth == offsetof(AcquiParams, BitDepth));
static_assert(kApRedGain == offsetof(AcquiParams, RedGain));
static_assert(kApShutterOff == offsetof(AcquiParams, ShutterOff));
static_assert(kApCfa == offsetof(AcquiParams, CFA));
static_assert(kApName == offsetof(AcquiParams, Name));
static_assert(kApDescription == offsetof(AcquiParams, Description));
static_assert(kApFrpTable4 == offsetof(AcquiParams, FRPTable4));
static_assert(kApFrameRate == offsetof(AcquiParams, FrameRateExact));
static_assert(kImWbRed == offsetof(ImParams, WbRed));
static_assert(kImWbBlue == offsetof(ImParams, WbBlue));
