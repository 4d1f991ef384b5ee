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

}  // namespace TobrinxMIMEEngineCommon
