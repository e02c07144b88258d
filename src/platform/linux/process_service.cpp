#include "platform/linux/process_service.h"

#include <cstring>

#include "platform/linux/sigpipe_block.h"

namespace velarto::linux_backend {

namespace {

constexpr gsize kReadSize = 8192;

std::string valid_utf8(const std::string& bytes) {
  gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

// Length of the longest prefix that does not end inside a UTF-8 sequence.
size_t complete_utf8_prefix(const std::string& bytes) {
  size_t n = bytes.size();
  size_t back = 0;
  while (back < 4 && back < n && (static_cast<unsigned char>(bytes[n - 1 - back]) & 0xC0) == 0x80) ++back;
  if (back >= n) return n;
  unsigned char lead = static_cast<unsigned char>(bytes[n - 1 - back]);
  size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return need > back + 1 ? n - back - 1 : n;
}

std::string error_text(GError* error) {
  std::string text = error ? error->message : "erro desconhecido";
  if (error) g_error_free(error);
  return text;
}

GSubprocessLauncher* make_launcher(GSubprocessFlags flags, const std::optional<std::string>& cwd,
                                   const EnvMap& extra_env) {
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(flags);
  for (const auto& [name, value] : extra_env) g_subprocess_launcher_setenv(launcher, name.c_str(), value.c_str(), TRUE);
  // Children look programs up in the host's current PATH, which a refresh may have changed.
  if (const char* path = g_getenv("PATH")) g_subprocess_launcher_setenv(launcher, "PATH", path, TRUE);
  if (cwd) g_subprocess_launcher_set_cwd(launcher, cwd->c_str());
  return launcher;
}

Result<GSubprocess*> start(const std::vector<std::string>& argv, GSubprocessFlags flags,
                           const std::optional<std::string>& cwd, const EnvMap& extra_env) {
  gchar* resolved = g_find_program_in_path(argv[0].c_str());
  if (!resolved) return fail("Programa não encontrado: " + argv[0]);
  std::vector<const gchar*> c_argv;
  c_argv.push_back(resolved);
  for (size_t i = 1; i < argv.size(); ++i) c_argv.push_back(argv[i].c_str());
  c_argv.push_back(nullptr);
  GSubprocessLauncher* launcher = make_launcher(flags, cwd, extra_env);
  GError* error = nullptr;
  GSubprocess* child = g_subprocess_launcher_spawnv(launcher, c_argv.data(), &error);
  g_object_unref(launcher);
  g_free(resolved);
  if (!child) return fail("Falha ao iniciar " + argv[0] + ": " + error_text(error));
  return child;
}

bool on_path(const std::string& program) {
  gchar* found = g_find_program_in_path(program.c_str());
  const bool exists = found != nullptr;
  g_free(found);
  return exists;
}

std::vector<std::string> argv_for(const capability::StartPlan& plan) {
  if (plan.console) return console_command(*plan.console);
  std::vector<std::string> argv{plan.program};
  argv.insert(argv.end(), plan.args.begin(), plan.args.end());
  return argv;
}

}  // namespace

std::vector<std::string> console_command(const capability::ConsoleRequest& console) {
  // Debian's terminal alternative takes -T title and -e program args. The shell
  // keeps the window open after claude ends; the prompt travels as "$1", never
  // as shell text.
  std::vector<std::string> argv{
      "x-terminal-emulator", "-T", "Claude Code", "-e", "sh", "-c", "claude \"$@\"; exec \"${SHELL:-/bin/sh}\"",
      "claude-code"};
  if (console.prompt) argv.push_back(*console.prompt);
  return argv;
}

struct GioProcessService::Child {
  int handle = 0;
  GSubprocess* process = nullptr;
  GCancellable* cancellable = nullptr;
  ChildEvents events;
  std::string pending[2];
  bool eof[2] = {false, false};
  bool exited = false;
  bool closed = false;
  std::optional<int> code;
  GioProcessService* owner = nullptr;

