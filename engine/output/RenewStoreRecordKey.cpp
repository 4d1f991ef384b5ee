// A store's record key (PidTagRecordKey of node 0x21) is its provider UID,
// and every entry id of an object in the store embeds it ([MS-PST] 2.4.3.2):
//
//   offset  size  field     value
//   0       4     rgbFlags  0
//   4       16    uid       the store's record key
//   20      4     nid       the object's NID
//
// The message store keeps such entry ids of its special folders (PidTagIpm-
// SubtreeEntryId and its siblings); readers derive the rest (folders,
// messages) from the record key and the NID. The key and the stored entry
// ids therefore change together.
#include "engine/output/RenewStoreRecordKey.h"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "pst/ltp/property_bag.h"
#include "pst/ltp/property_types.h"
#include "pst/messaging/property_tags.h"

namespace TobrinxMIMEEngineCommon {
namespace {

const std::size_t kRecordKeySize = 16;
const std::size_t kEntryIdFlagsSize = 4;
const std::size_t kEntryIdSize = kEntryIdFlagsSize + kRecordKeySize + 4;

// A GUID's version nibble and variant bits, in its stored (little-endian) form.
const std::size_t kGuidVersionByte = 7;
const std::size_t kGuidVariantByte = 8;

bool NamesStore(const std::vector<unsigned char>& value, const std::vector<unsigned char>& key) {
  if (value.size() != kEntryIdSize) return false;
  for (std::size_t i = 0; i < kEntryIdFlagsSize; ++i)
    if (value[i] != 0) return false;
  return std::equal(key.begin(), key.end(), value.begin() + kEntryIdFlagsSize);
}

}  // namespace

void RenewStoreRecordKey(pstlib::property_bag& store) {
  std::random_device source;
  std::vector<unsigned char> key;
  while (key.size() < kRecordKeySize) {
    const unsigned int word = source();
    for (int i = 0; i < 4; ++i) key.push_back(static_cast<unsigned char>(word >> (8 * i)));
  }
  key[kGuidVersionByte] = static_cast<unsigned char>((key[kGuidVersionByte] & 0x0F) | 0x40);
  key[kGuidVariantByte] = static_cast<unsigned char>((key[kGuidVariantByte] & 0x3F) | 0x80);
  RenewStoreRecordKey(store, key);
}

void RenewStoreRecordKey(pstlib::property_bag& store, const std::vector<unsigned char>& key) {
  if (key.size() != kRecordKeySize) throw std::invalid_argument("a record key has 16 bytes");
  const std::vector<unsigned char> old =
      store.prop_exists(pstlib::tag_record_key) ? store.get_value_variable(pstlib::tag_record_key)
                                                : std::vector<unsigned char>();
  store.write_prop_bytes(pstlib::tag_record_key, key);
  if (old.size() != kRecordKeySize) return;
  for (const unsigned int tag : store.get_prop_list()) {
    if (pstlib::prop_type_of(tag) != pstlib::prop_type_binary || tag == pstlib::tag_record_key) continue;
    std::vector<unsigned char> value = store.get_value_variable(tag);
    if (!NamesStore(value, old)) continue;
    std::copy(key.begin(), key.end(), value.begin() + kEntryIdFlagsSize);
    store.write_prop_bytes(tag, value);
  }
}

}  // namespace TobrinxMIMEEngineCommon
