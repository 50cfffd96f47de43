// Registration and the pool calls on a machine whose registry holds nothing
// yet, and on one whose registry can be read but not written: a list that is
// missing is the empty list it defaults to, a default or a dictionary entry
// that cannot be stored is logged, and neither is a failure of the caller.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/camera_record.h"
#include "diag/registry_folder.h"
#include "platform/registry.h"
#include "pool/pool_fixture.h"
#include "qvcon/frame.h"
#include "qvcon/pool.h"

namespace {

using pooltest::PoolTest;

// A code an exported call returns has a status text of its own.
::testing::AssertionResult HasText(ErrCode code) {
    char text[256] = "";
    if (QvGetErrorMessage(code, text) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << code << " has no status text: " << text;
}

struct RegistryCase {
    const char* what;
    bool readOnly;
    bool camera;
};

class RegistrationRegistry : public PoolTest, public ::testing::WithParamInterface<RegistryCase> {
protected:
    void TearDown() override {
        PoolTest::TearDown();
        folder_.reset();
    }
    // From here on the registry is an empty folder of its own, writable or not.
    void FreshRegistry(const std::string& name, bool readOnly) {
        folder_ = std::make_unique<RegistryFolderScope>("fresh-registry-" + name, readOnly);
    }

    std::unique_ptr<RegistryFolderScope> folder_;
};

// Registration, a rebuild, the survey and the pool check each return what
// they return with a registry that holds the lists; a camera joins the pool
// either way.
TEST_P(RegistrationRegistry, RegistryThatHoldsNothingOrCannotBeWritten) {
    const RegistryCase& c = GetParam();
    if (c.camera) StartCamera("127.0.0.71", 7101);
    // What the calls give with an ordinary registry.
    const ErrCode expectedRegister = Register();
    const uint32_t expectedCount = CameraCount.load();
    ASSERT_TRUE(HasText(expectedRegister));
    while (registerClientCnt > 0) QvUnregisterClient(nullptr);
    ASSERT_EQ(expectedCount, c.camera ? 1u : 0u);

    FreshRegistry(std::string(c.readOnly ? "ro" : "rw") + (c.camera ? "-cam" : ""), c.readOnly);
    const ErrCode registered = Register();
    EXPECT_EQ(registered, expectedRegister) << c.what;
    EXPECT_TRUE(HasText(registered)) << c.what;
    EXPECT_EQ(CameraCount.load(), expectedCount) << c.what;

    const ErrCode rebuilt = QvCreateCameraPool(0);
    EXPECT_GE(rebuilt, 0) << c.what;
    EXPECT_NE(rebuilt, 2) << c.what;
    EXPECT_NE(rebuilt, 5) << c.what;
    EXPECT_TRUE(HasText(rebuilt)) << c.what;

    uint32_t found = 0;
    CameraIDInfo records[64] = {};
    const ErrCode surveyed = QvGetAllIpCameras(&found, records);
    EXPECT_EQ(surveyed, 0) << c.what;
    EXPECT_EQ(found, c.camera ? 1u : 0u) << c.what;

    uint32_t changed = 7;
    const ErrCode checked = QvCheckCameraPool(&changed);
    EXPECT_EQ(checked, 0) << c.what;
    EXPECT_TRUE(HasText(checked)) << c.what;
    EXPECT_EQ(changed, 0u) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Registry, RegistrationRegistry,
                         ::testing::Values(RegistryCase{"empty", false, false},
                                           RegistryCase{"empty_with_camera", false, true},
                                           RegistryCase{"read_only", true, false},
                                           RegistryCase{"read_only_with_camera", true, true}),
                         [](const ::testing::TestParamInfo<RegistryCase>& info) { return info.param.what; });

}  // namespace
