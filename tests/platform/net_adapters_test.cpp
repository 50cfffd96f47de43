// The adapter list the 10-Gigabit start-up scans: the QVCON_LOCAL_ADDRS
// filter keeps only adapters that hold one of its addresses (any of theirs,
// not only the first), and a malformed list never lets every adapter in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/net_adapters.h"

namespace {

plat::NetAdapter Adapter(const char* name, uint32_t index, std::vector<uint32_t> ips) {
    plat::NetAdapter a;
    a.name = name;
    a.ifIndex = index;
    a.hasMac = true;
    a.mac[5] = static_cast<uint8_t>(index);
    a.linkBitsPerSecond = 10000000000ull;
    a.ipv4 = std::move(ips);
    return a;
}

class NetAdapters : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* v = std::getenv("QVCON_LOCAL_ADDRS")) saved_ = v;
        plat::SetNetAdapterProviderForTests([] {
            return std::vector<plat::NetAdapter>{
                Adapter("a0", 2, {0x0A000001}),               // 10.0.0.1
                Adapter("a1", 3, {0x0A000101, 0x0A000102}),   // 10.0.1.1, 10.0.1.2
                Adapter("a2", 4, {}),
            };
        });
    }
    void TearDown() override {
        plat::SetNetAdapterProviderForTests({});
        if (saved_) setenv("QVCON_LOCAL_ADDRS", saved_->c_str(), 1);
        else unsetenv("QVCON_LOCAL_ADDRS");
    }
    static std::string Names() {
        std::string out;
        for (const plat::NetAdapter& a : plat::ListNetAdapters()) out += a.name + " ";
        return out;
    }
    std::optional<std::string> saved_;
};

TEST_F(NetAdapters, LocalAddressFilter) {
    struct Case {
        const char* locals;   // null: unset
        const char* names;
    } cases[] = {
        {nullptr, "a0 a1 a2 "},
        {"", "a0 a1 a2 "},
        {"10.0.0.1", "a0 "},
        {"10.0.1.2", "a1 "},                  // a second address counts
        {"10.0.0.1, 10.0.1.1", "a0 a1 "},
        {"127.0.0.1", ""},
        {"not-an-address", ""},               // never widened to every adapter
        {"10.0.0.1,,junk", "a0 "},
    };
    for (const Case& c : cases) {
        if (c.locals) setenv("QVCON_LOCAL_ADDRS", c.locals, 1);
        else unsetenv("QVCON_LOCAL_ADDRS");
        EXPECT_EQ(Names(), c.names) << (c.locals ? c.locals : "(unset)");
    }
}

TEST(NetAdapterSpeed, UnknownInterfacesHaveNoSpeed) {
    EXPECT_EQ(plat::LinkSpeedBitsPerSecond(""), 0u);
    EXPECT_EQ(plat::LinkSpeedBitsPerSecond("qvnosuchif0"), 0u);
    EXPECT_EQ(plat::LinkSpeedBitsPerSecond(std::string(40, 'x')), 0u);   // longer than an interface name
}

}  // namespace
