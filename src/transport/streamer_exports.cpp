// The exported pass-throughs to the streamer library: each looks its target
// up at every call (the library may lack some of them) and hands arguments
// and answer through untouched.
#include "QvStreamerApi.h"
#include "core/status_codes.h"
#include "qvcon/streamer.h"
#include "transport/streamer_bridge.h"

namespace {

// Fn has to be spelled out by the caller, since a bare name says nothing of the signature; Args
// are deduced from the call and passed by value, so a pointer travels as a pointer and is never
// dereferenced here. The call through fn still makes the compiler check the number and types of
// the arguments against Fn.
template <typename Fn, typename... Args>
ErrCode Forward(const char* name, Args... args) {
    // Null covers two cases, library not loaded and name not found, and both end in the same
    // status; QvStreamer_DllIsLoaded tells them apart.
    const auto fn = reinterpret_cast<Fn>(StreamerProc(name));
    return fn ? fn(args...) : qv::kDllFunctionMissing;
}

}  // namespace

// Builds the function type and the lookup string from one token, so the two cannot drift apart:
// GetXmlFile gives QvStreamerGetXmlFileFn and "QvStreamerGetXmlFile". The looked-up name has no
// underscore, unlike the export. A wrong token fails to compile only if no such type exists; the
// string itself is tested at run time.
#define QV_STREAMER_FORWARD(name, ...) Forward<QvStreamer##name##Fn>("QvStreamer" #name, __VA_ARGS__)

QVAPI ErrCode QvStreamer_GetMeasuredFramerate(int32_t camera, void* rate) {
    return QV_STREAMER_FORWARD(GetMeasuredFramerate, camera, rate);
}
QVAPI ErrCode QvStreamer_GetIrigCameraTime(int32_t camera, void* time) {
    return QV_STREAMER_FORWARD(GetIrigCameraTime, camera, time);
}
QVAPI ErrCode QvStreamer_GetLocalCameraTime(int32_t camera, void* time, int32_t flags) {
    return QV_STREAMER_FORWARD(GetLocalCameraTime, camera, time, flags);
}
// EraseDvrFiles, EraseDvrFile and EraseDvr differ by a few letters, and the first and last take
// the same arguments, so check the macro's token against the export when editing.
QVAPI ErrCode QvStreamer_EraseDvrFiles(int32_t camera, int32_t drive) {
    return QV_STREAMER_FORWARD(EraseDvrFiles, camera, drive);
}
QVAPI ErrCode QvStreamer_EraseDvrFile(int32_t camera, void* fileName) {
    return QV_STREAMER_FORWARD(EraseDvrFile, camera, fileName);
}
QVAPI ErrCode QvStreamer_EraseDvr(int32_t camera, int32_t drive) { return QV_STREAMER_FORWARD(EraseDvr, camera, drive); }
QVAPI ErrCode QvStreamer_DvrFileSize(int32_t camera, void* fileName, void* size) {
    return QV_STREAMER_FORWARD(DvrFileSize, camera, fileName, size);
}
// The four result pointers are all void*, so the compiler cannot notice two of them swapped; keep
// their order.
QVAPI ErrCode QvStreamer_DvrFileList(int32_t camera, int32_t drive, void* names, void* sizes, void* times,
                                     void* count) {
    return QV_STREAMER_FORWARD(DvrFileList, camera, drive, names, sizes, times, count);
}
QVAPI ErrCode QvStreamer_CameraDvrInfo(int32_t camera, int32_t drive, void* info) {
    return QV_STREAMER_FORWARD(CameraDvrInfo, camera, drive, info);
}
QVAPI ErrCode QvStreamer_DvrInfo(int32_t camera, void* info) { return QV_STREAMER_FORWARD(DvrInfo, camera, info); }
QVAPI ErrCode QvStreamer_FormatDrive(int32_t camera, int32_t drive, int32_t fileSystem, int32_t quick) {
    return QV_STREAMER_FORWARD(FormatDrive, camera, drive, fileSystem, quick);
}
QVAPI ErrCode QvStreamer_ClearDvrSynchronization(int32_t camera, int32_t drive, int32_t flags) {
    return QV_STREAMER_FORWARD(ClearDvrSynchronization, camera, drive, flags);
}
// Here the camera is a pointer, not a number as in the other exports.
QVAPI ErrCode QvStreamer_IsDvrControlDisabled(void* camera, void* disabled) {
    return QV_STREAMER_FORWARD(IsDvrControlDisabled, camera, disabled);
}
QVAPI ErrCode QvStreamer_GetRegisterSettings(int32_t camera, void* settings, void* size) {
    return QV_STREAMER_FORWARD(GetRegisterSettings, camera, settings, size);
}
QVAPI ErrCode QvStreamer_GetXmlFile(int32_t camera, void* fileName) {
    return QV_STREAMER_FORWARD(GetXmlFile, camera, fileName);
}
QVAPI ErrCode QvStreamer_SetQvfwVersion(int32_t camera, int32_t version) {
    return QV_STREAMER_FORWARD(SetQvfwVersion, camera, version);
}
QVAPI ErrCode QvStreamer_WriteCxpRegister(int32_t camera, int32_t address, int32_t value) {
    return QV_STREAMER_FORWARD(WriteCxpRegister, camera, address, value);
}
QVAPI ErrCode QvStreamer_ReadCxpRegister(int32_t camera, int32_t address, void* value) {
    return QV_STREAMER_FORWARD(ReadCxpRegister, camera, address, value);
}
QVAPI ErrCode QvStreamer_WriteSerialPort(int32_t camera, void* data, int32_t length) {
    return QV_STREAMER_FORWARD(WriteSerialPort, camera, data, length);
}
// timeOutMs is only handed on; no wait or retry is added at this level.
QVAPI ErrCode QvStreamer_ReadSerialPort(int32_t camera, void* data, int32_t size, void* length, int32_t timeOutMs,
                                        int32_t terminator) {
    return QV_STREAMER_FORWARD(ReadSerialPort, camera, data, size, length, timeOutMs, terminator);
}
QVAPI ErrCode QvStreamer_DoLoadFPGA(int32_t camera, void* fileName) {
    return QV_STREAMER_FORWARD(DoLoadFPGA, camera, fileName);
}
QVAPI ErrCode QvStreamer_DoLoadCPU(int32_t camera, void* fileName) {
    return QV_STREAMER_FORWARD(DoLoadCPU, camera, fileName);
}

// Answers 1 or 0 as a yes or no, not as a status: 0 means not loaded, although it is success
// elsewhere. Asking never triggers a load.
QVAPI ErrCode QvStreamer_DllIsLoaded(void) { return StreamerLoaded() ? 1 : 0; }
