/*
 * Sends HTTP requests through libsoup in two steps, with entries_ holding each request's state
 * under the caller's rid. send reports the status once the headers are in and parks the response
 * stream in the entry; read_body then copies that stream into memory and answers with its text.
 * Who releases an entry depends on the phase: the callback when a send fails or a read ends,
 * cancel while a body waits unread. Methods and callbacks share the map without a lock, so they
 * must run on one thread.
 */
#include "platform/linux/http_service.h"

namespace velarto::linux_backend {

namespace {

// Frees the error, so tests on its code must come before this call.
std::string error_text(GError* error) {
  std::string text = error ? error->message : "erro desconhecido";
  if (error) g_error_free(error);
  return text;
}

struct SendContext {
  SoupHttpService* owner;
  std::map<int, SoupHttpService::Entry>* entries;
  int rid;
  SoupMessage* message;
  std::function<void(Result<Json>)> done;
};

struct BodyContext {
  std::map<int, SoupHttpService::Entry>* entries;
  int rid;
  GOutputStream* sink;
  std::function<void(Result<Json>)> done;
};

}  // namespace

SoupHttpService::SoupHttpService() : session_(soup_session_new()) {}

SoupHttpService::~SoupHttpService() {
  for (auto& [rid, entry] : entries_) {
    g_cancellable_cancel(entry.cancellable);
  }
  g_object_unref(session_);
}

void SoupHttpService::send(int rid, const Request& request, std::function<void(Result<Json>)> done) {
  // A rid stays taken from send until the request fails, its body has been read or it is
  // cancelled; overwriting its entry would lose the cancellable and the stream.
  if (entries_.count(rid)) return done(fail("Identificador de requisição já em uso."));
  SoupMessage* message = soup_message_new(request.method.c_str(), request.url.c_str());
  if (!message) return done(fail("Endereço inválido: " + request.url));
  soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  for (const auto& [name, value] : request.headers) soup_message_headers_replace(headers, name.c_str(), value.c_str());
  if (request.body) {
    GBytes* bytes = g_bytes_new(request.body->data(), request.body->size());
    soup_message_set_request_body_from_bytes(message, nullptr, bytes);
    g_bytes_unref(bytes);
  }
  Entry& entry = entries_[rid];
  entry.cancellable = g_cancellable_new();
  auto* ctx = new SendContext{this, &entries_, rid, message, std::move(done)};
  soup_session_send_async(
      session_, message, G_PRIORITY_DEFAULT, entry.cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<SendContext> ctx(static_cast<SendContext*>(data));
        GError* error = nullptr;
        GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
        auto it = ctx->entries->find(ctx->rid);
        if (!stream) {
          const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
          std::string text = error_text(error);
          ctx->done(fail(cancelled ? "A requisição foi cancelada." : text));
          if (it != ctx->entries->end()) {
            g_object_unref(it->second.cancellable);
            ctx->entries->erase(it);
          }
          g_object_unref(ctx->message);
          return;
        }
        const guint status = soup_message_get_status(ctx->message);
        g_object_unref(ctx->message);
        if (it == ctx->entries->end()) {
          g_object_unref(stream);
          return ctx->done(fail("A requisição foi cancelada."));
        }
        // The entry takes over the stream; without a later read_body or cancel it stays open and
        // the rid stays taken.
        it->second.body = stream;
        ctx->done(Json{{"status", status}});
      },
      ctx);
}

void SoupHttpService::read_body(int rid, std::function<void(Result<Json>)> done) {
  auto it = entries_.find(rid);
  // A body is absent while the send is running and once a read has begun, so both give the same
  // error as an unknown rid.
  if (it == entries_.end() || !it->second.body) return done(fail("Requisição desconhecida ou já encerrada."));
  GOutputStream* sink = g_memory_output_stream_new_resizable();
  GInputStream* body = it->second.body;
  // Cleared to mark the body as being read: cancel then only signals, and the callback below
  // releases the entry.
  it->second.body = nullptr;
  auto* ctx = new BodyContext{&entries_, rid, sink, std::move(done)};
  g_output_stream_splice_async(
      sink, body,
      static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
      G_PRIORITY_DEFAULT, it->second.cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<BodyContext> ctx(static_cast<BodyContext*>(data));
        GError* error = nullptr;
        gssize size = g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &error);
        auto it = ctx->entries->find(ctx->rid);
        // Erased before done is called, so done can already start a request with the same rid.
        if (it != ctx->entries->end()) {
          g_object_unref(it->second.cancellable);
          ctx->entries->erase(it);
        }
        if (size < 0) {
          const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
          std::string text = error_text(error);
          g_object_unref(ctx->sink);
          return ctx->done(fail(cancelled ? "A requisição foi cancelada." : text));
        }
        auto* memory = G_MEMORY_OUTPUT_STREAM(ctx->sink);
        const char* raw = static_cast<const char*>(g_memory_output_stream_get_data(memory));
        gsize length = g_memory_output_stream_get_data_size(memory);
        // Bytes that are not UTF-8 become U+FFFD, since a JSON string must be valid UTF-8. An
        // empty body may have no buffer, hence the "".
        gchar* valid = g_utf8_make_valid(raw ? raw : "", static_cast<gssize>(length));
        std::string text(valid);
        g_free(valid);
        g_object_unref(ctx->sink);
        ctx->done(Json(text));
      },
      ctx);
  // The running splice holds its own reference, so the one taken over from the entry can go.
  g_object_unref(body);
}

void SoupHttpService::cancel(int rid) {
  auto it = entries_.find(rid);
  if (it == entries_.end()) return;
  // A send or read in progress ends with G_IO_ERROR_CANCELLED and its own callback cleans up, so
  // the entry is left in place for it.
  g_cancellable_cancel(it->second.cancellable);
  if (it->second.body) {
    // Nobody is reading: release the response now.
    g_object_unref(it->second.body);
    g_object_unref(it->second.cancellable);
    entries_.erase(it);
  }
}

}  // namespace velarto::linux_backend
