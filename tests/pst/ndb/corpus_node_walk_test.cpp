// Every real PST file of the corpus opens; a walk of its node B-tree visits
// every node, reads its whole data and its whole subnode tree, and lists the
// same (nid, parent, data size, subnode count) as the independent checker.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "pst/ndb/btree_node.h"
#include "pst/ndb/btree_page.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/external_block.h"
#include "pst/ndb/node.h"
#include "pst/ndb/subnode_block.h"
#include "tests/support/test_paths.h"

namespace {

using namespace pstlib;

// One line of the comparison, filled by our walk and by the checker's listing alike. The field
// types match the conversions in checker_rows: %x, %llu and %ld write straight into them.
struct node_row {
  unsigned int nid;
  unsigned int parent;
  unsigned long long data;
  long subnodes;
  bool operator==(const node_row& o) const {
    return nid == o.nid && parent == o.parent && data == o.data && subnodes == o.subnodes;
  }
};

// googletest prints both rows with this when they differ.
std::ostream& operator<<(std::ostream& out, const node_row& r) {
  return out << std::hex << "nid 0x" << r.nid << " parent 0x" << r.parent << std::dec << " data " << r.data
             << " subnodes " << r.subnodes;
}

// The checker's listing: "FILE: NODE: nid 0x.. parent 0x.. data N subnodes M ...".
std::vector<node_row> checker_rows(const std::string& checker, const std::string& pst) {
  const std::string command = "python3 '" + checker + "' --nodes '" + pst + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(nullptr, pipe);
  std::vector<node_row> rows;
  if (!pipe) return rows;
  char line[4096];
  while (fgets(line, sizeof line, pipe)) {
    const char* at = std::strstr(line, ": NODE: ");
    if (!at) continue;
    node_row r;
    // A line counts only when all four values convert; a partly matching one is dropped and shows
    // up later as a difference in row count.
    if (std::sscanf(at, ": NODE: nid %x parent %x data %llu subnodes %ld", &r.nid, &r.parent, &r.data, &r.subnodes) ==
        4)
      rows.push_back(r);
  }
  pclose(pipe);
  return rows;
}

// Reads every byte of the node's data and walks its subnodes the same way.
std::size_t read_whole_node(node& n) {
  const std::size_t size = n->size();
  data_block& data = n->ensure_data_block();
  std::size_t read = 0;
  for (std::size_t page = 0; page < data.get_page_count(); ++page) {
    boost::shared_ptr<external_block> block = data.get_page(page);
    std::vector<unsigned char> bytes(block->get_total_size());
    if (!bytes.empty()) read += block->read(bytes, 0);
  }
  // The pages together must give exactly the size the node states, so a short or missing page
  // fails here.
  EXPECT_EQ(size, read) << std::hex << n->get_id();
  // Subnodes are read for their checks only. Their sizes are not added to the result, which stays
  // the node's own data size.
  for (subnode_iterator it = n.subnode_begin(); it != n.subnode_end(); ++it) {
    node sub = *it;
    read_whole_node(sub);
  }
  return size;
}

// Lists the NBT in tree order. The rows are later compared by position, so this order has to be
// the checker's order too.
std::vector<node_row> walk(const shared_db_ptr& db) {
  std::vector<node_row> rows;
  boost::shared_ptr<nbt_page> root = db->get_nbt_root();
  btree_node_iter<unsigned int, NBTLEAFENTRY_INFO> it, end;
  it.init(*root, false);
  end.init(*root, true);
  // The iterator has no increment of its own here: its current leaf moves it on, to another leaf
  // when needed, until it equals the end position.
  for (; it != end; it.leaf->next(it)) {
    const NBTLEAFENTRY_INFO& info = it.leaf->get_value(static_cast<unsigned int>(it.pos));
    node n = db->lookup_node(info.nid);
    // Reading the node already recurses through its whole subnode tree; the loop below counts
    // direct subnodes only.
    node_row r{info.nid, info.nidParent, read_whole_node(n), 0};
    for (subnode_iterator s = n.subnode_begin(); s != n.subnode_end(); ++s) ++r.subnodes;
    rows.push_back(r);
  }
  return rows;
}

// The size check must stop the test before the rows are compared, because theirs is indexed with
// positions of ours. An empty listing fails by itself, so a checker that printed nothing cannot
// match an empty walk.
TEST(CorpusNodeWalk, EveryNodeMatchesTheChecker) {
  REQUIRE_SHARED(corpus, "corpora/pst");
  REQUIRE_SHARED(checker, "tools/pstcheck.py");
  std::vector<std::string> files;
  for (boost::filesystem::directory_iterator it(corpus), end; it != end; ++it)
    if (it->path().extension() == ".pst") files.push_back(it->path().string());
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    shared_db_ptr db = open_database(file);
    const std::vector<node_row> ours = walk(db);
    const std::vector<node_row> theirs = checker_rows(checker, file);
    ASSERT_FALSE(theirs.empty());
    ASSERT_EQ(theirs.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(theirs[i], ours[i]) << i;
  }
}

}  // namespace
