// The 10-Gigabit network driver's stand-in: the device "\\.\Qv10g" served
// through the device entry points, in packet or scripted mode, and the
// control calls of qv10g_control.h.
#include "qv10g_control.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/text_copy.h"
#include "platform/device.h"
#include "transport/qv10g_codes.h"

// Sessions queue reads, and each session's worker thread ends them: scripted ones when their time
// comes, packet ones from the frames its raw socket receives. Fed frames, cancels and an unbind
// end reads on the calling thread instead. One process-wide state holds the mode, the script, the
// faults, the log and the open sessions, all under a single mutex. Endings are gathered under that
// mutex and reported after it is released, so a completion may call back into the device. A frame
// only counts for a session that was bound first, and closing joins the worker before the session
// is deleted.
#define QV10G_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kDevicePath[] = "\\\\.\\Qv10g";
constexpr uint16_t kEtherType = 0x88B7;
constexpr uint32_t kFrameHeaderBytes = 32;
constexpr uint32_t kFirstSequence = 0x200;
constexpr uint32_t kDefaultVersion = 0x0102000A;
// A bind request is a 4-byte interface index followed by a 6-byte hardware address.
constexpr size_t kBindBytes = 10;
constexpr size_t kFrameCapacity = 65536;
constexpr int kPollMs = 50;   // how soon a receiver sees that it must stop
constexpr int32_t kErrInvalidFunction = 1, kErrNotFound = 2, kErrGenFailure = 31, kErrBadParameter = 87,
                  kErrAborted = 995, kErrPending = 997;

// The seconds are widened to 64 bits before the multiplication: 2 s and 5 ns give 2000000005. The
// clock is shared by the processes of one system, which makes their log lines comparable.
uint64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// One line of the read log, written at once so that lines of several
// processes never mix.
void ReadLog(const char* what) {
    // An unset or empty name turns the read log off.
    const char* path = std::getenv("QV10G_READ_LOG");
    if (!path || !*path) return;
    // O_APPEND puts each write at the file's current end, even while other processes append to it.
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    char line[96];
    const int n = std::snprintf(line, sizeof line, "%s %d %llu\n", what, static_cast<int>(getpid()),
                                static_cast<unsigned long long>(MonotonicNs()));
    if (n > 0) (void)!write(fd, line, static_cast<size_t>(n));
    close(fd);
}

void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// A read the device holds until it completes.
struct Read {
    // The caller's buffer, written by the worker or a feeding thread, so it must stay valid until
    // the read has ended.
    uint8_t* out;
    uint32_t size;
    QvDevCompletion done;
    Qv10gRead script;
    bool scripted;
    Clock::time_point due;   // scripted deliveries
    // True only for QV10G_DELIVER. The other queued scripted reads have no due time and wait for a
    // cancel or an unbind.
    bool timed;
    // Packet mode: the request being assembled.
    bool started = false;
    // Image bytes stored so far, also the offset in out where the next frame's data goes.
    uint32_t filled = 0;
    // The sequence number the next frame must carry; after a gap no more
    // image bytes are taken, so what the read delivers is always the
    // request's stream from its start (a prefix), never bytes moved up
    // behind a lost frame.
    uint32_t next = 0;
    // Once set it stays set until the read ends.
    bool gap = false;
    bool cancelMissed = false;   // a deaf device ignored its cancel
};

// The ending of a read already taken off its queue, kept by value so that it can be reported after
// the lock is released.
struct Completion {
    QvDevCompletion done;
    int32_t error;
    uint32_t bytes;
};

struct Session {
    // In order of issue. Frames go to the front read only, while scripted deliveries may end a
    // read at any position.
    std::deque<Read> reads;
    // Waited on with the state's lock; signalled on a new read, a bind and a close.
    std::condition_variable wake;
    std::thread worker;
    bool stop = false;
    // Decides whether Qv10gFeedFrame offers frames to this session. The worker goes by sock
    // instead.
    bool bound = false;
    uint32_t ifIndex = 0;
    uint8_t mac[6] = {};
    // -1 when there is none. It changes only under the lock, which lets the worker check after its
    // poll that the socket is still the same.
    int sock = -1;
};

