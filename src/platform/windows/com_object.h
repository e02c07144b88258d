#pragma once
// COM objects written by hand (mingw-w64 has no WRL implements.h): a
// thread-safe reference count, QueryInterface for IUnknown and the listed
// interfaces, and the one-method handler objects WebView2 calls back.
#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "platform/windows/webview2.h"

namespace velarto::windows {

template <class First, class... Rest>
class ComObject : public First, public Rest... {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(First))
      *out = static_cast<First*>(this);
    else
      ((iid == __uuidof(Rest) ? (*out = static_cast<Rest*>(this), true) : false) || ...);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> references_{1};
};

// Makes an object whose one reference the returned pointer holds.
template <class Interface, class Object, class... Args>
ComPtr<Interface> make_com(Args&&... args) {
  ComPtr<Interface> pointer;
  pointer.Attach(static_cast<Interface*>(new Object(std::forward<Args>(args)...)));
  return pointer;
}

template <class Interface, class Signature = decltype(&Interface::Invoke)>
class Handler;

// A completion or event handler: Invoke calls the function. An exception
// never crosses into WebView2; it becomes E_FAIL.
template <class Interface, class Owner, class... Args>
class Handler<Interface, HRESULT (STDMETHODCALLTYPE Owner::*)(Args...)> final : public ComObject<Interface> {
 public:
  explicit Handler(std::function<HRESULT(Args...)> fn) : fn_(std::move(fn)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    try {
      return fn_(args...);
    } catch (...) {
      return E_FAIL;
    }
  }

 private:
  std::function<HRESULT(Args...)> fn_;
};

template <class Interface, class Fn>
ComPtr<Interface> make_handler(Fn&& fn) {
  return make_com<Interface, Handler<Interface>>(std::forward<Fn>(fn));
}

// A string the caller frees with CoTaskMemFree, as COM out-parameters are.
inline HRESULT co_task_copy(const std::wstring& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!*out) return E_OUTOFMEMORY;
  std::copy(text.c_str(), text.c_str() + text.size() + 1, *out);
  return S_OK;
}

// Takes ownership of a COM-allocated string (freed even when empty).
inline std::wstring take_co_task_text(LPWSTR text) {
  std::wstring out = text ? text : L"";
  if (text) CoTaskMemFree(text);
  return out;
}

}  // namespace velarto::windows
