/*
 * Packs a display name, address type and address into one self-contained entry id: the 24 fixed
 * bytes of kOneOffPrefix, then the three strings in that order, each closed by a 16-bit zero.
 * MakeOneOffEntryId is the one-call form; it fills a OneOffEntryId and lets BuildOneOffEntryId
 * append the bytes.
 */
#include "engine/output/OneOffEntryId.h"

#include "pst/util/charset_conversions.h"

namespace TobrinxMIMEEngineCommon {

namespace {

// Flags, provider UID (the one-off provider of [MS-OXCDATA]), version and the
// 16-bit flags word with only the Unicode bit (0x8000) set.
const unsigned char kOneOffPrefix[] = {
    0x00, 0x00, 0x00, 0x00,                                                                          // flags
    0x81, 0x2B, 0x1F, 0xA4, 0xBE, 0xA3, 0x10, 0x19, 0x9D, 0x6E, 0x00, 0xDD, 0x01, 0x0F, 0x54, 0x02,  // UID
    0x00, 0x00,                                                                                      // version
    0x00, 0x80,                                                                                      // Unicode
};

void AppendTerminatedUtf16(std::vector<unsigned char>& bytes, const std::wstring& text) {
  const std::vector<unsigned char> units = pstlib::wstring_to_bytes(text);
  bytes.insert(bytes.end(), units.begin(), units.end());
  // The terminator is written for an empty string too, so the strings after it keep their place.
  bytes.push_back(0);
  bytes.push_back(0);
}

}  // namespace

void BuildOneOffEntryId(OneOffEntryId& entry) {
  // Appends without clearing, so bytes must be empty on entry. At two bytes a character, "A",
  // "SMTP" and "a@b" give 24 + 4 + 10 + 8 = 46 bytes.
  entry.bytes.insert(entry.bytes.end(), kOneOffPrefix, kOneOffPrefix + sizeof kOneOffPrefix);
  AppendTerminatedUtf16(entry.bytes, entry.displayName);
  AppendTerminatedUtf16(entry.bytes, entry.addressType);
  AppendTerminatedUtf16(entry.bytes, entry.address);
}

std::vector<unsigned char> MakeOneOffEntryId(const std::wstring& displayName, const std::wstring& addressType,
                                             const std::wstring& address) {
  OneOffEntryId entry;
  entry.displayName = displayName;
  entry.addressType = addressType;
  entry.address = address;
  BuildOneOffEntryId(entry);
  return entry.bytes;
}

}  // namespace TobrinxMIMEEngineCommon
