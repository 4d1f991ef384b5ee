/*
 * Turns a GMime object tree back into bytes, appending everything to one string. Serialize starts
 * WriteEntity, which writes header fields, a blank line and the content; for a multipart,
 * WriteContent leads back to WriteEntity for each sub-part. Raw header values and stored leaf
 * streams are reused where possible, and a leaf is decoded and written anew only when its stored
 * encoding differs from the declared one. The line end chosen by the caller is passed down through
 * every level.
 */
#include "platform/mime/mime_writer.h"

#include <strings.h>
#include <vector>

#include "platform/mime/gmime_support.h"

namespace platform {
namespace mime {
namespace detail {
namespace {

// A CR is dropped only when an LF follows within the range, and that LF then writes `eol`. With
// CRLF, "a\r\nb\nc" becomes "a\r\nb\r\nc"; a lone CR stays.
void AppendRangeWithLineEnds(const char* text, size_t length, const char* eol, std::string& out) {
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n') continue;
    if (text[i] == '\n') out += eol;
    else out += text[i];
  }
}

bool EndsWith(const std::string& out, const char* eol) {
  const size_t n = std::char_traits<char>::length(eol);
  return out.size() >= n && out.compare(out.size() - n, n, eol) == 0;
}

// Decoded bytes put back in a transfer encoding GMime can write (base64,
// quoted-printable, uuencode), lines ending with `eol`.
void AppendEncoded(GMimePart* part, GMimeContentEncoding encoding, const std::string& decoded, const char* eol,
                   std::string& out) {
  GMimeEncoding state;
  g_mime_encoding_init_encode(&state, encoding);
  // The buffer must hold the whole output, because the single flush call below both encodes all
  // the bytes and closes the last incomplete group.
  std::vector<char> encoded(g_mime_encoding_outlen(&state, decoded.size()) + 16);
  const size_t length = g_mime_encoding_flush(&state, decoded.data(), decoded.size(), encoded.data());
  // The encoder yields only the data lines, so the begin and end lines are added here.
  if (encoding == GMIME_CONTENT_ENCODING_UUENCODE) {
    const char* name = g_mime_part_get_filename(part);
    out += "begin 0644 ";
    out += name ? name : "unknown";
    out += eol;
  }
  AppendRangeWithLineEnds(encoded.data(), length, eol, out);
  if (encoding == GMIME_CONTENT_ENCODING_UUENCODE) {
    // "end" has to stand on a line of its own.
    if (!EndsWith(out, eol)) out += eol;
    out += "end";
    out += eol;
  }
}

void AppendLeafContent(GMimePart* part, const char* eol, std::string& out) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (!content) return;
  const GMimeContentEncoding wanted = g_mime_part_get_content_encoding(part);
  // A mismatch arises after SetBody, whose wrapper is marked default, or SetBodyFromEncoded with
  // another encoding than the part's.
  if (g_mime_data_wrapper_get_encoding(content) == wanted) {
    // The content as it was read or set, transfer encoding and all.
    AppendStreamBytes(g_mime_data_wrapper_get_stream(content), out);
    return;
  }
  const std::string decoded = DecodedContent(part);
  switch (wanted) {
    case GMIME_CONTENT_ENCODING_BASE64:
    case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE:
    case GMIME_CONTENT_ENCODING_UUENCODE:
      AppendEncoded(part, wanted, decoded, eol, out);
      break;
    // The remaining encodings do not transform the bytes, so these go out as they are, line ends
    // included.
    default:
      out += decoded;
  }
}

// Boundary lines, each part, prologue and epilogue as GMime read them: the
// line end before a boundary line belongs to the boundary.
void AppendMultipartContent(GMimeMultipart* multipart, const std::string& boundary, const char* eol,
                            std::string& out) {
  if (const char* prologue = g_mime_multipart_get_prologue(multipart)) {
    AppendWithLineEnds(prologue, eol, out);
    out += eol;
  }
  for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) {
    out += "--" + boundary + eol;
    WriteEntity(g_mime_multipart_get_part(multipart, i), eol, out);
    // This line end belongs to the boundary line that follows, not to the part. Two parts under
    // boundary "b" give "--b", part, "--b", part, "--b--", each starting a new line.
    out += eol;
  }
  out += "--" + boundary + "--";
  if (const char* epilogue = g_mime_multipart_get_epilogue(multipart)) {
    out += eol;
    AppendWithLineEnds(epilogue, eol, out);
  }
}

}  // namespace

