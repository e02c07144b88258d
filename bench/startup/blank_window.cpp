// The smallest WebKitGTK window: the baseline the host's start-up is compared with.
// It loads an empty dark page and exits at its first paint after loading.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 720);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
                     if (event != WEBKIT_LOAD_FINISHED) return;
                     g_signal_connect_after(
                         v, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer) -> gboolean { std::exit(0); }),
                         nullptr);
                     gtk_widget_queue_draw(GTK_WIDGET(v));
                   }),
                   nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<!doctype html><html><body style='background:#09090b'></body></html>", "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
