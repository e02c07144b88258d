/*
 * Starts child processes from a capability's plan and lets callers follow them in two ways.
 * `spawn` keeps a child under the caller's handle and streams its output: detached threads wait on
 * the pipes and on the process, then post what they learn to the main loop, where the child's
 * state changes and its events fire. `write` and `kill` find the child by that handle until it
 * closes. `run` collects both outputs on a worker instead and answers once through `done`. Both
 * ways start through `start_planned`, and the shared `alive_` flag drops whatever reaches the main
 * loop after the service is gone.
 */
#include "platform/windows/process_service.h"

#include <thread>

#include "commands/output_lines.h"
#include "commands/unicode_text.h"
#include "core/config.h"
#include "platform/windows/child_process.h"
#include "platform/windows/wide_text.h"

namespace velarto::windows {

namespace {

constexpr DWORD kReadSize = 8192;
// Stays inside the system: a killed child is reported to `on_close` without a code, so callers of
// `spawn` never receive this 1 as a result of `kill`.
constexpr UINT kKilledExitCode = 1;

ChildRequest request_for(const capability::StartPlan& plan, const std::optional<std::string>& cwd,
                         const EnvMap& extra_env) {
  // A console opens in the folder the capability validated, whatever else was asked.
  if (plan.console) return ChildRequest{plan.program, plan.args, plan.console->folder, extra_env, true};
  return ChildRequest{plan.program, plan.args, cwd, extra_env, false};
}

// The folder goes onto cmd's command line unquoted when it has no blank, so it
// is checked again here, whoever built the plan.
Result<StartedChild> start_planned(const capability::StartPlan& plan, const std::optional<std::string>& cwd,
                                   const EnvMap& extra_env) {
  if (plan.console && !capability::console_folder_allowed(plan.console->folder, capability::FolderSyntax::Windows))
    return fail("Pasta não permitida para o console: " + plan.console->folder);
  auto started = start_child(request_for(plan, cwd, extra_env));
  if (started) return std::move(*started);
  const StartFailure& failure = started.error();
  if (failure.argument_refused)
    return fail(std::string(config::kArgumentRefusedStart) + " ao iniciar " + plan.program + ": " + failure.reason);
  return fail("Falha ao iniciar " + plan.program + ": " + failure.reason);
}

}  // namespace

// One spawned child, shared by the map, its threads and the events they post. The threads work
// with raw handles taken from `started`, so their reference to this object is what keeps those
// handles open after the map has dropped its own.
struct Win32ProcessService::Child {
  int handle = 0;
  StartedChild started;
  ChildEvents events;
  // Index 0 is stdout and 1 is stderr, here and in `ended`.
  OutputLines lines[2];
  bool ended[2] = {false, false};
  bool exited = false;
  bool killed = false;
  bool closed = false;
  // Empty until the process exits, and still empty after it if the system would not tell the code.
  std::optional<int> code;
};

Win32ProcessService::Win32ProcessService(Runtime& runtime) : runtime_(runtime), alive_(std::make_shared<bool>(true)) {}

Win32ProcessService::~Win32ProcessService() { *alive_ = false; }

Result<void> Win32ProcessService::spawn(int handle, const capability::StartPlan& plan,
                                        const std::optional<std::string>& cwd, const EnvMap& extra_env,
                                        ChildEvents events) {
  // Refused before anything starts: a second entry under the same handle would replace the first,
  // and `write` and `kill` could no longer reach that child. The handle is free again once
  // `on_close` has returned.
  if (children_.count(handle)) return fail("Identificador de processo já em uso.");
  auto started = start_planned(plan, cwd, extra_env);
  if (!started) return fail(started.error());

  auto child = std::make_shared<Child>();
  child->handle = handle;
  child->started = std::move(*started);
  child->events = std::move(events);
  children_[handle] = child;

  // Every event goes through the main loop; once the service is gone, none is
  // delivered. The threads below may outlive both the service and the runtime:
  // they hold the runtime's shared part, never a reference to either.
  std::weak_ptr<bool> alive = alive_;
  // The flag is tested when the event runs, not when it is posted, because the service may go away
  // in between. `finish` holds a plain `this`, so it must only run behind this test.
  auto on_main = [alive, post = runtime_.main_poster()](std::function<void()> fn) {
    post([alive, fn = std::move(fn)] {
      if (auto still = alive.lock(); still && *still) fn();
    });
  };
  // Called after each of the three ends (stdout, stderr, process), which may come in any order:
  // the first two calls return at once and the third closes the child. `closed` is set before the
  // callback so that no output follows it.
  auto finish = [this, child] {
    if (child->closed || !child->exited || !child->ended[0] || !child->ended[1]) return;
    child->closed = true;
    if (child->events.on_close) child->events.on_close(child->killed ? std::nullopt : child->code);
    // Drops only the map's reference; this lambda still holds the child, so reading its handle
    // here is sound.
    children_.erase(child->handle);
  };

  if (plan.console) {
    // A console has no pipes: its output is its own window's.
    child->ended[0] = child->ended[1] = true;
  } else {
    for (int stream = 0; stream < 2; ++stream) {
      HANDLE pipe = stream == 0 ? child->started.stdout_read.get() : child->started.stderr_read.get();
      // A pipe ends when its last writer lets go, and that may be a grandchild that outlives the
      // child. Reading therefore gets its own detached thread, and the end of a stream is tracked
      // apart from the exit.
      std::thread([pipe, stream, child, on_main, finish] {
        auto emit_to = [child, stream](const std::string& text) {
          auto& sink = stream == 0 ? child->events.on_stdout : child->events.on_stderr;
          if (sink && !child->closed) sink(text);
        };
        char buffer[kReadSize];
        for (;;) {
          DWORD read = 0;
          if (!ReadFile(pipe, buffer, kReadSize, &read, nullptr) || read == 0) {
            const DWORD error = read == 0 ? GetLastError() : ERROR_SUCCESS;
            on_main([child, stream, error, emit_to, finish] {
              // Held-back text goes out before `finish()`, which may set `closed`; after that
              // `emit_to` would drop it.
              child->lines[stream].finish(emit_to);
              // A broken pipe is the normal end here: the write side was closed.
              if (error != ERROR_BROKEN_PIPE && error != ERROR_SUCCESS && child->events.on_error)
                child->events.on_error(system_error_text(error));
              child->ended[stream] = true;
              finish();
            });
            return;
          }
          // A read that fills the buffer probably left more waiting: 8192 bytes are passed on as
          // not paused, 500 bytes as paused.
          on_main([child, stream, bytes = std::string(buffer, read), paused = read < kReadSize, emit_to] {
            child->lines[stream].add(bytes, paused, emit_to);
          });
        }
      }).detach();
    }
  }
  HANDLE process = child->started.process.get();
  std::thread([process, child, on_main, finish] {
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    // Windows codes are unsigned and become negative above 0x7FFFFFFF: 0xC0000005 is delivered as
    // -1073741819.
    const bool known = GetExitCodeProcess(process, &code) != 0;
    on_main([child, known, code, finish] {
      if (known) child->code = static_cast<int>(code);
      child->exited = true;
      finish();
    });
  }).detach();
  return {};
}

Result<void> Win32ProcessService::write(int handle, const std::string& data) {
  auto it = children_.find(handle);
  // A child without a stdin pipe gets the same answer as one that has closed.
  if (it == children_.end() || !it->second->started.stdin_write) return fail("O processo já terminou.");
  auto written = write_all(it->second->started.stdin_write.get(), data);
  if (!written) return fail("Falha ao escrever para o processo: " + written.error());
  return {};
}

Result<void> Win32ProcessService::kill(int handle) {
  auto it = children_.find(handle);
  if (it == children_.end()) return fail("O processo já terminou.");
  Child& child = *it->second;
  // Set first and taken back on failure, so that a child which could not be ended still reports
  // its real code when it exits by itself.
  child.killed = true;
  // The job reaches the child's descendants as well; without one, only the process itself is
  // ended.
  const bool ended = child.started.job ? TerminateJobObject(child.started.job.get(), kKilledExitCode)
                                       : TerminateProcess(child.started.process.get(), kKilledExitCode);
  if (!ended) {
    const DWORD error = GetLastError();
    child.killed = false;
    return fail("Falha ao encerrar o processo: " + system_error_text(error));
  }
  return {};
}

// A failed start calls `done` directly, before `run` returns; otherwise `done` is called later on
// the main thread, and not at all if the service has gone by then.
void Win32ProcessService::run(const capability::StartPlan& plan, const std::optional<std::string>& cwd,
                              const EnvMap& extra_env, std::function<void(Result<Json>)> done) {
  auto started = start_planned(plan, cwd, extra_env);
  if (!started) return done(fail(started.error()));
  auto child = std::make_shared<StartedChild>(std::move(*started));
  child->stdin_write.reset();  // nothing to say: the child reads an immediate end
  std::weak_ptr<bool> alive = alive_;
  runtime_.run_blocking_then_main([child, alive, done = std::move(done)]() mutable {
    Result<Json> answer = Json(nullptr);
    if (!child->stdout_read) {
      // A console: nothing to collect, only its end to wait for.
      WaitForSingleObject(child->process.get(), INFINITE);
      DWORD code = 0;
      GetExitCodeProcess(child->process.get(), &code);
      answer = Json{{"code", static_cast<int>(code)}, {"stdout", ""}, {"stderr", ""}};
    } else {
      Result<std::string> err = std::string();
      // Both pipes must be drained at the same time. If stderr were read only after stdout, a
      // child that filled the stderr pipe would block, never close stdout, and both sides would
      // wait forever.
      std::thread error_reader([&] { err = read_to_end(child->stderr_read.get()); });
      Result<std::string> out = read_to_end(child->stdout_read.get());
      // `err` belongs to the other thread until this join.
      error_reader.join();
      DWORD code = 0;
      if (!out || !err) {
        answer = fail("Falha ao aguardar o processo: " + (out ? err.error() : out.error()));
      } else if (WaitForSingleObject(child->process.get(), INFINITE) != WAIT_OBJECT_0 ||
                 !GetExitCodeProcess(child->process.get(), &code)) {
        answer = fail("Falha ao aguardar o processo: " + system_error_text(GetLastError()));
      } else {
        answer = Json{
            {"code", static_cast<int>(code)}, {"stdout", decode_utf8_lossy(*out)}, {"stderr", decode_utf8_lossy(*err)}};
      }
    }
    // The worker does not call `done` itself: it hands back this function, which runs on the main
    // thread.
    return std::function<void()>([alive, done = std::move(done), answer = std::move(answer)] {
      if (auto still = alive.lock(); still && *still) done(answer);
    });
  });
}

}  // namespace velarto::windows