void AppendWithLineEnds(const char* text, const char* eol, std::string& out) {
  if (text) AppendRangeWithLineEnds(text, std::char_traits<char>::length(text), eol, out);
}

// Only the first LF decides: "a\nb\r\n" gives LF. Text without an LF gets CRLF, and the test for
// position 0 avoids looking before the start.
const char* LineEndOf(const std::string& bytes) {
  const size_t lf = bytes.find('\n');
  return (lf != std::string::npos && (lf == 0 || bytes[lf - 1] != '\r')) ? "\n" : "\r\n";
}

void WriteHeaderFields(GMimeHeaderList* list, const char* eol, bool skipContentFields, std::string& out) {
  const int count = list ? g_mime_header_list_get_count(list) : 0;
  for (int i = 0; i < count; ++i) {
    GMimeHeader* header = g_mime_header_list_get_header_at(list, i);
    const char* name = g_mime_header_get_name(header);
    if (skipContentFields && strncasecmp(name, "Content-", 8) == 0) continue;
    out += name;
    out += ':';
    // A raw value still has its folding and the blank after the colon, so none is added; the
    // fallback has to supply that blank.
    const char* raw = g_mime_header_get_raw_value(header);
    if (raw) {
      AppendWithLineEnds(raw, eol, out);
    } else {
      const char* value = g_mime_header_get_value(header);
      out += ' ';
      out += value ? value : "";
    }
    // A raw value may already end its line; adding a second line end would close the header block
    // early.
    if (!EndsWith(out, eol)) out += eol;
  }
}

void WriteEntity(GMimeObject* object, const char* eol, std::string& out) {
  if (!object) return;
  // A multipart without a boundary gets one now, before its header is written.
  if (GMIME_IS_MULTIPART(object)) g_mime_multipart_get_boundary(GMIME_MULTIPART(object));
  WriteHeaderFields(g_mime_object_get_header_list(object), eol, false, out);
  // Written even when there are no fields, or the first body line could be read as a header.
  out += eol;
  WriteContent(object, eol, out);
}

// Asks for the same boundary that WriteEntity fixed before writing the header, so both agree. An
// object that is neither multipart nor leaf part writes nothing.
void WriteContent(GMimeObject* object, const char* eol, std::string& out) {
  if (object && GMIME_IS_MULTIPART(object)) {
    const char* boundary = g_mime_multipart_get_boundary(GMIME_MULTIPART(object));
    AppendMultipartContent(GMIME_MULTIPART(object), boundary ? boundary : "", eol, out);
  } else if (object && GMIME_IS_PART(object)) {
    AppendLeafContent(GMIME_PART(object), eol, out);
  }
}

// Meant for the outermost object only: a nested multipart gets its line end from the parent's next
// boundary.
void EndMessage(GMimeObject* object, const char* eol, std::string& out) {
  // GMime reads an end boundary at the very end of the bytes with a CR too
  // many in the last part's content.
  if (object && GMIME_IS_MULTIPART(object) && !g_mime_multipart_get_epilogue(GMIME_MULTIPART(object))) out += eol;
}

std::string Serialize(GMimeObject* object, const char* eol) {
  std::string out;
  WriteEntity(object, eol, out);
  EndMessage(object, eol, out);
  return out;
}

}  // namespace detail
}  // namespace mime
}  // namespace platform
