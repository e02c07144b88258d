/*
 * Checks how Windows paths are brought to one spelling and how links are told from other reparse
 * points. Prefix removal and tag classification are tested on plain values, while canonical paths
 * and link detection run on real files in a scratch folder. Failures come back as results carrying
 * a text, not as exceptions.
 */
#include "platform/windows/file_identity.h"

#include <gtest/gtest.h>

#include "../scratch_folder.h"
#include "platform/windows/wide_text.h"

namespace velarto::windows {
namespace {

namespace fs = std::filesystem;
using velarto::testing::ScratchFolder;
using velarto::testing::write_file;

TEST(ExtendedPrefixTest, OnlyALeadingPrefixIsRemoved) {
  struct Case {
    std::wstring path;
    std::wstring shown;
  };
  const Case cases[] = {
      {LR"(\\?\C:\Users\ana\Documents\VelartoProjects\app\_legacy_reference)",
       LR"(C:\Users\ana\Documents\VelartoProjects\app\_legacy_reference)"},
      {LR"(\\?\UNC\servidor\pasta\app)", LR"(\\servidor\pasta\app)"},
      {LR"(C:\sem\prefixo)", LR"(C:\sem\prefixo)"},
      {LR"(\\servidor\pasta)", LR"(\\servidor\pasta)"},
      {LR"(C:\x\\?\y)", LR"(C:\x\\?\y)"},
      {LR"(\\.\C:\x)", LR"(\\.\C:\x)"},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(without_extended_prefix(c.path), c.shown) << to_utf8(c.path);
}

TEST(CanonicalPathTest, GivesTheStoredCaseWithoutPrefixAndFollowsDotSegments) {
  ScratchFolder scratch;
  write_file(scratch / "Pasta Mista" / "Arquivo.TXT", "x");
  fs::create_directories(scratch / "Ação");

  // The scratch folder's own path may be spelled differently from its stored form, so the expected
  // paths are built on its canonical version.
  auto base = canonical_path(scratch.path());
  ASSERT_TRUE(base) << base.error();
  struct Case {
    fs::path asked;
    fs::path below;
  };
  const Case cases[] = {
      {scratch / "pasta mista" / "arquivo.txt", fs::path("Pasta Mista") / "Arquivo.TXT"},
      {scratch / "PASTA MISTA" / "." / ".." / "Pasta Mista", "Pasta Mista"},
      {scratch / "Pasta Mista\\", "Pasta Mista"},
      {scratch / "ação", "Ação"},
  };
  for (const Case& c : cases) {
    auto canonical = canonical_path(c.asked);
    ASSERT_TRUE(canonical) << c.asked << ": " << canonical.error();
    EXPECT_EQ(*canonical, *base / c.below) << c.asked;
    EXPECT_FALSE(canonical->wstring().starts_with(LR"(\\?\)")) << *canonical;
  }
  auto missing = canonical_path(scratch / "nao-existe");
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().empty());
}

// Windows marks tags that stand for another name with bit 0x20000000. A symbolic link's 0xA000000C
// has it, 0x9000001A does not, and a tag counts only when the reparse attribute is set.
TEST(ReparsePointTest, OnlyNameSurrogatesCountAsLinks) {
  struct Case {
    const char* label;
    DWORD attributes;
    DWORD tag;
    bool link;
  };
  const Case cases[] = {
      {"symbolic link", FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK, true},
      {"junction", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, IO_REPARSE_TAG_MOUNT_POINT, true},
      {"cloud placeholder", FILE_ATTRIBUTE_REPARSE_POINT, 0x9000001Au /* IO_REPARSE_TAG_CLOUD_1 */, false},
      {"deduplicated file", FILE_ATTRIBUTE_REPARSE_POINT, 0x80000013u /* IO_REPARSE_TAG_DEDUP */, false},
      {"app execution alias", FILE_ATTRIBUTE_REPARSE_POINT, 0x8000001Bu /* IO_REPARSE_TAG_APPEXECLINK */, false},
      {"tag without the attribute", FILE_ATTRIBUTE_DIRECTORY, IO_REPARSE_TAG_SYMLINK, false},
      {"plain file", FILE_ATTRIBUTE_NORMAL, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_name_surrogate(c.attributes, c.tag), c.link) << c.label;
}

TEST(ReparsePointTest, OrdinaryFilesAndFoldersAreNotLinks) {
  ScratchFolder scratch;
  write_file(scratch / "arquivo.txt", "x");
  for (const fs::path& item : {scratch / "arquivo.txt", scratch.path()}) {
    auto link = is_link(item);
    ASSERT_TRUE(link) << item << ": " << link.error();
    EXPECT_FALSE(*link) << item;
  }
  // This tests the result itself, not the value in it: a missing item is an error, not an answer
  // of "no link".
  EXPECT_FALSE(is_link(scratch / "nao-existe"));
}

TEST(ReparsePointTest, ARealLinkIsSeenAsALinkAndResolvedThrough) {
  ScratchFolder scratch;
  fs::create_directories(scratch / "Alvo");
  const fs::path link = scratch / "atalho";
  // The return value is not used, because success may be reported with nothing created; the
  // attributes read next decide whether the link exists.
  CreateSymbolicLinkW(link.c_str(), (scratch / "Alvo").c_str(),
                      SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  if (GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "needs a real Windows: this system cannot create symbolic links (Wine 8 reports success and "
                    "creates nothing)";
  auto seen = is_link(link);
  ASSERT_TRUE(seen) << seen.error();
  EXPECT_TRUE(*seen);
  auto canonical = canonical_path(link);
  ASSERT_TRUE(canonical) << canonical.error();
  // Only the last name is compared, which leaves the spelling of the scratch folder out of it.
  EXPECT_EQ(canonical->filename(), fs::path("Alvo"));
}

}  // namespace
}  // namespace velarto::windows
