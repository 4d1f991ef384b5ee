/*
 * Tests the B-tree stored inside a PST heap (BTH): growth, splits, removal, errors, header checks
 * and deferred writes. bth_fixture makes a new PST with one node, a heap on it and an empty tree,
 * and its reopen() commits and reads everything back from the file. Since insert and remove may
 * give the tree a new root, tests store the returned pointer in f.root before going on. The larger
 * tests repeat each change in a std::map and then compare tree and map with expect_tree_equals.
 */
#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "pst/ltp/bth_node.h"
#include "pst/ltp/heap.h"
#include "pst/ltp/node_data.h"
#include "tests/pst/ltp/ltp_test_db.h"
#include "tests/support/test_paths.h"

using namespace pstlib;
using ltp_test::variant;

namespace {

// Derives the value from the key alone, so tests can recompute what a key should hold. The primary
// template has no body; a value type without a specialization does not link.
template <typename V>
V value_for(unsigned int key);
template <>
unsigned short value_for<unsigned short>(unsigned int key) {
  // Large keys wrap at 16 bits: key 10000 gives 70001, stored as 4465. The model uses the same
  // function, so both sides agree.
  return static_cast<unsigned short>(key * 7 + 1);
}
template <>
unsigned int value_for<unsigned int>(unsigned int key) {
  return key * 7 + 1;
}
template <>
disk::prop_entry value_for<disk::prop_entry>(unsigned int key) {
  // Key 5 gives type 5 and hnid 65.
  disk::prop_entry e;
  e.type = static_cast<unsigned short>(key & 0xFFFF);
  e.hnid = key * 13;
  return e;
}

// A BTH of instance <K,V> on a fresh heap whose hidUserRoot is its header.
template <typename K, typename V>
struct bth_fixture {
  // The header item must be written and made the heap's root before open_bth reads it. The
  // variant's name is part of the output folder, so the runs of one test for different variants do
  // not share a file.
  bth_fixture(const std::string& test, const variant& v) : v(v) {
    path = ltp_test::new_pst(test_support::OutputDir("ltp/" + test + "_" + v.name), test, v);
    db = ltp_test::open_pst(path, v);
    n.reset(new node(ltp_test::new_node(db)));
    nid = (*n)->get_id();
    heap = heap_impl::create(*n, disk::heap_client_property_context);
    disk::bth_header header;
    header.key_size = bth_traits<K, V>::key_size;
    header.entry_size = bth_traits<K, V>::value_size;
    const heap_id id = heap->allocate(disk::bth_header_size);
    disk::write_bth_header(*heap, id, header);
    heap->set_root_id(id);
    root = open_bth<K, V>(heap, id);
  }

  // Reads the header from the heap on each call, so checks see what the tree has stored there by
  // then.
  disk::bth_header header() const { return disk::read_bth_header(*heap, heap->get_root_id()); }

  // Saves, commits and opens the tree again from the file.
  void reopen() {
    // Everything is saved before the objects go, then released from the tree down to the database,
    // so that the new ones are built from the file. Only path, v and nid are needed to find the
    // tree again.
    ltp_test::save_and_commit(*n);
    root.reset();
    heap.reset();
    n.reset();
    db.reset();
    db = ltp_test::open_pst(path, v);
    n.reset(new node(db->lookup_node(nid)));
    heap.reset(new heap_impl(*n, disk::heap_client_property_context, share_node));
    root = open_bth<K, V>(heap, heap->get_root_id());
  }

