/*
 * Builds one child process from a request and moves bytes through its pipes. start_child first
 * settles what can be refused: the program, the extra environment, the arguments and the command
 * line for the program's kind. It then makes three pipes unless a console is asked for, creates
 * the process suspended, tries to put it in a job, resumes it and hands the host's handles to the
 * caller. read_to_end and write_all block on such handles.
 */
#include "platform/windows/child_process.h"

#include <algorithm>
#include <memory>

#include "platform/windows/command_line.h"
#include "platform/windows/environment.h"
#include "platform/windows/program_search.h"
#include "platform/windows/wide_text.h"

namespace velarto::windows {

namespace fs = std::filesystem;

namespace {

// A pipe whose child end is inheritable and whose host end is not.
struct Pipe {
  UniqueHandle host;
  UniqueHandle child;
};

// CreatePipe makes both ends inheritable, and the host's end then loses that flag. A child that
// inherited the writing end of its own standard input would keep that pipe open and could wait
// forever for its end.
Result<Pipe> make_pipe(bool child_reads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) return fail(system_error_text(GetLastError()));
  // Both ends get owners before the next call can fail, so an early return closes them. With
  // child_reads true, as for standard input, the child gets the read end and the host the write
  // end.
  Pipe pipe{UniqueHandle(child_reads ? write : read), UniqueHandle(child_reads ? read : write)};
  if (!SetHandleInformation(pipe.host.get(), HANDLE_FLAG_INHERIT, 0)) return fail(system_error_text(GetLastError()));
  return pipe;
}

// An environment block is a run of NAME=value entries ended by NUL, so a stray = in a name or a
// NUL in either half would change where an entry splits.
Result<void> check_environment(const EnvMap& extra_env) {
  for (const auto& [name, value] : extra_env) {
    if (name.empty() || name.find('=') != std::string::npos || name.find('\0') != std::string::npos ||
        value.find('\0') != std::string::npos)
      return fail("variável de ambiente inválida: " + name);
  }
  return {};
}

// An empty result for a non-empty input signals an embedded NUL, which would cut the command line
// short. Two arguments with a NUL in the second give 0 entries against 2, and start_child sees the
// mismatch; an empty list gives 0 against 0 and passes.
std::vector<std::wstring> wide_all(const std::vector<std::string>& texts) {
  std::vector<std::wstring> out;
  out.reserve(texts.size());
  for (const std::string& text : texts) {
    if (text.find('\0') != std::string::npos) return {};
    out.push_back(to_wide(text));
  }
  return out;
}

// Only these handles reach the child, whatever else the host has open.
class InheritedHandles {
 public:
  Result<void> init(std::vector<HANDLE> handles) {
    // The attribute list keeps a pointer to this array rather than a copy, so the handles must
    // live as long as the list does.
    handles_ = std::move(handles);
    SIZE_T size = 0;
    // This first call is expected to fail; it reports how many bytes a list with one attribute
    // needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_ = std::make_unique<char[]>(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
    if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
      // Cleared so the destructor does not delete a list that was never initialized.
      list_ = nullptr;
      return fail(system_error_text(GetLastError()));
    }
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr))
      return fail(system_error_text(GetLastError()));
    return {};
  }
  ~InheritedHandles() {
    if (list_) DeleteProcThreadAttributeList(list_);
  }
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::unique_ptr<char[]> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

std::unexpected<StartFailure> not_started(std::string reason) {
  return std::unexpected(StartFailure{false, std::move(reason)});
}

std::unexpected<StartFailure> argument_refused(std::string reason) {
  return std::unexpected(StartFailure{true, std::move(reason)});
}

}  // namespace

