/*
 * Converts text between UTF-8 and UTF-16 by going through code points, and turns Windows error
 * codes into UTF-8 messages. Malformed input does not fail a conversion: the bad part becomes a
 * replacement character, so a caller that must refuse such text has to ask is_valid_utf16 first.
 * Both error functions take the system's wide message, trim its end and convert it with to_utf8,
 * falling back to the number.
 */
#include "platform/windows/wide_text.h"

#include <cstdio>

#include "commands/unicode_text.h"

namespace velarto::windows {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Does not reject surrogates, so the caller must replace them first. U+00E9 takes the two-byte
// branch and gives C3 A9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_high(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

std::string trimmed_message(std::wstring message) {
  // Spaces and full stops go too, so the text can sit inside a longer sentence or parentheses.
  while (!message.empty() &&
         (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' || message.back() == L'.'))
    message.pop_back();
  return to_utf8(message);
}

}  // namespace

std::wstring to_wide(std::string_view utf8) {
  // Decoding the lossy UTF-8 first keeps the replacement rule the same as the core's.
  const std::string valid = decode_utf8_lossy(utf8);
  std::wstring out;
  // The byte count is an upper bound: one to three bytes make one unit, four bytes make two.
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    // The lead byte alone decides the length; nothing below checks for stray or missing
    // continuation bytes, so this loop depends on the decoding above.
    const auto lead = static_cast<unsigned char>(valid[i]);
    char32_t cp;
    std::size_t length;
    if (lead < 0x80) {
      cp = lead;
      length = 1;
    } else if (lead < 0xE0) {
      cp = lead & 0x1F;
      length = 2;
    } else if (lead < 0xF0) {
      cp = lead & 0x0F;
      length = 3;
    } else {
      cp = lead & 0x07;
      length = 4;
    }
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    i += length;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here, which splits into D83D and DE00.
      cp -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (cp >> 10));
      out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<wchar_t>(cp);
    }
  }
  return out;
}

std::string to_utf8(std::wstring_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const wchar_t c = utf16[i];
    if (is_high(c) && i + 1 < utf16.size() && is_low(utf16[i + 1])) {
      // The reverse of the split in to_wide: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      append_utf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      ++i;
    } else if (is_high(c) || is_low(c)) {
      append_utf8(out, kReplacement);
    } else {
      append_utf8(out, static_cast<char32_t>(c));
    }
  }
  return out;
}

bool is_valid_utf16(std::wstring_view utf16) {
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    if (is_high(utf16[i]) && i + 1 < utf16.size() && is_low(utf16[i + 1]))
      ++i;
    else if (is_high(utf16[i]) || is_low(utf16[i]))
      return false;
  }
  return true;
}

std::string system_error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores its own buffer's address in `buffer`, hence the cast
  // and the LocalFree. IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments are
  // passed.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length && buffer) text = trimmed_message(std::wstring(buffer, length));
  if (buffer) LocalFree(buffer);
  if (text.empty()) text = "erro " + std::to_string(code);
  return text;
}

std::string hresult_text(HRESULT result) {
  // An HRESULT wrapping a Win32 code is unwrapped first: 0x80070005 is looked up as 5.
  if (HRESULT_FACILITY(result) == FACILITY_WIN32) return system_error_text(HRESULT_CODE(result));
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length && buffer) text = trimmed_message(std::wstring(buffer, length));
  if (buffer) LocalFree(buffer);
  if (text.empty()) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(result));
    text = std::string("erro ") + hex;
  }
  return text;
}

}  // namespace velarto::windows
