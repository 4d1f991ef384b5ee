#pragma once

// One-off entry id ([MS-OXCDATA] 2.2.5.1), as written here:
//
//   offset  size  content
//   0       4     flags: 00 00 00 00
//   4       16    provider UID: 81 2B 1F A4 BE A3 10 19 9D 6E 00 DD 01 0F 54 02
//   20      2     version: 00 00
//   22      2     00 80: the little-endian 16-bit 0x8000, only the Unicode bit set
//   24      var   display name, UTF-16LE, then 00 00
//   ...     var   address type, UTF-16LE, then 00 00
//   ...     var   e-mail address, UTF-16LE, then 00 00
//
// Characters beyond U+FFFF are surrogate pairs, so the size is always even.

#include <string>
#include <vector>

namespace TobrinxMIMEEngineCommon {

struct OneOffEntryId {
  std::vector<unsigned char> bytes;  // the result; BuildOneOffEntryId appends to it
  std::wstring displayName;
  std::wstring address;      // the e-mail address
  std::wstring addressType;  // "SMTP" for every id the converter writes
};

// Appends the one-off entry id of the record's name, address type and address
// to its bytes.
void BuildOneOffEntryId(OneOffEntryId& entry);

// The one-off entry id of one identity, as a new byte vector.
std::vector<unsigned char> MakeOneOffEntryId(const std::wstring& displayName, const std::wstring& addressType,
                                             const std::wstring& address);

}  // namespace TobrinxMIMEEngineCommon
