/*
 * Reads, stores and clears one secret in the Secret Service through libsecret's asynchronous
 * calls, each bounded by a timer. An operation begins with start_call, which makes a shared Call
 * and arms the timer; a second heap-held pointer to that Call goes to the store's callback.
 * Whichever side comes first answers through Call::answer, and the later one finds it answered and
 * only releases what it holds. Errors become the texts below through store_error. Both sides run
 * from the GLib main loop, so no answer comes unless it is running.
 */
#include "platform/linux/credential_store.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <memory>

namespace velarto::linux_backend {

namespace {

const SecretSchema* schema() {
  static const SecretSchema value = {
      "com.velarto.hub.AccessKey",
      SECRET_SCHEMA_NONE,
      {{"entry", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &value;
}

// The attribute value by which all three operations find the item; a different value in one of
// them would miss what the others stored.
constexpr const char* kEntry = "access-key";

// Words the page puts after "Não consegui guardar a chave de acesso no cofre de senhas do sistema: ".
constexpr const char* kLocked = "ele está bloqueado. Desbloqueie o chaveiro do sistema e tente de novo.";
constexpr const char* kNoService = "não há um cofre de senhas ativo nesta sessão (Secret Service).";
constexpr const char* kRefused = "o pedido de desbloqueio foi recusado.";
constexpr const char* kTimedOut =
    "ele não respondeu a tempo (pode estar bloqueado, esperando uma senha). Desbloqueie o chaveiro do sistema e "
    "tente de novo.";

// Takes ownership of the error and frees it, so a caller must not use it afterwards; its message
// is copied into the text first.
std::string store_error(GError* error) {
  if (!error) return kRefused;  // a dismissed prompt ends without an error
  std::string text;
  if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
    text = kLocked;
  else if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_CHILD_EXITED) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_EXEC_FAILED) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_DBUS_ERROR) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_FILE_NOT_FOUND))
    text = kNoService;
  else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
    text = kRefused;
  else
    text = std::string("o cofre recusou o pedido (") + error->message + ").";
  g_error_free(error);
  return text;
}

// How long any credential call may take. An unlock prompt that nobody can see
// (an auto-login session, a keyring that must first be created) would
// otherwise keep the call, and "Salvar", waiting forever.
guint timeout_ms() {
  if (const char* text = std::getenv("VELARTO_KEYRING_TIMEOUT_MS")) {
    char* end = nullptr;
    // The whole text must be a number from 1 to 600000: "5000" gives 5 seconds, while "5s", "0"
    // and "600001" fall back to the default below.
    const unsigned long value = std::strtoul(text, &end, 10);
    if (end && *end == '\0' && value > 0 && value <= 600000) return static_cast<guint>(value);
  }
  return 25000;  // the D-Bus default call time-out
}

// One credential call: answered exactly once, by the store or by the timer;
// the timer cancels the store's operation (and with it any prompt).
template <class T>
struct Call {
  std::function<void(T)> done;
  GCancellable* cancellable = g_cancellable_new();
  guint timer = 0;
  bool answered = false;

  ~Call() { g_object_unref(cancellable); }

  void answer(T value) {
    if (answered) return;
    answered = true;
    // Removing the source also deletes the timer's CallPtr, so the caller must hold its own for
    // this object to outlive the line.
    if (timer) g_source_remove(timer);
    timer = 0;
    done(std::move(value));
  }
};

template <class T>
using CallPtr = std::shared_ptr<Call<T>>;

template <class T>
CallPtr<T> start_call(std::function<void(T)> done) {
  auto call = std::make_shared<Call<T>>();
  call->done = std::move(done);
  call->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, timeout_ms(),
      [](gpointer data) -> gboolean {
        auto call = *static_cast<CallPtr<T>*>(data);
        // Returning G_SOURCE_REMOVE ends this source, so the id is cleared and answer() does not
        // remove it as well.
        call->timer = 0;
        // Answer before cancelling: the cancelled operation still reaches its callback, whose
        // error would read as kRefused, and by then it is ignored.
        call->answer(fail(kTimedOut));
        g_cancellable_cancel(call->cancellable);
        return G_SOURCE_REMOVE;
      },
      new CallPtr<T>(call), [](gpointer data) { delete static_cast<CallPtr<T>*>(data); });
  return call;
}

// Takes back the call handed to the store's callback.
template <class T>
CallPtr<T> finish_call(gpointer data) {
  // The holder frees the heap-held pointer when this returns; the returned copy keeps the Call
  // alive for the rest of the callback.
  std::unique_ptr<CallPtr<T>> holder(static_cast<CallPtr<T>*>(data));
  return *holder;
}

}  // namespace

void SecretCredentialStore::read(std::function<void(Result<std::optional<std::string>>)> done) {
  using Done = Result<std::optional<std::string>>;
  auto call = start_call<Done>(std::move(done));
  secret_password_lookup(
      schema(), call->cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto call = finish_call<Done>(data);
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_finish(result, &error);
        if (error) return call->answer(fail(store_error(error)));
        // No secret and no error means nothing is stored, which is a success with an empty value.
        if (!secret) return call->answer(std::optional<std::string>());
        std::string value(secret);
        // Reached even when the timer has already answered, so a late secret is released too;
        // secret_password_free clears the memory before freeing it.
        secret_password_free(secret);
        call->answer(std::optional<std::string>(std::move(value)));
      },
      new CallPtr<Done>(call), "entry", kEntry, nullptr);
}

void SecretCredentialStore::write(const std::string& secret, std::function<void(Result<void>)> done) {
  auto call = start_call<Result<void>>(std::move(done));
  // An item with the same schema and attributes is updated, so a second write does not add another
  // entry.
  secret_password_store(
      schema(), SECRET_COLLECTION_DEFAULT, "Velarto Hub — chave de acesso", secret.c_str(), call->cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto call = finish_call<Result<void>>(data);
        GError* error = nullptr;
        if (!secret_password_store_finish(result, &error)) return call->answer(fail(store_error(error)));
        call->answer({});
      },
      new CallPtr<Result<void>>(call), "entry", kEntry, nullptr);
}

void SecretCredentialStore::remove(std::function<void(Result<void>)> done) {
  auto call = start_call<Result<void>>(std::move(done));
  secret_password_clear(
      schema(), call->cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto call = finish_call<Result<void>>(data);
        GError* error = nullptr;
        secret_password_clear_finish(result, &error);  // FALSE with no error: nothing was stored
        if (error) return call->answer(fail(store_error(error)));
        call->answer({});
      },
      new CallPtr<Result<void>>(call), "entry", kEntry, nullptr);
}

}  // namespace velarto::linux_backend
