// Sending an app's folder to the trash touches only a real folder directly
// inside the projects folder. Every case runs on real folders and links; the
// trash itself is a double that records what it was given (the real trash of
// each system has its own tests).
#include "commands/project_trash.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "command_fakes.h"
#include "commands/application_commands.h"
#include "core/utf8_path.h"
#include "scratch_folder.h"
#include "test_platform.h"

namespace velarto {
namespace {

namespace fs = std::filesystem;
using testing::FixedKnownFolders;
using testing::InlineRuntime;
using testing::ScratchFolder;
using testing::write_file;

// Stands in for the system's trash: it notes each path handed over and gives back a preset answer.
// The folder stays on disk, so a test can send the same one twice, and an empty record shows that
// a refusal came before the trash was asked.
class RecordingTrash final : public Trash {
 public:
  Result<void> move_to_trash(const fs::path& item) override {
    moved.push_back(item);
    return answer;
  }
  std::vector<fs::path> moved;
  // Success unless a test sets a failure; the path is recorded in both cases.
  Result<void> answer = {};
};

std::string text(const fs::path& path) { return utf8_text(path); }

// The words follow the system's separator: Documentos/VelartoProjects on Linux, a backslash
// between them on Windows. There the separator is a wide character, and the cast to char loses
// nothing because it is ASCII.
std::string in_projects_folder_words() {
  return std::string("Documentos") + static_cast<char>(fs::path::preferred_separator) + "VelartoProjects";
}
std::string out_of_scope() {
  return "Só dá para mandar para a lixeira a pasta de um app dentro de " + in_projects_folder_words() + ".";
}
// The argument is the link itself, which may be a parent of the path that was asked for.
std::string link_refusal(const fs::path& link) {
  return "A pasta " + text(link) +
         " é um link (atalho) para outro lugar, por isso não foi mandada para a lixeira; nada foi alterado.";
}

struct CheckCase {
  const char* label;
  std::string project_dir;
  std::optional<std::string> refusal;  // none: admitted
};

class ProjectTrashCheckTest : public ::testing::Test {
 protected:
  // Lays out the single admissible folder, VelartoProjects/app, among near misses: a folder inside
  // it, a file beside it, a sibling of the projects folder, and an app-like folder outside
  // Documents. The paths build on one another, so scratch, documents, root and outside must stay
  // declared in that order.
  ProjectTrashCheckTest()
      : documents(scratch / "Documents"), root(documents / "VelartoProjects"), outside(scratch / "fora") {
    write_file(root / "app" / "index.html", "<p>oi</p>");
    fs::create_directories(root / "app" / "src");
    write_file(root / "notas.txt", "uma nota");
    fs::create_directories(documents / "outro");
    write_file(outside / "app" / "guardar.txt", "não mexa");
  }

  Result<fs::path> check(const std::string& project_dir) {
    return check_project_to_trash(documents, project_dir, testing::native_file_identity());
  }

  // Every case without a refusal must resolve to root / "app", so a list cannot admit another
  // folder. The asserts leave only this helper: a failed one skips the remaining cases, while the
  // calling test goes on.
  void expect_checks(const std::vector<CheckCase>& cases) {
    // The check answers with the canonical path, which can differ from root / "app" as text when
    // the scratch folder itself lies behind a link.
    const fs::path app = testing::native_file_identity().canonical(root / "app").value();
    for (const auto& c : cases) {
      auto checked = check(c.project_dir);
      if (!c.refusal) {
        ASSERT_TRUE(checked) << c.label << ": " << checked.error();
        EXPECT_EQ(*checked, app) << c.label;
      } else {
        ASSERT_FALSE(checked) << c.label << " was admitted as " << text(*checked);
        EXPECT_EQ(checked.error(), *c.refusal) << c.label;
      }
    }
  }

