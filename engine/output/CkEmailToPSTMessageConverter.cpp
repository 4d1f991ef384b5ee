/*
 * Converts a parsed email into a MessageRecord and, in the overloads that take a PST message, then
 * hands the record to WriteMessageRecord. ConvertAtDepth runs the steps for one message: headers,
 * bodies, related items, attachments, attached messages. The last step calls ConvertAtDepth again
 * with a record of its own for the nested message. An exception is kept in the record of the level
 * where it arose, and RecordEnded then unwinds the levels above it.
 */
#include "engine/output/CkEmailToPSTMessageConverter.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/output/ConvertHtmlToRtf.h"
#include "engine/output/KitText.h"
#include "engine/output/MessageProperties.h"
#include "engine/output/MessageRecord.h"
#include "engine/output/PackRtfCompressed.h"
#include "engine/output/WriteMessageRecord.h"
#include "platform/mime/email.h"

namespace TobrinxMIMEEngineCommon {
namespace {

// A part the kit tells of as an attachment: its file name (also as the long
// file name and the display name), content id, type and data.
RecordedAttachment AttachmentOf(const platform::mime::BodyItem& item, std::vector<unsigned char> data) {
  RecordedAttachment attachment;
  attachment.fileName = KitTextToWide(item.filename);
  attachment.contentId = KitTextToWide(item.contentId);
  attachment.longFileName = attachment.fileName;
  attachment.displayName = attachment.fileName;
  attachment.mimeType = KitTextToWide(item.contentType);
  attachment.data = std::move(data);
  return attachment;
}

// Thrown up through the levels of attached messages once an exception has
// been kept in the record of the level where it was thrown: every level
// stops recording there, as a conversion into the message would have.
struct RecordEnded {};

}  // namespace

int CkEmailToPSTMessageConverter::Convert(const platform::mime::Email* email,
                                          const boost::shared_ptr<pstlib::message>& message) {
  if (!email) return -1;
  MessageRecord record;
  // The result needs no check: email is not null here, and a conversion that stopped early also
  // returns 0, with its exception kept in the record that goes to WriteMessageRecord.
  Convert(email, record);
  WriteMessageRecord(record, message);
  return 0;
}

int CkEmailToPSTMessageConverter::Convert(const platform::mime::Email* email, MessageRecord& record) {
  try {
    return ConvertAtDepth(email, record, 0);
  } catch (const RecordEnded&) {
    // Still 0 when recording stopped early; the caller learns of the failure from the record, not
    // from the result.
    return 0;
  }
}

void CkEmailToPSTMessageConverter::ConvertHeaders(const platform::mime::Email* email,
                                                  const boost::shared_ptr<pstlib::message>& message) {
  MessageRecord record;
  try {
    ConvertHeaders(email, record);
  } catch (...) {
    // The record overload lets exceptions out; keeping this one in the record means the properties
    // set before it still reach WriteMessageRecord.
    record.Fail(std::current_exception());
  }
  WriteMessageRecord(record, message);
}

int CkEmailToPSTMessageConverter::ConvertAtDepth(const platform::mime::Email* email, MessageRecord& message,
                                                 int depth) {
  // Reached with null for an attached message that could not be read; its record then gets nothing
  // from the steps below.
  if (!email) return -1;
  try {
    ConvertHeaders(email, message);
    ConvertBodies(*email, message);
    ConvertRelatedItems(*email, message);
    ConvertAttachments(*email, message);
    ConvertAttachedMessages(*email, message, depth);
  } catch (const RecordEnded&) {
    // The cause is already in a deeper record. Without this clause the catch-all below would also
    // store RecordEnded as a failure of this level.
    throw;
  } catch (...) {
    message.Fail(std::current_exception());
    throw RecordEnded();
  }
  return 0;
}

void CkEmailToPSTMessageConverter::ConvertBodies(const platform::mime::Email& email, MessageRecord& message) {
  std::string plain;
  if (email.GetPlainTextBody(plain)) message.SetUnicode(pstlib::tag_body, KitTextToWide(plain));

  std::string html;
  if (email.GetHtmlBody(html)) {
    // Taken before html is moved into the record on the next line; the RTF has to come from the
    // same text.
    const std::wstring wideHtml = KitTextToWide(html);
    message.SetString8(pstlib::tag_body_html, std::move(html));
    message.SetLong(pstlib::tag_internet_codepage, tags::kCodepageUtf8);
    message.SetBinary(pstlib::tag_rtf_compressed, PackRtfCompressed(ConvertHtmlToRtf(wideHtml)));
    message.SetBoolean(pstlib::tag_rtf_in_sync, true);
  }
}

void CkEmailToPSTMessageConverter::ConvertRelatedItems(const platform::mime::Email& email, MessageRecord& message) {
  const std::vector<platform::mime::BodyItem>& items = email.RelatedItems();
  for (size_t i = 0; i < items.size(); ++i) {
    platform::mime::ByteData data;
    // A related item without readable data is dropped, unlike an ordinary attachment, which
    // ConvertAttachments records even when empty.
    if (!email.GetRelatedData(i, data) || data.empty()) continue;
    RecordedAttachment attachment = AttachmentOf(items[i], std::move(data));
    attachment.contentLocation = KitTextToWide(items[i].contentLocation);
    message.AddAttachment(std::move(attachment));
  }
}

void CkEmailToPSTMessageConverter::ConvertAttachments(const platform::mime::Email& email, MessageRecord& message) {
  const std::vector<platform::mime::BodyItem>& items = email.Attachments();
  for (size_t i = 0; i < items.size(); ++i) {
    // An attachment without data still gets its attachment object.
    platform::mime::ByteData data;
    email.GetAttachmentData(i, data);
    message.AddAttachment(AttachmentOf(items[i], std::move(data)));
  }
}

void CkEmailToPSTMessageConverter::ConvertAttachedMessages(const platform::mime::Email& email,
                                                           MessageRecord& message, int depth) {
  for (size_t i = 0; i < email.NumAttachedMessages(); ++i) {
    const std::unique_ptr<platform::mime::Email> inner = email.GetAttachedMessage(i);
    // The outermost message has depth 0. With a limit of 8, a message at depth 8 is still
    // converted, and the messages attached to it are stored as .eml data instead of going to depth
    // 9.
    if (depth >= kMaxAttachedMessageDepth) {
      // An unreadable part has no MIME text to copy, so at this depth it leaves no attachment.
      if (!inner) continue;
      const std::string mime = inner->GetMimeBinary();
      RecordedAttachment attachment;
      attachment.fileName = L"message.eml";
      attachment.longFileName = attachment.fileName;
      attachment.displayName = attachment.fileName;
      attachment.mimeType = L"message/rfc822";
      attachment.data.assign(mime.begin(), mime.end());
      attachment.extension = L".eml";
      message.AddAttachment(std::move(attachment));
      continue;
    }
    // A part the kit cannot read keeps only the attached message's own
    // starting properties.
    MessageRecord* attached = message.AddAttachedMessage(static_cast<bool>(inner));
    // The result is ignored because -1 only means a null inner. A RecordEnded thrown in here also
    // leaves this loop, so attached messages after the failing one are not converted.
    if (attached) ConvertAtDepth(inner.get(), *attached, depth + 1);
  }
}

}  // namespace TobrinxMIMEEngineCommon
