// Nodes: subnode lookup, creation, iteration and saving through several
// levels, a model run of nested nodes saved, committed and read back with the
// BBT checked against what the nodes reach, taking over another node's
// blocks, and the total size.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "tests/pst/ndb/tree_fake_db.h"

namespace {

using namespace pstlib;
using tree_test::fake_db;

const unsigned int ltp = nid_type_ltp;

// Subnode ids share one type and differ by index, so distinct indexes give distinct ids.
unsigned int sub_nid(unsigned int index) { return make_nid_value(ltp, index); }

// An empty node returns early without asking for a data block, since there is nothing to read.
std::vector<unsigned char> data_of(node_impl& n) {
  std::vector<unsigned char> out(n.size());
  if (!out.empty()) n.ensure_data_block().read(out, 0);
  return out;
}

// Replaces the whole contents: the node is resized to the new length and written from offset 0, so
// no old byte remains. Nothing is saved here; callers call save() themselves.
void set_data(node_impl& n, const std::vector<unsigned char>& bytes) {
  n.resize(bytes.size());
  if (!bytes.empty()) n.ensure_data_block().write(bytes, 0, n.get_data_block_holder());
}

// Keeps the order of iteration, which the model run compares with the ascending keys of a
// std::map.
std::vector<unsigned int> subnode_ids(const node& n) {
  std::vector<unsigned int> ids;
  for (subnode_iterator it = n.subnode_begin(); it != n.subnode_end(); ++it) ids.push_back((*it)->get_id());
  return ids;
}

// Each test gets a fresh database, and each runs once for the ANSI type and once for the Unicode
// type.
template <typename T>
class NodeTest : public ::testing::Test {
 protected:
  boost::shared_ptr<fake_db<T>> db = fake_db<T>::make();
};

typedef ::testing::Types<unsigned int, unsigned long long> Formats;
TYPED_TEST_SUITE(NodeTest, Formats);

TYPED_TEST(NodeTest, SubnodesAppearOnlyOnceSaved) {
  node n = this->db->create_node(0x21);
  EXPECT_TRUE(n.subnode_begin() == n.subnode_end());
  // Creating a subnode doesn't link it to its parent. Until a->save(), neither iteration nor
  // lookup through n finds it.
  node a = n->create_subnode(sub_nid(1));
  EXPECT_TRUE(subnode_ids(n).empty());
  EXPECT_THROW(n->lookup_subnode(sub_nid(1)), key_not_found<unsigned int>);
  set_data(*a, std::vector<unsigned char>(40, 3));
  a->save();
  EXPECT_EQ(std::vector<unsigned int>{sub_nid(1)}, subnode_ids(n));
  // Remembered to show that the refused duplicate below leaves the parent's subnode tree as it
  // was.
  const unsigned long long tree_id = n->get_sub_id();
  try {
    n->create_subnode(sub_nid(1));
    FAIL();
  } catch (const duplicate_key<unsigned int>& e) {
    EXPECT_STREQ("Node already exists", e.what());
    EXPECT_EQ(sub_nid(1), e.which());
  }
  EXPECT_EQ(tree_id, n->get_sub_id());
  EXPECT_EQ(std::vector<unsigned char>(40, 3), data_of(*n->lookup_subnode(sub_nid(1))));
  ASSERT_EQ(1u, this->db->nbt.count(0x21)) << "saving the subnode saved its parent";
  EXPECT_EQ(n->get_sub_id(), this->db->nbt[0x21].bidSub);
}

// Only the grandchild is saved, yet the child's entry, the top node's subnode tree and its NBT
// entry must all follow. Each level stores the ids of the one below, so a missed level would leave
// an old id behind.
TYPED_TEST(NodeTest, SavingGrandchildUpdatesEveryAncestor) {
  node top = this->db->create_node(0x42);
  // Set in memory only; the grandchild's save must carry it into the top node's NBT entry.
  top->set_parent_id(0x122);
  node child = top->create_subnode(sub_nid(1));
  node grandchild = child->create_subnode(sub_nid(2));
  set_data(*grandchild, std::vector<unsigned char>(10, 9));
  grandchild->save();
  ASSERT_EQ(1u, this->db->nbt.count(0x42));
  const NBTLEAFENTRY_INFO& entry = this->db->nbt[0x42];
  EXPECT_EQ(0x122u, entry.nidParent);
  EXPECT_EQ(top->get_sub_id(), entry.bidSub);
  const SLENTRY_INFO& child_entry = top->ensure_subnode_block().lookup(sub_nid(1));
  EXPECT_EQ(child->get_sub_id(), child_entry.bidSub);
  EXPECT_EQ(grandchild->get_data_id(), child->ensure_subnode_block().lookup(sub_nid(2)).bidData);
  // After the commit the node is looked up afresh, so the bytes are reached through the recorded
  // ids and not through the handles used above.
  this->db->commit_blocks();
  node reread = this->db->lookup_node(0x42);
  EXPECT_EQ(std::vector<unsigned char>(10, 9), data_of(*reread->lookup_subnode(sub_nid(1))->lookup_subnode(sub_nid(2))));
}

// The subnode that overflows one SLBLOCK makes the tree two levels at that save.
TYPED_TEST(NodeTest, OverflowingSubnodeMakesSiblockRoot) {
  const unsigned int capacity = static_cast<unsigned int>(ndb_capacities<TypeParam>::slblock_max_entries);
  node n = this->db->create_node(0x21);
  for (unsigned int i = 1; i <= capacity + 1; ++i) {
    node s = n->create_subnode(sub_nid(i));
    s->save();
    // The first capacity entries fit in a single block at level 0; entry capacity + 1 forces a
    // second block and a level 1 root above both.
    EXPECT_EQ(i <= capacity ? 0 : 1, n->ensure_subnode_block().get_level()) << i;
  }
  this->db->commit_blocks();
  node reread = this->db->lookup_node(0x21);
  EXPECT_EQ(capacity + 1, subnode_ids(reread).size());
  EXPECT_EQ(this->db->reachable_blocks(), this->db->bbt_ids());
}

// Nested nodes changed at random, saved, committed now and then, and read
// back: contents match the model and the BBT holds exactly the reachable
// blocks, each once.
TYPED_TEST(NodeTest, ModelRunOfNestedNodesSurvivesCommitAndReload) {
  // Mirrors a node as plain data and a map of subnodes. Every change made to a real node is made
  // to its model as well.
  struct model_node {
    std::vector<unsigned char> data;
    std::map<unsigned int, model_node> subs;
  };
  std::map<unsigned int, model_node> model;
  // The fixed seed makes every run take the same steps, so a failure can be repeated.
  std::mt19937 rng(3);
  const std::size_t page = ndb_capacities<TypeParam>::external_block_max_size;
  // Sizes around the block limit: no data, a few bytes, exactly one full block, one byte more so
  // that a second block is needed, and three full blocks.
  const std::size_t sizes[] = {0, 17, page, page + 1, 3 * page, 200};
  unsigned int next_sub = 1;

  for (int step = 0; step < 400; ++step) {
    const unsigned int top_nid = make_nid_value(nid_type_normal_message, 1 + rng() % 4);
    // Only four top nodes exist, so over 400 steps most steps change a node saved earlier.
    node top = this->db->node_exists(top_nid) ? this->db->lookup_node(top_nid) : this->db->create_node(top_nid);
    model_node* target = &model[top_nid];
    node current = top;
    // Walk down up to two existing subnode levels, or make a new subnode.
    for (int depth = 0; depth < 2 && rng() % 2; ++depth) {
      // A new subnode is made where there is none to enter, and otherwise one time in three. The
      // walk then stops, since a new node has no subnodes to descend into.
      if (target->subs.empty() || rng() % 3 == 0) {
        const unsigned int nid = sub_nid(next_sub++);
        current = current->create_subnode(nid);
        target = &target->subs[nid];
        break;
      }
      auto pick = target->subs.begin();
      std::advance(pick, rng() % target->subs.size());
      current = current->lookup_subnode(pick->first);
      target = &pick->second;
    }
    std::vector<unsigned char> bytes(sizes[rng() % 6]);
    for (auto& b : bytes) b = static_cast<unsigned char>(rng());
    set_data(*current, bytes);
    target->data = bytes;
    // Saves the deepest node only and relies on save() to update its ancestors, including a
    // subnode created in this step.
    current->save();
    // Commits after steps 49, 99 and so on, so later changes meet both committed blocks and blocks
    // still pending.
    if (step % 50 == 49) this->db->commit_blocks();
  }
  this->db->commit_blocks();

  // A std::function because the lambda calls itself for each subnode. A failed ASSERT returns only
  // from the current call, so the callers above it carry on with their other subnodes.
  std::function<void(node&, const model_node&)> check = [&](node& n, const model_node& m) {
    ASSERT_EQ(m.data, data_of(*n)) << std::hex << n->get_id();
    std::vector<unsigned int> expected;
    for (const auto& s : m.subs) expected.push_back(s.first);
    ASSERT_EQ(expected, subnode_ids(n));
    for (const auto& s : m.subs) {
      node sub = n->lookup_subnode(s.first);
      check(sub, s.second);
    }
  };
  for (const auto& entry : model) {
    node n = this->db->lookup_node(entry.first);
    check(n, entry.second);
  }
  // A block with a single referrer has a count of 2. A higher count would mean a reference that
  // was never released, a lower one a block that nothing uses.
  for (const auto& entry : this->db->bbt) EXPECT_EQ(2, entry.second.cRef) << std::hex << entry.first;
  EXPECT_EQ(this->db->reachable_blocks(), this->db->bbt_ids());
}

TYPED_TEST(NodeTest, TakenBlocksGainOneReferenceAndStayIntact) {
  node source = this->db->create_node(0x60D);
  set_data(*source, std::vector<unsigned char>(100, 1));
  node(source->create_subnode(sub_nid(1)))->save();
  source->save();
  this->db->commit_blocks();
  node tmpl = this->db->lookup_node(0x60D);
  const unsigned long long data_id = tmpl->get_data_id();
  const unsigned long long sub_id = tmpl->get_sub_id();

  node plain = this->db->create_node(0x8D);
  plain->take_blocks(*tmpl);
  plain->save();
  // The count goes from 2 to 3 because two nodes now share the block. Nothing is pending, since
  // sharing needs no new block.
  EXPECT_EQ(3, this->db->bbt[data_id].cRef);
  EXPECT_EQ(3, this->db->bbt[sub_id].cRef);
  EXPECT_TRUE(this->db->pending_data.empty());
  EXPECT_TRUE(this->db->pending_subnodes.empty());
  EXPECT_EQ(data_id, this->db->nbt[0x8D].bidData);

  // Taken over and changed before the first save, with the source gone:
  // the change gets blocks of its own and the source keeps its bytes.
  node changed = this->db->create_node(0xAD);
  {
    // The source handle is destroyed at the end of this scope, so the blocks taken over must stay
    // usable without it.
    node gone = this->db->lookup_node(0x60D);
    changed->take_blocks(*gone);
  }
  set_data(*changed, std::vector<unsigned char>(100, 2));
  changed->save();
  EXPECT_NE(data_id, changed->get_data_id());
  this->db->commit_blocks();
  EXPECT_EQ(std::vector<unsigned char>(100, 2), data_of(*this->db->lookup_node(0xAD)));
  EXPECT_EQ(std::vector<unsigned char>(100, 1), data_of(*this->db->lookup_node(0x60D)));
  // Still 3, for 0x60D and 0x8D: the changed node has a data block of its own and adds no lasting
  // reference to the shared one.
  EXPECT_EQ(3, this->db->bbt[data_id].cRef);
}

// The first save leaves the subnode block waiting for the commit. The second must change a clone
// under a new id: the queued block keeps its one entry and drops to a count of 1, while the clone
// holds 2.
TYPED_TEST(NodeTest, SubnodeBlockInCommitQueueIsClonedOnChange) {
  node n = this->db->create_node(0x21);
  node(n->create_subnode(sub_nid(1)))->save();
  const unsigned long long queued = n->get_sub_id();
  ASSERT_EQ(1u, this->db->pending_subnodes.count(queued));
  node(n->create_subnode(sub_nid(2)))->save();
  EXPECT_EQ(1u, this->db->pending_subnodes[queued]->num_values()) << "the queued block is unchanged";
  EXPECT_NE(queued, n->get_sub_id());
  EXPECT_EQ(1, this->db->bbt[queued].cRef);
  EXPECT_EQ(2, this->db->bbt[n->get_sub_id()].cRef);
}

TYPED_TEST(NodeTest, TotalSizeCountsEveryLevel) {
  node n = this->db->create_node(0x21);
  set_data(*n, std::vector<unsigned char>(1000));
  node a = n->create_subnode(sub_nid(1));
  set_data(*a, std::vector<unsigned char>(20000));
  node b = a->create_subnode(sub_nid(2));
  set_data(*b, std::vector<unsigned char>(7));
  // Saving b also brings in its parent a, which is never saved directly; its 20000 bytes must
  // still be counted.
  b->save();
  node c = n->create_subnode(sub_nid(3));
  set_data(*c, std::vector<unsigned char>(3));
  c->save();
  // The sum is 21010: the node's own bytes, both direct subnodes and the nested one.
  EXPECT_EQ(1000u + 20000u + 7u + 3u, n->total_size());
}

TYPED_TEST(NodeTest, CopiedHandleIsIndependent) {
  node n = this->db->create_node(0x21);
  set_data(*n, std::vector<unsigned char>(50, 1));
  // Copying a handle makes a separate implementation object, so resizing and rewriting the copy
  // must not show through the original.
  node copy = n;
  EXPECT_NE(n.get_impl(), copy.get_impl());
  set_data(*copy, std::vector<unsigned char>(60, 2));
  EXPECT_EQ(std::vector<unsigned char>(50, 1), data_of(*n));
  EXPECT_EQ(std::vector<unsigned char>(60, 2), data_of(*copy));
}

}  // namespace

namespace {

using namespace pstlib;

// An unchanged node is saved again in two ways, through the handle that saved it and through a
// newly looked-up one. Neither may give the parent a new subnode tree or add a block to the BBT.
TYPED_TEST(NodeTest, SavingUnchangedSubnodeRecordsNothing) {
  node n = this->db->create_node(0x21);
  node s = n->create_subnode(sub_nid(1));
  set_data(*s, std::vector<unsigned char>(30, 4));
  s->save();
  const unsigned long long tree = n->get_sub_id();
  const std::size_t blocks = this->db->bbt.size();
  s->save();
  node again = n->lookup_subnode(sub_nid(1));
  again->save();
  EXPECT_EQ(tree, n->get_sub_id());
  EXPECT_EQ(blocks, this->db->bbt.size());
}

}  // namespace
