/*
 * Shows GTK's native file chooser and hands the choice back as JSON. open builds the chooser and
 * returns without waiting; on_response later collects the files, releases the chooser and its
 * context, and calls done. Both belong on the GTK thread, with the main loop running.
 */
#include "platform/linux/dialog_service.h"

namespace velarto::linux_backend {

namespace {
struct DialogContext {
  GtkFileChooserNative* chooser;
  bool multiple;
  std::function<void(Result<Json>)> done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogContext> ctx(static_cast<DialogContext*>(data));
  // Null stands for a cancelled dialog or an empty choice. Otherwise the answer is one path as a
  // string, or an array when several were allowed, even if only one was picked.
  Json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    Json list = Json::array();
    for (GSList* item = files; item; item = item->next) {
      list.push_back(static_cast<char*>(item->data));
      g_free(item->data);
    }
    g_slist_free(files);
    if (!list.empty()) answer = ctx->multiple ? list : list[0];
  }
  g_object_unref(ctx->chooser);
  ctx->done(answer);
}
}  // namespace

void GtkDialogService::open(const DialogOptions& options, std::function<void(Result<Json>)> done) {
  const auto action = options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(options.title.c_str(), parent_, action, "_Abrir", "_Cancelar");
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), options.multiple);
  // on_response reads file names, and a remote file may have no local path to give.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  for (const auto& [name, extensions] : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name.c_str());
    for (const auto& ext : extensions) {
      // "png" becomes "*.png", but "*" stays as it is: "*.*" would hide names without a dot.
      const std::string pattern = ext == "*" ? "*" : "*." + ext;
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  auto* ctx = new DialogContext{chooser, options.multiple, std::move(done)};
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), ctx);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace velarto::linux_backend
