#pragma once
// PATH sources on Linux. The machine value is the PATH line of /etc/environment
// (read by pam_env at login); the user value is the PATH that systemd's
// environment.d files give the user's session: *.conf in lexical order, later
// assignments winning, "$PATH" and "${PATH}" standing for the value so far
// (the machine value before the first one). Other "$NAME" references are kept
// as written. The process value is the host's own PATH.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commands/path_refresh.h"

namespace velarto::linux_backend {

// The value of a "PATH=..." line ("export " before it and one pair of
// surrounding quotes allowed), or nothing for any other line or a comment.
std::optional<std::string> path_assignment(std::string_view line);

// Replaces "$PATH" and "${PATH}" in `value` by `current`.
std::string expand_path_reference(std::string_view value, std::string_view current);

class LinuxPathSources final : public PathSources {
 public:
  LinuxPathSources(std::filesystem::path machine_file, std::filesystem::path user_folder);
  // /etc/environment and $XDG_CONFIG_HOME/environment.d (~/.config/environment.d).
  static LinuxPathSources for_current_user();

  PathStyle style() const override { return PathStyle::Posix; }
  std::string machine() override;
  std::string user() override;
  std::string process() override;
  std::optional<std::string> variable(std::string_view name) override;
  Result<void> set_process_path(const std::string& text) override;

 private:
  std::filesystem::path machine_file_;
  std::filesystem::path user_folder_;
};

}  // namespace velarto::linux_backend
