// A camera record as adding an emulated Ethernet camera leaves it (sync
// objects, the image ring's first slot, capabilities, a parameter block per
// cine with cine 1 of side x side), for the benchmarks that read images from
// one without building a pool.
#pragma once

#include <cstdint>
#include <cstring>

#include "QvFile.h"
#include "core/camera_record.h"
#include "core/record_blocks.h"
#include "params/capabilities.h"
#include "platform/mutex.h"
#include "platform/semaphore.h"
#include "platform/socket.h"
#include "qvcon/params.h"

inline void PrepareEmulatedRecord(uint32_t cn, uint32_t serial, uint32_t model, uint32_t firmware, uint32_t side,
                                  AcquiParams* params) {
    CameraRecord& r = CP[cn];
    std::memset(&r, 0, sizeof r);
    r.hCmdMutex = plat::CreateMutex();
    r.hImageRequestMutex = plat::CreateMutex();
    r.ImgReq.accessMutexQ = plat::CreateMutex();
    r.ImgReq.hImgOrTimeSemaphore = plat::CreateSemaphore(1, 1);
    r.ImgReq.imgReqMutexQ[0] = plat::CreateMutex();
    r.ImgReq.recvTimeOut[0] = 30000;
    r.ComSock = r.DataSock = plat::kInvalidSocket;
    r.CameraKind = kKindEthernet;
    r.Serial = serial;
    r.CamVer = model;
    r.FirmwareVersion = firmware;
    r.pSetup = &DefaultSetup;
    r.pHardAdj = &DefaultHardAdj;
    QvfFillCapabilities(r.CamVer, r.FirmwareVersion, &r.Caps);
    r.Caps.xmax = r.Caps.ymax = 4096;   // a sensor that holds the largest image
    std::memset(params, 0, sizeof(AcquiParams) * kMaxCines);
    SetAt<uint32_t>(&params[1], 0, side);
    SetAt<uint32_t>(&params[1], 4, side);
    r.CineParams = params;
    r.BaseCmdTimeOut = 3000;
    r.DataSpeed = 100000.0;
}
