// B-tree pages: a model run against std::map in both formats and both trees,
// the split and removal edges, copy-on-write of shared pages, and the
// on-disk page layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "tests/pst/ndb/tree_fake_db.h"

namespace {

using namespace pstlib;
using tree_test::fake_db;

// One B-tree of one format: the key and value types and how to make them.
template <typename T, typename K, typename V>
struct tree_kind {
  typedef T format;
  typedef K key;
  typedef V value;
};

NBTLEAFENTRY_INFO make_value(unsigned int key, unsigned long long salt) {
  return NBTLEAFENTRY_INFO{key, salt * 4, salt * 4 + 2, static_cast<unsigned int>(salt)};
}
BBTLEAFENTRY_INFO make_value(unsigned long long key, unsigned long long salt) {
  return BBTLEAFENTRY_INFO{BREF{key, salt * 64}, static_cast<unsigned short>(salt), 2};
}
bool same(const NBTLEAFENTRY_INFO& a, const NBTLEAFENTRY_INFO& b) {
  return a.nid == b.nid && a.bidData == b.bidData && a.bidSub == b.bidSub && a.nidParent == b.nidParent;
}
bool same(const BBTLEAFENTRY_INFO& a, const BBTLEAFENTRY_INFO& b) {
  return a.ref == b.ref && a.cb == b.cb && a.cRef == b.cRef;
}

template <typename T>
boost::shared_ptr<nbt_nonleaf_page> new_root(fake_db<T>& db, const std::vector<boost::shared_ptr<nbt_page>>& c) {
  return db.create_nbt_nonleaf_page(c);
}
template <typename T>
boost::shared_ptr<bbt_nonleaf_page> new_root(fake_db<T>& db, const std::vector<boost::shared_ptr<bbt_page>>& c) {
  return db.create_bbt_nonleaf_page(c);
}
template <typename T>
boost::shared_ptr<nbt_page> read_page(fake_db<T>& db, const BREF& ref, unsigned int) {
  return db.read_nbt_page(ref);
}
template <typename T>
boost::shared_ptr<bbt_page> read_page(fake_db<T>& db, const BREF& ref, unsigned long long) {
  return db.read_bbt_page(ref);
}
template <typename T>
std::size_t leaf_capacity(unsigned int) {
  return ndb_capacities<T>::nbt_leaf_max_entries;
}
template <typename T>
std::size_t leaf_capacity(unsigned long long) {
  return ndb_capacities<T>::bbt_leaf_max_entries;
}

template <typename Kind>
class BtreePageTest : public ::testing::Test {
 protected:
  typedef typename Kind::format T;
  typedef typename Kind::key K;
  typedef typename Kind::value V;
  typedef bt_page<K, V> page_type;
  typedef bt_leaf_page<K, V> leaf_type;
  typedef boost::shared_ptr<page_type> page_ptr;

  boost::shared_ptr<fake_db<T>> db = fake_db<T>::make();

