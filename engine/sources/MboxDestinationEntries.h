#pragma once

#include <string>

#include <boost/filesystem/path.hpp>

namespace TobrinxMIMEEngineCommon {

// The entries an mbox destination creates for its sub-folders. Folder names
// come from the source and may be hostile: a name is made a single file name
// that stays inside the folder it is created in, and nothing is created or
// written through a link, so that no name leads out of the chosen folder.

// The name as the entry of a sub-folder: MakeSafeFileName of it (no "/", no
// leading "."). Empty when no entry can carry it (an empty name, or one
// holding a NUL character).
std::wstring SubFolderEntryName(const std::wstring& name);

// Creates the directory when it is missing (its parent must exist). True when
// it is then a directory that is not a link.
bool EnsureDirectory(const boost::filesystem::path& dir);

// Creates an empty file when nothing is there; an existing file keeps its
// bytes. True when it is then a regular file that is not a link (its parent
// directory is taken as it is).
bool EnsureFile(const boost::filesystem::path& file);

}  // namespace TobrinxMIMEEngineCommon
