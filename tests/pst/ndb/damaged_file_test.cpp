// Damaged copies of a real file: whatever bytes change, reading reports an
// error of the database_corrupt family (or a file error) and never reads
// outside its buffers (the sanitizer build watches that). And small files of
// our own with one count set to zero where entries are required.

#include <algorithm>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include <boost/pointer_cast.hpp>
#include <gtest/gtest.h>

#include "pst/ndb/btree_node.h"
#include "pst/ndb/btree_page.h"
#include "pst/ndb/btree_page_layout.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/data_block.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/internal_block_layout.h"
#include "pst/ndb/node.h"
#include "pst/ndb/subnode_block.h"
#include "tests/pst/ndb/commit_test_support.h"
#include "tests/pst/ndb/ndb_test_files.h"
#include "tests/support/test_paths.h"

namespace {

template <typename K, typename V>
void collect(const pstlib::btree_node<K, V>& n, std::vector<V>& out) {
  if (auto leaf = dynamic_cast<const pstlib::btree_node_leaf<K, V>*>(&n)) {
    for (unsigned int i = 0; i < leaf->num_values(); ++i) out.push_back(leaf->get_value(i));
    return;
  }
  auto nonleaf = dynamic_cast<const pstlib::btree_node_nonleaf<K, V>*>(&n);
  for (unsigned int i = 0; i < nonleaf->num_values(); ++i) collect(*nonleaf->get_child(i), out);
}

// Runs f; a failure must be corruption, a short read, or a lookup of an id the
// damaged tree does not hold.
template <typename F>
void expect_only_reported_damage(F f, const std::string& where) {
  try {
    f();
  } catch (const pstlib::database_corrupt&) {
  } catch (const std::out_of_range& e) {
    EXPECT_EQ(std::string(e.what()), "fread failed") << where;
  } catch (const pstlib::key_not_found<unsigned int>&) {
  } catch (const pstlib::key_not_found<unsigned long long>&) {
  } catch (const std::exception& e) {
    ADD_FAILURE() << where << ": " << typeid(e).name() << " " << e.what();
  }
}

// Reads the data tree below bid, children included (at most 1 MiB of it: a
// damaged total size must not make the test allocate gigabytes).
void read_whole_data(const pstlib::shared_db_ptr& db, unsigned long long bid) {
  boost::shared_ptr<pstlib::data_block> data = db->read_data_block_by_id(db, bid);
  std::vector<unsigned char> bytes(std::min<std::size_t>(data->get_total_size(), 1 << 20));
  data->read_raw(bytes.data(), bytes.size(), 0);
}

// File offsets worth damaging: every byte of the B-tree pages and of the
// internal blocks (their counts and ids), and the trailers of every block.
template <typename K, typename V>
void page_places(const boost::shared_ptr<pstlib::bt_page<K, V>>& page, std::vector<unsigned long long>& out) {
  for (unsigned long long i = 0; i < 512; ++i) out.push_back(page->get_bref().ib + i);
  auto nonleaf = boost::dynamic_pointer_cast<pstlib::bt_nonleaf_page<K, V>>(page);
  if (!nonleaf) return;
  for (unsigned int i = 0; i < nonleaf->num_values(); ++i) page_places<K, V>(nonleaf->get_child_page(i), out);
}

std::vector<unsigned long long> places_to_damage(const std::string& path) {
  pstlib::shared_db_ptr db = pstlib::open_database(path);
  std::vector<unsigned long long> out;
  page_places<unsigned int, pstlib::NBTLEAFENTRY_INFO>(db->get_nbt_root(), out);
  page_places<unsigned long long, pstlib::BBTLEAFENTRY_INFO>(db->get_bbt_root(), out);
  std::vector<pstlib::BBTLEAFENTRY_INFO> blocks;
  collect(*db->get_bbt_root(), blocks);
  for (const auto& b : blocks) {
    unsigned long long end = b.ref.ib + db->disk_block_size(b.cb);
    for (unsigned long long at = end - 16; at < end; ++at) out.push_back(at);
    if (pstlib::bid_is_internal(b.ref.bid))
      for (unsigned long long at = b.ref.ib; at < b.ref.ib + b.cb; ++at) out.push_back(at);
  }
  return out;
}

TEST(DamagedFile, RandomByteChangesAreReportedNotTrusted) {
  REQUIRE_SHARED(any, "corpora/pst/flags_jane_doe.pst");
  // Between them: subnode blocks (dist-list has 24) and an XBLOCK (the commercial writer's).
  const char* files[] = {"flags_jane_doe.pst", "dist-list.pst", "commercial-writer-72-messages.pst"};
  std::string dir = test_support::OutputDir("ndb/damaged");
  std::mt19937 random(20261221);
  std::uniform_int_distribution<int> value(0, 255);
  for (const char* name : files) {
    std::string clean_copy = dir + "/" + name + ".clean.copy";
    ndb_test::copy_file(test_support::SharedPath(std::string("corpora/pst/") + name), clean_copy);
    std::vector<unsigned long long> places = places_to_damage(clean_copy);
    ASSERT_GT(places.size(), 1000u);
    std::uniform_int_distribution<std::size_t> pick(0, places.size() - 1);
    std::string path = dir + "/damaged.copy";
    for (int round = 0; round < 100; ++round) {
      ndb_test::copy_file(clean_copy, path);
      for (int k = 0; k < 3; ++k)
        ndb_test::write_bytes(path, places[pick(random)], {static_cast<unsigned char>(value(random))});
      std::string where = std::string(name) + " round " + std::to_string(round);
      pstlib::shared_db_ptr db = pstlib::open_database(path);
      std::vector<pstlib::BBTLEAFENTRY_INFO> blocks;
      std::vector<pstlib::NBTLEAFENTRY_INFO> nodes;
      expect_only_reported_damage([&] { collect(*db->get_bbt_root(), blocks); }, where);
      expect_only_reported_damage([&] { collect(*db->get_nbt_root(), nodes); }, where);
      for (const auto& b : blocks) expect_only_reported_damage([&] { db->read_block(db, b); }, where);
      for (const auto& n : nodes) {
        expect_only_reported_damage([&] { read_whole_data(db, n.bidData); }, where);
        expect_only_reported_damage([&] {
          std::vector<pstlib::SLENTRY_INFO> subnodes;
          collect(*db->read_subnode_block_by_id(db, n.bidSub), subnodes);
        }, where);
      }
    }
  }
}

// What a reader walks: every NBT and BBT entry through the iterators, and
// every node's data and subnodes.
void walk_everything(const pstlib::shared_db_ptr& db) {
  pstlib::btree_node_iter<unsigned int, pstlib::NBTLEAFENTRY_INFO> node, nodes_end;
  node.init(*db->get_nbt_root(), false);
  nodes_end.init(*db->get_nbt_root(), true);
  std::vector<unsigned int> nids;
  for (; node != nodes_end; node.leaf->next(node)) nids.push_back(node.leaf->get_value(node.pos).nid);
  pstlib::btree_node_iter<unsigned long long, pstlib::BBTLEAFENTRY_INFO> block, blocks_end;
  block.init(*db->get_bbt_root(), false);
  blocks_end.init(*db->get_bbt_root(), true);
  for (; block != blocks_end; block.leaf->next(block)) block.leaf->get_value(block.pos);
  for (unsigned int nid : nids) {
    pstlib::node n = db->lookup_node(nid);
    commit_test::node_bytes(*n);
    for (pstlib::subnode_iterator it = n.subnode_begin(); it != n.subnode_end(); ++it) commit_test::node_bytes(**it);
  }
}

// Nodes enough for two-level NBT and BBT trees, one node whose data is an
// XBLOCK and one with 700 subnodes (an SIBLOCK over SLBLOCKs).
struct small_file {
  std::string path;
  unsigned int big_node = 0;
  unsigned int many_subnodes = 0;
};

small_file make_small_file(const std::string& dir, pstlib::pst_format format) {
  small_file made;
  made.path = ndb_test::make_empty(dir, "clean.pst", format);
  pstlib::shared_db_ptr db = pstlib::open_database(made.path);
  for (unsigned int i = 0; i < 60; ++i) {
    const unsigned int nid = db->alloc_nid(pstlib::nid_type_normal_message);
    pstlib::node n = db->create_node(nid);
    commit_test::set_node_bytes(*n, commit_test::pattern(i == 7 ? 20000 : 50, i));
    if (i == 7) made.big_node = nid;
    if (i == 9) {
      made.many_subnodes = nid;
      for (unsigned int k = 0; k < 700; ++k) {
        pstlib::node s = n->create_subnode(pstlib::make_nid_value(pstlib::nid_type_ltp, 0x400 + k));
        commit_test::set_node_bytes(*s, commit_test::pattern(20, k));
        n->save_subnode(*s);
      }
    }
    n->save();
  }
  db->commit(true);
  return made;
}

// Where a leaf below a nonleaf page is: down the middle of the tree.
template <typename K, typename V>
unsigned long long leaf_location(boost::shared_ptr<pstlib::bt_page<K, V>> page) {
  while (auto nonleaf = boost::dynamic_pointer_cast<pstlib::bt_nonleaf_page<K, V>>(page))
    page = nonleaf->get_child_page(nonleaf->num_values() / 2);
  return page->get_location();
}

template <typename T>
void clear_counts_one_by_one(const small_file& clean, const std::string& dir) {
  typedef pstlib::btree_page_layout<T> page;
  typedef pstlib::internal_block_layout<T> block;
  struct Case {
    const char* what;
    unsigned long long offset;
    std::size_t width;
    std::string error;
  };
  std::vector<Case> cases;
  {
    pstlib::shared_db_ptr db = pstlib::open_database(clean.path);
    const boost::shared_ptr<pstlib::nbt_page> nbt = db->get_nbt_root();
    const boost::shared_ptr<pstlib::bbt_page> bbt = db->get_bbt_root();
    ASSERT_NE(nbt->get_level(), 0) << "the NBT should have two levels";
    ASSERT_NE(bbt->get_level(), 0) << "the BBT should have two levels";
    const unsigned long long xblock = db->lookup_block_info(db->lookup_node_info(clean.big_node).bidData).ref.ib;
    const pstlib::node many = db->lookup_node(clean.many_subnodes);
    const boost::shared_ptr<pstlib::subnode_nonleaf_block> siblock =
        boost::dynamic_pointer_cast<pstlib::subnode_nonleaf_block>(many->get_subnode_block());
    ASSERT_TRUE(siblock);
    const unsigned long long slblock = db->lookup_block_info(siblock->get_child_id(0)).ref.ib;
    cases = {
        {"an NBT leaf below the root", leaf_location(nbt), 1, "empty page below a nonleaf page"},
        {"a BBT leaf below the root", leaf_location(bbt), 1, "empty page below a nonleaf page"},
        {"the NBT root", nbt->get_location(), 1, "nonleaf page without entries"},
        {"the BBT root", bbt->get_location(), 1, "nonleaf page without entries"},
        {"an SIBLOCK", siblock->get_location(), 2, "subnode nonleaf block without entries"},
        {"an SLBLOCK below an SIBLOCK", slblock, 2, "empty subnode block below a nonleaf block"},
        {"an XBLOCK", xblock, 2, "nonsensical extended block entry count"},
    };
    for (Case& c : cases)
      c.offset += c.width == 1 ? page::entry_count : block::entry_count;
  }
  for (const Case& c : cases) {
    const std::string path = dir + "/damaged.copy";  // not a .pst: the test output check reads those
    ndb_test::copy_file(clean.path, path);
    ndb_test::write_bytes(path, c.offset, std::vector<unsigned char>(c.width, 0));
    std::string reported;
    try {
      walk_everything(pstlib::open_database(path));
    } catch (const pstlib::database_corrupt& e) {
      reported = e.what();
    }
    EXPECT_EQ(reported, c.error) << c.what;
  }
}

// No entries where a reader must find some: reported as damage with a text
// that says so, where readers used to index entry 0 of nothing.
TEST(DamagedFile, EmptyPagesAndBlocksWhereEntriesAreRequired) {
  for (pstlib::pst_format format : {pstlib::pst_format_ansi, pstlib::pst_format_unicode}) {
    const std::string dir = test_support::OutputDir(format == pstlib::pst_format_ansi ? "ndb/damaged_empty_ansi"
                                                                                        : "ndb/damaged_empty_unicode");
    const small_file clean = make_small_file(dir, format);
    walk_everything(pstlib::open_database(clean.path));
    if (format == pstlib::pst_format_ansi)
      clear_counts_one_by_one<unsigned int>(clean, dir);
    else
      clear_counts_one_by_one<unsigned long long>(clean, dir);
  }
}

}  // namespace
