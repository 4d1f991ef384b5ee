#pragma once

namespace TobrinxMIMEEngineCommon {

// What a folder holds; passed around as an int (IAssetFolder::GetType).
namespace FolderType {
enum Value : int {
  Calendar = 1,
  Contacts = 2,
  Journal = 3,
  Mail = 4,  // every Apple Mail and mbox mailbox folder
  StickyNotes = 5,
  Tasks = 6,
  Generic = 7,  // a container, or unknown; every folder's type until a subclass sets one
};
}  // namespace FolderType

// A requested folder type that accepts an existing folder of any type (the
// user interface's store nodes).
const int kAnyFolderType = 8;

// Whether an existing sub-folder of type `existing` serves a request for one
// of type `requested` (GetOrCreateSubFolder): either side Generic, a request
// for any type, or the same type.
inline bool SubFolderTypeFits(int existing, int requested) {
  return existing == FolderType::Generic || requested == FolderType::Generic ||
         requested == kAnyFolderType || existing == requested;
}

}  // namespace TobrinxMIMEEngineCommon
