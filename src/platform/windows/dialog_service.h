#pragma once
// The open dialog over IFileOpenDialog: files (one or several, with filters)
// or a folder, owned by the main window. It is shown from the main loop, not
// from inside the web view's event that asked for it.
#include <string>
#include <utility>
#include <vector>

#include "core/platform.h"
#include "platform/windows/win32.h"

namespace velarto::windows {

// The dialog's file types: each filter's name with its extensions as
// "*.png;*.jpg"; the extension "*" stands for every file ("*.*").
std::vector<std::pair<std::wstring, std::wstring>> file_types(const DialogOptions& options);

class FileOpenDialogService final : public DialogService {
 public:
  // `owner` names the window the dialog belongs to (none before it exists).
  FileOpenDialogService(Runtime& runtime, std::function<HWND()> owner) : runtime_(runtime), owner_(std::move(owner)) {}
  void open(const DialogOptions& options, std::function<void(Result<Json>)> done) override;

 private:
  Runtime& runtime_;
  std::function<HWND()> owner_;
  bool showing_ = false;
};

}  // namespace velarto::windows
