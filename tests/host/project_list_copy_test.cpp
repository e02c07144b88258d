// The host's copy of the project list is the user's data: kept whole through
// any crash, never rewritten when damaged, and refused when it is not a list.
#include "commands/project_list_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_fakes.h"
#include "commands/application_commands.h"
#include "scratch_folder.h"

namespace velarto {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchFolder;
using testing::write_file;

// A data folder in the test's scratch folder; every file it is asked to make
// durable is recorded, with what that file held at that moment.
class ScratchAppData final : public AppDataFolder {
 public:
  // Keeps the path only and makes nothing on disk, so a write through this folder has to create
  // the directory itself.
  explicit ScratchAppData(fs::path folder) : folder_(std::move(folder)) {}
  Result<fs::path> path() override { return folder_; }
  // The contents are read at the moment of the call because the file is renamed or removed soon
  // after; its path alone could not show later what had been made durable. The call is recorded
  // before the answer is given, so a failing sync leaves an entry too.
  Result<void> sync_file(const fs::path& file) override {
    synced.push_back({file, read_file(file)});
    return sync_answer;
  }
  struct Synced {
    fs::path file;
    std::string contents;
  };
  std::vector<Synced> synced;
  // Success by default. A test that puts a failure here makes every later sync fail until it is
  // set again.
  Result<void> sync_answer = {};

 private:
  fs::path folder_;
};

const std::string kList = R"([{"name":"loja","projectDir":"/home/ana/Documents/VelartoProjects/loja"}])";

class ProjectListCopyTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared: scratch, then folder inside it, then data
  // from folder. Moving data above folder would hand it a path not yet built. Nothing is created
  // under scratch here.
  ProjectListCopyTest() : folder(scratch / "dados" / "com.velarto.hub"), data(folder) {}
  fs::path file() const { return folder / "projects.json"; }

  ScratchFolder scratch;
  fs::path folder;
  ScratchAppData data;
};

TEST_F(ProjectListCopyTest, AWrittenListReadsBackAsWrittenAndTheFolderIsMadeWhenMissing) {
  EXPECT_EQ(read_project_list_copy(data), std::nullopt) << "nothing written yet";
  ASSERT_TRUE(write_project_list_copy(data, kList));
  EXPECT_EQ(read_project_list_copy(data), kList);
  EXPECT_EQ(read_file(file()), kList);

  const std::string empty = "[]";
  // An empty list is a copy like any other: it reads back as the text "[]", while nullopt is kept
  // for having no copy.
  ASSERT_TRUE(write_project_list_copy(data, empty));
  EXPECT_EQ(read_project_list_copy(data), empty);
  // As the page writes it now: the list with its revision.
  const std::string stamped = R"({"revision":1799076300349,"projects":[]})";
  ASSERT_TRUE(write_project_list_copy(data, stamped));
  EXPECT_EQ(read_project_list_copy(data), stamped);
  // Only the copy is left in the folder: no temporary file stays behind.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"projects.json"});
}

TEST_F(ProjectListCopyTest, TheNewCopyReachesTheDiskBeforeItReplacesTheOldOne) {
  ASSERT_TRUE(write_project_list_copy(data, "[1]"));
  ASSERT_TRUE(write_project_list_copy(data, kList));
  // Each write syncs once, so entry 0 belongs to "[1]" and entry 1 to kList. The assert stops the
  // test before an index past the end.
  ASSERT_EQ(data.synced.size(), 2u);
  EXPECT_NE(data.synced[1].file, file()) << "made durable beside the copy, then renamed over it";
  EXPECT_EQ(data.synced[1].file.parent_path(), folder);
  EXPECT_EQ(data.synced[1].contents, kList);

  // The failure comes after the new text is written and before the rename, the last moment at
  // which the old copy can still be kept. Its reason appears in parentheses in the refusal.
  data.sync_answer = fail("disco cheio");
  auto refused = write_project_list_copy(data, "[2]");
  EXPECT_EQ(refused.error(), "Não consegui guardar a cópia da lista de apps (disco cheio).");
  EXPECT_EQ(read_file(file()), kList) << "the old copy stays whole";
  EXPECT_FALSE(fs::exists(data.synced.back().file)) << "the unfinished copy is not left behind";
}