  variant v;
  std::string path;
  unsigned int nid = 0;
  boost::shared_ptr<db_context> db;
  // Held by pointer so that reopen() can drop the node and build another one.
  std::unique_ptr<node> n;
  heap_ptr heap;
  // The current root. It must be replaced with the result of each insert and remove, which may
  // differ from the node the call was made on.
  typename bth_node<K, V>::ptr root;
};

// Every index record's key is the first key of the child it names
// ([MS-PST] 2.3.2.2); readers may search by it.
template <typename K, typename V>
void expect_index_keys_match(const btree_node<K, V>& n) {
  // The cast gives null for a leaf, which ends the recursion.
  const btree_node_nonleaf<K, V>* nonleaf = dynamic_cast<const btree_node_nonleaf<K, V>*>(&n);
  if (!nonleaf) return;
  for (unsigned int i = 0; i < n.num_values(); ++i) {
    const btree_node<K, V>& child = *nonleaf->get_child(i);
    // Checked first because get_key(0) below needs at least one entry.
    ASSERT_GT(child.num_values(), 0u) << "an empty child stays in the index";
    ASSERT_EQ(n.get_key(i), child.get_key(0)) << "index record " << i;
    expect_index_keys_match(child);
  }
}

template <typename K, typename V>
void expect_tree_equals(const bth_node<K, V>& root, const std::map<K, V>& model) {
  expect_index_keys_match<K, V>(root);
  std::size_t count = 0;
  // An empty tree is not iterated; count stays 0 and the last check then demands an empty model.
  if (root.num_values() != 0) {
    btree_node_iter<K, V> it, end;
    // The flag picks the position: false is the first entry, true is one past the last.
    it.init(root, false);
    end.init(root, true);
    typename std::map<K, V>::const_iterator expected = model.begin();
    for (; it != end; it.leaf->next(it), ++count, ++expected) {
      // Guards the dereference below when the tree holds more entries than the model. A tree with
      // fewer entries is caught by the count at the end.
      ASSERT_NE(expected, model.end());
      ASSERT_EQ(it.leaf->get_key(it.pos), expected->first);
      ASSERT_TRUE(it.leaf->get_value(it.pos) == expected->second);
    }
  }
  ASSERT_EQ(count, model.size());
}

// Appends keys 1..count, checks levels, reopens, removes the keys of the
// first leaf and a few more, and reopens again.
template <typename K, typename V>
void run_append_model(const std::string& test, const variant& v, unsigned int count, unsigned int levels) {
  bth_fixture<K, V> f(test, v);
  std::map<K, V> model;
  for (unsigned int key = 1; key <= count; ++key) {
    f.root = f.root->insert(static_cast<K>(key), value_for<V>(key));
    model[static_cast<K>(key)] = value_for<V>(key);
  }
  EXPECT_EQ(f.header().index_levels, levels) << test;
  // The header must name the same root that insert handed back, or reopening would find an older
  // tree.
  EXPECT_EQ(f.header().root, f.root->get_id()) << test;
  f.reopen();
  expect_tree_equals(*f.root, model);
  EXPECT_TRUE(f.root->lookup(static_cast<K>(count)) == value_for<V>(count));

  // Removing all keys of a leaf below the root must not bring them back.
  for (unsigned int key = 1; key <= 447 && key <= count; ++key) {
    f.root = f.root->remove(static_cast<K>(key));
    model.erase(static_cast<K>(key));
  }
  f.root = f.root->remove(static_cast<K>(count));
  model.erase(static_cast<K>(count));
  f.reopen();
  expect_tree_equals(*f.root, model);
  // Key 1 went with the first leaf, so a lookup must miss in the reopened tree, whether that is
  // empty or still has other leaves.
  EXPECT_THROW(f.root->lookup(static_cast<K>(1)), key_not_found<K>);
}

}  // namespace

TEST(bth, new_property_context_bth_grows_its_first_leaf) {
  bth_fixture<unsigned short, disk::prop_entry> f("bth_first", ltp_test::unicode);
  EXPECT_EQ(f.header().root, 0u);
  EXPECT_EQ(f.root->get_id(), 0u);
  EXPECT_EQ(f.root->num_values(), 0u);
  f.root = f.root->insert(5, value_for<disk::prop_entry>(5));
  EXPECT_NE(f.root->get_id(), 0u);
  EXPECT_EQ(f.header().root, f.root->get_id());
  // One entry is a 2-byte key and a 6-byte prop_entry, 8 bytes in all.
  EXPECT_EQ(f.heap->size(f.root->get_id()), 8u);
  // Key 5 is given the value made for 6, so its hnid must change from 65 to 78 while the count
  // stays 1.
  f.root = f.root->insert(5, value_for<disk::prop_entry>(6));
  EXPECT_EQ(f.root->num_values(), 1u) << "a present key has its value replaced";
  EXPECT_EQ(f.root->lookup(5).hnid, value_for<disk::prop_entry>(6).hnid);
}

