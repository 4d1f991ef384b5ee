#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "platform/resources.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/node.h"
#include "tests/support/outside_readers.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_paths.h"

namespace fs = boost::filesystem;

namespace {

struct template_variant {
  const char* resource;
  const char* generator_argument;
};

const template_variant variants[] = {{"Template.bin", "unicode"}, {"Template-ansi.bin", "ansi"}};

// Nodes of the Outlook-made empty store that the template leaves out:
// internal nodes that [MS-PST] does not describe.
const std::set<unsigned int> left_out = {0xC01, 0xE01, 0xE41, 0xEC1, 0xEE1, 0xF01, 0xF21};

// nid -> column tags ("" for a node without table), from pstcheck --nodes.
std::map<unsigned int, std::set<std::string>> list_nodes(const std::string& checker, const std::string& file) {
  const test_support::ToolResult listing = test_support::RunTool({"/usr/bin/python3", checker, "--nodes", file});
  std::map<unsigned int, std::set<std::string>> nodes;
  std::istringstream lines(listing.output);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t at = line.find("NODE: nid 0x");
    if (at == std::string::npos) continue;
    const unsigned int nid = std::stoul(line.substr(at + 12), nullptr, 16);
    std::set<std::string>& columns = nodes[nid];
    const size_t list = line.find(" columns ");
    if (list == std::string::npos) continue;
    std::istringstream tags(line.substr(list + 9));
    std::string tag;
    while (std::getline(tags, tag, ',')) columns.insert(tag);
  }
  return nodes;
}

