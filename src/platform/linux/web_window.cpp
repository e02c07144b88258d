/*
 * Builds the GTK window around a WebKit view, serves the embedded page to it and carries messages
 * between the page and the dispatcher. Page files are answered from the asset table through a
 * custom URI scheme. A string posted by the page's script goes to the dispatcher, and each answer
 * returns to the page as an argument of a fixed script. Navigation stays within the allowed
 * origin, while web links the user clicks go to the system browser. The signal handlers receive
 * the window object as a raw pointer, so it must outlive the view and its context.
 */
#include "platform/linux/web_window.h"

#include <libsoup/soup.h>

#include <cstdio>
#include <string_view>

#include "assets/assets.h"
#include "core/config.h"
#include "platform/linux/web_process_settings.h"

namespace velarto::linux_backend {

namespace {

// The application's own folder below `base`. GLib allocates the path, so it is copied and then
// freed.
std::string profile_dir(const char* base) {
  gchar* dir = g_build_filename(base, std::string(config::kAppIdentifier).c_str(), nullptr);
  std::string out(dir);
  g_free(dir);
  return out;
}

// The icon is optional: if the image cannot be decoded the window simply goes without. The loader
// owns the pixbuf and the window takes its own reference, so the loader can be released here.
void set_window_icon(GtkWindow* window) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  if (gdk_pixbuf_loader_write(loader, assets::kWindowIconPng, assets::kWindowIconPngSize, nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(window, icon);
  }
  g_object_unref(loader);
}

gboolean refuse_new_window(WebKitWebView*, WebKitNavigationAction*, gpointer) { return FALSE; }

}  // namespace

WebWindow::WebWindow(const WindowOptions& options, const Dispatcher& dispatcher)
    : options_(options), dispatcher_(dispatcher) {}

bool WebWindow::origin_allowed(const char* uri) const {
  if (!uri) return false;
  const std::string_view text(uri);
  return text.starts_with(options_.allowed_origin + "/") || text == options_.allowed_origin;
}

// Each request is finished exactly once, with an error for an unknown path or with a response. A
// missing path is looked up as "/".
void WebWindow::on_asset_request(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = assets::load(path ? path : "/", assets::kAssetTable, assets::kAssetCount);
  if (!asset) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Arquivo não encontrado: %s", path ? path : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The stream reads this memory without copying it, possibly after this function has returned, so
  // the bytes move to the heap.
  auto* body = new std::vector<unsigned char>(std::move(asset->body));
  GInputStream* stream =
      g_memory_input_stream_new_from_data(body->data(), static_cast<gssize>(body->size()), [](gpointer) {});
  // Ties the vector's life to the stream. The stream's own destroy callback above stays empty
  // because it would get the byte pointer, not the vector that must be deleted.
  g_object_set_data_full(G_OBJECT(stream), "body", body,
                         [](gpointer data) { delete static_cast<std::vector<unsigned char>*>(data); });
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
  webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Headers given to WebKit replace the response's own: the content type goes with them.
  soup_message_headers_append(headers, "Content-Type", asset->content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(config::kContentSecurityPolicy).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The response and the request hold their own references by now, so ours are dropped.
  g_object_unref(response);
  g_object_unref(stream);
}

// Messages that are not strings are dropped without an answer.
void WebWindow::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // Only the page we serve may use the bridge.
  if (!window->origin_allowed(webkit_web_view_get_uri(window->view_))) return;
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  std::string message(text);
  g_free(text);
  // The answer callback keeps the raw window pointer, so the window object must still exist
  // whenever the dispatcher calls it.
  window->dispatcher_.dispatch(message, [window](const std::string& answer) { window->send(answer); });
}

// `message` must be valid UTF-8, as GVariant strings require, and JSON text, since the page parses
// it. It is dropped if the page has not defined its receiver yet, and script errors are not
// reported back.
void WebWindow::send(const std::string& message) {
  if (!view_) return;
  // The message goes as an argument to one unchanging body: a script of its own per message
  // would be compiled and then kept by the engine's code cache, which grows with every answer.
  static constexpr char kReceive[] = "window.__velartoReceive && window.__velartoReceive(JSON.parse(message));";
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  // The key becomes the variable `message` inside the script body, so the two names must match.
  // The new variants are floating and are taken over by the builder and by WebKit, so nothing is
  // freed here.
  g_variant_builder_add(&arguments, "{sv}", "message", g_variant_new_string(message.c_str()));
  webkit_web_view_call_async_javascript_function(view_, kReceive, -1, g_variant_builder_end(&arguments), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
}

// TRUE tells WebKit that the decision was made here; FALSE leaves it to the default handling, as
// for response decisions.
gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  // A new-window request is not accepted here even for the allowed origin; it falls through and is
  // ignored.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && window->origin_allowed(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Everything else stays out of the window; a web address clicked by the user
  // goes to the system browser instead.
  webkit_policy_decision_ignore(decision);
  // Without the gesture test a script or redirect could open the browser by itself. Other schemes,
  // such as mailto:, are ignored altogether.
  if (uri && webkit_navigation_action_is_user_gesture(action)) {
    const std::string_view text(uri);
    if (text.starts_with("https://") || text.starts_with("http://")) {
      // Takes the variables added for WebKit's processes out of the browser's environment. The
      // launch result is not looked at, so a failed launch passes silently.
      GAppLaunchContext* context = user_program_launch_context();
      g_app_info_launch_default_for_uri_async(uri, context, nullptr, nullptr, nullptr);
      g_object_unref(context);
    }
  }
  return TRUE;
}

// Tells the automation driver the application's name and version, then hands it the existing view
// instead of a new one. The inner handler reads view_ only when the signal fires, because this is
// connected to the context before the view exists.
void WebWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(config::kExecutableName).c_str());
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                     return static_cast<WebWindow*>(data)->view_;
                   }),
                   window);
}

