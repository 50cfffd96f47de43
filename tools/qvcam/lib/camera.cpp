// The network front end: the command listener and its connections, the data
// listener of the attach mode, the discovery responder, and the fault
// switches applied between a request and the socket.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include "commands.h"
#include "discovery.h"
#include "maintenance.h"
#include "faults.h"
#include "qvcam.h"
#include "recording.h"
#include "tengig.h"
#include "sockets.h"
#include "wire.h"

namespace qvcam {
using namespace detail;

namespace {

constexpr size_t kMaxRequestBytes = 1 << 20;       // a longer line without LF drops the connection
constexpr size_t kMaxPendingAttach = 16;           // data connections waiting for their "attach"
// The client may send its attach command before the camera has accepted the matching data
// connection, so SetUpData waits this long for it to turn up.
constexpr auto kAttachWait = std::chrono::milliseconds(3000);

// Requests are numbered in one sequence over every camera of the process,
// so that the logs of several cameras merge into the order they were sent.
std::atomic<uint64_t> gRequestNumber{0};

// The switch of the longest prefix matching the line, or none.
const std::pair<std::string, std::string>* LongestPrefix(const std::vector<std::pair<std::string, std::string>>& rows,
                                                        std::string_view line) {
    // With rows "get" and "get info", the line "get info.name" picks "get info", whatever the
    // order of the rows. The result points into rows, so the caller must keep holding the lock
    // that guards them while using it.
    const std::pair<std::string, std::string>* best = nullptr;
    for (const auto& row : rows)
        if (StartsWith(line, row.first) && (!best || row.first.size() > best->first.size())) best = &row;
    return best;
}

// Replaces the value of an existing key, so each prefix has one row and a later setting wins over
// an earlier one.
void Upsert(std::vector<std::pair<std::string, std::string>>& rows, const std::string& key, const std::string& value) {
    for (auto& row : rows)
        if (row.first == key) {
            row.second = value;
            return;
        }
    rows.emplace_back(key, value);
}

// Strips one pair of enclosing quotes: "\"Lab\"" becomes "Lab". The size check keeps a lone quote
// character as it is, since there front and back are the same character.
std::string Unquoted(const std::string& text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

}  // namespace

// Three threads accept commands, accept data connections and answer discovery. Each command
// connection has a further thread, plus a data sender once it has an image to send. Where locks
// nest, the order is mu, then connMu, then a connection's dataMu; stopMu may be taken under mu.
// Nothing is sent to a client with mu held except a discovery reply's preparation, so the switches
// can be changed while a slow reply is going out.
struct Camera::Impl {
    // Guarded by mu. ClearFaults resets the switches by assigning a fresh Faults, so every default
    // here has to mean "off".
    struct Faults {
        std::vector<std::pair<std::string, std::string>> errorReplies;  // prefix, reply text
        std::vector<std::pair<std::string, std::string>> rawReplies;    // prefix, exact bytes
        bool silent = false;
        bool discoverySilent = false;
        // 0 sends a reply in one piece.
        size_t splitChunk = 0;
        uint32_t splitPauseMs = 0;
        std::optional<std::string> staleBytes;   // one shot, for the next connection
        std::string closeMidPrefix;              // empty: off
        ImageFault imageFault = ImageFault::None;
        // For Short the number of bytes held back, for Stall the pause in milliseconds; SendData
        // does not use it for Cut.
        uint32_t imageFaultParam = 0;
    };

    // The fault is copied in when the image is requested, so changing the switch later leaves
    // images already queued as they were.
    struct DataJob {
        ImageSpec spec;
        ImageFault fault;
        uint32_t param;
    };

    // Held jointly by the list and by the connection's thread, so it outlives its removal from
    // conns for as long as that thread runs.
    struct Conn {
        int fd = -1;
        int dataFd = -1;                 // guarded by connMu; closed by the connection's thread
        std::vector<int> retiredFds;     // replaced data sockets, closed at the end
        in_addr peer{};
        Session session;                 // guarded by mu
        std::thread thread;
        std::atomic<bool> done{false};
        // The data sender: pixels go out from their own thread, in order.
        std::mutex dataMu;
        std::condition_variable dataCv;
        std::deque<DataJob> jobs;
        // Guarded by dataMu and not cleared once set; the sender then quits even with jobs still
        // queued.
        bool closing = false;
        // Started by the first image and joined in FinishConnection, both on the connection's own
        // thread, so the handle needs no lock.
        std::thread dataThread;
    };

