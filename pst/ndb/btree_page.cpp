#include "pst/ndb/btree_page.h"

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
  boost::shared_ptr<bt_nonleaf_page> self = this->shared_from_this();
  if (self.use_count() >= 3) {
    page_ptr copy = clone();
    return copy->insert(key, value);
  }
  this->touch();
  int found = this->binary_search(key);
  // A key below every key goes to the first child, whose key then becomes it.
  const unsigned int d = found < 0 ? 0 : static_cast<unsigned int>(found);
  get_child_page(d);
  const insert_result changed = m_children[d]->insert(key, value);
  set_child(d, changed.first);
  if (changed.second) {
    m_entries.insert(m_entries.begin() + d + 1, entry_type{changed.second->get_key(0), changed.second->get_bref()});
    m_children.insert(m_children.begin() + d + 1, changed.second);
  }
  if (m_entries.size() > this->get_max_entries()) {
    std::vector<entry_type> moved(1, m_entries.back());
    std::vector<page_ptr> moved_children(1, m_children.back());
    m_entries.pop_back();
    m_children.pop_back();
    page_ptr sibling = boost::make_shared<bt_nonleaf_page>(this->get_db(), this->get_level(), moved, moved_children,
                                                           this->get_max_entries());
    return insert_result(self, sibling);
  }
  return insert_result(self, page_ptr());
}

// The child's change comes first, so a missing key leaves this page untouched.
template <typename K, typename V>
typename bt_nonleaf_page<K, V>::page_ptr bt_nonleaf_page<K, V>::modify(const K& key, const V& value) {
  boost::shared_ptr<bt_nonleaf_page> self = this->shared_from_this();
  if (self.use_count() >= 3) {
    page_ptr copy = clone();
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
    page_ptr copy = clone();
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
    return self;
  }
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
  boost::shared_ptr<bt_leaf_page> self = this->shared_from_this();
  if (self.use_count() >= 3) {
    page_ptr copy = clone();
    return copy->insert(key, value);
  }
  this->touch();
  const int i = this->binary_search(key);
  if (i >= 0 && m_entries[static_cast<unsigned int>(i)].first == key) {
    m_entries[static_cast<unsigned int>(i)].second = value;
    return insert_result(self, page_ptr());
  }
  m_entries.insert(m_entries.begin() + (i + 1), entry_type(key, value));
  if (m_entries.size() > this->get_max_entries()) {
    boost::shared_ptr<bt_leaf_page> sibling = boost::make_shared<bt_leaf_page>(
        this->get_db(), BREF{0, 0}, std::vector<entry_type>(1, m_entries.back()), this->get_max_entries());
    sibling->touch();
    m_entries.pop_back();
    return insert_result(self, sibling);
  }
  return insert_result(self, page_ptr());
}

template <typename K, typename V>
typename bt_leaf_page<K, V>::page_ptr bt_leaf_page<K, V>::modify(const K& key, const V& value) {
  boost::shared_ptr<bt_leaf_page> self = this->shared_from_this();
  if (self.use_count() >= 3) {
    page_ptr copy = clone();
    return copy->modify(key, value);
  }
  const int c = this->binary_search(key);
  if (c < 0 || !(m_entries[static_cast<unsigned int>(c)].first == key)) throw key_not_found<K>(key);
  this->touch();
  m_entries[static_cast<unsigned int>(c)].second = value;
  return self;
}

template <typename K, typename V>
typename bt_leaf_page<K, V>::page_ptr bt_leaf_page<K, V>::remove(const K& key) {
  boost::shared_ptr<bt_leaf_page> self = this->shared_from_this();
  if (self.use_count() >= 3) {
    page_ptr copy = clone();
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
