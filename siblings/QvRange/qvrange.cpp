// QvRange stand-in: every service links; bodies are filled in file by file.
#include "QvRange.h"

extern "C" {
QvSibStatus QvFillSimRangeData(uint32_t cn, uint32_t rangeType, int32_t cine, const void* range , void* buffer) { return 0; }
}