    // The list owns fd until SetUpData takes it over, AcceptData pushes it out, or Stop closes it.
    struct PendingData {
        int fd;
        sockaddr_in peer;
    };

    // The state is built from the member config, not from c, which has been moved from by then.
    // This relies on config being declared before state.
    explicit Impl(Config c) : config(std::move(c)), state(config) {
        state.address = config.address;
        state.model.Set("eth.ip", "\"" + config.address + "\"");
    }

    Config config;
    in_addr address{};

    mutable std::mutex mu;            // the model, the log, the faults, the pending data connections
    CameraState state;
    std::vector<std::string> requests;
    std::vector<uint64_t> requestNumbers;   // beside requests, one each
    Faults faults;
    std::list<PendingData> pendingAttach;
    std::condition_variable attachCv;

    std::mutex connMu;                // the open connections
    std::list<std::shared_ptr<Conn>> conns;

    std::mutex stopMu;
    std::condition_variable stopCv;
    bool stopping = false;
    bool running = false;
    // The default is the clock's epoch, which lies in the past and so means "not restarting".
    std::chrono::steady_clock::time_point restartUntil{};   // guarded by mu

    int wake[2] = {-1, -1};           // readable once Stop begins
    int cmdListen = -1, dataListen = -1, udp = -1;
    uint16_t cmdPort = 0, discPort = 0, dataPort = 0;
    std::thread cmdAcceptThread, dataAcceptThread, discoveryThread;

    bool Start();
    void Stop();

    // Waits ms or until Stop; false when stopping.
    bool Pause(uint32_t ms) {
        std::unique_lock lock(stopMu);
        // wait_for returns the predicate's value, so a Stop that began before the call ends the
        // pause at once, and a spurious wakeup does not cut it short.
        return !stopCv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
    }
    bool Stopping() {
        std::lock_guard lock(stopMu);
        return stopping;
    }

    // Waits until fd is readable; false on Stop.
    bool WaitReadable(int fd) {
        // The byte that Stop writes to the pipe is not read by anyone, so the pipe stays readable
        // and one byte wakes every thread waiting here.
        pollfd p[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        for (;;) {
            int n = poll(p, 2, -1);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 || (p[1].revents & POLLIN)) return false;
            // A hangup or socket error counts as readable too; the caller's next recv or accept
            // then reports it.
            if (p[0].revents) return true;
        }
    }

