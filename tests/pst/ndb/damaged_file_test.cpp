// Damaged copies of a real file: whatever bytes change, reading reports an
// error of the database_corrupt family (or a file error) and never reads
// outside its buffers (the sanitizer build watches that).

#include <algorithm>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include <boost/pointer_cast.hpp>
#include <gtest/gtest.h>

#include "pst/ndb/btree_node.h"
#include "pst/ndb/btree_page.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/data_block.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/subnode_block.h"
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

}  // namespace
