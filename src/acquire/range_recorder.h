// The outside range-data recorder program and the packet file it writes:
// starting and stopping the program (QvStartQelRecorder, QvStopQelRecorder
// in qvcon/acquire.h) and reading range data of a cine's images from the
// packets whose times bracket them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "qvcon/acquire.h"
#include "qvcon/types.h"

constexpr const char* kRecorderProgram = "vuredaraViz";
constexpr size_t kRecorderPacketBytes = 16;

// The running recorder's process id, 0 when none runs.
int FindRecorderProcess();
// Asks the program to close, then ends it; 0, or -1 when it could not be ended.
int StopRecorderProcess(int pid);
// The close request a program's windows would get.
bool PostCloseToRecorderWindow(int pid);
// The packet file named in the machine settings ("Software\Annotation",
// "OUTPUTFILE", at most 199 characters); false when it is not set.
bool GetQelRegistryVal(char* out, size_t outSize);
// The packet file to read: the setting, else defaultfile.bin in the
// repository folder.
std::string RecorderPacketFile();
// A packet's time in the year that begins at yearBegin (seconds since 1970).
Time64 RecorderPacketTime(const uint32_t packet[4], uint32_t yearBegin);
// Range data of each image of the range (count x 16 bytes, cleared first)
// from the packet file.
ErrCode ReadQelRangeData(uint32_t cn, int32_t* pCine, const ImageRange* range, void* buffer);
// The message box that reports a recorder failure.
void ShowRecorderError(ErrCode status);

// Tests: the program's file name in the repository folder (and the name it
// is found by); empty puts the default back.
void SetRecorderProgramForTest(const std::string& name);