    void AcceptCommands();
    void AcceptData();
    void ServeDiscovery();
    void ServeConnection(std::shared_ptr<Conn> conn);
    bool ServeLine(Conn& conn, const std::string& line);   // false: close the connection
    bool SendReply(Conn& conn, const std::string& bytes, size_t chunk, uint32_t pauseMs);
    bool WaitWhileNotReading();                  // false on Stop
    bool SendWithoutEnd(Conn& conn);             // true once the switch is off again
    bool SetUpData(Conn& conn, const Reply& reply);
    void ReapFinished();
    void SendData(Conn& conn);
    void FinishConnection(Conn& conn);
    void DropAll();
    // The caller must hold mu.
    bool RestartingLocked() const { return std::chrono::steady_clock::now() < restartUntil; }
};

// Both sockets and ports are in place before the threads start, because the threads read them
// without a lock. The flag running is not locked either, so Start and Stop must not be called at
// the same time.
bool Camera::Impl::Start() {
    if (running) return true;
    if (!LoopbackAddress(config.address, &address)) return false;
    if (pipe2(wake, O_CLOEXEC) != 0) return false;
    {
        std::lock_guard lock(stopMu);
        stopping = false;
    }
    // A restart keeps the ports bound the first time.
    cmdPort = cmdPort ? cmdPort : config.commandPort;
    discPort = discPort ? discPort : config.discoveryPort;
    dataPort = dataPort ? dataPort : config.attachPort;
    cmdListen = BindSocket(address, &cmdPort, SOCK_STREAM);
    dataListen = BindSocket(address, &dataPort, SOCK_STREAM);
    udp = BindSocket(address, &discPort, SOCK_DGRAM);
    // All three sockets are needed; if one fails, those that did open are given back and running
    // stays false, so Start can be tried again.
    if (cmdListen < 0 || dataListen < 0 || udp < 0) {
        CloseFd(cmdListen);
        CloseFd(dataListen);
        CloseFd(udp);
        CloseFd(wake[0]);
        CloseFd(wake[1]);
        return false;
    }
    running = true;
    cmdAcceptThread = std::thread([this] { AcceptCommands(); });
    dataAcceptThread = std::thread([this] { AcceptData(); });
    discoveryThread = std::thread([this] { ServeDiscovery(); });
    return true;
}

// Wakes every kind of wait first: stopCv ends the pauses, attachCv the wait for a data connection,
// and the pipe the polls. Sockets are closed after the threads using them have been joined.
void Camera::Impl::Stop() {
    if (!running) return;
    {
        std::lock_guard lock(stopMu);
        stopping = true;
    }
    stopCv.notify_all();
    attachCv.notify_all();
    char byte = 1;
    (void)!write(wake[1], &byte, 1);
    // The accept threads end first, so no connection can be added to conns after the list is taken
    // below.
    cmdAcceptThread.join();
    dataAcceptThread.join();
    discoveryThread.join();
    std::list<std::shared_ptr<Conn>> all;
    {
        std::lock_guard lock(connMu);
        for (auto& c : conns) {
            // Shut down rather than closed: this breaks off a blocked send or receive, while the
            // descriptor number stays reserved until the connection's thread closes it.
            if (c->fd >= 0) shutdown(c->fd, SHUT_RDWR);
            if (c->dataFd >= 0) shutdown(c->dataFd, SHUT_RDWR);
            std::lock_guard dataLock(c->dataMu);
            c->closing = true;
            c->dataCv.notify_all();
        }
        all.swap(conns);
    }
    // Joined without connMu, which each of these threads still needs in FinishConnection.
    for (auto& c : all) c->thread.join();
    {
        std::lock_guard lock(mu);
        // What is left here was not claimed by an attach. The connection threads are gone by now,
        // so none can still take an entry.
        for (auto& p : pendingAttach) close(p.fd);
        pendingAttach.clear();
    }
    CloseFd(cmdListen);
    CloseFd(dataListen);
    CloseFd(udp);
    CloseFd(wake[0]);
    CloseFd(wake[1]);
    running = false;
}

// Runs at each new command connection, so a finished one stays in the list until the next client
// arrives or Stop joins it.
void Camera::Impl::ReapFinished() {
    std::list<std::shared_ptr<Conn>> finished;
    {
        std::lock_guard lock(connMu);
        for (auto it = conns.begin(); it != conns.end();) {
            if ((*it)->done) {
                finished.push_back(*it);
                it = conns.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined outside connMu, so that other threads are not held up by it.
    for (auto& c : finished) c->thread.join();
}

void Camera::Impl::AcceptCommands() {
    while (WaitReadable(cmdListen)) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int fd = accept4(cmdListen, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);   // replies go out as written
        ReapFinished();
        auto conn = std::make_shared<Conn>();
        conn->fd = fd;
        conn->peer = peer.sin_addr;
        // Held until the thread handle is stored: FinishConnection needs the same lock to set
        // done, so a connection cannot count as finished before it can be joined.
        std::lock_guard lock(connMu);
        conns.push_back(conn);
        conn->thread = std::thread([this, conn] { ServeConnection(conn); });
    }
}

void Camera::Impl::AcceptData() {
    while (WaitReadable(dataListen)) {
        PendingData p{};
        socklen_t len = sizeof p.peer;
        p.fd = accept4(dataListen, reinterpret_cast<sockaddr*>(&p.peer), &len, SOCK_CLOEXEC);
        if (p.fd < 0) continue;
        std::lock_guard lock(mu);
        // The oldest waiting connection makes room: with 16 pending, the 17th arrival closes the
        // first.
        if (pendingAttach.size() >= kMaxPendingAttach) {
            close(pendingAttach.front().fd);
            pendingAttach.pop_front();
        }
        pendingAttach.push_back(p);
        // Wakes each SetUpData that is waiting; each checks whether the new peer is its own.
        attachCv.notify_all();
    }
}

void Camera::Impl::ServeDiscovery() {
    char buf[2048];
    while (WaitReadable(udp)) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(udp, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0) continue;
        std::optional<std::string> reply;
        {
            std::lock_guard lock(mu);
            // The query has already been read, so it is dropped rather than answered later.
            if (faults.discoverySilent || RestartingLocked()) continue;
            // Built anew for every query, so that a name or serial changed through SetVar shows in
            // the next answer. It carries the command port in use, which may differ from the
            // configured one.
            Identity id{config.generation, cmdPort, static_cast<uint32_t>(state.model.Int("info.hwver")),
                        static_cast<uint32_t>(state.model.Int("info.serial")),
                        Unquoted(state.model.Get("info.name").value_or(""))};
            reply = DiscoveryReply(std::string_view(buf, static_cast<size_t>(n)), id);
        }
        if (reply) sendto(udp, reply->data(), reply->size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
}

// A request ends at a CR LF (or a bare LF) not preceded by a backslash; a
// backslash before the line end continues the request on the next line.
static std::optional<std::string> TakeRequest(std::string& pending, size_t& scanFrom) {
    for (size_t lf; (lf = pending.find('\n', scanFrom)) != std::string::npos;) {
        // Drops the CR of a CR LF; a bare LF ends the text at the LF itself.
        const size_t cr = lf > 0 && pending[lf - 1] == '\r' ? lf - 1 : lf;
        if (cr > 0 && pending[cr - 1] == '\\') {
            // The request goes on, so the search resumes after this line end. The backslash and
            // line end stay in the text: "get x\" CR LF "y" CR LF comes out as one request of 9
            // characters, with the first line end inside it.
            scanFrom = lf + 1;
            continue;
        }
        std::string request = pending.substr(0, cr);
        pending.erase(0, lf + 1);
        scanFrom = 0;
        return request;
    }
    // Everything so far has been searched, so the next call looks at new bytes alone. A CR left at
    // the end is still found, as the check looks back from the LF.
    scanFrom = pending.size();
    return std::nullopt;
}

void Camera::Impl::ServeConnection(std::shared_ptr<Conn> conn) {
    std::optional<std::string> stale;
    {
        std::lock_guard lock(mu);
        // The swap leaves the switch empty, so the first connection to get here takes the bytes
        // and later ones start normally.
        stale.swap(faults.staleBytes);
    }
    bool open = !stale || SendAll(conn->fd, stale->data(), stale->size());
    std::string pending;
    size_t scanFrom = 0;
    char buf[65536];
    while (open && WaitReadable(conn->fd)) {
        // Checked before recv, so while the switch is on the client's data stays in the socket
        // buffers and its sends can eventually stall.
        if (!WaitWhileNotReading()) break;
        ssize_t n = recv(conn->fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buf, static_cast<size_t>(n));
        // One read may hold several requests, or the end of one and the start of the next; all
        // complete ones are served in order before reading again.
        while (open) {
            auto request = TakeRequest(pending, scanFrom);
            if (!request) break;
            open = ServeLine(*conn, *request);
        }
        // Complete requests have been removed by now, so the limit applies to the unfinished rest
        // alone.
        if (pending.size() > kMaxRequestBytes) break;
    }
    FinishConnection(*conn);
}

// The order matters: the shutdown breaks off a blocked image send and closing ends the sender's
// waits, so the join returns. Only then are the descriptors closed, and done is set last. connMu
// is released before the join because the sender takes it as well.
void Camera::Impl::FinishConnection(Conn& conn) {
    {
        std::lock_guard lock(connMu);
        if (conn.dataFd >= 0) shutdown(conn.dataFd, SHUT_RDWR);
    }
    {
        std::lock_guard lock(conn.dataMu);
        conn.closing = true;
        conn.dataCv.notify_all();
    }
    if (conn.dataThread.joinable()) conn.dataThread.join();
    std::lock_guard lock(connMu);
    CloseFd(conn.fd);
    CloseFd(conn.dataFd);
    for (int& fd : conn.retiredFds) CloseFd(fd);
    conn.done = true;
}

void Camera::Impl::SendData(Conn& conn) {
    for (;;) {
        DataJob job;
        {
            std::unique_lock lock(conn.dataMu);
            conn.dataCv.wait(lock, [&] { return conn.closing || !conn.jobs.empty(); });
            // Checked before the jobs, so images still queued are dropped when the connection
            // ends.
            if (conn.closing) return;
            job = conn.jobs.front();
            conn.jobs.pop_front();
        }
        // Holding the shared pointer keeps the pixels alive for the whole send.
        const std::shared_ptr<const std::string> made = state.imageCache.Get(job.spec);
        const std::string& bytes = *made;
        int fd;
        {
            std::lock_guard lock(connMu);
            // Read for each job, so an image goes to the data connection in place at that time.
            // The send itself runs without the lock, which is why SetUpData does not close a
            // replaced socket.
            fd = conn.dataFd;
        }
        if (fd < 0) continue;
        // The number of bytes to send before the fault acts. For an image of 1000 bytes, Short
        // with 100 sends 900, with 0 or 2000 it sends 500; Cut and Stall send 500 first.
        size_t first = bytes.size();
        if (job.fault == ImageFault::Short)
            first = job.param == 0 || job.param > bytes.size() ? bytes.size() / 2 : bytes.size() - job.param;
        else if (job.fault == ImageFault::Cut || job.fault == ImageFault::Stall)
            first = bytes.size() / 2;
        // A failed send gives up this image but not the thread, as a later job may find a new data
        // connection.
        if (!SendAll(fd, bytes.data(), first)) continue;
        if (job.fault == ImageFault::Cut) {
            std::lock_guard lock(connMu);
            if (conn.dataFd >= 0) shutdown(conn.dataFd, SHUT_RDWR);
            continue;
        }
        if (job.fault != ImageFault::Stall) continue;
        {
            std::unique_lock lock(conn.dataMu);
            // Waits on dataCv rather than sleeping, so that closing the connection ends a long
            // stall at once.
            if (conn.dataCv.wait_for(lock, std::chrono::milliseconds(job.param), [&] { return conn.closing; }))
                return;
        }
        SendAll(fd, bytes.data() + first, bytes.size() - first);
    }
}

// Logs the request, picks the reply and copies the switches under mu, then does the slow work
// without it. The order on the wire is data connection, reply, pixels.
bool Camera::Impl::ServeLine(Conn& conn, const std::string& line) {
    std::string bytes;
    Reply reply;
    bool closeMid = false;
    bool endless = false;
    size_t chunk = 0;
    uint32_t pauseMs = 0;
    ImageFault imageFault;
    uint32_t imageFaultParam;
    {
        std::lock_guard lock(mu);
        requests.push_back(line);
        // Numbered under mu, so the numbers rise along each camera's own log.
        requestNumbers.push_back(++gRequestNumber);
        // The request is logged but not carried out, and the connection stays open, so the client
        // sees a timeout.
        if (faults.silent || RestartingLocked()) return true;
        // A raw reply wins over an error reply. With either, HandleRequest is not called, so the
        // command leaves the camera's state unchanged.
        if (auto raw = LongestPrefix(faults.rawReplies, line)) {
            bytes = raw->second;
        } else if (auto err = LongestPrefix(faults.errorReplies, line)) {
            bytes = err->second;
            // A reply set without a line end gets one, since a client reading lines would
            // otherwise wait on; one that has it is not given a second.
            if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, kCrLf) != 0) bytes.append(kCrLf);
        } else {
            state.imageFault = faults.imageFault;
            reply = HandleRequest(state, conn.session, line);
            bytes = reply.text;
            if (reply.changesParams) {
                // The other clients' sessions now hold outdated parameters; the one that made the
                // change is left out.
                std::lock_guard connLock(connMu);
                for (auto& other : conns)
                    if (other.get() != &conn) other->session.notClean = true;
            }
        }
        // Applies to raw and error replies as well as to handled ones.
        ShapeReply(WireFaultsOf(state), line, bytes);
        endless = SendsWithoutEnd(WireFaultsOf(state), line);
        // An empty prefix means "off", so it is ruled out before matching.
        closeMid = !faults.closeMidPrefix.empty() && StartsWith(line, faults.closeMidPrefix);
        chunk = faults.splitChunk;
        pauseMs = faults.splitPauseMs;
        imageFault = faults.imageFault;
        imageFaultParam = faults.imageFaultParam;
    }
    // Called after mu is released, because SetUpData locks mu itself in attach mode and the mutex
    // is not recursive.
    if (reply.data != Reply::Data::None && !SetUpData(conn, reply)) bytes = "ERR: data connection\r\n";
    // Without a data connection there is nowhere to send the pixels, so the client gets an error
    // and no job is queued.
    if (reply.image) {
        std::lock_guard lock(connMu);
        if (conn.dataFd < 0) {
            bytes = "ERR: no data connection\r\n";
            reply.image.reset();
        }
    }
    // Half of the bytes, rounded down: 5 of 11. Returning here also skips any image or restart
    // that the request asked for.
    if (closeMid) {
        SendReply(conn, bytes.substr(0, bytes.size() / 2), chunk, pauseMs);
        return false;
    }
    if (!SendReply(conn, bytes, chunk, pauseMs)) return false;
    if (endless && !SendWithoutEnd(conn)) return false;
    // Queued after the reply has gone out, so the pixels of this request cannot overtake it.
    if (reply.image) {
        std::lock_guard lock(conn.dataMu);
        if (!conn.dataThread.joinable()) conn.dataThread = std::thread([this, &conn] { SendData(conn); });
        conn.jobs.push_back(DataJob{*reply.image, imageFault, imageFaultParam});
        conn.dataCv.notify_all();
    }
    if (reply.restart) {
        {
            std::lock_guard lock(mu);
            // Set before the connections drop, so a client that reconnects at once already meets a
            // silent camera.
            restartUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(config.restartMs);
        }
        DropAll();
        return false;
    }
    return true;
}

// Ten bytes with a chunk of 4 go out as 4, 4 and 2, with two pauses between. False means that a
// send failed or Stop began.
bool Camera::Impl::SendReply(Conn& conn, const std::string& bytes, size_t chunk, uint32_t pauseMs) {
    if (chunk == 0 || chunk >= bytes.size()) return SendAll(conn.fd, bytes.data(), bytes.size());
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        if (at > 0 && !Pause(pauseMs)) return false;
        if (!SendAll(conn.fd, bytes.data() + at, std::min(chunk, bytes.size() - at))) return false;
    }
    return true;
}

bool Camera::Impl::WaitWhileNotReading() {
    for (;;) {
        {
            // Released before each pause, so that SetStopReading can get in to turn the switch
            // off.
            std::lock_guard lock(mu);
            if (!WireFaultsOf(state).stopReading) return true;
        }
        if (!Pause(kStopReadingPollMs)) return false;
    }
}

// Keeps the connection's thread busy, so no further request is served meanwhile. Clearing the
// prefix ends it; changing it to another one does not.
bool Camera::Impl::SendWithoutEnd(Conn& conn) {
    for (uint32_t pause = kEndlessFirstPauseMs;; pause = kEndlessPauseMs) {
        if (!Pause(pause)) return false;
        {
            std::lock_guard lock(mu);
            if (WireFaultsOf(state).endlessPrefix.empty()) return true;
        }
        if (!SendAll(conn.fd, EndlessBlock().data(), EndlessBlock().size())) return false;
    }
}

bool Camera::Impl::SetUpData(Conn& conn, const Reply& reply) {
    int fd = -1;
    if (reply.data == Reply::Data::ConnectBack) {
        // Connects to the host the command came from, at the port named in the request, with no
        // lock held.
        fd = ConnectTo(address, conn.peer, reply.dataPort);
    } else {
        std::unique_lock lock(mu);
        auto match = [&] {
            return std::find_if(pendingAttach.begin(), pendingAttach.end(), [&](const PendingData& p) {
                // An attaching client names the local port of its data connection. Comparing the
                // address too keeps apart clients on different hosts that happen to use the same
                // port.
                return ntohs(p.peer.sin_port) == reply.dataPort && p.peer.sin_addr.s_addr == conn.peer.s_addr;
            });
        };
        // Releases mu while waiting, so AcceptData can add to the list. The list may change in
        // that time, hence the fresh search afterwards.
        attachCv.wait_for(lock, kAttachWait, [&] { return match() != pendingAttach.end() || Stopping(); });
        auto it = match();
        if (it != pendingAttach.end()) {
            fd = it->fd;
            pendingAttach.erase(it);
        }
    }
    if (fd < 0) return false;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard lock(connMu);
    if (conn.dataFd >= 0) {
        shutdown(conn.dataFd, SHUT_RDWR);
        // The data sender may still be using this number outside the lock; closed now, it could be
        // reused for another socket and receive the rest of an image. The shutdown makes such a
        // send fail instead.
        conn.retiredFds.push_back(conn.dataFd);
    }
    conn.dataFd = fd;
    return true;
}

Camera::Camera(Config config) : impl_(std::make_unique<Impl>(std::move(config))) {}
// The threads use Impl through a bare pointer, so they must have ended before it is destroyed.
Camera::~Camera() { Stop(); }

bool Camera::Start() { return impl_->Start(); }
void Camera::Stop() { impl_->Stop(); }

const Config& Camera::config() const { return impl_->config; }
// Like the other two ports, 0 before the first Start and kept after a Stop.
uint16_t Camera::CommandPort() const { return impl_->cmdPort; }
uint16_t Camera::DiscoveryPort() const { return impl_->discPort; }
uint16_t Camera::AttachPort() const { return impl_->dataPort; }

void Camera::SetFlashFormat(uint32_t startReads, uint32_t busyReads, uint32_t finalState) {
    std::lock_guard lock(impl_->mu);
    detail::ScriptFlashFormat(impl_->state, startReads, busyReads, finalState);
}

void Camera::SetTenGigSink(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(impl_->mu);
    detail::SetTenGigSink(impl_->state, std::move(sink));
}

bool Camera::SetTenGigInterface(const std::string& ifName, std::string* error) {
    std::lock_guard lock(impl_->mu);
    return detail::SetTenGigInterface(impl_->state, ifName, error);
}

void Camera::SetVar(const std::string& name, const std::string& valueText) {
    std::lock_guard lock(impl_->mu);
    impl_->state.model.Set(name, valueText);
}

std::optional<std::string> Camera::GetVar(const std::string& name) const {
    std::lock_guard lock(impl_->mu);
    return impl_->state.model.Get(name);
}

void Camera::RemoveVar(const std::string& name) {
    std::lock_guard lock(impl_->mu);
    impl_->state.model.Remove(name);
}

std::vector<std::string> Camera::Requests() const {
    std::lock_guard lock(impl_->mu);
    return impl_->requests;
}

// Both lists are cleared together, as they are paired by index. The numbering goes on and does not
// restart.
void Camera::ClearRequests() {
    std::lock_guard lock(impl_->mu);
    impl_->requests.clear();
    impl_->requestNumbers.clear();
}

std::vector<LoggedRequest> Camera::RequestLog() const {
    std::lock_guard lock(impl_->mu);
    std::vector<LoggedRequest> log;
    log.reserve(impl_->requests.size());
    for (size_t i = 0; i < impl_->requests.size(); ++i) log.push_back({impl_->requestNumbers[i], impl_->requests[i]});
    return log;
}

void Camera::SetPartitionSurplus(int extra) {
    std::lock_guard lock(impl_->mu);
    impl_->state.Ext<RecordingState>().partitionSurplus = extra;
}

void Camera::SetErrorReply(const std::string& commandPrefix, const std::string& reply) {
    std::lock_guard lock(impl_->mu);
    Upsert(impl_->faults.errorReplies, commandPrefix, reply);
}

void Camera::ClearErrorReplies() {
    std::lock_guard lock(impl_->mu);
    impl_->faults.errorReplies.clear();
}

void Camera::SetSilent(bool silent) {
    std::lock_guard lock(impl_->mu);
    impl_->faults.silent = silent;
}

void Camera::SetDiscoverySilent(bool silent) {
    std::lock_guard lock(impl_->mu);
    impl_->faults.discoverySilent = silent;
}

void Camera::SetSplitReplies(size_t chunkBytes, uint32_t pauseMs) {
    std::lock_guard lock(impl_->mu);
    impl_->faults.splitChunk = chunkBytes;
    impl_->faults.splitPauseMs = pauseMs;
}

void Camera::SetRawReply(const std::string& commandPrefix, const std::string& bytes) {
    std::lock_guard lock(impl_->mu);
    Upsert(impl_->faults.rawReplies, commandPrefix, bytes);
}

// Replaces bytes that no connection has taken yet. Connections already open are not affected.
void Camera::SetStaleBytes(const std::string& bytes) {
    std::lock_guard lock(impl_->mu);
    impl_->faults.staleBytes = bytes;
}

// An empty prefix turns the fault off.
void Camera::SetCloseMidReply(const std::string& commandPrefix) {
    std::lock_guard lock(impl_->mu);
    impl_->faults.closeMidPrefix = commandPrefix;
}

// Only shuts the sockets down, without joining, since on a restart it runs on one of these
// connections' own threads. Each thread then sees the end of its socket and cleans up after
// itself.
void Camera::Impl::DropAll() {
    std::lock_guard lock(connMu);
    for (auto& c : conns) {
        if (c->fd >= 0) shutdown(c->fd, SHUT_RDWR);
        if (c->dataFd >= 0) shutdown(c->dataFd, SHUT_RDWR);
    }
}

void Camera::DropConnections() { impl_->DropAll(); }

void Camera::SetImageFault(ImageFault fault, uint32_t param) {
    std::lock_guard lock(impl_->mu);
    impl_->faults.imageFault = fault;
    impl_->faults.imageFaultParam = param;
}

void Camera::SetFlashFault(FlashFault fault) {
    std::lock_guard lock(impl_->mu);
    impl_->state.flashFault = fault;
}

// Takes mu before connMu, the same order as ServeLine; the reverse could deadlock with it.
void Camera::MarkNotClean() {
    std::lock_guard lock(impl_->mu);
    std::lock_guard connLock(impl_->connMu);
    for (auto& c : impl_->conns) c->session.notClean = true;
}

void Camera::SetFullNameReplies(bool full) {
    std::lock_guard lock(impl_->mu);
    impl_->state.fullNameReplies = full;
}

bool Camera::Restarting() const {
    std::lock_guard lock(impl_->mu);
    return impl_->RestartingLocked();
}

// Empty if the model cannot deliver the range.
std::string Camera::FlashBytes(uint32_t address, uint32_t length) const {
    std::lock_guard lock(impl_->mu);
    return impl_->state.model.FlashRead(address, length).value_or("");
}

void Camera::SetFlashBytes(uint32_t address, const std::string& bytes) {
    std::lock_guard lock(impl_->mu);
    impl_->state.model.FlashWrite(address, bytes);
}

void Camera::SetStopReading(bool stop) {
    std::lock_guard lock(impl_->mu);
    WireFaultsOf(impl_->state).stopReading = stop;
}

void Camera::SetEndlessReply(const std::string& commandPrefix) {
    std::lock_guard lock(impl_->mu);
    WireFaultsOf(impl_->state).endlessPrefix = commandPrefix;
}

void Camera::SetNulFirstByte(const std::string& commandPrefix) {
    std::lock_guard lock(impl_->mu);
    WireFaultsOf(impl_->state).nulFirstPrefix = commandPrefix;
}

void Camera::ClearRawReplies() {
    std::lock_guard lock(impl_->mu);
    impl_->faults.rawReplies.clear();
}

// Also discards stale bytes not yet sent and ends a restart that is under way. Variables, the
// request log, the full-name setting and the sessions' notClean marks stay as they are.
void Camera::ClearFaults() {
    std::lock_guard lock(impl_->mu);
    impl_->faults = Impl::Faults{};
    WireFaultsOf(impl_->state) = WireFaults{};
    impl_->state.flashFault = FlashFault::None;
    impl_->state.imageFault = ImageFault::None;
    impl_->state.Ext<RecordingState>().partitionSurplus = 0;
    impl_->restartUntil = {};
}

}  // namespace qvcam
