/*
 * Checks how addresses are judged against a page origin: which ones map to a path of the page, and
 * whether a navigation stays, opens outside or is refused. Table rows feed two parameterized
 * fixtures, whose bodies make one call and compare. The origin is an argument, so from_page can be
 * tried with a development origin as well.
 */
#include "core/page_policy.h"

#include <gtest/gtest.h>

#include "core/config.h"

using namespace velarto;
using namespace velarto::page_policy;

namespace {

const std::string_view kOrigin = config::kAssetOrigin;

struct AssetCase {
  const char* uri;
  // An empty optional means the address is not the page's, which differs from "/", the page's
  // root.
  std::optional<std::string> path;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AssetCase. Without it a failing row is shown as raw bytes.
void PrintTo(const AssetCase& c, std::ostream* os) { *os << '"' << c.uri << '"'; }

class AssetPathCases : public ::testing::TestWithParam<AssetCase> {};

TEST_P(AssetPathCases, MapsOnlyThePagesOwnAddresses) {
  const auto& c = GetParam();
  EXPECT_EQ(asset_path(c.uri, kOrigin), c.path) << c.uri;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AssetPathCases,
    ::testing::Values(AssetCase{"velarto://app/index.html", "/index.html"},
                      AssetCase{"velarto://app/assets/index-BRz07eU7.js", "/assets/index-BRz07eU7.js"},
                      AssetCase{"velarto://app/", "/"}, AssetCase{"velarto://app", "/"},
                      AssetCase{"velarto://app/index.html?v=2#top", "/index.html"},
                      // Only "/" may follow the origin: the web view always writes the path.
                      AssetCase{"velarto://app?x=1", std::nullopt},
                      AssetCase{"velarto://app.example/index.html", std::nullopt},
                      AssetCase{"velarto://apps/index.html", std::nullopt},
                      AssetCase{"https://app/index.html", std::nullopt},
                      AssetCase{"http://127.0.0.1:1420/index.html", std::nullopt}, AssetCase{"", std::nullopt}));

// Port 14200 begins with the text of port 1420, yet the character after the origin is "0", so it
// does not match. An empty origin matches nothing, although it is a prefix of any string.
TEST(FromPage, TheDevelopmentOriginStandsInTheSameWay) {
  const std::string_view dev = "http://127.0.0.1:1420";
  EXPECT_TRUE(from_page("http://127.0.0.1:1420/", dev));
  EXPECT_FALSE(from_page("http://127.0.0.1:14200/", dev));
  EXPECT_FALSE(from_page(std::string(kOrigin) + "/index.html", dev));
  EXPECT_FALSE(from_page("anything", ""));
}

struct NavigationCase {
  const char* uri;
  bool user_initiated;
  bool new_window;
  Navigation expected;
};

void PrintTo(const NavigationCase& c, std::ostream* os) {
  *os << '"' << c.uri << "\" user=" << c.user_initiated << " new_window=" << c.new_window;
}

class NavigationCases : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(NavigationCases, StaysOnThePageAndLetsOnlyWhatTheUserAskedForOut) {
  const auto& c = GetParam();
  EXPECT_EQ(decide_navigation(c.uri, kOrigin, c.user_initiated, c.new_window), c.expected)
      << c.uri << " user=" << c.user_initiated << " new_window=" << c.new_window;
}

// The https rows show that the user's action decides: with it the address opens outside for either
// value of new_window, without it the answer is Refuse. For file and javascript addresses even the
// user's action is not enough.
INSTANTIATE_TEST_SUITE_P(
    Table, NavigationCases,
    ::testing::Values(NavigationCase{"velarto://app/index.html", false, false, Navigation::Stay},
                      NavigationCase{"velarto://app/index.html", true, false, Navigation::Stay},
                      // A new window never opens inside, not even for the page itself.
                      NavigationCase{"velarto://app/index.html", true, true, Navigation::Refuse},
                      NavigationCase{"https://vercel.com/dashboard", true, false, Navigation::OpenOutside},
                      NavigationCase{"https://vercel.com/dashboard", true, true, Navigation::OpenOutside},
                      NavigationCase{"mailto:suporte@velarto.app", true, true, Navigation::OpenOutside},
                      NavigationCase{"https://example.com/", false, false, Navigation::Refuse},
                      NavigationCase{"https://example.com/", false, true, Navigation::Refuse},
                      NavigationCase{"file:///C:/Windows/System32/calc.exe", true, false, Navigation::Refuse},
                      NavigationCase{"javascript:alert(1)", true, true, Navigation::Refuse},
                      NavigationCase{"velarto://app.example/index.html", false, false, Navigation::Refuse}));

}  // namespace
