/*
 * Turns a parsed MIME tree into a read-only view of body texts, related items, attachments,
 * attached messages and addresses. Both loaders end in Adopt, which clears the old state, takes
 * off S/MIME layers, sorts the parts into lists and reads the address fields. The lists hold
 * references into the tree, so content is decoded only when a getter asks for it. root_ supplies
 * the message's own header and body_ its content; they are the same object unless layers were
 * removed. A null root_ marks the empty object, and the getters that need the tree test it first.
 */
#include "platform/mime/email.h"

#include <strings.h>

#include "platform/mime/charset_text.h"
#include "platform/mime/gmime_support.h"
#include "platform/mime/header_text.h"
#include "platform/mime/mime_writer.h"
#include "platform/mime/smime_layers.h"

namespace platform {
namespace mime {

using detail::GRef;

namespace {

std::string TextOf(GMimeObject* part) {
  // A missing charset is passed on as "", so DecodeToUtf8 takes valid UTF-8 as it is and reads
  // anything else as windows-1252.
  const char* charset = g_mime_object_get_content_type_parameter(part, "charset");
  return DecodeToUtf8(detail::DecodedContent(GMIME_PART(part)), charset ? charset : "");
}

bool IsAttachmentDisposition(GMimeObject* object) {
  GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object);
  const char* type = disposition ? g_mime_content_disposition_get_disposition(disposition) : nullptr;
  return type && strcasecmp(type, "attachment") == 0;
}

// These are the subtypes StartGMime registers as plain parts: their content stays an undecoded
// part, base64 included, until GetAttachedMessage parses it.
bool IsAttachedMessage(GMimeObject* object) {
  if (!GMIME_IS_PART(object)) return false;
  const std::string type = detail::MediaType(object);
  return type == "message/rfc822" || type == "message/global" || type == "message/news";
}

// A multipart in which no boundary line was found holds only its text.
bool HoldsText(GMimeMultipart* multipart) {
  const char* text = g_mime_multipart_get_prologue(multipart);
  return text && std::string(text).find_first_not_of(" \t\r\n") != std::string::npos;
}

// A multipart gets here only from the childless case in Classify. It has no content object to
// decode, so its prologue is its data.
void CopyData(GMimeObject* part, const char* lineEnd, ByteData& data) {
  if (!GMIME_IS_MULTIPART(part)) return detail::DecodeContent(GMIME_PART(part), data);
  std::string bytes;
  detail::AppendWithLineEnds(g_mime_multipart_get_prologue(GMIME_MULTIPART(part)), lineEnd, bytes);
  data.assign(bytes.begin(), bytes.end());
}

// The "start" parameter names the root of a multipart/related by Content-ID;
// without one the root is the first part (RFC 2387).
int RelatedRoot(GMimeMultipart* multipart) {
  const char* start = g_mime_object_get_content_type_parameter(GMIME_OBJECT(multipart), "start");
  if (start) {
    std::string id = start;
    // Content-IDs are compared without angle brackets, so a start of "<root1>" is matched as
    // "root1". The size test also keeps front() and back() off an empty string.
    if (id.size() >= 2 && id.front() == '<' && id.back() == '>') id = id.substr(1, id.size() - 2);
    for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) {
      const char* cid = g_mime_object_get_content_id(g_mime_multipart_get_part(multipart, i));
      if (cid && id == cid) return i;
    }
  }
  // A start parameter that matches no part falls back to the first part too.
  return 0;
}

}  // namespace

Email::Email() { detail::EnsureLibrary(); }

// lineEnd_ keeps its old value, which nothing reads while root_ is null and the lists are empty;
// Adopt sets it again.
void Email::Clear() {
  root_ = GRef<GMimeObject>();
  body_ = GRef<GMimeObject>();
  plain_.clear();
  html_.clear();
  related_.clear();
  relatedInfo_.clear();
  attachments_.clear();
  attachmentInfo_.clear();
  attached_.clear();
  from_ = Mailbox();
  to_.clear();
  cc_.clear();
  bcc_.clear();
}

bool Email::LoadMime(const std::string& bytes) {
  return Adopt(detail::ParseMessage(bytes), detail::LineEndOf(bytes));
}

bool Email::LoadFrom(const MimeEntity& entity) {
  if (entity.IsEmpty() || entity.ContentReplaced()) return LoadMime(entity.GetMime());
  return Adopt(entity.object_, entity.LineEnd());
}

// Clear runs first, so a failed load never leaves parts of the previous message behind. For the
// same reason `root` must not refer to this object's own root_, which Clear resets.
bool Email::Adopt(const GRef<GMimeObject>& root, const char* lineEnd) {
  Clear();
  if (!root) return false;
  root_ = root;
  lineEnd_ = lineEnd;
  // body_ has to be set before the parts are sorted, and root_ before the addresses are read,
  // since JoinedField takes its fields from there.
  body_ = detail::WithoutSmimeLayers(root_);
  Classify(body_.get());
  ReadAddresses();
  return true;
}

