/*
 * Checks how os-release text is reduced to a distribution family, and how SystemFacts becomes
 * JSON. Both are plain calls on fixed input, so the tests do not depend on the system they run on.
 */
#include "commands/system_facts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velarto {
namespace {

TEST(SystemFactsTest, TheDistributionFamilyComesFromIdThenIdLike) {
  struct Case {
    std::string os_release;
    std::string family;
  };
  // Values come bare or in quotes, and the AlmaLinux row ends in \r\n; neither quotes nor the
  // carriage return may stick to a word. Text with no known family, even empty text, gives
  // "other".
  const std::vector<Case> cases{
      {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nID=debian\n", "debian"},
      {"NAME=\"Ubuntu\"\nID=ubuntu\nID_LIKE=debian\n", "debian"},
      {"NAME=\"Linux Mint\"\nID=linuxmint\nID_LIKE=\"ubuntu debian\"\n", "debian"},
      {"NAME=\"Pop!_OS\"\nID=pop\nID_LIKE=\"ubuntu debian\"\n", "debian"},
      {"NAME=\"Fedora Linux\"\nID=fedora\n", "fedora"},
      {"NAME=\"AlmaLinux\"\nID=\"almalinux\"\nID_LIKE=\"rhel centos fedora\"\r\n", "fedora"},
      {"NAME=\"Arch Linux\"\nID=arch\n", "other"},
      {"NAME=\"openSUSE Tumbleweed\"\nID=\"opensuse-tumbleweed\"\nID_LIKE=\"opensuse suse\"\n", "other"},
      // A name that only contains a known one is not that one.
      {"ID=debianish\nXID=debian\n", "other"},
      {"", "other"},
  };
  for (const auto& c : cases) EXPECT_EQ(distribution_family(c.os_release), c.family) << c.os_release;
}

// An empty distribution is written as JSON null, not as an empty string.
TEST(SystemFactsTest, OffLinuxTheDistributionIsNull) {
  EXPECT_EQ(to_json(SystemFacts{.os = "windows", .distribution = ""}),
            (Json{{"os", "windows"}, {"distribution", nullptr}}));
  EXPECT_EQ(to_json(SystemFacts{.os = "linux", .distribution = "fedora"}),
            (Json{{"os", "linux"}, {"distribution", "fedora"}}));
}

}  // namespace
}  // namespace velarto
