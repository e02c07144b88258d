// Start-up of the Linux host: configuration, services, the one window, the loop.
//
// One instance per user session: the host is a GtkApplication named by the
// application identifier. A second start finds the first on the session bus,
// asks it to bring its window to the front, and exits 0; without a session bus
// each start stands alone.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/bridge.h"
#include "core/config.h"
#include "core/host_services.h"
#include "core/std_file_identity.h"
#include "platform/linux/commands/linux_command_backends.h"
#include "platform/linux/credential_store.h"
#include "platform/linux/dialog_service.h"
#include "platform/linux/glib_runtime.h"
#include "platform/linux/http_service.h"
#include "platform/linux/known_folders.h"
#include "platform/linux/opener_service.h"
#include "platform/linux/process_service.h"
#include "platform/linux/web_process_settings.h"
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

// Everything the running host owns; made on the first activation.
struct Host {
  linux_backend::GlibRuntime runtime;
  linux_backend::GioProcessService processes;
  linux_backend::SoupHttpService http;
  linux_backend::GtkDialogService dialogs;
  linux_backend::GioOpenerService opener;
  linux_backend::SecretCredentialStore credentials;
  linux_backend::XdgKnownFolders folders;
  StdFileIdentity files;
  Dispatcher dispatcher;
  Platform platform;
  std::unique_ptr<linux_backend::WebWindow> window;
};

struct App {
  Flags flags;
  std::unique_ptr<Host> host;
};

void start_host(GtkApplication* application, App& app) {
  app.host = std::make_unique<Host>();
  Host& host = *app.host;
  linux_backend::WindowOptions options;
  options.automation = app.flags.automation;
  options.start_uri = std::string(config::kStartPage);
  options.allowed_origin = std::string(config::kAssetOrigin);
  options.application = application;
  if (app.flags.dev) {
    options.start_uri = std::string(config::kDevServerUrl);
    options.allowed_origin = "http://127.0.0.1:1420";
  }
  host.window = std::make_unique<linux_backend::WebWindow>(options, host.dispatcher);
  linux_backend::WebWindow* window = host.window.get();

  Platform& platform = host.platform;
  platform.runtime = &host.runtime;
  platform.processes = &host.processes;
  platform.http = &host.http;
  platform.dialogs = &host.dialogs;
  platform.opener = &host.opener;
  platform.credentials = &host.credentials;
  platform.folders = &host.folders;
  platform.files = &host.files;
  platform.folder_syntax = capability::FolderSyntax::Posix;
  platform.send_event = [window](const Json& event) { window->send(event_message(event)); };
  register_host_services(host.dispatcher, platform);
  register_application_commands(host.dispatcher,
                                linux_backend::make_linux_command_backends(&host.runtime, &host.folders));

  if (auto created = window->create(); !created) shell_failure(created.error());
  host.dialogs.set_parent(window->gtk_window());
}

void on_activate(GtkApplication* application, gpointer data) {
  App& app = *static_cast<App*>(data);
  if (app.host) {
    // A second start: this window comes to the front instead of a new one.
    gtk_window_present(app.host->window->gtk_window());
    return;
  }
  start_host(application, app);
}

}  // namespace

int main(int argc, char** argv) {
  App app;
  app.flags = parse_flags(argc, argv);
  // Read by WebKit's processes at their start, so before the first web view.
  linux_backend::apply_web_process_settings();
  g_set_prgname(std::string(config::kExecutableName).c_str());
  g_set_application_name(std::string(config::kProductName).c_str());
  if (!gtk_init_check(&argc, &argv)) shell_failure("não há tela disponível (DISPLAY)");

  GtkApplication* application =
      gtk_application_new(std::string(config::kAppIdentifier).c_str(), G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), &app);
  // The host's own flags are not GApplication's; they were read above.
  char* plain_argv[] = {argv[0], nullptr};
  const int status = g_application_run(G_APPLICATION(application), 1, plain_argv);

  // The window is closed. Work still under way (an import, a Vercel CLI child)
  // must find the runtime closed: its late result is dropped, never run.
  if (app.host) app.host->runtime.shutdown();
  g_object_unref(application);
  // A normal exit: WebKit's own exit handlers are what make the web view's storage
  // reach the disk. The host's objects are left to the process's end (a blocking
  // worker still waiting for a child is abandoned; the child keeps running), so
  // no late worker can reach a destroyed one.
  (void)app.host.release();
  return status;
}