// The lock guards these fields and those of the sessions in the list.
struct State {
    std::mutex lock;
    uint32_t mode = QV10G_MODE_PACKET;
    uint32_t version = kDefaultVersion;
    // One queue for all sessions: each scripted read takes the front entry, whichever session
    // issues it.
    std::deque<Qv10gRead> script;
    // The three fail flags clear themselves when they strike; absent and deaf last until they are
    // set again or reset.
    bool failOpen = false, failBind = false, failVersion = false, absent = false, deaf = false;
    std::list<Session*> sessions;
    std::string log;
};

State& S() {
    static State s;
    return s;
}

void Log(State& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Called with the lock held, since it appends to the shared text. A line longer than 127
// characters is cut.
void Log(State& s, const char* format, ...) {
    char line[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    s.log += line;
    s.log += '\n';
}

// Call without the state's lock: the mutex is not recursive, so a completion that issued the next
// read would deadlock. The "end" line is written before the callback, hence ahead of the "start"
// of any read the callback issues.
void Finish(const std::vector<Completion>& list) {
    for (const Completion& c : list) {
        ReadLog("end");
        c.done.complete(c.done.context, c.done.token, c.error, c.bytes);
    }
}

void FillPattern(uint8_t* out, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i) out[i] = Qv10gPatternByte(i);
}

// The bytes of a scripted delivery: the pattern, then the trailer, cut to
// the read's size with the trailer kept last.
uint32_t Deliver(Read& r) {
    // With a 4-byte trailer, a read of 100 bytes and a script of 200 give room 96: 96 pattern
    // bytes, the trailer at offset 96, 100 returned. A read of 3 bytes cannot hold the trailer and
    // delivers 0.
    const uint32_t trailer = r.script.withTrailer ? kQv10gTrailerBytes : 0;
    const uint32_t room = r.size >= trailer ? r.size - trailer : 0;
    const uint32_t image = std::min(r.script.bytes, room);
    FillPattern(r.out, image);
    if (trailer && r.size >= trailer) PutBe32(r.out + image, r.script.trailer);
    return image + (r.size >= trailer ? trailer : 0);
}

// The session's pending reads, completed as cancelled (lock held); with
// missedOnly, those whose cancel was ignored alone.
void CancelAll(State& s, Session& sn, std::vector<Completion>* out, bool missedOnly = false) {
    std::erase_if(sn.reads, [&](const Read& r) {
        if (missedOnly && !r.cancelMissed) return false;
        uint32_t bytes = 0;
        // A partial read had its pattern written when it was issued, so the cancel reports those
        // bytes. Other scripted reads report 0.
        if (r.scripted && r.script.kind == QV10G_PARTIAL) bytes = std::min(r.script.bytes, r.size);
        // A packet read reports the image bytes stored so far, without a trailer.
        if (!r.scripted) bytes = r.filled;
        out->push_back({r.done, kErrAborted, bytes});
        Log(s, "cancel");
        return true;
    });
}

// May be called repeatedly: the -1 keeps a descriptor from being closed twice.
void CloseSocket(Session& sn) {
    if (sn.sock >= 0) close(sn.sock);
    sn.sock = -1;
}

int OpenPacketSocket(uint32_t ifIndex) {
    // SOCK_RAW keeps the Ethernet header in the received bytes, and TakeFrame's offsets count from
    // that header. Opening such a socket needs the raw network privilege.
    const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(kEtherType));
    if (fd < 0) return -1;
    sockaddr_ll at{};
    at.sll_family = AF_PACKET;
    at.sll_protocol = htons(kEtherType);
    at.sll_ifindex = static_cast<int>(ifIndex);
    // Binding limits the socket to the one interface; without it, frames of this EtherType would
    // arrive from every interface.
    if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        close(fd);
        return -1;
    }
    // Asks for 64 MiB so that bursts can wait while the worker is busy. The forced option needs a
    // privilege, and the result is ignored: if refused, the socket works with its default buffer.
    int size = 64 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
    return fd;
}

