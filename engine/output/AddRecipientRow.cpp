/*
 * Describes one recipient by filling a new row of the message's recipient table. The entry id is
 * built from the same name, address type and address as the other cells, so the row agrees with
 * itself.
 */
#include "engine/output/AddRecipientRow.h"

#include <boost/shared_ptr.hpp>

#include "engine/output/MessageProperties.h"
#include "engine/output/OneOffEntryId.h"
#include "pst/messaging/message.h"
#include "pst/util/charset_conversions.h"

namespace TobrinxMIMEEngineCommon {

void AddRecipientRow(pstlib::message* message, const std::wstring& displayName, int recipientType,
                     const std::wstring& address, const std::wstring& addressType) {
  const boost::shared_ptr<pstlib::table_impl> recipients = message->get_recipient_table();
  // Read before the row is added: a table of two rows gives the new one id 3. The cells below are
  // addressed by what add_row returns, not by this id.
  const unsigned int rowId = static_cast<unsigned int>(recipients->size()) + 1;
  const unsigned int row = recipients->add_row(rowId);

  recipients->set_cell_bytes(row, pstlib::tag_display_name, pstlib::wstring_to_bytes(displayName));
  recipients->set_cell_value(row, pstlib::tag_recipient_type, static_cast<unsigned int>(recipientType));
  // Only this column is checked for; the other cells rely on the table having theirs.
  if (!recipients->has_column(pstlib::tag_smtp_address)) recipients->add_column(pstlib::tag_smtp_address);
  recipients->set_cell_bytes(row, pstlib::tag_smtp_address, pstlib::wstring_to_bytes(address));
  recipients->set_cell_bytes(row, pstlib::tag_email_address, pstlib::wstring_to_bytes(address));
  recipients->set_cell_bytes(row, pstlib::tag_address_type, pstlib::wstring_to_bytes(addressType));
  recipients->set_cell_bytes(row, pstlib::tag_entry_id, MakeOneOffEntryId(displayName, addressType, address));
}

}  // namespace TobrinxMIMEEngineCommon
