// A blank WebKitGTK window of the host's size that stays open: the baseline of the
// idle-memory benchmark. Like the host, it keeps its website data under the user's
// data and cache folders, so both start from the same empty profile.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), "blank-view", nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), "blank-view", nullptr);
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  g_object_unref(context);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 720);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<!doctype html><html><body style='background:#09090b'></body></html>", "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