GMimeHeader* Email::FindHeader(const char* name) const {
  // Without its S/MIME layers the message's Content-* fields are the content's.
  const bool contentField = strncasecmp(name, "Content-", 8) == 0;
  // With layers removed, "Content-Type" is looked up in body_ but "Subject" in root_. The caller
  // must have checked that root_ is set.
  GMimeObject* holder = (body_.get() != root_.get() && contentField) ? body_.get() : root_.get();
  return g_mime_header_list_get_header(g_mime_object_get_header_list(holder), name);
}

// Walks the tree depth first, so each list keeps message order. Every push to related_ or
// attachments_ has a matching push of its description, because callers use one index for both.
void Email::Classify(GMimeObject* object) {
  if (!GMIME_IS_MULTIPART(object)) {
    ClassifyLeaf(object);
    return;
  }
  GMimeMultipart* multipart = GMIME_MULTIPART(object);
  const int count = g_mime_multipart_get_count(multipart);
  if (count == 0) {
    // Its text is all there is of it: kept as an attachment, as Python's
    // email package reads such a part.
    if (HoldsText(multipart)) {
      attachments_.push_back(GRef<GMimeObject>::Share(object));
      attachmentInfo_.push_back(Describe(object));
    }
    return;
  }
  const bool related = detail::MediaType(object) == "multipart/related";
  const int root = related ? RelatedRoot(multipart) : -1;
  for (int i = 0; i < count; ++i) {
    GMimeObject* child = g_mime_multipart_get_part(multipart, i);
    // In a multipart/related of HTML and an image, the HTML is the root and goes on to
    // ClassifyLeaf, while the image becomes a related item. A multipart that is not the root is
    // walked like any other, so its leaves may become body pieces or attachments.
    if (related && i != root && GMIME_IS_PART(child) && !IsAttachedMessage(child)) {
      related_.push_back(GRef<GMimeObject>::Share(child));
      relatedInfo_.push_back(Describe(child));
    } else {
      Classify(child);
    }
  }
}

void Email::ClassifyLeaf(GMimeObject* object) {
  const std::string type = detail::MediaType(object);
  if (IsAttachedMessage(object)) {
    attached_.push_back(GRef<GMimeObject>::Share(object));
    return;
  }
  // Later decoding casts the listed leaves to GMimePart, so an object of another kind must not
  // enter the lists.
  if (!GMIME_IS_PART(object)) return;
  // A text/plain part named "notes.txt" is an attachment even when its disposition is inline;
  // without a name it is a body piece.
  const bool bodyCandidate =
      !IsAttachmentDisposition(object) && !g_mime_part_get_filename(GMIME_PART(object));
  if (bodyCandidate && type == "text/plain") {
    plain_.push_back(GRef<GMimeObject>::Share(object));
  } else if (bodyCandidate && type == "text/html") {
    html_.push_back(GRef<GMimeObject>::Share(object));
  } else {
    attachments_.push_back(GRef<GMimeObject>::Share(object));
    attachmentInfo_.push_back(Describe(object));
  }
}

BodyItem Email::Describe(GMimeObject* part) {
  BodyItem item;
  if (const char* id = g_mime_object_get_content_id(part)) item.contentId = id;
  GMimeHeader* location = g_mime_header_list_get_header(g_mime_object_get_header_list(part), "Content-Location");
  if (location) item.contentLocation = DecodeHeaderValue("Content-Location", g_mime_header_get_raw_value(location));
  item.contentType = detail::MediaType(part);
  if (GMIME_IS_PART(part)) {
    if (const char* name = g_mime_part_get_filename(GMIME_PART(part))) {
      // The name carries no charset of its own here, so raw 8-bit bytes are read as UTF-8 if
      // valid, else as windows-1252.
      item.filename = DecodeToUtf8(name, std::string());
    }
  }
  // smime.p7m is the customary file name for such a part, given only when the message supplies
  // none.
  if (item.filename.empty() && (item.contentType == "application/pkcs7-mime" ||
                                item.contentType == "application/x-pkcs7-mime")) {
    item.filename = "smime.p7m";
  }
  return item;
}

std::string Email::JoinedField(const char* name) const {
  std::string joined;
  GMimeHeaderList* list = g_mime_object_get_header_list(root_.get());
  for (int i = 0; i < g_mime_header_list_get_count(list); ++i) {
    GMimeHeader* header = g_mime_header_list_get_header_at(list, i);
    if (strcasecmp(g_mime_header_get_name(header), name) != 0) continue;
    const std::string value = DecodeHeaderValue(name, g_mime_header_get_raw_value(header));
    // Empty fields are skipped so that no stray comma enters the list: To fields with the values
    // A, nothing and B give "A,B".
    if (value.empty()) continue;
    if (!joined.empty()) joined += ",";
    joined += value;
  }
  return joined;
}

