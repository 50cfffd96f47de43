// QvSigV stand-in: every service links; bodies are filled in file by file.
#include "QvSigV.h"

extern "C" {
QvSibStatus QvStartQvSigV(void) { return 0; }
QvSibStatus QvStopQvSigV(void) { return 0; }
QvSibStatus QvRecordSignals(uint32_t cn, const struct Setup* setup) { return 0; }
QvSibStatus QvfSignalSetRangeDataDisplayPreferences(int32_t value) { return 0; }
int32_t QvfSignalGetRangeDataDisplayPreferences(void) { return 0; }
}
