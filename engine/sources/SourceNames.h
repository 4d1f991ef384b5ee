#pragma once

#include <string>

#include <boost/filesystem/path.hpp>

namespace TobrinxMIMEEngineCommon {

// Name tests shared by the Apple Mail and mbox folder walks. Names are the
// UTF-8 file names of directory entries; comparisons that ignore case
// upper-case character by character under the default locale and need equal
// lengths.

bool NamesEqualIgnoringCase(const std::string& a, const std::string& b);

// The entry's last extension (".mbox" for "Inbox.mbox") equals `extension`,
// ignoring case.
bool HasExtension(const boost::filesystem::path& entry, const std::string& extension);

// A directory name shaped like a UUID: 36 characters with "-" at indexes 8
// and 13 (the newer layout names the folder above a mailbox's messages so).
bool IsUuidShapedName(const std::string& name);

bool StartsWith(const std::string& text, const std::string& prefix);

}  // namespace TobrinxMIMEEngineCommon
