/*
 * Checks both import limits at their exact edge and just past it, using one large tree built once
 * for the suite. Each test gets a new project folder beside that tree, so sources are reused while
 * destinations start empty. Accepted selections are checked by what was copied or planned, refused
 * ones by the message and by an untouched project.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "commands/legacy_import.h"
#include "scratch_folder.h"

namespace velarto {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;
using testing::write_file;

const std::string kLimitMessage =
    "A seleção é grande demais (limite: 20000 arquivos ou 1 GB). Escolha só a pasta do app antigo.";

void make_empty_files(const fs::path& folder, int count) {
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) std::ofstream(folder / ("f" + std::to_string(i)));
}

// A sparse file: its size counts, its bytes take no room.
void make_sparse_file(const fs::path& file, std::uintmax_t size) {
  std::ofstream(file).close();
  // resize_file works on an existing file, which is why an empty one is created first.
  fs::resize_file(file, size);
}

// One tree shared by the suite, since 30001 files take a while to make:
//   quinze/       15000 files
//   outra/        10000 files + sub/ with 5000 more (15000 in all)
//   avulso.txt    the 20001st file
class LegacyImportLimitsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = std::make_unique<ScratchFolder>();
    make_empty_files(tree() / "quinze", 15000);
    make_empty_files(tree() / "outra", 10000);
    make_empty_files(tree() / "outra" / "sub", 5000);
    write_file(tree() / "avulso.txt", "");
    // One byte short of the limit, so a one-byte file reaches it exactly and a two-byte file
    // passes it by one.
    make_sparse_file(tree() / "grande.bin", kImportMaxBytes - 1);
    write_file(tree() / "um-byte.txt", "1");
    write_file(tree() / "dois-bytes.txt", "22");
  }
  static void TearDownTestSuite() { scratch_.reset(); }

  void SetUp() override {
    fs::create_directories(*scratch_ / "Documents" / "VelartoProjects");
    project_ = fs::path(*scratch_ / "Documents" / "VelartoProjects") / ("projeto-" + std::to_string(++counter_));
    fs::create_directories(project_);
  }
  void TearDown() override { fs::remove_all(project_); }

  static fs::path tree() { return *scratch_ / "antigo"; }
  static std::string in_tree(const std::string& relative) { return (tree() / relative).string(); }

  Result<ImportSummary> import(const std::vector<std::string>& sources) {
    return import_legacy_files(*scratch_ / "Documents", project_.string(), sources);
  }

  void expect_untouched() {
    EXPECT_FALSE(fs::exists(project_ / "_legacy_reference"));
    EXPECT_FALSE(fs::exists(project_ / ".gitignore"));
    EXPECT_FALSE(fs::exists(project_ / ".vercelignore"));
  }

  // Held by pointer so the folder is made and removed at suite setup and teardown, not at static
  // initialisation.
  static inline std::unique_ptr<ScratchFolder> scratch_;
  // Static because the test framework builds a new fixture object for each test; a plain member
  // would give projeto-1 each time.
  static inline int counter_ = 0;
  fs::path project_;
};

TEST_F(LegacyImportLimitsTest, ExactlyTheFileLimitIsImported) {
  auto result = import({in_tree("quinze"), in_tree("outra/sub")});
  ASSERT_TRUE(result) << result.error();
  // 15000 + 5000 = 20000. Both folders hold names such as f0, so the count on disk also shows that
  // neither overwrote the other's files.
  EXPECT_EQ(result->files, kImportMaxFiles);
  std::uint64_t copied = 0;
  for (const auto& entry : fs::recursive_directory_iterator(project_ / "_legacy_reference"))
    copied += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(copied, kImportMaxFiles);
}

TEST_F(LegacyImportLimitsTest, SelectionsOverALimitAreRefusedWithNothingCopied) {
  struct Case {
    const char* label;
    std::vector<std::string> sources;
  };
  // Every source here is within the limits alone; only the sums go over: 20001 files, 30000 files,
  // and the byte limit plus one.
  const std::vector<Case> cases{
      {"the 20001st file", {in_tree("quinze"), in_tree("outra/sub"), in_tree("avulso.txt")}},
      {"two folders of 15000 files", {in_tree("quinze"), in_tree("outra")}},
      {"one byte over 1 GB", {in_tree("grande.bin"), in_tree("dois-bytes.txt")}},
  };
  for (const auto& c : cases) {
    auto result = import(c.sources);
    ASSERT_FALSE(result) << c.label;
    EXPECT_EQ(result.error(), kLimitMessage) << c.label;
    expect_untouched();
  }
}

TEST_F(LegacyImportLimitsTest, ExactlyTheByteLimitIsAccepted) {
  // Planned, not copied: copying would write a whole gigabyte of zeros.
  auto plan = plan_legacy_import(project_, {in_tree("grande.bin"), in_tree("um-byte.txt")});
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ(plan->bytes, kImportMaxBytes);
  EXPECT_EQ(plan->entries.size(), 2u);
  expect_untouched();
}

}  // namespace
}  // namespace velarto