  ScratchFolder scratch;
  fs::path documents, root, outside;
};

TEST_F(ProjectTrashCheckTest, OnlyAFolderDirectlyInsideTheProjectsFolderIsAdmitted) {
  const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
  // A path is judged as written, not by where it ends up: app/../app names the admitted folder and
  // is refused all the same. The file and the missing folder sit in the right place, so they get a
  // reason of their own instead of the out-of-scope one.
  const std::vector<CheckCase> cases{
      {"a direct child", text(root / "app"), std::nullopt},
      {"a direct child with a trailing separator", text(root / "app") + sep, std::nullopt},
      {"the projects folder itself", text(root), out_of_scope()},
      {"a folder inside an app", text(root / "app" / "src"), out_of_scope()},
      {"a sibling of the projects folder", text(documents / "outro"), out_of_scope()},
      {"Documents itself", text(documents), out_of_scope()},
      {"a folder outside Documents", text(outside / "app"), out_of_scope()},
      {"a path with ..", text(root / "app" / ".." / "app"), out_of_scope()},
      {"a path with .. leading out", text(root / ".." / "outro"), out_of_scope()},
      {"a path with .", text(root / "." / "app"), out_of_scope()},
      {"a relative path", "VelartoProjects" + sep + "app", out_of_scope()},
      {"an empty path", "", out_of_scope()},
      {"a file", text(root / "notas.txt"),
       "O item " + text(root / "notas.txt") + " não é uma pasta; só dá para mandar para a lixeira a pasta de um app."},
      {"a missing folder", text(root / "sumiu"), "A pasta " + text(root / "sumiu") + " não existe mais."},
  };
  expect_checks(cases);
  EXPECT_TRUE(fs::is_directory(root / "app" / "src"));
}

TEST_F(ProjectTrashCheckTest, ALinkAtTheFolderOrOnTheWayToItIsRefused) {
  const std::pair<fs::path, fs::path> links[] = {
      {outside / "app", root / "atalho"},     // the item itself is a link out
      {outside, root / "por-atalho"},         // a folder reached through a link
      {root, root / "mesmo"},                 // a link back to the projects folder
      {root / "app", root / "gemeo"},         // a link to another app inside
      {scratch / "nada", root / "quebrado"},  // a link to nothing
  };
  // make_link returns an error code that is true on failure. One link that cannot be made skips
  // the whole test, since the cases need all five.
  for (const auto& [target, at] : links)
    if (auto ec = testing::make_link(target, at)) GTEST_SKIP() << "this system cannot make links: " << ec.message();
  // A link outranks the other reasons. por-atalho/app is two levels down, as app/src is, yet the
  // answer is the link refusal, and it names por-atalho rather than app. The link to nothing is
  // reported as a link, not as a missing folder.
  const std::vector<CheckCase> cases{
      {"a link that is the item itself", text(root / "atalho"), link_refusal(root / "atalho")},
      {"a folder reached through a link", text(root / "por-atalho" / "app"), link_refusal(root / "por-atalho")},
      {"a direct child reached through a link back to the projects folder", text(root / "mesmo" / "app"),
       link_refusal(root / "mesmo")},
      {"a link to another app inside", text(root / "gemeo"), link_refusal(root / "gemeo")},
      {"a link to nothing", text(root / "quebrado"), link_refusal(root / "quebrado")},
  };
  expect_checks(cases);
  EXPECT_EQ(testing::read_file(outside / "app" / "guardar.txt"), "não mexa");
}

// A projects folder kept on another disk through a link is how some users
// arrange it; the import accepts it too. The app inside is still a real folder.
TEST_F(ProjectTrashCheckTest, ALinkedProjectsFolderIsAcceptedAndItsAppsAreNamedEitherWay) {
  const fs::path disk = scratch / "disco" / "VelartoProjects";
  fs::create_directories(disk / "app");
  const fs::path other_documents = scratch / "OutrosDocumentos";
  fs::create_directories(other_documents);
  if (auto ec = testing::make_link(disk, other_documents / "VelartoProjects"))
    GTEST_SKIP() << "this system cannot make links: " << ec.message();
  const fs::path real = testing::native_file_identity().canonical(disk / "app").value();
  // The same app named through the link and by its real place: both must give the real path.
  for (const fs::path& named : {other_documents / "VelartoProjects" / "app", real}) {
    auto checked = check_project_to_trash(other_documents, text(named), testing::native_file_identity());
    ASSERT_TRUE(checked) << text(named) << ": " << checked.error();
    EXPECT_EQ(*checked, real);
  }
  EXPECT_EQ(check_project_to_trash(other_documents, text(other_documents / "VelartoProjects"),
                                   testing::native_file_identity())
                .error(),
            out_of_scope());

  // The other disk unplugged: the app is not "gone", and the page must not take it for gone.
  fs::rename(scratch / "disco", scratch / "disco-fora");
  auto unplugged = check_project_to_trash(other_documents, text(other_documents / "VelartoProjects" / "app"),
                                          testing::native_file_identity());
  ASSERT_FALSE(unplugged);
  // Only the start is compared, because the rest is the reason reported for the failed read.
  EXPECT_TRUE(unplugged.error().starts_with("Não consegui ler " + text(other_documents / "VelartoProjects") + ": "))
      << unplugged.error();
}

TEST_F(ProjectTrashCheckTest, WithoutDocumentsOrTheProjectsFolderNothingIsAdmitted) {
  EXPECT_EQ(check_project_to_trash(fail("XDG sem resposta"), text(root / "app")).error(),
            "Não encontrei a pasta Documentos: XDG sem resposta");
  const fs::path empty_documents = scratch / "Vazio";
  fs::create_directories(empty_documents);
  // The app is gone with its projects folder: what a second try after the trash finds.
  const fs::path gone = empty_documents / "VelartoProjects" / "app";
  EXPECT_EQ(check_project_to_trash(empty_documents, text(gone)).error(), "A pasta " + text(gone) + " não existe mais.");
  // Place is judged even when nothing exists: a path inside a missing app is out of scope, not
  // gone.
  EXPECT_EQ(check_project_to_trash(empty_documents, text(gone / "src")).error(), out_of_scope());
}

TEST_F(ProjectTrashCheckTest, TheTrashGetsTheCheckedFolderAndItsFailureKeepsTheFolder) {
  RecordingTrash trash;
  ASSERT_TRUE(move_project_to_trash(documents, text(root / "app"), trash, testing::native_file_identity()));
  ASSERT_EQ(trash.moved.size(), 1u);
  EXPECT_EQ(trash.moved[0], testing::native_file_identity().canonical(root / "app").value());

  // The double left the folder on disk, so this second move passes the check again and reaches the
  // failing trash.
  trash.answer = fail("o disco onde ela está não tem lixeira");
  auto refused = move_project_to_trash(documents, text(root / "app"), trash, testing::native_file_identity());
  EXPECT_EQ(refused.error(), "Não consegui mandar a pasta " + text(root / "app") +
                                 " para a lixeira (o disco onde ela está não tem lixeira); ela continua onde estava, "
                                 "e nada foi apagado.");

  // Both earlier moves were recorded, the failed one included. Without clearing them the empty
  // check below could not show that the projects folder never got this far.
  trash.moved.clear();
  EXPECT_FALSE(move_project_to_trash(documents, text(root), trash, testing::native_file_identity()));
  EXPECT_TRUE(trash.moved.empty());
}

// A runtime that holds blocking work until the test lets it run.
class HeldRuntime final : public Runtime {
 public:
  // Runs at once in the caller, so a held job delivers its answer before the call that started it
  // returns.
  void post_main(std::function<void()> fn) override { fn(); }
  void run_blocking(std::function<void()> fn) override { held.push_back(std::move(fn)); }
  std::deque<std::function<void()>> held;
};

// Builds on the check fixture for its folders on disk, and adds what the registered commands need
// to run against them.
class TrashCommandTest : public ProjectTrashCheckTest {
 protected:
  // The answers live in the fixture rather than in this function because a held job may answer
  // after it has returned. They are cleared first, so an empty list means this call has had no
  // answer yet, and the result is then a null Json.
  Json call(Dispatcher& dispatcher, const Json& args, const char* command = "move_project_to_trash") {
    answers.clear();
    dispatcher.dispatch(Json{{"id", 3}, {"cmd", command}, {"args", args}}.dump(),
                        [&](const std::string& message) { answers.push_back(Json::parse(message)); });
    return answers.empty() ? Json() : answers.back();
  }
  // The backends hold plain pointers, so the runtime and the fixture's members must outlive any
  // command run through the dispatcher. A null trash stands for a system that has none.
  CommandBackends backends(Runtime& runtime, Trash* trash) {
    return CommandBackends{
        .runtime = &runtime, .folders = &folders, .files = &testing::native_file_identity(), .trash = trash};
  }

