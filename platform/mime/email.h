#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/mime/address_list.h"
#include "platform/mime/date_time.h"
#include "platform/mime/gobject_ref.h"
#include "platform/mime/mime_entity.h"

namespace platform {
namespace mime {

using ByteData = std::vector<unsigned char>;

// What the kit knows of a related item or an attachment without decoding it.
struct BodyItem {
  std::string contentId;        // without angle brackets
  std::string contentLocation;
  std::string contentType;      // lower-case "type/subtype"
  std::string filename;         // RFC 2231 / RFC 2047 decoded
};

// A parsed message, read-only, with its parts told apart once on load:
//   - the plain and the HTML body: the text/plain and text/html leaves that
//     are neither attachments (disposition) nor named (filename), outside
//     attached messages; several of one type are joined in order, as Apple
//     Mail splits a body around the attachments it shows inline;
//   - related items: the other leaves of a multipart/related (the parts an
//     HTML body shows);
//   - attached messages: message/rfc822 parts, also when base64-wrapped;
//     never also listed as attachments;
//   - attachments: every other leaf, so none is lost.
// S/MIME layers are removed on load (see smime_layers.h). The object never
// throws; a message that cannot be parsed leaves it empty.
class Email {
 public:
  Email();
  Email(const Email&) = delete;
  Email& operator=(const Email&) = delete;

  // Parses MIME bytes (NULs allowed); false, and the object empty, when
  // they cannot be read even as a body without headers.
  bool LoadMime(const std::string& bytes);
  // The same as LoadMime(entity.GetMime()), without writing and parsing the
  // message again when no content of the entity's tree was replaced (header
  // fields changed in place read the same either way): the message then
  // shares the entity's tree, which the caller should no longer change.
  bool LoadFrom(const MimeEntity& entity);
  bool IsEmpty() const { return !root_; }
  // The message as MIME bytes (after S/MIME removal).
  std::string GetMimeBinary() const;

  // The header block, line ends CR LF, as UTF-8.
  std::string Header() const;
  // First field of that name, decoded and unfolded; false when absent.
  bool GetHeaderField(const std::string& name, std::string& value) const;
  std::string Subject() const;

  // The first From mailbox (empty name and address when there is none), and
  // the same as one text: "name" <address>.
  const Mailbox& From() const { return from_; }
  std::string FromMailbox() const;
  // Recipients of every field of each kind, groups flattened.
  const std::vector<Mailbox>& To() const { return to_; }
  const std::vector<Mailbox>& Cc() const { return cc_; }
  const std::vector<Mailbox>& Bcc() const { return bcc_; }

  // The Date field; false (and `date` unchanged) when absent or unreadable.
  bool GetDate(DateTime& date) const;
  // The Date field rewritten as RFC 822 text in its own zone; "" when unreadable.
  std::string DateRfc822() const;

  // Body texts decoded to UTF-8; false when the message has no such body.
  bool GetPlainTextBody(std::string& text) const;
  bool GetHtmlBody(std::string& text) const;

  const std::vector<BodyItem>& RelatedItems() const { return relatedInfo_; }
  // The decoded bytes of related item `index`; false when out of range.
  bool GetRelatedData(size_t index, ByteData& data) const;
  const std::vector<BodyItem>& Attachments() const { return attachmentInfo_; }
  bool GetAttachmentData(size_t index, ByteData& data) const;

  size_t NumAttachedMessages() const { return attached_.size(); }
  // A new, separately parsed message; null when out of range or unreadable.
  std::unique_ptr<Email> GetAttachedMessage(size_t index) const;

 private:
  void Clear();
  // Removes the S/MIME layers of the parsed root, then tells its parts apart.
  bool Adopt(const detail::GRef<GMimeObject>& root, const char* lineEnd);
  GMimeHeader* FindHeader(const char* name) const;
  void Classify(GMimeObject* object);
  void ClassifyLeaf(GMimeObject* object);
  void ReadAddresses();
  // Every value of a field, joined with ",".
  std::string JoinedField(const char* name) const;
  static BodyItem Describe(GMimeObject* part);

  detail::GRef<GMimeObject> root_;  // the parsed message: its header block
  detail::GRef<GMimeObject> body_;  // the content once S/MIME layers are gone; root_ without any
  const char* lineEnd_ = "\r\n";    // the message's own
  std::vector<detail::GRef<GMimeObject>> plain_;  // plain body pieces, in order
  std::vector<detail::GRef<GMimeObject>> html_;   // HTML body pieces, in order
  std::vector<detail::GRef<GMimeObject>> related_;
  std::vector<BodyItem> relatedInfo_;
  std::vector<detail::GRef<GMimeObject>> attachments_;
  std::vector<BodyItem> attachmentInfo_;
  std::vector<detail::GRef<GMimeObject>> attached_;  // message/rfc822 parts
  Mailbox from_;
  std::vector<Mailbox> to_, cc_, bcc_;
};

}  // namespace mime
}  // namespace platform
