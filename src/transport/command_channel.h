// The text command channel of network cameras: request framing, response
// recognition, time-outs, error replies, the lost-camera rule, and the data
// socket receive.
#pragma once

#include <cstdint>

#include "core/status_codes.h"
#include "platform/socket.h"

// Codes of the command channel (CommandResult).
constexpr uint32_t kCmdBufferSize = 20000;  // the normal exchange's caller buffer
constexpr uint32_t kNoCamera = 0xFFFFFFFFu; // bare socket, no record

// --- socket level -----------------------------------------------------------
// Sends everything within max(length / 100, 6000) ms; returns the bytes sent.
long SendBuffer(plat::Socket s, const void* data, uint64_t length);
// Receives `length` bytes on each of `count` sockets; returns the total.
int64_t multirecvl(uint32_t count, const plat::Socket* sockets, void* const* buffers,
                   uint64_t length, uint32_t timeoutMs);
// Discards pending bytes until the socket stays quiet for quietMs.
void FlushSocket(plat::Socket s, uint32_t quietMs);
// One response into buffer (size bytes); 0, -285 or minus a Winsock error.
ErrCode GetResponseSock(plat::Socket s, char* buffer, uint32_t size, uint32_t timeoutMs);
// The console form: ends on CR LF or LF CR, fixed 19,990-character cap.
ErrCode GetResponseSockConsole_5(plat::Socket s, char* buffer, uint32_t timeoutMs);
// Maps a response to its CommandResult.
ErrCode CheckResponseErr(const char* text);

// One exchange on a socket: buffer (20,000 bytes) holds the command on entry and
// the response on return. cn is kNoCamera for a bare socket. A command that
// does not fit the 1,023-character request (with its CR LF) is refused with
// 114 and nothing is sent.
ErrCode WriteCmdGRTimeOutSock(plat::Socket s, char* buffer, uint32_t timeoutMs, uint32_t cn);
ErrCode WriteCmdGRSock(plat::Socket s, char* buffer);
// Bare-socket readers used while discovering cameras.
ErrCode ReadTextSock(plat::Socket s, char* out, uint32_t outSize, const char* name);
ErrCode ReadIntSock(plat::Socket s, int32_t* out, const char* name);
ErrCode ReadStringSock(plat::Socket s, char* out, uint32_t outSize, const char* name);

// --- camera level -----------------------------------------------------------
ErrCode WriteCmdGRTimeOut(uint32_t cn, char* buffer /*20,000 bytes*/, uint32_t timeoutMs);
ErrCode WriteCmdGR(uint32_t cn, char* buffer);
ErrCode WriteLongCmd(uint32_t cn, const char* command, char* response, uint32_t responseSize);
ErrCode WriteCmdGetConsole_5(uint32_t cn, char* buffer);
ErrCode WriteCommand(uint32_t cn, const char* command);
ErrCode WriteCommandTimeOut(uint32_t cn, const char* command, uint32_t timeoutMs);
// Bytes received on the camera's data socket.
int64_t DataRecvl(uint32_t cn, void* buffer, uint64_t length, uint32_t timeoutMs);

// --- time-outs --------------------------------------------------------------
uint32_t CommandTimeOut(uint32_t cn);             // BaseCmdTimeOut x ComTOCoeff
uint32_t DataTimeOut(uint32_t cn, uint64_t bytes);
uint32_t AdjustCmdTimeOut(uint32_t cn, uint32_t t);
uint32_t FullFrameTimeOut(uint32_t cn);
// The registry coefficients, read once per process.
double ComTOCoeff();
double DataSpCoeff();

// Tests change the registry coefficients between cases: forget the cached ones.
void ResetTimeOutCoefficientsForTest();

// --- lost cameras and their sockets ----------------------------------------
// Marks a network camera lost (Offline); closes its sockets when closeSockets
// is set. Records of other kinds are left alone.
void MarkCameraLost(uint32_t cn, bool closeSockets);
// Shuts both sockets down, then closes them safely: the command socket under
// the command mutex, the data socket once no data receive is using it. Returns
// 0, or minus the Winsock error of a close that failed.
ErrCode CloseCameraSockets(uint32_t cn);
// A data receive that reads the camera's data socket outside DataRecvl brackets
// it with these, so a concurrent close waits for it to finish (kInvalidSocket:
// no socket, but ReleaseDataSock is still due).
plat::Socket AcquireDataSock(uint32_t cn);
void ReleaseDataSock(uint32_t cn);
