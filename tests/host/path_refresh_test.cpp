/*
 * Tests how a PATH value is rebuilt from three lists: machine, user and process. The tests go from
 * the parts to the whole: variable lookup, expansion of percent references, the key that finds
 * duplicates, the merge that uses them, and last refresh_path, which reads the lists from a fake
 * and stores the result there. PathStyle is passed in, so the Windows and Posix rules are both
 * checked on one system.
 */
#include "commands/path_refresh.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "command_fakes.h"

namespace velarto {
namespace {

using testing::FakePathSources;

// A lookup over a fixed environment block, compared the platform's way.
VariableLookup lookup_in(std::vector<std::string> environment, PathStyle style) {
  // The closure owns the moved block, so the lookup stays valid after the caller's list is gone.
  return [environment = std::move(environment), style](std::string_view name) {
    return find_environment_variable(environment, name, style);
  };
}

TEST(PathRefreshTest, PercentReferencesExpandInOnePass) {
  const auto lookup = lookup_in({"SystemRoot=C:\\Windows", "A=um", "B=dois", "LOOP=%A%", "EMPTY="}, PathStyle::Windows);
  struct Case {
    std::string text;
    std::string expanded;
  };
  // In "%A%B%" the first pair becomes "um" and scanning goes on after its closing percent, so "B%"
  // has no partner and stays. An unknown reference is passed over whole: in "%NOPE%%A%" its
  // closing percent does not open the next one, and %A% still becomes "um".
  const std::vector<Case> cases{
      {"%SystemRoot%", "C:\\Windows"},
      {"%SYSTEMROOT%\\system32", "C:\\Windows\\system32"},
      {"%A%%B%", "umdois"},
      {"%A%B%", "umB%"},
      {"x%NOPE%y", "x%NOPE%y"},
      {"%NOPE%%A%", "%NOPE%um"},
      {"%%", "%%"},
      {"50% off", "50% off"},
      {"%A", "%A"},
      {"%LOOP%", "%A%"},  // an inserted value is not expanded again
      {"[%EMPTY%]", "[]"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(expand_percent_references(c.text, lookup), c.expanded) << c.text;
}

TEST(PathRefreshTest, VariableLookupFollowsThePlatformRules) {
  // The first entry has the name "=C:", so a leading equals sign belongs to the name and the next
  // one ends it. The value of RUIM is not valid UTF-8 and counts as not found, while VAZIO is
  // found with an empty value.
  const std::vector<std::string> environment{"=C:=C:\\x", "Path=C:\\bin", "HOME=/home/ana", "RUIM=\xFF", "VAZIO="};
  struct Case {
    std::string name;
    PathStyle style;
    std::optional<std::string> value;
  };
  const std::vector<Case> cases{
      {"PATH", PathStyle::Windows, "C:\\bin"},  {"path", PathStyle::Windows, "C:\\bin"},
      {"PATH", PathStyle::Posix, std::nullopt}, {"Path", PathStyle::Posix, "C:\\bin"},
      {"home", PathStyle::Posix, std::nullopt}, {"HOME", PathStyle::Posix, "/home/ana"},
      {"=C:", PathStyle::Windows, "C:\\x"},     {"RUIM", PathStyle::Posix, std::nullopt},
      {"VAZIO", PathStyle::Posix, ""},          {"NADA", PathStyle::Windows, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_environment_variable(environment, c.name, c.style), c.value) << c.name;
}

TEST(PathRefreshTest, MergeKeepsFirstFormsInOrderWithoutRepeats) {
  const auto windows =
      lookup_in({"SystemRoot=C:\\Windows", "LOCALAPPDATA=C:\\Users\\ana\\AppData\\Local"}, PathStyle::Windows);
  const auto posix = lookup_in({"HOME=/home/ana"}, PathStyle::Posix);
  // The sources are given in order of precedence, and the place of a folder in the result is that
  // of its first appearance.
  struct Case {
    const char* label;
    PathStyle style;
    std::vector<std::string> sources;  // machine, user, process
    std::string merged;
  };
  // In the "registry first" row the machine list gives C:\m and the user entry expands to
  // C:\Users\ana\AppData\Local\npm. The process list repeats both, so it adds just C:\antes, at
  // the end. Expansion has to come before the duplicate check, or the npm folder would appear
  // twice.
  const std::vector<Case> cases{
      {"windows folder through its variable",
       PathStyle::Windows,
       {"%SystemRoot%;%SystemRoot%\\system32", "", ""},
       "C:\\Windows;C:\\Windows\\system32"},
      {"unknown variable kept as written",
       PathStyle::Windows,
       {"C:\\a", "%NOVO_INSTALADOR%\\bin", ""},
       "C:\\a;%NOVO_INSTALADOR%\\bin"},
      {"blank pieces add nothing", PathStyle::Windows, {"C:\\a;;  ;\t", " ;C:\\b; ", ";;"}, "C:\\a;C:\\b"},
      {"first spelling wins",
       PathStyle::Windows,
       {"C:\\Tools\\", "", "c:\\tools;C:\\TOOLS\\\\;C:\\Other"},
       "C:\\Tools\\;C:\\Other"},
      {"registry first, process-only folders last",
       PathStyle::Windows,
       {"C:\\m", "%LOCALAPPDATA%\\npm", "C:\\antes;C:\\m;C:\\Users\\ana\\AppData\\Local\\npm"},
       "C:\\m;C:\\Users\\ana\\AppData\\Local\\npm;C:\\antes"},
      {"entries are trimmed, line breaks included", PathStyle::Windows, {" C:\\a \r\n", "\tC:\\b", ""}, "C:\\a;C:\\b"},
      {"forward slashes are not backslashes", PathStyle::Windows, {"C:/a/", "C:/a", ""}, "C:/a/;C:/a"},
      {"user value missing", PathStyle::Windows, {"C:\\m", "", "C:\\p"}, "C:\\m;C:\\p"},
      {"all empty", PathStyle::Windows, {"", "", ""}, ""},
      {"linux trailing slash", PathStyle::Posix, {"/usr/bin/", "", "/usr/bin:/bin"}, "/usr/bin/:/bin"},
      {"linux letter case matters", PathStyle::Posix, {"/Opt/bin", "", "/opt/bin"}, "/Opt/bin:/opt/bin"},
      {"linux backslash is a name character", PathStyle::Posix, {"/a\\", "/a", ""}, "/a\\:/a"},
      {"linux blank pieces", PathStyle::Posix, {"::/bin: :", "", ""}, "/bin"},
      {"linux root written twice", PathStyle::Posix, {"/", "//", ""}, "/"},
      {"linux user folders before the process ones",
       PathStyle::Posix,
       {"/usr/local/bin:/usr/bin", "%HOME%/.local/bin:/usr/bin", "/usr/bin:/snap/bin:/home/ana/.local/bin"},
       "/usr/local/bin:/usr/bin:/home/ana/.local/bin:/snap/bin"},
  };
  // The lookup must follow the style of the row, because name matching differs between the two and
  // each block holds different variables.
  for (const auto& c : cases) {
    const auto& lookup = c.style == PathStyle::Windows ? windows : posix;
    EXPECT_EQ(merge_path_sources(c.sources, c.style, lookup), c.merged) << c.label;
  }
}

// The key serves for comparison; the merge writes the first spelling as it was given, trailing
// separator included.
TEST(PathRefreshTest, DuplicateKeysDropTrailingSeparatorsAndFoldCaseOnlyOnWindows) {
  EXPECT_EQ(path_duplicate_key("C:\\Program Files\\Git\\cmd\\\\", PathStyle::Windows), "c:\\program files\\git\\cmd");
  // The two UTF-8 bytes of "Á" pass through unchanged while "RVORE" becomes "rvore", so folders
  // that differ just in the case of an accented letter remain separate entries.
  EXPECT_EQ(path_duplicate_key("C:\\ÁRVORE", PathStyle::Windows), "c:\\Árvore");  // only ASCII letters fold
  EXPECT_EQ(path_duplicate_key("/Usr/Bin//", PathStyle::Posix), "/Usr/Bin");
  EXPECT_EQ(path_list_separator(PathStyle::Windows), ';');
  EXPECT_EQ(path_list_separator(PathStyle::Posix), ':');
}

// /usr/bin is in all three lists and keeps its place from the machine one. The second call stores
// a value again, equal to the first, so repeated refreshes neither grow nor reorder PATH.
TEST(PathRefreshTest, RefreshStoresTheMergeAndIsStableWhenRepeated) {
  FakePathSources sources;
  sources.machine_value = "/usr/local/bin:/usr/bin";
  sources.user_value = "/home/ana/.npm-global/bin:/usr/bin";
  sources.process_value = "/usr/bin:/opt/inherited";
  refresh_path(sources);
  refresh_path(sources);
  ASSERT_EQ(sources.sets.size(), 2u);
  EXPECT_EQ(sources.sets[0], "/usr/local/bin:/usr/bin:/home/ana/.npm-global/bin:/opt/inherited");
  EXPECT_EQ(sources.sets[1], sources.sets[0]);
}

// The single recorded set shows that the new value was tried once, without a retry, and that the
// refusal did not reach the caller.
TEST(PathRefreshTest, ARefusedPathLeavesTheOldOneAndRaisesNothing) {
  FakePathSources sources;
  sources.machine_value = "/novo";
  sources.process_value = "/antigo";
  sources.refuse_set = true;
  EXPECT_NO_THROW(refresh_path(sources));
  ASSERT_EQ(sources.sets.size(), 1u);
  EXPECT_EQ(sources.process_value, "/antigo");
}

}  // namespace
}  // namespace velarto
