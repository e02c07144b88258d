#pragma once
// Opens addresses with the system's default handlers (ShellExecuteExW, verb
// "open"), opens folders (never files: a file's handler may run it) and shows
// an item selected in its folder (SHOpenFolderAndSelectItems). The work runs
// from the main loop, outside the web view's event that asked for it.
#include <string>

#include "core/platform.h"
#include "platform/windows/unique_handle.h"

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

// The folder at `path`, held open: while the handle lives the folder can be
// neither renamed nor removed, so what the shell opens is what was checked. A
// file, a shortcut included, is refused.
Result<UniqueHandle> held_folder(const std::string& path);

}  // namespace velarto::windows
