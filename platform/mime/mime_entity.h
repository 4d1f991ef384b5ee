#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/mime/gobject_ref.h"

namespace platform {
namespace mime {

// A MIME tree, or one part of one, read and changed in place. An entity is a
// handle: copies and the parts returned by GetPart share the tree, so a
// change through any of them shows in all. It never throws; an entity that
// holds nothing (never loaded, or the load failed) answers empty texts,
// counts of 0 and false, and ignores changes.
//
// The top entity of a message holds the message's header block and is the
// message's body entity for everything else (content type, parts, body). A
// message/rfc822 part is a leaf: its body is the attached message's bytes.
// All texts are UTF-8; bodies and MIME texts are bytes and may hold NULs.
// What is written back keeps the message's own bytes and line ends: every
// content not replaced comes out exactly as it was read.
class MimeEntity {
 public:
  MimeEntity();

  // Replaces the tree with one parsed from bytes; false (and the entity
  // empty) when GMime cannot read them even as a body without headers.
  bool LoadMime(const std::string& bytes);
  // The whole entity as MIME bytes, headers included.
  std::string GetMime() const;
  bool IsEmpty() const { return !object_; }
  // Some content of the tree was replaced (SetBody, SetBodyFromEncoded)
  // since it was loaded; header fields changed in place do not count.
  bool ContentReplaced() const;

  // Direct sub-parts of a multipart; 0 for a leaf.
  size_t NumParts() const;
  // A handle on sub-part `index`; empty when out of range.
  MimeEntity GetPart(size_t index) const;

  // Lower-case "type/subtype"; "text/plain" when the entity declares none.
  std::string ContentType() const;
  bool IsMultipartRelated() const { return ContentType() == "multipart/related"; }
  // The Content-Disposition type is "attachment", ignoring case.
  bool IsAttachment() const;
  // The Content-Transfer-Encoding value, lower-case, "" when absent.
  std::string TransferEncoding() const;

  // Header fields of this entity in order, values decoded and unfolded.
  size_t NumHeaderFields() const;
  std::string GetHeaderFieldName(size_t index) const;
  std::string GetHeaderFieldValue(size_t index) const;
  // The first field of that name (ignoring case); false when absent.
  bool GetHeaderField(const std::string& name, std::string& value) const;
  // Stores the value exactly as given (no re-encoding or reformatting), in
  // place of the first field of that name, and removes the others; appends a
  // field when there is none. Line breaks and NULs in the value become blanks
  // so that a value can never start a header field of its own.
  void SetHeaderField(const std::string& name, const std::string& value);
  // Removes every field of that name.
  void RemoveHeaderField(const std::string& name);

  // A parameter of the Content-Type or the Content-Disposition field,
  // decoded (RFC 2231, RFC 2047); "" when absent.
  std::string ContentTypeParameter(const std::string& name) const;
  std::string DispositionParameter(const std::string& name) const;
  // Sets a Content-Type parameter (UTF-8; encoded as the field needs).
  void SetContentTypeParameter(const std::string& name, const std::string& value);

  // The body: a leaf's content with its transfer encoding removed (for a
  // message/rfc822 part the attached message's MIME bytes); for a multipart
  // the text between its header block and its end.
  std::string GetEntireBody() const;
  // Replaces a leaf's content (an attached message's too) with decoded
  // bytes, written back with the part's transfer encoding (base64 in place of
  // quoted-printable and uuencode, whose round trip could change the bytes);
  // false for a multipart.
  bool SetBody(const std::string& bytes);
  // Sets a leaf's content from text already in `encoding` ("base64",
  // "quoted-printable", ...); false for a multipart.
  bool SetBodyFromEncoded(const std::string& encoding, const std::string& encoded);

 private:
  friend class Email;
  struct Tree;  // what every handle on one tree shares

  MimeEntity(const std::shared_ptr<Tree>& tree, GMimeObject* object);
  GMimeHeaderList* Headers() const;
  const char* LineEnd() const;
  void NoteContentReplaced();

  std::shared_ptr<Tree> tree_;
  detail::GRef<GMimeObject> object_;  // this entity: the message itself or one part
};

}  // namespace mime
}  // namespace platform
