// The emulated Quorvan camera: a model of the camera's variables and memory,
// a network front end (discovery, command and data channels) and fault
// switches. Tests start one in their own process on a loopback address.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvcam {

// Image faults (SetImageFault), applied to every "img" transfer until reset:
//   Short      the data socket carries param fewer bytes (0: half the image), then nothing
//   Cut        half the bytes, then the data connection is closed
//   WrongSize  the "OK!" reply states one row more than the pixels sent
//   Stall      half the bytes, a pause of param ms, then the rest
enum class ImageFault { None, Short, Cut, WrongSize, Stall };

// Flash faults (SetFlashFault), until reset:
//   ShortRead  "rdset" returns one byte less than asked
//   BadReply   "rdset" answers "Failed" instead of "Ok"
//   WriteError "wrset" answers "ERR: flash write" and stores nothing
enum class FlashFault { None, ShortRead, BadReply, WriteError };

// Image pattern. Pixel (row r from the top, column c) of image number i:
//   v = uint32(i * 7 + r * 3 + c)   (32-bit unsigned arithmetic, so negative
//                                    image numbers wrap)
// sent as v & 0xFF for "8", v & (2^b - 1) for "16" with b the cine's
// "c%d.cam.membpp" (shifted left by 16 - b for the left-aligned "P16"
// form), v & 0x3FF as the P10 code and v & 0xFFF as the P12L code. The
// raw mark 'R' changes nothing (the emulator does not calibrate). Rows go
// top row first; 16-bit pixels little-endian; P10 packs four codes into
// five bytes and P12L two codes into three, most significant bit first.
// With ", head: h" the image is the quarter of the whole image at
// rows (h >> 1) * H/2 and columns (h & 1) * W/2, and r, c count in the
// whole image.
// The units of a J4 system (models 31, 32 and 13) add their serial
// ("info.serial") to v before it is cut, so that each slice's images differ.

// One request of the log and its number in the order of every request that
// any emulated camera of the process received (RequestLog).
struct LoggedRequest {
    uint64_t number;
    std::string line;
};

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
    uint32_t storedImages = 1000;        // images of the cine stored in partition 1 (0: none stored)
    uint32_t restartMs = 1000;           // silence after a sensor-mode change ("iload") restarts the camera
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
    void SetImageFault(ImageFault fault, uint32_t param = 0);
    void SetFlashFault(FlashFault fault);
    void MarkNotClean();                               // every open connection's next "clean" answers "ERR: not clean"
    // Reply keys: by default a read names the variable by its last
    // component ("get c1.state" -> "state : ...", "get info.hwver" ->
    // "hwver : 16001"); true names it in full ("info.hwver : 16001").
    void SetFullNameReplies(bool full);
    bool Restarting() const;                           // inside the silence after a sensor-mode change

    // Flash memory, addressed as on the wire: area x 8,192 + offset.
    // Unwritten bytes read 0xFF.
    std::string FlashBytes(uint32_t address, uint32_t length) const;
    void SetFlashBytes(uint32_t address, const std::string& bytes);

    // Flash format ("cfformat"): afterwards "cf.progress" reads 0 for
    // startReads reads, then counts down from busyReads to 1, one a read,
    // then reads 0; "cf.state" reads finalState from the command on (4:
    // formatted). Until set: 0 start reads, 1 busy read, state 4.
    void SetFlashFormat(uint32_t startReads, uint32_t busyReads, uint32_t finalState);
    // Where the raw frames of "ximg" go (an in-process frame queue of the
    // test); without a sink the request is answered and nothing is sent.
    void SetTenGigSink(std::function<void(const std::string&)> sink);
    // The raw frames also go out on this network interface (an AF_PACKET
    // socket, which needs CAP_NET_RAW), from its hardware address; false,
    // with the reason, when it cannot be opened.
    bool SetTenGigInterface(const std::string& ifName, std::string* error);

    // Recording. RequestLog is Requests with each line's number, so that the
    // logs of several cameras (a multi-head system) merge into one order.
    // SetPartitionSurplus: "partition N" and "alloc {...}" make N + extra
    // partitions (at least 1, at most "info.maxcines" - 1); 0 is the normal
    // camera. A "cstats" text of a test's own: SetRawReply("cstats", text).
    std::vector<LoggedRequest> RequestLog() const;
    void SetPartitionSurplus(int extra);

    // A camera that misbehaves on the wire. Prefixes match as for the error
    // replies; "" turns a switch off. (Huge image sizes: SetVar of
    // "info.xmax" and "info.ymax".)
    void SetStopReading(bool stop);                          // requests stay unread in the socket until false
    void SetEndlessReply(const std::string& commandPrefix);  // after its reply, bytes without a line end, without end
    void SetNulFirstByte(const std::string& commandPrefix);  // the reply goes out after a NUL byte

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The camera's own log as "tail" answers it when "log.bytes" is `bytes`:
// numbered lines, cut to that length.
std::string CameraLogText(size_t bytes);

}  // namespace qvcam
