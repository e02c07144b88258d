/*
 * Runs child programs through GSubprocess and reports their output and end as callbacks on the
 * GLib main loop. A spawned child has three operations pending at once: a read on stdout, a read
 * on stderr and a wait for the process. Each of them holds a share of the child's record, and the
 * last to end delivers the close and drops the record from the handle map. The "packagekit" plan
 * starts no program; it lives in a second map that shares the same handle numbers. One-shot runs
 * bypass both maps: they have no handle, collect all output and answer once.
 */
#include "platform/linux/process_service.h"

#include <cstring>

#include "commands/output_lines.h"
#include "commands/unicode_text.h"
#include "platform/linux/child_process.h"
#include "platform/linux/console_command.h"
#include "platform/linux/sigpipe_block.h"

namespace velarto::linux_backend {

namespace {

// Also the measure for a pause: a read of 8191 bytes or fewer is passed to OutputLines as one, a
// full 8192 is not.
constexpr gsize kReadSize = 8192;

// Consumes the error: the message is copied before the free, so the caller must not touch `error`
// afterwards. Null gives the fallback text.
std::string error_text(GError* error) {
  std::string text = error ? error->message : "erro desconhecido";
  if (error) g_error_free(error);
  return text;
}

// The caller owns the returned process reference and must unref it. `argv` must not be empty,
// since both messages read argv[0].
Result<GSubprocess*> start(const std::vector<std::string>& argv, GSubprocessFlags flags,
                           const std::optional<std::string>& cwd, const EnvMap& extra_env) {
  auto child = start_child(ChildRequest{argv, cwd, extra_env, flags});
  if (!child && child.error().not_found) return fail("Programa não encontrado: " + argv[0]);
  if (!child) return fail("Falha ao iniciar " + argv[0] + ": " + child.error().reason);
  return *child;
}

// A console plan replaces program and arguments altogether. Otherwise the program comes first:
// "npm" with {"install", "x"} gives {"npm", "install", "x"}.
std::vector<std::string> argv_for(const capability::StartPlan& plan) {
  if (plan.console) return console_command(*plan.console);
  std::vector<std::string> argv{plan.program};
  argv.insert(argv.end(), plan.args.begin(), plan.args.end());
  return argv;
}

}  // namespace

// Shared by the handle map and the pending callbacks, so erasing the map entry does not free it
// under a running callback. `lines` and `eof` are indexed by stream: 0 is stdout, 1 is stderr.
struct GioProcessService::Child {
  int handle = 0;
  GSubprocess* process = nullptr;
  GCancellable* cancellable = nullptr;
  ChildEvents events;
  OutputLines lines[2];
  bool eof[2] = {false, false};
  bool exited = false;
  bool closed = false;
  // Stays empty when a signal ended the process or the wait failed.
  std::optional<int> code;
  GioProcessService* owner = nullptr;

