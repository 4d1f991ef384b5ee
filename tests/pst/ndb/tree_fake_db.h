/*
 * Stands in for the file database behind the db_context interface, with next_ib and next_bid
 * handing out places and ids. A save calls write_data_block or write_subnode_block, which place a
 * block and park it in a pending map; the change records then go into nbt and bbt through
 * make_*_change and apply_*_changes. commit() turns pending blocks into images and drops those
 * whose count is too low, so apply the count changes before it. Reads look up the id in bbt first,
 * then take a pending block or rebuild one from its image. Operations on allocation maps, root
 * values and raw bytes throw not_implemented.
 */
#pragma once

// An in-memory node database for the tree-side tests: ids, a BBT and an NBT
// kept as std::maps with reference counts, blocks and pages "on disk" as
// their serialized images, pending blocks as the real database keeps them.
// It builds every page and block through the same builders as the file
// database, so a save, a commit and a reload go through the on-disk layouts.

#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

#include "pst/ndb/btree_page.h"
#include "pst/ndb/btree_page_format.h"
#include "pst/ndb/capacities.h"
#include "pst/ndb/db_context.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/extended_block.h"
#include "pst/ndb/extended_block_format.h"
#include "pst/ndb/external_block.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/node.h"
#include "pst/ndb/subnode_block.h"
#include "pst/ndb/subnode_block_format.h"

namespace tree_test {

using namespace pstlib;

// The width of T selects the format: it decides the version number, the capacities and the
// template argument of every format and build call. Instances have to be owned by a shared_ptr,
// which make() provides, because self() is passed to the nodes, pages and blocks built here.
template <typename T>
class fake_db : public db_context {
 public:
  static boost::shared_ptr<fake_db> make() { return boost::make_shared<fake_db>(); }

  // ---- what the tests look at ----
  std::map<unsigned long long, BBTLEAFENTRY_INFO> bbt;                     // by bid
  // Entries arrive only through apply_nbt_changes(); create_node() leaves this map untouched.
  std::map<unsigned int, NBTLEAFENTRY_INFO> nbt;                           // by nid
  // Filled by commit_blocks() alone, so a block saved but not yet committed has no image here.
  std::map<unsigned long long, std::vector<unsigned char>> disk_blocks;   // committed images by bid
  std::map<unsigned long long, std::vector<unsigned char>> disk_pages;    // page images by ib
  // Blocks that have a place but no image yet. The map holds the live object, and readers get that
  // same object back.
  pending_data_block_map pending_data;
  pending_subnode_block_map pending_subnodes;
  // Starts at 4 and moves in steps of 4, which keeps the two low bits of each id free for flags; 0
  // is left over to mean "no block".
  unsigned long long next_bid = 4;
  unsigned long long next_page_id = 1;
  // Must not start at 0, since a location of 0 marks a page or block that has not been placed.
  unsigned long long next_ib = 0x10000;
  // Counts calls of block_image(), including those that fail. Pending blocks found in their maps
  // and the empty blocks made for id 0 don't add to it.
  int block_reads = 0;
  int page_reads = 0;

  // Needs a shared_ptr owner to exist already, so it can't be used from a constructor.
  shared_db_ptr self() { return shared_from_this(); }

