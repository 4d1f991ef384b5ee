#pragma once

// Writes a parsed MIME tree back as bytes, keeping what the message had:
// every leaf's content exactly as it was read (GMime's own writer turns the
// CR LF of text parts into LF), header fields from their raw values, and the
// line ends the message uses for what the writer adds (the empty line after
// a header block, boundary lines, prologue and epilogue). Content replaced by
// decoded bytes is encoded with the part's transfer encoding.

#include <string>

#include <gmime/gmime.h>

namespace platform {
namespace mime {
namespace detail {

// "\r\n" or "\n": the end of the first line of the bytes, CR LF when there
// is none.
const char* LineEndOf(const std::string& bytes);

// Appends a text GMime keeps with LF line ends (a multipart's prologue or
// epilogue, a header value) with `eol` in place of every CR LF and lone LF.
void AppendWithLineEnds(const char* text, const char* eol, std::string& out);

// Appends the header fields of a list, name and raw value, each ending with
// `eol`; with `skipContentFields` the Content-* fields are left out.
void WriteHeaderFields(GMimeHeaderList* list, const char* eol, bool skipContentFields, std::string& out);

// Appends an entity (part, multipart or the whole message): its header
// fields, an empty line, then its content.
void WriteEntity(GMimeObject* object, const char* eol, std::string& out);

// Appends only the content: a leaf's content, or a multipart's prologue,
// parts and epilogue with their boundary lines.
void WriteContent(GMimeObject* object, const char* eol, std::string& out);

// Ends a whole message written with WriteEntity: a multipart's end boundary
// gets its line end.
void EndMessage(GMimeObject* object, const char* eol, std::string& out);

// A whole message: WriteEntity, then EndMessage, into a new text.
std::string Serialize(GMimeObject* object, const char* eol);

}  // namespace detail
}  // namespace mime
}  // namespace platform
