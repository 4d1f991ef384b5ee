#include "platform/mime/mime_entity.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

#include "platform/mime/gmime_support.h"
#include "platform/mime/header_text.h"

namespace platform {
namespace mime {

using detail::GRef;

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

int Count(GMimeHeaderList* list) { return list ? g_mime_header_list_get_count(list) : 0; }

GMimeHeader* Find(GMimeHeaderList* list, const std::string& name) {
  return list ? g_mime_header_list_get_header(list, name.c_str()) : nullptr;
}

std::string ValueOf(GMimeHeader* header) {
  const char* raw = g_mime_header_get_raw_value(header);
  return DecodeHeaderValue(g_mime_header_get_name(header), raw ? raw : "");
}

// Removes every field of `name` after the first one.
void KeepFirstOnly(GMimeHeaderList* list, const std::string& name) {
  bool seen = false;
  for (int i = 0; i < g_mime_header_list_get_count(list);) {
    GMimeHeader* header = g_mime_header_list_get_header_at(list, i);
    if (strcasecmp(g_mime_header_get_name(header), name.c_str()) == 0) {
      if (seen) { g_mime_header_list_remove_at(list, i); continue; }
      seen = true;
    }
    ++i;
  }
}

}  // namespace

MimeEntity::MimeEntity() { detail::EnsureLibrary(); }

MimeEntity::MimeEntity(const GRef<GMimeMessage>& message, GMimeObject* object)
    : message_(message), object_(GRef<GMimeObject>::Share(object)) {}

bool MimeEntity::LoadMime(const std::string& bytes) {
  message_ = detail::ParseMessage(bytes);
  object_ = GRef<GMimeObject>::Share(GMIME_OBJECT(message_.get()));
  return bool(message_);
}

std::string MimeEntity::GetMime() const { return detail::Serialize(object_.get()); }

GMimeObject* MimeEntity::Content() const {
  if (!object_) return nullptr;
  if (GMIME_IS_MESSAGE(object_.get())) return g_mime_message_get_mime_part(GMIME_MESSAGE(object_.get()));
  return object_.get();
}

size_t MimeEntity::NumParts() const {
  GMimeObject* content = Content();
  if (!content || !GMIME_IS_MULTIPART(content)) return 0;
  return static_cast<size_t>(g_mime_multipart_get_count(GMIME_MULTIPART(content)));
}

MimeEntity MimeEntity::GetPart(size_t index) const {
  if (index >= NumParts()) return MimeEntity();
  GMimeObject* part = g_mime_multipart_get_part(GMIME_MULTIPART(Content()), static_cast<int>(index));
  return MimeEntity(message_, part);
}

std::string MimeEntity::ContentType() const {
  return object_ ? detail::MediaType(Content()) : std::string();
}

bool MimeEntity::IsAttachment() const {
  GMimeObject* content = Content();
  GMimeContentDisposition* disposition = content ? g_mime_object_get_content_disposition(content) : nullptr;
  const char* type = disposition ? g_mime_content_disposition_get_disposition(disposition) : nullptr;
  return type && strcasecmp(type, "attachment") == 0;
}

std::string MimeEntity::TransferEncoding() const {
  GMimeObject* content = Content();
  if (!content) return std::string();
  GMimeHeader* header = Find(g_mime_object_get_header_list(content), "Content-Transfer-Encoding");
  return header ? Lower(ValueOf(header)) : std::string();
}

void MimeEntity::HeaderLists(GMimeHeaderList*& first, GMimeHeaderList*& second) const {
  first = second = nullptr;
  if (!object_) return;
  first = g_mime_object_get_header_list(object_.get());
  if (GMIME_IS_MESSAGE(object_.get())) {
    GMimeObject* body = Content();
    if (body) second = g_mime_object_get_header_list(body);
  }
}

GMimeHeader* MimeEntity::HeaderAt(size_t index) const {
  GMimeHeaderList *first, *second;
  HeaderLists(first, second);
  const size_t inFirst = static_cast<size_t>(Count(first));
  if (index < inFirst) return g_mime_header_list_get_header_at(first, static_cast<int>(index));
  if (index - inFirst < static_cast<size_t>(Count(second))) {
    return g_mime_header_list_get_header_at(second, static_cast<int>(index - inFirst));
  }
  return nullptr;
}

size_t MimeEntity::NumHeaderFields() const {
  GMimeHeaderList *first, *second;
  HeaderLists(first, second);
  return static_cast<size_t>(Count(first) + Count(second));
}

std::string MimeEntity::GetHeaderFieldName(size_t index) const {
  GMimeHeader* header = HeaderAt(index);
  return header ? g_mime_header_get_name(header) : std::string();
}

std::string MimeEntity::GetHeaderFieldValue(size_t index) const {
  GMimeHeader* header = HeaderAt(index);
  return header ? ValueOf(header) : std::string();
}

bool MimeEntity::GetHeaderField(const std::string& name, std::string& value) const {
  GMimeHeaderList *first, *second;
  HeaderLists(first, second);
  GMimeHeader* header = Find(first, name);
  if (!header) header = Find(second, name);
  if (!header) return false;
  value = ValueOf(header);
  return true;
}

void MimeEntity::SetHeaderField(const std::string& name, const std::string& value) {
  if (!object_ || name.empty()) return;
  GMimeHeaderList *first, *second;
  HeaderLists(first, second);
  // In a message, the body's own fields (Content-*) stay with the body.
  GMimeHeaderList* list = first;
  if (second && (Find(second, name) || strncasecmp(name.c_str(), "Content-", 8) == 0)) list = second;
  std::string raw = " ";
  for (char c : value) raw += (c == '\r' || c == '\n' || c == '\0') ? ' ' : c;
  raw += '\n';
  GMimeHeader* header = Find(list, name);
  if (!header) {
    g_mime_header_list_append(list, name.c_str(), "", nullptr);
    header = Find(list, name);
  }
  g_mime_header_set_raw_value(header, raw.c_str());
  KeepFirstOnly(list, name);
}

void MimeEntity::RemoveHeaderField(const std::string& name) {
  GMimeHeaderList *first, *second;
  HeaderLists(first, second);
  for (GMimeHeaderList* list : {first, second}) {
    while (list && g_mime_header_list_remove(list, name.c_str())) {
    }
  }
}

std::string MimeEntity::GetEntireBody() const {
  GMimeObject* content = Content();
  if (!content) return std::string();
  if (GMIME_IS_MESSAGE_PART(content)) {
    GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(content));
    return detail::Serialize(GMIME_OBJECT(inner));
  }
  if (GMIME_IS_PART(content)) return detail::DecodedContent(GMIME_PART(content));
  const std::string whole = detail::Serialize(content);
  const size_t lf = whole.find("\n\n");
  const size_t crlf = whole.find("\r\n\r\n");
  if (crlf != std::string::npos && (lf == std::string::npos || crlf < lf)) return whole.substr(crlf + 4);
  return lf == std::string::npos ? std::string() : whole.substr(lf + 2);
}

