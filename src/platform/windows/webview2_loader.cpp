/*
 * Locates the running executable's folder, loads the WebView2 loader from there and returns its
 * environment-creating entry point as a function pointer. A failing step ends the chain and comes
 * back as a Portuguese reason carrying the system's own text where there is one. The HRESULT of a
 * failed environment start is turned into the same kind of reason separately.
 */
#include "platform/windows/webview2_loader.h"

#include <filesystem>

#include "platform/windows/wide_text.h"

namespace velarto::windows {

namespace {

constexpr wchar_t kLoaderName[] = L"WebView2Loader.dll";

Result<std::filesystem::path> executable_folder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return fail(system_error_text(GetLastError()));
    // A path that does not fit is cut and the buffer size itself returned, so only a smaller
    // length means a whole path. Otherwise the buffer doubles, from 260 to 520 characters and so
    // on.
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer).parent_path();
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

Result<CreateEnvironmentFunction> load_webview2_loader() {
  auto folder = executable_folder();
  if (!folder) return fail("não foi possível localizar o programa: " + folder.error());
  const std::filesystem::path loader = *folder / kLoaderName;
  // The full path, so that no other folder's copy is ever taken.
  HMODULE module = LoadLibraryExW(loader.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module)
    return fail("o arquivo WebView2Loader.dll não pôde ser carregado da pasta do programa (" +
                system_error_text(GetLastError()) + ")");
  // The module is not freed, so the pointer stays valid after this function returns.
  auto* create = reinterpret_cast<CreateEnvironmentFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
  if (!create) return fail("o arquivo WebView2Loader.dll da pasta do programa está danificado");
  return create;
}

std::string environment_failure_reason(HRESULT result) {
  // The loader's answer when it finds no runtime: asking it is the check.
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
    return "o WebView2 Runtime não está instalado neste computador";
  if (result == E_ACCESSDENIED) return "sem permissão para usar a pasta de dados do WebView2";
  return "o WebView2 não pôde ser iniciado (" + hresult_text(result) + ")";
}

}  // namespace velarto::windows
