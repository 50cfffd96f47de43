// QvInt stand-in: every service links; bodies are filled in file by file.
#include "QvInt.h"

extern "C" {
QvSibStatus QvStartQvInt(void) { return 0; }
QvSibStatus QvStopQvInt(void) { return 0; }
// Zero bytes for whatever header is passed, null included, since the pointer is not read.
// QvfPixarSizeAlloc answers zero too, which still keeps its promise of being no smaller than this.
uint32_t QvfPixarSize(const void* header) { return 0; }
uint32_t QvfPixarSizeAlloc(const void* header) { return 0; }
uint32_t QvfMemWidth(const void* header) { return 0; }
int32_t QvfIs16BitDIB(const void* header) { return 0; }
int32_t QvfIsColorDIB(const void* header) { return 0; }
// Zero is the code for plain data in QvInt.h, so a P10 or P12L header is reported as unpacked
// here.
int32_t QvfIsPacked(const void* header) { return 0; }
uint32_t QvfMaxPixDIB(const void* header) { return 0; }
uint32_t QvfEffectiveBits(const void* header) { return 0; }
void QvfShiftPixar(void* header, void* pixels, int32_t count) {}
void QvAdjustToMaxLevels(void* header, void* pixels, uint16_t black, uint16_t white) {}
// The destination is not written: it holds after the call what the caller had put there, not a
// copy of the source.
void QvProcessImage(const void* source, void* destination, void* header, int32_t mode, float gain) {}
void QvWBAdjustUnint(void* header, void* pixels, uint32_t cfa, float redOverGreen, float blueOverGreen) {}
void QvInterpolateColor(void* header, void* pixels, uint32_t cfaWord, uint32_t algorithm) {}
void QvImProc(void* header, void* pixels, const void* legacyBlock) {}
void QvfSeparateChannels(void* header, void* pixels, uint32_t model, int32_t flag) {}
void QvfAntiCTFilter(void* header, void* pixels, double coefficient) {}
void QvfStampImage(void* header, void* pixels, int32_t x, int32_t y, const char* text) {}
void QvfDisableCTFilter(int32_t flag) {}
// The three gains stay as passed, so a caller goes on with its own values.
void QvfNormalizeGains(double* red, double* green, double* blue) {}
int32_t QvfGammaF2I(float gamma) { return 0; }
float QvfGammaI2F(int32_t code) { return 0; }
double QvfGainFromContrast(int32_t contrast) { return 0; }
// Success is reported although neither block is filled; the status says nothing about their
// contents.
QvSibStatus QvfFillSetupHardAdj(uint32_t camVer, struct Setup* setup, struct HardAdj* hardAdj) { return 0; }
QvSibStatus cvQvfUpdateOldStructures(struct Setup* setup, struct HardAdj* hardAdj) { return 0; }
// The time comes back as 0 and the optional now is not stored to, so a caller reading it finds its
// own preset.
uint32_t QvfTimeUINT32(uint32_t* now) { return 0; }
uint32_t QvfTime_tToUINT32(int64_t t) { return 0; }
int32_t QvfGetTimeZoneDiffLT(uint32_t localSeconds) { return 0; }
int32_t QvfGetTimeZoneDiffUT(uint32_t utcSeconds) { return 0; }
uint32_t QvfGetSecondsFrom1970(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) { return 0; }
uint32_t QvfGetYearBeg(uint16_t year) { return 0; }
QvSibStatus QvfAdjustTime(uint32_t* offset, uint32_t reserved1, uint32_t reserved2, const struct Setup* setup) { return 0; }
// The buffer gets no terminator; preset it to an empty text before reading it as a string.
void QvfPrintTime(char* buffer, uint32_t seconds, uint32_t reserved1, uint32_t reserved2) {}
void QvfPrintTime64(char* buffer, const void* time64 , int32_t universal, uint32_t reserved) {}
void QvfIntervalStart(QvIntervalTimer* timer) {}
// Answers 0 microseconds without reading the timer, so it does not matter that QvfIntervalStart
// leaves start unset.
uint64_t QvfIntervalEnd(QvIntervalTimer* timer, uint32_t reserved) { return 0; }
uint32_t QvfGetSIMDVersion(void) { return 0; }
// The four bytes are left alone, and the 255 that marks a value not found is not written either.
void QvCPUInfo(uint8_t* hyperThreading, uint8_t* logicalPerPhysical, uint8_t* physical, uint8_t* logical) {}
// The null window can go straight to QvfProgressUpdate and QvfCloseMessage, which ignore it.
void* QvfDisplayProgressMessage(void* ownerWindow, const char* text) { return nullptr; }
void QvfProgressUpdate(void* window, uint32_t total, uint32_t current) {}
void QvfCloseMessage(void* window) {}
int32_t QvfUserInterrupt(void) { return 0; }
}
