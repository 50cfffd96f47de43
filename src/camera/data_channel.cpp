// The command and data connections of a network camera.
#include "camera/data_channel.h"

#include <arpa/inet.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "diag/debug_log.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "core/camera_record.h"
#include "camera/discovery.h"
#include "camera/mute_cameras.h"
#include "qvcon/params.h"
#include "transport/camera_vars.h"
#include "transport/command_channel.h"
#include "transport/cmd_timeouts.h"

namespace {

// The features text arrives quoted; it is kept whole (up to 1,023 characters).
constexpr uint32_t kFeaturesReplyMax = 2048;

struct Dotted {
    char text[16];
};
Dotted DottedOf(const sockaddr_in& a) {
    Dotted d;
    const uint32_t ip = ntohl(a.sin_addr.s_addr);
    std::snprintf(d.text, sizeof d.text, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255);
    return d;
}

void LogAdding(const CameraRecord& r) {
    const uint32_t cam = ntohl(r.CamIpAddr.sin_addr.s_addr), loc = ntohl(r.LocalIP.sin_addr.s_addr);
    Debprintf("\nAdding IP camera: %d.%d.%d.%d, local address: %d.%d.%d.%d", cam >> 24, (cam >> 16) & 255,
              (cam >> 8) & 255, cam & 255, loc >> 24, (loc >> 16) & 255, (loc >> 8) & 255, loc & 255);
}

// A connect waits as long as a command of a newly connected camera would.
uint32_t ConnectBoundMs() {
    const double ms = kNewCameraCmdTimeOutMs * ComTOCoeff();
    return ms >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(std::llround(ms));
}

// "info.features" whole: the text between the first and the last double
// quote of the value. Empty when the read fails.
ErrCode ReadFeatures(uint32_t cn, char* out, size_t outSize) {
    out[0] = 0;
    char reply[kFeaturesReplyMax];
    reply[0] = 0;
    const ErrCode status = ReadText(cn, reply, sizeof reply, "info.features");
    if (status != 0) return status;
    const std::string_view value(reply, strnlen(reply, sizeof reply));
    const size_t q1 = value.find('"');
    const size_t q2 = value.rfind('"');
    if (q1 == std::string_view::npos || q2 == q1) return status;
    size_t n = q2 - q1 - 1;
    if (n > outSize - 1) n = outSize - 1;
    if (n > kFeaturesTextMax) n = kFeaturesTextMax;
    std::memcpy(out, value.data() + q1 + 1, n);
    out[n] = 0;
    return status;
}

void CloseIfSet(plat::Socket& s) {
    if (SocketIsSet(s)) plat::CloseSocket(s);
    s = plat::kInvalidSocket;
}

// The camera connects back to the listening socket; only a connection from
// the camera's own address is taken, and only within the bound.
plat::Socket AcceptCamera(plat::Socket listener, uint32_t cameraIp, uint32_t boundMs, int* error) {
    const uint64_t start = plat::GetTickCount64();
    for (;;) {
        const uint64_t spent = plat::GetTickCount64() - start;
        if (spent >= boundMs) {
            *error = plat::kWsaeTimedOut;
            return plat::kInvalidSocket;
        }
        sockaddr_in peer{};
        plat::Socket s = plat::AcceptTimeout(listener, &peer, static_cast<uint32_t>(boundMs - spent));
        if (s == plat::kInvalidSocket) {
            *error = plat::WsaLastError();
            return s;
        }
        if (ntohl(peer.sin_addr.s_addr) == cameraIp) return s;
        if (DebOn(2)) Debprintf("\nData connection from %s refused: not the camera", DottedOf(peer).text);
        plat::CloseSocket(s);
    }
}

}  // namespace

