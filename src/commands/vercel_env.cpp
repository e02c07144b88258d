/*
 * Checks a request to set a Vercel variable, builds the CLI's argument list and runs the CLI
 * through the given launcher. Checking and running are separate steps: run_vercel_env_add repeats
 * none of the checks, so its caller must have had success from check_vercel_env_request first. No
 * state is kept between calls.
 */
#include "commands/vercel_env.h"

#include <filesystem>
#include <system_error>

#include "commands/unicode_text.h"
#include "core/utf8_path.h"

namespace velarto {

namespace {

// Decoding comes before trimming, so an invalid byte at either end is already U+FFFD, which is not
// white space and stays.
std::string cleaned(const std::string& bytes) {
  const std::string text = decode_utf8_lossy(bytes);
  return std::string(trim_unicode_whitespace(text));
}

}  // namespace

bool is_valid_vercel_variable_name(const std::string& name) {
  if (name.empty()) return false;
  auto capital_or_underscore = [](char c) { return (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!capital_or_underscore(name.front())) return false;
  // Digits count only from the second character on: "KEY_2" passes, while "2KEY" has already
  // failed on its first character.
  for (char c : name)
    if (!capital_or_underscore(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

bool is_valid_vercel_scope(const std::string& scope) {
  if (scope.empty() || scope.size() > 64) return false;
  for (char c : scope)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

Result<void> check_vercel_env_request(const VercelEnvRequest& request) {
  if (!is_valid_vercel_variable_name(request.name)) return fail("Nome de variável inválido: " + request.name);
  const std::string& environment = request.environment;
  if (environment != "production" && environment != "preview" && environment != "development")
    return fail("Ambiente Vercel inválido: " + environment);
  if (!request.scope.empty() && !is_valid_vercel_scope(request.scope))
    return fail("Time da Vercel inválido: " + request.scope);
  std::error_code ec;
  // The overload taking an error code does not throw; a folder that cannot be examined is reported
  // as not found.
  if (request.cwd.empty() || !std::filesystem::is_directory(path_from_utf8(request.cwd), ec))
    return fail("Pasta do projeto não encontrada: " + request.cwd);
  return {};
}

std::vector<std::string> vercel_env_arguments(const std::string& name, const std::string& environment,
                                              const std::string& scope) {
  std::vector<std::string> args{"env", "add", name, environment, "--force", "--no-sensitive", "--yes"};
  if (!scope.empty()) args.insert(args.end(), {"--scope", scope});
  return args;
}

Result<std::string> run_vercel_env_add(CliLauncher& launcher, const std::vector<std::string>& candidates,
                                       const VercelEnvRequest& request) {
  const std::vector<std::string> args = vercel_env_arguments(request.name, request.environment, request.scope);
  const EnvMap extra_env{{"NO_COLOR", "1"}};
  std::unique_ptr<CliChild> child;
  // Stands only when the candidate list is empty; otherwise the last failed start replaces it.
  std::string start_failure = "Falha ao iniciar vercel: nenhum programa para tentar";
  for (const std::string& program : candidates) {
    auto started = launcher.start(program, args, request.cwd, extra_env);
    if (started) {
      child = std::move(*started);
      break;
    }
    start_failure = "Falha ao iniciar " + program + ": " + started.error();
  }
  if (!child) return fail(start_failure);

  // Closing the input must precede the wait below: a child reading until end of input would
  // otherwise never finish.
  if (auto written = child->write_all_and_close(request.value); !written)
    return fail("Falha ao enviar valor para a Vercel: " + written.error());

  auto output = child->read_all_and_wait();
  if (!output) return fail("Falha ao aguardar a Vercel: " + output.error());

  const std::string out = cleaned(output->standard_output);
  const std::string err = cleaned(output->standard_error);
  // The exit code alone decides success; the other stream is used when the preferred one is blank.
  // Exit code 1 with blank standard error fails with the standard output's text.
  if (output->exit_code == 0) return out.empty() ? err : out;
  return fail(err.empty() ? out : err);
}

}  // namespace velarto
