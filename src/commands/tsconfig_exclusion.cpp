#include "commands/tsconfig_exclusion.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "commands/unicode_text.h"

namespace velarto {

std::optional<std::string> tsconfig_with_exclusion(std::string_view text, std::string_view folder_name) {
  const std::string quoted = "\"" + std::string(folder_name) + "\"";
  if (text.find(quoted) != std::string_view::npos) return std::nullopt;
  const std::size_t key = text.find("\"exclude\"");
  if (key == std::string_view::npos) return std::nullopt;
  const std::size_t open = text.find('[', key);
  if (open == std::string_view::npos) return std::nullopt;
  std::size_t at = open + 1;
  while (std::size_t n = unicode_whitespace_length(text, at)) at += n;
  std::string insert = quoted;
  if (at >= text.size() || text[at] != ']') insert += ", ";
  std::string out(text);
  out.insert(at, insert);
  return out;
}

void exclude_from_tsconfig(const std::filesystem::path& project, std::string_view folder_name) {
  const auto file = project / "tsconfig.json";
  std::string text;
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad() || !is_valid_utf8(text)) return;
  }
  auto edited = tsconfig_with_exclusion(text, folder_name);
  if (!edited) return;
  // Written beside the real file (a linked tsconfig.json stays a link) and
  // renamed over it, so a failed write leaves the old file whole.
  std::error_code ec;
  const auto target = std::filesystem::canonical(file, ec);
  if (ec) return;
  auto temporary = target;
  temporary += ".velarto-tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(edited->data(), static_cast<std::streamsize>(edited->size()));
    out.flush();
    if (!out) {
      std::filesystem::remove(temporary, ec);
      return;
    }
  }
  const auto permissions = std::filesystem::status(target, ec).permissions();
  if (!ec) std::filesystem::permissions(temporary, permissions, ec);
  std::filesystem::rename(temporary, target, ec);
  if (ec) std::filesystem::remove(temporary, ec);
}

}  // namespace velarto