  page_ptr empty_root() {
    auto leaf = boost::make_shared<leaf_type>(db, BREF{0, 0}, std::vector<typename leaf_type::entry_type>(),
                                              leaf_capacity<T>(K()));
    leaf->touch();
    return leaf;
  }
  // The way the database applies an insert to its root.
  void insert(page_ptr& root, K key, const V& value) {
    auto changed = root->insert(key, value);
    root = changed.first;
    if (changed.second) root = new_root(*db, std::vector<page_ptr>{changed.first, changed.second});
  }
  static std::vector<std::pair<K, V>> contents(const page_type& root) {
    std::vector<std::pair<K, V>> out;
    btree_node_iter<K, V> it, end;
    it.init(root, false);
    end.init(root, true);
    for (; it != end; it.leaf->next(it)) {
      const V& v = it.leaf->get_value(static_cast<unsigned int>(it.pos));
      out.push_back(std::make_pair(it.leaf->get_key(static_cast<unsigned int>(it.pos)), v));
    }
    return out;
  }
  static void expect_equal(const page_type& root, const std::map<K, V>& model) {
    const std::vector<std::pair<K, V>> got = contents(root);
    ASSERT_EQ(model.size(), got.size());
    auto m = model.begin();
    for (const auto& entry : got) {
      ASSERT_EQ(m->first, entry.first);
      ASSERT_TRUE(same(m->second, entry.second));
      ++m;
    }
  }
  // Every page within its capacity, keys ascending, entry keys = child's first key.
  static void expect_well_formed(const page_type& p) {
    ASSERT_LE(p.num_values(), p.get_max_entries());
    for (unsigned int i = 1; i < p.num_values(); ++i) ASSERT_LT(p.get_key(i - 1), p.get_key(i));
    auto nonleaf = dynamic_cast<const bt_nonleaf_page<K, V>*>(&p);
    if (!nonleaf) return;
    for (unsigned int i = 0; i < p.num_values(); ++i) {
      const page_type& child = *nonleaf->get_child_page(i);
      ASSERT_EQ(nonleaf->get_entry(i).key, child.get_key(0));
      ASSERT_EQ(nonleaf->get_entry(i).ref.bid, child.get_page_id());
      ASSERT_EQ(p.get_level(), child.get_level() + 1);
      expect_well_formed(child);
    }
  }
  // The pages level by level, the root's level first, each left to right.
  static std::vector<std::vector<const page_type*>> levels(const page_type& root) {
    std::vector<std::vector<const page_type*>> out{{&root}};
    while (out.back().front()->get_level() != 0) {
      std::vector<const page_type*> below;
      for (const page_type* p : out.back()) {
        auto nonleaf = dynamic_cast<const bt_nonleaf_page<K, V>*>(p);
        for (unsigned int i = 0; i < nonleaf->num_values(); ++i) below.push_back(nonleaf->get_child_page(i).get());
      }
      out.push_back(below);
    }
    return out;
  }
  // The entries of the leaves against their capacity.
  static double leaf_fill(const page_type& root) {
    const std::vector<const page_type*> leaves = levels(root).back();
    double entries = 0;
    for (const page_type* leaf : leaves) entries += leaf->num_values();
    return entries / (leaves.size() * leaves.front()->get_max_entries());
  }
  // Keys spread so that ANSI keeps them in 32 bits and Unicode BBT keys use all 64.
  static K key_at(unsigned int i) {
    const unsigned long long spread = sizeof(K) == 8 && sizeof(T) == 8 ? 0x100000000ull : 0;
    return static_cast<K>(spread + 4ull * i + 4);
  }
};

typedef ::testing::Types<tree_kind<unsigned int, unsigned int, NBTLEAFENTRY_INFO>,
                         tree_kind<unsigned int, unsigned long long, BBTLEAFENTRY_INFO>,
                         tree_kind<unsigned long long, unsigned int, NBTLEAFENTRY_INFO>,
                         tree_kind<unsigned long long, unsigned long long, BBTLEAFENTRY_INFO>>
    TreeKinds;
TYPED_TEST_SUITE(BtreePageTest, TreeKinds);

// Random inserts, overwrites, modifies and removes through several levels,
// checked against std::map; a snapshot taken part-way (a second owner of the
// root) must keep its contents and identity; the tree written out and read
// back lazily must hold the same entries.
TYPED_TEST(BtreePageTest, ModelRunAgainstMapWithSharedSnapshotAndReload) {
  typedef typename TestFixture::K K;
  typedef typename TestFixture::V V;
  std::mt19937 rng(7);
  auto root = this->empty_root();
  std::map<K, V> model;
  const unsigned int key_space = 3000;

  typename TestFixture::page_ptr snapshot;
  std::map<K, V> snapshot_model;
  BREF snapshot_bref{0, 0};

  for (int step = 0; step < 9000; ++step) {
    const K key = TestFixture::key_at(rng() % key_space);
    const unsigned int op = step < 5000 ? rng() % 4 : rng() % 7;  // grow first, then churn
    if (op <= 2) {
      const V value = make_value(key, rng() % 1000 + 1);
      this->insert(root, key, value);
      model[key] = value;
    } else if (op == 3 || op == 4) {
      const V value = make_value(key, rng() % 1000 + 1);
      if (model.count(key)) {
        root = root->modify(key, value);
        model[key] = value;
      } else {
        EXPECT_THROW(root->modify(key, value), key_not_found<K>);
      }
    } else {
      if (model.count(key)) {
        root = root->remove(key);
        model.erase(key);
        if (!root) root = this->empty_root();
      } else {
        EXPECT_THROW(root->remove(key), key_not_found<K>);
      }
    }
    if (step == 5500) {
      snapshot = root;
      snapshot_model = model;
      snapshot_bref = root->get_bref();
    }
    if (step % 500 == 0) {
      this->expect_equal(*root, model);
      this->expect_well_formed(*root);
    }
  }
  this->expect_equal(*root, model);
  this->expect_well_formed(*root);
  ASSERT_GE(root->get_level(), 2) << "the run should reach a third level";
  for (const auto& entry : model) EXPECT_TRUE(same(entry.second, root->lookup(entry.first)));

  ASSERT_TRUE(snapshot);
  this->expect_equal(*snapshot, snapshot_model);
  EXPECT_EQ(snapshot_bref, snapshot->get_bref());

  // Backwards from the end visits the same entries in reverse.
  std::vector<K> backwards;
  btree_node_iter<K, V> it, begin;
  begin.init(*root, false);
  it.init(*root, true);
  while (it != begin) {
    it.leaf->prev(it);
    backwards.push_back(it.leaf->get_key(static_cast<unsigned int>(it.pos)));
  }
  std::vector<K> forwards;
  for (const auto& entry : model) forwards.push_back(entry.first);
  std::reverse(backwards.begin(), backwards.end());
  EXPECT_EQ(forwards, backwards);

  const BREF written = this->db->write_pages(root);
  EXPECT_FALSE(root->is_dirty());
  const int reads_before = this->db->page_reads;
  auto reread = read_page(*this->db, written, K());
  EXPECT_EQ(reads_before + 1, this->db->page_reads) << "children load on demand";
  EXPECT_EQ(root->get_level(), reread->get_level());
  this->expect_equal(*reread, model);
  this->expect_well_formed(*reread);
}

// Splits keep pages filled, in both of their forms. Keys appended in
// ascending order (the way ids are allocated) split at the right edge and
// leave every page but the last of each level full; keys in descending or
// random order split in the middle and leave the leaves half full or more
// on average. Every tree holds what std::map holds.
TYPED_TEST(BtreePageTest, SplitsKeepPagesFilled) {
  typedef typename TestFixture::K K;
  typedef typename TestFixture::V V;
  typedef typename TestFixture::page_ptr page_ptr;
  const unsigned int count = 3000;
  std::vector<unsigned int> ascending(count);
  for (unsigned int i = 0; i < count; ++i) ascending[i] = i;
  std::vector<unsigned int> descending(ascending.rbegin(), ascending.rend());
  std::vector<unsigned int> shuffled = ascending;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
  // Ids of one save arrive nearly in order: each group of four with its first last.
  std::vector<unsigned int> nearly = ascending;
  for (unsigned int i = 0; i + 4 <= count; i += 4) std::rotate(nearly.begin() + i, nearly.begin() + i + 1, nearly.begin() + i + 4);
  struct Order {
    const char* name;
    const std::vector<unsigned int>* keys;
    double least_average_fill;
  } orders[] = {{"ascending", &ascending, 0.95}, {"nearly ascending", &nearly, 0.9},
                {"descending", &descending, 0.5}, {"random", &shuffled, 0.6}};
  for (const Order& order : orders) {
    page_ptr root = this->empty_root();
    std::map<K, V> model;
    for (unsigned int i : *order.keys) {
      const K key = TestFixture::key_at(i);
      const V value = make_value(key, i + 1);
      this->insert(root, key, value);
      model[key] = value;
    }
    this->expect_equal(*root, model);
    this->expect_well_formed(*root);
    // At the right edge of ascending keys every page but the last of its level is full.
    if (std::string(order.name) == "ascending") {
      for (const std::vector<const bt_page<K, V>*>& level : this->levels(*root))
        for (std::size_t i = 0; i + 1 < level.size(); ++i)
          EXPECT_EQ(level[i]->num_values(), level[i]->get_max_entries()) << "level " << level[i]->get_level();
    }
    const double fill = this->leaf_fill(*root);
    EXPECT_GE(fill, order.least_average_fill) << order.name;
  }
}

// Removals keep the leaves filled too: a leaf left less than half full joins
// a neighbour when both fit in one page. Most of the entries go, in a random
// order, every other one, or as whole ranges; the rest is what std::map
// holds, and the leaves stay half full or more on average.
TYPED_TEST(BtreePageTest, RemovalsKeepLeavesFilled) {
  typedef typename TestFixture::K K;
  typedef typename TestFixture::V V;
  const unsigned int count = 3000;
  std::vector<unsigned int> shuffled(count);
  for (unsigned int i = 0; i < count; ++i) shuffled[i] = i;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
  struct Pattern {
    const char* name;
    std::function<bool(unsigned int, unsigned int)> removed;  // (key, its rank in a random order)
  } patterns[] = {
      {"random four in five", [](unsigned int, unsigned int rank) { return rank % 5 != 0; }},
      {"every other one", [](unsigned int key, unsigned int) { return key % 2 == 0; }},
      {"ranges", [](unsigned int key, unsigned int) { return key % 100 < 85; }},
  };
  std::vector<unsigned int> rank(count);
  for (unsigned int i = 0; i < count; ++i) rank[shuffled[i]] = i;
  for (const Pattern& pattern : patterns) {
    auto root = this->empty_root();
    std::map<K, V> model;
    for (unsigned int i = 0; i < count; ++i) {
      const K key = TestFixture::key_at(i);
      this->insert(root, key, make_value(key, i + 1));
      model[key] = make_value(key, i + 1);
    }
    for (unsigned int i : shuffled) {
      if (!pattern.removed(i, rank[i])) continue;
      root = root->remove(TestFixture::key_at(i));
      model.erase(TestFixture::key_at(i));
    }
    this->expect_equal(*root, model);
    this->expect_well_formed(*root);
    EXPECT_GE(this->leaf_fill(*root), 0.5) << pattern.name;
  }
}

}  // namespace

