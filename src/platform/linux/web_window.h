#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "core/bridge.h"
#include "core/result.h"

namespace velarto::linux_backend {

struct WindowOptions {
  bool automation = false;     // driven by WebKitWebDriver in end-to-end tests
  std::string start_uri;       // the compiled-in start page, or the dev server in development builds
  std::string allowed_origin;  // the only origin that may talk to the bridge
  // The application the window belongs to (it ends when the window closes);
  // without one, closing the window quits the GTK main loop.
  GtkApplication* application = nullptr;
};

// The one window `main`: a GTK window holding a WebKitGTK web view that serves
// the compiled-in page and carries the command bridge.
class WebWindow {
 public:
  WebWindow(const WindowOptions& options, const Dispatcher& dispatcher);
  // Creates the window and loads the page; an error text when the shell cannot be set up.
  Result<void> create();
  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  // Delivers a message to the page (main thread).
  void send(const std::string& message);

 private:
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static void on_asset_request(WebKitURISchemeRequest* request, gpointer self);
  bool origin_allowed(const char* uri) const;

  WindowOptions options_;
  const Dispatcher& dispatcher_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace velarto::linux_backend