ErrCode CreateCameraSockets(uint32_t cn, uint32_t* camVerOut) {
    if (camVerOut) *camVerOut = 0;
    if (cn >= kMaxCameras) return qv::kBadCameraNumber;
    CameraRecord& r = CP[cn];
    // A record reconnected after a lost connection or a failed revival may
    // still hold what that left open.
    if (SocketIsSet(r.ComSock) || SocketIsSet(r.DataSock)) CloseCameraSockets(cn);
    const bool reviving = r.Offline && !r.OfflinePlaceholder;
    // Whether the record is kept on failure is decided here: an exchange
    // below that times out marks the camera lost (Offline) on the way, and a
    // camera that was never in the pool must not stay behind as a lost one.
    const bool keptOffline = r.Offline != 0;
    const uint32_t cameraIp = ntohl(r.CamIpAddr.sin_addr.s_addr);

    // Every failure leaves nothing open; a camera that is not being kept as
    // offline becomes a free record again.
    plat::Socket listener = plat::kInvalidSocket;
    auto fail = [&](ErrCode status) {
        CloseIfSet(listener);
        CloseCameraSockets(cn);
        r.ComSock = plat::kInvalidSocket;
        r.DataSock = plat::kInvalidSocket;
        if (!keptOffline) {
            r.CameraKind = kKindSimulated;
            r.Offline = 0;
        }
        return LogErr(status, "CreateCameraSockets");
    };

    // A camera that let a command time out in this build or pass would only
    // cost another time-out.
    if (IsMuteCamera(cameraIp)) return fail(qv::kCmdTimeout);
    const auto muteOn = [&](ErrCode status) {
        if (status == qv::kCmdTimeout) NoteMuteCamera(cameraIp);
        return status;
    };

    // 1. The command connection.
    plat::Socket com = plat::TcpSocket();
    if (com == plat::kInvalidSocket) return fail(-plat::WsaLastError());
    if (!plat::ConnectTimeout(com, r.CamIpAddr, ConnectBoundMs())) {
        const int error = plat::WsaLastError();
        if (DebOn(2))
            Debprintf("\nConnect returned error, this camera will not be added to the camera pool except if member "
                      "of Visible list when it will be added as Offline");
        plat::CloseSocket(com);
        // A connection that never comes costs as much as a command that is
        // never answered.
        if (error == 0 || error == plat::kWsaeTimedOut) NoteMuteCamera(cameraIp);
        return fail(-(error ? error : plat::kWsaeTimedOut));
    }
    plat::SetNoDelay(com, true);
    r.ComSock = com;
    r.DataSock = plat::kInvalidSocket;

    // 2. The local end of the link.
    plat::LocalAddress(com, &r.LocalIP);
    if (DebOn(2)) LogAdding(r);

    // 3. A revived camera keeps the time-outs it had.
    if (!reviving) {
        r.BaseCmdTimeOut = kNewCameraCmdTimeOutMs;
        r.DataSpeed = kNewCameraDataSpeed;
    }

    // 4. How the camera wants its data connection.
    ErrCode status = 0;
    // A camera that does not know the variable has no features; one that
    // does not answer at all is not asked anything more.
    const ErrCode features = muteOn(ReadFeatures(cn, r.Features, sizeof r.Features));
    if (features == qv::kCmdTimeout) return fail(features);
    if (features != 0) r.Features[0] = 0;
    const bool attach = std::strstr(r.Features, "attach") != nullptr;

    if (attach) {
        // 5. The library connects to the camera's data port and names its own port.
        plat::Socket data = plat::TcpSocket();
        if (data == plat::kInvalidSocket) return fail(-plat::WsaLastError());
        const sockaddr_in dataPeer = plat::MakeAddress(cameraIp, AttachPort());
        if (!plat::ConnectTimeout(data, dataPeer, ConnectBoundMs())) {
            const int error = plat::WsaLastError();
            plat::CloseSocket(data);
            return fail(-(error ? error : plat::kWsaeTimedOut));
        }
        r.DataSock = data;
        sockaddr_in local{};
        plat::LocalAddress(data, &local);
        r.LocalIP = local;
        r.PortD = ntohs(local.sin_port);
        char command[48];
        std::snprintf(command, sizeof command, "attach {port: %u}", static_cast<unsigned>(r.PortD));
        Merge(status, muteOn(WriteCommand(cn, command)));
    } else {
        // 6. A listening socket on the command link's local address.
        listener = plat::TcpSocket();
        if (listener == plat::kInvalidSocket) return fail(-plat::WsaLastError());
        sockaddr_in local = plat::MakeAddress(ntohl(r.LocalIP.sin_addr.s_addr), 0);
        sockaddr_in bound{};
        if (!plat::Bind(listener, local) || !plat::Listen(listener, 1) || !plat::LocalAddress(listener, &bound))
            return fail(-plat::WsaLastError());
        r.PortD = ntohs(bound.sin_port);
    }

    // 7. Only a camera of a known model joins the pool.
    int32_t hwver = 0;
    Merge(status, muteOn(ReadInt(cn, &hwver, "info.hwver")));
    if (status < 0) {
        if (DebOn(2)) Debprintf("\nError:%d occured, this camera will not be added to the camera pool", status);
        return fail(status);
    }
    if (!QvfIsKnownCamera(static_cast<uint32_t>(hwver))) {
        if (DebOn(2))
            Debprintf("\nCamera version: %d is not supported in this software, this camera will not be added to the "
                      "camera pool",
                      hwver);
        return fail(qv::kUnknownCameraVersion);
    }

    // 8. Startdata: the camera connects back to the listening socket. (An
    // attached camera keeps the command port it announced.)
    if (!attach) {
        char command[48];
        std::snprintf(command, sizeof command, "startdata {port: %u}", static_cast<unsigned>(r.PortD));
        const ErrCode sent = muteOn(WriteCommand(cn, command));
        if (sent != 0) status = sent;
        if (sent < 0) return fail(sent);
        if (DebOn(2)) Debprintf("\nNext function call is accept(); some firewalls may cause a hang up");
        int error = 0;
        plat::Socket data = AcceptCamera(listener, cameraIp, CommandTimeOut(cn), &error);
        CloseIfSet(listener);
        if (data == plat::kInvalidSocket) return fail(-(error ? error : plat::kWsaeTimedOut));
        r.DataSock = data;
    }

    if (DebOn(2))
        Debprintf("\nCommand socket %d, data socket %d, hRetAcc %d", r.ComSock, r.DataSock, r.DataSock);
    if (camVerOut) *camVerOut = static_cast<uint32_t>(hwver);
    return status;
}
