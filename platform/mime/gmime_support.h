#pragma once

// Internal plumbing of the message kit: library start-up, the one parser
// configuration, and parsing through GMime streams (binary-safe: bytes
// always carry their length). Writing is mime_writer.h.

#include <string>
#include <vector>

#include <gmime/gmime.h>

#include "platform/mime/gobject_ref.h"

namespace platform {
namespace mime {
namespace detail {

// Starts GMime exactly once, whichever thread comes first. Every public kit
// object calls it on construction, so callers need not. Attached messages
// (message/rfc822, message/global, message/news) are read as leaf parts
// whose bytes stay as they are, the way Python's email package reads them
// too: a boundary line of the enclosing multipart ends them, whatever the
// attached message holds. The kit parses them when asked.
void EnsureLibrary();

// The parser options every parse uses: lenient in addresses, parameters and
// encoded words, with UTF-8 then windows-1252 as the fallback charsets.
GMimeParserOptions* ParserOptions();

// Parses bytes as a whole message: one entity (part or multipart) that holds
// the message's header block. No GMime message object is made: GMime would
// parse its address fields (the kit reads them itself; GMime's parser is
// quadratic on hostile fields) and parse them all again on every change of
// one. A leading mbox "From " line is passed over. What GMime misreads in
// the framing of multiparts is mended first (multipart_framing.h). Input
// GMime rejects outright (empty text, text without a header block, some
// garbage) is retried once with a blank line in front, so it parses as a
// message without headers. Null only when both attempts fail.
GRef<GMimeObject> ParseMessage(const std::string& bytes);

// The decoded content of a leaf part (transfer encoding removed). Base64
// text that ends without its padding keeps its last bytes, which GMime's
// decoder drops with the incomplete quantum they are in.
std::string DecodedContent(GMimePart* part);
// The same into a buffer of the caller's (std::string or a byte vector),
// copied once.
template <typename Bytes>
void DecodeContent(GMimePart* part, Bytes& out);

// Appends the bytes of a stream, read from its start.
void AppendStreamBytes(GMimeStream* stream, std::string& out);

// Lower-case "type/subtype" of an object; "text/plain" when it has none.
std::string MediaType(GMimeObject* object);

}  // namespace detail
}  // namespace mime
}  // namespace platform
