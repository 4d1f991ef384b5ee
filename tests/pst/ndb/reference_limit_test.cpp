// A block's 16-bit reference count never passes 65535: a holder that would
// take one more reference to a block shared through take_blocks gets a copy
// of its own (same bytes, a new id), in data trees, subnode trees and the
// subnode entries of a copied leaf.

#include <set>
#include <string>
#include <vector>

#include <boost/pointer_cast.hpp>
#include <gtest/gtest.h>

#include "pst/ndb/btree_page.h"
#include "pst/ndb/btree_page_layout.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/extended_block.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/node.h"
#include "tests/pst/ndb/commit_test_support.h"
#include "tests/pst/ndb/ndb_test_files.h"
#include "tests/support/test_paths.h"

namespace {

using commit_test::node_bytes;
using commit_test::pattern;
using commit_test::set_node_bytes;

const unsigned int template_nid = 0x60D;
const unsigned int template_subnode = pstlib::make_nid_value(pstlib::nid_type_ltp, 0x41);
const unsigned int holder_subnode = 0x692;
const unsigned short max_cref = 0xFFFF;

// A template node with data of data_size bytes and one subnode.
void make_template(const std::string& path, std::size_t data_size, std::size_t subnode_size) {
  pstlib::shared_db_ptr db = pstlib::open_database(path);
  pstlib::node t = db->create_node(template_nid);
  set_node_bytes(*t, pattern(data_size, 1));
  pstlib::node u = t->create_subnode(template_subnode);
  set_node_bytes(*u, pattern(subnode_size, 2));
  t->save_subnode(*u);
  t->save();
  db->commit(true);
}

void expect_template_bytes(pstlib::node_impl& holder, std::size_t data_size, std::size_t subnode_size,
                           const std::string& where) {
  ASSERT_TRUE(node_bytes(holder) == pattern(data_size, 1)) << where;
  pstlib::node u = holder.lookup_subnode(template_subnode);
  ASSERT_TRUE(node_bytes(*u) == pattern(subnode_size, 2)) << where;
}

// Over 66,000 holders, half top-level nodes that take the template's trees,
// half subnodes of new nodes that do (as a message takes the recipient
// table's template): both of the template's roots would pass 65535 users.
TEST(ReferenceLimit, HoldersPastTheCountGetCopies) {
  const std::string path =
      ndb_test::make_empty(test_support::OutputDir("ndb/reference_limit"), "file.pst", pstlib::pst_format_unicode);
  make_template(path, 100, 40);
  const unsigned int holders = 66600;
  std::vector<unsigned int> nids;
  {
    pstlib::shared_db_ptr db = pstlib::open_database(path);
    for (unsigned int i = 0; i < holders; ++i) {
      const unsigned int nid = db->alloc_nid(pstlib::nid_type_normal_message);
      nids.push_back(nid);
      pstlib::node n = db->create_node(nid);
      pstlib::node t = db->lookup_node(template_nid);
      if (i % 2 == 0) {
        n->take_blocks(*t);
      } else {
        pstlib::node s = n->create_subnode(holder_subnode);
        s->take_blocks(*t);
        n->save_subnode(*s);
      }
      n->save();
      if (db->needs_commit()) db->commit(true);
    }
    db->commit(true);
  }

  const auto holder_of = [](pstlib::node& n, unsigned int i) -> pstlib::node {
    return i % 2 == 0 ? n : n->lookup_subnode(holder_subnode);
  };
  {
    pstlib::shared_db_ptr db = pstlib::open_database(path);
    pstlib::node t = db->lookup_node(template_nid);
    EXPECT_EQ(db->lookup_block_info(t->get_data_id()).cRef, max_cref);
    EXPECT_EQ(db->lookup_block_info(t->get_sub_id()).cRef, max_cref);
    std::set<unsigned long long> data_ids, sub_ids;
    for (unsigned int i = 0; i < holders; ++i) {
      pstlib::node n = db->lookup_node(nids[i]);
      pstlib::node h = holder_of(n, i);
      expect_template_bytes(*h, 100, 40, "holder " + std::to_string(i));
      if (HasFatalFailure()) return;
      data_ids.insert(h->get_data_id());
      sub_ids.insert(h->get_sub_id());
    }
    // The template's blocks and, past the limit, one copy per holder.
    EXPECT_EQ(data_ids.size(), 1 + (holders - (max_cref - 2)));
    EXPECT_EQ(sub_ids.size(), 1 + (holders - (max_cref - 2)));
  }
  REQUIRE_SHARED(checker, "tools/pstcheck.py");
  std::string errors;
  EXPECT_EQ(commit_test::run_pstcheck(checker, {path}, errors), 0) << errors;

  // Most holders go, shared ones and those with copies alike.
  {
    pstlib::shared_db_ptr db = pstlib::open_database(path);
    for (unsigned int i = 0; i < holders; ++i)
      if (i % 3 != 0) db->delete_node(nids[i]);
    db->commit(true);
  }
  {
    pstlib::shared_db_ptr db = pstlib::open_database(path);
    pstlib::node t = db->lookup_node(template_nid);
    expect_template_bytes(*t, 100, 40, "the template");
    for (unsigned int i = 0; i < holders; i += 3) {
      pstlib::node n = db->lookup_node(nids[i]);
      expect_template_bytes(*holder_of(n, i), 100, 40, "kept holder " + std::to_string(i));
      if (HasFatalFailure()) return;
    }
  }
  errors.clear();
  EXPECT_EQ(commit_test::run_pstcheck(checker, {path}, errors), 0) << errors;
}

// Sets the stored cRef of block bid to value in the BBT leaf page on disk.
void set_stored_cref(const std::string& path, unsigned long long bid, unsigned short value) {
  typedef pstlib::btree_page_layout<unsigned long long> layout;
  unsigned long long offset = 0;
  {
    pstlib::shared_db_ptr db = pstlib::open_database(path);
    boost::shared_ptr<pstlib::bbt_page> page = db->get_bbt_root();
    while (auto nonleaf = boost::dynamic_pointer_cast<pstlib::bbt_nonleaf_page>(page))
      page = nonleaf->get_child_page(static_cast<unsigned int>(nonleaf->binary_search(bid)));
    const int pos = page->binary_search(bid);
    ASSERT_GE(pos, 0);
    ASSERT_EQ(page->get_key(static_cast<unsigned int>(pos)), bid);
    offset = page->get_location() + static_cast<unsigned int>(pos) * layout::bbt_entry_size + layout::bbt_cref;
  }
  ndb_test::write_bytes(path, offset, {static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>(value >> 8)});
}

// At the limit inside a tree as well: the holder's copy of an XBLOCK takes
// one more reference to each child, and a child at the limit is copied in
// turn; a copied subnode leaf takes one more reference to each subnode's
// blocks, and one at the limit is copied and the entry names the copy.
TEST(ReferenceLimit, ChildrenAtTheLimitAreCopiedToo) {
  // Not a .pst: the counts edited on disk are wrong for the checkers.
  const std::string path =
      ndb_test::make_empty(test_support::OutputDir("ndb/reference_limit_nested"), "edited.copy", pstlib::pst_format_unicode);
  const std::size_t data_size = 20000;  // an XBLOCK over three external blocks
  make_template(path, data_size, 300);
  unsigned long long xblock = 0, child0 = 0, child1 = 0, leaf = 0, subnode_data = 0;
  {
    pstlib::shared_db_ptr db = pstlib::open_database(path);
    pstlib::node t = db->lookup_node(template_nid);
    xblock = t->get_data_id();
    boost::shared_ptr<pstlib::extended_block> x =
        boost::dynamic_pointer_cast<pstlib::extended_block>(t->get_data_block());
    ASSERT_TRUE(x);
    child0 = x->get_child_id(0);
    child1 = x->get_child_id(1);
    leaf = t->get_sub_id();
    subnode_data = t->lookup_subnode(template_subnode)->get_data_id();
  }
  for (unsigned long long bid : {xblock, child0, leaf, subnode_data}) set_stored_cref(path, bid, max_cref);

  unsigned int nid = 0;
  {
    pstlib::shared_db_ptr db = pstlib::open_database(path);
    nid = db->alloc_nid(pstlib::nid_type_normal_message);
    pstlib::node n = db->create_node(nid);
    n->take_blocks(*db->lookup_node(template_nid));
    n->save();
    db->commit(true);
  }
  pstlib::shared_db_ptr db = pstlib::open_database(path);
  pstlib::node n = db->lookup_node(nid);
  expect_template_bytes(*n, data_size, 300, "the holder");
  expect_template_bytes(*db->lookup_node(template_nid), data_size, 300, "the template");
  boost::shared_ptr<pstlib::extended_block> x = boost::dynamic_pointer_cast<pstlib::extended_block>(n->get_data_block());
  ASSERT_TRUE(x);
  EXPECT_NE(x->get_id(), xblock);
  EXPECT_NE(x->get_child_id(0), child0) << "a child at the limit is copied";
  EXPECT_EQ(x->get_child_id(1), child1) << "a child below it is shared";
  EXPECT_NE(n->get_sub_id(), leaf);
  EXPECT_NE(n->lookup_subnode(template_subnode)->get_data_id(), subnode_data);
  for (unsigned long long bid : {xblock, child0, leaf, subnode_data})
    EXPECT_EQ(db->lookup_block_info(bid).cRef, max_cref) << std::hex << bid;
  EXPECT_EQ(db->lookup_block_info(child1).cRef, 3) << "the template's XBLOCK and the copy";
}

}  // namespace