void Email::ReadAddresses() {
  const std::vector<Mailbox> from = ReadMailboxList(JoinedField("From"));
  // Without a From mailbox, from_ stays the blank one that Clear put there.
  if (!from.empty()) from_ = from.front();
  to_ = ReadMailboxList(JoinedField("To"));
  cc_ = ReadMailboxList(JoinedField("Cc"));
  bcc_ = ReadMailboxList(JoinedField("Bcc"));
}

std::string Email::GetMimeBinary() const {
  if (!root_) return std::string();
  if (body_.get() == root_.get()) return detail::Serialize(root_.get(), lineEnd_);
  std::string mime;
  // The outer fields go first and body_ follows, since body_ alone would lack fields such as
  // Subject and From. As in Header, the flag is true just when the fields of body_ come after
  // those of root_.
  detail::WriteHeaderFields(g_mime_object_get_header_list(root_.get()), lineEnd_, true, mime);
  detail::WriteEntity(body_.get(), lineEnd_, mime);
  detail::EndMessage(body_.get(), lineEnd_, mime);
  return mime;
}

std::string Email::Header() const {
  if (!root_) return std::string();
  std::string block;
  const bool unwrapped = body_.get() != root_.get();
  detail::WriteHeaderFields(g_mime_object_get_header_list(root_.get()), "\r\n", unwrapped, block);
  if (unwrapped) detail::WriteHeaderFields(g_mime_object_get_header_list(body_.get()), "\r\n", false, block);
  // The block is decoded as one text: a single sequence that is not valid UTF-8 makes all its
  // 8-bit bytes read as windows-1252.
  return DecodeToUtf8(block, std::string());
}

// A field that is present but empty still gives true. On false `value` is untouched, which is why
// Subject returns "" for a missing field.
bool Email::GetHeaderField(const std::string& name, std::string& value) const {
  if (!root_) return false;
  GMimeHeader* header = FindHeader(name.c_str());
  if (!header) return false;
  value = DecodeHeaderValue(name, g_mime_header_get_raw_value(header));
  return true;
}

std::string Email::Subject() const {
  std::string subject;
  GetHeaderField("Subject", subject);
  return subject;
}

std::string Email::FromMailbox() const { return FormatMailbox(from_); }

bool Email::GetDate(DateTime& date) const {
  std::string text;
  return GetHeaderField("Date", text) && date.SetFromRfc822(text);
}

std::string Email::DateRfc822() const {
  DateTime date;
  // The result of GetDate must be tested: a fresh DateTime holds the Unix epoch and would
  // otherwise be printed as a real date.
  return GetDate(date) ? date.GetAsRfc822() : std::string();
}

bool Email::GetPlainTextBody(std::string& text) const {
  if (plain_.empty()) return false;
  text.clear();
  for (const GRef<GMimeObject>& piece : plain_) {
    // Pieces of plain text start on a line of their own.
    if (!text.empty() && text.back() != '\n') text += "\r\n";
    // Each piece is decoded by its own charset before joining, so pieces in different charsets can
    // be mixed. "a" and "b" give "a", CR LF, "b"; a piece that already ends in a line feed gets
    // nothing added.
    text += TextOf(piece.get());
  }
  return true;
}

bool Email::GetHtmlBody(std::string& text) const {
  if (html_.empty()) return false;
  text.clear();
  // HTML pieces are put end to end with nothing between them, unlike plain text.
  for (const GRef<GMimeObject>& piece : html_) text += TextOf(piece.get());
  return true;
}

// `index` is the position in RelatedItems(). The bytes are decoded anew on each call, and `data`
// is left alone when the index is out of range.
bool Email::GetRelatedData(size_t index, ByteData& data) const {
  if (index >= related_.size()) return false;
  CopyData(related_[index].get(), lineEnd_, data);
  return true;
}

bool Email::GetAttachmentData(size_t index, ByteData& data) const {
  if (index >= attachments_.size()) return false;
  CopyData(attachments_[index].get(), lineEnd_, data);
  return true;
}

std::unique_ptr<Email> Email::GetAttachedMessage(size_t index) const {
  if (index >= attached_.size()) return nullptr;
  std::unique_ptr<Email> email(new Email());
  // The transfer encoding is undone first, so a base64-wrapped message parses like a plain one.
  // The new object has its own tree and lists, and its parts do not appear in this message's
  // lists.
  if (!email->LoadMime(detail::DecodedContent(GMIME_PART(attached_[index].get())))) return nullptr;
  return email;
}

}  // namespace mime
}  // namespace platform
