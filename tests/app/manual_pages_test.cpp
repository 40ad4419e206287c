// The manual pages keep up with the programs: every flag either --help lists is described in
// the program's page, nothing the page describes is a flag the program no longer has, and
// every QUORBIT_ variable the code reads is in the game's page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "net/server_config.h"
#include "quorbit/options.h"

namespace quorbit::app {
namespace {

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ReadSource(const std::string& relative) {
  return ReadText(std::string(QUORBIT_SOURCE_DIR) + "/" + relative);
}

// "--flag" words of a help text.
std::set<std::string> HelpFlags(const std::string& help) {
  std::set<std::string> flags;
  const std::regex flag(R"((?:^|[\s\[])(--[a-z][a-z-]*))");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), flag); it != std::sregex_iterator(); ++it)
    flags.insert((*it)[1]);
  return flags;
}

// Flags a page describes in its option list (".It Fl -flag").
std::set<std::string> PageFlags(const std::string& page) {
  std::set<std::string> flags;
  const std::regex item(R"(^\.It Fl -([a-z][a-z-]*))");
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, item)) flags.insert("--" + m[1].str());
  }
  return flags;
}

TEST(ManualPages, EachPageDescribesExactlyTheFlagsItsProgramTakes) {
  const struct {
    const char* page;
    std::string help;
  } programs[] = {
      {"man/quorbit.6.in", HelpText()},
      {"man/quorbit-server.8.in", net::ServerUsage()},
  };
  for (const auto& program : programs) {
    const std::string page = ReadSource(program.page);
    ASSERT_FALSE(page.empty()) << program.page;
    std::set<std::string> help = HelpFlags(program.help);
    ASSERT_FALSE(help.empty()) << program.page;
    help.insert("--help");  // taken by both, whether or not the text lists itself
    EXPECT_EQ(PageFlags(page), help) << program.page;
  }
}

TEST(ManualPages, TheGamePageNamesEveryQuorbitVariableTheCodeReads) {
  std::set<std::string> read;
  // Each such name appears in the code as a string literal, whichever helper reads it.
  const std::regex literal(R"re("(QUORBIT_[A-Z_]+)")re");
  for (const char* dir : {"src", "apps"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(QUORBIT_SOURCE_DIR) + "/" + dir)) {
      if (!entry.is_regular_file()) continue;
      const std::string text = ReadText(entry.path());
      for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator(); ++it)
        read.insert((*it)[1]);
    }
  }
  ASSERT_FALSE(read.empty());
  const std::string page = ReadSource("man/quorbit.6.in");
  for (const std::string& name : read) EXPECT_NE(page.find(".It Ev " + name), std::string::npos) << name;
}

}  // namespace
}  // namespace quorbit::app
