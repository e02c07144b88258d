/*
 * Keeps one secret as a generic credential under target_, converting between UTF-8 for callers and
 * UTF-16 in storage. The _now methods do the work and return a result; read, write and remove pass
 * that result to their callback. The wide copies made on the way are zeroed before they are
 * released.
 */
#include "platform/windows/credential_manager_store.h"

// clang-format off
#include "platform/windows/win32.h"
#include <wincred.h>
// clang-format on

#include <cstring>
#include <vector>

#include "platform/windows/wide_text.h"

namespace velarto::windows {

namespace {

std::string store_error(DWORD code) {
  return "Não consegui acessar o Gerenciador de Credenciais do Windows: " + system_error_text(code);
}

// Wipes a buffer that held the key before it goes back to the heap.
template <class Buffer>
void wipe(Buffer& buffer) {
  // SecureZeroMemory is used because the compiler may drop a plain memset on a buffer that is
  // about to die.
  if (!buffer.empty()) SecureZeroMemory(buffer.data(), buffer.size() * sizeof(buffer[0]));
}

}  // namespace

CredentialManagerStore::CredentialManagerStore(std::wstring target) : target_(std::move(target)) {}

Result<std::optional<std::string>> CredentialManagerStore::read_now() {
  PCREDENTIALW credential = nullptr;
  if (!CredReadW(target_.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
    const DWORD error = GetLastError();
    // A missing entry is a success holding an empty optional, so callers can tell it from a failed
    // read.
    if (error == ERROR_NOT_FOUND) return std::optional<std::string>();
    return fail(store_error(error));
  }
  // The key is stored as UTF-16, as Windows' own credential tools do.
  std::wstring wide(credential->CredentialBlobSize / sizeof(wchar_t), L'\0');
  if (!wide.empty()) std::memcpy(wide.data(), credential->CredentialBlob, wide.size() * sizeof(wchar_t));
  // The zeroing has to come after the copy and before CredFree, which gives the blob's memory
  // back.
  if (credential->CredentialBlob) SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
  CredFree(credential);
  std::string secret = to_utf8(wide);
  wipe(wide);
  return std::optional<std::string>(std::move(secret));
}

Result<void> CredentialManagerStore::write_now(const std::string& secret) {
  std::wstring wide = to_wide(secret);
  // The limit counts bytes, not characters: a key of 100 ASCII letters takes 200.
  if (wide.size() * sizeof(wchar_t) > CRED_MAX_CREDENTIAL_BLOB_SIZE) {
    wipe(wide);
    return fail("A chave de acesso é longa demais para o Gerenciador de Credenciais do Windows.");
  }
  std::wstring user_name = L"velarto-hub";
  std::wstring comment = L"Velarto Hub — chave de acesso ao servidor";
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target_.data();
  credential.Comment = comment.data();
  credential.CredentialBlobSize = static_cast<DWORD>(wide.size() * sizeof(wchar_t));
  credential.CredentialBlob = reinterpret_cast<LPBYTE>(wide.data());
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;  // this user on this computer, across sign-ins
  credential.UserName = user_name.data();
  const BOOL written = CredWriteW(&credential, 0);
  // Saved before wipe runs, so no later call can replace the error code CredWriteW left.
  const DWORD error = GetLastError();
  wipe(wide);
  if (!written) return fail(store_error(error));
  return {};
}

Result<void> CredentialManagerStore::remove_now() {
  if (!CredDeleteW(target_.c_str(), CRED_TYPE_GENERIC, 0)) {
    const DWORD error = GetLastError();
    if (error == ERROR_NOT_FOUND) return {};  // nothing was stored: already removed
    return fail(store_error(error));
  }
  return {};
}

// The callback runs on the caller's stack, so the caller must not hold a lock that done also
// takes.
void CredentialManagerStore::read(std::function<void(Result<std::optional<std::string>>)> done) { done(read_now()); }

void CredentialManagerStore::write(const std::string& secret, std::function<void(Result<void>)> done) {
  done(write_now(secret));
}

void CredentialManagerStore::remove(std::function<void(Result<void>)> done) { done(remove_now()); }

}  // namespace velarto::windows
