/*
 * Builds the main window with its web view through a chain of callbacks, each starting the next
 * step. `create` asks for the environment, `on_environment` makes the window and asks for the
 * controller, `on_controller` sets up the view, and `configure` connects the page's handlers and
 * then opens the start page. Once `create` has returned, failures go to `stop`, which ends the
 * message loop with an exit code. The window can close between two steps, so later ones check that
 * it or the view is still there.
 */
#include "platform/windows/web_window.h"

#include "core/config.h"
#include "platform/windows/com_object.h"
#include "platform/windows/environment_options.h"
#include "platform/windows/known_folders.h"
#include "platform/windows/page_failure.h"
#include "platform/windows/start_failure.h"
#include "platform/windows/webview2_loader.h"
#include "platform/windows/wide_text.h"

namespace velarto::windows {

namespace {

std::string failure(const char* what, HRESULT result) { return std::string(what) + " (" + hresult_text(result) + ")"; }

}  // namespace

// The window's events can arrive before the web view exists or after it has gone, hence the test
// of `controller_` in each of them.
WebWindow::WebWindow(WebWindowOptions options, PageHost::Assets assets, const Dispatcher& dispatcher,
                     OpenerService& opener, Runtime& runtime)
    : options_(std::move(options)),
      runtime_(runtime),
      page_(options_.allowed_origin, assets, dispatcher, opener),
      window_(MainWindow::Events{
          .on_resize =
              [this](const RECT& inner) {
                if (controller_) controller_->put_Bounds(inner);
              },
          .on_move =
              [this] {
                if (controller_) controller_->NotifyParentWindowPositionChanged();
              },
          .on_focus =
              [this] {
                if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
              },
          .on_destroy =
              [this] {
                // The controller is closed while its parent window is still being destroyed, then
                // both references are dropped. An empty `view_` is also how `on_unresponsive_page`
                // learns that the window has closed. The exit code is 0 unless `stop` has set one.
                if (controller_) controller_->Close();
                controller_.Reset();
                view_.Reset();
                PostQuitMessage(exit_code_);
              },
      }) {}

// Success means only that creation has begun: the environment arrives later in `on_environment`,
// through the message loop, which must be running for it. Failures up to that point are returned
// to the caller and do not pass through `stop`.
Result<void> WebWindow::create() {
  auto create_environment = load_webview2_loader();
  if (!create_environment) return fail(create_environment.error());
  auto app_data = local_app_data();
  if (!app_data) return fail("a pasta de dados do aplicativo não foi encontrada: " + app_data.error());
  // The profile (and with it local storage, every stored project) lives here:
  // the name never changes between versions.
  const std::wstring profile = (*app_data / to_wide(config::kAppIdentifier)).wstring();

  auto options = page_environment_options();
  auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [this](HRESULT result, ICoreWebView2Environment* environment) { return on_environment(result, environment); });
  const HRESULT result = (*create_environment)(nullptr, profile.c_str(), options.Get(), handler.Get());
  if (FAILED(result)) return fail(environment_failure_reason(result));
  return {};
}

HRESULT WebWindow::on_environment(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || !environment) {
    // A success code with no environment would make a misleading reason, so E_FAIL stands in for
    // it. `on_controller` does the same.
    stop(environment_failure_reason(FAILED(result) ? result : E_FAIL));
    return S_OK;
  }
  environment_ = environment;
  // The window is made only now, so a missing web view runtime is reported without a window ever
  // appearing. In that case `stop` has nothing to destroy and ends the loop directly.
  if (auto created = window_.create(); !created) {
    stop(created.error());
    return S_OK;
  }
  window_.show();
  const HRESULT started = environment_->CreateCoreWebView2Controller(
      window_.handle(),
      make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>([this](
                                                                                  HRESULT result,
                                                                                  ICoreWebView2Controller* controller) {
        return on_controller(result, controller);
      }).Get());
  if (FAILED(started)) stop(failure("a visualização web não pôde ser criada", started));
  return S_OK;
}

HRESULT WebWindow::on_controller(HRESULT result, ICoreWebView2Controller* controller) {
  if (!window_.handle()) return S_OK;  // closed while the web view was being made
  if (FAILED(result) || !controller) {
    stop(failure("a visualização web não pôde ser criada", FAILED(result) ? result : E_FAIL));
    return S_OK;
  }
  controller_ = controller;
  // What the web view shows before the page's first frame: the page's own
  // background, not white (runtimes before this interface keep white).
  ComPtr<ICoreWebView2Controller2> painted;
  if (SUCCEEDED(controller_.As(&painted))) {
    const COLORREF background = page_background_color();
    // The first value is the alpha: 255 is fully opaque.
    painted->put_DefaultBackgroundColor(
        COREWEBVIEW2_COLOR{255, GetRValue(background), GetGValue(background), GetBValue(background)});
  }
  ComPtr<ICoreWebView2> view;
  // Evaluated left to right: `configure` runs only if the view was obtained, and `result` keeps
  // the first failure for the message.
  if (FAILED(result = controller_->get_CoreWebView2(&view)) || FAILED(result = configure(view.Get()))) {
    stop(failure("a visualização web não pôde ser configurada", result));
    return S_OK;
  }
  view_ = view;
  // Resize and focus events that came while the controller was being made were ignored, so the
  // present size and the focus are applied here.
  controller_->put_Bounds(window_.inner_area());
  controller_->put_IsVisible(TRUE);
  controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  return S_OK;
}

