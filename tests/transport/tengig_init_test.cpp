// The 10-Gigabit start-up over a scripted adapter scan: which adapters
// become entries (faster than 1 Gb/s, the wrapped 32-bit 10 Gb/s value too,
// a hardware address and an IPv4 address needed, at most 10), the first
// IPv4 address taken, a packet source opened on each, and cameras whose
// local address an adapter holds linked to it.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/camera_record.h"
#include "platform/net_adapters.h"
#include "platform/packet_capture.h"
#include "transport/bit0_log_capture.h"
#include "transport/tengig.h"

namespace {

// The hardware address is derived from the index, so a test can tell which adapter was taken: byte
// i is 0x20 + index + i, and index 4 gives 0x24 first. The bytes are filled in even when mac is
// false, so an adapter refused for lacking an address is refused on hasMac, not on zeros.
// Addresses are in host byte order.
plat::NetAdapter Adapter(std::string name, uint32_t index, uint64_t speed, std::vector<uint32_t> ips,
                         bool mac = true) {
    plat::NetAdapter a;
    a.name = std::move(name);
    a.ifIndex = index;
    a.hasMac = mac;
    for (int i = 0; i < 6; ++i) a.mac[i] = static_cast<uint8_t>(0x20 + index + i);
    a.linkBitsPerSecond = speed;
    a.ipv4 = std::move(ips);
    return a;
}

// Runs the start-up with the adapter list, the packet sources and, in some tests, the neighbour
// lookup replaced by callbacks. These are process-wide, so TearDown has to remove them before the
// next test.
class TenGigInit : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* v = std::getenv("QVCON_LOCAL_ADDRS")) saved_ = v;
        // A filter inherited from the environment would hide the made-up adapters from the scan.
        // Clearing it here also keeps a value set by one test from reaching the next.
        unsetenv("QVCON_LOCAL_ADDRS");
        plat::SetPacketSourceOpenerForTests([this](const std::string& name, uint32_t, uint16_t type) {
            // Recorded before the answer is chosen, so opened_ lists refused attempts as well as
            // successful ones.
            opened_.push_back(name);
            EXPECT_EQ(type, 0x88B7);
            return openable_ ? std::make_shared<plat::FrameQueue>() : nullptr;
        });
    }
    // Closes the adapters first, then drops the callbacks. The opener captures this fixture, so it
    // must not stay installed once the fixture is gone.
    void TearDown() override {
        Close10g();
        plat::SetNetAdapterProviderForTests({});
        plat::SetPacketSourceOpenerForTests({});
        plat::SetNeighbourProviderForTests({});
        if (saved_) setenv("QVCON_LOCAL_ADDRS", saved_->c_str(), 1);
    }
    // The provider holds its own copy of the list and stays installed after the scan, until
    // another Scan or TearDown replaces it.
    void Scan(std::vector<plat::NetAdapter> list) {
        plat::SetNetAdapterProviderForTests([list] { return list; });
        Init10g();
    }
    // Walks the entries by index until TenGigAdapterAt returns false, so the names come in entry
    // order and no entries give an empty vector.
    static std::vector<std::string> EntryNames() {
        std::vector<std::string> out;
        TenGigAdapterInfo info{};
        for (uint32_t i = 0; TenGigAdapterAt(i, &info); ++i) out.push_back(info.name);
        return out;
    }
    std::optional<std::string> saved_;
    std::vector<std::string> opened_;
    // Read at each open call, so a test must change it before Scan.
    bool openable_ = true;
};