TEST(bth, the_448th_key_splits_the_root_leaf) {
  bth_fixture<unsigned int, unsigned short> ansi("bth_448_ansi", ltp_test::ansi);
  bth_fixture<unsigned int, unsigned int> unicode("bth_448_unicode", ltp_test::unicode);
  for (unsigned int key = 1; key <= 447; ++key) {
    ansi.root = ansi.root->insert(key, value_for<unsigned short>(key));
    unicode.root = unicode.root->insert(key, value_for<unsigned int>(key));
  }
  // 447 entries of 4 + 2 bytes make 2682, and 447 of 4 + 4 bytes make 3576.
  EXPECT_EQ(ansi.heap->size(ansi.root->get_id()), 2682u);
  EXPECT_EQ(unicode.heap->size(unicode.root->get_id()), 3576u);
  EXPECT_EQ(unicode.header().index_levels, 0u);
  // Appending past a full leaf starts a new one and does not halve the old: the children hold 447
  // and 1 entries, and the second index key is 448.
  unicode.root = unicode.root->insert(448, 1);
  EXPECT_EQ(unicode.header().index_levels, 1u);
  ASSERT_EQ(unicode.root->num_values(), 2u);
  // A cast to a reference throws std::bad_cast if the root is still a leaf, which fails the test.
  const btree_node_nonleaf<unsigned int, unsigned int>& root =
      dynamic_cast<const btree_node_nonleaf<unsigned int, unsigned int>&>(*unicode.root);
  EXPECT_EQ(root.get_child(0)->num_values(), 447u);
  EXPECT_EQ(root.get_child(1)->num_values(), 1u);
  EXPECT_EQ(root.get_key(1), 448u);
}

TEST(bth, model_448_keys_all_instances) {
  for (const variant& v : ltp_test::both_variants) {
    run_append_model<unsigned short, disk::prop_entry>("bth_pc_448", v, 448, 1);
    run_append_model<unsigned int, unsigned short>("bth_ansi_448", v, 448, 1);
    run_append_model<unsigned int, unsigned int>("bth_unicode_448", v, 448, 1);
  }
}

// 447 * 447 + 1 keys make a row index three levels deep; a property
// context's 16-bit keys stop at 65535, which a level-1 root still holds.
TEST(bth, model_deep_trees) {
  // 447 * 447 + 1 is 199810. A level-1 root with 447 full leaves holds 199809 entries, so the last
  // key forces level 2. The 65535 keys of the property context need only 147 leaves.
  run_append_model<unsigned int, unsigned short>("bth_ansi_deep", ltp_test::ansi, 447 * 447 + 1, 2);
  run_append_model<unsigned int, unsigned int>("bth_unicode_deep", ltp_test::unicode, 447 * 447 + 1, 2);
  run_append_model<unsigned short, disk::prop_entry>("bth_pc_deep", ltp_test::unicode, 65535, 1);
}

TEST(bth, modify_and_remove_errors_change_nothing) {
  bth_fixture<unsigned int, unsigned int> f("bth_errors", ltp_test::unicode);
  for (unsigned int key = 10; key <= 20; ++key) f.root = f.root->insert(key, key);
  EXPECT_THROW(f.root->lookup(5), key_not_found<unsigned int>);
  // One absent key lies below the stored 10..20 and one above them, so both ends of the leaf
  // search are covered.
  for (unsigned int absent : {5u, 15000u}) {
    try {
      f.root->modify(absent, 1);
      ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "invalid key");
    }
    EXPECT_THROW(f.root->remove(absent), std::invalid_argument);
  }
  f.root->modify(12, 99);
  EXPECT_EQ(f.root->lookup(12), 99u);
  // Still the eleven keys 10..20: the failed calls added and removed nothing.
  EXPECT_EQ(f.root->num_values(), 11u);

  // In a two-level tree a key below every key misses at the root.
  for (unsigned int key = 21; key <= 500; ++key) f.root = f.root->insert(key, key);
  // Keys 10..500 are 491 entries, more than one leaf holds. The exception type differs from the
  // single leaf above, which throws std::invalid_argument.
  EXPECT_THROW(f.root->modify(5, 1), key_not_found<unsigned int>);
  EXPECT_THROW(f.root->remove(5), key_not_found<unsigned int>);
}