// One frame of the bound camera for the front read (lock held).
void TakeFrame(Session& sn, const uint8_t* f, size_t n, std::vector<Completion>* out) {
    // A frame of exactly 32 bytes holds no image data and is passed over, before its sequence
    // number or end mark is looked at.
    if (n <= kFrameHeaderBytes || sn.reads.empty()) return;
    // The source address, bytes 6 to 11, must be the bound camera's. This is what separates
    // sessions that see the same frames.
    if ((uint32_t{f[12]} << 8 | f[13]) != kEtherType || std::memcmp(f + 6, sn.mac, 6) != 0) return;
    Read& r = sn.reads.front();
    // A scripted read at the front takes no frames, and a packet read behind it gets none either.
    if (r.scripted) return;
    const uint32_t seq = uint32_t{f[16]} << 8 | f[17];
    if (!r.started) {
        if (seq != kFirstSequence) return;   // the tail of an earlier request
        r.started = true;
        r.next = seq;
    }
    // After 0x200 the read expects 0x201. A frame with 0x202 sets the gap, and so does 0x200
    // arriving twice.
    if (seq != r.next) r.gap = true;
    // The number has 16 bits, so 0xFFFF is followed by 0.
    r.next = (seq + 1) & 0xFFFF;
    // Space for the trailer is held back from the start, so that image data can never take it.
    const uint32_t room = r.size >= kQv10gTrailerBytes ? r.size - kQv10gTrailerBytes : 0;
    const size_t data = n - kFrameHeaderBytes;
    // With a read of 1004 bytes and a 4-byte trailer, room is 1000; at 900 filled, a frame with
    // 200 data bytes gives 100.
    const size_t take = r.gap ? 0 : std::min<size_t>(data, room - std::min(room, r.filled));
    std::memcpy(r.out + r.filled, f + kFrameHeaderBytes, take);
    r.filled += static_cast<uint32_t>(take);
    if (f[22] != 1) return;
    uint32_t bytes = r.filled;
    if (r.size >= kQv10gTrailerBytes) {
        // Copied straight from the frame, already in its byte order, to right behind the image
        // bytes stored.
        std::memcpy(r.out + r.filled, f + 18, kQv10gTrailerBytes);
        bytes += kQv10gTrailerBytes;
    }
    // A gap is no error here: the read ends with error 0 and fewer bytes, and the caller sees the
    // loss from the count.
    out->push_back({r.done, 0, bytes});
    sn.reads.pop_front();
}

