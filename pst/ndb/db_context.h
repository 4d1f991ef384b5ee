#pragma once

// The node database ([MS-PST] NDB layer) as pages, blocks, nodes and the layers
// above see one open PST file. Implemented by database_impl<unsigned int>
// (ANSI) and database_impl<unsigned long long> (Unicode).
//
// A database must be owned by a boost::shared_ptr before use: it hands that
// pointer (through enable_shared_from_this) to every page, block and node it
// builds. Pages and blocks hold it weakly, nodes strongly.
//
// The `context` argument of the block reads and creations is the database the
// new block will belong to (normally this database itself).
//
// Ids and offsets are unsigned 64-bit in both formats; node ids 32-bit.

#include <cstddef>
#include <map>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include "pst/ndb/change_record.h"
#include "pst/ndb/entries.h"
#include "pst/ndb/header.h"
#include "pst/ndb/ndb_fwd.h"

namespace pstlib {

typedef boost::shared_ptr<db_context> shared_db_ptr;
typedef boost::weak_ptr<db_context> weak_db_ptr;

// Pending blocks: placed in the file but not yet written, in increasing id order.
typedef std::map<unsigned long long, boost::shared_ptr<data_block>> pending_data_block_map;
typedef std::map<unsigned long long, boost::shared_ptr<subnode_block>> pending_subnode_block_map;

class db_context : public boost::enable_shared_from_this<db_context> {
 public:
  virtual ~db_context() {}

  // The header's wVer: 19 or below ANSI, 20 and above Unicode.
  virtual unsigned short get_version() const = 0;

  // Lookups. key_not_found<unsigned int> / key_not_found<unsigned long long>
  // when absent. lookup_block_info(0) is an all-zero entry; bit 0 of a bid is ignored.
  virtual node lookup_node(unsigned int nid) = 0;
  virtual NBTLEAFENTRY_INFO lookup_node_info(unsigned int nid) = 0;
  virtual BBTLEAFENTRY_INFO lookup_block_info(unsigned long long bid) = 0;
  virtual bool node_exists(unsigned int nid) = 0;
  virtual bool block_exists(unsigned long long bid) = 0;

  // The B-tree roots, read on first use.
  virtual boost::shared_ptr<bbt_page> get_bbt_root() = 0;
  virtual boost::shared_ptr<nbt_page> get_nbt_root() = 0;

  // Page reads; a wrong ptype or level raises unexpected_page.
  virtual boost::shared_ptr<bbt_page> read_bbt_page(const BREF& ref) = 0;
  virtual boost::shared_ptr<nbt_page> read_nbt_page(const BREF& ref) = 0;
  virtual boost::shared_ptr<nbt_leaf_page> read_nbt_leaf_page(const BREF& ref) = 0;
  virtual boost::shared_ptr<bbt_leaf_page> read_bbt_leaf_page(const BREF& ref) = 0;
  virtual boost::shared_ptr<nbt_nonleaf_page> read_nbt_nonleaf_page(const BREF& ref) = 0;
  virtual boost::shared_ptr<bbt_nonleaf_page> read_bbt_nonleaf_page(const BREF& ref) = 0;

  // Block reads by id: lookup_block_info, then the read by entry below.
  virtual boost::shared_ptr<block> read_block_by_id(const shared_db_ptr& context, unsigned long long bid) = 0;
  virtual boost::shared_ptr<data_block> read_data_block_by_id(const shared_db_ptr& context, unsigned long long bid) = 0;
  virtual boost::shared_ptr<extended_block> read_extended_block_by_id(const shared_db_ptr& context, unsigned long long bid) = 0;
  virtual boost::shared_ptr<external_block> read_external_block_by_id(const shared_db_ptr& context, unsigned long long bid) = 0;
  virtual boost::shared_ptr<subnode_block> read_subnode_block_by_id(const shared_db_ptr& context, unsigned long long bid) = 0;
  virtual boost::shared_ptr<subnode_leaf_block> read_subnode_leaf_block_by_id(const shared_db_ptr& context, unsigned long long bid) = 0;
  virtual boost::shared_ptr<subnode_nonleaf_block> read_subnode_nonleaf_block_by_id(const shared_db_ptr& context, unsigned long long bid) = 0;

  // Block reads by BBT entry. read_block tries a data block first, then a subnode block.
  virtual boost::shared_ptr<block> read_block(const shared_db_ptr& context, const BBTLEAFENTRY_INFO& bi) = 0;
  virtual boost::shared_ptr<data_block> read_data_block(const shared_db_ptr& context, const BBTLEAFENTRY_INFO& bi) = 0;
  virtual boost::shared_ptr<extended_block> read_extended_block(const shared_db_ptr& context, const BBTLEAFENTRY_INFO& bi) = 0;
  virtual boost::shared_ptr<external_block> read_external_block(const shared_db_ptr& context, const BBTLEAFENTRY_INFO& bi) = 0;
  virtual boost::shared_ptr<subnode_block> read_subnode_block(const shared_db_ptr& context, const BBTLEAFENTRY_INFO& bi) = 0;
  virtual boost::shared_ptr<subnode_leaf_block> read_subnode_leaf_block(const shared_db_ptr& context, const BBTLEAFENTRY_INFO& bi) = 0;
  virtual boost::shared_ptr<subnode_nonleaf_block> read_subnode_nonleaf_block(const shared_db_ptr& context, const BBTLEAFENTRY_INFO& bi) = 0;

