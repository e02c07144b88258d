#include "platform/windows/win32_runtime.h"

#include <stdexcept>
#include <thread>

namespace velarto::windows {

namespace {

constexpr UINT kWake = WM_APP + 1;
constexpr wchar_t kWindowClass[] = L"VelartoHubRuntime";

LRESULT CALLBACK runtime_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kWake) {
    auto* runtime = reinterpret_cast<Win32Runtime*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (runtime) runtime->drain();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void register_window_class() {
  static const bool registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = runtime_window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kWindowClass;
    return RegisterClassExW(&window_class) != 0;
  }();
  if (!registered) throw std::runtime_error("não consegui registrar a janela de mensagens do Velarto Hub");
}

VOID CALLBACK run_pooled(PTP_CALLBACK_INSTANCE, PVOID context) {
  std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(context));
  (*fn)();
}

}  // namespace

Win32Runtime::Win32Runtime() {
  register_window_class();
  window_ =
      CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!window_) throw std::runtime_error("não consegui criar a janela de mensagens do Velarto Hub");
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32Runtime::~Win32Runtime() {
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

void Win32Runtime::post_main(std::function<void()> fn) {
  bool wake;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
    wake = !wake_pending_;
    wake_pending_ = true;
  }
  // One wake-up message serves every item queued before the drain; if the
  // message cannot be posted the items wait for the next one.
  if (wake && !PostMessageW(window_, kWake, 0, 0)) {
    std::lock_guard lock(mutex_);
    wake_pending_ = false;
  }
}

void Win32Runtime::run_blocking(std::function<void()> fn) {
  auto* work = new std::function<void()>(std::move(fn));
  if (TrySubmitThreadpoolCallback(run_pooled, work, nullptr)) return;
  // The pool refused: a thread of its own still gets the work done.
  std::thread([work] { run_pooled(nullptr, work); }).detach();
}

void Win32Runtime::drain() {
  std::deque<std::function<void()>> ready;
  {
    std::lock_guard lock(mutex_);
    ready.swap(queue_);
    wake_pending_ = false;
  }
  for (auto& fn : ready) fn();
}

void Win32Runtime::run_until(const std::function<bool()>& done) {
  MSG message;
  drain();
  while (!done()) {
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace velarto::windows
