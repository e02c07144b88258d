/*
 * Reads the host's environment variables and builds the environment text for a child process. A
 * snapshot is a plain list of entries: snapshot_variable looks a name up in it, and
 * environment_block merges it with extra variables. Both take names apart with entry_name and
 * ignore ASCII case, so lookup, replacement and sorting agree on what a name is.
 * environment_variable asks the system directly and needs no snapshot.
 */
#include "platform/windows/environment.h"

#include <algorithm>

#include "platform/windows/wide_text.h"
#include "platform/windows/win32.h"

namespace velarto::windows {

namespace {

wchar_t ascii_upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool same_name(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

// The name of a "NAME=value" entry; the per-drive entries ("=C:=C:\x") keep
// their leading "=" in the name.
std::wstring_view entry_name(std::wstring_view entry) {
  // Searching from index 1 skips a leading "=": "=C:=C:\x" gives the name "=C:".
  const std::size_t equals = entry.find(L'=', 1);
  return equals == std::wstring_view::npos ? entry : entry.substr(0, equals);
}

}  // namespace

std::optional<std::wstring> environment_variable(const std::wstring& name) {
  std::wstring value(256, L'\0');
  for (;;) {
    // An empty value also returns length 0, so the last error is cleared first; a stale
    // ERROR_ENVVAR_NOT_FOUND would make it look unset.
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    // On success the length leaves out the NUL. A value of 300 characters first answers 301, then
    // 300 in the resized buffer. The loop covers a value that grows between two calls.
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);  // the size needed, NUL included
  }
}

std::vector<std::wstring> environment_snapshot() {
  std::vector<std::wstring> entries;
  wchar_t* block = GetEnvironmentStringsW();
  if (!block) return entries;
  for (const wchar_t* at = block; *at;) {
    std::wstring entry(at);
    at += entry.size() + 1;
    entries.push_back(std::move(entry));
  }
  FreeEnvironmentStringsW(block);
  return entries;
}

std::optional<std::wstring> snapshot_variable(const std::vector<std::wstring>& snapshot, std::wstring_view name) {
  for (const std::wstring& entry : snapshot) {
    const std::wstring_view entry_view(entry);
    const std::wstring_view found = entry_name(entry_view);
    // An entry without "=" is all name and is passed over; the + 1 below steps past the "=".
    if (found.size() < entry_view.size() && same_name(found, name))
      return std::wstring(entry_view.substr(found.size() + 1));
  }
  return std::nullopt;
}

std::wstring environment_block(const std::vector<std::wstring>& snapshot, const EnvMap& extra) {
  std::vector<std::wstring> entries;
  std::vector<std::wstring> added;
  for (const auto& [name, value] : extra) added.push_back(to_wide(name));
  for (const std::wstring& entry : snapshot) {
    const std::wstring_view name = entry_name(entry);
    bool replaced = false;
    for (const std::wstring& extra_name : added) replaced = replaced || same_name(name, extra_name);
    if (!replaced) entries.push_back(entry);
  }
  for (const auto& [name, value] : extra) entries.push_back(to_wide(name) + L"=" + to_wide(value));
  // Windows expects the block sorted by name, letter case ignored.
  std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    // Names are compared without their values: as whole texts "A-B=1" would come before "A=1",
    // since "-" is below "=".
    const std::wstring_view x = entry_name(a);
    const std::wstring_view y = entry_name(b);
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                        [](wchar_t l, wchar_t r) { return ascii_upper(l) < ascii_upper(r); });
  });
  std::wstring block;
  for (const std::wstring& entry : entries) {
    block += entry;
    block += L'\0';
  }
  if (block.empty()) block += L'\0';  // an empty block still needs its two NULs
  block += L'\0';
  return block;
}

}  // namespace velarto::windows
