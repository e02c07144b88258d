/*
 * Checks how variables are merged into the double-NUL-terminated block Windows takes for a
 * process, and how they are looked up in a snapshot or in the running process. Names match in any
 * case, and an empty value differs from a missing variable.
 */
#include "platform/windows/environment.h"

#include <gtest/gtest.h>

#include "platform/windows/wide_text.h"
#include "windows_test_support.h"

namespace velarto::windows {
namespace {

std::vector<std::wstring> entries_of(const std::wstring& block) {
  std::vector<std::wstring> entries;
  // An empty entry ends the block: in "A=1\0\0" the entry ends at 3, at becomes 4, and the NUL
  // there stops the loop.
  for (std::size_t at = 0; at < block.size() && block[at] != L'\0';) {
    const std::size_t end = block.find(L'\0', at);
    entries.push_back(block.substr(at, end - at));
    at = end + 1;
  }
  return entries;
}

TEST(EnvironmentBlockTest, ExtraVariablesReplaceThoseOfTheSameNameInAnyCaseAndTheBlockIsSorted) {
  const std::vector<std::wstring> snapshot{L"=C:=C:\\x", L"Path=C:\\a", L"no_color=0", L"OUTRA=1"};
  const std::wstring block = environment_block(snapshot, {{"NO_COLOR", "1"}, {"NOVA", "ação"}});
  // NOVA precedes NO_COLOR because V (0x56) sorts below the underscore (0x5F); ordering by lower
  // case would swap them.
  EXPECT_EQ(entries_of(block), (std::vector<std::wstring>{L"=C:=C:\\x", L"NOVA=a\u00e7\u00e3o", L"NO_COLOR=1",
                                                          L"OUTRA=1", L"Path=C:\\a"}));
  ASSERT_GE(block.size(), 2u);
  EXPECT_EQ(block.substr(block.size() - 2), std::wstring(2, L'\0'));
  EXPECT_EQ(environment_block({}, {}), std::wstring(2, L'\0'));
}

TEST(EnvironmentSnapshotTest, SeesTheProcessVariablesByNameInAnyCase) {
  testing::ScopedVariable set{L"VelartoSnapshot", L"valor;C:\\x"};
  const auto snapshot = environment_snapshot();
  EXPECT_EQ(snapshot_variable(snapshot, L"VELARTOSNAPSHOT"), L"valor;C:\\x");
  EXPECT_EQ(snapshot_variable(snapshot, L"VelartoAusente"), std::nullopt);
  // A name may itself begin with an equals sign, so the separator is the next one.
  EXPECT_EQ(snapshot_variable({L"=C:=C:\\x"}, L"C:"), std::nullopt);
  EXPECT_EQ(snapshot_variable({L"=C:=C:\\x"}, L"=C:"), L"C:\\x");
  EXPECT_EQ(environment_variable(L"VelartoSnapshot"), L"valor;C:\\x");
  testing::ScopedVariable empty{L"VelartoVazia", L""};
  EXPECT_EQ(environment_variable(L"VelartoVazia"), L"");
  EXPECT_EQ(environment_variable(L"VelartoAusente"), std::nullopt);
}

}  // namespace
}  // namespace velarto::windows