  ~Child() {
    if (cancellable) g_object_unref(cancellable);
    if (process) g_object_unref(process);
  }
};

namespace {

// Passed from one read of a stream to the next; its share keeps the child, and so the pipe, alive
// while a read is pending.
struct ReadContext {
  std::shared_ptr<GioProcessService::Child> child;
  int stream;  // 0 stdout, 1 stderr
};

// The page's pieces of one stream (OutputLines cuts them).
OutputLines::Emit emitter(GioProcessService::Child& child, int stream) {
  // Holds the child by reference, so it must not outlive the add() or finish() call it is made
  // for.
  return [&child, stream](const std::string& text) {
    auto& sink = stream == 0 ? child.events.on_stdout : child.events.on_stderr;
    if (sink) sink(text);
  };
}

}  // namespace

class ReadLoop {
 public:
  static void begin(std::shared_ptr<GioProcessService::Child> child, int stream) {
    // Fetched before `child` is moved into the context; after the move only ctx->child is usable.
    GInputStream* in =
        stream == 0 ? g_subprocess_get_stdout_pipe(child->process) : g_subprocess_get_stderr_pipe(child->process);
    auto* ctx = new ReadContext{std::move(child), stream};
    g_input_stream_read_bytes_async(in, kReadSize, G_PRIORITY_DEFAULT, ctx->child->cancellable, on_read, ctx);
  }

  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes the context back from GLib. It is freed on return unless the next read receives it at
    // the end.
    std::unique_ptr<ReadContext> ctx(static_cast<ReadContext*>(data));
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    auto& child = *ctx->child;
    // A failed or cancelled read counts as the end of its stream, otherwise the close would wait
    // for it forever. Cancellation is not reported as an error.
    if (!bytes) {
      if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) && child.events.on_error && !child.closed)
        child.events.on_error(error->message);
      g_error_free(error);
      child.eof[ctx->stream] = true;
      finish(ctx->child);
      return;
    }
    gsize size = 0;
    const char* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // Zero bytes means end of file. The line cutter finishes first, so any text it still emits
    // arrives before on_close.
    if (size == 0) {
      g_bytes_unref(bytes);
      child.lines[ctx->stream].finish(emitter(child, ctx->stream));
      child.eof[ctx->stream] = true;
      finish(ctx->child);
      return;
    }
    // A read that did not fill the buffer is a pause: a prompt without a line end goes out too.
    child.lines[ctx->stream].add(std::string_view(raw, size), size < kReadSize, emitter(child, ctx->stream));
    g_bytes_unref(bytes);
    GInputStream* in = G_INPUT_STREAM(source);
    // The next read starts only after this piece was delivered, which keeps the stream's pieces in
    // order.
    g_input_stream_read_bytes_async(in, kReadSize, G_PRIORITY_DEFAULT, child.cancellable, on_read, ctx.release());
  }

  static void on_wait(GObject* source, GAsyncResult* result, gpointer data) {
    auto* holder = static_cast<std::shared_ptr<GioProcessService::Child>*>(data);
    std::shared_ptr<GioProcessService::Child> child = *holder;
    delete holder;
    GError* error = nullptr;
    // An exit with status 3 gives code 3.
    if (g_subprocess_wait_finish(G_SUBPROCESS(source), result, &error)) {
      if (g_subprocess_get_if_exited(child->process)) child->code = g_subprocess_get_exit_status(child->process);
    } else {
      g_error_free(error);
    }
    // Set even when the wait failed, so that the close can still come.
    child->exited = true;
    finish(child);
  }

  // Called at the end of both streams and of the wait; only the last call gets through. If the
  // process exits with stdout unread, `exited` is true but eof[0] is false, so the close waits for
  // the remaining output. A grandchild holding the pipe open delays it too.
  static void finish(const std::shared_ptr<GioProcessService::Child>& child) {
    if (child->closed || !child->exited || !child->eof[0] || !child->eof[1]) return;
    child->closed = true;
    if (child->events.on_close) child->events.on_close(child->code);
    child->owner->forget(child->handle);
  }
};

GioProcessService::GioProcessService() = default;

GioProcessService::~GioProcessService() {
  for (auto& [handle, install] : installs_) install->abandon();
  for (auto& [handle, child] : children_) g_cancellable_cancel(child->cancellable);
}

// The finishing callback still holds its own share, so the child survives this erase until that
// callback returns.
void GioProcessService::forget(int handle) { children_.erase(handle); }

// A handle must be free in both maps, since write() and kill() look it up in both. Success means
// only that the work has started; results come through `events`.
Result<void> GioProcessService::spawn(int handle, const capability::StartPlan& plan,
                                      const std::optional<std::string>& cwd, const EnvMap& extra_env,
                                      ChildEvents events) {
  if (children_.count(handle) || installs_.count(handle)) return fail("Identificador de processo já em uso.");
  if (plan.id == "packagekit") {
    events.on_close = [this, handle, on_close = std::move(events.on_close)](std::optional<int> code) {
      installs_.erase(handle);
      if (on_close) on_close(code);
    };
    // The first argument is skipped, so `args` must hold at least one: {x, nodejs, npm} resolves
    // nodejs and npm. start() delivers no event before it returns, so the entry exists by the time
    // the wrapper above erases it.
    installs_[handle] = PackageKitInstall::start({plan.args.begin() + 1, plan.args.end()}, std::move(events));
    return {};
  }
  const auto argv = argv_for(plan);
  // A console plan brings its own folder, and `cwd` is then ignored.
  const std::optional<std::string> folder = plan.console ? std::optional<std::string>(plan.console->folder) : cwd;
  auto flags = static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                             G_SUBPROCESS_FLAGS_STDERR_PIPE);
  // Checked ahead of the start so that the user is told to install a terminal, not just that a
  // program was not found.
  if (plan.console && !on_path(argv[0]))
    return fail(
        "Não encontrei um terminal para abrir o Claude Code. Instale um programa de terminal (por exemplo, o xterm) "
        "e tente de novo.");
  auto started = start(argv, flags, folder, extra_env);
  if (!started) return fail(started.error());
  auto child = std::make_shared<Child>();
  child->handle = handle;
  child->process = *started;
  child->cancellable = g_cancellable_new();
  child->events = std::move(events);
  child->owner = this;
  children_[handle] = child;
  ReadLoop::begin(child, 0);
  ReadLoop::begin(child, 1);
  // The heap-allocated shared_ptr is the wait's share of the child; on_wait deletes it.
  g_subprocess_wait_async(child->process, child->cancellable, ReadLoop::on_wait, new std::shared_ptr<Child>(child));
  return {};
}

