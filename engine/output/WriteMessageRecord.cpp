/*
 * Replays a recorded message into a PST message. One visitor, bound to the target message, is
 * applied to each step, and the step's type picks the overload that writes it. An attached message
 * recurses with its own record and target, so nesting in the record becomes nesting in the PST.
 */
#include "engine/output/WriteMessageRecord.h"

#include <variant>

#include "engine/output/AddAttachment.h"
#include "engine/output/AddRecipientRow.h"
#include "engine/output/AttachedMessage.h"
#include "engine/output/MessageRecord.h"
#include "pst/messaging/message.h"

namespace TobrinxMIMEEngineCommon {
namespace {

struct WriteStep {
  const boost::shared_ptr<pstlib::message>& message;

  void operator()(const RecordedProperty& property) const {
    std::visit([&](const auto& value) { SetProp(property.tag, value); }, property.value);
  }
  template <typename Value>
  void SetProp(unsigned int tag, const Value& value) const {
    message->set_prop(tag, &value);
  }
  // Overload resolution prefers this non-template to the template above, so UTF-16 text goes in as
  // its code units and not as the address of the wrapper.
  void SetProp(unsigned int tag, const RecordedUtf16le& text) const { message->set_prop_utf16le(tag, text.units); }
  void operator()(const RecordedRecipient& row) const {
    AddRecipientRow(message.get(), row.displayName, row.recipientType, row.address, row.addressType);
  }
  void operator()(const RecordedAttachment& a) const {
    AddAttachment(message.get(), a.fileName, a.contentLocation, a.contentId, a.longFileName, a.displayName,
                  a.mimeType, a.data, a.extension);
  }
  void operator()(const RecordedAttachedMessage& attached) const {
    const boost::shared_ptr<pstlib::message> made = CreateAttachedMessage(*message);
    // A step without a record still yields an attached message, saved with nothing written into
    // it.
    if (attached.message) WriteMessageRecord(*attached.message, made);
    made->save();
  }
};

}  // namespace

void WriteMessageRecord(const MessageRecord& record, const boost::shared_ptr<pstlib::message>& message) {
  const WriteStep write{message};
  // The message is saved after its steps (also when they fail): its
  // property index is written once then.
  message->defer_property_index();
  for (const MessageRecord::Step& step : record.Steps()) std::visit(write, step);
  // Comes last, so the steps recorded before the failure are already in the message when the
  // caller gets the exception.
  if (record.Failure()) std::rethrow_exception(record.Failure());
}

}  // namespace TobrinxMIMEEngineCommon
