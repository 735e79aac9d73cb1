/*
 * Compares grapheme_clusters with Unicode's break test data and with one short text. Each data
 * line is parsed into a text and its expected clusters, then the text is split and both lists must
 * agree in order. The last test also checks that the results are views into the caller's text, not
 * copies.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zorva/base/unicode.h"

namespace zorva::base {
namespace {

// Unicode's own conformance cases (package unicode-data).
constexpr const char* BREAK_TEST = "/usr/share/unicode/auxiliary/GraphemeBreakTest.txt";

// One line "÷ 0020 × 0308 ÷ 0020 ÷ # ..." as its text and the clusters it must give.
struct BreakCase {
  std::string text;
  std::vector<std::string> clusters;
};

// Builds text and clusters in one pass: "÷ 0061 × 0308 ÷ 0062 ÷" gives a text of three code points
// and two clusters, the first holding two of them. A cluster is stored only when a ÷ follows it,
// so a line has to end with one.
BreakCase parse_line(const std::string& line) {
  BreakCase c;
  std::istringstream in(line.substr(0, line.find('#')));
  std::string token, current;
  while (in >> token) {
    if (token == "\u00f7") {  // ÷: a break
      // The ÷ that opens a line has nothing before it and must not add an empty cluster.
      if (!current.empty()) c.clusters.push_back(current);
      current.clear();
    } else if (token != "\u00d7") {  // ×: no break
      std::string utf8;
      append_utf8(utf8, static_cast<char32_t>(std::stoul(token, nullptr, 16)));
      current += utf8;
      c.text += utf8;
    }
  }
  return c;
}

TEST(GraphemeClusters, EveryLineOfUnicodesBreakTest) {
  std::ifstream file(BREAK_TEST);
  ASSERT_TRUE(file) << BREAK_TEST << " is missing: install unicode-data (scripts/install-deps)";
  int lines = 0;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    ++lines;
    const BreakCase c = parse_line(line);
    std::vector<std::string> got;
    for (std::string_view cluster : grapheme_clusters(c.text)) got.emplace_back(cluster);
    EXPECT_EQ(got, c.clusters) << line;
  }
  // A file that opens but holds hardly any cases would otherwise pass without testing anything.
  EXPECT_GT(lines, 500);
}

TEST(GraphemeClusters, ViewsIntoTheTextInOrder) {
  const std::string text = "e\u0301\r\n\u304b\u3099!";
  const std::vector<std::string_view> clusters = grapheme_clusters(text);
  ASSERT_EQ(clusters.size(), 4u);
  EXPECT_EQ(clusters[0], "e\u0301");
  EXPECT_EQ(clusters[1], "\r\n");
  EXPECT_EQ(clusters[2], "\u304b\u3099");
  EXPECT_EQ(clusters[3], "!");
  EXPECT_EQ(clusters[0].data(), text.data());
  EXPECT_EQ(clusters[3].data() + 1, text.data() + text.size());
  EXPECT_TRUE(grapheme_clusters("").empty());
}

}  // namespace
}  // namespace zorva::base
