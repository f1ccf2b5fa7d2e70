#include <gtest/gtest.h>

#include <QStringList>

#include "core/clock.h"
#include "core/frame_clock.h"

namespace qk {
namespace {

TEST(FrameClock, RunsEachCallbackOnceAtTheNextFrameAndRequestsIt) {
  VirtualClock clock;
  FrameClock frames(clock);
  QStringList ran;
  EXPECT_FALSE(frames.frameDue());
  frames.requestFrameCallback([&] {
    ran << "a";
    // Asked for during a frame: waits for the next one.
    frames.requestFrameCallback([&] { ran << "c"; });
  });
  frames.requestFrameCallback([&] { ran << "b"; });
  EXPECT_TRUE(frames.frameDue());
  // An idle clock still gets its frame: the first one comes at once.
  clock.advance(std::chrono::microseconds(0));
  EXPECT_EQ(ran, QStringList({"a", "b"}));
  EXPECT_EQ(frames.frames(), 1);
  // The next frame waits one interval after the last one.
  clock.advance(std::chrono::milliseconds(15));
  EXPECT_EQ(ran, QStringList({"a", "b"}));
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(ran, QStringList({"a", "b", "c"}));
  // Nothing asked for: no frame is due and none runs.
  clock.advance(std::chrono::milliseconds(100));
  EXPECT_EQ(frames.frames(), 2);
  EXPECT_FALSE(frames.frameDue());
}

TEST(FrameClock, ManualClockRunsFramesOnlyWhenStepped) {
  VirtualClock clock;
  FrameClock frames(clock, false);
  int ran = 0;
  frames.requestFrameCallback([&] { ++ran; });
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(ran, 0);
  frames.runFrame();
  frames.runFrame();
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace qk
