#include "pst/ndb/btree_page.h"

#include <algorithm>

#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include "pst/ndb/db_context.h"
#include "pst/ndb/exceptions.h"

namespace pstlib {

namespace {

// How a nonleaf page of each tree reads a child it has not loaded yet.
template <typename K, typename V>
struct child_page_reader;

template <>
struct child_page_reader<unsigned int, NBTLEAFENTRY_INFO> {
  static boost::shared_ptr<nbt_page> read(db_context& db, const BREF& ref) { return db.read_nbt_page(ref); }
};

template <>
struct child_page_reader<unsigned long long, BBTLEAFENTRY_INFO> {
  static boost::shared_ptr<bbt_page> read(db_context& db, const BREF& ref) { return db.read_bbt_page(ref); }
};

// Where an overfull page of count entries splits, the entry just placed at
// inserted: the sibling takes the entries from the result on. At the right
// edge of the tree, where ascending keys (block and node ids are allocated
// in order) arrive, the page keeps everything up to the new entry, so that
// it stays full and the sibling receives what follows: an appended entry
// goes alone to the sibling. Anywhere else the page splits in the middle,
// so that keys arriving out of order leave no pages of one entry behind.
std::size_t split_point(std::size_t count, std::size_t inserted, bool rightmost) {
  if (!rightmost) return count / 2;
  if (inserted + 1 == count) return count - 1;
  return std::max(inserted + 1, count / 2);
}

}  // namespace

// ---- nonleaf ----

template <typename K, typename V>
bt_nonleaf_page<K, V>::bt_nonleaf_page(const boost::shared_ptr<db_context>& db, const BREF& ref, unsigned short level,
                                       const std::vector<entry_type>& entries, std::size_t max_entries)
    : bt_page<K, V>(db, ref, level, max_entries), m_entries(entries), m_children(entries.size()) {}

template <typename K, typename V>
bt_nonleaf_page<K, V>::bt_nonleaf_page(const boost::shared_ptr<db_context>& db, unsigned short level,
                                       const std::vector<entry_type>& entries, const std::vector<page_ptr>& children,
                                       std::size_t max_entries)
    : bt_page<K, V>(db, BREF{0, 0}, level, max_entries), m_entries(entries), m_children(children) {
  m_children.resize(m_entries.size());
  this->touch();
}

template <typename K, typename V>
typename bt_nonleaf_page<K, V>::page_ptr bt_nonleaf_page<K, V>::clone() const {
  return boost::make_shared<bt_nonleaf_page>(this->get_db(), this->get_level(), m_entries, m_children,
                                             this->get_max_entries());
}

template <typename K, typename V>
const typename bt_nonleaf_page<K, V>::page_ptr& bt_nonleaf_page<K, V>::get_child_page(unsigned int pos) const {
  boost::lock_guard<boost::recursive_mutex> guard(this->get_mutex());
  if (!m_children[pos]) {
    page_ptr child = child_page_reader<K, V>::read(*this->get_db(), m_entries[pos].ref);
    // A child one level down ends every descent; a damaged file could loop otherwise.
    if (child->get_level() + 1 != this->get_level()) throw unexpected_page("nonsensical page level");
    // Only a root may be empty; iteration and lookups take entry 0 of every child.
    if (child->num_values() == 0) throw unexpected_page("empty page below a nonleaf page");
    m_children[pos] = child;
  }
  return m_children[pos];
}

template <typename K, typename V>
btree_node<K, V>* bt_nonleaf_page<K, V>::get_child(unsigned int pos) {
  return get_child_page(pos).get();
}

template <typename K, typename V>
const btree_node<K, V>* bt_nonleaf_page<K, V>::get_child(unsigned int pos) const {
  return get_child_page(pos).get();
}

template <typename K, typename V>
void bt_nonleaf_page<K, V>::set_child_location(unsigned int pos, unsigned long long ib) {
  boost::lock_guard<boost::recursive_mutex> guard(this->get_mutex());
  m_entries[pos].ref.ib = ib;
}

template <typename K, typename V>
void bt_nonleaf_page<K, V>::set_child(unsigned int pos, const page_ptr& child) {
  m_entries[pos].key = child->get_key(0);
  m_entries[pos].ref = child->get_bref();
  m_children[pos] = child;
}

template <typename K, typename V>
typename bt_nonleaf_page<K, V>::insert_result bt_nonleaf_page<K, V>::insert(const K& key, const V& value) {
  return insert_at(key, value, true);
}

template <typename K, typename V>
typename bt_nonleaf_page<K, V>::insert_result bt_nonleaf_page<K, V>::insert_at(const K& key, const V& value,
                                                                               bool rightmost) {
  boost::shared_ptr<bt_nonleaf_page> self = this->shared_from_this();
  if (self.use_count() >= 3) {
    page_ptr copy = this->copy_replacing_this();
    return copy->insert_at(key, value, rightmost);
  }
  this->touch();
  int found = this->binary_search(key);
  // A key below every key goes to the first child, whose key then becomes it.
  unsigned int d = found < 0 ? 0 : static_cast<unsigned int>(found);
  get_child_page(d);
  d = make_room_for(d, key, rightmost);
  const insert_result changed = m_children[d]->insert_at(key, value, rightmost && d + 1 == m_entries.size());
  set_child(d, changed.first);
  if (changed.second) {
    m_entries.insert(m_entries.begin() + d + 1, entry_type{changed.second->get_key(0), changed.second->get_bref()});
    m_children.insert(m_children.begin() + d + 1, changed.second);
  }
  if (m_entries.size() > this->get_max_entries()) {
    // Only a split child adds an entry, at d + 1.
    const std::size_t from = split_point(m_entries.size(), d + 1, rightmost);
    std::vector<entry_type> moved(m_entries.begin() + from, m_entries.end());
    std::vector<page_ptr> moved_children(m_children.begin() + from, m_children.end());
    m_entries.erase(m_entries.begin() + from, m_entries.end());
    m_children.erase(m_children.begin() + from, m_children.end());
    page_ptr sibling = boost::make_shared<bt_nonleaf_page>(this->get_db(), this->get_level(), moved, moved_children,
                                                           this->get_max_entries());
    return insert_result(self, sibling);
  }
  return insert_result(self, page_ptr());
}

// A key bound for the full leaf d while the next leaf has room: the leaf's
// last entry moves over to the next leaf first (or the key itself goes there,
// when it lies past that entry), so that keys arriving a little out of order
// (the ids of one save) fill the leaves instead of splitting them in halves
// that nothing fills later. Returns the child that takes the key.
template <typename K, typename V>
unsigned int bt_nonleaf_page<K, V>::make_room_for(unsigned int d, const K& key, bool rightmost) {
  if (this->get_level() != 1 || d + 1 >= m_entries.size()) return d;
  // A key the leaf holds is overwritten there: no split.
  if (m_children[d]->num_values() < m_children[d]->get_max_entries() || m_children[d]->find(key)) return d;
  const bt_page<K, V>& next = *get_child_page(d + 1);
  if (next.num_values() >= next.get_max_entries()) return d;
  const bt_leaf_page<K, V>& full = static_cast<const bt_leaf_page<K, V>&>(*m_children[d]);
  const unsigned int last = full.num_values() - 1;
  if (full.get_key(last) < key) return d + 1;
  if (last == 0) return d;
  const K moved_key = full.get_key(last);
  const V moved_value = full.get_value(last);
  set_child(d, m_children[d]->remove(moved_key));
  set_child(d + 1, m_children[d + 1]->insert_at(moved_key, moved_value, rightmost && d + 2 == m_entries.size()).first);
  return d;
}

// A child left less than half full joins a neighbour when the two fit in one
// page, so that removals (a commit frees the blocks of every replaced
// version) leave no trail of nearly empty pages: of two neighbours, at least
// one is more than half full. The page that joins leaves the tree.
template <typename K, typename V>
void bt_nonleaf_page<K, V>::merge_if_underfull(unsigned int pos) {
  const std::size_t max = m_children[pos]->get_max_entries();
  if (m_children[pos]->num_values() * 4 >= max * 3) return;
  unsigned int left = pos;
  if (pos + 1 < m_entries.size() && m_children[pos]->num_values() + get_child_page(pos + 1)->num_values() <= max) {
    left = pos;
  } else if (pos > 0 && get_child_page(pos - 1)->num_values() + m_children[pos]->num_values() <= max) {
    left = pos - 1;
  } else {
    return;
  }
  set_child(left, m_children[left]->absorb(*m_children[left + 1]));
  m_entries.erase(m_entries.begin() + left + 1);
  m_children.erase(m_children.begin() + left + 1);
}

template <typename K, typename V>
typename bt_nonleaf_page<K, V>::page_ptr bt_nonleaf_page<K, V>::absorb(bt_page<K, V>& right) {
  boost::shared_ptr<bt_nonleaf_page> self = this->shared_from_this();
  if (self.use_count() >= 3) {
    page_ptr copy = this->copy_replacing_this();
    return copy->absorb(right);
  }
  this->touch();
  const bt_nonleaf_page& other = static_cast<const bt_nonleaf_page&>(right);
  m_entries.insert(m_entries.end(), other.m_entries.begin(), other.m_entries.end());
  m_children.insert(m_children.end(), other.m_children.begin(), other.m_children.end());
  this->add_left_places(right.take_places_leaving());
  return self;
}

// The child's change comes first, so a missing key leaves this page untouched.
template <typename K, typename V>
typename bt_nonleaf_page<K, V>::page_ptr bt_nonleaf_page<K, V>::modify(const K& key, const V& value) {
  boost::shared_ptr<bt_nonleaf_page> self = this->shared_from_this();
  if (self.use_count() >= 3) {
    page_ptr copy = this->copy_replacing_this();
    return copy->modify(key, value);
  }
  const int c = this->binary_search(key);
  if (c < 0) throw key_not_found<K>(key);
  const unsigned int pos = static_cast<unsigned int>(c);
  get_child_page(pos);
  const page_ptr changed = m_children[pos]->modify(key, value);
  this->touch();
  set_child(pos, changed);
  return self;
}

template <typename K, typename V>
typename bt_nonleaf_page<K, V>::page_ptr bt_nonleaf_page<K, V>::remove(const K& key) {
  boost::shared_ptr<bt_nonleaf_page> self = this->shared_from_this();
  if (self.use_count() >= 3) {
    page_ptr copy = this->copy_replacing_this();
    return copy->remove(key);
  }
  const int c = this->binary_search(key);
  if (c < 0) throw key_not_found<K>(key);
  const unsigned int pos = static_cast<unsigned int>(c);
  get_child_page(pos);
  const page_ptr changed = m_children[pos]->remove(key);
  this->touch();
  if (changed) {
    set_child(pos, changed);
    merge_if_underfull(pos);
    return self;
  }
  // The emptied child leaves the tree, and with it its place.
  this->add_left_places(m_children[pos]->take_places_leaving());
  m_entries.erase(m_entries.begin() + pos);
  m_children.erase(m_children.begin() + pos);
  if (m_entries.empty()) return page_ptr();
  return self;
}

// ---- leaf ----

template <typename K, typename V>
bt_leaf_page<K, V>::bt_leaf_page(const boost::shared_ptr<db_context>& db, const BREF& ref,
                                 const std::vector<entry_type>& entries, std::size_t max_entries)
    : bt_page<K, V>(db, ref, 0, max_entries), m_entries(entries) {}

template <typename K, typename V>
typename bt_leaf_page<K, V>::page_ptr bt_leaf_page<K, V>::clone() const {
  boost::shared_ptr<bt_leaf_page> copy =
      boost::make_shared<bt_leaf_page>(this->get_db(), BREF{0, 0}, m_entries, this->get_max_entries());
  copy->touch();
  return copy;
}

template <typename K, typename V>
typename bt_leaf_page<K, V>::insert_result bt_leaf_page<K, V>::insert(const K& key, const V& value) {
  return insert_at(key, value, true);
}

template <typename K, typename V>
typename bt_leaf_page<K, V>::insert_result bt_leaf_page<K, V>::insert_at(const K& key, const V& value,
                                                                         bool rightmost) {
  boost::shared_ptr<bt_leaf_page> self = this->shared_from_this();
  if (self.use_count() >= 3) {
    page_ptr copy = this->copy_replacing_this();
    return copy->insert_at(key, value, rightmost);
  }
  this->touch();
  const int i = this->binary_search(key);
  if (i >= 0 && m_entries[static_cast<unsigned int>(i)].first == key) {
    m_entries[static_cast<unsigned int>(i)].second = value;
    return insert_result(self, page_ptr());
  }
  const std::size_t at = static_cast<std::size_t>(i + 1);
  m_entries.insert(m_entries.begin() + at, entry_type(key, value));
  if (m_entries.size() > this->get_max_entries()) {
    const std::size_t from = split_point(m_entries.size(), at, rightmost);
    boost::shared_ptr<bt_leaf_page> sibling = boost::make_shared<bt_leaf_page>(
        this->get_db(), BREF{0, 0}, std::vector<entry_type>(m_entries.begin() + from, m_entries.end()),
        this->get_max_entries());
    sibling->touch();
    m_entries.erase(m_entries.begin() + from, m_entries.end());
    return insert_result(self, sibling);
  }
  return insert_result(self, page_ptr());
}

template <typename K, typename V>
typename bt_leaf_page<K, V>::page_ptr bt_leaf_page<K, V>::modify(const K& key, const V& value) {
  boost::shared_ptr<bt_leaf_page> self = this->shared_from_this();
  if (self.use_count() >= 3) {
    page_ptr copy = this->copy_replacing_this();
    return copy->modify(key, value);
  }
  const int c = this->binary_search(key);
  if (c < 0 || !(m_entries[static_cast<unsigned int>(c)].first == key)) throw key_not_found<K>(key);
  this->touch();
  m_entries[static_cast<unsigned int>(c)].second = value;
  return self;
}

template <typename K, typename V>
typename bt_leaf_page<K, V>::page_ptr bt_leaf_page<K, V>::absorb(bt_page<K, V>& right) {
  boost::shared_ptr<bt_leaf_page> self = this->shared_from_this();
  if (self.use_count() >= 3) {
    page_ptr copy = this->copy_replacing_this();
    return copy->absorb(right);
  }
  this->touch();
  const bt_leaf_page& other = static_cast<const bt_leaf_page&>(right);
  m_entries.insert(m_entries.end(), other.m_entries.begin(), other.m_entries.end());
  this->add_left_places(right.take_places_leaving());
  return self;
}

template <typename K, typename V>
typename bt_leaf_page<K, V>::page_ptr bt_leaf_page<K, V>::remove(const K& key) {
  boost::shared_ptr<bt_leaf_page> self = this->shared_from_this();
  if (self.use_count() >= 3) {
    page_ptr copy = this->copy_replacing_this();
    return copy->remove(key);
  }
  const int c = this->binary_search(key);
  if (c < 0 || !(m_entries[static_cast<unsigned int>(c)].first == key)) throw key_not_found<K>(key);
  this->touch();
  m_entries.erase(m_entries.begin() + c);
  if (m_entries.empty()) return page_ptr();
  return self;
}

template class bt_nonleaf_page<unsigned int, NBTLEAFENTRY_INFO>;
template class bt_nonleaf_page<unsigned long long, BBTLEAFENTRY_INFO>;
template class bt_leaf_page<unsigned int, NBTLEAFENTRY_INFO>;
template class bt_leaf_page<unsigned long long, BBTLEAFENTRY_INFO>;

}  // namespace pstlib
