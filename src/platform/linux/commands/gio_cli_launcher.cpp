/*
 * Runs a command-line child with its three standard streams piped. GioCliLauncher::start hands the
 * process from start_child to a GioCliChild, which then owns that reference. The caller writes the
 * whole input and closes it, then read_all_and_wait gathers both outputs in memory before it takes
 * the exit code. Both steps block the calling thread.
 */
#include "platform/linux/commands/gio_cli_launcher.h"

#include <gio/gio.h>
#include <pthread.h>
#include <signal.h>

#include <ctime>

#include "platform/linux/child_process.h"
#include "platform/linux/sigpipe_block.h"

namespace velarto::linux_backend {

namespace {

// Takes over error and frees it once its text is copied, so the caller must not use it afterwards.
// The fallback covers a null error or one without a message.
std::string take_message(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

// Collects one output pipe into memory.
struct Collector {
  GMemoryOutputStream* buffer = G_MEMORY_OUTPUT_STREAM(g_memory_output_stream_new_resizable());
  GError* error = nullptr;
  bool done = false;

  ~Collector() {
    g_object_unref(buffer);
    if (error) g_error_free(error);
  }

  static void spliced(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<Collector*>(data);
    // A failed splice also sets done, so the waiting loop ends either way and the error is looked
    // at afterwards.
    g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &self->error);
    self->done = true;
  }

  void start(GInputStream* pipe) {
    // The callback gets a raw pointer to this collector, which must therefore stay in place until
    // done is set.
    g_output_stream_splice_async(G_OUTPUT_STREAM(buffer), pipe,
                                 static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                                       G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                                 G_PRIORITY_DEFAULT, nullptr, spliced, this);
  }

  std::string bytes() const {
    const auto* data = static_cast<const char*>(g_memory_output_stream_get_data(buffer));
    // The data pointer may be null when nothing was written, and a std::string must not be built
    // from null.
    return data ? std::string(data, g_memory_output_stream_get_data_size(buffer)) : std::string();
  }
};

class GioCliChild final : public CliChild {
 public:
  explicit GioCliChild(GSubprocess* process) : process_(process) {}
  // Never kills: a child the page did not ask to end finishes on its own.
  ~GioCliChild() override { g_object_unref(process_); }
  GioCliChild(const GioCliChild&) = delete;
  GioCliChild& operator=(const GioCliChild&) = delete;

  Result<void> write_all_and_close(std::string_view bytes) override {
    GOutputStream* input = g_subprocess_get_stdin_pipe(process_);
    // Writing to a pipe whose reader has gone raises SIGPIPE, which by default ends the whole
    // process. The block stays in scope until the function returns, so it spans the close as well.
    SigpipeBlock block;
    GError* error = nullptr;
    gsize written = 0;
    // Empty input skips the write but still reaches the close, which is how the child sees the end
    // of its input.
    if (!bytes.empty() && !g_output_stream_write_all(input, bytes.data(), bytes.size(), &written, nullptr, &error)) {
      g_output_stream_close(input, nullptr, nullptr);
      return fail(take_message(error, "erro de escrita"));
    }
    if (!g_output_stream_close(input, nullptr, &error)) return fail(take_message(error, "erro ao fechar a entrada"));
    return {};
  }

  Result<CliOutput> read_all_and_wait() override {
    // Both pipes drain together on a private loop, so a full stderr pipe can
    // never stall a child that is still writing stdout (or the other way).
    GMainContext* context = g_main_context_new();
    // An asynchronous operation reports to the context that is the thread's default when it
    // starts, so the push must come before both splices; otherwise the loop below would never see
    // them finish.
    g_main_context_push_thread_default(context);
    Collector out;
    Collector err;
    out.start(g_subprocess_get_stdout_pipe(process_));
    err.start(g_subprocess_get_stderr_pipe(process_));
    while (!out.done || !err.done) g_main_context_iteration(context, TRUE);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    if (out.error) return fail(out.error->message);
    if (err.error) return fail(err.error->message);

    GError* error = nullptr;
    if (!g_subprocess_wait(process_, nullptr, &error)) return fail(take_message(error, "erro ao aguardar"));
    CliOutput result;
    // A child ended by a signal has no exit status, so it gets the shell's convention: signal 9
    // gives 137.
    result.exit_code = g_subprocess_get_if_exited(process_) ? g_subprocess_get_exit_status(process_)
                                                            : 128 + g_subprocess_get_term_sig(process_);
    result.standard_output = out.bytes();
    result.standard_error = err.bytes();
    return result;
  }

 private:
  GSubprocess* process_;
};

}  // namespace

Result<std::unique_ptr<CliChild>> GioCliLauncher::start(const std::string& program,
                                                        const std::vector<std::string>& args, const std::string& cwd,
                                                        const EnvMap& extra_env) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  auto process = start_child(
      ChildRequest{std::move(argv), cwd, extra_env,
                   static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                 G_SUBPROCESS_FLAGS_STDERR_PIPE)});
  if (!process) return fail(process.error().reason);
  return std::unique_ptr<CliChild>(std::make_unique<GioCliChild>(*process));
}

}  // namespace velarto::linux_backend
