#include "platform/windows/win32_runtime.h"

#include <atomic>
#include <stdexcept>
#include <thread>
#include <utility>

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

std::atomic<std::size_t> dropped{0};

VOID CALLBACK run_pooled(PTP_CALLBACK_INSTANCE, PVOID context) {
  std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(context));
  (*fn)();
}

}  // namespace

Win32Runtime::Win32Runtime() {
  register_window_class();
  HWND window =
      CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!window) throw std::runtime_error("não consegui criar a janela de mensagens do Velarto Hub");
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  shared_->window = window;
}

Win32Runtime::~Win32Runtime() {
  shutdown();
  HWND window;
  {
    std::lock_guard lock(shared_->mutex);
    window = std::exchange(shared_->window, nullptr);
  }
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
}

void Win32Runtime::shutdown() {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->open) return;
  shared_->open = false;
  // Left undone: the window and the bridge they would answer through are going.
  for (auto& fn : shared_->queue) drop(std::move(fn));
  shared_->queue.clear();
}

std::size_t Win32Runtime::dropped_count() { return dropped.load(); }

void Win32Runtime::drop(std::function<void()> fn) {
  // Not destroyed here, maybe on a worker: what it holds (an answer for the page)
  // must not act on what the main thread has already torn down.
  (void)new std::function<void()>(std::move(fn));
  ++dropped;
}

void Win32Runtime::post_to(Shared& shared, std::function<void()> fn) {
  std::lock_guard lock(shared.mutex);
  if (!shared.open) return drop(std::move(fn));
  shared.queue.push_back(std::move(fn));
  // One wake-up message serves every item queued before the drain; if the
  // message cannot be posted the items wait for the next one.
  if (!shared.wake_pending) shared.wake_pending = PostMessageW(shared.window, kWake, 0, 0) != 0;
}

void Win32Runtime::post_main(std::function<void()> fn) { post_to(*shared_, std::move(fn)); }

void Win32Runtime::run_blocking(std::function<void()> fn) {
  auto* work = new std::function<void()>(std::move(fn));
  if (TrySubmitThreadpoolCallback(run_pooled, work, nullptr)) return;
  // The pool refused: a thread of its own still gets the work done.
  std::thread([work] { run_pooled(nullptr, work); }).detach();
}

void Win32Runtime::run_blocking_then_main(std::function<std::function<void()>()> work) {
  // The worker holds the shared part, never `this`.
  run_blocking([shared = shared_, work = std::move(work)] { post_to(*shared, work()); });
}

std::function<void(std::function<void()>)> Win32Runtime::main_poster() {
  return [shared = shared_](std::function<void()> fn) { post_to(*shared, std::move(fn)); };
}

void Win32Runtime::drain() {
  std::deque<std::function<void()>> ready;
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->open) return;
    ready.swap(shared_->queue);
    shared_->wake_pending = false;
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
