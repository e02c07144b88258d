#include "platform/windows/opener_service.h"

// clang-format off
#include "platform/windows/win32.h"
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#include <filesystem>
#include <memory>

#include "platform/windows/wide_text.h"

namespace velarto::windows {

namespace {

Result<void> shell_open(const std::wstring& target) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // No system error dialogs: the reason goes back to the page.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info))
    return fail("Não foi possível abrir " + to_utf8(target) + ": " + system_error_text(GetLastError()));
  return {};
}

// Opens the folder by its item identifier, which names the folder itself: no
// lookup of a program by the path's name can happen on the way.
Result<void> open_folder(const std::wstring& folder) {
  PIDLIST_ABSOLUTE list = nullptr;
  HRESULT result = SHParseDisplayName(folder.c_str(), nullptr, &list, 0, nullptr);
  if (FAILED(result)) return fail("Não foi possível abrir " + to_utf8(folder) + ": " + hresult_text(result));
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_IDLIST | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpIDList = list;
  info.nShow = SW_SHOWNORMAL;
  const bool opened = ShellExecuteExW(&info);
  const DWORD error = GetLastError();
  CoTaskMemFree(list);
  if (!opened) return fail("Não foi possível abrir " + to_utf8(folder) + ": " + system_error_text(error));
  return {};
}

Result<void> reveal(const std::wstring& item) {
  PIDLIST_ABSOLUTE list = nullptr;
  HRESULT result = SHParseDisplayName(item.c_str(), nullptr, &list, 0, nullptr);
  if (FAILED(result)) return fail("Não foi possível mostrar " + to_utf8(item) + ": " + hresult_text(result));
  result = SHOpenFolderAndSelectItems(list, 0, nullptr, 0);
  CoTaskMemFree(list);
  if (FAILED(result)) return fail("Não foi possível mostrar " + to_utf8(item) + ": " + hresult_text(result));
  return {};
}

}  // namespace

Result<std::wstring> existing_item(const std::string& path) {
  const std::filesystem::path item(to_wide(path));
  // A relative name would be looked up by the shell along its own search path.
  if (path.empty() || !item.is_absolute()) return fail("O caminho precisa ser absoluto: " + path);
  std::error_code error;
  if (!std::filesystem::exists(item, error)) return fail("A pasta não existe: " + path);
  return item.wstring();
}

Result<UniqueHandle> held_folder(const std::string& path) {
  auto item = existing_item(path);
  if (!item) return fail(item.error());
  // No FILE_SHARE_DELETE: nobody renames or removes it (or a folder above it) meanwhile.
  UniqueHandle folder(CreateFileW(item->c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder) return fail("Não foi possível abrir " + path + ": " + system_error_text(GetLastError()));
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(folder.get(), &information))
    return fail("Não foi possível abrir " + path + ": " + system_error_text(GetLastError()));
  if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return fail("Só pastas podem ser abertas, e isto não é uma pasta: " + path);
  return folder;
}

void ShellOpenerService::open_url(const std::string& url, std::function<void(Result<void>)> done) {
  runtime_.post_main([url, done = std::move(done)] { done(shell_open(to_wide(url))); });
}

void ShellOpenerService::open_path(const std::string& path, std::function<void(Result<void>)> done) {
  auto folder = held_folder(path);
  if (!folder) return done(fail(folder.error()));
  // Held until the shell has opened it.
  auto held = std::make_shared<UniqueHandle>(std::move(*folder));
  runtime_.post_main([held, item = to_wide(path), done = std::move(done)] { done(open_folder(item)); });
}

void ShellOpenerService::reveal_item(const std::string& path, std::function<void(Result<void>)> done) {
  auto item = existing_item(path);
  if (!item) return done(fail(item.error()));
  runtime_.post_main([item = *item, done = std::move(done)] { done(reveal(item)); });
}

}  // namespace velarto::windows
