// What start-up and shut-down call in the sibling libraries.
#pragma once

#include <cstdint>

#if __has_include("QvInt.h") && __has_include("QvFile.h") && __has_include("QvSig.h") && __has_include("QvSigV.h")
#include "QvFile.h"
#include "QvInt.h"
#include "QvSig.h"
#include "QvSigV.h"
#else
// Until the sibling libraries publish their headers.
extern "C" {
int32_t QvStartQvInt(void);
int32_t QvStopQvInt(void);
int32_t QvfGetSIMDVersion(void);
int32_t QvStartQvFileInternal(void);
int32_t QvStopQvFileInternal(void);
int32_t QvfMakeDirectory(const char* path);
int32_t QvfGetSpecialFolder(char* buffer, int32_t csidl);
void QvfSetFileLVCallback(uint32_t (*progress)(uint32_t percent, uint32_t slot));
int32_t QvStartQvSig(void);
int32_t QvStopQvSig(void);
int32_t QvStartQvSigV(void);
int32_t QvStopQvSigV(void);
int32_t QvRecordSignals(uint32_t cn, void* setup);
}
#endif