TEST(bth, removing_every_key_empties_the_tree) {
  bth_fixture<unsigned int, unsigned int> f("bth_empty", ltp_test::unicode);
  f.root = f.root->insert(1, 1);
  f.root = f.root->remove(1);
  // Root 0 and level 0 are also the state of a new tree, so the next insert must start a first
  // leaf again.
  EXPECT_EQ(f.header().root, 0u);
  EXPECT_EQ(f.header().index_levels, 0u);
  f.root = f.root->insert(2, 2);
  EXPECT_EQ(f.header().root, f.root->get_id());

  // Keys 2..900 are 899 entries, which appending spreads over three leaves (447, 447 and 5).
  // Removing from the front empties these one after another, until the index goes too.
  for (unsigned int key = 3; key <= 900; ++key) f.root = f.root->insert(key, key);
  for (unsigned int key = 2; key <= 900; ++key) f.root = f.root->remove(key);
  EXPECT_EQ(f.header().root, 0u);
  EXPECT_EQ(f.header().index_levels, 0u);
  f.reopen();
  EXPECT_EQ(f.root->num_values(), 0u);
  f.root = f.root->insert(1000, 5);
  f.reopen();
  EXPECT_EQ(f.root->lookup(1000), 5u);
}

TEST(bth, header_checks_on_open) {
  bth_fixture<unsigned int, unsigned int> f("bth_header", ltp_test::unicode);
  try {
    // The header says 4-byte keys and 4-byte values; only the value size is wrong here.
    open_bth<unsigned int, unsigned short>(f.heap, f.heap->get_root_id());
    ADD_FAILURE();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "invalid entry size");
  }
  try {
    // Key size and value size are both wrong here, and the expected message shows that the key
    // size is checked first.
    open_bth<unsigned short, disk::prop_entry>(f.heap, f.heap->get_root_id());
    ADD_FAILURE();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "invalid key size");
  }
  // Starts from the valid header, so the sizes still match and only the type byte can be refused.
  disk::bth_header bad = f.header();
  bad.type = 0xB6;
  disk::write_bth_header(*f.heap, f.heap->get_root_id(), bad);
  try {
    open_bth<unsigned int, unsigned int>(f.heap, f.heap->get_root_id());
    ADD_FAILURE();
  } catch (const sig_mismatch& e) {
    EXPECT_STREQ(e.what(), "bth_signature expected");
  }
}

TEST(bth, random_inserts_and_removes_match_the_model) {
  for (const variant& v : ltp_test::both_variants) {
    bth_fixture<unsigned int, unsigned int> f("bth_random", v);
    std::map<unsigned int, unsigned int> model;
    // Fixed seeds make each run repeat the same steps, so a failure can be reproduced.
    std::mt19937 random(v.format == pst_format_ansi ? 3 : 5);
    unsigned int next = 1;
    for (int step = 0; step < 3000; ++step) {
      const int op = random() % 10;
      // Out of ten draws six insert, two modify and two remove. An empty model always inserts,
      // because the random pick below would divide by zero.
      if (op < 6 || model.empty()) {
        // The next key is 1 to 3 higher than the last, so inserted keys are always new and leave
        // gaps.
        next += 1 + random() % 3;
        f.root = f.root->insert(next, step);
        model[next] = step;
      } else {
        auto it = model.begin();
        std::advance(it, random() % model.size());
        if (op < 8) {
          f.root->modify(it->first, step);
          it->second = step;
        } else {
          // The tree goes first, since erasing from the model invalidates the iterator that
          // supplies the key.
          f.root = f.root->remove(it->first);
          model.erase(it);
        }
      }
    }
    f.reopen();
    expect_tree_equals(*f.root, model);
  }
}

