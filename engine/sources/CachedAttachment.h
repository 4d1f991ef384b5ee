#pragma once

#include <string>
#include <vector>

namespace TobrinxMIMEEngineCommon {

// Apple Mail keeps the decoded bytes of some parts that it cut out of a
// .partial.emlx in the mailbox's Attachments folder, beside Messages:
//
//   <mailbox>/Messages/<id>.partial.emlx
//   <mailbox>/Attachments/<id>/<part number>/<file name>
//
// The part number is the part's position, 1-based numbers joined by "."
// ("2.4"; "1" for a message that is a single part). Reads the file kept for
// one part into `bytes`: the only regular file of that folder, or of several
// the one named `fileName` (the part's own file name); hidden files (names
// beginning with ".") are passed over. No name from the
// message goes into the path: the folder's entries are listed and compared,
// so a name such as "../x" finds nothing. Links are not followed. False when
// there is no such file or it cannot be read.
bool ReadCachedAttachment(const std::wstring& messagesDirectory, const std::wstring& messageId,
                          const std::vector<size_t>& partPath, const std::string& fileName, std::string& bytes);

}  // namespace TobrinxMIMEEngineCommon