  // Writes the pending blocks and forgets every block whose cRef fell below 2.
  void commit_blocks() {
    // Pending blocks are written before the sweep below, so one whose count is already under 2
    // gets an image and loses it again in the same commit. The other order would leave that image
    // behind with no bbt entry.
    for (auto& entry : pending_data) {
      boost::shared_ptr<data_block> b = entry.second;
      disk_blocks[b->get_id()] = data_image(*b);
    }
    for (auto& entry : pending_subnodes) disk_blocks[entry.first] = format_subnode_block<T>(*entry.second);
    pending_data.clear();
    pending_subnodes.clear();
    for (auto it = bbt.begin(); it != bbt.end();) {
      // A count of 1 means no user is left: a block with cRef 2 that is released once falls to 1
      // and goes here, while one with cRef 3 falls to 2 and stays.
      if (it->second.cRef < 2) {
        disk_blocks.erase(it->first);
        // erase() returns the following entry; advancing the erased iterator instead would be
        // undefined.
        it = bbt.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Writes the dirty pages of a tree below root (children first) and returns
  // the root's BREF; pages without a place get one.
  template <typename K, typename V>
  BREF write_pages(const boost::shared_ptr<bt_page<K, V>>& p) {
    // The page given is written whether dirty or not. One that already has a place keeps it, and
    // its new image replaces the old one under the same key.
    if (p->get_location() == 0) p->set_location(place(512));
    auto nonleaf = boost::dynamic_pointer_cast<bt_nonleaf_page<K, V>>(p);
    if (nonleaf) {
      for (unsigned int i = 0; i < nonleaf->num_values(); ++i) {
        const boost::shared_ptr<bt_page<K, V>>& child = nonleaf->get_child_page(i);
        // A clean child with a place is skipped along with everything below it, so a changed page
        // is reached only if each page between it and the root is dirty or unplaced too.
        if (child->is_dirty() || child->get_location() == 0) {
          write_pages(child);
          // The child may have received its place just now, and the parent's entry has to carry it
          // before the parent is formatted below; otherwise the stored image would point at the
          // old location.
          nonleaf->set_child_location(i, child->get_location());
        }
      }
    }
    std::vector<unsigned char> image(512, 0);
    format(*p, image);
    disk_pages[p->get_location()] = image;
    p->set_dirty(false);
    return p->get_bref();
  }

  // Every block id the NBT reaches through data trees, subnode trees and
  // subnodes' trees, read back from "disk".
  std::set<unsigned long long> reachable_blocks() {
    // Goes through the normal read functions, so it raises block_reads, and a missing block ends
    // it with an exception instead of a shorter set.
    std::set<unsigned long long> out;
    for (const auto& entry : nbt) collect_node(entry.second.bidData, entry.second.bidSub, out);
    return out;
  }
  // Same set type as reachable_blocks(), so the two compare directly: an id found only here is
  // held by the BBT without being reached from a node.
  std::set<unsigned long long> bbt_ids() const {
    std::set<unsigned long long> out;
    for (const auto& entry : bbt) out.insert(entry.first);
    return out;
  }

  // ---- db_context ----
  unsigned short get_version() const override { return sizeof(T) == 8 ? 23 : 14; }

  // An unknown nid throws from lookup_node_info() before any node is built.
  node lookup_node(unsigned int nid) override { return node(self(), lookup_node_info(nid)); }
  NBTLEAFENTRY_INFO lookup_node_info(unsigned int nid) override {
    auto it = nbt.find(nid);
    if (it == nbt.end()) throw key_not_found<unsigned int>(nid);
    return it->second;
  }
  BBTLEAFENTRY_INFO lookup_block_info(unsigned long long bid) override {
    // Id 0 stands for "no data" and has no bbt entry. The zeroed record lets read_external_block()
    // and read_subnode_block() answer with an empty block rather than fail.
    if (bid == 0) return BBTLEAFENTRY_INFO{BREF{0, 0}, 0, 0};
    // The lowest bit is not part of the key, so 5 finds the entry of 4. The exception below still
    // reports the id as it was asked for.
    auto it = bbt.find(bid & ~1ull);
    if (it == bbt.end()) throw key_not_found<unsigned long long>(bid);
    return it->second;
  }
  bool node_exists(unsigned int nid) override { return nbt.count(nid) != 0; }
  bool block_exists(unsigned long long bid) override { return bbt.count(bid & ~1ull) != 0; }

  boost::shared_ptr<bbt_page> get_bbt_root() override { throw not_implemented("Not implemented."); }
  boost::shared_ptr<nbt_page> get_nbt_root() override { throw not_implemented("Not implemented."); }

  boost::shared_ptr<bbt_page> read_bbt_page(const BREF& ref) override {
    const std::vector<unsigned char>& raw = page_image(ref);
    // The level stored in the image picks the builder: 0 is a leaf, anything else a nonleaf page.
    // Lookup is by ref.ib; the whole ref goes on to the builder.
    if (btpage_level<T>(raw) != 0) return build_bbt_nonleaf_page<T>(self(), ref, raw);
    return build_bbt_leaf_page<T>(self(), ref, raw);
  }
  boost::shared_ptr<nbt_page> read_nbt_page(const BREF& ref) override {
    const std::vector<unsigned char>& raw = page_image(ref);
    if (btpage_level<T>(raw) != 0) return build_nbt_nonleaf_page<T>(self(), ref, raw);
    return build_nbt_leaf_page<T>(self(), ref, raw);
  }
  // This and the three typed reads after it don't look at the level, so the caller must already
  // know which kind of page ref points to.
  boost::shared_ptr<nbt_leaf_page> read_nbt_leaf_page(const BREF& ref) override {
    return build_nbt_leaf_page<T>(self(), ref, page_image(ref));
  }
  boost::shared_ptr<bbt_leaf_page> read_bbt_leaf_page(const BREF& ref) override {
    return build_bbt_leaf_page<T>(self(), ref, page_image(ref));
  }
  boost::shared_ptr<nbt_nonleaf_page> read_nbt_nonleaf_page(const BREF& ref) override {
    return build_nbt_nonleaf_page<T>(self(), ref, page_image(ref));
  }
  boost::shared_ptr<bbt_nonleaf_page> read_bbt_nonleaf_page(const BREF& ref) override {
    return build_bbt_nonleaf_page<T>(self(), ref, page_image(ref));
  }

  boost::shared_ptr<block> read_block_by_id(const shared_db_ptr& c, unsigned long long bid) override {
    return read_block(c, lookup_block_info(bid));
  }
  boost::shared_ptr<data_block> read_data_block_by_id(const shared_db_ptr& c, unsigned long long bid) override {
    return read_data_block(c, lookup_block_info(bid));
  }
  boost::shared_ptr<extended_block> read_extended_block_by_id(const shared_db_ptr& c, unsigned long long bid) override {
    return read_extended_block(c, lookup_block_info(bid));
  }
  boost::shared_ptr<external_block> read_external_block_by_id(const shared_db_ptr& c, unsigned long long bid) override {
    return read_external_block(c, lookup_block_info(bid));
  }
  boost::shared_ptr<subnode_block> read_subnode_block_by_id(const shared_db_ptr& c, unsigned long long bid) override {
    return read_subnode_block(c, lookup_block_info(bid));
  }
  boost::shared_ptr<subnode_leaf_block> read_subnode_leaf_block_by_id(const shared_db_ptr& c,
                                                                      unsigned long long bid) override {
    return read_subnode_leaf_block(c, lookup_block_info(bid));
  }
  boost::shared_ptr<subnode_nonleaf_block> read_subnode_nonleaf_block_by_id(const shared_db_ptr& c,
                                                                            unsigned long long bid) override {
    return read_subnode_nonleaf_block(c, lookup_block_info(bid));
  }

  boost::shared_ptr<block> read_block(const shared_db_ptr& c, const BBTLEAFENTRY_INFO& bi) override {
    // The kind of an internal block isn't visible in its id, so data is tried first and
    // unexpected_block leads to the subnode reader. A pending subnode block takes this path too:
    // it has no image, block_image() throws, and the second attempt finds it in pending_subnodes.
    // That detour counts as one block read.
    try {
      return read_data_block(c, bi);
    } catch (const unexpected_block&) {
      return read_subnode_block(c, bi);
    }
  }
  boost::shared_ptr<data_block> read_data_block(const shared_db_ptr& c, const BBTLEAFENTRY_INFO& bi) override {
    // Has to come before the image lookup, because an uncommitted block would otherwise be
    // reported as missing.
    auto pending = pending_data.find(bi.ref.bid);
    if (pending != pending_data.end()) return pending->second;
    // Bit 1 is the flag alloc_bid() sets for internal blocks: 10 is read as an extended block, 12
    // as an external one.
    if (bi.ref.bid & 2) return read_extended_block(c, bi);
    return read_external_block(c, bi);
  }
  // Looks at committed images only. A block that may still be pending has to be asked for through
  // read_data_block(); the same holds for read_external_block().
  boost::shared_ptr<extended_block> read_extended_block(const shared_db_ptr& c, const BBTLEAFENTRY_INFO& bi) override {
    return build_extended_block<T>(c, bi, block_image(bi));
  }
  boost::shared_ptr<external_block> read_external_block(const shared_db_ptr& c, const BBTLEAFENTRY_INFO& bi) override {
    // Id 0 yields an empty block without touching the disk map, so it isn't counted as a read.
    if (bi.ref.bid == 0) return boost::make_shared<external_block>(c, bi, max_page(), std::vector<unsigned char>());
    return boost::make_shared<external_block>(c, bi, max_page(), block_image(bi));
  }
  boost::shared_ptr<subnode_block> read_subnode_block(const shared_db_ptr& c, const BBTLEAFENTRY_INFO& bi) override {
    // A node without subnodes gets an empty leaf, so callers can search it like any other subnode
    // block.
    if (bi.ref.bid == 0) return empty_subnode_leaf_block<T>(c, bi);
    auto pending = pending_subnodes.find(bi.ref.bid);
    if (pending != pending_subnodes.end()) return pending->second;
    return build_subnode_block<T>(c, bi, block_image(bi));
  }
  // Neither this nor the nonleaf variant consults pending_subnodes; both need a committed image.
  boost::shared_ptr<subnode_leaf_block> read_subnode_leaf_block(const shared_db_ptr& c,
                                                                const BBTLEAFENTRY_INFO& bi) override {
    return build_subnode_leaf_block<T>(c, bi, block_image(bi));
  }
  boost::shared_ptr<subnode_nonleaf_block> read_subnode_nonleaf_block(const shared_db_ptr& c,
                                                                      const BBTLEAFENTRY_INFO& bi) override {
    return build_subnode_nonleaf_block<T>(c, bi, block_image(bi));
  }

  boost::shared_ptr<external_block> create_external_block(const shared_db_ptr& c, std::size_t size) override {
    return new_external_block<T>(c, size);
  }
  boost::shared_ptr<extended_block> create_xblock(const shared_db_ptr& c,
                                                  const boost::shared_ptr<external_block>& child) override {
    return new_xblock<T>(c, child);
  }
  boost::shared_ptr<extended_block> create_xxblock(const shared_db_ptr& c,
                                                   const boost::shared_ptr<extended_block>& child) override {
    return new_xxblock<T>(c, child);
  }
  boost::shared_ptr<extended_block> create_extended_block(const shared_db_ptr& c, std::size_t size) override {
    return new_extended_block<T>(c, size);
  }
  // No context is passed in, so the new block belongs to this database through self().
  boost::shared_ptr<subnode_nonleaf_block> create_subnode_nonleaf_block(
      const std::vector<boost::shared_ptr<subnode_block>>& children) override {
    return new_subnode_nonleaf_block<T>(self(), children);
  }

  unsigned long long alloc_bid(bool is_internal) override {
    // From a fresh database, a data block gets 4, an internal block then gets 8 | 2 = 10, and the
    // next data block gets 12. Both kinds share one counter, so ids stay unique with the flag
    // masked off.
    const unsigned long long bid = next_bid;
    next_bid += 4;
    return is_internal ? (bid | 2) : bid;
  }
  // Separate from next_bid, so a page and a block may carry the same number; they don't clash
  // because pages are stored by ib.
  unsigned long long alloc_page_bid() override { return next_page_id++; }
  unsigned int alloc_nid(unsigned int) override { throw not_implemented("Not implemented."); }
  unsigned int make_nid(unsigned int, unsigned int) override { throw not_implemented("Not implemented."); }

  boost::shared_ptr<amap_page> read_amap_page(const BREF&) override { throw not_implemented("Not implemented."); }
  boost::shared_ptr<amap_page> create_amap_page(const BREF&) override { throw not_implemented("Not implemented."); }
  boost::shared_ptr<dlist_page> read_dlist_page() override { throw not_implemented("Not implemented."); }
  boost::shared_ptr<dlist_page> create_dlist_page() override { throw not_implemented("Not implemented."); }
  void write_dlist_page(const boost::shared_ptr<dlist_page>&) override { throw not_implemented("Not implemented."); }
  void write_amap_page(const boost::shared_ptr<amap_page>&) override { throw not_implemented("Not implemented."); }
  void write_pmap_page(const boost::shared_ptr<pmap_page>&) override { throw not_implemented("Not implemented."); }
  void write_fmap_page(const boost::shared_ptr<fmap_page>&) override { throw not_implemented("Not implemented."); }
  void write_fpmap_page(const boost::shared_ptr<fpmap_page>&) override { throw not_implemented("Not implemented."); }
  void write_nbt_leaf_page(const boost::shared_ptr<nbt_leaf_page>&) override { throw not_implemented("Not implemented."); }
  void write_nbt_nonleaf_page(const boost::shared_ptr<nbt_nonleaf_page>&) override {
    throw not_implemented("Not implemented.");
  }
  void write_bbt_leaf_page(const boost::shared_ptr<bbt_leaf_page>&) override { throw not_implemented("Not implemented."); }
  void write_bbt_nonleaf_page(const boost::shared_ptr<bbt_nonleaf_page>&) override {
    throw not_implemented("Not implemented.");
  }

  // Both overloads only choose the key and entry types and the capacity of the format; new_root()
  // does the work.
  boost::shared_ptr<nbt_nonleaf_page> create_nbt_nonleaf_page(
      const std::vector<boost::shared_ptr<nbt_page>>& children) override {
    return new_root<unsigned int, NBTLEAFENTRY_INFO>(children, ndb_capacities<T>::bt_nonleaf_max_entries);
  }
  boost::shared_ptr<bbt_nonleaf_page> create_bbt_nonleaf_page(
      const std::vector<boost::shared_ptr<bbt_page>>& children) override {
    return new_root<unsigned long long, BBTLEAFENTRY_INFO>(children, ndb_capacities<T>::bt_nonleaf_max_entries);
  }

  std::size_t read_raw(std::vector<unsigned char>&, unsigned long long) override {
    throw not_implemented("Not implemented.");
  }
  std::size_t write_raw(const std::vector<unsigned char>&, unsigned long long) override {
    throw not_implemented("Not implemented.");
  }
  boost::shared_ptr<allocation_map> get_allocation_map() override { throw not_implemented("Not implemented."); }
  void get_root_info(root_values&) override { throw not_implemented("Not implemented."); }
  void set_root_info(const root_values&) override { throw not_implemented("Not implemented."); }

  void apply_nbt_changes(nbt_change_batch& batch) override {
    // Records apply in batch order, and change_none matches no branch. When a duplicate insert
    // throws, the records before it stay applied and the batch is not cleared.
    for (const nbt_change_record& r : batch) {
      if (r.op == change_insert && nbt.count(r.nid)) throw duplicate_key<unsigned int>(r.nid);
      if (r.op == change_insert || r.op == change_modify) nbt[r.nid] = r.entry;
      if (r.op == change_remove) nbt.erase(r.nid);
    }
    batch.clear();
  }
  void apply_bbt_changes(bbt_change_batch& batch) override {
    for (const bbt_change_record& r : batch) {
      // Inserting an existing id would overwrite its reference count, so it throws. A change to a
      // known block has to come as change_modify, which is what make_bbt_refcount_change()
      // produces.
      if (r.op == change_insert && bbt.count(r.bid)) throw duplicate_key<unsigned long long>(r.bid);
      if (r.op == change_insert || r.op == change_modify) bbt[r.bid] = r.entry;
      if (r.op == change_remove) bbt.erase(r.bid);
    }
    batch.clear();
  }
  void merge_pending_data_blocks(const pending_data_block_map&) override { throw not_implemented("Not implemented."); }
  void merge_pending_subnode_blocks(const pending_subnode_block_map&) override {
    throw not_implemented("Not implemented.");
  }
  nbt_change_record make_nbt_change(const NBTLEAFENTRY_INFO& entry, bool remove) override {
    // Only builds a record; nbt changes when the record goes through apply_nbt_changes(). Whether
    // the nid is already present is tested before the remove flag.
    auto it = nbt.find(entry.nid);
    if (it == nbt.end()) return nbt_change_record{change_insert, entry.nid, entry};
    if (remove) return nbt_change_record{change_remove, entry.nid, entry};
    // An entry equal in data, subnode and parent ids becomes change_none, so saving an unchanged
    // node has no effect on the map.
    const bool same = it->second.bidData == entry.bidData && it->second.bidSub == entry.bidSub &&
                      it->second.nidParent == entry.nidParent;
    return nbt_change_record{same ? change_none : change_modify, entry.nid, entry};
  }
  bbt_change_record make_bbt_refcount_change(const BBTLEAFENTRY_INFO& entry, bool decrement) override {
    auto it = bbt.find(entry.ref.bid);
    // A block seen for the first time enters with the count the caller put in the entry; it is not
    // raised here.
    if (it == bbt.end()) return bbt_change_record{change_insert, entry.ref.bid, entry};
    // Starts from the stored entry, so the count and location in the caller's copy are ignored.
    // The record holds the resulting count, not a difference: two increments built from cRef 2
    // before either is applied would both say 3, so apply one before building the next for the
    // same block.
    BBTLEAFENTRY_INFO found = it->second;
    found.cRef = static_cast<unsigned short>(decrement ? found.cRef - 1 : found.cRef + 1);
    return bbt_change_record{change_modify, entry.ref.bid, found};
  }

  void commit(bool) override { commit_blocks(); }
  void discard_changes() override { throw not_implemented("Not implemented."); }
  void write_data_block(boost::shared_ptr<data_block>& holder) override {
    data_block& b = *holder;
    b.set_registered_id(b.get_id());
    b.set_dirty(false);
    // A block with a place was written before and is neither placed nor queued again; only its
    // registered id and dirty flag are refreshed.
    if (b.get_location() != 0) return;
    // Built here just for its size. The stored image is made again from the live block in
    // commit_blocks().
    const std::vector<unsigned char> image = data_image(b);
    b.set_location(place(image.size()));
    b.set_disk_size(static_cast<unsigned short>(image.size()));
    // The id has to be final by now, since it is the key that readers will look for.
    pending_data[b.get_id()] = holder;
  }
  // Same steps as write_data_block(), with the subnode layout and its own pending map.
  void write_subnode_block(boost::shared_ptr<subnode_block>& holder) override {
    subnode_block& b = *holder;
    b.set_registered_id(b.get_id());
    b.set_dirty(false);
    if (b.get_location() != 0) return;
    const std::vector<unsigned char> image = format_subnode_block<T>(b);
    b.set_location(place(image.size()));
    b.set_disk_size(static_cast<unsigned short>(image.size()));
    pending_subnodes[b.get_id()] = holder;
  }
  // Adds 16 bytes and rounds up to a multiple of 64: 48 gives 64, 49 gives 128, and 0 still gives
  // 64. place() doesn't use it and rounds to 512 instead.
  unsigned long long disk_block_size(unsigned long long cb) const override { return (cb + 16 + 63) & ~63ull; }

  node create_node(unsigned int nid) override {
    if (nbt.count(nid)) throw duplicate_key<unsigned int>(nid);
    // The node starts with every id but its own at 0 and is not in nbt yet, so node_exists() stays
    // false until a change record for it is applied.
    return node(self(), NBTLEAFENTRY_INFO{nid, 0, 0, 0});
  }
  void delete_node(unsigned int) override { throw not_implemented("Not implemented."); }
  shared_db_ptr create_context() override { throw not_implemented("Not implemented."); }
  void commit_context(const shared_db_ptr&, bool) override { throw not_implemented("Not implemented."); }
  void add_context_ref() override {}
  void release_context_ref() override {}
  void lock() override {}
  void unlock() override {}
  bool needs_commit() override { return false; }

 private:
  // Recurses together with collect_subnodes(): each entry in a subnode leaf is itself a data id
  // and a subnode id, handled like those of a top-level node.
  void collect_node(unsigned long long data, unsigned long long sub, std::set<unsigned long long>& out) {
    if (data != 0) collect_data(read_data_block_by_id(self(), data), out);
    if (sub == 0) return;
    out.insert(sub);
    boost::shared_ptr<subnode_block> root = read_subnode_block_by_id(self(), sub);
    collect_subnodes(*root, out);
  }
  void collect_data(const boost::shared_ptr<data_block>& b, std::set<unsigned long long>& out) {
    out.insert(b->get_id());
    if (!b->is_internal()) return;
    // The cast relies on read_data_block() returning an extended block for an id with the internal
    // flag. The children may be extended blocks again, hence the recursion.
    extended_block& x = static_cast<extended_block&>(*b);
    for (std::size_t i = 0; i < x.get_child_count(); ++i) collect_data(x.get_child_block(i), out);
  }
  // Expects the caller to have recorded the id of b; it adds only the ids below it.
  void collect_subnodes(subnode_block& b, std::set<unsigned long long>& out) {
    if (b.get_level() != 0) {
      subnode_nonleaf_block& si = static_cast<subnode_nonleaf_block&>(b);
      for (unsigned int i = 0; i < si.num_values(); ++i) {
        out.insert(si.get_child_id(i));
        collect_subnodes(*si.get_child_block(i), out);
      }
      return;
    }
    subnode_leaf_block& sl = static_cast<subnode_leaf_block&>(b);
    for (unsigned int i = 0; i < sl.num_values(); ++i) collect_node(sl.get_value(i).bidData, sl.get_value(i).bidSub, out);
  }

  static std::size_t max_page() { return ndb_capacities<T>::external_block_max_size; }

  // Rounds the size up to 512, so 100 bytes advance next_ib by 512 and 513 bytes by 1024. Starting
  // at 0x10000, the first page lands there and the next one at 0x10200. Space is not reused after
  // a block is dropped.
  unsigned long long place(std::size_t size) {
    const unsigned long long ib = next_ib;
    next_ib += (size + 511) & ~511ull;
    return ib;
  }

  // An external block's image is its plain data, without padding; an extended block has to be laid
  // out in the format of T first.
  static std::vector<unsigned char> data_image(data_block& b) {
    if (b.is_internal()) return format_extended_block<T>(static_cast<extended_block&>(b));
    return static_cast<external_block&>(b).get_data();
  }

  // The reference points into disk_blocks and dies when commit_blocks() erases the entry, so build
  // the block from it at once. The exception type matters: read_block() catches unexpected_block
  // to try the other kind.
  const std::vector<unsigned char>& block_image(const BBTLEAFENTRY_INFO& bi) {
    ++block_reads;
    auto it = disk_blocks.find(bi.ref.bid);
    if (it == disk_blocks.end()) throw unexpected_block("wrong block id");
    return it->second;
  }

  // Pages are found by location alone; ref.bid isn't compared here.
  const std::vector<unsigned char>& page_image(const BREF& ref) {
    ++page_reads;
    auto it = disk_pages.find(ref.ib);
    if (it == disk_pages.end()) throw unexpected_page("wrong page id");
    return it->second;
  }

  template <typename K, typename V>
  boost::shared_ptr<bt_nonleaf_page<K, V>> new_root(const std::vector<boost::shared_ptr<bt_page<K, V>>>& children,
                                                    std::size_t max_entries) {
    std::vector<bt_nonleaf_entry<K>> entries;
    // Each entry takes the child's lowest key, so children must be non-empty and in key order. An
    // unplaced child has location 0 in its reference at this point; write_pages() fills in the
    // real one later.
    for (const auto& child : children) entries.push_back(bt_nonleaf_entry<K>{child->get_key(0), child->get_bref()});
    // Only the last child is asked for its level, so all children must share one: leaves at level
    // 0 give a root at level 1. An empty list also gives 1.
    const unsigned short level = static_cast<unsigned short>(children.empty() ? 1 : children.back()->get_level() + 1);
    return boost::make_shared<bt_nonleaf_page<K, V>>(self(), level, entries, children, max_entries);
  }

  // Overload resolution on the key and entry types picks the tree, and the level then picks leaf
  // or nonleaf. The image must arrive at full page size; write_pages() passes 512 zero bytes.
  static void format(const bt_page<unsigned int, NBTLEAFENTRY_INFO>& p, std::vector<unsigned char>& image) {
    if (p.get_level() == 0)
      format_btpage<T>(static_cast<const nbt_leaf_page&>(p), image);
    else
      format_btpage<T>(static_cast<const nbt_nonleaf_page&>(p), image);
  }
  static void format(const bt_page<unsigned long long, BBTLEAFENTRY_INFO>& p, std::vector<unsigned char>& image) {
    if (p.get_level() == 0)
      format_btpage<T>(static_cast<const bbt_leaf_page&>(p), image);
    else
      format_btpage<T>(static_cast<const bbt_nonleaf_page&>(p), image);
  }
};

// A 4-byte T makes get_version() return 14, an 8-byte T makes it return 23.
typedef fake_db<unsigned int> ansi_db;
typedef fake_db<unsigned long long> unicode_db;

}  // namespace tree_test