// Property ids arrive in any order; a key inside a full leaf's range keeps
// the tree ordered in a two-level tree too.
TEST(bth, keys_in_any_order_stay_ordered_past_one_leaf) {
  for (const variant& v : ltp_test::both_variants) {
    bth_fixture<unsigned short, disk::prop_entry> f("bth_unordered", v);
    std::vector<unsigned short> keys;
    // The highest key is 6000 * 7 = 42000, which fits in 16 bits.
    for (unsigned int k = 1; k <= 6000; ++k) keys.push_back(static_cast<unsigned short>(k * 7));
    std::shuffle(keys.begin(), keys.end(), std::mt19937(v.format == pst_format_ansi ? 1 : 2));
    std::map<unsigned short, disk::prop_entry> model;
    for (unsigned short key : keys) {
      f.root = f.root->insert(key, value_for<disk::prop_entry>(key));
      model[key] = value_for<disk::prop_entry>(key);
    }
    // Inserting a present key must replace its value in a two-level tree too, leaving the number
    // of entries at 6000.
    f.root = f.root->insert(keys[0], value_for<disk::prop_entry>(9));
    model[keys[0]] = value_for<disk::prop_entry>(9);
    EXPECT_EQ(f.header().index_levels, 1u);
    // 6000 entries need at least 14 leaves of 447. Fewer than 30 means an average above 200
    // entries per leaf.
    EXPECT_LT(f.root->num_values(), 30u) << "leaves stay well filled";
    f.reopen();
    expect_tree_equals(*f.root, model);
    for (const auto& entry : model) ASSERT_EQ(f.root->lookup(entry.first).hnid, entry.second.hnid);
  }
}

// A deferring leaf keeps inserts in memory (its own lookups see them), and
// its item, read again from the heap, holds every entry once they are
// written: by write_deferred, or first by a modify, a remove or a split,
// each of which must find the item whole. Values live in heap items
// allocated between the inserts, as a property context's do.
TEST(bth, a_deferring_leaf_writes_every_entry_once_asked_or_before_it_changes_otherwise) {
  typedef bth_fixture<unsigned short, disk::prop_entry> pc_fixture;
  enum class then { write_deferred, modify, remove, split };
  for (const then how : {then::write_deferred, then::modify, then::remove, then::split}) {
    SCOPED_TRACE(static_cast<int>(how));
    pc_fixture f("bth_deferred", ltp_test::unicode);
    std::map<unsigned short, disk::prop_entry> model;
    // The first insert creates the leaf and its heap item; before it there would be no leaf to
    // defer writes on.
    f.root = f.root->insert(1, value_for<disk::prop_entry>(1));
    model[1] = value_for<disk::prop_entry>(1);
    f.root->defer_writes();
    const heap_id first_item = f.root->get_id();
    // 448 entries are one more than a leaf holds, while 40 stay in a single leaf.
    const unsigned int count = how == then::split ? 448 : 40;
    // Keys run downwards, so each lands between key 1 and the one inserted before it, not at the
    // end. In the split case key 2 is the 448th entry and causes the split.
    for (unsigned int key = count; key >= 2; --key) {
      f.heap->allocate(16);  // a value after the leaf
      f.root = f.root->insert(static_cast<unsigned short>(key), value_for<disk::prop_entry>(key));
      model[static_cast<unsigned short>(key)] = value_for<disk::prop_entry>(key);
    }
    if (how != then::split) {
      // 8 bytes is still the one entry written before deferring, although the lookup below already
      // finds key 7.
      EXPECT_EQ(f.heap->size(first_item), 8u) << "the item waits";
      EXPECT_EQ(f.root->lookup(7).hnid, value_for<disk::prop_entry>(7).hnid);
    }
    switch (how) {
      case then::write_deferred:
        f.root->write_deferred();
        break;
      case then::modify:
        f.root->modify(3, value_for<disk::prop_entry>(99));
        model[3] = value_for<disk::prop_entry>(99);
        break;
      case then::remove:
        f.root = f.root->remove(2);
        model.erase(2);
        break;
      // The split has already happened inside the insert loop, so only its result is checked here.
      case then::split:
        EXPECT_EQ(f.header().index_levels, 1u);
        break;
    }
    f.root->write_deferred();  // nothing more to write: no change
    f.reopen();
    expect_tree_equals(*f.root, model);
  }
}
