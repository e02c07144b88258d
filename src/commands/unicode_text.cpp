/*
 * A strict single-character UTF-8 decoder underlies the validation, lossy decoding and white-space
 * helpers. Each caller advances by the length it reports, or by the bad length when the bytes are
 * malformed. Sharing it keeps them agreed on what a character is.
 */
#include "commands/unicode_text.h"

#include <optional>

namespace velarto {

namespace {

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// Decodes one well-formed sequence at `at`; on failure gives the length of the
// maximal subpart to replace (at least 1).
std::optional<Decoded> decode_at(std::string_view s, std::size_t at, std::size_t* bad_length) {
  // Converted to unsigned because a plain char may be signed, which would break the range
  // comparisons.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(at);
  *bad_length = 1;
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    // A second byte below 0xA0 would be an overlong form; the smallest accepted sequence, E0 A0
    // 80, is U+0800.
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    // Stops at U+10FFFF, the last Unicode code point.
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return std::nullopt;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (at + k >= s.size()) return std::nullopt;
    unsigned char c = byte(at + k);
    unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
    if (c < min || c > max) return std::nullopt;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC. The bad
    // length grows along with it, so E2 82 followed by "A" reports 2, and the "A" is decoded on
    // its own.
    cp = (cp << 6) | (c & 0x3F);
    *bad_length = k + 1;
  }
  return Decoded{cp, need + 1};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t bad = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    auto d = decode_at(bytes, i, &bad);
    if (!d) return false;
    i += d->length;
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t bad = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    if (auto d = decode_at(bytes, i, &bad)) {
      out.append(bytes.substr(i, d->length));
      i += d->length;
    } else {
      // These bytes are U+FFFD in UTF-8. The bad length is at least 1, so the loop always
      // advances.
      out.append("\xEF\xBF\xBD");
      i += bad;
    }
  }
  return out;
}

bool is_unicode_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::size_t unicode_whitespace_length(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  std::size_t bad = 0;
  auto d = decode_at(text, at, &bad);
  return d && is_unicode_whitespace(d->code_point) ? d->length : 0;
}

// The result is a view into the caller's bytes and must not outlive them.
std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t start = 0;
  while (std::size_t n = unicode_whitespace_length(text, start)) start += n;
  std::size_t end = text.size();
  // Walk back over whole characters: find each trailing character's lead byte.
  while (end > start) {
    std::size_t lead = end - 1;
    while (lead > start && end - lead < 4 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    std::size_t n = unicode_whitespace_length(text, lead);
    // The character must end exactly at end. A space followed by a stray 0x80 leads back to the
    // space, but its length of 1 falls short, so trimming stops and the stray byte stays.
    if (n == 0 || lead + n != end) break;
    end = lead;
  }
  return text.substr(start, end - start);
}

}  // namespace velarto
