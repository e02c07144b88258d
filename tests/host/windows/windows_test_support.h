#pragma once
// Helpers for tests that touch the real Windows facilities (under Wine here):
// environment variables restored afterwards, a scratch registry key removed
// afterwards, and the fake command-line program placed under chosen names.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/windows/environment.h"
#include "platform/windows/win32.h"
#include "platform/windows/win32_runtime.h"

namespace velarto::windows::testing {

// A program built beside the tests. The build names it by its Linux path,
// which Wine shows as drive Z:.
inline std::filesystem::path built_program(std::string path) {
  if (path.starts_with("/")) path = "Z:" + path;
  return std::filesystem::path(path).make_preferred();
}

inline std::filesystem::path fake_cli_path() { return built_program(VELARTO_FAKE_CLI); }

// Sets (or unsets, with nullopt) one variable of the test process and puts
// the old value back afterwards.
class ScopedVariable {
 public:
  ScopedVariable(std::wstring name, const std::optional<std::wstring>& value)
      : name_(std::move(name)), old_(environment_variable(name_)) {
    SetEnvironmentVariableW(name_.c_str(), value ? value->c_str() : nullptr);
  }
  ~ScopedVariable() { SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::wstring name_;
  std::optional<std::wstring> old_;
};

// A key of its own under HKEY_CURRENT_USER\Software, deleted with everything
// below it when the test ends.
class ScratchRegistryKey {
 public:
  ScratchRegistryKey() {
    std::random_device random;
    path_ = L"Software\\VelartoHubTests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(random());
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (key) RegCloseKey(key);
  }
  ~ScratchRegistryKey() { RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str()); }
  ScratchRegistryKey(const ScratchRegistryKey&) = delete;
  ScratchRegistryKey& operator=(const ScratchRegistryKey&) = delete;

  const std::wstring& path() const { return path_; }

  // Stores raw data under `name` with the given type.
  void set(const std::wstring& name, DWORD type, const void* data, DWORD size) const {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // Stores text as UTF-16 with its terminating NUL (a REG_MULTI_SZ text
  // brings its own inner NULs and the final extra one).
  void set_text(const std::wstring& name, DWORD type, const std::wstring& text) const {
    set(name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }

 private:
  std::wstring path_;
};

// The fake program records its arguments separated by NUL characters.
inline std::vector<std::string> split_nul(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end = bytes.find('\0'); end != std::string::npos; end = bytes.find('\0', start)) {
    out.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Copies the fake program into `folder` under `name` (for example "vercel.exe").
inline void install_fake(const std::filesystem::path& folder, const std::string& name) {
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(fake_cli_path(), folder / name, std::filesystem::copy_options::overwrite_existing);
}

// A runtime that the window's closing shuts down and destroys (close()), as
// start-up does once the loop has ended. This object itself stays, so that a
// worker still calling on it afterwards is counted instead of reaching freed
// memory: whatever outlives the loop must hold the runtime's shared part only.
class ClosingRuntime final : public Runtime {
 public:
  void post_main(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    if (!inner_) return (void)++late_calls_;
    inner_->post_main(std::move(fn));
  }
  void run_blocking(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    if (!inner_) return (void)++late_calls_;
    inner_->run_blocking(std::move(fn));
  }
  void run_blocking_then_main(std::function<std::function<void()>()> work) override {
    std::lock_guard lock(mutex_);
    if (!inner_) return (void)++late_calls_;
    inner_->run_blocking_then_main(std::move(work));
  }
  std::function<void(std::function<void()>)> main_poster() override {
    std::lock_guard lock(mutex_);
    if (!inner_) return [this](std::function<void()> fn) { post_main(std::move(fn)); };
    return inner_->main_poster();
  }
  // Main thread: the loop is over.
  void close() {
    std::lock_guard lock(mutex_);
    inner_->shutdown();
    inner_.reset();
  }
  int late_calls() const { return late_calls_; }

 private:
  std::mutex mutex_;
  std::unique_ptr<Win32Runtime> inner_ = std::make_unique<Win32Runtime>();
  std::atomic<int> late_calls_{0};
};

// Waits (without a main loop: the runtime is gone) until `done` holds.
inline void wait_until(const std::function<bool()>& done) {
  for (int i = 0; i < 4000 && !done(); ++i) Sleep(5);
}

}  // namespace velarto::windows::testing
