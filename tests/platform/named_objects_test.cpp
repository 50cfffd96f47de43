// Mutexes and events shared by processes under a name: threads of one
// process kept apart and the mutex recursive for its owner, a second
// process kept out until the holder releases or dies (SIGKILL frees it, seen
// as abandoned), the event's "opened elsewhere" signal surviving the opener
// that set it and cleared by a first opener, and the 10-Gigabit start-up of
// a second process signalling the adapter's event. Processes are this test
// binary run again with a child role.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <string>

#include "platform/child_run.h"
#include "platform/named_objects.h"
#include "platform/net_adapters.h"
#include "platform/packet_capture.h"
#include "platform/saved_env.h"
#include "transport/tengig.h"

namespace {

constexpr int kChildBoundMs = 30000;   // generous: CI machines are loaded

std::string UniqueName(const char* what) {
    static std::atomic<int> counter{0};
    return std::string("Global\\QvTest") + what + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

plat::NetAdapter FastAdapter(uint32_t ifIndex) {
    plat::NetAdapter a;
    a.name = "tg" + std::to_string(ifIndex);
    a.ifIndex = ifIndex;
    a.hasMac = true;
    a.mac[0] = 2;
    a.linkBitsPerSecond = 10000000000ull;
    a.ipv4 = {0x0A000001};
    return a;
}

// The 10-Gigabit start-up of this process sees one fast adapter of index
// `ifIndex` (not the addresses of QVCON_LOCAL_ADDRS) and opens empty packet
// queues; at the end of the scope the layer is closed and all is put back,
// however the test ended.
class OneFastAdapter {
public:
    explicit OneFastAdapter(uint32_t ifIndex) {
        unsetenv("QVCON_LOCAL_ADDRS");
        plat::SetNetAdapterProviderForTests([ifIndex] { return std::vector<plat::NetAdapter>{FastAdapter(ifIndex)}; });
        plat::SetPacketSourceOpenerForTests(
            [](const std::string&, uint32_t, uint16_t) { return std::make_shared<plat::FrameQueue>(); });
    }
    OneFastAdapter(const OneFastAdapter&) = delete;
    OneFastAdapter& operator=(const OneFastAdapter&) = delete;
    ~OneFastAdapter() {
        Close10g();
        plat::SetNetAdapterProviderForTests({});
        plat::SetPacketSourceOpenerForTests({});
    }

private:
    testenv::SavedEnv localAddrs_{"QVCON_LOCAL_ADDRS"};
};

// A run of this binary in a child role; it writes one byte to the pipe when
// its role's work is done and then does what the role says.
struct Child : child_run::Child {
    static Child Start(const std::string& role) {
        return Child{child_run::Child::Start("QVCON_NAMED_CHILD", role, "NamedObjectsChild.Act")};
    }
    char Wait() const { return child_run::Child::Wait(kChildBoundMs); }
};

void Tell(char b) { child_run::Tell("QVCON_NAMED_CHILD", b); }

TEST(NamedObjectsChild, Act) {
    const char* role = std::getenv("QVCON_NAMED_CHILD");
    if (!role) GTEST_SKIP() << "only as a child run";
    const std::string r(role);
    const std::string arg = r.substr(r.find(':') + 1);
    if (r.rfind("hold:", 0) == 0) {
        auto m = plat::NamedMutex::Open(arg);
        ASSERT_TRUE(m);
        ASSERT_EQ(m->Acquire(kChildBoundMs), plat::WaitResult::Signaled);
        Tell('L');
        // Held until the parent kills this process.
        for (;;) pause();
    } else if (r.rfind("event:", 0) == 0) {
        bool existed = false;
        auto e = plat::NamedEvent::Open(arg, &existed);
        ASSERT_TRUE(e);
        if (existed) e->Set();
        Tell(existed ? 'E' : 'N');
    } else if (r.rfind("init10g:", 0) == 0) {
        const OneFastAdapter adapter(static_cast<uint32_t>(std::stoul(arg)));
        Init10g();
        Tell(TenGigAdapterCount() == 1 ? 'I' : 'X');
    }
}

TEST(NamedObjects, FolderIsPrivateAndNamesStayInIt) {
    const std::string folder = plat::NamedObjectFolder();
    ASSERT_FALSE(folder.empty());
    struct stat st{};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string tag = std::to_string(getpid());
    // A name with path characters still makes a file inside the folder.
    auto m = plat::NamedMutex::Open("Global\\..\\..\\qvesc" + tag + "/x");
    ASSERT_TRUE(m);
    EXPECT_NE(access((folder + "/../../qvesc" + tag).c_str(), F_OK), 0);
    EXPECT_NE(access((folder + "/../qvesc" + tag).c_str(), F_OK), 0);
}

TEST(NamedObjects, MutexKeepsThreadsApartAndIsRecursiveForItsOwner) {
    auto m = plat::NamedMutex::Open(UniqueName("Mutex"));
    ASSERT_TRUE(m);
    ASSERT_EQ(m->Acquire(1000), plat::WaitResult::Signaled);
    ASSERT_EQ(m->Acquire(1000), plat::WaitResult::Signaled);   // recursive
    auto other = [&] {
        const plat::WaitResult w = m->Acquire(50);
        const bool released = m->Release();
        if (w != plat::WaitResult::Timeout) m->Release();
        return std::make_pair(w, released);
    };
    auto [w, released] = std::async(std::launch::async, other).get();
    EXPECT_EQ(w, plat::WaitResult::Timeout);
    EXPECT_FALSE(released);   // not the owner
    ASSERT_TRUE(m->Release());
    // Still held once: another thread stays out.
    EXPECT_EQ(std::async(std::launch::async, other).get().first, plat::WaitResult::Timeout);
    ASSERT_TRUE(m->Release());
    EXPECT_FALSE(m->Release());
    EXPECT_EQ(std::async(std::launch::async, other).get().first, plat::WaitResult::Signaled);
}

TEST(NamedObjects, KilledHolderFreesTheMutexAsAbandoned) {
    const std::string name = UniqueName("Mutex");
    auto m = plat::NamedMutex::Open(name);
    ASSERT_TRUE(m);
    Child holder = Child::Start("hold:" + name);
    ASSERT_GT(holder.pid, 0);
    ASSERT_EQ(holder.Wait(), 'L');
    EXPECT_EQ(m->Acquire(100), plat::WaitResult::Timeout);
    holder.Reap(true);
    EXPECT_EQ(m->Acquire(kChildBoundMs), plat::WaitResult::Abandoned);
    ASSERT_TRUE(m->Release());
    // A release that came in order leaves nothing abandoned behind.
    EXPECT_EQ(m->Acquire(kChildBoundMs), plat::WaitResult::Signaled);
    EXPECT_TRUE(m->Release());
}

TEST(NamedObjects, SecondOpenerSignalsAndFirstOpenerClears) {
    const std::string name = UniqueName("Event");
    bool existed = true;
    auto e = plat::NamedEvent::Open(name, &existed);
    ASSERT_TRUE(e);
    EXPECT_FALSE(existed);
    EXPECT_FALSE(e->IsSet());
    {
        Child second = Child::Start("event:" + name);
        ASSERT_EQ(second.Wait(), 'E');
        EXPECT_EQ(second.Reap(), 0);
    }
    // The signal outlives the process that set it.
    EXPECT_TRUE(e->IsSet());
    e.reset();
    // No holder left: the next opener starts clear, and is alone.
    {
        Child first = Child::Start("event:" + name);
        ASSERT_EQ(first.Wait(), 'N');
        EXPECT_EQ(first.Reap(), 0);
    }
    e = plat::NamedEvent::Open(name, &existed);
    ASSERT_TRUE(e);
    EXPECT_FALSE(existed);
    EXPECT_FALSE(e->IsSet());
}

TEST(NamedObjects, SecondProcessStartUpMarksTheAdapterShared) {
    // An index of this process alone, so parallel test runs never meet.
    const uint32_t ifIndex = 1000000u + static_cast<uint32_t>(getpid());
    const OneFastAdapter adapter(ifIndex);
    Init10g();
    ASSERT_EQ(TenGigAdapterCount(), 1u);
    EXPECT_FALSE(TenGigAdapterShared(0));
    Child second = Child::Start("init10g:" + std::to_string(ifIndex));
    EXPECT_EQ(second.Wait(), 'I');
    EXPECT_EQ(second.Reap(), 0);
    EXPECT_TRUE(TenGigAdapterShared(0));
}

}  // namespace
