#include "engine/output/AddAttachment.h"

#include <boost/shared_ptr.hpp>

#include "engine/output/AttachmentTable.h"
#include "engine/output/MessageProperties.h"
#include "pst/ltp/property_bag.h"
#include "pst/messaging/inline_props.h"
#include "pst/messaging/message.h"
#include "pst/ndb/db_context.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/node.h"
#include "pst/ndb/subnode_block.h"
#include "pst/util/charset_conversions.h"

namespace TobrinxMIMEEngineCommon {

namespace {

// PidTagAttachSize counts the data, two bytes a character of every string
// written, and this much more.
const unsigned long long kAttachSizeOverhead = 12;

// One attachment's property context and table row, written together.
class AttachmentWriter {
 public:
  AttachmentWriter(pstlib::property_bag& bag, pstlib::table_impl& table, unsigned int row)
      : bag_(bag), table_(table), row_(row) {}

  // Returns the characters written (none for an empty text).
  size_t WriteString(unsigned int tag, const std::wstring& text) {
    if (text.empty()) return 0;
    bag_.write_prop_wstring(tag, text);
    if (table_.has_column(tag)) table_.set_cell_bytes(row_, tag, pstlib::wstring_to_bytes(text));
    return text.size();
  }

  void WriteLong(unsigned int tag, unsigned int value) {
    pstlib::write_long_prop(bag_, tag, value);
    if (table_.has_column(tag)) table_.set_cell_value(row_, tag, value);
  }

 private:
  pstlib::property_bag& bag_;
  pstlib::table_impl& table_;
  unsigned int row_;
};

}  // namespace

void AddAttachment(pstlib::message* message, const std::wstring& fileName, const std::wstring& contentLocation,
                   const std::wstring& contentId, const std::wstring& longFileName, const std::wstring& displayName,
                   const std::wstring& mimeType, const std::vector<unsigned char>& data,
                   const std::wstring& extension) {
  const boost::shared_ptr<pstlib::table_impl> table = EnsureAttachmentTable(*message);
  pstlib::node& owner = message->get_node();
  const unsigned int renderingPosition = owner->ensure_subnode_block().num_values();

  const unsigned int nid = owner->get_db()->alloc_nid(pstlib::nid_type_attachment);
  pstlib::property_bag bag(owner->create_subnode(nid));
  const unsigned int row = table->add_row(nid);
  AttachmentWriter writer(bag, *table, row);

  unsigned long long size = data.size();
  size += 2 * writer.WriteString(pstlib::tag_attach_filename, fileName);
  size += 2 * writer.WriteString(pstlib::tag_attach_content_id, contentId);
  size += 2 * writer.WriteString(pstlib::tag_attach_content_location, contentLocation);
  size += 2 * writer.WriteString(pstlib::tag_attach_long_filename, longFileName);
  size += 2 * writer.WriteString(pstlib::tag_display_name, displayName);
  size += 2 * writer.WriteString(pstlib::tag_attach_mime_tag, mimeType);
  size += 2 * writer.WriteString(pstlib::tag_attach_extension, extension);
  writer.WriteLong(pstlib::tag_attach_method, tags::kAttachByValue);
  writer.WriteLong(pstlib::tag_rendering_position, renderingPosition);
  writer.WriteLong(pstlib::tag_attach_size, static_cast<unsigned int>(size + kAttachSizeOverhead));

  // Up to 3579 bytes the data is a heap item; above, the bag moves it into a
  // subnode of NID type 0x1F of the attachment and keeps that NID as its HNID.
  // Empty data is still written, as an empty heap item: readers take an
  // attachment by value without PidTagAttachDataBinary for a broken one.
  bag.write_prop_bytes(pstlib::tag_attach_data_binary, data);

  owner->save_subnode(*bag.get_node());
  MarkHasAttachments(*message);
}

}  // namespace TobrinxMIMEEngineCommon
