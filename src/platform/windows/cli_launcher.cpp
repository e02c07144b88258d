#include "platform/windows/cli_launcher.h"

#include <thread>

#include "platform/windows/child_process.h"
#include "platform/windows/wide_text.h"

namespace velarto::windows {

namespace {

class Win32CliChild final : public CliChild {
 public:
  explicit Win32CliChild(StartedChild child) : child_(std::move(child)) {}
  // Never ends the child: one the page did not ask to end finishes on its own.
  ~Win32CliChild() override = default;

  Result<void> write_all_and_close(std::string_view bytes) override {
    auto written = write_all(child_.stdin_write.get(), bytes);
    child_.stdin_write.reset();
    return written;
  }

  Result<CliOutput> read_all_and_wait() override {
    child_.stdin_write.reset();
    // Standard error drains on its own thread while standard output drains
    // here, so neither pipe can fill up and stall the child.
    Result<std::string> err = std::string();
    std::thread error_reader([&] { err = read_to_end(child_.stderr_read.get()); });
    Result<std::string> out = read_to_end(child_.stdout_read.get());
    error_reader.join();
    if (!out) return fail(out.error());
    if (!err) return fail(err.error());
    if (WaitForSingleObject(child_.process.get(), INFINITE) != WAIT_OBJECT_0)
      return fail(system_error_text(GetLastError()));
    DWORD code = 0;
    if (!GetExitCodeProcess(child_.process.get(), &code)) return fail(system_error_text(GetLastError()));
    return CliOutput{static_cast<int>(code), std::move(*out), std::move(*err)};
  }

 private:
  StartedChild child_;
};

}  // namespace

Result<std::unique_ptr<CliChild>> Win32CliLauncher::start(const std::string& program,
                                                          const std::vector<std::string>& args, const std::string& cwd,
                                                          const EnvMap& extra_env) {
  auto started = start_child(ChildRequest{program, args, cwd, extra_env, false});
  if (!started) return fail(started.error().reason);
  return std::unique_ptr<CliChild>(std::make_unique<Win32CliChild>(std::move(*started)));
}

}  // namespace velarto::windows
