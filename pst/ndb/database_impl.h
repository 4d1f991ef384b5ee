#pragma once

// The node database of one open PST file: database_impl<unsigned int> (ANSI,
// 32-bit ids and offsets on disk) and database_impl<unsigned long long>
// (Unicode). Members are defined by concern in separate .cpp files; each file
// explicitly instantiates the members it defines for both formats
// (`template R database_impl<unsigned int>::f(...);` and the same for
// unsigned long long), so no file needs to see another's definitions:
//   database_impl_open.cpp     constructors, destructor, get_version, root info,
//                              write_header, read_raw, write_raw, raw page and
//                              block I/O, disk_block_size, lock, unlock
//   database_impl_lookup.cpp   lookups, roots, the six page reads, lookup_node,
//                              create_node, the B-tree page builders
//   database_impl_blocks.cpp   the block reads and block creations, the
//                              subnode block builders
//   database_impl_ids.cpp      alloc_bid, alloc_page_bid, alloc_nid, make_nid
//   database_impl_pages.cpp    the four B-tree page writers, the new roots
//   database_impl_context.cpp  pending merges, child contexts, context refs
//   with the commit:           apply_*_changes, make_*_change, commit,
//                              discard_changes, write_data_block,
//                              write_subnode_block, delete_node, needs_commit,
//                              write_nbt_pages, write_bbt_pages
//   with the allocation map:   get_allocation_map, read/create_amap_page,
//                              read/create_dlist_page, write_dlist_page,
//                              write_amap/pmap/fmap/fpmap_page (over disk_io's
//                              read_amap_bitmap, read_dlist, write_dlist,
//                              write_map_page)

#include <cstddef>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "pst/ndb/db_context.h"
#include "pst/ndb/disk_io.h"

namespace pstlib {

template <typename T>
class database_impl : public db_context {
 public:
  // Opens the file at path for update and checks its header (Construction in
  // disk_io). Nothing else is read: roots, allocation map and density list
  // load on first use. The result must be owned by a boost::shared_ptr.
  explicit database_impl(const std::string& path);
  ~database_impl() override;
  database_impl(const database_impl&) = delete;
  database_impl& operator=(const database_impl&) = delete;

  unsigned short get_version() const override;

  node lookup_node(unsigned int nid) override;
  NBTLEAFENTRY_INFO lookup_node_info(unsigned int nid) override;
  BBTLEAFENTRY_INFO lookup_block_info(unsigned long long bid) override;
  bool node_exists(unsigned int nid) override;
  bool block_exists(unsigned long long bid) override;

  boost::shared_ptr<bbt_page> get_bbt_root() override;
  boost::shared_ptr<nbt_page> get_nbt_root() override;

  boost::shared_ptr<bbt_page> read_bbt_page(const BREF& ref) override;
  boost::shared_ptr<nbt_page> read_nbt_page(const BREF& ref) override;
  boost::shared_ptr<nbt_leaf_page> read_nbt_leaf_page(const BREF& ref) override;
  boost::shared_ptr<bbt_leaf_page> read_bbt_leaf_page(const BREF& ref) override;
  boost::shared_ptr<nbt_nonleaf_page> read_nbt_nonleaf_page(const BREF& ref) override;
  boost::shared_ptr<bbt_nonleaf_page> read_bbt_nonleaf_page(const BREF& ref) override;

  boost::shared_ptr<block> read_block_by_id(const shared_db_ptr& context, unsigned long long bid) override;
  boost::shared_ptr<data_block> read_data_block_by_id(const shared_db_ptr& context, unsigned long long bid) override;
  boost::shared_ptr<extended_block> read_extended_block_by_id(const shared_db_ptr& context, unsigned long long bid) override;
  boost::shared_ptr<external_block> read_external_block_by_id(const shared_db_ptr& context, unsigned long long bid) override;
  boost::shared_ptr<subnode_block> read_subnode_block_by_id(const shared_db_ptr& context, unsigned long long bid) override;
  boost::shared_ptr<subnode_leaf_block> read_subnode_leaf_block_by_id(const shared_db_ptr& context, unsigned long long bid) override;
  boost::shared_ptr<subnode_nonleaf_block> read_subnode_nonleaf_block_by_id(const shared_db_ptr& context, unsigned long long bid) override;

