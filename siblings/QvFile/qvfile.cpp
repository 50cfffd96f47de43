// QvFile stand-in: every service links; bodies are filled in file by file.
#include "QvFile.h"

extern "C" {
// These unmangled names are also defined in cine_handles.cpp and file_system.cpp, so linking
// either one together with this file gives duplicate definitions.
QvSibStatus QvStartQvFileInternal(void) { return 0; }
QvSibStatus QvStopQvFileInternal(void) { return 0; }
// Answers 0, the success status, without writing *handle: the caller's variable keeps its earlier
// value.
QvSibStatus QvfNewCineLive(QvCineHandle* handle, uint32_t cn, uint32_t refresh) { return 0; }
QvSibStatus QvfNewCineGetImageOld(QvCineHandle* handle, const struct Setup* setup, const void* header40, uint32_t cn, int32_t cine) { return 0; }
QvSibStatus QvDestroyCine(QvCineHandle handle) { return 0; }
QvSibStatus QvfDestroyCine(QvCineHandle handle) { return 0; }
// The status is 0 but out stays untouched, so it holds only what the caller put there.
QvSibStatus QvGetCineInfo(QvCineHandle handle, uint32_t item, void* out) { return 0; }
QvSibStatus QvSetCineInfo(QvCineHandle handle, uint32_t item, const void* value) { return 0; }
QvSibStatus QvGetCineImage(QvCineHandle handle, int32_t image, void* buffer, uint32_t size, void* header40) { return 0; }
QvSibStatus QvfUpdateCineRealBppChanged(QvCineHandle handle) { return 0; }
// Unlike the status calls above, 0 here means that no folder was made.
int32_t QvfMakeDirectory(const char* path) { return 0; }
int32_t QvfGetSpecialFolder(char* buffer, int32_t folderId) { return 0; }
int32_t QvfGetPathSpace(const char* root, void* reserved1, void* reserved2, uint32_t* capacityMB, uint32_t* freeMB, uint32_t* cluster) { return 0; }
int32_t QvfGetDirectXVersionViaDxDiag(uint32_t* major, uint32_t* minor, char* letter) { return 0; }
// The pointer is dropped, not stored.
void QvfSetFileLVCallback(QvFileProgressFunc function) {}
}
