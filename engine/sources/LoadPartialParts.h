#pragma once

#include <string>
#include <vector>

#include "platform/mime/mime_entity.h"

namespace TobrinxMIMEEngineCommon {

// Fills every leaf part below `part` that the .emlx holds only as a header
// (marked "X-Apple-Content-Length") from its .emlxpart file in `directory`:
// "<messageId>.<n1>.<n2>....emlxpart", one 1-based part number per level
// below the top (`partPath` holds the 0-based indexes leading to `part`).
// The file's bytes become the part's encoded body, whole. Without that file,
// the part's decoded bytes kept in the mailbox's Attachments folder fill it
// (CachedAttachment.h). True when at least one such part could not be filled.
bool LoadPartialParts(platform::mime::MimeEntity part, std::vector<size_t>& partPath,
                      const std::wstring& messageId, const std::wstring& directory);

}  // namespace TobrinxMIMEEngineCommon
