// The emulated camera's stock models against what the library reads: a
// camera of each stock model answers every variable that adding it and
// every selector of the network cameras' table ask for, so that tests of a
// selector see the camera's answer instead of "ERR: name" (-321) and need
// not add variables by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "../../tools/qvcam/lib/model.h"
#include "core/library_state.h"
#include "params/selector_tables.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "pool/add_camera.h"
#include "pool/record_lifecycle.h"
#include "qvcon/params.h"
#include "selectors_fixture.h"
#include "tools/qvcam_test_client.h"
#include "transport/emu_fixture.h"

namespace {

// The stock release of the emulated cameras, and one past every firmware
// gate the selectors name, where each selector reads the most.
const uint32_t kReleases[] = {qvcam::Config{}.firmware, 10416};

// The selector tests' fixture (caller version 800, no debug log), with the
// camera added to record 0 as the pool adds it.
class StockModels : public seltest::SelectorTest {
protected:
    void SetUp() override {
        SelectorTest::SetUp();
        EnableDllMessages = 0;
        const char* root = std::getenv("QVCON_TEST_ROOT");
        std::snprintf(RepositoryPath, sizeof RepositoryPath, "%s/repo_stock_models", root ? root : "/tmp");
        plat::MakeDirectories(RepositoryPath);
        plat::SetDialogScript([](const std::string&, const std::string&, int answer) { return answer; });
    }
    void TearDown() override {
        plat::SetDialogScript({});
        SelectorTest::TearDown();
    }

    // Record 0 as the pool leaves a network camera before adding it.
    ErrCode Add(qvcam::Camera& cam) {
        InitDefaultCameraRecords(16001, 5);
        Attach(0, cam);
        CameraRecord& r = CP[0];
        r.pSetup = &DefaultSetup;
        r.pHardAdj = &DefaultHardAdj;
        r.CineParams = DefaultCineParams;
        r.Options = DefaultCameraOptions;
        r.BaseCmdTimeOut = 6000;
        cam.ClearRequests();
        return AddCamera(0, 0, 0);
    }
};

TEST_F(StockModels, AnswerEveryVariableTheLibraryReads) {
    for (const uint32_t model : qvcam::detail::ModelsWithTables()) {
        for (const uint32_t release : kReleases) {
            SCOPED_TRACE(testing::Message() << "model " << model << " at release " << release);
            qvcam::Config c;
            c.address = "127.0.0.61";
            c.model = model;
            c.firmware = release;
            qvcam::Camera& cam = *cams_.emplace_back(std::make_unique<qvcam::Camera>(c));
            ASSERT_TRUE(cam.Start());

            // Adding the camera: every name it reads, asked again over a
            // connection of the test's own, has a value or a group.
            const ErrCode added = Add(cam);
            ASSERT_EQ(CP[0].CameraKind, kKindEthernet) << "not added: " << added;
            std::set<std::string> names;
            for (const std::string& request : cam.Requests())
                if (request.rfind("get ", 0) == 0) names.insert(request.substr(4));
            EXPECT_FALSE(names.empty());
            qvcam_test::Client client(c.address, cam.CommandPort());
            ASSERT_TRUE(client.ok());
            for (const std::string& name : names) {
                client.Send("get " + name + "\r\n");
                EXPECT_EQ(client.ReadReply().rfind("ERR", 0), std::string::npos) << "adding reads " << name;
            }

            // Every readable selector of the network table.
            const SelTable& table = EthGetTable();
            for (const auto& part : table.parts)
                for (const SelRow& row : part) {
                    if (row.act == SelAct::Status) continue;   // answers a fixed code, never reads
                    for (uint32_t sel = row.lo; sel <= row.hi; ++sel) {
                        cam.ClearRequests();
                        alignas(8) uint8_t value[4096] = {};
                        EXPECT_NE(QvGet(0, sel, value), qv::kCmdUnknown)
                            << "selector " << sel << " read an unknown variable: " << [&] {
                                   std::string sent;
                                   for (const std::string& r : cam.Requests()) sent += r + "; ";
                                   return sent;
                               }();
                    }
                }
            // The aux-port selectors of each port the camera describes.
            for (uint32_t port = 1; port <= CP[0].PortCount; ++port)
                for (uint32_t sel = 10001; sel <= 10004; ++sel) {
                    alignas(8) uint8_t value[64] = {};
                    EXPECT_NE(QvGet1(0, sel, port, value), qv::kCmdUnknown) << "selector " << sel << " port " << port;
                }
            RemoveCamera(0);
            cam.Stop();
        }
    }
}

}  // namespace
