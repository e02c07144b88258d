/*
 * Bytes collect in pending_ across calls, and each call to add sends the full lines found there,
 * in order. A partial line stays buffered until its newline arrives, a pause releases it, or
 * finish sends it. Empty lines are never emitted.
 */
#include "commands/output_lines.h"

#include "commands/unicode_text.h"

namespace velarto {

namespace {

// Length of the longest prefix that does not end inside a UTF-8 sequence.
std::size_t complete_utf8_prefix(std::string_view bytes) {
  const std::size_t n = bytes.size();
  std::size_t back = 0;
  while (back < 3 && back < n && (static_cast<unsigned char>(bytes[n - 1 - back]) & 0xC0) == 0x80) ++back;
  if (back >= n) return n;
  const auto lead = static_cast<unsigned char>(bytes[n - 1 - back]);
  // The lead byte gives the sequence length. For "a" then 0xC3, need is 2 but one byte is present,
  // so the prefix stops after "a".
  const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return need > back + 1 ? n - back - 1 : n;
}

void send(const OutputLines::Emit& emit, std::string_view bytes) {
  if (!bytes.empty()) emit(decode_utf8_lossy(bytes));
}

}  // namespace

void OutputLines::add(std::string_view bytes, bool paused, const Emit& emit) {
  pending_.append(bytes);
  std::size_t start = 0;
  for (std::size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n', start)) {
    std::size_t line_end = end;
    if (line_end > start && pending_[line_end - 1] == '\r') --line_end;
    send(emit, std::string_view(pending_).substr(start, line_end - start));
    start = end + 1;
  }
  // Erased once after the loop, so the offsets stay valid during the scan.
  pending_.erase(0, start);
  if (paused && !pending_.empty()) {
    const std::size_t cut = complete_utf8_prefix(pending_);
    send(emit, std::string_view(pending_).substr(0, cut));
    pending_.erase(0, cut);
  }
}

void OutputLines::finish(const Emit& emit) {
  send(emit, pending_);
  pending_.clear();
}

}  // namespace velarto
