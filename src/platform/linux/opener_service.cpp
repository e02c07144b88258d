/*
 * Opens URLs and folders through GIO's asynchronous launch calls. Paths are first turned into file
 * URIs, and a path that fails its checks is answered at once, before anything is launched.
 * Otherwise the callback travels in a heap context to the GIO completion, which calls it with
 * success or with GLib's error text.
 */
#include "platform/linux/opener_service.h"

#include <gio/gio.h>

#include <filesystem>
#include <memory>

#include "core/capability.h"
#include "platform/linux/web_process_settings.h"

namespace velarto::linux_backend {

namespace {
struct LaunchContext {
  std::function<void(Result<void>)> done;
};

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  // Takes back the context allocated at launch, so it is freed on every return path.
  std::unique_ptr<LaunchContext> ctx(static_cast<LaunchContext*>(data));
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) return ctx->done({});
  std::string text = error->message;
  g_error_free(error);
  ctx->done(fail(text));
}

void launch(const std::string& uri, std::function<void(Result<void>)> done) {
  GAppLaunchContext* context = user_program_launch_context();
  g_app_info_launch_default_for_uri_async(uri.c_str(), context, nullptr, on_launched,
                                          new LaunchContext{std::move(done)});
  g_object_unref(context);
}

void on_folder_launched(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<LaunchContext> ctx(static_cast<LaunchContext*>(data));
  GError* error = nullptr;
  if (g_app_info_launch_uris_finish(G_APP_INFO(source), result, &error)) return ctx->done({});
  std::string text = error->message;
  g_error_free(error);
  ctx->done(fail(text));
}

// Hands a folder to the file manager: the folder type's handler, whatever the
// item at that path has become meanwhile, so a file is never handed to its own
// handler (for a script or a .desktop entry, running it).
void launch_folder(const std::string& uri, std::function<void(Result<void>)> done) {
  GAppInfo* manager = g_app_info_get_default_for_type("inode/directory", FALSE);
  if (!manager) return done(fail("Nenhum gerenciador de arquivos está configurado para abrir pastas."));
  // The list borrows the characters of uri, so freeing it below drops only the node and leaves the
  // string with the caller.
  GList* uris = g_list_append(nullptr, const_cast<char*>(uri.c_str()));
  GAppLaunchContext* context = user_program_launch_context();
  g_app_info_launch_uris_async(manager, uris, context, nullptr, on_folder_launched, new LaunchContext{std::move(done)});
  g_object_unref(context);
  g_list_free(uris);
  g_object_unref(manager);
}

Result<std::string> existing_uri(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::exists(path, ec)) return fail("A pasta não existe: " + path);
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return fail("Caminho inválido: " + path);
  std::string out(uri);
  g_free(uri);
  return out;
}
}  // namespace

void GioOpenerService::open_url(const std::string& url, std::function<void(Result<void>)> done) {
  launch(url, std::move(done));
}

// The capability check comes before existing_uri, so a refused path is neither looked up here nor
// launched.
void GioOpenerService::open_path(const std::string& path, std::function<void(Result<void>)> done) {
  auto folder = capability::check_folder_to_open(path);
  if (!folder) return done(fail(folder.error()));
  auto uri = existing_uri(path);
  if (!uri) return done(fail(uri.error()));
  launch_folder(*uri, std::move(done));
}

void GioOpenerService::reveal_item(const std::string& path, std::function<void(Result<void>)> done) {
  // Without a file manager protocol to select an item, show the folder that holds it.
  auto item = existing_uri(path);
  if (!item) return done(fail(item.error()));
  // The item was checked first, so a missing file is reported as such instead of its folder being
  // shown. For "/home/u/a.txt" the folder is "/home/u".
  auto parent = existing_uri(std::filesystem::path(path).parent_path().string());
  if (!parent) return done(fail(parent.error()));
  launch(*parent, std::move(done));
}

}  // namespace velarto::linux_backend
