#pragma once
// Cuts a child's output into the pieces the page receives: one per line (the
// line end removed), and whatever partial line is waiting when the child
// pauses, so that a prompt without a line end still reaches the page. A
// character split between two reads is never cut in half.
#include <functional>
#include <string>
#include <string_view>

namespace velarto {

class OutputLines {
 public:
  using Emit = std::function<void(const std::string& text)>;

  // Adds bytes just read. `paused` says the read did not fill its buffer:
  // nothing more is waiting, so a partial line goes out too.
  void add(std::string_view bytes, bool paused, const Emit& emit);
  // The stream ended: whatever is left goes out.
  void finish(const Emit& emit);

 private:
  std::string pending_;
};

}  // namespace velarto
