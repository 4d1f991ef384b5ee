#pragma once

namespace TobrinxMIMEEngineCommon {

// What a store reads or writes; passed around as an int (IAssetStore::GetType).
namespace StoreType {
enum Value : int {
  AppleMailDatabase = 0,  // an Apple Mail data folder, either layout
  AppleMailMailbox = 1,   // a folder of exported mailboxes
  OutlookDataFile = 9,    // a PST output file
};
}  // namespace StoreType

}  // namespace TobrinxMIMEEngineCommon