  boost::shared_ptr<block> read_block(const shared_db_ptr& context, const BBTLEAFENTRY_INFO& bi) override;
  boost::shared_ptr<data_block> read_data_block(const shared_db_ptr& context, const BBTLEAFENTRY_INFO& bi) override;
  boost::shared_ptr<extended_block> read_extended_block(const shared_db_ptr& context, const BBTLEAFENTRY_INFO& bi) override;
  boost::shared_ptr<external_block> read_external_block(const shared_db_ptr& context, const BBTLEAFENTRY_INFO& bi) override;
  boost::shared_ptr<subnode_block> read_subnode_block(const shared_db_ptr& context, const BBTLEAFENTRY_INFO& bi) override;
  boost::shared_ptr<subnode_leaf_block> read_subnode_leaf_block(const shared_db_ptr& context, const BBTLEAFENTRY_INFO& bi) override;
  boost::shared_ptr<subnode_nonleaf_block> read_subnode_nonleaf_block(const shared_db_ptr& context, const BBTLEAFENTRY_INFO& bi) override;

  boost::shared_ptr<external_block> create_external_block(const shared_db_ptr& context, std::size_t size) override;
  boost::shared_ptr<extended_block> create_xblock(const shared_db_ptr& context, const boost::shared_ptr<external_block>& child) override;
  boost::shared_ptr<extended_block> create_xxblock(const shared_db_ptr& context, const boost::shared_ptr<extended_block>& child) override;
  boost::shared_ptr<extended_block> create_extended_block(const shared_db_ptr& context, std::size_t size) override;
  boost::shared_ptr<subnode_nonleaf_block> create_subnode_nonleaf_block(const std::vector<boost::shared_ptr<subnode_block>>& children) override;

  unsigned long long alloc_bid(bool is_internal) override;
  unsigned long long alloc_page_bid() override;
  unsigned int alloc_nid(unsigned int type) override;
  unsigned int make_nid(unsigned int type, unsigned int index) override;

  boost::shared_ptr<amap_page> read_amap_page(const BREF& ref) override;
  boost::shared_ptr<amap_page> create_amap_page(const BREF& ref) override;
  boost::shared_ptr<dlist_page> read_dlist_page() override;
  boost::shared_ptr<dlist_page> create_dlist_page() override;
  void write_dlist_page(const boost::shared_ptr<dlist_page>& page) override;
  void write_amap_page(const boost::shared_ptr<amap_page>& page) override;
  void write_pmap_page(const boost::shared_ptr<pmap_page>& page) override;
  void write_fmap_page(const boost::shared_ptr<fmap_page>& page) override;
  void write_fpmap_page(const boost::shared_ptr<fpmap_page>& page) override;

  void write_nbt_leaf_page(const boost::shared_ptr<nbt_leaf_page>& page) override;
  void write_nbt_nonleaf_page(const boost::shared_ptr<nbt_nonleaf_page>& page) override;
  void write_bbt_leaf_page(const boost::shared_ptr<bbt_leaf_page>& page) override;
  void write_bbt_nonleaf_page(const boost::shared_ptr<bbt_nonleaf_page>& page) override;

  boost::shared_ptr<nbt_nonleaf_page> create_nbt_nonleaf_page(const std::vector<boost::shared_ptr<nbt_page>>& children) override;
  boost::shared_ptr<bbt_nonleaf_page> create_bbt_nonleaf_page(const std::vector<boost::shared_ptr<bbt_page>>& children) override;

  std::size_t read_raw(std::vector<unsigned char>& buffer, unsigned long long offset) override;
  std::size_t write_raw(const std::vector<unsigned char>& buffer, unsigned long long offset) override;

  boost::shared_ptr<allocation_map> get_allocation_map() override;
  void get_root_info(root_values& roots) override;
  void set_root_info(const root_values& roots) override;

  void apply_nbt_changes(nbt_change_batch& batch) override;
  void apply_bbt_changes(bbt_change_batch& batch) override;
  void merge_pending_data_blocks(const pending_data_block_map& blocks) override;
  void merge_pending_subnode_blocks(const pending_subnode_block_map& blocks) override;
  nbt_change_record make_nbt_change(const NBTLEAFENTRY_INFO& entry, bool remove) override;
  bbt_change_record make_bbt_refcount_change(const BBTLEAFENTRY_INFO& entry, bool decrement) override;

  void commit(bool force) override;
  void discard_changes() override;
  void write_data_block(boost::shared_ptr<data_block>& holder) override;
  void write_subnode_block(boost::shared_ptr<subnode_block>& holder) override;

  unsigned long long disk_block_size(unsigned long long cb) const override;

  node create_node(unsigned int nid) override;
  void delete_node(unsigned int nid) override;

  shared_db_ptr create_context() override;
  void commit_context(const shared_db_ptr& context, bool force) override;
  void add_context_ref() override;
  void release_context_ref() override;

