#pragma once
// PATH sources on Windows: the machine and user `Path` values of the registry
// and the host process's own PATH, which the refresh replaces.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/path_refresh.h"
#include "platform/windows/win32.h"

namespace velarto::windows {

// One registry value: a root key, a key path under it and a value name.
struct RegistryValue {
  HKEY root;
  std::wstring key;
  std::wstring name;
};

// The machine and user PATH values that installers edit.
RegistryValue machine_path_value();
RegistryValue user_path_value();

// The text of a value's data: UTF-16 decoded (an unpaired surrogate becomes
// U+FFFD), trailing NULs removed and, for REG_MULTI_SZ, the NULs left between
// strings turned into line feeds. Any type but REG_SZ, REG_EXPAND_SZ and
// REG_MULTI_SZ gives the empty text. REG_EXPAND_SZ is not expanded here.
std::string registry_data_text(DWORD type, const std::vector<std::uint8_t>& data);

// Reads a value with KEY_READ, starting from a 2048-byte buffer grown to the
// size the system reports. A key that cannot be opened, a missing value, a
// value of another type or any error of the query gives the empty text.
std::string read_registry_text(const RegistryValue& value);

// The most UTF-16 units an environment variable can hold, its NUL excluded.
inline constexpr std::size_t kMaxEnvironmentValue = 32766;

class RegistryPathSources final : public PathSources {
 public:
  RegistryPathSources(RegistryValue machine, RegistryValue user);
  static RegistryPathSources for_current_user();

  PathStyle style() const override { return PathStyle::Windows; }
  std::string machine() override;
  std::string user() override;
  // The host's PATH; not set, or not valid Unicode, gives the empty text.
  std::string process() override;
  // Looked up by the system, so letter case does not matter.
  std::optional<std::string> variable(std::string_view name) override;
  // A PATH that the system cannot hold (too long, a NUL inside) is refused
  // and the old one stays.
  Result<void> set_process_path(const std::string& text) override;

 private:
  RegistryValue machine_;
  RegistryValue user_;
};

}  // namespace velarto::windows