namespace {

using namespace pstlib;
using tree_test::unicode_db;
using tree_test::ansi_db;

typedef bt_leaf_page<unsigned int, NBTLEAFENTRY_INFO> nbt_leaf;
typedef std::vector<boost::shared_ptr<nbt_page>> nbt_pages;

NBTLEAFENTRY_INFO nv(unsigned int key, unsigned long long salt) { return make_value(key, salt); }


boost::shared_ptr<nbt_leaf> full_leaf(const boost::shared_ptr<unicode_db>& db, std::size_t capacity) {
  std::vector<nbt_leaf::entry_type> entries;
  for (unsigned int i = 0; i < capacity; ++i) entries.push_back(std::make_pair(10 * (i + 1), nv(10 * (i + 1), i)));
  return boost::make_shared<nbt_leaf>(db, BREF{0x55, 0x4400}, entries, capacity);
}

std::vector<unsigned int> keys_of(const bt_page<unsigned int, NBTLEAFENTRY_INFO>& p) {
  std::vector<unsigned int> keys;
  for (unsigned int i = 0; i < p.num_values(); ++i) keys.push_back(p.get_key(i));
  return keys;
}

TEST(BtreePageEdges, FullLeafSplitsAtTheEdgeOrInTheMiddle) {
  auto db = unicode_db::make();
  struct Case {
    unsigned int key;
    bool rightmost;
    std::size_t kept;
    unsigned int kept_last;
    std::vector<unsigned int> sibling_head;
    std::size_t sibling_size;
  } cases[] = {
      // At the right edge of the tree the page keeps everything up to the new entry, at least half.
      {1000, true, 15, 150, {1000}, 1},   // appended: the page stays full, the new entry goes alone
      {145, true, 15, 145, {150}, 1},     // just before the last: only what follows moves
      {75, true, 8, 75, {80, 90}, 8},     // in the lower half: the upper half moves
      {5, true, 8, 70, {80, 90}, 8},      // smaller than all
      // Anywhere else it splits in the middle.
      {1000, false, 8, 80, {90, 100}, 8},
      {145, false, 8, 80, {90, 100}, 8},
      {5, false, 8, 70, {80, 90}, 8},
  };
  for (const Case& c : cases) {
    auto leaf = full_leaf(db, 15);
    auto result = leaf->insert_at(c.key, nv(c.key, 1), c.rightmost);
    ASSERT_EQ(leaf, result.first);
    ASSERT_TRUE(result.second);
    const std::vector<unsigned int> kept = keys_of(*leaf);
    const std::vector<unsigned int> moved = keys_of(*result.second);
    const std::string where = std::to_string(c.key) + (c.rightmost ? " at the edge" : " inside");
    EXPECT_EQ(c.kept, kept.size()) << where;
    EXPECT_EQ(c.kept_last, kept.back()) << where;
    EXPECT_EQ(c.sibling_size, moved.size()) << where;
    EXPECT_EQ(c.sibling_head, std::vector<unsigned int>(moved.begin(), moved.begin() + c.sibling_head.size()))
        << where;
    EXPECT_TRUE(result.second->is_dirty());
    EXPECT_EQ(0u, result.second->get_location());
  }
  // A root is the right edge.
  auto leaf = full_leaf(db, 15);
  EXPECT_EQ(std::vector<unsigned int>{150}, keys_of(*leaf->insert(145, nv(145, 1)).second));
}

// A full leaf whose right neighbour has room lends it its last entry, or the
// new key itself when that lies past the leaf: nothing splits.
TEST(BtreePageEdges, FullLeafLendsToItsNextLeafBeforeSplitting) {
  auto db = unicode_db::make();
  for (unsigned int key : {145u, 155u}) {
    boost::shared_ptr<nbt_page> left = full_leaf(db, 15);
    auto right = boost::make_shared<nbt_leaf>(db, BREF{0, 0}, std::vector<nbt_leaf::entry_type>{{500u, nv(500, 1)}}, 15);
    boost::shared_ptr<nbt_page> root = db->create_nbt_nonleaf_page(nbt_pages{left, right});
    left.reset();
    right.reset();
    auto result = root->insert(key, nv(key, 1));
    EXPECT_FALSE(result.second) << key;
    auto nonleaf = boost::dynamic_pointer_cast<nbt_nonleaf_page>(root);
    ASSERT_EQ(2u, nonleaf->num_values());
    const unsigned int moved = key < 150 ? 150 : key;
    EXPECT_EQ(15u, nonleaf->get_child_page(0)->num_values()) << key;
    EXPECT_EQ((std::vector<unsigned int>{moved, 500}), keys_of(*nonleaf->get_child_page(1))) << key;
    EXPECT_EQ(moved, nonleaf->get_entry(1).key) << key;
    EXPECT_EQ(key, root->lookup(key).nid);
  }
}

TEST(BtreePageEdges, OverwriteInFullLeafNeverSplits) {
  auto db = unicode_db::make();
  auto leaf = full_leaf(db, 15);
  auto result = leaf->insert(70, nv(70, 99));
  EXPECT_FALSE(result.second);
  EXPECT_EQ(15u, leaf->num_values());
  EXPECT_EQ(99u, leaf->lookup(70).nidParent);
}

TEST(BtreePageEdges, TouchGivesFreshPageIdAndKeepsPlace) {
  auto db = unicode_db::make();
  auto leaf = full_leaf(db, 15);
  EXPECT_FALSE(leaf->is_dirty());
  leaf->modify(20, nv(20, 5));
  EXPECT_TRUE(leaf->is_dirty());
  EXPECT_NE(0x55u, leaf->get_page_id());
  EXPECT_EQ(0x4400u, leaf->get_location());
  const unsigned long long id = leaf->get_page_id();
  leaf->modify(30, nv(30, 5));
  EXPECT_EQ(id, leaf->get_page_id()) << "only the first change allocates";
}

TEST(BtreePageEdges, AbsentKeyLeavesPagesUntouched) {
  auto db = unicode_db::make();
  boost::shared_ptr<nbt_page> root = full_leaf(db, 15);
  auto sibling = root->insert(1000, nv(1000, 1)).second;
  boost::shared_ptr<nbt_page> parent = db->create_nbt_nonleaf_page(nbt_pages{root, sibling});
  parent->set_dirty(false);
  root->set_dirty(false);
  const BREF before = parent->get_bref();
  EXPECT_THROW(parent->modify(5, nv(5, 1)), key_not_found<unsigned int>);    // below the first key
  EXPECT_THROW(parent->modify(55, nv(55, 1)), key_not_found<unsigned int>);  // between keys
  EXPECT_THROW(parent->remove(55), key_not_found<unsigned int>);
  EXPECT_EQ(before, parent->get_bref());
  EXPECT_FALSE(parent->is_dirty());
  EXPECT_FALSE(root->is_dirty());
  try {
    parent->lookup(55);
    FAIL();
  } catch (const key_not_found<unsigned int>& e) {
    EXPECT_EQ(55u, e.which());
    EXPECT_STREQ("key not found", e.what());
  }
}

TEST(BtreePageEdges, RemovingLastEntriesEmptiesParentsInTurn) {
  auto db = unicode_db::make();
  auto leaf = boost::make_shared<nbt_leaf>(db, BREF{0, 0}, std::vector<nbt_leaf::entry_type>{{8u, nv(8, 1)}}, 15);
  boost::shared_ptr<nbt_page> parent = db->create_nbt_nonleaf_page(nbt_pages{leaf});
  boost::shared_ptr<nbt_page> grandparent = db->create_nbt_nonleaf_page(nbt_pages{parent});
  leaf.reset();
  parent.reset();
  EXPECT_FALSE(grandparent->remove(8));
}

TEST(BtreePageEdges, SmallestKeyGoesToFirstChildAndRenamesIt) {
  auto db = unicode_db::make();
  boost::shared_ptr<nbt_page> left = full_leaf(db, 15);
  auto right = left->insert(1000, nv(1000, 1)).second;
  boost::shared_ptr<nbt_page> root = db->create_nbt_nonleaf_page(nbt_pages{left, right});
  left.reset();
  right.reset();
  EXPECT_THROW(root->lookup(3), key_not_found<unsigned int>);
  auto result = root->insert(3, nv(3, 1));
  EXPECT_FALSE(result.second);
  EXPECT_EQ(3u, root->get_key(0));
  EXPECT_EQ(3u, root->lookup(3).nid);
}

TEST(BtreePageEdges, SharedPageIsClonedAndLeftAsItWas) {
  auto db = unicode_db::make();
  boost::shared_ptr<nbt_page> owner = full_leaf(db, 15);
  boost::shared_ptr<nbt_page> other = owner;  // a second holder: use count 3 inside the call
  const std::vector<unsigned int> keys = keys_of(*owner);
  for (int op = 0; op < 3; ++op) {
    boost::shared_ptr<nbt_page> result;
    if (op == 0) result = owner->insert(15, nv(15, 1)).first;
    if (op == 1) result = owner->modify(20, nv(20, 9));
    if (op == 2) result = owner->remove(20);
    ASSERT_NE(owner, result);
    EXPECT_TRUE(result->is_dirty());
    EXPECT_EQ(0u, result->get_location());
    EXPECT_EQ(keys, keys_of(*owner));
    EXPECT_EQ(1u, owner->lookup(20).nidParent);
    EXPECT_EQ((BREF{0x55, 0x4400}), owner->get_bref());
    EXPECT_FALSE(owner->is_dirty());
  }
}

TEST(BtreePageEdges, SearchAndIterationOnEmptyLeaf) {
  auto db = unicode_db::make();
  nbt_leaf empty_leaf(db, BREF{0, 0}, std::vector<nbt_leaf::entry_type>(), 15);
  EXPECT_EQ(-1, empty_leaf.binary_search(5));
  btree_node_iter<unsigned int, NBTLEAFENTRY_INFO> begin, end;
  begin.init(empty_leaf, false);
  end.init(empty_leaf, true);
  EXPECT_EQ(0, begin.pos);
  EXPECT_TRUE(begin == end);
  EXPECT_THROW(empty_leaf.lookup(5), key_not_found<unsigned int>);
}

TEST(BtreePageEdges, BinarySearchPositions) {
  auto db = unicode_db::make();
  nbt_leaf leaf(db, BREF{0, 0}, std::vector<nbt_leaf::entry_type>{{10u, nv(10, 1)}, {20u, nv(20, 1)}, {30u, nv(30, 1)}}, 15);
  const std::pair<unsigned int, int> cases[] = {{5, -1}, {10, 0}, {15, 0}, {20, 1}, {29, 1}, {30, 2}, {99, 2}};
  for (const auto& c : cases) EXPECT_EQ(c.second, leaf.binary_search(c.first)) << c.first;
}

}  // namespace

