// The bridge's command names are written on both sides: the host registers
// them, the page invokes them by name. A name on one side only would fail at
// run time with "Comando desconhecido"; here it fails a test. The host's side
// is its dispatcher as built; the page's side is read from its sources, where
// every invoke names its command with a literal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "../scratch_folder.h"
#include "commands/application_commands.h"
#include "core/bridge.h"
#include "core/host_services.h"

namespace velarto {
namespace {

namespace fs = std::filesystem;

// Registered by the host though the page does not call them.
const std::set<std::string> kHostOnly{"process.run", "shell.open"};

std::set<std::string> registered_names() {
  Dispatcher dispatcher;
  Platform platform;
  register_host_services(dispatcher, platform);
  register_application_commands(dispatcher, CommandBackends{});
  const auto names = dispatcher.names();
  return {names.begin(), names.end()};
}

struct Invocations {
  std::set<std::string> names;
  std::vector<std::string> not_literal;  // "file: argument"
};

// `invoke("name", ...)` and `invoke<T>("name", ...)` in the page's own sources
// (tests and test doubles left out).
Invocations page_invocations() {
  const std::regex call(R"re(\binvoke(?:<[^(]*>)?\(\s*("[^"]*"|[^,)]*))re");
  Invocations found;
  const fs::path root(VELARTO_SOURCE_DIR);
  for (const char* folder : {"ui-core", "ui-views"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string file = entry.path().generic_string();
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".ts" && ext != ".tsx")) continue;
      if (file.find(".test.") != std::string::npos || file.find("/testing/") != std::string::npos) continue;
      const std::string text = testing::read_file(entry.path());
      for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
        const std::string argument = (*it)[1].str();
        if (argument == "cmd: string" || argument == "cmd") continue;  // the transport passing a name through
        if (argument.size() >= 2 && argument.front() == '"' && argument.back() == '"')
          found.names.insert(argument.substr(1, argument.size() - 2));
        else
          found.not_literal.push_back(file + ": " + argument);
      }
    }
  }
  return found;
}

TEST(CommandNamesTest, ThePageInvokesExactlyTheCommandsTheHostRegisters) {
  const std::set<std::string> host = registered_names();
  const Invocations page = page_invocations();
  EXPECT_TRUE(page.not_literal.empty()) << ::testing::PrintToString(page.not_literal);
  ASSERT_TRUE(page.names.contains("process.spawn"));  // the scan finds the page's calls

  std::set<std::string> expected;
  std::ranges::set_difference(host, kHostOnly, std::inserter(expected, expected.end()));
  EXPECT_EQ(page.names, expected);
  for (const std::string& name : kHostOnly) {
    EXPECT_TRUE(host.contains(name)) << name;
    EXPECT_FALSE(page.names.contains(name)) << name;
  }
}

}  // namespace
}  // namespace velarto
