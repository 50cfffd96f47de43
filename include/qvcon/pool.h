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

/* ---- Camera pool and simulated cameras ---- */

/* (Re)builds the pool; progress goes to every camera added. */
QVAPI ErrCode QvCreateCameraPool(ProgressCallback progress);
/* Rebuild requests: 0 at once in the new enumeration mode, else the build. */
QVAPI ErrCode QvNotifyDeviceChangeCB(ProgressCallback progress);
QVAPI ErrCode QvNotifyDeviceChange(void);
QVAPI ErrCode QvSearchForAllCameras(ProgressCallback progress);
/* FireWire bus reset, then a rebuild unless in the new enumeration mode; 0. */
QVAPI ErrCode QvBusReset(void);
QVAPI ErrCode QvNotifyBusReset(void);
/* 0 when the FireWire device count changed or no pool was built yet, 1002 when
 * a device name changed, 1001 when the devices are the same. */
QVAPI ErrCode QvCheckNotification(void);

/* Sets the model of the default simulated camera; -216 (and version 4) for a
 * version clients may not use. */
QVAPI ErrCode QvSetSimulatedCamera(uint32_t camVer, uint32_t cfa);
/* Adds a simulated camera at the next camera number; -258 when the pool
 * already holds 63 cameras, -216 for a version clients may not use. */
QVAPI ErrCode QvAddSimulatedCamera(uint32_t camVer, uint32_t serial);
/* The "Add simulated camera" dialog; 0. */
QVAPI ErrCode QvSimulatedPoolConfig(void);

/* ---- Camera identity, versions and J4 queries ---- */

struct Setup;
struct HardAdj;

/* Every call that takes a CN refuses, once the pool exists, a CN other than
 * 0 at or above the camera count with -292. */
QVAPI ErrCode QvGetCameraCount(uint32_t* count);
/* 1 for a simulated record (also the J4 virtual camera), else 0. */
QVAPI uint32_t QvIsSimulated(uint32_t CN);
/* 1 while the camera is lost or being revived, else 0. */
QVAPI uint32_t QvOffline(uint32_t CN);
/* serial and name (16 bytes) may be null. A network camera that cannot be
 * asked reports its cached name marked with a trailing "*". */
QVAPI ErrCode QvGetCameraID(uint32_t CN, uint32_t* serial, char* name);
/* The lowest CN whose record holds the serial; none: -1 and 109. */
QVAPI ErrCode QvFindCameraNumber(int32_t serial, int32_t* CN);
QVAPI ErrCode QvSetCameraName(uint32_t CN, const char* name);
/* Each output may be null; 100 for a simulated camera. */
QVAPI ErrCode QvGetVersions(uint32_t CN, uint32_t* camVer, uint32_t* firmware, uint32_t* libraryBuild,
                            uint32_t* cfa);
/* selector: 1 camera version, 2 firmware, 3 FPGA ("info.xver"), 4 library
 * build, 5 CFA, 6 kernel, 7 magazine, 8 firmware package ("info.fver"),
 * 9/10 low/high half of the version register (model 2501), 11 sensor id,
 * 12 shutter accessory software (65535 none), 13 streamer CPU version. */
QVAPI ErrCode QvGetVersion(uint32_t CN, int32_t selector, uint32_t* value);
/* text holds 4,096 bytes (4,095 characters and the terminator). */
QVAPI ErrCode QvGetDescription(uint32_t CN, char* text);
QVAPI ErrCode QvSetDescription(uint32_t CN, const char* text);
/* *changed := 1 when the camera's parameters were changed from elsewhere. */
QVAPI ErrCode QvParamsChanged(uint32_t CN, uint32_t* changed);
/* selector 3 writes the camera's slice count of u32 values (at most 17). */
QVAPI ErrCode QvGetJ4Info(uint32_t CN, uint32_t selector, uint32_t* value);
QVAPI uint32_t QvfIsJ4Device(uint32_t CN);
QVAPI uint32_t QvfIsJ4Slice(uint32_t CN);
QVAPI ErrCode QvFindSourceCamera(uint32_t CN, uint32_t* sourceCN);
/* The record's blocks; each output may be null. */
QVAPI ErrCode QvfGetStrPointers(uint32_t CN, struct Setup** setup, struct HardAdj** hardAdj, void** pixOffOrig,
                                uint16_t** pixGainOrig);
/* Lens-mount shutter accessory: *version its software version as BCD
 * (major << 8 | minor), text (may be null) its information lines cut to size. */
QVAPI ErrCode QvfGetVShutterInfo(uint32_t CN, uint32_t* version, char* text, uint32_t size);

QV_END_DECLS

#endif
