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

// --- camera level -----------------------------------------------------------
ErrCode WriteCmdGRTimeOut(uint32_t cn, char* buffer /*20,000 bytes*/, uint32_t timeoutMs);
ErrCode WriteCmdGR(uint32_t cn, char* buffer);
ErrCode WriteLongCmd(uint32_t cn, const char* command, char* response, uint32_t responseSize);
ErrCode WriteCmdGetConsole_5(uint32_t cn, char* buffer);
ErrCode WriteCommand(uint32_t cn, const char* command);
ErrCode WriteCommandTimeOut(uint32_t cn, const char* command, uint32_t timeoutMs);
// Bytes received on the camera's data socket.
int64_t DataRecvl(uint32_t cn, void* buffer, uint64_t length, uint32_t timeoutMs);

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
