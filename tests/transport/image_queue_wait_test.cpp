// Requests queued behind slow transfers: each waits for the data of all the
// requests ahead of it, not for one transfer's time-out, so a queue of slow
// but working transfers never gives the camera up.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/camera_record.h"
#include "qvcon/acquire.h"
#include "transport/emu_data_fixture.h"

namespace {

using emu::Pattern;

class QueuedTransfers : public emu::LiveCineOf<64, 32> {};

// Catches the wait for the predecessors counted from the request's own
// start: four overlapping raw requests on a camera that pauses 900 ms in
// the middle of each transfer (one transfer's time-out is the 1,000 ms floor
// plus a second) gave -5002 and -217 and lost the camera, though each alone
// succeeds. All four must get their own images and the camera stay.
TEST_F(QueuedTransfers, FourSlowTransfersAllSucceed) {
    cam_->SetImageFault(qvcam::ImageFault::Stall, 900);
    constexpr int kRequests = 4;
    std::vector<ErrCode> status(kRequests, 1);
    std::vector<int> wrong(kRequests, 0);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kRequests; ++t)
        threads.emplace_back([&, t] {
            std::vector<uint8_t> buf(kW * kH);
            const ImageRange rng{10 * t, 1};
            int32_t fmt = 0, w = 0, h = 0;
            ++ready;
            while (!go.load()) std::this_thread::yield();
            status[t] = QvfGetRawImage(kCn, 1, 1, 0, &fmt, &w, &h, &rng, buf.data(), static_cast<uint32_t>(buf.size()));
            for (uint32_t k = 0; k < kH; ++k)
                for (uint32_t c = 0; c < kW; ++c)
                    if (buf[k * kW + c] != static_cast<uint8_t>(Pattern(10 * t, kH - 1 - k, c))) ++wrong[t];
        });
    while (ready.load() < kRequests) std::this_thread::yield();
    go = true;
    for (auto& th : threads) th.join();
    for (int t = 0; t < kRequests; ++t) {
        EXPECT_EQ(status[t], 0) << "request " << t;
        EXPECT_EQ(wrong[t], 0) << "request " << t;
    }
    EXPECT_EQ(std::atomic_ref<uint32_t>(CP[kCn].Offline).load(), 0u);
    EXPECT_EQ(ImageRequests(*cam_).size(), static_cast<size_t>(kRequests));
    const ImgReqQueue& q = CP[kCn].ImgReq;
    EXPECT_EQ(q.imgReqMutexQFirst, q.imgReqMutexQLast);
}

}  // namespace
