// QvSig stand-in: every service links; bodies are filled in file by file.
#include "QvSig.h"

extern "C" {
QvSibStatus QvStartQvSig(void) { return 0; }
QvSibStatus QvStopQvSig(void) { return 0; }
QvSibStatus QvfGetSigConfigFromCH(void* cineHandle, void* config) { return 0; }
}
