/*
 * Pins the exact bytes that the one-off entry ID and the flat entry list are built into. The
 * expected values are spelled out byte by byte, so a change in order, terminators or padding shows
 * up as a mismatch. Each name, type and address case goes through BuildOneOffEntryId, which fills
 * entry.bytes from the other fields, and through MakeOneOffEntryId, which must return the same
 * bytes.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/output/FlatEntryList.h"
#include "engine/output/OneOffEntryId.h"

namespace {

using namespace TobrinxMIMEEngineCommon;
using Bytes = std::vector<unsigned char>;

const Bytes kPrefix = {0x00, 0x00, 0x00, 0x00, 0x81, 0x2B, 0x1F, 0xA4, 0xBE, 0xA3, 0x10, 0x19,
                       0x9D, 0x6E, 0x00, 0xDD, 0x01, 0x0F, 0x54, 0x02, 0x00, 0x00, 0x00, 0x80};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(BuildOneOffEntryId, LaysOutPrefixNameTypeAndAddressAsTerminatedUtf16) {
  struct Case {
    std::wstring name, type, address;
    Bytes strings;  // what follows the 24-byte prefix
  };
  const std::vector<Case> cases = {
      {L"Ann", L"SMTP", L"a@b",
       {'A', 0, 'n', 0, 'n', 0, 0, 0, 'S', 0, 'M', 0, 'T', 0, 'P', 0, 0, 0, 'a', 0, '@', 0, 'b', 0, 0, 0}},
      // U+4E2D is the two bytes 2D 4E; a character beyond U+FFFF a surrogate pair.
      {L"\u4E2D", L"SMTP", L"-@-",
       {0x2D, 0x4E, 0, 0, 'S', 0, 'M', 0, 'T', 0, 'P', 0, 0, 0, '-', 0, '@', 0, '-', 0, 0, 0}},
      {L"\U0001F600", L"", L"",
       {0x3D, 0xD8, 0x00, 0xDE, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    OneOffEntryId entry;
    entry.displayName = c.name;
    entry.addressType = c.type;
    entry.address = c.address;
    BuildOneOffEntryId(entry);
    EXPECT_EQ(entry.bytes, Concat({kPrefix, c.strings}));
    EXPECT_EQ(entry.bytes.size() % 2, 0u);
    EXPECT_EQ(MakeOneOffEntryId(c.name, c.type, c.address), entry.bytes);
  }
}

TEST(BuildOneOffEntryId, AppendsToBytesAlreadyThere) {
  OneOffEntryId entry;
  entry.bytes = {0xEE};
  entry.displayName = L"x";
  BuildOneOffEntryId(entry);
  // The byte already there, the prefix, "x" with its terminator (4), then the empty type and
  // address as a bare terminator each (2 + 2): 33 bytes.
  ASSERT_EQ(entry.bytes.size(), 1u + 24 + 4 + 2 + 2);
  EXPECT_EQ(entry.bytes[0], 0xEE);
  EXPECT_EQ(Bytes(entry.bytes.begin() + 1, entry.bytes.begin() + 25), kPrefix);
}

TEST(BuildFlatEntryList, CountsSizesAndPadsEveryEntryToFourBytes) {
  // An empty list still has its 8-byte header, with count and size both zero.
  EXPECT_EQ(BuildFlatEntryList({}), Bytes(8, 0));

  const Bytes six = {1, 2, 3, 4, 5, 6};  // cb mod 4 == 2: two zero bytes follow
  const Bytes eight = {9, 9, 9, 9, 9, 9, 9, 9};
  // The header holds 2 entries and 24 bytes after it: 4 + 6 + 2 for the first entry, 4 + 8 for the
  // second. The stored length 6 leaves out the padding.
  const Bytes expected = Concat({{2, 0, 0, 0, 24, 0, 0, 0},
                                 {6, 0, 0, 0}, six, {0, 0},
                                 {8, 0, 0, 0}, eight});
  EXPECT_EQ(BuildFlatEntryList({six, eight}), expected);
}

}  // namespace
