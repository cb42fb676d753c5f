/*
 * Exercises FaultPlan through its public calls only: counted and permanent arming, re-arming and
 * Clear, many threads racing over one counted fault, and holds that keep a request inside Take
 * until Release or ReleaseAll lets it go on.
 */
#include "devsim/core/faults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace devsim {
namespace {

Fault FailWith(int code) {
  Fault f;
  f.kind = Fault::Kind::kFailWith;
  f.code = code;
  return f;
}

TEST(FaultPlan, ArmedFaultIsTakenTheGivenNumberOfTimes) {
  FaultPlan plan;
  plan.Arm("web.boxnwConnect", FailWith(500), 2);
  EXPECT_EQ(plan.Take("web.boxnwConnect").code, 500);
  EXPECT_EQ(plan.Take("web.boxnwConnect").kind, Fault::Kind::kFailWith);
  EXPECT_EQ(plan.Take("web.boxnwConnect").kind, Fault::Kind::kNone);
  // The third Take finds nothing armed yet is still counted, so hits reach 3 while only two faults
  // were handed out.
  EXPECT_EQ(plan.Hits("web.boxnwConnect"), 3);
  // Other points are untouched.
  EXPECT_EQ(plan.Take("ftp.RETR").kind, Fault::Kind::kNone);
  EXPECT_EQ(plan.Hits("ftp.RETR"), 1);
  // A point that was never taken reports zero hits rather than failing.
  EXPECT_EQ(plan.Hits("ftp.STOR"), 0);
}

TEST(FaultPlan, ForeverRearmAndClear) {
  FaultPlan plan;
  plan.Arm("ftp.data", FailWith(426), -1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(plan.Take("ftp.data").code, 426);
  plan.Arm("ftp.data", FailWith(550), 1);  // replaces the permanent one
  EXPECT_EQ(plan.Take("ftp.data").code, 550);
  EXPECT_EQ(plan.Take("ftp.data").kind, Fault::Kind::kNone);
  plan.Arm("ftp.data", FailWith(426), -1);
  // Arming with a count of zero replaces the permanent fault and leaves nothing armed.
  plan.Arm("ftp.data", FailWith(426), 0);  // zero times disarms
  EXPECT_EQ(plan.Take("ftp.data").kind, Fault::Kind::kNone);
  plan.Arm("snmp.1.3.6.1.2.1.1.5.0", FailWith(5), -1);
  plan.Clear();
  // Clear forgets hit counts as well as disarming, so the five earlier hits at this point are
  // gone.
  EXPECT_EQ(plan.Hits("ftp.data"), 0);
  EXPECT_EQ(plan.Take("snmp.1.3.6.1.2.1.1.5.0").kind, Fault::Kind::kNone);
}

TEST(FaultPlan, CountedFaultIsTakenExactlyThatOftenUnderContention) {
  FaultPlan plan;
  plan.Arm("web.x", FailWith(1), 100);
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  // Four threads make 50 takes each, 200 in all, against a fault armed 100 times; exactly 100
  // faults must come out, so the count has to drop under the lock.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i)
        if (plan.Take("web.x").kind != Fault::Kind::kNone) ++taken;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(taken.load(), 100);
  EXPECT_EQ(plan.Hits("web.x"), 200);
}

Fault Hold() {
  Fault f;
  f.kind = Fault::Kind::kHold;
  return f;
}

// A held request stays inside Take until its point is released; it then
// goes on as if nothing were armed, and so do later ones.
TEST(FaultPlan, HeldRequestWaitsForItsRelease) {
  using std::chrono::milliseconds;
  FaultPlan plan;
  // Both holds are armed for ever, so they stay armed until Release or ReleaseAll removes them.
  plan.Arm("web.a", Hold(), -1);
  plan.Arm("web.b", Hold(), -1);
  std::atomic<bool> a_done{false}, b_done{false};
  std::atomic<int> a_kind{-1};
  std::thread a([&] {
    a_kind = static_cast<int>(plan.Take("web.a").kind);
    a_done = true;
  });
  std::thread b([&] {
    plan.Take("web.b");
    b_done = true;
  });
  // AwaitHeld returns only once each thread is inside Take, so the checks below run while both
  // requests are held.
  ASSERT_TRUE(plan.AwaitHeld("web.a", std::chrono::seconds(30)));
  ASSERT_TRUE(plan.AwaitHeld("web.b", std::chrono::seconds(30)));
  // Nothing was armed at web.c, so no request can be held there and the 1 ms wait runs out.
  EXPECT_FALSE(plan.AwaitHeld("web.c", milliseconds(1)));
  // What is armed there meanwhile is for the requests after it.
  plan.Arm("web.a", FailWith(503), 1);
  // Other points pass meanwhile.
  EXPECT_EQ(plan.Take("web.c").kind, Fault::Kind::kNone);
  EXPECT_FALSE(a_done.load());

  plan.Release("web.a");
  a.join();
  // A released request answers kNone, never kHold.
  EXPECT_EQ(a_kind.load(), static_cast<int>(Fault::Kind::kNone));
  EXPECT_FALSE(b_done.load()) << "released with another point";
  // Arming the 503 had already replaced the hold at web.a, and Release left it in place, so the
  // next request receives it.
  EXPECT_EQ(plan.Take("web.a").code, 503);
  EXPECT_EQ(plan.Take("web.a").kind, Fault::Kind::kNone) << "the hold is gone";
  // Three hits at web.a: the held request, the one that took the 503 and the last one.
  EXPECT_EQ(plan.Hits("web.a"), 3);

  // A device that stops lets everything go.
  plan.ReleaseAll();
  b.join();
  EXPECT_TRUE(b_done.load());
  // ReleaseAll also disarmed the hold at web.b, so a later request passes straight through.
  EXPECT_EQ(plan.Take("web.b").kind, Fault::Kind::kNone);
}

}  // namespace
}  // namespace devsim