// The order matters: the scheme and the message handler are set up before the view, and the
// signals are connected before the page loads. A failure returns at once with the reason, leaving
// no window shown.
Result<void> WebWindow::create() {
  const std::string data_dir = profile_dir(g_get_user_data_dir());
  const std::string cache_dir = profile_dir(g_get_user_cache_dir());
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                   "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  // The context keeps its own reference to the data manager.
  g_object_unref(data);
  if (!context) return fail("não foi possível criar o contexto do WebKit");
  webkit_web_context_register_uri_scheme(context, std::string(config::kAssetScheme).c_str(), on_asset_request, this,
                                         nullptr);
  // Automation needs both this permission on the context and the controlled-by-automation property
  // given to the view below.
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Connected before the handler is registered, so that no early message is missed. The signal
  // detail must be the same channel name as in the registration.
  g_signal_connect(content, ("script-message-received::" + std::string(config::kBridgeChannel)).c_str(),
                   G_CALLBACK(on_script_message), this);
  if (!webkit_user_content_manager_register_script_message_handler(content,
                                                                   std::string(config::kBridgeChannel).c_str()))
    return fail("não foi possível registrar a ponte de comandos");

  // These properties can be set only at construction. The view takes its own references to the
  // context and content manager, so ours are released right after.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                       "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  g_object_unref(context);
  if (!view_) return fail("não foi possível criar a visualização web");

  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // In place before the first load, so the start address is checked too: it must lie within the
  // allowed origin or the page is never loaded.
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(refuse_new_window), this);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
                     // An end requested through the API is no failure. Any other, such as a crash
                     // or the memory limit, leaves a window without a page, so the host exits with
                     // 101. std::exit does not run the destructors of objects on the stack.
                     if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
                     std::fprintf(stderr, "velarto-hub: o processo da página terminou inesperadamente\n");
                     std::exit(101);
                   }),
                   nullptr);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, std::string(config::kWindowTitle).c_str());
  gtk_window_set_default_size(window, config::kWindowWidth, config::kWindowHeight);
  gtk_window_set_resizable(window, TRUE);
  // Only the minimum is set; the GDK_HINT_MIN_SIZE flag makes GTK ignore the remaining fields.
  GdkGeometry hints{};
  hints.min_width = config::kWindowMinWidth;
  hints.min_height = config::kWindowMinHeight;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_role(window, std::string(config::kWindowLabel).c_str());
  set_window_icon(window);
  // The container takes over the view's floating reference, so the window widget owns the view
  // from here on.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // A GtkApplication ends its run by itself when its last window is gone. Without one, the plain
  // GTK main loop has to be stopped by hand.
  if (options_.application)
    gtk_application_add_window(options_.application, window);
  else
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);
  // Under automation the driver closes the window by closing the view.
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); }),
                   window_);

  if (std::getenv("VELARTO_BENCH_FIRST_PAINT")) {
    // Start-up benchmark: leave as soon as the loaded page has been drawn once.
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                       // Earlier load stages are skipped. The draw handler is connected only now
                       // and runs after the view's own drawing, so the exit follows a real paint.
                       // The queued draw is needed because a still page might not repaint.
                       if (event != WEBKIT_LOAD_FINISHED) return;
                       g_signal_connect_after(
                           view, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer) -> gboolean { std::exit(0); }),
                           nullptr);
                       gtk_widget_queue_draw(GTK_WIDGET(view));
                     }),
                     nullptr);
  }
  // Only starts the load, which proceeds on the main loop after create() has returned.
  webkit_web_view_load_uri(view_, options_.start_uri.c_str());
  gtk_widget_show_all(window_);
  gtk_window_present(window);
  // Lets the page receive key presses without a click first.
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return {};
}

}  // namespace velarto::linux_backend
