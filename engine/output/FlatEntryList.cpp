/*
 * Collects the records in a buffer of their own, because the header in front of them needs their
 * total byte size.
 */
#include "engine/output/FlatEntryList.h"

#include <cstddef>

namespace TobrinxMIMEEngineCommon {

namespace {

const std::size_t kFlatEntryAlignment = 4;

void AppendUint32(std::vector<unsigned char>& bytes, std::size_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(value >> shift));
}

}  // namespace

std::vector<unsigned char> BuildFlatEntryList(const std::vector<std::vector<unsigned char>>& entryIds) {
  std::vector<unsigned char> records;
  for (const std::vector<unsigned char>& id : entryIds) {
    AppendUint32(records, id.size());
    // An id of 5 bytes makes 4 + 5 = 9 bytes, so three zero bytes follow and the record takes 12;
    // its cb stays 5.
    records.insert(records.end(), id.begin(), id.end());
    while (records.size() % kFlatEntryAlignment != 0) records.push_back(0);
  }
  std::vector<unsigned char> list;
  AppendUint32(list, entryIds.size());
  AppendUint32(list, records.size());
  list.insert(list.end(), records.begin(), records.end());
  return list;
}

}  // namespace TobrinxMIMEEngineCommon
