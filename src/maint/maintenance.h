// Maintenance operations on a camera: its firmware identifiers, the flash
// format and the image loader over the command channel; the system date,
// the loader information file and its battery record over SSH.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "qvcon/maint.h"
#include "qvcon/types.h"

constexpr uint32_t kFormatPollMs = 500;
constexpr uint32_t kFormatStartReads = 2;
constexpr uint32_t kFormatProgressReads = 360;
constexpr uint32_t kFormatDoneState = 4;     // "cf.state" of a formatted file system
constexpr uint32_t kFirstILoadFirmware = 528;
constexpr uint32_t kSelFileSystem = 8209;    // the camera keeps its flash storage as a file system
constexpr uint32_t kSelFirmwareVersion = 2;  // QvGetVersion: the firmware version
constexpr char kLoaderInfoPath[] = "/factory/firmware/loaderinfo/loader.log";

// The battery line appended to the loader information file at local time
// t: "M/DD/YYYY hh:mm:ss AM | Battery: Dead |" CR LF on a 12-hour clock
// (00:xx is 12 AM, 12:xx is 12 PM).
std::string BatteryDeadLine(const std::tm& t);
