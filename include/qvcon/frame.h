/* QvCon interface: frame (registration, status texts, waits, progress, reports). */
#ifndef QVCON_FRAME_H
#define QVCON_FRAME_H

#include "qvcon/types.h"

QV_BEGIN_DECLS

/* ---- Client registration ----
 * pStgPathStore names the repository folder (settings files, log, reports);
 * callerVersion is the interface version the client was built with. Only the
 * first registration starts the library, only the last unregistration stops
 * it; the result is the worst status of all start-up steps. */
QVAPI ErrCode QvRegisterClientEx(HWND window, const char* pStgPathStore, ProgressCallback progress,
                                 uint32_t callerVersion);
QVAPI ErrCode QvRegisterClientCB(HWND window, const char* pStgPathStore, ProgressCallback progress);
QVAPI ErrCode QvRegisterClient(HWND window, const char* pStgPathStore);
QVAPI ErrCode QvLVRegisterClientEx(const char* pStgPathStore, ProgressCallback progress, uint32_t callerVersion);
QVAPI ErrCode QvUnregisterClient(HWND window);
QVAPI ErrCode QvLVUnregisterClient(void);

/* Pool-update period in ms; 0 stops the pool-update thread. Returns 0. */
QVAPI ErrCode QvConfigPoolUpdate(uint32_t period);
/* Replaces the library's option word. Returns 0. */
QVAPI ErrCode QvEnableMessages(uint32_t value);
QVAPI ErrCode QvfTransferDebInfo(uint32_t CN, const uint64_t* value);
/* The registered client window, or the hidden window made for it. */
QVAPI HWND QvfGetAnOwner(void);

/* ---- Status texts ----
 * text must hold 256 bytes; the library never writes more. Returns 0, or
 * 101 for a code without a text ("Unknown error code: %d"). */
QVAPI ErrCode QvGetErrorMessage(ErrCode code, char* text);
/* The camera's last error reply (256 bytes), emptied once read. */
QVAPI ErrCode QvGetCameraErrMsg(uint32_t CN, char* text);

/* ---- Logged waits ----
 * Time-out 0xFFFFFFFF waits without limit. Mutex: 0, -5001 abandoned (the
 * caller now owns it), -5002 time-out, -5003 failed; release 0 or -5004.
 * Semaphore: 0, -5009, -5010, -5011; release 0 or -5012. */
QVAPI ErrCode QvfAcquireMutex(HANDLE mutex, uint32_t timeoutMs);
QVAPI ErrCode QvfReleaseMutex(HANDLE mutex);
QVAPI ErrCode QvfWaitSemaphore(HANDLE semaphore, uint32_t timeoutMs);
QVAPI ErrCode QvfReleaseSemaphore(HANDLE semaphore, int32_t count, int32_t* previousCount);

/* ---- Progress slots ----
 * Sets the continue flag (0 asks the next slot report to stop) and reads the
 * last percentage of slot 0..15. A slot above 15 returns 114. */
QVAPI ErrCode QvLVProgress(uint32_t slot, uint32_t* percent, uint32_t continueValue);

/* ---- Reports ---- */
/* One line per camera into buffer (size bytes, terminated); -200 for a null
 * buffer. */
QVAPI ErrCode QvfCamerasReport(char* buffer, uint32_t size);
/* Appends the camera's own log ("tail", up to 1 MiB) to the file at path, or
 * to the library's log when path names it; 121 for cameras without it. */
QVAPI ErrCode QvSaveCameraLog(uint32_t CN, const char* path);
/* Logs the camera's trace and its own log (a failed transfer calls it); 121
 * for simulated and older cameras. */
QVAPI ErrCode QvfGetTraceDump(uint32_t CN);
/* Writes "QvReport.txt" in the repository folder and starts the viewer named
 * by QVCON_VIEWER on it (nothing is shown without it); -2014 when the file
 * cannot be written. clientModule: a handle of the client's executable or 0. */
QVAPI ErrCode QvfReport(HMODULE clientModule);
/* Report pieces, cut to size - 1 characters and terminated. The system's
 * version text is empty where the system gives no version record. */
QVAPI ErrCode QvfWindowsVersionInfo(char* buffer, uint32_t size);
QVAPI void QvfDirectXReport(char* buffer, uint32_t size);
/* One module line for the library loaded under moduleName ("QvInt.dll"), or
 * for the module of the handle when the name is null. */
QVAPI ErrCode QvfReportDll(char* buffer, uint32_t size, const char* moduleName, HMODULE module);
/* The processor's SIMD line; buffer of at least 96 bytes. */
QVAPI void QvfProcessorSIMDText(char* buffer);

QV_END_DECLS

#endif