// A crash between writing the new copy and renaming it leaves that temporary
// file behind; the old copy is whole, and the next write replaces both.
TEST_F(ProjectListCopyTest, ATemporaryFileLeftByACrashDoesNotStopTheNextWrite) {
  ASSERT_TRUE(write_project_list_copy(data, kList));
  // The temporary name is taken from the recorded sync instead of being spelled out here, so the
  // test follows whatever name the writer picks. The finished write has already renamed that file
  // away, which leaves the path free for the half-written text.
  const fs::path temporary = data.synced.back().file;
  write_file(temporary, R"([{"name":"meio-escr)");
  EXPECT_EQ(read_project_list_copy(data), kList);

  ASSERT_TRUE(write_project_list_copy(data, "[3]"));
  EXPECT_EQ(read_file(file()), "[3]");
  EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(ProjectListCopyTest, TextThatIsNotAListOrIsTooLargeIsRefusedAndTheCopyKept) {
  ASSERT_TRUE(write_project_list_copy(data, kList));
  // Valid JSON, four bytes over the limit: the brackets and quotes come on top of
  // kProjectListCopyMaxBytes letters. Size is thus the only ground for refusing it.
  const std::string too_large = "[\"" + std::string(kProjectListCopyMaxBytes, 'a') + "\"]";
  const std::string not_a_list = "A cópia da lista de apps precisa ser uma lista em JSON.";
  struct Case {
    const char* label;
    std::string contents;
    std::string refusal;
  };
  // Besides a bare array, the one object admitted has a revision that is a count, a projects list
  // and nothing else. Each object here breaks one part of that. The string case holds list text
  // inside quotes, so its outer value is still no list.
  const std::vector<Case> cases{
      {"an object", R"({"name":"loja"})", not_a_list},
      {"projects without a revision", R"({"projects":[]})", not_a_list},
      {"a revision that is no count", R"({"revision":-1,"projects":[]})", not_a_list},
      {"a revision beside something else", R"({"revision":1,"projects":[],"x":1})", not_a_list},
      {"a string", R"("[]")", not_a_list},
      {"null", "null", not_a_list},
      {"empty text", "", not_a_list},
      {"a cut list", R"([{"name":"lo)", not_a_list},
      {"a list followed by more", "[] []", not_a_list},
      {"invalid UTF-8 inside", "[\"\xff\"]", not_a_list},
      {"too large", too_large, "A lista de apps ficou grande demais para guardar uma cópia (o limite é de 4 MiB)."},
  };
  for (const auto& c : cases) {
    auto written = write_project_list_copy(data, c.contents);
    ASSERT_FALSE(written) << c.label;
    EXPECT_EQ(written.error(), c.refusal) << c.label;
  }
  EXPECT_EQ(read_file(file()), kList);
  // The one sync is that of the valid list written at the start. A refused text must be turned
  // down before any file is made durable.
  EXPECT_EQ(data.synced.size(), 1u) << "nothing was written for a refused text";
}

TEST_F(ProjectListCopyTest, ADamagedCopyReadsAsNoneAndIsLeftAsItIs) {
  // The binary case gives its length, since a string built from the bare literal would end at the
  // leading zero byte and merely repeat the empty case.
  const std::vector<std::pair<const char*, std::string>> damaged{
      {"cut", R"([{"name":"lo)"},
      {"an object", R"({"projects":[]})"},
      {"empty", ""},
      {"binary", std::string("\0\x01\x02", 3)},
      {"too large", "[\"" + std::string(kProjectListCopyMaxBytes, 'a') + "\"]"},
  };
  for (const auto& [label, contents] : damaged) {
    // Written straight to the copy's place, because write_project_list_copy refuses such texts and
    // could not produce them.
    write_file(file(), contents);
    EXPECT_EQ(read_project_list_copy(data), std::nullopt) << label;
    EXPECT_EQ(read_file(file()), contents) << label << ": never rewritten";
  }
  // Something that exists at the path but is no regular file must also read as none, and must not
  // be cleared away.
  fs::remove(file());
  fs::create_directories(file());
  EXPECT_EQ(read_project_list_copy(data), std::nullopt) << "a folder by that name";
  EXPECT_TRUE(fs::is_directory(file()));
}

#ifndef _WIN32
TEST_F(ProjectListCopyTest, OnlyTheUserCanReadTheCopy) {
  write_file(file(), "[]");
  // Opened to everyone first, so the check shows that a replaced copy gets its own permissions and
  // does not inherit those of the old file: 0777 before, 0600 after.
  fs::permissions(file(), fs::perms::all);
  ASSERT_TRUE(write_project_list_copy(data, kList));
  EXPECT_EQ(fs::status(file()).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  // The fixture's folder already exists by now, so a second scratch folder is needed to see the
  // mode given to a newly made one.
  const ScratchFolder other;
  ScratchAppData fresh(other / "novo" / "com.velarto.hub");
  ASSERT_TRUE(write_project_list_copy(fresh, kList));
  EXPECT_EQ(fs::status(other / "novo" / "com.velarto.hub").permissions(), fs::perms::owner_all)
      << "a data folder the host makes is the user's only";
}
#endif

TEST_F(ProjectListCopyTest, TheCommandsAnswerTheTextNullOrTheRefusal) {
  testing::InlineRuntime runtime;
  Dispatcher dispatcher;
  register_application_commands(dispatcher, CommandBackends{.runtime = &runtime, .app_data = &data});
  // The answer is returned as soon as dispatch comes back, so this helper suits only commands that
  // answer before that. With no answer it returns a null Json.
  auto call = [&](const std::string& cmd, const Json& args) {
    Json answer;
    dispatcher.dispatch(Json{{"id", 5}, {"cmd", cmd}, {"args", args}}.dump(),
                        [&](const std::string& message) { answer = Json::parse(message); });
    return answer;
  };
  // A null under "ok" means there is no copy; a successful write answers the same null.
  EXPECT_EQ(call("read_project_list_copy", Json::object()), (Json{{"id", 5}, {"ok", nullptr}}));
  EXPECT_EQ(call("write_project_list_copy", {{"contents", kList}}), (Json{{"id", 5}, {"ok", nullptr}}));
  EXPECT_EQ(call("read_project_list_copy", Json::object()), (Json{{"id", 5}, {"ok", kList}}));
  EXPECT_EQ(call("write_project_list_copy", {{"contents", "{}"}})["err"],
            "A cópia da lista de apps precisa ser uma lista em JSON.");
  EXPECT_TRUE(call("write_project_list_copy", Json::object()).contains("err"));
  EXPECT_TRUE(call("write_project_list_copy", {{"contents", Json::array()}}).contains("err"))
      << "the list travels as text";
  EXPECT_EQ(read_file(file()), kList);
  EXPECT_EQ(runtime.blocking_runs, 0) << "read and written on the main thread, in the order sent";

  // With no app data folder the read still answers null, the same as having no copy, so the page
  // needs no separate case for it.
  Dispatcher without_folder;
  register_application_commands(without_folder, CommandBackends{.runtime = &runtime});
  Json answer;
  without_folder.dispatch(Json{{"id", 1}, {"cmd", "read_project_list_copy"}, {"args", Json::object()}}.dump(),
                          [&](const std::string& message) { answer = Json::parse(message); });
  EXPECT_EQ(answer, (Json{{"id", 1}, {"ok", nullptr}}));
}

}  // namespace
}  // namespace velarto
