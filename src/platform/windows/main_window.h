#pragma once
// The one top-level window `main`: title, icon, an inner area of 1100 × 720
// logical pixels at start and never below 800 × 560, placed by the system,
// sized again when it moves to a screen of another scale (per-monitor DPI).
// What fills it (the web view) follows its inner area through `on_resize`.
#include <functional>

#include "core/result.h"
#include "platform/windows/win32.h"

namespace velarto::windows {

// The outer size of a window with this style whose inner area is `width` ×
// `height` logical pixels on a screen of `dpi`.
SIZE outer_size_for_inner(int width, int height, UINT dpi, DWORD style, DWORD ex_style);

// The page's background colour: the window's inner area is painted with it
// until the web view shows the page.
COLORREF page_background_color();

class MainWindow {
 public:
  struct Events {
    std::function<void(const RECT& inner)> on_resize;  // physical pixels
    std::function<void()> on_move;
    std::function<void()> on_focus;
    std::function<void()> on_destroy;  // the window is going; the loop should end
  };

  explicit MainWindow(Events events);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the window, hidden; the reason when it cannot be had.
  Result<void> create();
  // Shows and focuses it as the program was asked to show its first window.
  void show();
  void destroy();
  HWND handle() const { return window_; }
  RECT inner_area() const;

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

  Events events_;
  HWND window_ = nullptr;
};

}  // namespace velarto::windows
