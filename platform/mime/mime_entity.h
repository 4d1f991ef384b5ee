#pragma once

#include <cstddef>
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
// The top entity of a message shows the message's header block and behaves
// as the message's body entity for everything else (content type, parts,
// body). A message/rfc822 part is a leaf: its body is the attached message.
// All texts are UTF-8; bodies and MIME texts are bytes and may hold NULs.
class MimeEntity {
 public:
  MimeEntity();

  // Replaces the tree with one parsed from bytes; false (and the entity
  // empty) when GMime cannot read them even as a body without headers.
  bool LoadMime(const std::string& bytes);
  // The whole entity as MIME bytes, headers included.
  std::string GetMime() const;
  bool IsEmpty() const { return !object_; }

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

  // The body: a leaf's content with its transfer encoding removed; for a
  // message/rfc822 part the attached message's MIME bytes; for a multipart
  // the text between its header block and its end.
  std::string GetEntireBody() const;
  // Replaces a leaf's content (written back with its transfer encoding) or a
  // message/rfc822 part's message (parsed from the bytes); false for a
  // multipart or when the bytes cannot be parsed.
  bool SetBody(const std::string& bytes);
  // Sets a leaf's content, or a message/rfc822 part's message, from text
  // already in `encoding` ("base64", "quoted-printable", ...); false for a
  // multipart or a message that cannot be parsed.
  bool SetBodyFromEncoded(const std::string& encoding, const std::string& encoded);

 private:
  MimeEntity(const detail::GRef<GMimeMessage>& message, GMimeObject* object);
  // The object that holds the content: the message's body for the top entity.
  GMimeObject* Content() const;
  // The header lists this entity shows: the message's then its body's for the
  // top entity, the part's own otherwise (second may be null).
  void HeaderLists(GMimeHeaderList*& first, GMimeHeaderList*& second) const;
  GMimeHeader* HeaderAt(size_t index) const;

  detail::GRef<GMimeMessage> message_;  // keeps the whole tree alive
  detail::GRef<GMimeObject> object_;    // this entity: the message itself or one part
};

}  // namespace mime
}  // namespace platform
