// Start-up of the Linux host: configuration, services, the one window, the loop.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

#include "core/bridge.h"
#include "core/config.h"
#include "core/host_services.h"
#include "core/std_file_identity.h"
#include "platform/linux/commands/linux_command_backends.h"
#include "platform/linux/desktop_services.h"
#include "platform/linux/glib_runtime.h"
#include "platform/linux/http_service.h"
#include "platform/linux/known_folders.h"
#include "platform/linux/process_service.h"
#include "platform/linux/web_window.h"

using namespace velarto;

namespace {

[[noreturn]] void shell_failure(const std::string& what) {
  std::fprintf(stderr, "velarto-hub: falha ao abrir a janela: %s\n", what.c_str());
  std::exit(101);
}

struct Flags {
  bool automation = false;
  bool dev = false;
};

Flags parse_flags(int argc, char** argv) {
  Flags flags;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) flags.automation = true;
#ifdef VELARTO_DEV_SERVER
    if (std::strcmp(argv[i], "--dev") == 0) flags.dev = true;
#endif
  }
  return flags;
}

}  // namespace

int main(int argc, char** argv) {
  const Flags flags = parse_flags(argc, argv);
  g_set_prgname(std::string(config::kExecutableName).c_str());
  g_set_application_name(std::string(config::kProductName).c_str());
  if (!gtk_init_check(&argc, &argv)) shell_failure("não há tela disponível (DISPLAY)");

  linux_backend::GlibRuntime runtime;
  linux_backend::GioProcessService processes;
  linux_backend::SoupHttpService http;
  linux_backend::GtkDialogService dialogs;
  linux_backend::GioOpenerService opener;
  linux_backend::SecretCredentialStore credentials;
  linux_backend::XdgKnownFolders folders;
  StdFileIdentity files;

  Dispatcher dispatcher;
  linux_backend::WindowOptions options;
  options.automation = flags.automation;
  options.start_uri = std::string(config::kStartPage);
  options.allowed_origin = std::string(config::kAssetOrigin);
  if (flags.dev) {
    options.start_uri = std::string(config::kDevServerUrl);
    options.allowed_origin = "http://127.0.0.1:1420";
  }
  linux_backend::WebWindow window(options, dispatcher);

  Platform platform;
  platform.runtime = &runtime;
  platform.processes = &processes;
  platform.http = &http;
  platform.dialogs = &dialogs;
  platform.opener = &opener;
  platform.credentials = &credentials;
  platform.folders = &folders;
  platform.files = &files;
  platform.folder_syntax = capability::FolderSyntax::Posix;
  platform.send_event = [&window](const Json& event) { window.send(event_message(event)); };
  register_host_services(dispatcher, platform);
  register_application_commands(dispatcher, linux_backend::make_linux_command_backends(&runtime, &folders));

  if (auto created = window.create(); !created) shell_failure(created.error());
  dialogs.set_parent(window.gtk_window());
  gtk_main();
  // A normal exit: WebKit's own exit handlers are what make the web view's storage
  // reach the disk. A blocking worker still waiting for a child is abandoned; the
  // child keeps running.
  return 0;
}
