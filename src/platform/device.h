// Devices named by a path ("\\.\Name..."), as the camera drivers present
// them: open the path, send control requests that complete now or later
// through an event, wait for a result with a bound, cancel, close.
//
// The library never opens a device node. A path is served by the run-time
// library of its driver, loaded as a plugin (platform/module.h):
//
//   path prefix (any case)   library
//   "\\.\Qv10g"              Qv10g.dll  (libQv10g.so)
//   "\\.\Qv1394"             Qv1394.dll (libQv1394.so)
//
// Such a library serves devices through these C entry points (our own names,
// looked up with dlsym when a path is opened):
//
//   int32_t QvDevOpen(const char* path, void** session);
//       0 and a session of the provider's own, or an error number of the
//       original system (2 not found, 5 access denied, 32 in use ...).
//   int32_t QvDevControl(void* session, uint32_t code, const void* in,
//                        uint32_t inBytes, void* out, uint32_t outBytes,
//                        uint32_t* returned, const QvDevCompletion* done);
//       0: done now, *returned bytes were written to out.
//       997 (pending): the provider keeps in, out and done, and later calls
//       done->complete(done->context, done->token, error, bytes) exactly
//       once, from any thread; out stays the caller's until then.
//       Any other value: the request failed at once (an error number).
//   void QvDevCancel(void* session);
//       Completes every pending request of the session (error 995) or makes
//       sure it will be completed soon; may return before that happens.
//   void QvDevClose(void* session);
//       Ends the session; after it returns the provider no longer touches
//       any buffer of the session nor calls its completions.
//
// A read of the device (ReadFile with an overlapped block) is a control
// request of code kDeviceRead: its input is the 8-byte offset of the block
// (u64, low part first), its output the read's buffer.
//
// QvDevCompletion (below) is the only structure shared with providers.
#pragma once

#include <cstdint>

#include "qvcon/types.h"

extern "C" {
struct QvDevCompletion {
    void (*complete)(void* context, uint64_t token, int32_t error, uint32_t bytes);
    void* context;
    uint64_t token;
};
}

namespace plat {

// Error numbers of the device service (the original system's values).
constexpr uint32_t kDevErrorFileNotFound = 2;
constexpr uint32_t kDevErrorInvalidFunction = 1;
constexpr uint32_t kDevErrorInvalidHandle = 6;
constexpr uint32_t kDevErrorInvalidParameter = 87;
constexpr uint32_t kDevErrorProcNotFound = 127;
constexpr uint32_t kDevErrorWaitTimeout = 258;
constexpr uint32_t kDevErrorAborted = 995;
constexpr uint32_t kDevErrorIoIncomplete = 996;
constexpr uint32_t kDevErrorIoPending = 997;

// The control code that carries a read (see the table above).
constexpr uint32_t kDeviceRead = 0x7FFF0001;

struct Device;
using HDEVICE = Device*;

// One control request in flight. The caller owns it and its event (a
// manual-reset event from CreateEvent, or null to wait on the request alone)
// and keeps both, and the output buffer, until the request is done; the
// service resets the event when the request starts and sets it when the
// request completes.
struct DeviceRequest {
    HANDLE event = nullptr;
    // Filled by the service; read them through GetDeviceResult.
    uint64_t id = 0;
    uint32_t error = 0;
    uint32_t bytes = 0;
    bool done = false;
};

// Opens a device path for reading and writing; null on failure with the
// platform's last error set (2 when no library serves the path or the
// library knows no such device, 127 when it lacks an entry point).
HDEVICE OpenDevice(const char* path);

// Sends a control request. true: done at once (*returned, when given, holds
// the output bytes). false with last error 997: pending; the request's event
// is set when it completes. false with any other last error: failed.
bool DeviceControl(HDEVICE device, uint32_t code, const void* in, uint32_t inBytes, void* out, uint32_t outBytes,
                   uint32_t* returned, DeviceRequest* request);

// The result of a request sent with DeviceControl: waits up to timeoutMs
// (0 only looks; kInfinite waits without a bound, which no caller that must
// never hang uses). true: completed without error, *bytes its output bytes.
// false: last error 996 when still pending after the wait, or the request's
// own error (995 when cancelled).
bool GetDeviceResult(HDEVICE device, DeviceRequest* request, uint32_t* bytes, uint32_t timeoutMs);

// Asks the provider to complete every pending request of the device.
bool CancelDevice(HDEVICE device);

// Cancels what is pending, waits up to closeWaitMs for those requests to
// complete, then ends the session. Requests still pending are completed
// with 995 by the service, so no waiter stays blocked and no late
// completion reaches a freed request. Closing null is a no-op.
constexpr uint32_t kDeviceCloseWaitMs = 5000;
bool CloseDevice(HDEVICE device);

}  // namespace plat
