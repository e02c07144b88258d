/*
 * Starts children with GSubprocess after looking up the program itself, so that a missing program
 * and a failed launch come back as different StartFailure values. The environment is put together
 * in a fixed order, in which later settings win.
 */
#include "platform/linux/child_process.h"

#include "platform/linux/web_process_settings.h"

namespace velarto::linux_backend {

std::expected<GSubprocess*, StartFailure> start_child(const ChildRequest& request) {
  if (request.argv.empty()) return std::unexpected(StartFailure{true, "programa não informado"});
  // g_find_program_in_path reads PATH from the environment on every call.
  gchar* resolved = g_find_program_in_path(request.argv[0].c_str());
  if (!resolved) return std::unexpected(StartFailure{true, "programa não encontrado no PATH"});
  // The full path found replaces the bare name as argv[0]. The array only borrows its strings, so
  // resolved and request.argv must outlive the spawn.
  std::vector<const gchar*> argv{resolved};
  for (std::size_t i = 1; i < request.argv.size(); ++i) argv.push_back(request.argv[i].c_str());
  argv.push_back(nullptr);

  // The launcher copies the host's environment as it is now, less what only WebKit's
  // processes are meant to read.
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(request.flags);
  for (const std::string& name : web_process_only_variables()) g_subprocess_launcher_unsetenv(launcher, name.c_str());
  for (const auto& [name, value] : request.extra_env)
    g_subprocess_launcher_setenv(launcher, name.c_str(), value.c_str(), TRUE);
  // This must follow extra_env: the last value set for a name wins, so a PATH given there is
  // overwritten.
  if (const char* path = g_getenv("PATH")) g_subprocess_launcher_setenv(launcher, "PATH", path, TRUE);
  if (request.cwd) g_subprocess_launcher_set_cwd(launcher, request.cwd->c_str());
  GError* error = nullptr;
  GSubprocess* child = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
  g_object_unref(launcher);
  g_free(resolved);
  if (!child) {
    std::string reason = error && error->message ? error->message : "erro desconhecido";
    if (error) g_error_free(error);
    return std::unexpected(StartFailure{false, std::move(reason)});
  }
  return child;
}

bool on_path(const std::string& program) {
  // The lookup returns a newly allocated string, which has to be freed even though only its
  // presence matters.
  gchar* found = g_find_program_in_path(program.c_str());
  const bool exists = found != nullptr;
  g_free(found);
  return exists;
}

}  // namespace velarto::linux_backend