// The limit is strict: 1,000,000,000 is refused and one bit per second more is taken. The wrapped
// value is 10,000,000,000 - 2 * 4,294,967,296 = 1,410,065,408, which still lies above the limit.
TEST_F(TenGigInit, AdaptersFasterThanOneGigabit) {
    struct Case {
        uint64_t speed;
        bool taken;
    } cases[] = {
        {0, false},
        {100000000, false},
        {1000000000, false},    // 1,000 Mb/s is not faster
        {1000000001, true},
        {2500000000, true},
        {10000000000, true},
        {1410065408, true},     // 10 Gb/s wrapped to 32 bits
        {25000000000, true},
    };
    for (const Case& c : cases) {
        Scan({Adapter("eth9", 7, c.speed, {0x0A000001})});
        EXPECT_EQ(TenGigAdapterCount(), c.taken ? 1u : 0u) << c.speed;
        EXPECT_EQ(HavePacketDll, c.taken ? 1u : 0u) << c.speed;
        // Without this, the entry of one speed could still be counted for the next.
        Close10g();
    }
}

TEST_F(TenGigInit, EntryTakesFirstAddressAndNeedsMacAndAddress) {
    Scan({
        Adapter("nomac", 2, 10000000000, {0x0A000001}, false),
        Adapter("noip", 3, 10000000000, {}),
        Adapter("two", 4, 10000000000, {0x0A000202, 0x0A000203}),
    });
    ASSERT_EQ(EntryNames(), std::vector<std::string>{"two"});
    TenGigAdapterInfo info{};
    ASSERT_TRUE(TenGigAdapterAt(0, &info));
    EXPECT_EQ(info.ifIndex, 4u);
    EXPECT_EQ(info.ipv4, 0x0A000202u);
    EXPECT_EQ(info.mac[0], 0x24);
    // Only the accepted adapter reached the opener; the two refused ones were dropped before any
    // source was asked for.
    EXPECT_EQ(opened_, std::vector<std::string>{"two"});
}

TEST_F(TenGigInit, AtMostTenInScanOrder) {
    std::vector<plat::NetAdapter> list;
    for (uint32_t i = 0; i < 13; ++i)
        list.push_back(Adapter("x" + std::to_string(i), 10 + i, 10000000000, {0x0A000000 + i + 1}));
    Scan(list);
    const std::vector<std::string> names = EntryNames();
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names.front(), "x0");
    EXPECT_EQ(names.back(), "x9");
    EXPECT_EQ(opened_.size(), 10u);
}

TEST_F(TenGigInit, NoPacketPathWhenNoSourceOpens) {
    openable_ = false;
    Scan({Adapter("eth9", 7, 10000000000, {0x0A000001})});
    // The entry is counted even though its source did not open. The two flags, not the count, tell
    // whether packets can be received.
    EXPECT_EQ(TenGigAdapterCount(), 1u);
    EXPECT_EQ(HavePacketDll, 0u);
    EXPECT_EQ(Qv10gPresent, 0u);
}

// Both cameras have an adapter holding their local address, but kOff's runs at exactly 1 Gb/s and
// so never becomes an entry.
TEST_F(TenGigInit, CamerasOfTheAdapterAddressAreLinked) {
    constexpr uint32_t kOn = 2, kOff = 3;
    for (uint32_t cn : {kOn, kOff}) {
        CP[cn].CameraKind = kKindEthernet;
        CP[cn].FirmwareVersion = 567;
    }
    // Camera records hold addresses in network byte order, while the adapter list and the
    // neighbour callback use host order, hence htonl here and plain values below.
    CP[kOn].LocalIP.sin_addr.s_addr = htonl(0x0A000505);
    CP[kOff].LocalIP.sin_addr.s_addr = htonl(0x0A000606);
    CP[kOn].CamIpAddr.sin_addr.s_addr = htonl(0x0A000507);
    CP[kOff].CamIpAddr.sin_addr.s_addr = htonl(0x0A000607);
    std::vector<uint32_t> asked;
    plat::SetNeighbourProviderForTests([&asked](uint32_t ip, uint8_t mac[6]) {
        asked.push_back(ip);
        const uint8_t known[6] = {2, 0, 0, 0, 5, 7};
        std::memcpy(mac, known, 6);
        return true;
    });
    Scan({Adapter("slow", 5, 1000000000, {0x0A000606}), Adapter("fast", 6, 1410065408, {0x0A000505})});
    // The callback refers to the local vector asked, so it is removed before the test ends.
    plat::SetNeighbourProviderForTests({});
    EXPECT_EQ(Get10gPath(kOn), 1u);
    // The link copies the adapter's own address into the camera record: 0x20 + index 6 = 0x26.
    EXPECT_EQ(CP[kOn].AdapterMac[0], 0x26);
    EXPECT_EQ(Get10gPath(kOff), 0u);
    EXPECT_EQ(asked, std::vector<uint32_t>{0x0A000507}) << "only the camera on the fast adapter is resolved";
    Close10g();
    EXPECT_EQ(Get10gPath(kOn), 0u);
    EXPECT_EQ(TenGigAdapterCount(), 0u);
}

