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

// About the bytes the .emlxpart files of a partial .emlx hold, found without
// reading the message: the parts one and two levels below the top, each
// level up to its first missing number past 1. An estimate of the size of
// the message once filled, for scheduling its reading; 0 for other files.
unsigned long long PartFileBytes(const std::string& emlxPath);

}  // namespace TobrinxMIMEEngineCommon