  // New blocks, touched (dirty, fresh id).
  virtual boost::shared_ptr<external_block> create_external_block(const shared_db_ptr& context, std::size_t size) = 0;
  virtual boost::shared_ptr<extended_block> create_xblock(const shared_db_ptr& context, const boost::shared_ptr<external_block>& child) = 0;
  virtual boost::shared_ptr<extended_block> create_xxblock(const shared_db_ptr& context, const boost::shared_ptr<extended_block>& child) = 0;
  virtual boost::shared_ptr<extended_block> create_extended_block(const shared_db_ptr& context, std::size_t size) = 0;
  virtual boost::shared_ptr<subnode_nonleaf_block> create_subnode_nonleaf_block(const std::vector<boost::shared_ptr<subnode_block>>& children) = 0;

  // Id allocation, in the in-memory header until the next commit.
  virtual unsigned long long alloc_bid(bool is_internal) = 0;
  virtual unsigned long long alloc_page_bid() = 0;
  // REQUIRES: type < 32.
  virtual unsigned int alloc_nid(unsigned int type) = 0;
  // (index << 5) | type; advances the type's counter although index is given.
  virtual unsigned int make_nid(unsigned int type, unsigned int index) = 0;

  // Allocation-map pages.
  virtual boost::shared_ptr<amap_page> read_amap_page(const BREF& ref) = 0;
  virtual boost::shared_ptr<amap_page> create_amap_page(const BREF& ref) = 0;
  virtual boost::shared_ptr<dlist_page> read_dlist_page() = 0;
  virtual boost::shared_ptr<dlist_page> create_dlist_page() = 0;
  virtual void write_dlist_page(const boost::shared_ptr<dlist_page>& page) = 0;
  virtual void write_amap_page(const boost::shared_ptr<amap_page>& page) = 0;
  virtual void write_pmap_page(const boost::shared_ptr<pmap_page>& page) = 0;
  virtual void write_fmap_page(const boost::shared_ptr<fmap_page>& page) = 0;
  virtual void write_fpmap_page(const boost::shared_ptr<fpmap_page>& page) = 0;

  // B-tree page writers; each clears the page's dirty flag. REQUIRES: the page has a place (ib != 0).
  virtual void write_nbt_leaf_page(const boost::shared_ptr<nbt_leaf_page>& page) = 0;
  virtual void write_nbt_nonleaf_page(const boost::shared_ptr<nbt_nonleaf_page>& page) = 0;
  virtual void write_bbt_leaf_page(const boost::shared_ptr<bbt_leaf_page>& page) = 0;
  virtual void write_bbt_nonleaf_page(const boost::shared_ptr<bbt_nonleaf_page>& page) = 0;

  // A new root over split children: dirty, fresh page id, BREF ib 0.
  virtual boost::shared_ptr<nbt_nonleaf_page> create_nbt_nonleaf_page(const std::vector<boost::shared_ptr<nbt_page>>& children) = 0;
  virtual boost::shared_ptr<bbt_nonleaf_page> create_bbt_nonleaf_page(const std::vector<boost::shared_ptr<bbt_page>>& children) = 0;

  // Raw file access under the global mutex; errors are the file's.
  virtual std::size_t read_raw(std::vector<unsigned char>& buffer, unsigned long long offset) = 0;
  virtual std::size_t write_raw(const std::vector<unsigned char>& buffer, unsigned long long offset) = 0;

  virtual boost::shared_ptr<allocation_map> get_allocation_map() = 0;
  virtual void get_root_info(root_values& roots) = 0;
  // Writes the ROOT values into the in-memory header and into a fresh read of
  // the header on disk; nothing else on disk changes.
  virtual void set_root_info(const root_values& roots) = 0;

  // Change batches; each batch is emptied once applied.
  virtual void apply_nbt_changes(nbt_change_batch& batch) = 0;
  virtual void apply_bbt_changes(bbt_change_batch& batch) = 0;
  // Ids already pending keep their block.
  virtual void merge_pending_data_blocks(const pending_data_block_map& blocks) = 0;
  virtual void merge_pending_subnode_blocks(const pending_subnode_block_map& blocks) = 0;
  virtual nbt_change_record make_nbt_change(const NBTLEAFENTRY_INFO& entry, bool remove) = 0;
  virtual bbt_change_record make_bbt_refcount_change(const BBTLEAFENTRY_INFO& entry, bool decrement) = 0;

  virtual void commit(bool force) = 0;
  virtual void discard_changes() = 0;
  // Places (first call) or writes (later calls) the block in holder.
  virtual void write_data_block(boost::shared_ptr<data_block>& holder) = 0;
  virtual void write_subnode_block(boost::shared_ptr<subnode_block>& holder) = 0;

  // Bytes a block of cb data bytes occupies on disk.
  virtual unsigned long long disk_block_size(unsigned long long cb) const = 0;

  // A new node for nid, unknown to the NBT until saved; duplicate_key<unsigned int> when nid exists.
  virtual node create_node(unsigned int nid) = 0;
  virtual void delete_node(unsigned int nid) = 0;

  // Child contexts (not used by the system itself).
  virtual shared_db_ptr create_context() = 0;
  virtual void commit_context(const shared_db_ptr& context, bool force) = 0;
  virtual void add_context_ref() = 0;
  virtual void release_context_ref() = 0;

  virtual void lock() = 0;
  virtual void unlock() = 0;

  // More than 10000 data blocks are pending.
  virtual bool needs_commit() = 0;
};

}  // namespace pstlib