  ~Child() {
    if (cancellable) g_object_unref(cancellable);
    if (process) g_object_unref(process);
  }
};

namespace {

struct ReadContext {
  std::shared_ptr<GioProcessService::Child> child;
  int stream;  // 0 stdout, 1 stderr
};

void emit(GioProcessService::Child& child, int stream, const std::string& text) {
  if (text.empty()) return;
  auto& sink = stream == 0 ? child.events.on_stdout : child.events.on_stderr;
  if (sink) sink(text);
}

void deliver(GioProcessService::Child& child, int stream, bool partial_ok) {
  std::string& buffer = child.pending[stream];
  size_t start = 0;
  for (size_t nl = buffer.find('\n', start); nl != std::string::npos; nl = buffer.find('\n', start)) {
    size_t end = nl;
    if (end > start && buffer[end - 1] == '\r') --end;
    emit(child, stream, valid_utf8(buffer.substr(start, end - start)));
    start = nl + 1;
  }
  buffer.erase(0, start);
  // A prompt without a line end (e.g. "Press Enter ...") must reach the page while
  // the tool waits, so a pause in the output flushes the partial line.
  if (partial_ok && !buffer.empty()) {
    size_t cut = complete_utf8_prefix(buffer);
    emit(child, stream, valid_utf8(buffer.substr(0, cut)));
    buffer.erase(0, cut);
  }
}

}  // namespace

class ReadLoop {
 public:
  static void begin(std::shared_ptr<GioProcessService::Child> child, int stream) {
    GInputStream* in =
        stream == 0 ? g_subprocess_get_stdout_pipe(child->process) : g_subprocess_get_stderr_pipe(child->process);
    auto* ctx = new ReadContext{std::move(child), stream};
    g_input_stream_read_bytes_async(in, kReadSize, G_PRIORITY_DEFAULT, ctx->child->cancellable, on_read, ctx);
  }

  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ReadContext> ctx(static_cast<ReadContext*>(data));
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    auto& child = *ctx->child;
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
    if (size == 0) {
      g_bytes_unref(bytes);
      deliver(child, ctx->stream, true);
      child.eof[ctx->stream] = true;
      finish(ctx->child);
      return;
    }
    child.pending[ctx->stream].append(raw, size);
    g_bytes_unref(bytes);
    deliver(child, ctx->stream, size < kReadSize);
    GInputStream* in = G_INPUT_STREAM(source);
    g_input_stream_read_bytes_async(in, kReadSize, G_PRIORITY_DEFAULT, child.cancellable, on_read, ctx.release());
  }

  static void on_wait(GObject* source, GAsyncResult* result, gpointer data) {
    auto* holder = static_cast<std::shared_ptr<GioProcessService::Child>*>(data);
    std::shared_ptr<GioProcessService::Child> child = *holder;
    delete holder;
    GError* error = nullptr;
    if (g_subprocess_wait_finish(G_SUBPROCESS(source), result, &error)) {
      if (g_subprocess_get_if_exited(child->process)) child->code = g_subprocess_get_exit_status(child->process);
    } else {
      g_error_free(error);
    }
    child->exited = true;
    finish(child);
  }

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

void GioProcessService::forget(int handle) { children_.erase(handle); }

Result<void> GioProcessService::spawn(int handle, const capability::StartPlan& plan,
                                      const std::optional<std::string>& cwd, const EnvMap& extra_env,
                                      ChildEvents events) {
  if (children_.count(handle) || installs_.count(handle)) return fail("Identificador de processo já em uso.");
  if (plan.id == "packagekit") {
    events.on_close = [this, handle, on_close = std::move(events.on_close)](std::optional<int> code) {
      installs_.erase(handle);
      if (on_close) on_close(code);
    };
    installs_[handle] = PackageKitInstall::start({plan.args.begin() + 1, plan.args.end()}, std::move(events));
    return {};
  }
  const auto argv = argv_for(plan);
  const std::optional<std::string> folder = plan.console ? std::optional<std::string>(plan.console->folder) : cwd;
  auto flags = static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                             G_SUBPROCESS_FLAGS_STDERR_PIPE);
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
  g_subprocess_wait_async(child->process, child->cancellable, ReadLoop::on_wait, new std::shared_ptr<Child>(child));
  return {};
}

Result<void> GioProcessService::write(int handle, const std::string& data) {
  if (installs_.count(handle)) return fail("A instalação de pacotes do sistema não recebe entrada.");
  auto it = children_.find(handle);
  if (it == children_.end()) return fail("O processo já terminou.");
  GOutputStream* in = g_subprocess_get_stdin_pipe(it->second->process);
  SigpipeBlock no_sigpipe;
  GError* error = nullptr;
  gsize written = 0;
  if (!g_output_stream_write_all(in, data.data(), data.size(), &written, nullptr, &error) ||
      !g_output_stream_flush(in, nullptr, &error))
    return fail("Falha ao escrever para o processo: " + error_text(error));
  return {};
}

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
struct RunContext {
  std::function<void(Result<Json>)> done;
};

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
  auto text = [](GBytes* bytes) {
    if (!bytes) return std::string();
    gsize size = 0;
    const char* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string s = valid_utf8(std::string(raw, size));
    g_bytes_unref(bytes);
    return s;
  };
  Json code = g_subprocess_get_if_exited(process) ? Json(g_subprocess_get_exit_status(process)) : Json(nullptr);
  ctx->done(Json{{"code", code}, {"stdout", text(out)}, {"stderr", text(err)}});
  g_object_unref(process);
}
}  // namespace

void GioProcessService::run(const capability::StartPlan& plan, const std::optional<std::string>& cwd,
                            const EnvMap& extra_env, std::function<void(Result<Json>)> done) {
  auto flags = static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE);
  const std::optional<std::string> folder = plan.console ? std::optional<std::string>(plan.console->folder) : cwd;
  auto started = start(argv_for(plan), flags, folder, extra_env);
  if (!started) return done(fail(started.error()));
  g_subprocess_communicate_async(*started, nullptr, nullptr, on_communicate, new RunContext{std::move(done)});
}

}  // namespace velarto::linux_backend