// The session's worker: scripted deliveries when they are due, and in
// packet mode the frames of the bound camera.
void Work(Session* sn) {
    State& s = S();
    // Allocated once for the thread's life and large enough for any frame the socket gives.
    std::vector<uint8_t> frame(kFrameCapacity);
    for (;;) {
        std::vector<Completion> done;
        int sock = -1;
        {
            std::unique_lock guard(s.lock);
            if (sn->stop) return;
            const Clock::time_point now = Clock::now();
            // The whole queue is searched, so a later read with a shorter delay ends before an
            // earlier one.
            for (auto it = sn->reads.begin(); it != sn->reads.end();) {
                if (it->scripted && it->timed && it->due <= now) {
                    const uint32_t bytes = Deliver(*it);
                    Log(s, "done %u", bytes);
                    done.push_back({it->done, 0, bytes});
                    it = sn->reads.erase(it);
                } else {
                    ++it;
                }
            }
            sock = sn->sock;
            // Without a socket there is nothing to poll, so the worker sleeps until the earliest
            // due time, at most 50 ms. The wait releases the lock, and a notification ends it
            // early.
            if (done.empty() && sock < 0) {
                Clock::time_point next = now + std::chrono::milliseconds(kPollMs);
                for (const Read& r : sn->reads)
                    if (r.scripted && r.timed) next = std::min(next, r.due);
                sn->wake.wait_until(guard, next);
                continue;
            }
        }
        Finish(done);
        // After a delivery the loop starts again, so that a stop or another due read is seen
        // before polling.
        if (sock < 0 || !done.empty()) continue;
        pollfd p{sock, POLLIN, 0};
        // Polled without the lock, so other calls can get in. The 50 ms limit also bounds how late
        // a due scripted read or a stop is noticed while a socket is open.
        if (poll(&p, 1, kPollMs) <= 0) continue;
        std::vector<Completion> taken;
        {
            std::lock_guard guard(s.lock);
            if (sn->sock != sock) continue;   // unbound meanwhile
            // At most 64 frames per turn, so that a steady stream cannot keep the lock from other
            // callers or hold back finished reads.
            for (int k = 0; k < 64; ++k) {
                // Must not block, as the lock is held.
                const ssize_t n = recv(sock, frame.data(), frame.size(), MSG_DONTWAIT);
                if (n <= 0) break;
                TakeFrame(*sn, frame.data(), static_cast<size_t>(n), &taken);
            }
        }
        Finish(taken);
    }
}

// The handle is only compared with the list and never followed, so a null or already closed
// session gives null.
Session* Find(State& s, void* session) {
    for (Session* sn : s.sessions)
        if (sn == session) return sn;
    return nullptr;
}

}  // namespace

// ---- the device ----

QV10G_EXPORT int32_t QvDevOpen(const char* path, void** session) {
    State& s = S();
    std::lock_guard guard(s.lock);
    if (!session || !path || strcasecmp(path, kDevicePath) != 0 || s.absent) return kErrNotFound;
    Log(s, "open");
    // Strikes after the log line, so a refused open still shows as "open".
    if (s.failOpen) {
        s.failOpen = false;
        return kErrNotFound;
    }
    auto* sn = new Session;
    s.sessions.push_back(sn);
    // The new thread first needs the lock held here, so it cannot look at the session before the
    // list and the worker field are set.
    sn->worker = std::thread(Work, sn);
    *session = sn;
    return 0;
}