std::string dump(const std::string& checker, const std::string& file, const std::string& nid) {
  return test_support::RunTool({"/usr/bin/python3", checker, "--dump", nid, file}).output;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Template : public ::testing::TestWithParam<template_variant> {
 protected:
  std::string path() const { return platform::ResourcePath(GetParam().resource); }
};

TEST_P(Template, PassesTheCheckerAndOpensInEveryReader) {
  REQUIRE_SHARED(checker, "tools/pstcheck.py");
  REQUIRE_SHARED(readers, "tools/readers.sh");
  ASSERT_TRUE(fs::is_regular_file(path())) << path();
  // Warnings too: every output file starts as this one.
  const test_support::ToolResult check = test_support::RunTool({"/usr/bin/python3", checker, "--werror", path()});
  EXPECT_EQ(check.exit_code, 0) << check.output;
  const test_support::ToolResult read = test_support::RunTool({"bash", readers, path()});
  EXPECT_EQ(read.exit_code, 0) << read.output;
}

// pst-extractor, the one outside reader that npm brings, reads the template
// as libpff does. Without it the test skips, saying so; CI installs it
// (scripts/install-test-readers) and fails when it is not there.
TEST_P(Template, PstExtractorReadsWhatLibpffReads) {
  const std::string unavailable = test_support::PstExtractorUnavailable();
  if (!unavailable.empty()) {
    if (std::getenv("CI")) FAIL() << "pst-extractor is not installed in CI: " << unavailable;
    GTEST_SKIP() << "pst-extractor: " << unavailable;
  }
  const test_support::ReaderAgreement agreement = test_support::CompareOutsideReaders(
      path(), test_support::OutputDir(std::string("tools/readers_") + GetParam().generator_argument));
  if (std::string(GetParam().generator_argument) == "ansi") {
    EXPECT_NE(agreement.not_compared.find("ANSI file"), std::string::npos) << agreement.not_compared;
    return;
  }
  EXPECT_EQ(agreement.not_compared, "");
  EXPECT_EQ(agreement.differences, "");
}

TEST_P(Template, HoldsTheNodesAndTemplateColumnsOfAnOutlookEmptyStore) {
  REQUIRE_SHARED(checker, "tools/pstcheck.py");
  REQUIRE_SHARED(outlook, "corpora/pst/outlook-empty.pst");
  const auto theirs = list_nodes(checker, outlook);
  const auto ours = list_nodes(checker, path());
  ASSERT_FALSE(theirs.empty());
  for (const auto& node : theirs) {
    if (left_out.count(node.first)) continue;
    const auto found = ours.find(node.first);
    if (found == ours.end()) {
      ADD_FAILURE() << "node 0x" << std::hex << node.first << " missing";
      continue;
    }
    // The table templates (0x60D to 0x6F8) and the spam search folder's
    // search contents table hold Outlook's columns at least; the template's
    // own folders take their tables' columns from them.
    if ((node.first < 0x600 || node.first > 0x6FF) && node.first != 0x2230) continue;
    for (const std::string& column : node.second)
      EXPECT_TRUE(found->second.count(column)) << "node 0x" << std::hex << node.first << " lacks " << column;
  }
  const std::map<unsigned int, std::set<std::string>> required = {
      {0x60E, {"0E300102", "0E330014", "0E340102", "0E380003", "0E3C0102", "0E3D0102", "10970003", "67F20003",
               "67F30003", "300B0102"}},
      {0x692, {"39FE001F"}},
      {0x671, {"37050003", "370B0003", "0E200003"}},
  };
  for (const auto& node : required)
    for (const std::string& column : node.second)
      EXPECT_TRUE(ours.at(node.first).count(column)) << "node 0x" << std::hex << node.first << " lacks " << column;
}

TEST_P(Template, TopFolderComesFirstAndHoldsOnlyTheWastebasket) {
  REQUIRE_SHARED(checker, "tools/pstcheck.py");
  const std::string root_rows = dump(checker, path(), "0x12D");
  const size_t first_row = root_rows.find("ROW 0x");
  ASSERT_NE(first_row, std::string::npos) << root_rows;
  EXPECT_EQ(root_rows.substr(first_row, 10), "ROW 0x8022") << root_rows;

  const std::string top = dump(checker, path(), "0x8022");
  EXPECT_NE(top.find("PROP 3613001F = 'IPF.Note'"), std::string::npos) << top;
  EXPECT_NE(top.find("PROP 360A000B = 1"), std::string::npos) << top;

  const std::string top_rows = dump(checker, path(), "0x802D");
  EXPECT_NE(top_rows.find("ROW 0x8062 3001001F='Deleted Items'"), std::string::npos) << top_rows;
  EXPECT_EQ(top_rows.find("ROW 0x"), top_rows.rfind("ROW 0x")) << "more than one sub-folder:\n" << top_rows;

  const std::string store = dump(checker, path(), "0x21");
  EXPECT_NE(store.find("PROP 35E30102 = hex:"), std::string::npos) << store;
  EXPECT_NE(store.find("62800000\n"), std::string::npos) << "wastebasket entry id names 0x8062:\n" << store;
}

// The lines of a --dump of one node, without the file name in front.
std::set<std::string> dumped_lines(const std::string& checker, const std::string& file, const std::string& nid) {
  std::set<std::string> lines;
  std::istringstream in(dump(checker, file, nid));
  std::string line;
  while (std::getline(in, line))
    if (line.find(": node ") != std::string::npos) lines.insert(line.substr(line.find(": node ") + 2));
  return lines;
}

// The spam search folder of the minimal folder set, as Outlook's new store
// holds it: listed by the root after the search root, with the same
// properties, an empty update queue and the same criteria object.
TEST_P(Template, HoldsTheSpamSearchFolderAsOutlookDoes) {
  REQUIRE_SHARED(checker, "tools/pstcheck.py");
  REQUIRE_SHARED(outlook, "corpora/pst/outlook-empty.pst");
  for (const char* nid : {"0x2223", "0x2226", "0x2227"})
    EXPECT_EQ(dumped_lines(checker, path(), nid), dumped_lines(checker, outlook, nid)) << nid;
  const std::string root_rows = dump(checker, path(), "0x12D");
  const size_t search_root = root_rows.find("ROW 0x8042"), spam = root_rows.find("ROW 0x2223 3001001F='SPAM Search Folder 2'");
  ASSERT_NE(spam, std::string::npos) << root_rows;
  EXPECT_LT(search_root, spam) << root_rows;
  const test_support::ToolResult check = test_support::RunTool({"/usr/bin/python3", checker, path()});
  EXPECT_EQ(check.output.find("node.usual"), std::string::npos) << check.output;
  EXPECT_EQ(check.output.find("folder.search_table"), std::string::npos) << check.output;
}

// The data of a top-level node, read with our own library.
std::vector<unsigned char> node_data(const std::string& file, unsigned int nid) {
  const pstlib::node n = pstlib::open_database(file)->lookup_node(nid);
  std::vector<unsigned char> data(n->size());
  if (!data.empty()) n->read(data, 0, 0);
  return data;
}

// Outlook's new store lists its spam search folder in the search activity
// list (0x201) as an active search folder; the template does the same.
TEST_P(Template, ListsTheSpamSearchFolderAsActiveAsOutlookDoes) {
  const unsigned int search_activity_list = 0x201;
  EXPECT_EQ(node_data(path(), search_activity_list), (std::vector<unsigned char>{0x23, 0x22, 0x00, 0x00}));
  REQUIRE_SHARED(outlook, "corpora/pst/outlook-empty.pst");
  EXPECT_EQ(node_data(path(), search_activity_list), node_data(outlook, search_activity_list));
}

TEST_P(Template, IsTheSameOnEveryBuild) {
  const fs::path generator =
      fs::path(platform::ExecutableDirectory()) / ".." / "tools" / "template_generator" / "template_generator";
  ASSERT_TRUE(fs::is_regular_file(generator)) << generator;
  const std::string again =
      (fs::path(test_support::OutputDir(std::string("tools/template_") + GetParam().generator_argument)) /
       "again.pst").string();
  const test_support::ToolResult run =
      test_support::RunTool({generator.string(), again, GetParam().generator_argument});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string built = read_file(path());
  ASSERT_FALSE(built.empty());
  EXPECT_TRUE(built == read_file(again));
}

INSTANTIATE_TEST_SUITE_P(BothVariants, Template, ::testing::ValuesIn(variants),
                         [](const ::testing::TestParamInfo<template_variant>& info) {
                           return std::string(info.param.generator_argument);
                         });

}  // namespace
