#pragma once
// Paths cross the bridge as UTF-8 text. std::filesystem's narrow strings are
// the system code page on Windows, so conversions go through char8_t.
#include <filesystem>
#include <string>
#include <string_view>

namespace velarto {

inline std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace velarto
