/*
 * Runs a small worker whose kind decides how its thread ends: by polling the stop flag, by
 * returning at once or by throwing. The tests drive it through start, request_stop and stop and
 * check the state left behind. Where a run must be finished but not yet joined, they poll
 * is_running instead of calling stop.
 */
#include "converter/engine/worker_thread.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

using namespace engine;
using namespace std::chrono_literals;

namespace {

class Body : public WorkerThread {
public:
    enum class Kind { until_stopped, returns_seven, throws };
    explicit Body(Kind kind) : kind_(kind) {}
    // The thread runs this class's run and reads kind_, so it must be joined before this part of
    // the object is gone.
    ~Body() override { stop(); }

    std::atomic<int> runs{0};

protected:
    std::uint32_t run() override {
        ++runs;
        switch (kind_) {
        case Kind::until_stopped:
            while (!stop_requested())
                std::this_thread::sleep_for(1ms);
            return 5;
        case Kind::returns_seven:
            return 7;
        case Kind::throws:
            throw std::runtime_error("escapes run");
        }
        return 1;
    }

private:
    Kind kind_;
};

// Gives up after 2000 sleeps of at least 1 ms and does not join, so the thread stays joinable.
void wait_until_finished(const WorkerThread& worker) {
    for (int i = 0; i < 2000 && worker.is_running(); ++i)
        std::this_thread::sleep_for(1ms);
}

TEST(WorkerThread, StopWithoutStartReturnsAtOnce) {
    Body body(Body::Kind::until_stopped);
    EXPECT_FALSE(body.request_stop());
    body.stop();
    EXPECT_FALSE(body.is_running());
    EXPECT_EQ(body.runs.load(), 0);
}

TEST(WorkerThread, StopEndsTheBodyAndJoins) {
    Body body(Body::Kind::until_stopped);
    ASSERT_TRUE(body.start());
    EXPECT_TRUE(body.is_running());
    EXPECT_FALSE(body.start());
    body.stop();
    EXPECT_FALSE(body.is_running());
    EXPECT_EQ(body.exit_code(), 5u);
}

TEST(WorkerThread, StartAfterFinishedRunClearsStopRequest) {
    Body body(Body::Kind::returns_seven);
    ASSERT_TRUE(body.start());
    wait_until_finished(body);
    // True although the run is over: the finished thread is still unjoined, and request_stop goes
    // by that.
    EXPECT_TRUE(body.request_stop());
    EXPECT_TRUE(body.stop_requested());
    ASSERT_TRUE(body.start());
    EXPECT_FALSE(body.stop_requested());
    body.stop();
    EXPECT_EQ(body.runs.load(), 2);
}

TEST(WorkerThread, ExceptionEndsThreadWithZeroNotTheProcess) {
    Body body(Body::Kind::throws);
    ASSERT_TRUE(body.start());
    wait_until_finished(body);
    EXPECT_FALSE(body.is_running());
    EXPECT_EQ(body.exit_code(), 0u);
    body.stop();
}

} // namespace
