#pragma once
// Text helpers for bytes that come from files and child processes: UTF-8
// validation, lossy decoding and trimming of Unicode white space.
#include <string>
#include <string_view>

namespace velarto {

bool is_valid_utf8(std::string_view bytes);

// Lower case for ASCII letters only; every other byte as it is.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Invalid sequences become U+FFFD, one per maximal invalid subpart (the
// practice of the Unicode standard, also what browsers do).
std::string decode_utf8_lossy(std::string_view bytes);

// The White_Space property of Unicode.
bool is_unicode_whitespace(char32_t code_point);

// Length in bytes of the white-space character starting at `at`, or 0 when the
// bytes there are not white space (invalid bytes never are).
std::size_t unicode_whitespace_length(std::string_view text, std::size_t at);

std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace velarto
