/*
 * Shows the system's file or folder picker and answers with JSON: a path, an array when several
 * may be chosen, or null when nothing was picked. open refuses a second request while one is
 * pending, then posts the work to the main thread. There show applies the options, with file_types
 * turning the filters into patterns.
 */
#include "platform/windows/dialog_service.h"

// clang-format off
#include "platform/windows/win32.h"
#include <shobjidl.h>
#include <wrl/client.h>
// clang-format on

#include "platform/windows/wide_text.h"

namespace velarto::windows {

namespace {

using Microsoft::WRL::ComPtr;

Result<Json> show(HWND owner, const DialogOptions& options) {
  ComPtr<IFileOpenDialog> dialog;
  HRESULT result = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog));
  if (FAILED(result)) return fail("A janela de seleção não pôde ser aberta: " + hresult_text(result));

  FILEOPENDIALOGOPTIONS flags = 0;
  // The dialog's default flags are read first so that the new ones add to them.
  dialog->GetOptions(&flags);
  flags |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR;
  flags |= options.directory ? FOS_PICKFOLDERS : FOS_FILEMUSTEXIST;
  if (options.multiple) flags |= FOS_ALLOWMULTISELECT;
  dialog->SetOptions(flags);
  if (!options.title.empty()) dialog->SetTitle(to_wide(options.title).c_str());

  const auto types = file_types(options);
  if (!options.directory && !types.empty()) {
    std::vector<COMDLG_FILTERSPEC> specs;
    // The specs only point into types, so types must stay alive and unchanged until SetFileTypes
    // has returned.
    for (const auto& [name, pattern] : types) specs.push_back({name.c_str(), pattern.c_str()});
    dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
  }

  result = dialog->Show(owner);
  if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return Json(nullptr);
  if (FAILED(result)) return fail("A janela de seleção não pôde ser aberta: " + hresult_text(result));

  ComPtr<IShellItemArray> items;
  if (FAILED(result = dialog->GetResults(&items))) return fail("A seleção não pôde ser lida: " + hresult_text(result));
  DWORD count = 0;
  items->GetCount(&count);
  Json paths = Json::array();
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<IShellItem> item;
    PWSTR path = nullptr;
    // An item without a file system path is skipped; if that leaves nothing, the answer is null,
    // as after a cancel.
    if (FAILED(items->GetItemAt(i, &item)) || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) continue;
    paths.push_back(to_utf8(path));
    CoTaskMemFree(path);
  }
  if (paths.empty()) return Json(nullptr);
  return options.multiple ? paths : paths[0];
}

}  // namespace

// Extensions png and jpg become *.png;*.jpg, and a lone * becomes *.*. A filter with no extensions
// is left out.
std::vector<std::pair<std::wstring, std::wstring>> file_types(const DialogOptions& options) {
  std::vector<std::pair<std::wstring, std::wstring>> types;
  for (const auto& [name, extensions] : options.filters) {
    std::wstring pattern;
    for (const auto& extension : extensions) {
      if (!pattern.empty()) pattern += L';';
      pattern += extension == "*" ? L"*.*" : L"*." + to_wide(extension);
    }
    if (!pattern.empty()) types.emplace_back(to_wide(name), pattern);
  }
  return types;
}

void FileOpenDialogService::open(const DialogOptions& options, std::function<void(Result<Json>)> done) {
  // The dialog runs a loop of its own, in which the page may ask again.
  if (showing_) return done(fail("Já há uma janela de seleção aberta."));
  // Set before the task is posted, so a request arriving in between is refused too. It is cleared
  // before done runs, so the callback may open another dialog. The task captures this, so the
  // service must outlive it.
  showing_ = true;
  runtime_.post_main([this, options, done = std::move(done)] {
    Result<Json> answer = show(owner_ ? owner_() : nullptr, options);
    showing_ = false;
    done(std::move(answer));
  });
}

}  // namespace velarto::windows
