#pragma once

// An attachment of a message ([MS-PST] 2.4.6) is a subnode of the message's
// node with a NID of type 5 holding its property context, and a row of the
// message's attachment table (subnode 0x671) whose row id is that NID.

#include <boost/shared_ptr.hpp>

#include "pst/ltp/table.h"

namespace pstlib {
class message;
}  // namespace pstlib

namespace TobrinxMIMEEngineCommon {

// NIDs of the store's template tables that new messages copy.
const unsigned int kAttachmentTableNid = 0x671;
const unsigned int kRecipientTableNid = 0x692;

// The message's attachment table, made from the store's template table 0x671
// when the message has none; a table that is there is used unchanged.
boost::shared_ptr<pstlib::table_impl> EnsureAttachmentTable(pstlib::message& message);

// PidTagHasAttachments true and mfHasAttach added to PidTagMessageFlags.
void MarkHasAttachments(pstlib::message& message);

}  // namespace TobrinxMIMEEngineCommon
