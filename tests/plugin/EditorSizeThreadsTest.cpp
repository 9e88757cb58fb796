// A restore on the host's thread that finds the editor closed just as the editor's thread opens it: the
// restored size is taken whichever of the two comes first. Meant to run under ThreadSanitizer as well as
// plainly; the threads wait for each other through relaxed atomics only, so that every order
// ThreadSanitizer sees between them is one the editor delegate makes.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "VelmoTestSupport.h"

using namespace velmo_test;

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Pauses the restore of the thread that arms it between its first look at whether the editor is open
// and what it does with the answer (storing the size it read as the remembered one).
class PausingVelmo : public Velmo {
public:
  PausingVelmo() : Velmo(iplug::InstanceInfo{}) {}
  bool IsEditorOpen() const override {
    const bool open = Velmo::IsEditorOpen();
    if (mPauseOn.load(kRelaxed) == std::this_thread::get_id()) {
      mPauseOn.store(std::thread::id(), kRelaxed);
      mPaused.store(true, kRelaxed);
      while (!mResumed.load(kRelaxed))
        std::this_thread::yield();
    }
    return open;
  }
  void ArmPause() { mPauseOn.store(std::this_thread::get_id(), kRelaxed); }
  bool Paused() const { return mPaused.load(kRelaxed); }
  void Resume() { mResumed.store(true, kRelaxed); }

private:
  mutable std::atomic<std::thread::id> mPauseOn{};
  mutable std::atomic<bool> mPaused{false};
  std::atomic<bool> mResumed{false};
};

class EditorSizeThreadsTest : public ::testing::Test {
protected:
  void SetUp() override {
    velmo->mMakeGraphicsFunc = [this] { return graphics = new test_host::FakeGraphics(log, 789, 217, 1.0f); };
    velmo->mLayoutFunc = nullptr;
    velmo->SetEditorSize(789, 217, 1.0f);
  }
  void TearDown() override { velmo->CloseWindow(); }

  PausingVelmo* plug = new PausingVelmo();
  VelmoPtr velmo{plug};
  const std::vector<uint8_t> restored =
      MakeChunk(789, 217, 1.5f, {0, 7.5, 3.2, 15, -4.5, 6, 2, 4, 3, 5, 7, 1, 1});
  std::vector<std::string> log; // the editor's thread's only
  test_host::FakeGraphics* graphics = nullptr;
};

// The restore looks, finds the editor closed, and is held there while the editor opens at the size
// remembered until then; let go, it stores its size too late for the opening, looks again, finds the
// editor open and asks it for the size, which the editor's next idle takes.
TEST_F(EditorSizeThreadsTest, ARestoreThatFoundTheEditorClosedAsItOpenedIsTakenAtTheNextIdle) {
  std::atomic<bool> returned{false};
  std::thread host([&] {
    plug->ArmPause();
    test_host::RestoreChunk(*velmo, kVelmoChunkID, restored);
    returned.store(true, kRelaxed);
  });
  while (!plug->Paused() && !returned.load(kRelaxed))
    std::this_thread::yield();
  if (!plug->Paused()) {
    host.join();
    FAIL() << "the restore never looked whether the editor was open";
  }
  ASSERT_NE(velmo->OpenWindow(nullptr), nullptr);
  EXPECT_EQ(graphics->GetDrawScale(), 1.0f) << "the opening took the size before the restore";
  plug->Resume();
  host.join();
  velmo->OnEditorIdle();
  EXPECT_EQ(graphics->GetDrawScale(), 1.5f) << "the restore's size was lost";
}

// The restore ends, having found the editor closed, before the editor opens: the editor opens at the
// restored size, and what the restore did before is seen by the editor once it has read that size.
// Through the hand-over, ThreadSanitizer sees that order; without it, it reports the witness.
TEST_F(EditorSizeThreadsTest, AnEditorOpeningAfterARestoreTakesItsSizeThroughTheHandOver) {
  int witness = 0; // written by the restore's thread before it restores
  std::atomic<bool> done{false};
  std::thread host([&] {
    witness = 1;
    test_host::RestoreChunk(*velmo, kVelmoChunkID, restored);
    done.store(true, kRelaxed);
  });
  while (!done.load(kRelaxed))
    std::this_thread::yield();
  ASSERT_NE(velmo->OpenWindow(nullptr), nullptr);
  EXPECT_EQ(graphics->GetDrawScale(), 1.5f);
  EXPECT_EQ(witness, 1);
  host.join();
}

} // namespace
