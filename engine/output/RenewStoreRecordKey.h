#pragma once

#include <vector>

namespace pstlib {
class property_bag;
}  // namespace pstlib

namespace TobrinxMIMEEngineCommon {

// Gives a store copied from the template an identity of its own: a fresh
// random record key (a version-4 GUID) in the message store's property bag.
// Every output file would otherwise claim to be the template's store.
void RenewStoreRecordKey(pstlib::property_bag& store);

// The same with a given 16-byte key: PidTagRecordKey becomes `key`, and every
// entry id of the store that names the old key (IPM subtree, wastebasket,
// common views, finder, any other) names `key` instead, with the same NID.
// The caller saves the bag's node. REQUIRES: key has 16 bytes.
void RenewStoreRecordKey(pstlib::property_bag& store, const std::vector<unsigned char>& key);

}  // namespace TobrinxMIMEEngineCommon
