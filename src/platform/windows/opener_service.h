#pragma once
// Opens addresses and paths with the system's default handlers
// (ShellExecuteExW, verb "open") and shows an item selected in its folder
// (SHOpenFolderAndSelectItems). The work runs from the main loop, outside the
// web view's event that asked for it.
#include <string>

#include "core/platform.h"

namespace velarto::windows {

class ShellOpenerService final : public OpenerService {
 public:
  explicit ShellOpenerService(Runtime& runtime) : runtime_(runtime) {}
  void open_url(const std::string& url, std::function<void(Result<void>)> done) override;
  void open_path(const std::string& path, std::function<void(Result<void>)> done) override;
  void reveal_item(const std::string& path, std::function<void(Result<void>)> done) override;

 private:
  Runtime& runtime_;
};

// An absolute path to something that exists, or the reason it is refused.
Result<std::wstring> existing_item(const std::string& path);

}  // namespace velarto::windows
