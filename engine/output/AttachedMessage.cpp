/*
 * Creates a message nested in another one as an attachment and returns it for the caller to fill.
 * The nodes nest as parent, attachment, embedded message and recipient table, while a row of the
 * parent's attachment table repeats the attachment's method, rendering position and size. The
 * first properties are set before the embedded message is measured, because its size goes into the
 * attachment. The parent is not saved here.
 */
#include "engine/output/AttachedMessage.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "engine/output/AttachmentTable.h"
#include "engine/output/MessageProperties.h"
#include "pst/ltp/property_bag.h"
#include "pst/messaging/folder.h"
#include "pst/messaging/inline_props.h"
#include "pst/messaging/message.h"
#include "pst/ndb/db_context.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/node.h"

namespace TobrinxMIMEEngineCommon {

namespace {

const wchar_t kAttachedMessageClass[] = L"IPM.Note";
const int kSearchKeyRandCalls = 8;  // two bytes of each, 16 in all

// Takes the low two bytes of each value, lower one first: 0x1234 adds 0x34, then 0x12. The bytes
// follow the process-wide state of rand().
std::vector<unsigned char> RandomSearchKey() {
  std::vector<unsigned char> key;
  for (int i = 0; i < kSearchKeyRandCalls; ++i) {
    const int value = std::rand();
    key.push_back(static_cast<unsigned char>(value & 0xFF));
    key.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
  }
  return key;
}

// Lowest byte first whatever the machine's byte order.
void AppendUint32(std::vector<unsigned char>& bytes, unsigned int value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(value >> shift));
}

// The attachment row's cells of an attached message are written whatever the
// table's columns: the template's attachment table has all three.
void WriteLong(pstlib::property_bag& bag, pstlib::table_impl& table, unsigned int row, unsigned int tag,
               unsigned int value) {
  pstlib::write_long_prop(bag, tag, value);
  table.set_cell_value(row, tag, value);
}

}  // namespace

boost::shared_ptr<pstlib::message> CreateAttachedMessage(pstlib::message& parent) {
  const boost::shared_ptr<pstlib::table_impl> table = EnsureAttachmentTable(parent);
  pstlib::node& owner = parent.get_node();
  const pstlib::shared_db_ptr db = owner->get_db();

  const unsigned int nid = db->alloc_nid(pstlib::nid_type_attachment);
  pstlib::property_bag attachment(owner->create_subnode(nid));
  // The row id is the attachment's NID, which ties the row to its subnode.
  const unsigned int row = table->add_row(nid);
  WriteLong(attachment, *table, row, pstlib::tag_attach_method, tags::kAttachEmbeddedMessage);
  WriteLong(attachment, *table, row, pstlib::tag_rendering_position, tags::kNotRendered);

  pstlib::node embeddedNode = attachment.get_node()->create_subnode(db->alloc_nid(pstlib::nid_type_normal_message));
  pstlib::node recipients = embeddedNode->create_subnode(kRecipientTableNid);
  // The same NID, looked up in the database rather than under the message, gives the template
  // table. Its blocks are in place before make_message wraps the node.
  pstlib::node recipientTemplate = db->lookup_node(kRecipientTableNid);
  recipients->take_blocks(*recipientTemplate);
  embeddedNode->save_subnode(*recipients);

  // No folder is passed: the message is reached through its attachment.
  const boost::shared_ptr<pstlib::message> embedded =
      pstlib::make_message(embeddedNode, boost::shared_ptr<pstlib::folder>());
  parent.attached_messages().push_back(pstlib::message::attached_message(nid, embedded));

  const std::wstring messageClass = kAttachedMessageClass;
  // One reading of the clock, so that creation and modification times start out equal.
  const long long now = static_cast<long long>(std::time(nullptr));
  const unsigned int noFlags = 0;
  const std::vector<unsigned char> searchKey = RandomSearchKey();
  const unsigned int noSize = 0;
  embedded->set_prop(pstlib::tag_message_class, &messageClass);
  embedded->set_prop(pstlib::tag_last_modification_time, &now);
  embedded->set_prop(pstlib::tag_creation_time, &now);
  embedded->set_prop(pstlib::tag_message_flags, &noFlags);
  embedded->set_prop(pstlib::tag_search_key, &searchKey);
  embedded->set_prop(pstlib::tag_message_size, &noSize);

  // Provisional: the parent's save writes both again once the attached
  // message is complete.
  pstlib::node& embeddedSaved = embedded->get_node();
  const unsigned int embeddedSize = static_cast<unsigned int>(embeddedSaved->total_size());
  std::vector<unsigned char> dataObject;
  // Eight bytes, the NID and then the size: 0x200024 and 300 give 24 00 20 00 2C 01 00 00.
  AppendUint32(dataObject, embeddedSaved->get_id());
  AppendUint32(dataObject, embeddedSize);
  attachment.write_prop_bytes(pstlib::tag_attach_data_object, dataObject);
  attachment.get_node()->save_subnode(*embeddedSaved);

  MarkHasAttachments(parent);

  // The first write makes the estimate count this property's own 4 bytes.
  pstlib::write_long_prop(attachment, pstlib::tag_attach_size, 0);
  // The attachment's own estimate plus the embedded message, so 500 and 1200 give 1700.
  WriteLong(attachment, *table, row, pstlib::tag_attach_size,
            static_cast<unsigned int>(attachment.estimate_size()) + embeddedSize);

  // Inner node first, then the attachment that contains it.
  embedded->save();
  attachment.get_node()->save();
  return embedded;
}

}  // namespace TobrinxMIMEEngineCommon
