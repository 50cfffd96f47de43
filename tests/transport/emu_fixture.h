// Puts emulated cameras into camera records without building a pool: each
// camera runs in this process on its own loopback address, and its record gets
// a connected command socket, the camera's endpoint and a command time-out.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/library_state.h"
#include "platform/mutex.h"
#include "platform/semaphore.h"
#include "platform/socket.h"
#include "core/camera_record.h"
#include "qvcam.h"
#include "transport/command_channel.h"

namespace emu {

inline uint32_t LoopbackIp(const std::string& dotted) {
    sockaddr_in a{};
    plat::ParseAddress(dotted.c_str(), &a);
    return ntohl(a.sin_addr.s_addr);
}

// A command connection to the emulated camera; kInvalidSocket on failure.
inline plat::Socket ConnectTo(const qvcam::Camera& cam) {
    plat::Socket s = plat::TcpSocket();
    if (s == plat::kInvalidSocket) return s;
    const sockaddr_in peer = plat::MakeAddress(LoopbackIp(cam.config().address), cam.CommandPort());
    if (!plat::ConnectTimeout(s, peer, 2000)) {
        plat::CloseSocket(s);
        return plat::kInvalidSocket;
    }
    plat::SetNoDelay(s, true);
    return s;
}

// Gives a record the objects registration would have made for it.
inline void EnsureSyncObjects(CameraRecord& r) {
    if (!r.hCmdMutex) r.hCmdMutex = plat::CreateMutex();
    if (!r.hImageRequestMutex) r.hImageRequestMutex = plat::CreateMutex();
    if (!r.ImgReq.accessMutexQ) r.ImgReq.accessMutexQ = plat::CreateMutex();
    if (!r.ImgReq.hImgOrTimeSemaphore) r.ImgReq.hImgOrTimeSemaphore = plat::CreateSemaphore(1, 1);
}

// Clears a record to the state a fresh pool slot has, keeping its sync objects.
inline void ResetRecord(uint32_t cn) {
    CameraRecord& r = CP[cn];
    HANDLE cmd = r.hCmdMutex, img = r.hImageRequestMutex;
    ImgReqQueue q = r.ImgReq;
    std::memset(&r, 0, sizeof r);
    r.hCmdMutex = cmd;
    r.hImageRequestMutex = img;
    r.ImgReq = q;
    r.ComSock = plat::kInvalidSocket;
    r.DataSock = plat::kInvalidSocket;
    EnsureSyncObjects(r);
}

// Fixture base: start cameras with Start(), put them into records with Attach().
class EmuTest : public ::testing::Test {
protected:
    qvcam::Camera& StartCamera(const std::string& address, uint32_t serial = 21001, uint32_t model = 16001) {
        qvcam::Config c;
        c.address = address;
        c.serial = serial;
        c.model = model;
        cams_.push_back(std::make_unique<qvcam::Camera>(c));
        if (!cams_.back()->Start()) ADD_FAILURE() << "emulated camera did not start on " << address;
        return *cams_.back();
    }

    // Record cn becomes an Ethernet camera connected to cam.
    void Attach(uint32_t cn, qvcam::Camera& cam, uint32_t baseTimeOutMs = 3000) {
        ResetRecord(cn);
        CameraRecord& r = CP[cn];
        r.CameraKind = kKindEthernet;
        r.Serial = cam.config().serial;
        r.CamVer = cam.config().model;
        r.CamIpAddr = plat::MakeAddress(LoopbackIp(cam.config().address), cam.CommandPort());
        r.BaseCmdTimeOut = baseTimeOutMs;
        r.DataSpeed = 100000.0;
        r.ComSock = ConnectTo(cam);
        ASSERT_NE(r.ComSock, plat::kInvalidSocket) << "no connection to " << cam.config().address;
        used_.push_back(cn);
        RecountCameras();
    }

    void SetUp() override {
        EnumThreadID.store(0);
        PoolValid = 0;
    }

    void TearDown() override {
        for (uint32_t cn : used_) {
            CloseCameraSockets(cn);
            ResetRecord(cn);
        }
        RecountCameras();
        for (auto& c : cams_) c->Stop();
        EnumThreadID.store(0);
    }

    std::vector<std::unique_ptr<qvcam::Camera>> cams_;
    std::vector<uint32_t> used_;
};

}  // namespace emu