  FixedKnownFolders folders{documents};
  RecordingTrash trash;
  std::vector<Json> answers;
};

TEST_F(TrashCommandTest, AnAdmittedFolderGoesToTheTrashOnAWorker) {
  InlineRuntime runtime;
  Dispatcher dispatcher;
  register_application_commands(dispatcher, backends(runtime, &trash));
  EXPECT_EQ(call(dispatcher, {{"projectDir", text(root / "app")}}), (Json{{"id", 3}, {"ok", nullptr}}));
  // One job for the worker and one post back: the move runs off the main thread and its answer
  // returns to it.
  EXPECT_EQ(runtime.blocking_runs, 1);
  EXPECT_EQ(runtime.main_posts, 1);
  EXPECT_EQ(trash.moved.size(), 1u);
}

TEST_F(TrashCommandTest, RefusalsAnswerAtOnceAndNothingReachesTheTrash) {
  InlineRuntime runtime;
  Dispatcher dispatcher;
  register_application_commands(dispatcher, backends(runtime, &trash));
  // Two folders the check refuses, then a missing argument and one of the wrong type. All four
  // must be answered before any work is queued.
  for (const Json& args : {Json{{"projectDir", text(outside / "app")}}, Json{{"projectDir", text(root)}},
                           Json::object(), Json{{"projectDir", 7}}}) {
    Json answer = call(dispatcher, args);
    ASSERT_TRUE(answer.contains("err")) << args.dump();
    EXPECT_FALSE(answer["err"].get<std::string>().empty());
  }
  EXPECT_EQ(runtime.blocking_runs, 0);
  EXPECT_TRUE(trash.moved.empty());

  Dispatcher without_trash;
  // The folder asked for here is admissible, so the missing trash is the only reason left to
  // refuse it.
  register_application_commands(without_trash, backends(runtime, nullptr));
  EXPECT_EQ(call(without_trash, {{"projectDir", text(root / "app")}})["err"],
            "Este sistema não tem uma lixeira que o Velarto Hub saiba usar.");
  EXPECT_TRUE(fs::is_directory(root / "app"));
}

TEST_F(TrashCommandTest, TheCheckAloneAnswersAsTheMoveWouldAndMovesNothing) {
  InlineRuntime runtime;
  Dispatcher dispatcher;
  register_application_commands(dispatcher, backends(runtime, &trash));
  EXPECT_EQ(call(dispatcher, {{"projectDir", text(root / "app")}}, "check_project_to_trash"),
            (Json{{"id", 3}, {"ok", nullptr}}));
  for (const Json& args : {Json{{"projectDir", text(outside / "app")}}, Json{{"projectDir", text(root)}}}) {
    // Kept as a copy, since the next call clears the stored answers. Both commands must give the
    // same words, so that asking first tells the page what the move would say.
    Json checked = call(dispatcher, args, "check_project_to_trash");
    Json moved = call(dispatcher, args);
    ASSERT_TRUE(checked.contains("err")) << args.dump();
    EXPECT_EQ(checked["err"], moved["err"]);
  }
  EXPECT_EQ(runtime.blocking_runs, 0);
  EXPECT_TRUE(trash.moved.empty());
  EXPECT_TRUE(fs::is_directory(root / "app"));
}

// What the worker moves is checked again there: a folder swapped for a link
// after the first check is refused, and the link's target is left alone.
TEST_F(TrashCommandTest, AFolderSwappedForALinkBeforeTheWorkerRunsIsRefused) {
  HeldRuntime runtime;
  Dispatcher dispatcher;
  register_application_commands(dispatcher, backends(runtime, &trash));
  // The first check has passed and the move is queued. The return value is ignored because nothing
  // has been answered yet.
  call(dispatcher, {{"projectDir", text(root / "app")}});
  ASSERT_TRUE(answers.empty());
  ASSERT_EQ(runtime.held.size(), 1u);

  // The swap has to fall between queueing and running: the real folder leaves, and a link of the
  // same name takes its place, leading outside the projects folder.
  fs::rename(root / "app", scratch / "app-movido");
  if (auto ec = testing::make_link(outside / "app", root / "app"))
    GTEST_SKIP() << "this system cannot make links: " << ec.message();
  // Runs the queued job on this thread. It checks the path again, finds the link and answers
  // through post_main before returning.
  runtime.held.front()();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]["err"], link_refusal(root / "app"));
  EXPECT_TRUE(trash.moved.empty());
  EXPECT_EQ(testing::read_file(outside / "app" / "guardar.txt"), "não mexa");
}

}  // namespace
}  // namespace velarto
