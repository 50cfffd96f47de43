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
static_assert(kSetupDescription + kBlockDescriptionBytes <= kSetupTrigPol);
static_assert(kSetupFrameRate + sizeof(double) <= sizeof(Setup));
static_assert(kHaTurbo < sizeof(HardAdj) / sizeof(uint32_t));
static_assert(kApAutoExpRect + kAutoExpRectBytes <= kApRecorded);
static_assert(kApDescription + kBlockDescriptionBytes <= kApFrameRate);
static_assert(kApFrameRate + sizeof(double) <= sizeof(AcquiParams));
static_assert(kImWbBlue + sizeof(float) <= sizeof(ImParams));