// Two cameras on one adapter must never take each other's frames, so a
// camera whose hardware address cannot be resolved is not linked at all.
TEST_F(TenGigInit, CameraWithoutResolvedAddressIsNotLinked) {
    constexpr uint32_t kCn = 2;
    CP[kCn].CameraKind = kKindEthernet;
    CP[kCn].FirmwareVersion = 567;
    CP[kCn].LocalIP.sin_addr.s_addr = htonl(0x0A000505);
    CP[kCn].CamIpAddr.sin_addr.s_addr = htonl(0x0A000507);
    plat::SetNeighbourProviderForTests([](uint32_t, uint8_t*) { return false; });
    Scan({Adapter("fast", 6, 10000000000, {0x0A000505})});
    EXPECT_EQ(HavePacketDll, 1u);
    EXPECT_EQ(Get10gPath(kCn), 0u);
    // Adding the camera tries the lookup again; it fails as before, so the camera stays off the
    // packet path.
    EthUpdate10g(kCn);
    EXPECT_EQ(Get10gPath(kCn), 0u) << "still unresolved when the camera is added";
    plat::SetNeighbourProviderForTests({});
    const uint8_t mac[6] = {2, 0, 0, 0, 5, 7};
    // The adapter was open all along, so giving the address is enough to link the camera without
    // another scan.
    SetCameraMac10g(kCn, mac);
    EXPECT_EQ(Get10gPath(kCn), 1u);
}

// The log tells what each adapter's driver and counters say at start-up and
// its counters again at shut-down; loopback stands in for a fast adapter.
TEST_F(TenGigInit, AdapterCountersAreLoggedAtStartAndEnd) {
    // The capture has to span both Scan and Close10g, since one counter line is expected from
    // each.
    LogCapture log;
    Scan({Adapter("lo", 1, 10000000000, {0x7F000001})});
    ASSERT_EQ(TenGigAdapterCount(), 1u);
    Close10g();
    const std::string text = log.Text();
    EXPECT_NE(text.find("Qv10g : 10g adapter present with address 127.0.0.1, ifIndex 1, name lo."), std::string::npos)
        << text;
    EXPECT_NE(text.find("Qv10g : adapter lo driver "), std::string::npos) << text;
    size_t counters = 0;
    // Searching on from at + 1 finds the next occurrence; the loop ends when find returns npos.
    for (size_t at = text.find("Qv10g : adapter lo received "); at != std::string::npos;
         at = text.find("Qv10g : adapter lo received ", at + 1))
        ++counters;
    EXPECT_EQ(counters, 2u) << text;
}