  void lock() override;
  void unlock() override;

  bool needs_commit() override;

  // Raw page and block I/O (see disk_io): location, id, ptype repeat and
  // signature checks; block size and cb checks.
  std::vector<unsigned char> read_raw_page(const BREF& ref);
  void write_raw_page(const BREF& ref, const std::vector<unsigned char>& page);
  std::vector<unsigned char> read_raw_block(const BBTLEAFENTRY_INFO& entry);
  // Sets both CRCs in image and writes it at offset 0.
  void write_header(header_image<T>& image);

  // The in-memory header and the file, for the commit and the allocation map.
  header_image<T>& header() { return m_io.header(); }
  disk_io<T>& io() { return m_io; }

  // Builders of B-tree pages from a raw 512-byte page that read_raw_page
  // accepted (over the page classes' parsers, which bound the stored counts).
  boost::shared_ptr<nbt_leaf_page> build_nbt_leaf_page(const BREF& ref, const std::vector<unsigned char>& raw);
  boost::shared_ptr<nbt_nonleaf_page> build_nbt_nonleaf_page(const BREF& ref, const std::vector<unsigned char>& raw);
  boost::shared_ptr<bbt_leaf_page> build_bbt_leaf_page(const BREF& ref, const std::vector<unsigned char>& raw);
  boost::shared_ptr<bbt_nonleaf_page> build_bbt_nonleaf_page(const BREF& ref, const std::vector<unsigned char>& raw);
  // Builders of subnode blocks from the unit read_raw_block returned; the
  // block belongs to context.
  boost::shared_ptr<subnode_leaf_block> build_subnode_leaf_block(const shared_db_ptr& context, const BBTLEAFENTRY_INFO& bi,
                                                                 const std::vector<unsigned char>& raw);
  boost::shared_ptr<subnode_nonleaf_block> build_subnode_nonleaf_block(const shared_db_ptr& context, const BBTLEAFENTRY_INFO& bi,
                                                                       const std::vector<unsigned char>& raw);

  // Bottom-up writers of the dirty pages of a tree (defined with the commit).
  void write_nbt_pages(boost::shared_ptr<nbt_page>& root);
  void write_bbt_pages(boost::shared_ptr<bbt_page>& root);

 private:
  // A block a commit frees: no user left.
  struct unreferenced_block {
    unsigned long long bid;
    unsigned long long ib;
    unsigned short cb;
  };
  std::vector<unreferenced_block> unreferenced_blocks();
  // The commit's writes of the pending data blocks, their images built on
  // several threads a run at a time (defined with the block writes).
  void write_pending_data_blocks();
  void free_unwritten_unreferenced(const bbt_change_batch& batch);

  // A child context of parent: shares its file and allocation map, copies its
  // header image, starts from its current roots (also as saved roots).
  database_impl(const boost::shared_ptr<database_impl>& parent, const boost::shared_ptr<nbt_page>& nbt_root,
                const boost::shared_ptr<bbt_page>& bbt_root, const boost::shared_ptr<allocation_map>& map);

  disk_io<T> m_io;                                  // the file and the in-memory header image
  boost::shared_ptr<bbt_page> m_bbt_root;           // null until first use
  boost::shared_ptr<nbt_page> m_nbt_root;           // null until first use
  boost::shared_ptr<allocation_map> m_allocation_map;  // null until first use
  shared_db_ptr m_parent;                           // null unless a child context
  nbt_change_batch m_nbt_change_log;                // applied removals a child hands to its parent
  bbt_change_batch m_bbt_change_log;                // every BBT batch applied since the last commit
  boost::shared_ptr<nbt_page> m_saved_nbt_root;     // roots at child creation or last child commit
  boost::shared_ptr<bbt_page> m_saved_bbt_root;
  pending_data_block_map m_pending_data_blocks;     // placed, not yet written
  pending_subnode_block_map m_pending_subnode_blocks;
  std::vector<boost::shared_ptr<page>> m_pages_written;  // by the commit in progress: dirty again if it fails
  std::vector<unsigned long long> m_unconfirmed_page_places;  // given to pages by commits that did not end
  unsigned long long m_context_count;               // 1 + live child contexts
  boost::recursive_mutex m_context_mutex;           // all of the above except m_io
};

typedef database_impl<unsigned int> ansi_database;
typedef database_impl<unsigned long long> unicode_database;

// Opens path as ANSI, and as Unicode when the ANSI attempt raises invalid_format.
shared_db_ptr open_database(const std::string& path);

}  // namespace pstlib
