#include <libsecret/secret.h>

#include "platform/linux/desktop_services.h"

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

constexpr const char* kEntry = "access-key";

std::string store_error(GError* error) {
  std::string text = "Não consegui acessar o cofre de senhas do sistema: ";
  text += error ? error->message : "erro desconhecido";
  if (error) g_error_free(error);
  return text;
}

template <class T>
struct Context {
  std::function<void(T)> done;
};

}  // namespace

void SecretCredentialStore::read(std::function<void(Result<std::optional<std::string>>)> done) {
  using Done = Result<std::optional<std::string>>;
  secret_password_lookup(
      schema(), nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Context<Done>> ctx(static_cast<Context<Done>*>(data));
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_finish(result, &error);
        if (error) return ctx->done(fail(store_error(error)));
        if (!secret) return ctx->done(std::optional<std::string>());
        std::string value(secret);
        secret_password_free(secret);
        ctx->done(std::optional<std::string>(std::move(value)));
      },
      new Context<Done>{std::move(done)}, "entry", kEntry, nullptr);
}

void SecretCredentialStore::write(const std::string& secret, std::function<void(Result<void>)> done) {
  secret_password_store(
      schema(), SECRET_COLLECTION_DEFAULT, "Velarto Hub — chave de acesso", secret.c_str(), nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Context<Result<void>>> ctx(static_cast<Context<Result<void>>*>(data));
        GError* error = nullptr;
        if (!secret_password_store_finish(result, &error)) return ctx->done(fail(store_error(error)));
        ctx->done({});
      },
      new Context<Result<void>>{std::move(done)}, "entry", kEntry, nullptr);
}

void SecretCredentialStore::remove(std::function<void(Result<void>)> done) {
  secret_password_clear(
      schema(), nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Context<Result<void>>> ctx(static_cast<Context<Result<void>>*>(data));
        GError* error = nullptr;
        secret_password_clear_finish(result, &error);  // FALSE with no error: nothing was stored
        if (error) return ctx->done(fail(store_error(error)));
        ctx->done({});
      },
      new Context<Result<void>>{std::move(done)}, "entry", kEntry, nullptr);
}

}  // namespace velarto::linux_backend