// An adapter whose frame source cannot be opened ends the packet path's scan
// and says why; a scan that finds no adapter at all says so.
TEST_F(TenGigInit, AnAdapterThatCannotBeOpenedEndsTheScan) {
    struct Row {
        const char* what;
        bool fake;   // the test's opener (refusing the first adapter) or the raw source
        std::vector<plat::NetAdapter> list;
        // Text the log must contain. The error code reads as hexadecimal: 13 is 0x13 = 19, which
        // is ENODEV on Linux.
        const char* line;
    } rows[] = {
        {"refused by the opener", true,
         {Adapter("a", 2, 10000000000, {0x0A000001}), Adapter("b", 3, 10000000000, {0x0A000002})},
         "Unable to open the 10g network adapter, Error Code : 0\n"},
        {"no such interface", false, {Adapter("gone", 0, 10000000000, {0x0A000001})},
         "Unable to open the 10g network adapter, Error Code : 13\n"},   // ENODEV
        {"no adapters", true, {}, "Unable to retrieve the list of the adapters!\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        opened_.clear();
        if (row.fake) {
            plat::SetPacketSourceOpenerForTests([this](const std::string& name, uint32_t, uint16_t) {
                opened_.push_back(name);
                // Only the first open is refused. A scan that went on to the second adapter would
                // succeed there and leave two names in opened_.
                return opened_.size() == 1 ? nullptr : std::make_shared<plat::FrameQueue>();
            });
        } else {
            plat::SetPacketSourceOpenerForTests({});
        }
        LogCapture log;
        Scan(row.list);
        EXPECT_EQ(HavePacketDll, 0u);
        // At most one, not exactly one: the raw source does not record names, and an empty list
        // opens nothing.
        EXPECT_LE(opened_.size(), 1u) << "nothing opened after the failure";
        const std::string text = log.Text();
        EXPECT_NE(text.find(row.line), std::string::npos) << text;
        Close10g();
    }
}

// A camera added later tries again the adapters start-up could not open;
// the adapter other cameras read from stays as it is.
TEST_F(TenGigInit, ACameraAddedLaterOpensItsAdapterAndLeavesTheOthersOpen) {
    bool refuseB = true;
    plat::SetPacketSourceOpenerForTests([this, &refuseB](const std::string& name, uint32_t, uint16_t) {
        opened_.push_back(name);
        return name == "b" && refuseB ? nullptr : std::make_shared<plat::FrameQueue>();
    });
    const uint8_t cameraMac[6] = {2, 0, 0, 0, 0, 9};
    constexpr uint32_t kOnA = 2, kOnB = 3;
    for (const uint32_t cn : {kOnA, kOnB}) {
        CP[cn].CameraKind = kKindEthernet;
        CP[cn].FirmwareVersion = 567;
        CP[cn].LocalIP.sin_addr.s_addr = htonl(cn == kOnA ? 0x0A000001 : 0x0A000002);
    }
    Scan({Adapter("a", 2, 10000000000, {0x0A000001}), Adapter("b", 3, 10000000000, {0x0A000002})});
    // Both cameras now have a hardware address, so kOnB's missing path can only come from its
    // unopened adapter.
    for (const uint32_t cn : {kOnA, kOnB}) SetCameraMac10g(cn, cameraMac);   // as the neighbour table would
    ASSERT_EQ(Get10gPath(kOnA), 1u);
    EXPECT_EQ(Get10gPath(kOnB), 0u) << "its adapter did not open";
    // Kept to compare after the update; a changed pointer would mean that kOnA had been moved to
    // another adapter object.
    void* adapterOfA = CP[kOnA].PacketAdapter;
    refuseB = false;
    EthUpdate10g(kOnB);
    EXPECT_EQ(Get10gPath(kOnB), 1u);
    EXPECT_EQ(CP[kOnA].PacketAdapter, adapterOfA) << "the other camera's adapter was not reopened";
    // The scan tried a and b, and the update tried b alone.
    EXPECT_EQ(opened_, (std::vector<std::string>{"a", "b", "b"}));
    EthUpdate10g(kOnB);
    EXPECT_EQ(opened_.size(), 3u) << "nothing left to open";
}

TEST_F(TenGigInit, LocalAddressFilterLimitsTheScan) {
    setenv("QVCON_LOCAL_ADDRS", "10.0.0.2", 1);
    Scan({Adapter("a", 2, 10000000000, {0x0A000001}), Adapter("b", 3, 10000000000, {0x0A000002})});
    EXPECT_EQ(EntryNames(), std::vector<std::string>{"b"});
}

}  // namespace
