#include "commands/application_commands.h"

#include <exception>
#include <utility>

#include "commands/legacy_import.h"
#include "commands/project_list_copy.h"
#include "commands/project_trash.h"
#include "commands/vercel_env.h"

namespace velarto {

namespace {

// Runs `work` on a blocking worker and answers on the main thread. A worker
// that throws answers a message instead of taking the host down.
template <class Work>
void answer_from_worker(Runtime* runtime, ReplyPtr reply, Work work) {
  // The worker never touches the runtime itself: it hands back what the main
  // thread runs, which the runtime drops safely once it has shut down.
  runtime->run_blocking_then_main(
      [reply = std::move(reply), work = std::move(work)]() mutable -> std::function<void()> {
        Result<Json> outcome = fail("A tarefa terminou de forma inesperada.");
        try {
          outcome = work();
        } catch (const std::exception& e) {
          outcome = fail(std::string("A tarefa terminou de forma inesperada: ") + e.what());
        } catch (...) {
        }
        return [reply = std::move(reply), outcome = std::move(outcome)] {
          if (outcome)
            reply->ok(*outcome);
          else
            reply->error(outcome.error());
        };
      });
}

}  // namespace

void register_application_commands(Dispatcher& dispatcher, const CommandBackends& backends) {
  dispatcher.add("import_legacy_files", [backends](Args& args, ReplyPtr reply) {
    std::string project_dir = args.text("projectDir");
    std::vector<std::string> sources = args.text_list("sources");
    if (!args) return reply->error(args.error());
    FileIdentity* files = &file_identity_or_default(backends.files);
    auto project = check_import_project(backends.folders->documents(), project_dir, *files);
    if (!project) return reply->error(project.error());
    answer_from_worker(backends.runtime, std::move(reply),
                       [files, project = std::move(*project), sources = std::move(sources)]() -> Result<Json> {
                         auto summary = import_into_project(project, sources, *files);
                         if (!summary) return std::unexpected(summary.error());
                         return to_json(*summary);
                       });
  });

  dispatcher.add("vercel_env_add", [backends](Args& args, ReplyPtr reply) {
    VercelEnvRequest request;
    request.cwd = args.text("cwd");
    request.name = args.text("name");
    request.value = args.text("value");
    request.environment = args.text("environment");
    request.scope = args.optional_text("scope");
    if (!args) return reply->error(args.error());
    if (auto checked = check_vercel_env_request(request); !checked) return reply->error(checked.error());
    answer_from_worker(
        backends.runtime, std::move(reply),
        [cli = backends.cli, candidates = backends.vercel_candidates, request = std::move(request)]() -> Result<Json> {
          auto output = run_vercel_env_add(*cli, candidates, request);
          if (!output) return std::unexpected(output.error());
          return Json(*output);
        });
  });

  dispatcher.add("refresh_path", [backends](Args&, ReplyPtr reply) {
    // Nothing here may reach the page as an error: the command cannot fail.
    try {
      refresh_path(*backends.path_sources);
    } catch (...) {
    }
    reply->ok(nullptr);
  });

  dispatcher.add("move_project_to_trash", [backends](Args& args, ReplyPtr reply) {
    std::string project_dir = args.text("projectDir");
    if (!args) return reply->error(args.error());
    if (!backends.trash) return reply->error("Este sistema não tem uma lixeira que o Velarto Hub saiba usar.");
    FileIdentity* files = &file_identity_or_default(backends.files);
    auto documents = backends.folders->documents();
    // Checked here first, so a refusal answers at once; the worker checks again
    // right before the move.
    if (auto checked = check_project_to_trash(documents, project_dir, *files); !checked)
      return reply->error(checked.error());
    answer_from_worker(backends.runtime, std::move(reply),
                       [documents = std::move(documents), trash = backends.trash, files,
                        project_dir = std::move(project_dir)]() -> Result<Json> {
                         auto moved = move_project_to_trash(documents, project_dir, *trash, *files);
                         if (!moved) return std::unexpected(moved.error());
                         return Json(nullptr);
                       });
  });

  // The same checks alone: a deletion asks before its first step, so a folder the trash would
  // refuse stops it while nothing is gone yet.
  dispatcher.add("check_project_to_trash", [backends](Args& args, ReplyPtr reply) {
    std::string project_dir = args.text("projectDir");
    if (!args) return reply->error(args.error());
    if (!backends.trash) return reply->error("Este sistema não tem uma lixeira que o Velarto Hub saiba usar.");
    FileIdentity* files = &file_identity_or_default(backends.files);
    if (auto checked = check_project_to_trash(backends.folders->documents(), project_dir, *files); !checked)
      return reply->error(checked.error());
    reply->ok(nullptr);
  });

  dispatcher.add("read_project_list_copy", [backends](Args&, ReplyPtr reply) {
    if (!backends.app_data) return reply->ok(nullptr);
    auto text = read_project_list_copy(*backends.app_data);
    if (!text) return reply->ok(nullptr);
    reply->ok(std::move(*text));
  });

  dispatcher.add("write_project_list_copy", [backends](Args& args, ReplyPtr reply) {
    const std::string contents = args.text("contents");
    if (!args) return reply->error(args.error());
    if (!backends.app_data) return reply->error("Este sistema não tem uma pasta de dados para a cópia da lista.");
    if (auto written = write_project_list_copy(*backends.app_data, contents); !written)
      return reply->error(written.error());
    reply->ok(nullptr);
  });

  dispatcher.add("system_facts", [backends](Args&, ReplyPtr reply) { reply->ok(to_json(backends.system)); });

  dispatcher.add("use_user_npm_prefix", [backends](Args&, ReplyPtr reply) {
    if (!backends.user_programs) return reply->error("Este sistema não usa uma pasta de programas do usuário.");
    auto prefix = backends.user_programs->prepare_npm_prefix();
    if (!prefix) return reply->error(prefix.error());
    // The programs npm puts there are found at once, not only in the next session.
    try {
      refresh_path(*backends.path_sources);
    } catch (...) {
    }
    reply->ok(*prefix);
  });
}

}  // namespace velarto
