/* QvCon interface: pool. */
#ifndef QVCON_POOL_H
#define QVCON_POOL_H

#include "qvcon/types.h"

QV_BEGIN_DECLS

/* ---- Network discovery, visibility lists, camera dictionary ---- */

#define QV_MAX_IP_CAMERAS 63

/* Identity of one network camera: what QvGetAllIpCameras reports and what the
 * camera dictionary remembers for an address. */
typedef struct CameraIDInfo {
    uint32_t address;   /* IPv4, network byte order */
    uint32_t serial;
    char name[256];
    char model[244];
    uint32_t maxcines;
    uint32_t cfa;
    uint32_t hwver;     /* camera version */
} CameraIDInfo;

/* The two lists of camera addresses (host byte order, at most 63 each):
 * "VisibleCameras" (connect only to these) and "IgnoredCameras" (never connect
 * to these). count and list may be null; list has room for 63. */
QVAPI ErrCode QvGetVisibleIp(uint32_t* count, uint32_t* list);
QVAPI ErrCode QvGetIgnoredIp(uint32_t* count, uint32_t* list);
/* 0 does nothing; -258 when the list already holds 63. */
QVAPI ErrCode QvAddVisibleIp(uint32_t address);
QVAPI ErrCode QvAddIgnoredIp(uint32_t address);
/* Removes every occurrence. */
QVAPI ErrCode QvRemoveVisibleIp(uint32_t address);
QVAPI ErrCode QvRemoveIgnoredIp(uint32_t address);
/* Empties both lists. */
QVAPI ErrCode QvMakeAllIpVisible(void);
/* Nonzero: the visible list is kept but disregarded. */
QVAPI ErrCode QvDisableVisible(uint32_t disable);
QVAPI uint32_t QvIsVisibleDisabled(void);

/* Discovers every answering camera, reads its identity over the command port
 * and stores it in the dictionary. records has room for 63. */
QVAPI ErrCode QvGetAllIpCameras(uint32_t* count, CameraIDInfo* records);
/* Fills the record whose address is set from the camera dictionary. */
QVAPI ErrCode QvFillIDInfo(CameraIDInfo* info);
/* *changed := 1 when the pool's network cameras differ from what answers now. */
QVAPI ErrCode QvCheckCameraPool(uint32_t* changed);

/* One echo request to host; *elapsed (may be null) the reply time in ms, or
 * 0x7fffffff when none came within timeoutMs. Always 0. */
QVAPI ErrCode QvfPing(const char* host, uint32_t timeoutMs, uint32_t* elapsed);
/* Runs the command line as a new process and returns its exit code. */
QVAPI int32_t QvfExecWaitEnd(const char* commandLine);

QV_END_DECLS

#endif
