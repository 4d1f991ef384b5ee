#pragma once

#include <string>
#include <vector>

namespace pstlib {
class message;
}  // namespace pstlib

namespace TobrinxMIMEEngineCommon {

// Adds one attachment by value to the message: a subnode of NID type 5 with
// the attachment's property context, and a row of the attachment table (made
// from the template on first use) with the cells the table has columns for.
// Writes, in this order, the file name, then each other string that is not
// empty, the method (by value), the rendering position (the number of
// entries at the top of the message's subnode tree before this one), the
// size and the data, also when empty (above 3579 bytes in a subnode of the
// attachment). Marks the message as having attachments.
void AddAttachment(pstlib::message* message, const std::wstring& fileName, const std::wstring& contentLocation,
                   const std::wstring& contentId, const std::wstring& longFileName, const std::wstring& displayName,
                   const std::wstring& mimeType, const std::vector<unsigned char>& data,
                   const std::wstring& extension);

}  // namespace TobrinxMIMEEngineCommon
