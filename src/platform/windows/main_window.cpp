/*
 * Creates the top-level window and turns its Win32 messages into the callbacks in Events. create()
 * registers the class, hands `this` to CreateWindowExW, and the static procedure stores that
 * pointer in the window's user data, from where each later message reaches handle(). window_ is
 * shared by them all: set at WM_NCCREATE and cleared at WM_DESTROY, it is non-null only while the
 * window can be used. create() must succeed before show().
 */
#include "platform/windows/main_window.h"

#include <string>

#include "core/config.h"
#include "platform/windows/single_instance.h"
#include "platform/windows/wide_text.h"

namespace velarto::windows {

namespace {

constexpr const wchar_t* kWindowClass = kMainWindowClass;
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = 0;

bool register_window_class(WNDPROC procedure) {
  // Runs once per process: later calls get the first result back, and their `procedure` is
  // ignored.
  static const bool registered = [procedure] {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Dark like the page, so the window never flashes white before it (kept for the process's life).
    window_class.hbrBackground = CreateSolidBrush(page_background_color());
    window_class.lpszClassName = kWindowClass;
    // The application icon group (resources.rc); the system picks the large and small images from it.
    window_class.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                       GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    window_class.hIconSm = static_cast<HICON>(LoadImageW(
        instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    return RegisterClassExW(&window_class) != 0;
  }();
  return registered;
}

}  // namespace

COLORREF page_background_color() {
  constexpr unsigned rgb = config::kPageBackgroundRgb;
  // COLORREF keeps red in the lowest byte, so the 0xRRGGBB value is reordered: 0x112233 becomes
  // 0x00332211.
  return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

SIZE outer_size_for_inner(int width, int height, UINT dpi, DWORD style, DWORD ex_style) {
  // At 144 dpi a width of 1100 becomes 1100 * 144 / 96 = 1650 physical pixels. The frame then
  // pushes left and top below zero, so the size is taken from the differences.
  RECT rect{0, 0, MulDiv(width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
            MulDiv(height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
  AdjustWindowRectExForDpi(&rect, style, FALSE, ex_style, dpi);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

MainWindow::MainWindow(Events events) : events_(std::move(events)) {}

// A window still open here fires on_destroy during destruction, so whatever that callback uses
// must outlive this object.
MainWindow::~MainWindow() { destroy(); }

Result<void> MainWindow::create() {
  if (!register_window_class(procedure))
    return fail("não foi possível registrar a janela: " + system_error_text(GetLastError()));
  // The screen is not known before the window exists: start at the system's
  // scale and correct the size once the window knows its own.
  const SIZE start =
      outer_size_for_inner(config::kWindowWidth, config::kWindowHeight, GetDpiForSystem(), kStyle, kExStyle);
  const std::wstring title = to_wide(config::kWindowTitle);
  window_ = CreateWindowExW(kExStyle, kWindowClass, title.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT, start.cx,
                            start.cy, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!window_) return fail("não foi possível criar a janela: " + system_error_text(GetLastError()));
  const UINT dpi = GetDpiForWindow(window_);
  const SIZE size = outer_size_for_inner(config::kWindowWidth, config::kWindowHeight, dpi, kStyle, kExStyle);
  // Only the size changes; the position the system chose stays. This can send WM_SIZE, so
  // on_resize may run before create() returns.
  SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return {};
}

void MainWindow::show() {
  ShowWindow(window_, SW_SHOWDEFAULT);
  UpdateWindow(window_);
  SetForegroundWindow(window_);
}

void MainWindow::destroy() {
  // The WM_DESTROY handler clears window_, which makes a second call harmless.
  if (window_) DestroyWindow(window_);
}

RECT MainWindow::inner_area() const {
  RECT rect{};
  if (window_) GetClientRect(window_, &rect);
  return rect;
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    // Set here because handle() uses window_ for messages that arrive before CreateWindowExW
    // returns.
    self->window_ = window;
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Covers messages sent before WM_NCCREATE and those after WM_DESTROY, such as WM_NCDESTROY.
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      const SIZE least = outer_size_for_inner(config::kWindowMinWidth, config::kWindowMinHeight,
                                              GetDpiForWindow(window_), kStyle, kExStyle);
      // Windows limits the outer size, so the inner minimum is converted at the window's current
      // dpi.
      info->ptMinTrackSize = {least.cx, least.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      // The suggested rectangle is already in physical pixels for the new scale.
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      // A minimized window has an empty inner area, so the content keeps its last size.
      if (wparam != SIZE_MINIMIZED && events_.on_resize) events_.on_resize(inner_area());
      return 0;
    case WM_MOVE:
      if (events_.on_move) events_.on_move();
      return 0;
    case WM_SETFOCUS:
      if (events_.on_focus) events_.on_focus();
      return 0;
    case WM_DESTROY: {
      // The pointer is detached and window_ cleared before the callback, so on_destroy sees no
      // window and a later destroy() does nothing.
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      window_ = nullptr;
      if (events_.on_destroy) events_.on_destroy();
      return 0;
    }
    default:
      // WM_CLOSE ends up here too; the default handling destroys the window, which leads to
      // WM_DESTROY above.
      return DefWindowProcW(window_, message, wparam, lparam);
  }
}

}  // namespace velarto::windows
