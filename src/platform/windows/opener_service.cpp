#include "platform/windows/opener_service.h"

// clang-format off
#include "platform/windows/win32.h"
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#include <filesystem>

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

void ShellOpenerService::open_url(const std::string& url, std::function<void(Result<void>)> done) {
  runtime_.post_main([url, done = std::move(done)] { done(shell_open(to_wide(url))); });
}

void ShellOpenerService::open_path(const std::string& path, std::function<void(Result<void>)> done) {
  auto item = existing_item(path);
  if (!item) return done(fail(item.error()));
  runtime_.post_main([item = *item, done = std::move(done)] { done(shell_open(item)); });
}

void ShellOpenerService::reveal_item(const std::string& path, std::function<void(Result<void>)> done) {
  auto item = existing_item(path);
  if (!item) return done(fail(item.error()));
  runtime_.post_main([item = *item, done = std::move(done)] { done(reveal(item)); });
}

}  // namespace velarto::windows
