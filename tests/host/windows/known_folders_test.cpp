/*
 * Asks ShellKnownFolders for the documents folder and checks that the answer is an absolute path
 * to a directory existing on the machine.
 */
#include "platform/windows/known_folders.h"

#include <gtest/gtest.h>

namespace velarto::windows {
namespace {

TEST(ShellKnownFoldersTest, DocumentsIsAnAbsoluteExistingFolder) {
  ShellKnownFolders folders;
  auto documents = folders.documents();
  ASSERT_TRUE(documents) << documents.error();
  EXPECT_TRUE(documents->is_absolute()) << *documents;
  EXPECT_TRUE(std::filesystem::is_directory(*documents)) << *documents;
}

}  // namespace
}  // namespace velarto::windows