// Synchronous: returns once the pipe has taken all of `data` or the write failed.
Result<void> GioProcessService::write(int handle, const std::string& data) {
  if (installs_.count(handle)) return fail("A instalação de pacotes do sistema não recebe entrada.");
  auto it = children_.find(handle);
  if (it == children_.end()) return fail("O processo já terminou.");
  GOutputStream* in = g_subprocess_get_stdin_pipe(it->second->process);
  SigpipeBlock no_sigpipe;
  GError* error = nullptr;
  gsize written = 0;
  // A failed write skips the flush, so `error` is set at most once.
  if (!g_output_stream_write_all(in, data.data(), data.size(), &written, nullptr, &error) ||
      !g_output_stream_flush(in, nullptr, &error))
    return fail("Falha ao escrever para o processo: " + error_text(error));
  return {};
}

// Only requests the end. The handle stays in use until the close arrives, which for a killed child
// carries no code.
Result<void> GioProcessService::kill(int handle) {
  if (auto install = installs_.find(handle); install != installs_.end()) {
    install->second->cancel();
    return {};
  }
  auto it = children_.find(handle);
  if (it == children_.end()) return fail("O processo já terminou.");
  g_subprocess_force_exit(it->second->process);
  return {};
}

namespace {
// Keeps the callback while the process runs.
struct RunContext {
  std::function<void(Result<Json>)> done;
};

// Drops the process reference obtained from start() on both paths, after `done` has been called.
void on_communicate(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RunContext> ctx(static_cast<RunContext*>(data));
  GSubprocess* process = G_SUBPROCESS(source);
  GBytes* out = nullptr;
  GBytes* err = nullptr;
  GError* error = nullptr;
  if (!g_subprocess_communicate_finish(process, result, &out, &err, &error)) {
    ctx->done(fail("Falha ao aguardar o processo: " + error_text(error)));
    g_object_unref(process);
    return;
  }
  // Takes over the bytes it is given, so call it once per buffer. Null gives an empty string.
  auto text = [](GBytes* bytes) {
    if (!bytes) return std::string();
    gsize size = 0;
    const char* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string s = decode_utf8_lossy(std::string_view(raw, size));
    g_bytes_unref(bytes);
    return s;
  };
  // JSON null stands for an end by signal.
  Json code = g_subprocess_get_if_exited(process) ? Json(g_subprocess_get_exit_status(process)) : Json(nullptr);
  ctx->done(Json{{"code", code}, {"stdout", text(out)}, {"stderr", text(err)}});
  g_object_unref(process);
}
}  // namespace

// With no stdin pipe the program reads end of file at once. If the start fails, `done` is called
// before run() returns; otherwise it is called later from the main loop.
void GioProcessService::run(const capability::StartPlan& plan, const std::optional<std::string>& cwd,
                            const EnvMap& extra_env, std::function<void(Result<Json>)> done) {
  auto flags = static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE);
  const std::optional<std::string> folder = plan.console ? std::optional<std::string>(plan.console->folder) : cwd;
  auto started = start(argv_for(plan), flags, folder, extra_env);
  if (!started) return done(fail(started.error()));
  g_subprocess_communicate_async(*started, nullptr, nullptr, on_communicate, new RunContext{std::move(done)});
}

}  // namespace velarto::linux_backend
