/*
 * Fills a record with the envelope of an email: texts, dates, priority, flags, identities,
 * reply-to lists, recipient rows and display lists. The helpers share no state except the record
 * they write to. Text from the email goes through KitTextToWide, and names with addresses then go
 * through NormalizeNameAndAddress before they are stored or packed into an entry id. Absent fields
 * either leave their properties unset or, for priority, importance and flags, give a default.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>

#include "engine/output/AddRecipientRow.h"
#include "engine/output/CkEmailToPSTMessageConverter.h"
#include "engine/output/FlatEntryList.h"
#include "engine/output/KitText.h"
#include "engine/output/MessageProperties.h"
#include "engine/output/MessageRecord.h"
#include "engine/output/NormalizeNameAndAddress.h"
#include "engine/output/OneOffEntryId.h"
#include "engine/sources/ParseMailbox.h"
#include "engine/sources/SplitAddressList.h"
#include "platform/mime/email.h"
#include "pst/messaging/property_tags.h"

namespace TobrinxMIMEEngineCommon {

namespace {

const wchar_t kSmtp[] = L"SMTP";
// The two scales differ: normal is 0 for priority but 1 for importance, so the constants cannot
// stand in for each other.
const int kPriorityUrgent = 1, kPriorityNormal = 0, kPriorityNonUrgent = -1;
const int kImportanceHigh = 2, kImportanceNormal = 1, kImportanceLow = 0;
const int kHexBase = 16;

// One identity as the message stores it: name, address and their entry id.
struct Identity {
  std::wstring name;
  std::wstring address;
  std::vector<unsigned char> entryId;
};

// Takes its strings by value because NormalizeNameAndAddress changes them in place.
Identity MakeIdentity(std::wstring name, std::wstring address) {
  NormalizeNameAndAddress(name, address);
  Identity identity;
  // Built after normalizing, so the entry id holds the same name and address as the separate
  // properties, and before the moves below, which give the strings away.
  identity.entryId = MakeOneOffEntryId(name, kSmtp, address);
  identity.name = std::move(name);
  identity.address = std::move(address);
  return identity;
}

// The four tags select which identity is written, sent-representing or sender. The address type is
// the same kSmtp that MakeIdentity puts in the entry id.
void WriteIdentity(MessageRecord& message, const Identity& identity, unsigned int entryIdTag,
                   unsigned int nameTag, unsigned int addressTypeTag, unsigned int addressTag) {
  message.SetBinary(entryIdTag, identity.entryId);
  message.SetUnicode(nameTag, identity.name);
  message.SetUnicode(addressTypeTag, kSmtp);
  message.SetUnicode(addressTag, identity.address);
}

void SetText(MessageRecord& message, unsigned int tag, const std::string& utf8) {
  message.SetUnicode(tag, KitTextToWide(utf8));
}

void CopyFieldIfPresent(const platform::mime::Email& email, MessageRecord& message, const char* field,
                        unsigned int tag) {
  std::string value;
  // A field that is not found leaves the property unset instead of setting it to an empty text.
  if (email.GetHeaderField(field, value)) SetText(message, tag, value);
}

// The field's value, empty when it is absent.
std::string FieldValue(const platform::mime::Email& email, const char* field) {
  std::string value;
  email.GetHeaderField(field, value);
  return value;
}

// A date that cannot be read writes nothing: the fresh date object's value,
// the Unix epoch, would show as a message of 1970.
void WriteDates(const platform::mime::Email& email, MessageRecord& message) {
  std::string text;
  platform::mime::DateTime date;
  // The Date field supplies all three times; the delivery time is only a first value, which a
  // readable Delivery-Date overrides below.
  if (email.GetHeaderField("Date", text) && date.SetFromRfc822(text)) {
    const long long seconds = date.GetAsUnixTime();
    message.SetTime(pstlib::tag_client_submit_time, seconds);
    message.SetTime(pstlib::tag_last_modification_time, seconds);
    message.SetTime(pstlib::tag_message_delivery_time, seconds);
  }
  // A separate object, so nothing read from Date can pass for a delivery time. This block also
  // works when Date is absent or unreadable.
  platform::mime::DateTime delivery;
  if (email.GetHeaderField("Delivery-Date", text) && delivery.SetFromRfc822(text)) {
    message.SetTime(pstlib::tag_message_delivery_time, delivery.GetAsUnixTime());
  }
}

void WritePriorityAndImportance(const platform::mime::Email& email, MessageRecord& message) {
  const std::string priorityText = FieldValue(email, "Priority");
  int priority = kPriorityNormal;
  // The comparison ignores case, so "Urgent" gives 1; an absent or unknown value stays at 0,
  // normal.
  if (boost::algorithm::iequals(priorityText, "urgent"))
    priority = kPriorityUrgent;
  else if (boost::algorithm::iequals(priorityText, "non-urgent"))
    priority = kPriorityNonUrgent;
  // The property is stored as 32 unsigned bits, so non-urgent, -1, goes in as 0xFFFFFFFF.
  message.SetLong(pstlib::tag_priority, static_cast<unsigned int>(priority));

  const std::string importanceText = FieldValue(email, "Importance");
  int importance = kImportanceNormal;
  // "HIGH" gives 2 and "low" 0; an absent field or other text stays at 1.
  if (boost::algorithm::iequals(importanceText, "high"))
    importance = kImportanceHigh;
  else if (boost::algorithm::iequals(importanceText, "low"))
    importance = kImportanceLow;
  message.SetLong(pstlib::tag_importance, static_cast<unsigned int>(importance));
}

// Only the read bit of a Mozilla status reaches the flags, which it replaces.
void WriteMessageFlags(const platform::mime::Email& email, MessageRecord& message) {
  unsigned int flags = 0;
  std::string status;
  // The status is hexadecimal text: "0011" parses to 0x11, and the mask then drops all but the
  // read bit. Text without hex digits parses to 0, which is unread.
  if (email.GetHeaderField("X-Mozilla-Status", status))
    flags = static_cast<unsigned int>(std::strtol(status.c_str(), nullptr, kHexBase)) & pstlib::message_flag_read;
  // Set even without the status field, as 0. MarkHasAttachments reads this property and adds its
  // own bit, so writing these flags after it would lose that bit.
  message.SetLong(pstlib::tag_message_flags, flags);
}

// Blank text gives an empty string. For " \tAnn " the first kept index is 2 and the last 4, so the
// length is 4 - 2 + 1 = 3.
std::string TrimSpacesAndTabs(const std::string& text) {
  const std::string::size_type first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The sent-representing identity from From, and the sender identity from the
// first address of Sender, else the same as the sent-representing one.
void WriteIdentities(const platform::mime::Email& email, MessageRecord& message) {
  // Trimmed before the test below, so a From of blanks alone counts as no From.
  const std::string fromName = TrimSpacesAndTabs(email.From().name);
  const std::string fromAddress = TrimSpacesAndTabs(email.From().address);
  // A name or an address alone is enough for an identity. With neither, the sent-representing
  // properties stay unset.
  const bool hasFrom = !fromName.empty() || !fromAddress.empty();
  Identity from;
  if (hasFrom) {
    from = MakeIdentity(KitTextToWide(fromName), KitTextToWide(fromAddress));
    WriteIdentity(message, from, pstlib::tag_sent_representing_entry_id, pstlib::tag_sent_representing_name,
                  pstlib::tag_sent_representing_address_type, pstlib::tag_sent_representing_email_address);
  }

  std::string senderField;
  if (email.GetHeaderField("Sender", senderField)) {
    std::vector<std::wstring> pieces;
    SplitAddressList(KitTextToWide(senderField), pieces);
    // Only the first address of Sender is used. If it is empty, control falls through to the From
    // identity below, even when later pieces hold an address.
    if (!pieces.empty() && !pieces.front().empty()) {
      std::wstring name, address;
      ParseMailbox(pieces.front(), name, address);
      WriteIdentity(message, MakeIdentity(name, address), pstlib::tag_sender_entry_id, pstlib::tag_sender_name,
                    pstlib::tag_sender_address_type, pstlib::tag_sender_email_address);
      // Leaves before the fallback, which would write the same four sender tags again from From.
      return;
    }
  }
  // Without a usable Sender or From, the sender properties stay unset.
  if (hasFrom)
    WriteIdentity(message, from, pstlib::tag_sender_entry_id, pstlib::tag_sender_name, pstlib::tag_sender_address_type,
                  pstlib::tag_sender_email_address);
}

void WriteReplyTo(const platform::mime::Email& email, MessageRecord& message) {
  std::string field;
  if (!email.GetHeaderField("Reply-To", field)) return;
  std::vector<std::wstring> pieces;
  SplitAddressList(KitTextToWide(field), pieces);
  std::wstring names, addresses;
  std::vector<std::vector<unsigned char>> entryIds;
  for (const std::wstring& piece : pieces) {
    std::wstring name, address;
    ParseMailbox(piece, name, address);
    const Identity identity = MakeIdentity(name, address);
    // Tests entryIds and not names, because a first name may be empty and still needs its
    // separator. Separators stand only between entries: two give "A;B", while AddRecipients would
    // give "A;B;".
    if (!entryIds.empty()) {
      names += L';';
      addresses += L';';
    }
    names += identity.name;
    addresses += identity.address;
    // Grows in step with names and addresses, so the entry at one position describes the same
    // mailbox in all three lists.
    entryIds.push_back(identity.entryId);
  }
  message.SetUnicode(pstlib::tag_reply_recipient_names, std::move(names));
  message.SetUnicode(pstlib::tag_reply_recipient_addresses, std::move(addresses));
  message.SetBinary(pstlib::tag_reply_recipient_entries, BuildFlatEntryList(entryIds));
}

// Adds one row a recipient and returns the display list: every name followed
// by ";", the last one too.
std::wstring AddRecipients(MessageRecord& message, const std::vector<platform::mime::Mailbox>& mailboxes,
                           int recipientType) {
  std::wstring displayList;
  for (const platform::mime::Mailbox& mailbox : mailboxes) {
    std::wstring name = KitTextToWide(mailbox.name);
    std::wstring address = KitTextToWide(mailbox.address);
    NormalizeNameAndAddress(name, address);
    // The address is not needed again and is moved; name is not, since the display list reads it
    // next. Both are normalized by now, so row and list show the same name.
    message.AddRecipientRow(name, recipientType, std::move(address), kSmtp);
    displayList += name;
    displayList += L';';
  }
  return displayList;
}

}  // namespace

// Dereferences email without a check, so callers must rule out null first, as ConvertAtDepth does.
// Exceptions are not caught here; the callers keep them in the record, along with the properties
// set so far.
void CkEmailToPSTMessageConverter::ConvertHeaders(const platform::mime::Email* email, MessageRecord& message) {
  SetText(message, pstlib::tag_transport_message_headers, email->Header());
  CopyFieldIfPresent(*email, message, "Return-Path", pstlib::tag_return_path);
  SetText(message, pstlib::tag_subject, email->Subject());
  CopyFieldIfPresent(*email, message, "Message-ID", pstlib::tag_internet_message_id);
  CopyFieldIfPresent(*email, message, "In-Reply-To", pstlib::tag_in_reply_to_id);
  CopyFieldIfPresent(*email, message, "References", pstlib::tag_internet_references);
  WriteDates(*email, message);
  WritePriorityAndImportance(*email, message);
  WriteMessageFlags(*email, message);
  WriteIdentities(*email, message);
  WriteReplyTo(*email, message);

  // Rows are added in the order To, Cc, Bcc, and the display lists are set only after the last
  // row. If adding a row throws, none of the three lists is set.
  std::wstring displayTo = AddRecipients(message, email->To(), kRecipientTo);
  std::wstring displayCc = AddRecipients(message, email->Cc(), kRecipientCc);
  std::wstring displayBcc = AddRecipients(message, email->Bcc(), kRecipientBcc);
  // Set for an empty list too: a message without Cc gets an empty display text for it.
  message.SetUnicode(pstlib::tag_display_to, std::move(displayTo));
  message.SetUnicode(pstlib::tag_display_cc, std::move(displayCc));
  message.SetUnicode(pstlib::tag_display_bcc, std::move(displayBcc));
}

}  // namespace TobrinxMIMEEngineCommon
