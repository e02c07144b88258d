// The window `main` itself (Wine's null display driver makes it without a screen).
#include "platform/windows/main_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/windows/wide_text.h"

namespace velarto::windows {
namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  // The window is already constructed as a member, so this only creates it. A fatal failure here
  // makes GoogleTest skip the test body, which may therefore use the handle without checking it.
  void SetUp() override {
    auto created = window.create();
    ASSERT_TRUE(created) << created.error();
  }
  SIZE inner() const {
    const RECT area = window.inner_area();
    return {area.right - area.left, area.bottom - area.top};
  }
  UINT dpi() const { return GetDpiForWindow(window.handle()); }
  // Logical pixels to physical ones at the window's own DPI, rounded to nearest: at 144 DPI, 800
  // becomes 1200.
  int scaled(int logical) const { return MulDiv(logical, static_cast<int>(dpi()), USER_DEFAULT_SCREEN_DPI); }

  // Both are declared before the window because its callbacks write to them: members die in
  // reverse order, so an event fired while the window is torn down still finds them alive.
  std::vector<RECT> resizes;
  bool destroyed = false;
  MainWindow window{MainWindow::Events{.on_resize = [this](const RECT& inner) { resizes.push_back(inner); },
                                       .on_move = nullptr,
                                       .on_focus = nullptr,
                                       .on_destroy = [this] { destroyed = true; }}};
};

TEST_F(MainWindowTest, OpensTitledWithAnInnerAreaOf1100By720LogicalPixels) {
  wchar_t title[64] = {};
  GetWindowTextW(window.handle(), title, 64);
  EXPECT_EQ(to_utf8(title), "Velarto Hub");
  // As large as asked, unless the screen is smaller (Wine's null display is 1024 × 768).
  const SIZE asked = outer_size_for_inner(1100, 720, dpi(), WS_OVERLAPPEDWINDOW, 0);
  RECT outer{};
  GetWindowRect(window.handle(), &outer);
  EXPECT_EQ(outer.right - outer.left, std::min<LONG>(asked.cx, GetSystemMetricsForDpi(SM_CXMAXTRACK, dpi())));
  EXPECT_EQ(outer.bottom - outer.top, std::min<LONG>(asked.cy, GetSystemMetricsForDpi(SM_CYMAXTRACK, dpi())));
  const LONG style = GetWindowLongW(window.handle(), GWL_STYLE);
  // Masked because the style may hold further bits; comparing with the full mask requires each of
  // its bits, not just one.
  EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);  // frame, resizable, minimise and maximise
  EXPECT_FALSE(IsWindowVisible(window.handle()));               // shown once the environment is there
  EXPECT_EQ(GetMenu(window.handle()), nullptr);
}

TEST_F(MainWindowTest, CannotBeMadeSmallerThan800By560AndSetsNoMaximum) {
  // Asks for far less than the minimum. The call returns with the final size in place, so no
  // messages need pumping before measuring.
  SetWindowPos(window.handle(), nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(inner().cx, scaled(800));
  EXPECT_EQ(inner().cy, scaled(560));
  ASSERT_FALSE(resizes.empty());
  EXPECT_EQ(resizes.back().right - resizes.back().left, inner().cx);  // what fills it follows

  MINMAXINFO limits{};
  // Arbitrary marker values: the handler must fill in the minimum and leave these exactly as they
  // were.
  limits.ptMaxTrackSize = {12345, 6789};
  SendMessageW(window.handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  const SIZE least = outer_size_for_inner(800, 560, dpi(), WS_OVERLAPPEDWINDOW, 0);
  EXPECT_EQ(limits.ptMinTrackSize.x, least.cx);
  EXPECT_EQ(limits.ptMinTrackSize.y, least.cy);
  EXPECT_EQ(limits.ptMaxTrackSize.x, 12345);
  EXPECT_EQ(limits.ptMaxTrackSize.y, 6789);
}

TEST_F(MainWindowTest, ItsInnerAreaIsPaintedWithThePagesDarkBackgroundNotWhite) {
  const auto brush = reinterpret_cast<HBRUSH>(GetClassLongPtrW(window.handle(), GCLP_HBRBACKGROUND));
  ASSERT_NE(brush, nullptr);
  LOGBRUSH look{};
  ASSERT_EQ(GetObjectW(brush, sizeof look, &look), static_cast<int>(sizeof look));
  EXPECT_EQ(look.lbStyle, static_cast<UINT>(BS_SOLID));
  EXPECT_EQ(look.lbColor, RGB(0x09, 0x09, 0x0b));  // the theme's zinc-950
  EXPECT_EQ(page_background_color(), RGB(0x09, 0x09, 0x0b));
}

TEST_F(MainWindowTest, ClosingItEndsIt) {
  // SendMessageW returns after the message has been handled, so the callback has run and the
  // handle is already cleared when the checks follow.
  SendMessageW(window.handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(window.handle(), nullptr);
}

TEST(OuterSize, IsTheScaledInnerAreaPlusTheFrameAtThatScale) {
  for (const UINT dpi : {96u, 144u, 192u}) {
    // Growing an empty rectangle leaves the frame's thickness alone. Taking it off the outer size
    // must give the scaled inner area: at 144 DPI, 800 × 560 becomes 1200 × 840. The three scales
    // divide exactly, so rounding plays no part.
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
    const SIZE outer = outer_size_for_inner(800, 560, dpi, WS_OVERLAPPEDWINDOW, 0);
    EXPECT_EQ(outer.cx - (frame.right - frame.left), static_cast<LONG>(800 * dpi / 96)) << dpi;
    EXPECT_EQ(outer.cy - (frame.bottom - frame.top), static_cast<LONG>(560 * dpi / 96)) << dpi;
  }
}

}  // namespace
}  // namespace velarto::windows
