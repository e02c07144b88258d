#include "platform/windows/recycle_bin.h"

// clang-format off
#include "platform/windows/win32.h"
#include <shellapi.h>
#include <shobjidl.h>
#include <wrl/client.h>
// clang-format on

#include <exception>
#include <string>
#include <thread>

#include "platform/windows/com_object.h"
#include "platform/windows/wide_text.h"

namespace velarto::windows {

namespace {

using Microsoft::WRL::ComPtr;

const char* const kNoRecycleBin = "o disco onde ela está não tem Lixeira";

// The shell asks before each delete and says whether it will recycle: an item
// it would destroy comes without TSF_DELETE_RECYCLE_IF_POSSIBLE, and refusing it
// cancels the operation before anything is gone.
class RecycleOnlySink final : public ComObject<IFileOperationProgressSink> {
 public:
  bool refused = false;
  HRESULT delete_result = S_OK;

  HRESULT STDMETHODCALLTYPE PreDeleteItem(DWORD flags, IShellItem*) override {
    if (flags & TSF_DELETE_RECYCLE_IF_POSSIBLE) return S_OK;
    refused = true;
    return E_ABORT;
  }
  HRESULT STDMETHODCALLTYPE PostDeleteItem(DWORD, IShellItem*, HRESULT result, IShellItem*) override {
    if (FAILED(result)) delete_result = result;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE StartOperations() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE FinishOperations(HRESULT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PreRenameItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostRenameItem(DWORD, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PreMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreNewItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostNewItem(DWORD, IShellItem*, LPCWSTR, LPCWSTR, DWORD, HRESULT, IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UpdateProgress(UINT, UINT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResetTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PauseTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResumeTimer() override { return S_OK; }
};

bool not_implemented(HRESULT result) { return result == E_NOTIMPL || result == REGDB_E_CLASSNOTREG; }

struct Attempt {
  bool available = true;  // false: this system's shell has no IFileOperation
  Result<void> outcome;
};

Attempt recycle_with_file_operation(const std::wstring& path) {
  ComPtr<IFileOperation> operation;
  HRESULT result = CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&operation));
  if (not_implemented(result)) return {.available = false, .outcome = {}};
  if (FAILED(result)) return {.available = true, .outcome = fail(hresult_text(result))};
  // Wine 8 makes the object, and every method of it answers E_NOTIMPL.
  result = operation->SetOperationFlags(FOF_ALLOWUNDO | FOF_NO_UI | FOFX_RECYCLEONDELETE | FOFX_EARLYFAILURE);
  if (not_implemented(result)) return {.available = false, .outcome = {}};
  if (FAILED(result)) return {.available = true, .outcome = fail(hresult_text(result))};

  ComPtr<IShellItem> item;
  result = SHCreateItemFromParsingName(path.c_str(), nullptr, IID_PPV_ARGS(&item));
  if (FAILED(result)) return {.available = true, .outcome = fail(hresult_text(result))};
  auto* sink = new RecycleOnlySink();
  ComPtr<IFileOperationProgressSink> sink_reference;
  sink_reference.Attach(sink);
  result = operation->DeleteItem(item.Get(), sink);
  if (FAILED(result)) return {.available = true, .outcome = fail(hresult_text(result))};
  result = operation->PerformOperations();
  BOOL aborted = FALSE;
  operation->GetAnyOperationsAborted(&aborted);
  if (sink->refused)
    return {.available = true,
            .outcome = fail("a Lixeira não aceita esta pasta: ela é grande demais para a Lixeira, ou o disco não tem "
                            "Lixeira, ou a Lixeira está desligada")};
  if (FAILED(result)) return {.available = true, .outcome = fail(hresult_text(result))};
  if (FAILED(sink->delete_result)) return {.available = true, .outcome = fail(hresult_text(sink->delete_result))};
  if (aborted) return {.available = true, .outcome = fail("a operação foi interrompida")};
  return {.available = true, .outcome = {}};
}

// SHFileOperationW destroys, without asking, an item it cannot recycle
// (FOF_NOCONFIRMATION answers its question), so it serves only where the shell
// has no IFileOperation (Wine), and only once the drive's bin has answered:
// where Wine has no trash at all, it deletes at once.
Result<void> recycle_with_shell_function(const std::wstring& path) {
  SHQUERYRBINFO bin{};
  bin.cbSize = sizeof bin;
  if (FAILED(SHQueryRecycleBinW(path.c_str(), &bin))) return fail(kNoRecycleBin);
  std::wstring from = path;
  from.push_back(L'\0');  // a list of names, ended by an empty one
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
  const int result = SHFileOperationW(&operation);
  if (result != 0) return fail("a operação de arquivos do Windows falhou (código " + std::to_string(result) + ")");
  if (operation.fAnyOperationsAborted) return fail("a operação foi interrompida");
  return {};
}

Result<void> recycle(const std::wstring& path) {
  Attempt attempt = recycle_with_file_operation(path);
  if (attempt.available) return attempt.outcome;
  return recycle_with_shell_function(path);
}

}  // namespace

Result<void> ShellRecycleBin::move_to_trash(const std::filesystem::path& item) {
  Result<void> outcome = fail("a Lixeira não respondeu");
  // A thread of its own: the shell's objects want a single-threaded apartment,
  // which a pooled worker must not be left in.
  std::thread worker([&outcome, path = item.wstring()] {
    try {
      const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
      if (FAILED(com)) {
        outcome = fail(hresult_text(com));
        return;
      }
      struct Apartment {
        ~Apartment() { CoUninitialize(); }
      } apartment;
      outcome = recycle(path);
    } catch (const std::exception& error) {
      outcome = fail(error.what());
    }
  });
  worker.join();
  return outcome;
}

}  // namespace velarto::windows
