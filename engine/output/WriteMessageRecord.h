#pragma once

#include <boost/shared_ptr.hpp>

namespace pstlib {
class message;
}  // namespace pstlib

namespace TobrinxMIMEEngineCommon {

class MessageRecord;

// Writes a converted message's record into the PST message, step by step in
// the recorded order: properties through pstlib::message::set_prop, rows
// through AddRecipientRow, attachments through AddAttachment, attached
// messages through CreateAttachedMessage (each filled from its own record,
// then saved). Throws the record's failure at its place, after the steps
// before it; failures of the PST layer leave at once. The writer thread's
// part of a conversion.
void WriteMessageRecord(const MessageRecord& record, const boost::shared_ptr<pstlib::message>& message);

}  // namespace TobrinxMIMEEngineCommon