// For a read, kErrPending means that the completion will be called later. Each other result is
// final and the completion is not called for it.
QV10G_EXPORT int32_t QvDevControl(void* session, uint32_t code, const void* in, uint32_t inBytes, void* out,
                                  uint32_t outBytes, uint32_t* returned, const QvDevCompletion* done) {
    State& s = S();
    std::vector<Completion> cancelled;
    int32_t result = 0;
    {
        std::lock_guard guard(s.lock);
        Session* sn = Find(s, session);
        if (!sn) return kErrBadParameter;
        if (returned) *returned = 0;
        switch (code) {
            case kQv10gIoVersion:
                Log(s, "version");
                if (s.failVersion) {
                    s.failVersion = false;
                    return kErrInvalidFunction;
                }
                if (!out || outBytes < 4) return kErrBadParameter;
                std::memcpy(out, &s.version, 4);
                if (returned) *returned = 4;
                return 0;
            case kQv10gIoBind: {
                if (!in || inBytes < kBindBytes) return kErrBadParameter;
                const auto* b = static_cast<const uint8_t*>(in);
                uint32_t ifIndex;
                // Copied because the index may stand at an unaligned address.
                std::memcpy(&ifIndex, b, 4);
                Log(s, "bind %u %02x%02x%02x%02x%02x%02x", ifIndex, b[4], b[5], b[6], b[7], b[8], b[9]);
                // Strikes before the old socket is closed, so a bind failed this way leaves the
                // earlier binding working.
                if (s.failBind) {
                    s.failBind = false;
                    return kErrGenFailure;
                }
                CloseSocket(*sn);
                if (s.mode == QV10G_MODE_PACKET) {
                    sn->sock = OpenPacketSocket(ifIndex);
                    if (sn->sock < 0) {
                        Log(s, "bind failed: no raw socket on %u", ifIndex);
                        sn->bound = false;
                        return kErrGenFailure;
                    }
                }
                sn->bound = true;
                sn->ifIndex = ifIndex;
                std::memcpy(sn->mac, b + 4, 6);
                // A worker asleep without a socket starts polling the new one at once.
                sn->wake.notify_all();
                return 0;
            }
            case kQv10gIoUnbind:
                Log(s, "unbind");
                CloseSocket(*sn);
                sn->bound = false;
                // An unbind ends the reads even when the device is deaf to cancels.
                CancelAll(s, *sn, &cancelled);
                result = 0;
                break;
            case plat::kDeviceRead: {
                if (!in || inBytes < 8 || !out || !done) return kErrBadParameter;
                uint64_t offset;
                // The offset goes into the log and changes nothing in what is delivered.
                std::memcpy(&offset, in, 8);
                Log(s, "read %llu %u", static_cast<unsigned long long>(offset), outBytes);
                ReadLog("start");
                Read r{static_cast<uint8_t*>(out), outBytes, *done, {}, false, {}, false};
                if (s.mode == QV10G_MODE_SCRIPTED) {
                    r.scripted = true;
                    if (!s.script.empty()) {
                        r.script = s.script.front();
                        s.script.pop_front();
                    } else {
                        r.script.kind = QV10G_NEVER;
                    }
                    switch (r.script.kind) {
                        // Ends inside the call: the count goes out through returned, nothing is
                        // queued and no completion follows.
                        case QV10G_DONE_AT_ONCE: {
                            const uint32_t bytes = std::min(r.script.bytes, outBytes);
                            FillPattern(r.out, bytes);
                            Log(s, "done %u", bytes);
                            ReadLog("end");
                            if (returned) *returned = bytes;
                            return 0;
                        }
                        case QV10G_FAIL_AT_ONCE:
                            Log(s, "fail");
                            ReadLog("end");
                            return kErrGenFailure;
                        case QV10G_DELIVER:
                            r.timed = true;
                            r.due = Clock::now() + std::chrono::milliseconds(r.script.delayMs);
                            break;
                        case QV10G_PARTIAL: FillPattern(r.out, std::min(r.script.bytes, outBytes)); break;
                        // QV10G_NEVER and unknown kinds are queued without a due time.
                        default: break;
                    }
                }
                // From here the worker may end the read as soon as the lock is released, even
                // before the caller sees the pending result.
                sn->reads.push_back(r);
                sn->wake.notify_all();
                return kErrPending;
            }
            default: return kErrInvalidFunction;
        }
    }
    // Only an unbind gets here; the other codes return inside the block.
    Finish(cancelled);
    return result;
}

QV10G_EXPORT void QvDevCancel(void* session) {
    State& s = S();
    std::vector<Completion> cancelled;
    {
        std::lock_guard guard(s.lock);
        Session* sn = Find(s, session);
        if (sn && !s.deaf) CancelAll(s, *sn, &cancelled);
        // A deaf device only marks the reads pending now. Qv10gSetFault ends the marked ones when
        // deafness is lifted; later reads are not affected.
        if (sn && s.deaf)
            for (Read& r : sn->reads) r.cancelMissed = true;
    }
    Finish(cancelled);
}