namespace {

using namespace pstlib;

// ---- the stored page ----

TEST(BtreePageFormat, NbtLeafFieldsInBothFormats) {
  auto udb = tree_test::unicode_db::make();
  auto adb = tree_test::ansi_db::make();
  const std::vector<nbt_leaf_page::entry_type> entries{{0x21u, NBTLEAFENTRY_INFO{0x21, 0x104, 0x10A, 0x122}},
                                                       {0x42u, NBTLEAFENTRY_INFO{0x42, 0x108, 0, 0x21}}};
  std::vector<unsigned char> u(512, 0xEE), a(512, 0xEE);
  format_btpage<unsigned long long>(nbt_leaf_page(udb, BREF{7, 0x4600}, entries, 15), u);
  format_btpage<unsigned int>(nbt_leaf_page(adb, BREF{7, 0x4600}, entries, 31), a);

  EXPECT_EQ(0x21u, read_le<unsigned long long>(&u[0])) << "Unicode nid in 8 bytes, upper 4 zero";
  EXPECT_EQ(0x104u, read_le<unsigned long long>(&u[8]));
  EXPECT_EQ(0x10Au, read_le<unsigned long long>(&u[16]));
  EXPECT_EQ(0x122u, read_le<unsigned int>(&u[24]));
  EXPECT_EQ(0u, read_le<unsigned int>(&u[28]));
  EXPECT_EQ(0x42u, read_le<unsigned long long>(&u[32]));
  EXPECT_EQ(std::vector<unsigned char>(488 - 64, 0), std::vector<unsigned char>(u.begin() + 64, u.begin() + 488));
  EXPECT_EQ((std::vector<unsigned char>{2, 15, 32, 0, 0, 0, 0, 0}), std::vector<unsigned char>(u.begin() + 488, u.begin() + 496));
  EXPECT_EQ(0xEE, u[496]) << "the trailer is left alone";

  EXPECT_EQ(0x21u, read_le<unsigned int>(&a[0]));
  EXPECT_EQ(0x104u, read_le<unsigned int>(&a[4]));
  EXPECT_EQ(0x10Au, read_le<unsigned int>(&a[8]));
  EXPECT_EQ(0x122u, read_le<unsigned int>(&a[12]));
  EXPECT_EQ(0x42u, read_le<unsigned int>(&a[16]));
  EXPECT_EQ((std::vector<unsigned char>{2, 31, 16, 0}), std::vector<unsigned char>(a.begin() + 496, a.begin() + 500));

  auto back = build_nbt_leaf_page<unsigned int>(adb, BREF{7, 0x4600}, a);
  EXPECT_EQ(0x21u, back->lookup(0x42).nidParent);
  EXPECT_FALSE(back->is_dirty());
  EXPECT_EQ((BREF{7, 0x4600}), back->get_bref());
}

// cEnt is one byte: up to 255 entries claimed in a page that holds far fewer.
TEST(BtreePageFormat, EntryCountBeyondThePageIsRefused) {
  auto udb = tree_test::unicode_db::make();
  auto adb = tree_test::ansi_db::make();
  struct Case {
    const char* what;
    bool unicode;
    int kind;  // 0 NBT leaf, 1 BBT leaf, 2 nonleaf
    unsigned char count;
    bool fits;
  } cases[] = {
      {"Unicode NBT leaf 15", true, 0, 15, true},  {"Unicode NBT leaf 16", true, 0, 16, false},
      {"Unicode BBT leaf 20", true, 1, 20, true},  {"Unicode nonleaf 21", true, 2, 21, false},
      {"ANSI NBT leaf 31", false, 0, 31, true},    {"ANSI NBT leaf 32", false, 0, 32, false},
      {"ANSI nonleaf 41", false, 2, 41, true},     {"ANSI BBT leaf 255", false, 1, 255, false},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> raw(512, 0);
    raw[c.unicode ? 488 : 496] = c.count;
    raw[c.unicode ? 491 : 499] = c.kind == 2 ? 1 : 0;
    const BREF ref{9, 0x4800};
    try {
      std::size_t got = 0;
      if (c.unicode && c.kind == 0) got = build_nbt_leaf_page<unsigned long long>(udb, ref, raw)->num_values();
      if (c.unicode && c.kind == 1) got = build_bbt_leaf_page<unsigned long long>(udb, ref, raw)->num_values();
      if (c.unicode && c.kind == 2) got = build_nbt_nonleaf_page<unsigned long long>(udb, ref, raw)->num_values();
      if (!c.unicode && c.kind == 0) got = build_nbt_leaf_page<unsigned int>(adb, ref, raw)->num_values();
      if (!c.unicode && c.kind == 1) got = build_bbt_leaf_page<unsigned int>(adb, ref, raw)->num_values();
      if (!c.unicode && c.kind == 2) got = build_bbt_nonleaf_page<unsigned int>(adb, ref, raw)->num_values();
      EXPECT_TRUE(c.fits) << c.what;
      EXPECT_EQ(c.count, got) << c.what;
    } catch (const unexpected_page& e) {
      EXPECT_FALSE(c.fits) << c.what;
      EXPECT_STREQ("nonsensical page entry count", e.what()) << c.what;
    }
  }
  EXPECT_THROW(build_nbt_leaf_page<unsigned long long>(udb, BREF{9, 0x4800}, std::vector<unsigned char>(100)),
               unexpected_page);
}

// A nonleaf page whose child is not one level below (here: itself) is damage,
// not a reason to recurse forever.
TEST(BtreePageFormat, ChildAtWrongLevelIsRefused) {
  auto db = tree_test::unicode_db::make();
  std::vector<unsigned char> raw(512, 0);
  write_le<unsigned long long>(&raw[0], 0x21);
  write_le<unsigned long long>(&raw[8], 9);
  write_le<unsigned long long>(&raw[16], 0x4800);
  raw[488] = 1;
  raw[491] = 1;
  db->disk_pages[0x4800] = raw;
  auto root = db->read_nbt_page(BREF{9, 0x4800});
  try {
    root->lookup(0x21);
    FAIL();
  } catch (const unexpected_page& e) {
    EXPECT_STREQ("nonsensical page level", e.what());
  }
  try {
    root->lookup(0x21);
    FAIL();
  } catch (const unexpected_page&) {
    // the slot stayed empty, so the second call reads (and fails) again
  }
  EXPECT_EQ(3, db->page_reads);
}

}  // namespace
