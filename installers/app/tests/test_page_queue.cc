// Events handed to the page in batches: order kept, every event delivered once,
// one evaluation at a time, a burst costing a few evaluations.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fake_view.h"
#include "page_queue.h"

namespace velmora {
namespace {

using strings = std::vector<std::string>;

/// A stand-in window whose page "finishes" a script only when the test says
/// so, like a busy page: done waits in a list until finish().
class slowPage : public testing::fakeView {
 public:
  void EvalThen(const std::string& js, std::function<void()> done) override {
    Eval(js);
    pending.push_back(std::move(done));
  }
  /// The page finishes every script it has; returns how many.
  std::size_t finish() {
    auto all = std::move(pending);
    pending.clear();
    for (auto& done : all) done();
    return all.size();
  }
  std::vector<std::function<void()>> pending;
};

std::string logEvent(int i) { return R"({"text":")" + std::to_string(i) + R"(","type":"log"})"; }

// Catches events lost, doubled or reordered, and a queue that starts a second
// evaluation while the page is still busy with the first.
TEST(PageQueue, EventsWaitForTheBusyPageAndArriveInOrder) {
  slowPage v;
  pageQueue q;
  q.push(v, logEvent(0));
  v.runQueued();
  ASSERT_EQ(v.evals().size(), 1u);
  // The page is busy with event 0; a burst arrives meanwhile.
  for (int i = 1; i <= 5000; ++i) q.push(v, logEvent(i));
  v.runQueued();
  EXPECT_EQ(v.evals().size(), 1u);  // nothing more until the page has finished
  while (v.finish() > 0) v.runQueued();
  strings want;
  for (int i = 0; i <= 5000; ++i) want.push_back(logEvent(i));
  EXPECT_EQ(v.events(), want);
  // The burst went in as few evaluations as the size of a batch allows, each
  // within that size (twice, for the escapes of the quotation marks).
  std::size_t bytes = 0;
  for (const std::string& e : want) bytes += e.size();
  EXPECT_LE(v.evals().size(), 2 + bytes / pageQueue::batchBytes);
  for (const std::string& js : v.evals()) EXPECT_LE(js.size(), 2 * pageQueue::batchBytes + 1024);
}

// Catches a queue that stops after draining: a later event starts a new hand-over.
TEST(PageQueue, AfterAnIdleSpellANewEventStillGoes) {
  testing::fakeView v;
  pageQueue q;
  q.push(v, logEvent(1));
  v.runQueued();
  q.push(v, logEvent(2));
  v.runQueued();
  EXPECT_EQ(v.events(), (strings{logEvent(1), logEvent(2)}));
}

// Catches an event larger than a batch being held back for ever.
TEST(PageQueue, AnEventLargerThanABatchGoesAlone) {
  testing::fakeView v;
  pageQueue q;
  const std::string big = R"({"text":")" + std::string(pageQueue::batchBytes * 2, 'x') + R"(","type":"log"})";
  q.push(v, logEvent(1));
  q.push(v, big);
  q.push(v, logEvent(2));
  v.runQueued();
  EXPECT_EQ(v.events(), (strings{logEvent(1), big, logEvent(2)}));
}

// Catches events from several threads lost or reordered within a thread.
TEST(PageQueue, ThreadsPushingTogetherLoseNothing) {
  testing::fakeView v;
  pageQueue q;
  constexpr int threads = 4, each = 2000;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < each; ++i) q.push(v, logEvent(t * each + i));
    });
  for (auto& w : workers) w.join();
  v.runQueued();
  const strings got = v.events();
  ASSERT_EQ(got.size(), static_cast<std::size_t>(threads * each));
  std::vector<int> next(threads, 0);
  for (const std::string& e : got) {
    const int n = std::stoi(e.substr(9));
    const int t = n / each;
    EXPECT_EQ(n, t * each + next[t]++);
  }
}

// Catches a queue that keeps the events of a window whose loop has ended:
// nothing shows them any more, and a job's whole output would pile up.
TEST(PageQueue, AClosedQueueKeepsNothing) {
  slowPage v;
  pageQueue q;
  q.push(v, logEvent(0));
  v.runQueued();
  for (int i = 1; i <= 1000; ++i) q.push(v, logEvent(i));  // the page is busy: these wait
  ASSERT_EQ(q.waiting(), 1000u);
  q.close();
  EXPECT_EQ(q.waiting(), 0u);
  for (int i = 1001; i <= 100000; ++i) q.push(v, logEvent(i));
  EXPECT_EQ(q.waiting(), 0u);
  // What was queued for the main loop before the close finds nothing to hand over.
  while (v.finish() > 0) v.runQueued();
  EXPECT_EQ(v.events(), strings{logEvent(0)});
}

// The script form: the events in order as one JSON array text that the page
// parses, each on a line of its own, through velmoraEvent only when the page
// has one; backslashes and quotation marks escaped for the literal.
TEST(PageQueue, BatchScriptCallsVelmoraEventForEachInOrder) {
  const std::string js = pageQueue::batchScript({R"({"text":"a \"b\" \\ \u003c","type":"log"})", R"({"ok":true,"type":"end"})"});
  EXPECT_EQ(js,
            "(function (q) {\nfor (var i = 0; i < q.length; i++) {\n"
            "try { window.velmoraEvent && velmoraEvent(q[i]); } catch (e) {}\n}\n})(JSON.parse(\"[\\\n"
            R"({\"text\":\"a \\\"b\\\" \\\\ \\u003c\",\"type\":\"log\"},)" "\\\n"
            R"({\"ok\":true,\"type\":\"end\"})" "\\\n"
            "]\"));");
  testing::fakeView v;
  v.Eval(js);
  EXPECT_EQ(v.events(), (strings{R"({"text":"a \"b\" \\ \u003c","type":"log"})", R"({"ok":true,"type":"end"})"}));
}

}  // namespace
}  // namespace velmora
