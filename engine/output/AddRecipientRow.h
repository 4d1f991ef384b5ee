#pragma once

#include <string>

namespace pstlib {
class message;
}  // namespace pstlib

namespace TobrinxMIMEEngineCommon {

// Recipient types of PidTagRecipientType.
const int kRecipientTo = 1;
const int kRecipientCc = 2;
const int kRecipientBcc = 3;

// Appends one row to the message's recipient table (row id: the row count
// before the call plus 1) holding, in this order, the display name, the
// recipient type, the SMTP address (the column added when the table lacks
// it), the e-mail address, the address type and the one-off entry id of the
// three. A recipient exists only as this row.
void AddRecipientRow(pstlib::message* message, const std::wstring& displayName, int recipientType,
                     const std::wstring& address, const std::wstring& addressType);

}  // namespace TobrinxMIMEEngineCommon
