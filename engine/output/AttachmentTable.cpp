#include "engine/output/AttachmentTable.h"

#include "engine/output/MessageProperties.h"
#include "pst/messaging/message.h"
#include "pst/ndb/db_context.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/node.h"

namespace TobrinxMIMEEngineCommon {

boost::shared_ptr<pstlib::table_impl> EnsureAttachmentTable(pstlib::message& message) {
  try {
    // A table that is there, even without rows, is kept: its subnode cannot
    // be made a second time, and taking new blocks into it would leave the
    // old ones counted in the BBT.
    return message.get_attachment_table();
  } catch (const pstlib::key_not_found<unsigned int>&) {
  }
  pstlib::node& owner = message.get_node();
  pstlib::node table = owner->create_subnode(kAttachmentTableNid);
  pstlib::node source = owner->get_db()->lookup_node(kAttachmentTableNid);
  table->take_blocks(*source);
  const boost::shared_ptr<pstlib::table_impl> made = pstlib::open_table(table);
  message.set_attachment_table(made);
  return made;
}

void MarkHasAttachments(pstlib::message& message) {
  const unsigned char yes = 1;
  message.set_prop(pstlib::tag_has_attachments, &yes);
  const unsigned int flags =
      message.get_property_bag()->get_value_4(pstlib::tag_message_flags) | pstlib::message_flag_has_attach;
  message.set_prop(pstlib::tag_message_flags, &flags);
}

}  // namespace TobrinxMIMEEngineCommon
