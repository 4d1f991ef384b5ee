#include "platform/mime/email.h"

#include <strings.h>

#include "platform/mime/charset_text.h"
#include "platform/mime/gmime_support.h"
#include "platform/mime/header_text.h"
#include "platform/mime/smime_layers.h"

namespace platform {
namespace mime {

using detail::GRef;

namespace {

std::string Take(char* text) {
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

std::string TextOf(GMimeObject* part) {
  const char* charset = g_mime_object_get_content_type_parameter(part, "charset");
  return DecodeToUtf8(detail::DecodedContent(GMIME_PART(part)), charset ? charset : "");
}

bool IsAttachmentDisposition(GMimeObject* object) {
  GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object);
  const char* type = disposition ? g_mime_content_disposition_get_disposition(disposition) : nullptr;
  return type && strcasecmp(type, "attachment") == 0;
}

void CopyData(GMimeObject* part, ByteData& data) {
  const std::string bytes = detail::DecodedContent(GMIME_PART(part));
  data.assign(bytes.begin(), bytes.end());
}

// The "start" parameter names the root of a multipart/related by Content-ID;
// without one the root is the first part (RFC 2387).
int RelatedRoot(GMimeMultipart* multipart) {
  const char* start = g_mime_object_get_content_type_parameter(GMIME_OBJECT(multipart), "start");
  if (start) {
    std::string id = start;
    if (id.size() >= 2 && id.front() == '<' && id.back() == '>') id = id.substr(1, id.size() - 2);
    for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) {
      const char* cid = g_mime_object_get_content_id(g_mime_multipart_get_part(multipart, i));
      if (cid && id == cid) return i;
    }
  }
  return 0;
}

}  // namespace

Email::Email() { detail::EnsureLibrary(); }

void Email::Clear() {
  message_ = GRef<GMimeMessage>();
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
  Clear();
  message_ = detail::ParseMessage(bytes);
  if (!message_) return false;
  detail::RemoveSmimeLayers(message_.get());
  if (GMimeObject* body = g_mime_message_get_mime_part(message_.get())) Classify(body);
  ReadAddresses();
  return true;
}

void Email::Classify(GMimeObject* object) {
  if (!GMIME_IS_MULTIPART(object)) {
    ClassifyLeaf(object);
    return;
  }
  GMimeMultipart* multipart = GMIME_MULTIPART(object);
  const int count = g_mime_multipart_get_count(multipart);
  const bool related = detail::MediaType(object) == "multipart/related";
  const int root = related ? RelatedRoot(multipart) : -1;
  for (int i = 0; i < count; ++i) {
    GMimeObject* child = g_mime_multipart_get_part(multipart, i);
    if (related && i != root && GMIME_IS_PART(child) &&
        detail::MediaType(child) != "message/rfc822") {
      related_.push_back(GRef<GMimeObject>::Share(child));
      relatedInfo_.push_back(Describe(child));
    } else {
      Classify(child);
    }
  }
}

void Email::ClassifyLeaf(GMimeObject* object) {
  const std::string type = detail::MediaType(object);
  if (GMIME_IS_MESSAGE_PART(object) || type == "message/rfc822") {
    attached_.push_back(GRef<GMimeObject>::Share(object));
    return;
  }
  if (!GMIME_IS_PART(object)) return;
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
      item.filename = DecodeToUtf8(name, std::string());
    }
  }
  if (item.filename.empty() && (item.contentType == "application/pkcs7-mime" ||
                                item.contentType == "application/x-pkcs7-mime")) {
    item.filename = "smime.p7m";
  }
  return item;
}

std::string Email::JoinedField(const char* name) const {
  std::string joined;
  GMimeHeaderList* list = g_mime_object_get_header_list(GMIME_OBJECT(message_.get()));
  for (int i = 0; i < g_mime_header_list_get_count(list); ++i) {
    GMimeHeader* header = g_mime_header_list_get_header_at(list, i);
    if (strcasecmp(g_mime_header_get_name(header), name) != 0) continue;
    const std::string value = DecodeHeaderValue(name, g_mime_header_get_raw_value(header));
    if (value.empty()) continue;
    if (!joined.empty()) joined += ",";
    joined += value;
  }
  return joined;
}

void Email::ReadAddresses() {
  const std::vector<Mailbox> from = ReadMailboxList(JoinedField("From"));
  if (!from.empty()) from_ = from.front();
  to_ = ReadMailboxList(JoinedField("To"));
  cc_ = ReadMailboxList(JoinedField("Cc"));
  bcc_ = ReadMailboxList(JoinedField("Bcc"));
}

std::string Email::GetMimeBinary() const { return detail::Serialize(GMIME_OBJECT(message_.get())); }

std::string Email::Header() const {
  if (!message_) return std::string();
  std::string block = Take(g_mime_header_list_to_string(
      g_mime_object_get_header_list(GMIME_OBJECT(message_.get())), nullptr));
  if (GMimeObject* body = g_mime_message_get_mime_part(message_.get())) {
    block += Take(g_mime_header_list_to_string(g_mime_object_get_header_list(body), nullptr));
  }
  std::string crlf;
  crlf.reserve(block.size() + block.size() / 16);
  for (size_t i = 0; i < block.size(); ++i) {
    if (block[i] == '\n' && (i == 0 || block[i - 1] != '\r')) crlf += '\r';
    crlf += block[i];
  }
  return DecodeToUtf8(crlf, std::string());
}

bool Email::GetHeaderField(const std::string& name, std::string& value) const {
  if (!message_) return false;
  GMimeHeader* header =
      g_mime_header_list_get_header(g_mime_object_get_header_list(GMIME_OBJECT(message_.get())), name.c_str());
  GMimeObject* body = g_mime_message_get_mime_part(message_.get());
  if (!header && body) header = g_mime_header_list_get_header(g_mime_object_get_header_list(body), name.c_str());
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
  return GetDate(date) ? date.GetAsRfc822() : std::string();
}

bool Email::GetPlainTextBody(std::string& text) const {
  if (plain_.empty()) return false;
  text.clear();
  for (const GRef<GMimeObject>& piece : plain_) {
    // Pieces of plain text start on a line of their own.
    if (!text.empty() && text.back() != '\n') text += "\r\n";
    text += TextOf(piece.get());
  }
  return true;
}

bool Email::GetHtmlBody(std::string& text) const {
  if (html_.empty()) return false;
  text.clear();
  for (const GRef<GMimeObject>& piece : html_) text += TextOf(piece.get());
  return true;
}

bool Email::GetRelatedData(size_t index, ByteData& data) const {
  if (index >= related_.size()) return false;
  CopyData(related_[index].get(), data);
  return true;
}

bool Email::GetAttachmentData(size_t index, ByteData& data) const {
  if (index >= attachments_.size()) return false;
  CopyData(attachments_[index].get(), data);
  return true;
}

std::unique_ptr<Email> Email::GetAttachedMessage(size_t index) const {
  if (index >= attached_.size()) return nullptr;
  GMimeObject* part = attached_[index].get();
  std::string bytes;
  if (GMIME_IS_MESSAGE_PART(part)) {
    GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
    if (!inner) return nullptr;
    bytes = detail::Serialize(GMIME_OBJECT(inner));
  } else {
    bytes = detail::DecodedContent(GMIME_PART(part));
  }
  std::unique_ptr<Email> email(new Email());
  if (!email->LoadMime(bytes)) return nullptr;
  return email;
}

}  // namespace mime
}  // namespace platform
