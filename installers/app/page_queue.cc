#include "page_queue.h"

#include <utility>

namespace velmora {

void pageQueue::push(view& w, std::string eventJSON) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    waiting_.push_back(std::move(eventJSON));
    if (flowing_) return;  // the running hand-over takes this one too
    flowing_ = true;
  }
  // Outside the lock: Dispatch may take the window's own.
  w.Dispatch([this, &w] { handOver(w); });
}

std::string pageQueue::batchScript(const std::deque<std::string>& events) {
  // The batch goes as JSON text that the page parses, which is far quicker
  // and lighter than compiling the same objects as script. The text sits in
  // a string literal, one event a line: a backslash before each line end
  // continues the literal, so the line ends are not part of the text. The
  // events hold no raw line end (U+2028 and U+2029 come escaped), so only
  // backslashes and quotation marks need escaping here.
  std::size_t size = 200;
  for (const std::string& e : events) size += e.size() + e.size() / 4 + 4;
  std::string js;
  js.reserve(size);
  js += "(function (q) {\nfor (var i = 0; i < q.length; i++) {\n"
        "try { window.velmoraEvent && velmoraEvent(q[i]); } catch (e) {}\n}\n})(JSON.parse(\"[\\\n";
  for (std::size_t i = 0; i < events.size(); ++i) {
    for (const char c : events[i]) {
      if (c == '\\' || c == '"') js += '\\';
      js += c;
    }
    js += i + 1 < events.size() ? ",\\\n" : "\\\n";
  }
  js += "]\"));";
  return js;
}

void pageQueue::close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  waiting_.clear();
  waiting_.shrink_to_fit();
}

std::size_t pageQueue::waiting() {
  std::lock_guard lock(mu_);
  return waiting_.size();
}

void pageQueue::handOver(view& w) {
  std::deque<std::string> batch;
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    std::size_t bytes = 0;
    while (!waiting_.empty() && (batch.empty() || bytes + waiting_.front().size() <= batchBytes)) {
      bytes += waiting_.front().size();
      batch.push_back(std::move(waiting_.front()));
      waiting_.pop_front();
    }
    if (batch.empty()) {
      flowing_ = false;  // the next push starts a hand-over again
      return;
    }
  }
  // The next batch goes through the queue, after whatever was dispatched
  // meanwhile, never from inside the page's answer.
  w.EvalThen(batchScript(batch), [this, &w] { w.Dispatch([this, &w] { handOver(w); }); });
}

}  // namespace velmora
