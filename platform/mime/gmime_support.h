#pragma once

// Internal plumbing of the message kit: library start-up, the one parser
// configuration, and parsing and writing
// through GMime streams (binary-safe: bytes always carry their length).

#include <string>

#include <gmime/gmime.h>

#include "platform/mime/gobject_ref.h"

namespace platform {
namespace mime {
namespace detail {

// Starts GMime exactly once, whichever thread comes first. Every public kit
// object calls it on construction, so callers need not.
void EnsureLibrary();

// The parser options every parse uses: lenient in addresses, parameters and
// encoded words, with UTF-8 then windows-1252 as the fallback charsets.
GMimeParserOptions* ParserOptions();

// Parses bytes as a whole message. Input GMime rejects outright (empty text,
// text without a header block, some garbage) is retried once with a blank
// line in front, so it parses as a message without headers. Null only when
// both attempts fail.
GRef<GMimeMessage> ParseMessage(const std::string& bytes);

// Parses bytes as one MIME entity (header block and body), null on failure.
GRef<GMimeObject> ParseEntity(const std::string& bytes);

// Writes an object (message, part, multipart) through a memory stream.
std::string Serialize(GMimeObject* object);

// The decoded content of a leaf part (transfer encoding removed).
std::string DecodedContent(GMimePart* part);

// Lower-case "type/subtype" of an object; "text/plain" when it has none.
std::string MediaType(GMimeObject* object);

}  // namespace detail
}  // namespace mime
}  // namespace platform
