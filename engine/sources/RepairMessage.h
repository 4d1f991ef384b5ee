#pragma once

#include <string>

#include "engine/sources/RepairDateHeader.h"
#include "platform/mime/mime_entity.h"

namespace TobrinxMIMEEngineCommon {

// Attached messages are repaired inside their parent down to this depth; a
// deeper one is left as it is, so a hostile message cannot exhaust the stack.
const int kMaxRepairDepth = 32;

// Repairs a message in place before conversion: the parts of every
// multipart/related lose their Content-Disposition fields (a file name found
// only there moves to the Content-Type's name parameter), attached messages
// are repaired the same way, each address header is rewritten as one list of
// "name" < address> entries, and the Date field is rebuilt from the tokens
// that can be recognised in it. Never fails and reports nothing.
void RepairMessage(platform::mime::MimeEntity& message);
void RepairMessage(platform::mime::MimeEntity& message, const LocalOffsetFunction& localOffset,
                   int depth = 0);

// Recursive over the parts below `part`; repairs the attached messages met.
void RepairRelatedParts(platform::mime::MimeEntity& part, const LocalOffsetFunction& localOffset,
                        int depth = 0);

// Joins every occurrence of the header into one list and writes each
// mailbox back as "name" < address>, the name escaped where it holds a quote
// or a backslash. A header that is absent or empty is left alone.
void RepairAddressHeader(const std::string& headerName, platform::mime::MimeEntity& message);

}  // namespace TobrinxMIMEEngineCommon