std::expected<StartedChild, StartFailure> start_child(const ChildRequest& request) {
  auto file = program_file(request.program);
  if (!file) return not_started(file.error());
  if (auto checked = check_environment(request.extra_env); !checked) return not_started(checked.error());
  const std::vector<std::wstring> args = wide_all(request.args);
  if (args.size() != request.args.size()) return argument_refused("um argumento contém um caractere nulo");

  // One snapshot serves both the search and the child, so a PATH refreshed
  // meanwhile cannot make them disagree.
  const std::vector<std::wstring> snapshot = environment_snapshot();
  std::vector<fs::path> folders = fixed_search_folders();
  for (fs::path& folder : path_folders(snapshot_variable(snapshot, L"PATH").value_or(L"")))
    folders.push_back(std::move(folder));
  auto found = find_program(file->file_name, folders);
  if (!found) return not_started(found.error());

  std::wstring application;
  std::wstring command_line;
  if (request.console) {
    application = found->wstring();
    command_line = console_command_line(application, args);
  } else if (file->kind == ProgramKind::BatchLauncher) {
    application = command_interpreter().wstring();
    auto line = batch_command_line(application, found->wstring(), args);
    // With a sound launcher path, what the command line refuses is one of the caller's arguments.
    if (!line)
      return batch_script_allowed(found->wstring()) ? argument_refused(line.error()) : not_started(line.error());
    command_line = std::move(*line);
  } else {
    application = found->wstring();
    command_line = executable_command_line(application, args);
  }
  std::wstring environment = environment_block(snapshot, request.extra_env);
  const std::wstring cwd = request.cwd ? to_wide(*request.cwd) : std::wstring();

  StartedChild started;
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  InheritedHandles inherited;
  Pipe input, output, error;
  if (!request.console) {
    auto in = make_pipe(true);
    if (!in) return not_started(in.error());
    auto out = make_pipe(false);
    if (!out) return not_started(out.error());
    auto err = make_pipe(false);
    if (!err) return not_started(err.error());
    input = std::move(*in);
    output = std::move(*out);
    error = std::move(*err);
    if (auto ready = inherited.init({input.child.get(), output.child.get(), error.child.get()}); !ready)
      return not_started(ready.error());
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.child.get();
    startup.StartupInfo.hStdOutput = output.child.get();
    startup.StartupInfo.hStdError = error.child.get();
  }

  // Suspended until it is in its job, so nothing it starts can escape the job.
  DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
  if (!request.console) flags |= EXTENDED_STARTUPINFO_PRESENT;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer. An absent
  // or empty cwd passes null, and the child starts in the host's current folder.
  if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, request.console ? FALSE : TRUE, flags,
                      environment.data(), cwd.empty() ? nullptr : cwd.c_str(), &startup.StartupInfo, &info))
    return not_started(system_error_text(GetLastError()));
  started.process = UniqueHandle(info.hProcess);
  UniqueHandle thread(info.hThread);
  // The job gets no kill-on-close limit, so dropping its handle leaves the child running.
  started.job = UniqueHandle(CreateJobObjectW(nullptr, nullptr));
  // Without a job (the system may refuse nesting), ending the child ends it alone.
  if (started.job && !AssignProcessToJobObject(started.job.get(), started.process.get())) started.job.reset();
  ResumeThread(thread.get());

  // For a console the pipes were never made and these handles stay empty. Otherwise the host's
  // copies of the child's ends close when this function returns; while they were open, read_to_end
  // could not see the end of the output.
  started.stdin_write = std::move(input.host);
  started.stdout_read = std::move(output.host);
  started.stderr_read = std::move(error.host);
  return started;
}

// Blocks while a writer still holds the pipe open. Bytes already read are dropped when a real
// error follows.
Result<std::string> read_to_end(HANDLE pipe) {
  std::string bytes;
  char buffer[8192];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(pipe, buffer, sizeof buffer, &read, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE) return bytes;
      return fail(system_error_text(error));
    }
    if (read == 0) return bytes;
    bytes.append(buffer, read);
  }
}

Result<void> write_all(HANDLE pipe, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    // Chunks of at most 1 MiB keep the size within a DWORD. With full writes, 3,000,000 bytes go
    // out as 1,048,576, 1,048,576 and 902,848.
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    if (!WriteFile(pipe, bytes.data(), chunk, &written, nullptr)) return fail(system_error_text(GetLastError()));
    bytes.remove_prefix(written);
  }
  return {};
}

}  // namespace velarto::windows