// Not to be called from a completion that the session's own worker runs, since that thread would
// then join itself.
QV10G_EXPORT void QvDevClose(void* session) {
    State& s = S();
    Session* sn = nullptr;
    {
        std::lock_guard guard(s.lock);
        sn = Find(s, session);
        if (!sn) return;
        // Set under the lock, so the worker cannot miss the signal between its check and its wait.
        // The lock is released before the join because the worker needs it to see the flag.
        sn->stop = true;
        sn->wake.notify_all();
    }
    // The worker ends its last completion first: after this no buffer of the
    // session is touched.
    sn->worker.join();
    std::lock_guard guard(s.lock);
    CloseSocket(*sn);
    sn->reads.clear();
    s.sessions.remove(sn);
    Log(s, "close");
    delete sn;
}

// ---- control ----

QV10G_EXPORT void Qv10gReset(void) {
    State& s = S();
    std::lock_guard guard(s.lock);
    s.mode = QV10G_MODE_SCRIPTED;
    s.version = kDefaultVersion;
    s.script.clear();
    s.failOpen = s.failBind = s.failVersion = s.absent = s.deaf = false;
    s.log.clear();
}

QV10G_EXPORT void Qv10gSetMode(uint32_t mode) {
    State& s = S();
    std::lock_guard guard(s.lock);
    // Unknown values select packet mode. The change concerns later binds and reads; a socket
    // already open stays open.
    s.mode = mode == QV10G_MODE_SCRIPTED || mode == QV10G_MODE_FED ? mode : uint32_t{QV10G_MODE_PACKET};
}

// Offers the frame to each bound session whatever the mode, and reads it ends are reported on this
// thread before the call returns.
QV10G_EXPORT void Qv10gFeedFrame(const uint8_t* frame, uint32_t bytes) {
    if (!frame) return;
    State& s = S();
    std::vector<Completion> taken;
    {
        std::lock_guard guard(s.lock);
        for (Session* sn : s.sessions)
            if (sn->bound) TakeFrame(*sn, frame, bytes, &taken);
    }
    Finish(taken);
}

QV10G_EXPORT void Qv10gScript(const Qv10gRead* reads, uint32_t count) {
    if (!reads) return;
    State& s = S();
    std::lock_guard guard(s.lock);
    // Entries are copied behind those still unused, so the caller's array is free afterwards.
    s.script.insert(s.script.end(), reads, reads + count);
}

QV10G_EXPORT void Qv10gSetVersion(uint32_t version) {
    State& s = S();
    std::lock_guard guard(s.lock);
    s.version = version;
}

QV10G_EXPORT void Qv10gSetFault(uint32_t fault, uint32_t value) {
    State& s = S();
    std::vector<Completion> cancelled;
    {
        std::lock_guard guard(s.lock);
        switch (fault) {
            case QV10G_FAIL_OPEN: s.failOpen = value != 0; break;
            case QV10G_FAIL_BIND: s.failBind = value != 0; break;
            case QV10G_FAIL_VERSION: s.failVersion = value != 0; break;
            case QV10G_ABSENT: s.absent = value != 0; break;
            case QV10G_DEAF_TO_CANCEL:
                s.deaf = value != 0;
                // Heard at last: the cancels it ignored end their reads.
                if (!s.deaf)
                    for (Session* sn : s.sessions) CancelAll(s, *sn, &cancelled, true);
                break;
            default: break;
        }
    }
    Finish(cancelled);
}

// A result larger than the buffer tells the caller how much text there is.
QV10G_EXPORT uint32_t Qv10gLog(char* out, uint32_t size) {
    State& s = S();
    std::lock_guard guard(s.lock);
    CopyBounded(out, size, s.log);
    return static_cast<uint32_t>(s.log.size());
}

QV10G_EXPORT void Qv10gClearLog(void) {
    State& s = S();
    std::lock_guard guard(s.lock);
    s.log.clear();
}

QV10G_EXPORT uint32_t Qv10gOutstanding(void) {
    State& s = S();
    std::lock_guard guard(s.lock);
    uint32_t n = 0;
    // Two sessions, one with three pending reads, give 5. Zero means that every session was
    // closed.
    for (const Session* sn : s.sessions) n += 1 + static_cast<uint32_t>(sn->reads.size());
    return n;
}
