/*
 * Three PATH texts are read, merged into one list and handed back to the process. Each piece
 * passes through trimming, percent expansion and a duplicate check, in that order, so two
 * spellings that expand to the same folder count as one. The platform style picks the separator,
 * the trailing slash and the letter-case rule throughout.
 */
#include "commands/path_refresh.h"

#include <unordered_set>

#include "commands/unicode_text.h"

namespace velarto {

namespace {

bool names_equal(std::string_view a, std::string_view b, PathStyle style) {
  if (a.size() != b.size()) return false;
  if (style == PathStyle::Posix) return a == b;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace

char path_list_separator(PathStyle style) { return style == PathStyle::Windows ? ';' : ':'; }

// Used for comparison, while the merge keeps the text as written. In Windows style "C:\Bin\" and
// "c:\bin" both give "c:\bin".
std::string path_duplicate_key(std::string_view entry, PathStyle style) {
  const char trailing = style == PathStyle::Windows ? '\\' : '/';
  while (!entry.empty() && entry.back() == trailing) entry.remove_suffix(1);
  std::string key(entry);
  if (style == PathStyle::Windows)
    for (char& c : key) c = ascii_lower(c);
  return key;
}

std::optional<std::string> find_environment_variable(const std::vector<std::string>& environment, std::string_view name,
                                                     PathStyle style) {
  for (const std::string& item : environment) {
    // Windows keeps per-drive folders under names that start with "=" ("=C:=C:\x").
    const std::size_t equals = item.find('=', 1);
    // Text without an equals sign after its first character is no variable and is passed over.
    if (equals == std::string::npos) continue;
    if (!names_equal(std::string_view(item).substr(0, equals), name, style)) continue;
    std::string value = item.substr(equals + 1);
    // The first matching name decides: an invalid value ends the search instead of trying later
    // items.
    if (!is_valid_utf8(value)) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

std::string expand_percent_references(std::string_view text, const VariableLookup& lookup) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('%', at);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('%', open + 1);
    // An opening percent sign without a partner ends the scan, and the final append copies it with
    // the rest.
    if (close == std::string_view::npos) break;
    out.append(text.substr(at, open - at));
    const std::string_view name = text.substr(open + 1, close - open - 1);
    std::optional<std::string> value;
    if (!name.empty()) value = lookup(name);
    if (value)
      out.append(*value);
    else
      out.append(text.substr(open, close - open + 1));
    // Resumes after the closing sign even when the name was unknown, so that sign never opens
    // another reference. With A unknown, "%A%B%" comes out unchanged and B is not looked up.
    at = close + 1;
  }
  out.append(text.substr(at));
  return out;
}

std::string merge_path_sources(const std::vector<std::string>& sources, PathStyle style, const VariableLookup& lookup) {
  const char separator = path_list_separator(style);
  std::unordered_set<std::string> seen;
  std::string merged;
  for (const std::string& source : sources) {
    std::size_t start = 0;
    // The bound includes size() so that an empty last piece is visited too; start then becomes
    // size() + 1 and the loop ends.
    while (start <= source.size()) {
      std::size_t end = source.find(separator, start);
      if (end == std::string::npos) end = source.size();
      const std::string entry = expand_percent_references(
          trim_unicode_whitespace(std::string_view(source).substr(start, end - start)), lookup);
      start = end + 1;
      // Insertion into seen doubles as the duplicate test. Empty entries are dropped first, so
      // they never leave a key behind.
      if (entry.empty() || !seen.insert(path_duplicate_key(entry, style)).second) continue;
      if (!merged.empty()) merged += separator;
      merged += entry;
    }
  }
  return merged;
}

void refresh_path(PathSources& sources) {
  const std::vector<std::string> values{sources.machine(), sources.user(), sources.process()};
  const std::string merged =
      merge_path_sources(values, sources.style(), [&](std::string_view name) { return sources.variable(name); });
  // A refused PATH keeps the old one; the page has nothing to do about it.
  (void)sources.set_process_path(merged);
}

}  // namespace velarto
