/*
 * Reads and edits a parsed message through light handles, each pairing a shared tree with a
 * counted reference to one GMime object. LoadMime builds a fresh tree and points the handle at its
 * root; GetPart makes further handles on the same tree, so they share its line end and its
 * replaced-content flag. Header values are decoded on reading but stored raw, and a body is
 * replaced by hanging a new data wrapper on the part. GetMime passes the objects to the writer,
 * which compares wrapper and part encodings to decide whether to re-encode.
 */
#include "platform/mime/mime_entity.h"

#include <algorithm>
#include <cctype>
#include <strings.h>
#include <vector>

#include "platform/mime/charset_text.h"
#include "platform/mime/gmime_support.h"
#include "platform/mime/header_text.h"
#include "platform/mime/mime_writer.h"

namespace platform {
namespace mime {

using detail::GRef;

// Held by shared_ptr, so a part's handle keeps its line end and flag after the entity it came from
// is reloaded or destroyed.
struct MimeEntity::Tree {
  GRef<GMimeObject> root;
  // Points at a string literal, here or from LineEndOf, so nothing has to free it.
  const char* lineEnd = "\r\n";  // the message's own, for what is written back
  bool contentReplaced = false;
};

namespace {

std::string Lower(std::string text) {
  // The lambda takes unsigned char because tolower is undefined for negative values, which 8-bit
  // bytes in a plain char can be.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string ValueOf(GMimeHeader* header) {
  const char* raw = g_mime_header_get_raw_value(header);
  return DecodeHeaderValue(g_mime_header_get_name(header), raw ? raw : "");
}

// Removes every field of `name` after the first one, from the last back, so
// that thousands of copies go in linear time.
void KeepFirstOnly(GMimeHeaderList* list, const std::string& name) {
  // Positions are collected first and removed from the highest down, so the lower ones stay valid.
  // With matches at 1, 4 and 7 it removes 7, then 4, and keeps 1; with none or one the loop does
  // not run.
  std::vector<int> found;
  for (int i = 0; i < g_mime_header_list_get_count(list); ++i) {
    if (strcasecmp(g_mime_header_get_name(g_mime_header_list_get_header_at(list, i)), name.c_str()) == 0)
      found.push_back(i);
  }
  for (size_t k = found.size(); k-- > 1;) g_mime_header_list_remove_at(list, found[k]);
}

std::string Parameter(const char* value) { return value ? DecodeToUtf8(value, std::string()) : std::string(); }

}  // namespace

MimeEntity::MimeEntity() { detail::EnsureLibrary(); }

// The object belongs to its parent, so the handle takes a reference of its own; adopting it would
// later release one it never had.
MimeEntity::MimeEntity(const std::shared_ptr<Tree>& tree, GMimeObject* object)
    : tree_(tree), object_(GRef<GMimeObject>::Share(object)) {}

bool MimeEntity::LoadMime(const std::string& bytes) {
  tree_ = std::make_shared<Tree>();
  tree_->root = detail::ParseMessage(bytes);
  tree_->lineEnd = detail::LineEndOf(bytes);
  object_ = tree_->root;
  // Without a tree, LineEnd and ContentReplaced fall back to their defaults. Handles taken before
  // this load still hold the old tree.
  if (!object_) tree_.reset();
  return bool(object_);
}

std::string MimeEntity::GetMime() const {
  return object_ ? detail::Serialize(object_.get(), LineEnd()) : std::string();
}

bool MimeEntity::ContentReplaced() const { return tree_ && tree_->contentReplaced; }

const char* MimeEntity::LineEnd() const { return tree_ ? tree_->lineEnd : "\r\n"; }

void MimeEntity::NoteContentReplaced() {
  if (tree_) tree_->contentReplaced = true;
}

GMimeHeaderList* MimeEntity::Headers() const {
  return object_ ? g_mime_object_get_header_list(object_.get()) : nullptr;
}

size_t MimeEntity::NumParts() const {
  if (!object_ || !GMIME_IS_MULTIPART(object_.get())) return 0;
  return static_cast<size_t>(g_mime_multipart_get_count(GMIME_MULTIPART(object_.get())));
}

MimeEntity MimeEntity::GetPart(size_t index) const {
  // Passing this test also proves that the object exists and is a multipart, which the cast below
  // relies on.
  if (index >= NumParts()) return MimeEntity();
  return MimeEntity(tree_, g_mime_multipart_get_part(GMIME_MULTIPART(object_.get()), static_cast<int>(index)));
}

std::string MimeEntity::ContentType() const { return object_ ? detail::MediaType(object_.get()) : std::string(); }

bool MimeEntity::IsAttachment() const {
  GMimeContentDisposition* disposition = object_ ? g_mime_object_get_content_disposition(object_.get()) : nullptr;
  const char* type = disposition ? g_mime_content_disposition_get_disposition(disposition) : nullptr;
  return type && strcasecmp(type, "attachment") == 0;
}

std::string MimeEntity::TransferEncoding() const {
  GMimeHeaderList* list = Headers();
  // Reads the header field, not GMime's parsed encoding, so a value GMime does not know still
  // comes back as text.
  GMimeHeader* header = list ? g_mime_header_list_get_header(list, "Content-Transfer-Encoding") : nullptr;
  return header ? Lower(ValueOf(header)) : std::string();
}

size_t MimeEntity::NumHeaderFields() const {
  GMimeHeaderList* list = Headers();
  return list ? static_cast<size_t>(g_mime_header_list_get_count(list)) : 0;
}

std::string MimeEntity::GetHeaderFieldName(size_t index) const {
  if (index >= NumHeaderFields()) return std::string();
  return g_mime_header_get_name(g_mime_header_list_get_header_at(Headers(), static_cast<int>(index)));
}

std::string MimeEntity::GetHeaderFieldValue(size_t index) const {
  if (index >= NumHeaderFields()) return std::string();
  return ValueOf(g_mime_header_list_get_header_at(Headers(), static_cast<int>(index)));
}

bool MimeEntity::GetHeaderField(const std::string& name, std::string& value) const {
  GMimeHeaderList* list = Headers();
  GMimeHeader* header = list ? g_mime_header_list_get_header(list, name.c_str()) : nullptr;
  // The caller's value is left untouched when the field is absent.
  if (!header) return false;
  value = ValueOf(header);
  return true;
}

void MimeEntity::SetHeaderField(const std::string& name, const std::string& value) {
  GMimeHeaderList* list = Headers();
  if (!list || name.empty()) return;
  // The writer puts nothing between the colon and a raw value, so the blank after the colon and
  // the closing line end must be part of it. With CRLF, the value "Hi\nBcc: x" is stored as " Hi
  // Bcc: x\r\n", still one field.
  std::string raw = " ";
  for (char c : value) raw += (c == '\r' || c == '\n' || c == '\0') ? ' ' : c;
  raw += LineEnd();
  GMimeHeader* header = g_mime_header_list_get_header(list, name.c_str());
  if (!header) {
    // An empty field is appended just to get a header object; its raw value is set below, as for
    // an existing field.
    g_mime_header_list_append(list, name.c_str(), "", nullptr);
    header = g_mime_header_list_get_header(list, name.c_str());
  }
  g_mime_header_set_raw_value(header, raw.c_str());
  // The lookup gave the first field of the name, so that is the one to keep.
  KeepFirstOnly(list, name);
}

void MimeEntity::RemoveHeaderField(const std::string& name) {
  GMimeHeaderList* list = Headers();
  // Each call removes one field and returns false once none is left.
  while (list && g_mime_header_list_remove(list, name.c_str())) {
  }
}

std::string MimeEntity::ContentTypeParameter(const std::string& name) const {
  return object_ ? Parameter(g_mime_object_get_content_type_parameter(object_.get(), name.c_str())) : std::string();
}

std::string MimeEntity::DispositionParameter(const std::string& name) const {
  return object_ ? Parameter(g_mime_object_get_content_disposition_parameter(object_.get(), name.c_str()))
                 : std::string();
}

void MimeEntity::SetContentTypeParameter(const std::string& name, const std::string& value) {
  if (object_ && !name.empty()) g_mime_object_set_content_type_parameter(object_.get(), name.c_str(), value.c_str());
}

std::string MimeEntity::GetEntireBody() const {
  if (!object_) return std::string();
  if (GMIME_IS_PART(object_.get())) return detail::DecodedContent(GMIME_PART(object_.get()));
  std::string body;
  // Writes the content alone, without the closing line end that Serialize may add after a
  // top-level multipart.
  detail::WriteContent(object_.get(), LineEnd(), body);
  return body;
}

bool MimeEntity::SetBody(const std::string& bytes) {
  if (!object_ || !GMIME_IS_PART(object_.get())) return false;
  GMimePart* part = GMIME_PART(object_.get());
  // The switch to base64 has to reach the part itself, since the writer encodes to whatever the
  // part declares.
  const GMimeContentEncoding encoding = g_mime_part_get_content_encoding(part);
  if (encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE || encoding == GMIME_CONTENT_ENCODING_UUENCODE)
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
  GRef<GMimeStream> stream =
      GRef<GMimeStream>::Adopt(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  // The default encoding marks these bytes as already decoded. In a base64 part the two encodings
  // differ, so the writer encodes on output; in a part that declares no encoding they match and
  // the bytes are copied.
  GRef<GMimeDataWrapper> wrapper = GRef<GMimeDataWrapper>::Adopt(
      g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(part, wrapper.get());
  NoteContentReplaced();
  return true;
}

bool MimeEntity::SetBodyFromEncoded(const std::string& encoding, const std::string& encoded) {
  if (!object_ || !GMIME_IS_PART(object_.get())) return false;
  GRef<GMimeStream> stream =
      GRef<GMimeStream>::Adopt(g_mime_stream_mem_new_with_buffer(encoded.data(), encoded.size()));
  // The wrapper carries the encoding of the given text while the part keeps its declared one.
  // Base64 text in a base64 part is written out verbatim; in a quoted-printable part it is decoded
  // and encoded anew.
  GRef<GMimeDataWrapper> wrapper = GRef<GMimeDataWrapper>::Adopt(
      g_mime_data_wrapper_new_with_stream(stream.get(), g_mime_content_encoding_from_string(encoding.c_str())));
  g_mime_part_set_content(GMIME_PART(object_.get()), wrapper.get());
  NoteContentReplaced();
  return true;
}

}  // namespace mime
}  // namespace platform
