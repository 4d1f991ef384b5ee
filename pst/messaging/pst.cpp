#include "pst/messaging/pst.h"

#include "pst/ndb/node.h"

namespace pstlib {

namespace {

const unsigned int nid_message_store = 0x21;

}  // namespace

const boost::shared_ptr<property_bag>& pst::get_store_bag() {
  if (!m_store_bag) m_store_bag.reset(new property_bag(m_db->lookup_node(nid_message_store)));
  return m_store_bag;
}

void pst::commit() {
  if (m_store_bag) m_store_bag->get_node()->save();
  m_db->commit(true);
}

}  // namespace pstlib
