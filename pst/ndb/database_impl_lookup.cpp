// Lookups in the NBT and BBT, the lazily read roots, page reads, and node creation.

#include <boost/thread/lock_guard.hpp>

#include "pst/ndb/btree_page.h"
#include "pst/ndb/btree_page_format.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/node.h"

namespace pstlib {

namespace {
// Node and block queries go to the root page of the matching tree, which is read from disk at the
// first need and then kept. Page reads pass through one checked reader that rejects a wrong type
// or level before a builder turns the raw bytes into a page object. The roots are guarded by the
// context mutex; the other methods here take no lock themselves. Because the builders call
// shared_from_this, the database must already be owned by a shared pointer, so none of this can
// run from its constructor.
typedef boost::lock_guard<boost::recursive_mutex> context_lock;

// What a caller of read_btree_page accepts: level 0 is a leaf and anything above it is a nonleaf
// page.
enum level_wanted { any_level, leaf_level, nonleaf_level };

// Reads the page at ref and checks its type and, when asked, its level.
template <typename T>
std::vector<unsigned char> read_btree_page(database_impl<T>& db, const BREF& ref, page_type type, level_wanted level,
                                           const char* error) {
  std::vector<unsigned char> raw = db.read_raw_page(ref);
  // The type is checked before the level is used, since the level has meaning only in a B-tree
  // page.
  if (raw[page_layout<T>::ptype] != type) throw unexpected_page(error);
  bool is_leaf = btpage_level<T>(raw) == 0;
  // With any_level neither half can be true, so the caller has to look at the level and choose the
  // builder itself.
  if ((level == leaf_level && !is_leaf) || (level == nonleaf_level && is_leaf)) throw unexpected_page(error);
  return raw;
}

// These texts are also what unexpected_page carries when the type is right and only the level is
// wrong.
const char nbt_type_error[] = "page_type != page_type_nbt";
const char bbt_type_error[] = "page_type != page_type_bbt";
}  // namespace

template <typename T>
node database_impl<T>::lookup_node(unsigned int nid) {
  // The node is given a shared pointer to this context, so its later work goes through the context
  // it was looked up in.
  return node(shared_from_this(), lookup_node_info(nid));
}

template <typename T>
NBTLEAFENTRY_INFO database_impl<T>::lookup_node_info(unsigned int nid) {
  return get_nbt_root()->lookup(nid);
}

template <typename T>
BBTLEAFENTRY_INFO database_impl<T>::lookup_block_info(unsigned long long bid) {
  // Bid 0 stands for no data, as in a node without subnodes. It gets an all-zero entry, so callers
  // need no special case, and the BBT is not read for it.
  if (bid == 0) {
    BBTLEAFENTRY_INFO none = {{0, 0}, 0, 0};
    return none;
  }
  // The search uses the key made by bid_lookup_key, not the bid as passed. block_exists must use
  // the same key, or the two would disagree about a block.
  return get_bbt_root()->lookup(bid_lookup_key(bid));
}

template <typename T>
bool database_impl<T>::node_exists(unsigned int nid) {
  // find reports a missing key as null, which makes this a plain test that create_node can use.
  return get_nbt_root()->find(nid) != nullptr;
}

template <typename T>
bool database_impl<T>::block_exists(unsigned long long bid) {
  // Bid 0 counts as present, in line with lookup_block_info, which answers for it too.
  return bid == 0 || get_bbt_root()->find(bid_lookup_key(bid)) != nullptr;
}

template <typename T>
boost::shared_ptr<bbt_page> database_impl<T>::get_bbt_root() {
  context_lock lock(m_context_mutex);
  // The lock spans the test and the read, so two threads cannot each load a root and end up with
  // different page objects. If the read throws, the member stays empty and the next call tries
  // again. A child context starts with the root it was given, so it does not begin from the one in
  // the header.
  if (!m_bbt_root) m_bbt_root = read_bbt_page(m_io.header().bbt_root());
  return m_bbt_root;
}

template <typename T>
boost::shared_ptr<nbt_page> database_impl<T>::get_nbt_root() {
  context_lock lock(m_context_mutex);
  // The same lazy load as for the BBT. Changes such as delete_node's work on this member, so later
  // lookups see them before the header names a new root.
  if (!m_nbt_root) m_nbt_root = read_nbt_page(m_io.header().nbt_root());
  return m_nbt_root;
}

template <typename T>
boost::shared_ptr<bbt_page> database_impl<T>::read_bbt_page(const BREF& ref) {
  std::vector<unsigned char> raw = read_btree_page(*this, ref, page_type_bbt, any_level, bbt_type_error);
  // A root may be of either kind: in a small tree it is itself a leaf at level 0, while a root at
  // level 2 goes to the nonleaf builder.
  if (btpage_level<T>(raw) != 0) return build_bbt_nonleaf_page(ref, raw);
  return build_bbt_leaf_page(ref, raw);
}

template <typename T>
boost::shared_ptr<nbt_page> database_impl<T>::read_nbt_page(const BREF& ref) {
  std::vector<unsigned char> raw = read_btree_page(*this, ref, page_type_nbt, any_level, nbt_type_error);
  // The level picks the builder here because the page type is the same for leaf and nonleaf NBT
  // pages.
  if (btpage_level<T>(raw) != 0) return build_nbt_nonleaf_page(ref, raw);
  return build_nbt_leaf_page(ref, raw);
}

template <typename T>
boost::shared_ptr<nbt_leaf_page> database_impl<T>::read_nbt_leaf_page(const BREF& ref) {
  // For callers that already know the kind they need: a nonleaf page at this ref throws and is
  // never parsed as a leaf.
  return build_nbt_leaf_page(ref, read_btree_page(*this, ref, page_type_nbt, leaf_level, nbt_type_error));
}

template <typename T>
boost::shared_ptr<bbt_leaf_page> database_impl<T>::read_bbt_leaf_page(const BREF& ref) {
  return build_bbt_leaf_page(ref, read_btree_page(*this, ref, page_type_bbt, leaf_level, bbt_type_error));
}

template <typename T>
boost::shared_ptr<nbt_nonleaf_page> database_impl<T>::read_nbt_nonleaf_page(const BREF& ref) {
  // The reverse check: a level 0 page at this ref throws.
  return build_nbt_nonleaf_page(ref, read_btree_page(*this, ref, page_type_nbt, nonleaf_level, nbt_type_error));
}

template <typename T>
boost::shared_ptr<bbt_nonleaf_page> database_impl<T>::read_bbt_nonleaf_page(const BREF& ref) {
  return build_bbt_nonleaf_page(ref, read_btree_page(*this, ref, page_type_bbt, nonleaf_level, bbt_type_error));
}

template <typename T>
boost::shared_ptr<nbt_leaf_page> database_impl<T>::build_nbt_leaf_page(const BREF& ref, const std::vector<unsigned char>& raw) {
  // The pstlib:: prefix is needed, because inside the class the member of the same name hides the
  // free function that does the parsing.
  return pstlib::build_nbt_leaf_page<T>(shared_from_this(), ref, raw);
}

template <typename T>
boost::shared_ptr<nbt_nonleaf_page> database_impl<T>::build_nbt_nonleaf_page(const BREF& ref,
                                                                              const std::vector<unsigned char>& raw) {
  return pstlib::build_nbt_nonleaf_page<T>(shared_from_this(), ref, raw);
}

template <typename T>
boost::shared_ptr<bbt_leaf_page> database_impl<T>::build_bbt_leaf_page(const BREF& ref, const std::vector<unsigned char>& raw) {
  return pstlib::build_bbt_leaf_page<T>(shared_from_this(), ref, raw);
}

template <typename T>
boost::shared_ptr<bbt_nonleaf_page> database_impl<T>::build_bbt_nonleaf_page(const BREF& ref,
                                                                              const std::vector<unsigned char>& raw) {
  return pstlib::build_bbt_nonleaf_page<T>(shared_from_this(), ref, raw);
}

// Takes no lock of its own: the NBT root's lookup takes what it needs.
template <typename T>
node database_impl<T>::create_node(unsigned int nid) {
  // An id already in the NBT is refused, so a new node cannot stand in for one that exists.
  if (node_exists(nid)) throw duplicate_key<unsigned int>(nid);
  // Only the id is filled in; with both bids 0 the node starts without data or subnodes. Nothing
  // is added to the NBT here, so node_exists(nid) is still false afterwards.
  NBTLEAFENTRY_INFO entry = {nid, 0, 0, 0};
  return node(shared_from_this(), entry);
}

// The member bodies are visible only in this source file, so other files link against these
// instantiations. A member added above needs a line here too.
#define PSTLIB_INSTANTIATE(T)                                                                                         \
  template node database_impl<T>::lookup_node(unsigned int);                                                          \
  template NBTLEAFENTRY_INFO database_impl<T>::lookup_node_info(unsigned int);                                        \
  template BBTLEAFENTRY_INFO database_impl<T>::lookup_block_info(unsigned long long);                                 \
  template bool database_impl<T>::node_exists(unsigned int);                                                          \
  template bool database_impl<T>::block_exists(unsigned long long);                                                   \
  template boost::shared_ptr<bbt_page> database_impl<T>::get_bbt_root();                                              \
  template boost::shared_ptr<nbt_page> database_impl<T>::get_nbt_root();                                              \
  template boost::shared_ptr<bbt_page> database_impl<T>::read_bbt_page(const BREF&);                                  \
  template boost::shared_ptr<nbt_page> database_impl<T>::read_nbt_page(const BREF&);                                  \
  template boost::shared_ptr<nbt_leaf_page> database_impl<T>::read_nbt_leaf_page(const BREF&);                        \
  template boost::shared_ptr<bbt_leaf_page> database_impl<T>::read_bbt_leaf_page(const BREF&);                        \
  template boost::shared_ptr<nbt_nonleaf_page> database_impl<T>::read_nbt_nonleaf_page(const BREF&);                  \
  template boost::shared_ptr<bbt_nonleaf_page> database_impl<T>::read_bbt_nonleaf_page(const BREF&);                  \
  template boost::shared_ptr<nbt_leaf_page> database_impl<T>::build_nbt_leaf_page(const BREF&,                        \
                                                                                  const std::vector<unsigned char>&); \
  template boost::shared_ptr<nbt_nonleaf_page> database_impl<T>::build_nbt_nonleaf_page(                             \
      const BREF&, const std::vector<unsigned char>&);                                                                \
  template boost::shared_ptr<bbt_leaf_page> database_impl<T>::build_bbt_leaf_page(const BREF&,                        \
                                                                                  const std::vector<unsigned char>&); \
  template boost::shared_ptr<bbt_nonleaf_page> database_impl<T>::build_bbt_nonleaf_page(                             \
      const BREF&, const std::vector<unsigned char>&);                                                                \
  template node database_impl<T>::create_node(unsigned int);

PSTLIB_INSTANTIATE(unsigned int)
PSTLIB_INSTANTIATE(unsigned long long)
#undef PSTLIB_INSTANTIATE

}  // namespace pstlib
