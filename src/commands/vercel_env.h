#pragma once
// Sets one environment variable of the Vercel project linked to a folder by
// running the Vercel CLI's "env add". The value reaches the CLI only through
// its standard input: never a command line, an error text or a log.
#include <string>
#include <vector>

#include "commands/cli_launcher.h"
#include "core/result.h"

namespace velarto {

struct VercelEnvRequest {
  std::string cwd;
  std::string name;
  std::string value;
  std::string environment;
  // The id of the team that owns the folder's project ("team_…", or an older account's user id);
  // empty leaves the team to the folder's link.
  std::string scope;
};

// The input checks, in order; nothing may start before they pass.
Result<void> check_vercel_env_request(const VercelEnvRequest& request);

bool is_valid_vercel_variable_name(const std::string& name);

// A team or user id as Vercel makes them: letters, digits and "_", never an option's "-".
bool is_valid_vercel_scope(const std::string& scope);

// "env" "add" {name} {environment} "--force" "--no-sensitive" "--yes", then "--scope" {scope}
// when one is given. The CLI takes the environment as a positional argument; it has no
// "--environment" option.
std::vector<std::string> vercel_env_arguments(const std::string& name, const std::string& environment,
                                              const std::string& scope = {});

// Tries each candidate program in order, feeds it the value and answers its
// trimmed output. Blocking: run it on a worker thread, after the checks.
Result<std::string> run_vercel_env_add(CliLauncher& launcher, const std::vector<std::string>& candidates,
                                       const VercelEnvRequest& request);

}  // namespace velarto
