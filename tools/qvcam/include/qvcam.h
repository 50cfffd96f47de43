// The emulated Quorvan camera: a model of the camera's variables and memory,
// a network front end (discovery, command and data channels) and fault
// switches. Tests start one in their own process on a loopback address.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvcam {

struct Config {
    std::string address = "127.0.0.2";   // loopback address the camera binds
    uint16_t commandPort = 0;            // 0: a free port
    uint16_t discoveryPort = 0;          // UDP discovery responder; 0: a free port
    uint16_t attachPort = 0;             // data port of the attach mode; 0: a free port
    uint32_t model = 16001;              // camera version ("info.hwver")
    uint32_t firmware = 700;             // "info.swver"
    uint32_t serial = 21001;
    std::string name = "QvEmu";
    int generation = 16;                 // discovery reply generation: 7 or 16
};

class Camera {
public:
    explicit Camera(Config config);
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    bool Start();                        // binds and serves; false when a port cannot be bound
    void Stop();

    const Config& config() const;
    uint16_t CommandPort() const;
    uint16_t DiscoveryPort() const;
    uint16_t AttachPort() const;

    // Variables, as their value texts on the wire (strings with their quotes).
    void SetVar(const std::string& name, const std::string& valueText);
    std::optional<std::string> GetVar(const std::string& name) const;
    void RemoveVar(const std::string& name);

    // Every request line received on the command channel, in order, without
    // its CR LF (commands from all connections).
    std::vector<std::string> Requests() const;
    void ClearRequests();

    // Fault switches.
    void SetErrorReply(const std::string& commandPrefix, const std::string& reply);  // e.g. "get cam.mode", "ERR: name"
    void ClearErrorReplies();
    void SetSilent(bool silent);                       // read requests, answer nothing
    void SetDiscoverySilent(bool silent);              // ignore "quorvan?"
    void SetSplitReplies(size_t chunkBytes, uint32_t pauseMs);   // 0: whole replies
    void SetRawReply(const std::string& commandPrefix, const std::string& bytes);  // exact bytes instead of the reply
    void SetStaleBytes(const std::string& bytes);      // sent unasked right after the next connection is accepted
    void SetCloseMidReply(const std::string& commandPrefix);    // send half the reply, then close
    void DropConnections();                            // close every open connection now

    // Added switches and their notes. Prefixes match the request line
    // without its CR LF; where several match, the longest wins. Error and
    // raw replies stay until cleared; an error reply gets a CR LF appended
    // unless it already ends with one; a raw reply is sent exactly.
    // SetCloseMidReply("") turns that switch off.
    void ClearRawReplies();
    void ClearFaults();                                // every switch back to normal

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qvcam