// The order matters: the handlers and the posting function are in place before the receiving
// script is added, and the navigation starts only from that script's completion. A failed step
// returns its code, and `on_controller` stops the program with it.
HRESULT WebWindow::configure(ICoreWebView2* view) {
  ComPtr<ICoreWebView2Settings> settings;
  HRESULT result = view->get_Settings(&settings);
  if (FAILED(result)) return result;
  settings->put_AreDevToolsEnabled(options_.development);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  settings->put_AreHostObjectsAllowed(FALSE);
  // Page messages reach `page_.on_message` only while this is on.
  settings->put_IsWebMessageEnabled(TRUE);
  // The settings dialog holds the access key: nothing offers to remember it.
  ComPtr<ICoreWebView2Settings4> autofill;
  // Runtimes without this interface skip these two settings and carry on.
  if (SUCCEEDED(settings.As(&autofill))) {
    autofill->put_IsGeneralAutofillEnabled(FALSE);
    autofill->put_IsPasswordAutosaveEnabled(FALSE);
  }

  // Each registration overwrites the same token, because no handler is ever removed one by one.
  EventRegistrationToken token{};
  ComPtr<ICoreWebView2Environment> environment = environment_;
  // WebResourceRequested is raised only for addresses that match a filter, so without this the
  // handler below would never be called.
  if (FAILED(result = view->AddWebResourceRequestedFilter(page_.resource_filter().c_str(),
                                                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL)))
    return result;
  if (FAILED(result = view->add_WebResourceRequested(
                 make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
                     [this, environment](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                       return page_.on_resource_requested(environment.Get(), args);
                     })
                     .Get(),
                 &token)))
    return result;
  if (FAILED(result = view->add_WebMessageReceived(
                 make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
                     [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                       return page_.on_message(args);
                     })
                     .Get(),
                 &token)))
    return result;
  if (FAILED(result = view->add_NavigationStarting(
                 make_handler<ICoreWebView2NavigationStartingEventHandler>(
                     [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                       return page_.on_navigation_starting(args);
                     })
                     .Get(),
                 &token)))
    return result;
  if (FAILED(result = view->add_NewWindowRequested(
                 make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
                     [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                       return page_.on_new_window(args);
                     })
                     .Get(),
                 &token)))
    return result;
  if (FAILED(
          result = view->add_ProcessFailed(
              make_handler<ICoreWebView2ProcessFailedEventHandler>([this](ICoreWebView2*,
                                                                          ICoreWebView2ProcessFailedEventArgs* args) {
                return on_process_failed(args);
              }).Get(),
              &token)))
    return result;

  // A reference of its own, because `view_` is not set until this method has returned, and the
  // functions below outlive the call.
  ComPtr<ICoreWebView2> target = view;
  page_.set_post([target](const std::wstring& json) { return target->PostWebMessageAsJson(json.c_str()); });
  // The page loads only once its receiver is in place, so no answer can arrive before it.
  const std::wstring start = to_wide(options_.start_uri);
  // The result returned here covers only the request to add the script. Whether it was added, and
  // whether the navigation could start, is known later, so those two failures go to `stop`
  // instead.
  return view->AddScriptToExecuteOnDocumentCreated(
      PageHost::receive_script(),
      make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>([this, target, start](
                                                                                         HRESULT added, LPCWSTR) {
        if (FAILED(added)) {
          stop(failure("a ponte de comandos não pôde ser instalada", added));
          return S_OK;
        }
        const HRESULT navigated = target->Navigate(start.c_str());
        if (FAILED(navigated)) stop(failure("a página não pôde ser aberta", navigated));
        return S_OK;
      }).Get());
}

// Sorts a failed process into stopping, asking the user or carrying on. A failure whose kind
// cannot be read is ignored.
HRESULT WebWindow::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
  switch (page_failure_response(kind)) {
    case PageFailureResponse::Stop:
      stop(kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED
               ? "o WebView2 parou de funcionar"
               : "o processo da página terminou inesperadamente");
      break;
    case PageFailureResponse::Ask:
      // Not inside WebView2's event: the question runs a loop of its own.
      runtime_.post_main([this] { on_unresponsive_page(); });
      break;
    case PageFailureResponse::None:
      break;
  }
  return S_OK;
}

void WebWindow::on_unresponsive_page() {
  // The event comes every few seconds while the page does not answer: one
  // question at a time, and after "Esperar" a pause before the next.
  constexpr ULONGLONG kQuietAfterWaitMs = 30000;
  // `asking_` is needed because the question's own loop can run another posted call of this
  // method. After "Esperar" at tick 100000, `quiet_until_` is 130000: an event at 115000 is
  // ignored, one at 130000 asks again.
  if (asking_ || !view_ || GetTickCount64() < quiet_until_) return;
  asking_ = true;
  const UnresponsivePageChoice choice = ask_about_unresponsive_page(window_.handle());
  asking_ = false;
  if (!view_) return;  // the window closed meanwhile
  if (choice == UnresponsivePageChoice::Reload)
    view_->Reload();
  else
    quiet_until_ = GetTickCount64() + kQuietAfterWaitMs;
}

// The first failure wins: it makes `exit_code_` non-zero, so any later call returns without a
// second message. The code must be set before the window is destroyed, because `on_destroy` posts
// it as the loop's result.
void WebWindow::stop(const std::string& reason) {
  if (exit_code_ != 0) return;
  exit_code_ = stop_with_window_failure(reason);
  if (window_.handle())
    window_.destroy();  // its WM_DESTROY ends the loop with the exit code
  else
    PostQuitMessage(exit_code_);
}

}  // namespace velarto::windows
