/*
 * Supplies the PATH texts that a refresh works from, and puts the new one in place. The machine
 * and user values are read from the registry on each call, nothing is cached, while `process`,
 * `variable` and `set_process_path` work on this process's own environment. Text crosses this
 * boundary as UTF-8, and what cannot be read comes back as an empty text or no value, not as an
 * error; only setting the PATH reports failures.
 */
#include "platform/windows/registry_path_sources.h"

#include "platform/windows/environment.h"
#include "platform/windows/wide_text.h"

namespace velarto::windows {

namespace {

constexpr DWORD kFirstBufferSize = 2048;

}  // namespace

RegistryValue machine_path_value() {
  return {HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", L"Path"};
}

RegistryValue user_path_value() { return {HKEY_CURRENT_USER, L"Environment", L"Path"}; }

std::string registry_data_text(DWORD type, const std::vector<std::uint8_t>& data) {
  if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return {};
  // An odd last byte is half a character: dropped.
  std::wstring text(data.size() / 2, L'\0');
  // Registry text is little-endian, low byte first: 43 00 3A 00 gives "C:".
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<wchar_t>(data[2 * i] | (static_cast<unsigned>(data[2 * i + 1]) << 8));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  // The terminators are gone by now, so only separators become line feeds: "A", NUL, "B", NUL, NUL
  // gives "A" and "B" with one line feed between them.
  if (type == REG_MULTI_SZ)
    for (wchar_t& c : text)
      if (c == L'\0') c = L'\n';
  return to_utf8(text);
}

std::string read_registry_text(const RegistryValue& value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(value.root, value.key.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  std::vector<std::uint8_t> data(kFirstBufferSize);
  DWORD type = REG_NONE;
  LSTATUS status;
  for (;;) {
    auto size = static_cast<DWORD>(data.size());
    status = RegQueryValueExW(key, value.name.c_str(), nullptr, &type, data.data(), &size);
    // The system has put the needed size into `size`. Asking for more than the buffer holds makes
    // sure that each retry grows it.
    if (status == ERROR_MORE_DATA && size > data.size()) {
      data.resize(size);  // the value may grow again before the next try
      continue;
    }
    // Cut to the bytes really written, since the stored text need not end in a NUL.
    if (status == ERROR_SUCCESS) data.resize(size);
    break;
  }
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return {};
  return registry_data_text(type, data);
}

RegistryPathSources::RegistryPathSources(RegistryValue machine, RegistryValue user)
    : machine_(std::move(machine)), user_(std::move(user)) {}

RegistryPathSources RegistryPathSources::for_current_user() {
  return RegistryPathSources(machine_path_value(), user_path_value());
}

std::string RegistryPathSources::machine() { return read_registry_text(machine_); }

std::string RegistryPathSources::user() { return read_registry_text(user_); }

std::string RegistryPathSources::process() {
  auto value = environment_variable(L"PATH");
  if (!value || !is_valid_utf16(*value)) return {};
  return to_utf8(*value);
}

std::optional<std::string> RegistryPathSources::variable(std::string_view name) {
  const std::wstring wide_name = to_wide(name);
  // "=" separates name from value in the environment and NUL ends a string, so a name holding
  // either counts as not set.
  if (wide_name.empty() || wide_name.find_first_of(L"=") != std::wstring::npos ||
      wide_name.find(L'\0') != std::wstring::npos)
    return std::nullopt;
  auto value = environment_variable(wide_name);
  if (!value || !is_valid_utf16(*value)) return std::nullopt;
  return to_utf8(*value);
}

Result<void> RegistryPathSources::set_process_path(const std::string& text) {
  const std::wstring wide = to_wide(text);
  // The system reads up to the first NUL, so a PATH with one inside would be cut short without any
  // error.
  if (wide.find(L'\0') != std::wstring::npos) return fail("o PATH novo contém um caractere nulo");
  // Counted in UTF-16 units, not UTF-8 bytes: 32766 pass, 32767 are refused.
  if (wide.size() > kMaxEnvironmentValue)
    return fail("o PATH novo tem " + std::to_string(wide.size()) + " caracteres, mais do que o Windows aceita (" +
                std::to_string(kMaxEnvironmentValue) + ")");
  // The system swaps the variable under the environment's lock, so a child
  // created at the same moment inherits either the whole old PATH or the new one.
  if (!SetEnvironmentVariableW(L"PATH", wide.c_str())) return fail(system_error_text(GetLastError()));
  return {};
}

}  // namespace velarto::windows
