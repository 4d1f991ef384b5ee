// Real files and their one-fault copies, read through the node database.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pst/ndb/btree_node.h"
#include "pst/ndb/btree_page.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/exceptions.h"
#include "tests/pst/ndb/ndb_test_files.h"
#include "tests/support/test_paths.h"

namespace {

// Appends the leaf values depth first, children in index order, so out ends up in the order of the
// tree. Whatever is not a leaf is taken to be a nonleaf node.
template <typename K, typename V>
void collect(const pstlib::btree_node<K, V>& n, std::vector<V>& out) {
  if (auto leaf = dynamic_cast<const pstlib::btree_node_leaf<K, V>*>(&n)) {
    for (unsigned int i = 0; i < leaf->num_values(); ++i) out.push_back(leaf->get_value(i));
    return;
  }
  auto nonleaf = dynamic_cast<const pstlib::btree_node_nonleaf<K, V>*>(&n);
  for (unsigned int i = 0; i < nonleaf->num_values(); ++i) collect(*nonleaf->get_child(i), out);
}

// Reads every block the BBT lists; returns the errors by text.
std::map<std::string, int> read_every_block(const pstlib::shared_db_ptr& db, std::size_t& blocks) {
  std::vector<pstlib::BBTLEAFENTRY_INFO> entries;
  collect(*db->get_bbt_root(), entries);
  blocks = entries.size();
  std::map<std::string, int> errors;
  for (const auto& e : entries) {
    // The try sits inside the loop, so one bad block does not hide the others. An exception
    // outside the database_corrupt family still ends the test.
    try {
      db->read_block(db, e);
    } catch (const pstlib::database_corrupt& ex) {
      ++errors[ex.what()];
    }
  }
  return errors;
}

// One file below corpora/ and the single error text that reading its blocks may give.
struct CorpusFile {
  const char* path;
  const char* expected_error;  // "" = every block reads
};

TEST(Corpus, EveryFileOpensAndItsBlocksRead) {
  REQUIRE_SHARED(any, "corpora/pst/outlook-empty.pst");
  const CorpusFile files[] = {
      {"pst/outlook-empty.pst", ""},
      {"pst/flags_jane_doe.pst", ""},
      {"pst/dist-list.pst", ""},
      {"pst/commercial-writer-72-messages.pst", ""},
      {"pst-faults/amap-invalid-flag.pst", ""},
      // The page's stale CRC is not checked, but the fault was made by changing
      // one entry's cb (3378 to 3379), so that block no longer matches its trailer.
      {"pst-faults/bbt-page-crc-stale.pst", "wrong block size"},
      {"pst-faults/block-crc-stale.pst", ""},
      {"pst-faults/block-trailer-bid-wrong.pst", "wrong block id"},
  };
  std::string dir = test_support::OutputDir("ndb/corpus");
  for (const CorpusFile& f : files) {
    std::string name = f.path;
    // Drops the folder and adds a suffix: pst/dist-list.pst becomes dist-list.pst.copy. The
    // database is opened on this copy, so the shared corpus file stays as it is.
    std::string copy = dir + "/" + name.substr(name.find('/') + 1) + ".copy";
    ndb_test::copy_file(test_support::SharedPath(std::string("corpora/") + f.path), copy);
    pstlib::shared_db_ptr db = pstlib::open_database(copy);
    EXPECT_EQ(db->get_version(), 23) << f.path;
    std::vector<pstlib::NBTLEAFENTRY_INFO> nodes;
    collect(*db->get_nbt_root(), nodes);
    EXPECT_GT(nodes.size(), 2u) << f.path;
    // The entries came from a walk over the tree; here each nid is searched for by key. Both ways
    // must reach the same entry, which also tests the keys in the nonleaf pages.
    for (const auto& n : nodes) EXPECT_EQ(db->lookup_node_info(n.nid).bidData, n.bidData);
    std::size_t blocks = 0;
    std::map<std::string, int> errors = read_every_block(db, blocks);
    EXPECT_GT(blocks, 0u) << f.path;
    if (*f.expected_error) {
      // One fault must give one error text, seen once. The assertion also makes sure that begin()
      // has an entry to point at.
      ASSERT_EQ(errors.size(), 1u) << f.path;
      EXPECT_EQ(errors.begin()->first, f.expected_error) << f.path;
      EXPECT_EQ(errors.begin()->second, 1) << f.path;
    } else {
      EXPECT_TRUE(errors.empty()) << f.path << ": " << (errors.empty() ? "" : errors.begin()->first);
    }
  }
}

}  // namespace