bool MimeEntity::SetBody(const std::string& bytes) {
  GMimeObject* content = Content();
  if (!content) return false;
  if (GMIME_IS_MESSAGE_PART(content)) {
    GRef<GMimeMessage> inner = detail::ParseMessage(bytes);
    if (!inner) return false;
    g_mime_message_part_set_message(GMIME_MESSAGE_PART(content), inner.get());
    return true;
  }
  if (!GMIME_IS_PART(content)) return false;
  GRef<GMimeStream> stream =
      GRef<GMimeStream>::Adopt(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  GRef<GMimeDataWrapper> wrapper = GRef<GMimeDataWrapper>::Adopt(
      g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(GMIME_PART(content), wrapper.get());
  return true;
}

bool MimeEntity::SetBodyFromEncoded(const std::string& encoding, const std::string& encoded) {
  GMimeObject* content = Content();
  if (!content || !(GMIME_IS_PART(content) || GMIME_IS_MESSAGE_PART(content))) return false;
  GRef<GMimeStream> stream =
      GRef<GMimeStream>::Adopt(g_mime_stream_mem_new_with_buffer(encoded.data(), encoded.size()));
  GRef<GMimeDataWrapper> wrapper = GRef<GMimeDataWrapper>::Adopt(
      g_mime_data_wrapper_new_with_stream(stream.get(), g_mime_content_encoding_from_string(encoding.c_str())));
  if (GMIME_IS_MESSAGE_PART(content)) {
    // An attached message is held parsed: decode the text, then parse it.
    GRef<GMimeStream> decoded = GRef<GMimeStream>::Adopt(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(wrapper.get(), decoded.get());
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(decoded.get()));
    return SetBody(std::string(reinterpret_cast<const char*>(array->data), array->len));
  }
  g_mime_part_set_content(GMIME_PART(content), wrapper.get());
  return true;
}

}  // namespace mime
}  // namespace platform
