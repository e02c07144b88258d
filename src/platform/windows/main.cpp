// Start-up of Velarto Hub on Windows: a windowed program (no console opens).
// The built-in configuration, the services, the one window with its web view,
// then the message loop until the window closes. A window that cannot be had
// stops the host with its reason on standard error and exit status 101.
#include <cwchar>
#include <exception>
#include <string>

#include "assets/assets.h"
#include "core/bridge.h"
#include "core/config.h"
#include "core/host_services.h"
#include "platform/windows/command_backends.h"
#include "platform/windows/credential_manager_store.h"
#include "platform/windows/dialog_service.h"
#include "platform/windows/file_identity.h"
#include "platform/windows/http_service.h"
#include "platform/windows/known_folders.h"
#include "platform/windows/opener_service.h"
#include "platform/windows/process_service.h"
#include "platform/windows/single_instance.h"
#include "platform/windows/start_failure.h"
#include "platform/windows/web_window.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32.h"
#include "platform/windows/win32_runtime.h"

using namespace velarto;
using namespace velarto::windows;

namespace {

// Development builds load the page from the development server when started with --dev.
bool development_requested() {
#ifdef VELARTO_DEV_SERVER
  for (int i = 1; i < __argc; ++i)
    if (std::wcscmp(__wargv[i], L"--dev") == 0) return true;
#endif
  return false;
}

int run() {
  // WebView2 and the file dialog live in a single-threaded apartment.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(com)) return stop_with_window_failure("o COM não pôde ser iniciado (" + hresult_text(com) + ")");

  Win32Runtime runtime;
  Win32ProcessService processes(runtime);
  WinHttpService http(runtime);
  ShellOpenerService opener(runtime);
  CredentialManagerStore credentials;
  ShellKnownFolders folders;
  Win32FileIdentity files;

  WebWindowOptions options{.start_uri = std::string(config::kStartPage),
                           .allowed_origin = std::string(config::kAssetOrigin),
                           .development = false};
  if (development_requested()) {
    options.start_uri = std::string(config::kDevServerUrl);
    options.allowed_origin = "http://127.0.0.1:1420";
    options.development = true;
  }
  Dispatcher dispatcher;
  WebWindow window(options, {assets::kAssetTable, assets::kAssetCount}, dispatcher, opener, runtime);
  FileOpenDialogService dialogs(runtime, [&window] { return window.handle(); });

  Platform platform;
  platform.runtime = &runtime;
  platform.processes = &processes;
  platform.http = &http;
  platform.dialogs = &dialogs;
  platform.opener = &opener;
  platform.credentials = &credentials;
  platform.folders = &folders;
  platform.files = &files;
  platform.folder_syntax = capability::FolderSyntax::Windows;
  platform.send_event = [&window](const Json& event) { window.send(event_message(event)); };
  register_host_services(dispatcher, platform);
  register_application_commands(dispatcher, make_windows_command_backends(&runtime, &folders));

  if (auto created = window.create(); !created) return stop_with_window_failure(created.error());

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // Closed before anything is torn down: a request, a child or a command still
  // under way finds the runtime closed, and its late answer is dropped. A normal
  // close ends with 0, a window failure with 101; children still running are left
  // alone, a blocking worker still waiting is abandoned.
  runtime.shutdown();
  return window.exit_code() != 0 ? window.exit_code() : static_cast<int>(message.wParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // A second start brings the running window to the front and ends.
  bool another_is_running = false;
  const UniqueHandle instance = claim_single_instance(another_is_running);
  if (another_is_running) {
    bring_running_window_forward();
    return 0;
  }
  try {
    return run();
  } catch (const std::exception& error) {
    return stop_with_window_failure(error.what());
  }
}
