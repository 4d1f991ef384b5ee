/*
 * Checks the conversions between wide strings, UTF-16 bytes, UTF-8 and named charsets against
 * exact expected bytes. Well-formed text comes first, with empty input and characters above U+FFFF
 * among the cases, then an unknown charset name, then damaged input. The tests share no state
 * beyond one constant and can run in any order. The expected values assume a 32-bit wchar_t and
 * UTF-16 with the low byte first.
 */
#include "pst/util/charset_conversions.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<unsigned char>;

// Fits in one element only where wchar_t has 32 bits; a 16-bit one would cut it to 0xF600.
const wchar_t kGrinning = static_cast<wchar_t>(0x1F600);  // above U+FFFF

// Takes a plain function pointer, so only lambdas without captures can be passed. The marker
// returned when nothing is thrown makes the comparison fail with a readable text.
std::string ThrownText(void (*call)()) {
  try {
    call();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

TEST(CharsetConversions, Utf16BytesToWideIgnoresAnOddFinalByte) {
  // The pairs give 0x0061 and 0x20AC; the fifth byte has no partner and is dropped.
  const Bytes five = {'a', 0, 0xAC, 0x20, 'z'};
  EXPECT_EQ(pstlib::bytes_to_wstring(five.begin(), five.end()), L"a\u20AC");

  const Bytes empty;
  EXPECT_EQ(pstlib::bytes_to_wstring(empty.begin(), empty.end()), L"");

  const std::u16string units = u"x\U0001F600y";
  // Four units make 8 bytes, and the extra ninth is the first byte of the string's terminator, so
  // the read stays inside the buffer.
  EXPECT_EQ(pstlib::bytes_to_wstring(units.data(), units.size() * 2 + 1),
            (std::wstring{L'x', kGrinning, L'y'}));
  EXPECT_EQ(pstlib::bytes_to_wstring(units.data(), 0), L"");
}

TEST(CharsetConversions, WideToUtf16BytesWritesSurrogatePairsLowByteFirst) {
  // 0x1F600 - 0x10000 = 0xF600; its upper ten bits give 0xD83D and its lower ten 0xDE00, each
  // stored low byte first.
  EXPECT_EQ(pstlib::wstring_to_bytes(std::wstring(1, kGrinning)), (Bytes{0x3D, 0xD8, 0x00, 0xDE}));
  EXPECT_EQ(pstlib::wstring_to_bytes(L"A\u00E9"), (Bytes{'A', 0, 0xE9, 0}));
  EXPECT_TRUE(pstlib::wstring_to_bytes(L"").empty());
}

// Characters that a converter might treat as marks or terminators are text
// like any other: a leading U+FEFF stays, an embedded NUL is a unit.
TEST(CharsetConversions, WideToUtf16BytesKeepsByteOrderMarksAndNuls) {
  EXPECT_EQ(pstlib::wstring_to_bytes(L"\uFEFFa"), (Bytes{0xFF, 0xFE, 'a', 0}));
  // The explicit length is needed, as the constructor would otherwise stop at the NUL.
  EXPECT_EQ(pstlib::wstring_to_bytes(std::wstring(L"a\0b", 3)), (Bytes{'a', 0, 0, 0, 'b', 0}));
  // U+D7FF and U+E000 sit directly beside the surrogate range and must not be taken for part of
  // it.
  EXPECT_EQ(pstlib::wstring_to_bytes(std::wstring{L'\uFFFF', static_cast<wchar_t>(0xE000), L'\uD7FF'}),
            (Bytes{0xFF, 0xFF, 0x00, 0xE0, 0xFF, 0xD7}));
}

TEST(CharsetConversions, RoundTripThroughUtf16KeepsEveryPlane) {
  const std::wstring text = {L'a', 0x7FF, 0xFFFD, 0x10000, kGrinning, 0x10FFFF};
  const Bytes bytes = pstlib::wstring_to_bytes(text);
  // Three characters take one unit and three take a pair: 9 units, 18 bytes.
  EXPECT_EQ(bytes.size(), 2u * (3 + 2 * 3));
  EXPECT_EQ(pstlib::bytes_to_wstring(bytes.begin(), bytes.end()), text);
}

TEST(CharsetConversions, WideToUtf8) {
  EXPECT_EQ(pstlib::WStringToMultiBytes(L""), "");
  EXPECT_EQ(pstlib::WStringToMultiBytes(L"abc"), "\x61\x62\x63");
  EXPECT_EQ(pstlib::WStringToMultiBytes(std::wstring(1, kGrinning)), "\xF0\x9F\x98\x80");
  EXPECT_EQ(pstlib::WStringToMultiBytes(L"caf\u00E9 \u20AC"), "caf\xC3\xA9 \xE2\x82\xAC");
}

TEST(CharsetConversions, MultiBytesToWideThroughANamedCharset) {
  // The target charset has to match the memory layout of wchar_t, here 32 bits with the low byte
  // first.
  const pstlib::charset_pair windows_1252("windows-1252", "UTF-32LE");
  EXPECT_EQ(pstlib::MultiBytesToWString(Bytes{0x80, 'x', 0xE9}, windows_1252), L"\u20ACx\u00E9");
  EXPECT_EQ(pstlib::MultiBytesToWString(Bytes{}, windows_1252), L"");

  const pstlib::charset_pair utf8("UTF-8", "UTF-32LE");
  EXPECT_EQ(pstlib::MultiBytesToWString(Bytes{0xF0, 0x9F, 0x98, 0x80}, utf8),
            std::wstring(1, kGrinning));

  // Multibyte charsets can expand a byte into more than one unit's worth.
  const pstlib::charset_pair shift_jis("Shift_JIS", "UTF-32LE");
  // Two double-byte characters and one single byte: 5 bytes become 3 characters.
  EXPECT_EQ(pstlib::MultiBytesToWString(Bytes{0x93, 0xFA, 0x96, 0x7B, 'a'}, shift_jis),
            L"\u65E5\u672Ca");
}

TEST(CharsetConversions, UnknownSourceCharsetThrowsItsText) {
  EXPECT_EQ(ThrownText([] {
              pstlib::MultiBytesToWString(Bytes{'a'},
                                          pstlib::charset_pair("no-such-charset", "UTF-32LE"));
            }),
            "MultiBytesToWString: Invalid source converter.");
  // Without bytes no converter is opened, so an unknown name does not matter.
  EXPECT_EQ(pstlib::MultiBytesToWString(Bytes{}, pstlib::charset_pair("no-such-charset", "")), L"");
}

// Damaged text from a message or a PST must come out with U+FFFD in place of
// the bad part rather than throw: a throw here ends the whole conversion.
TEST(CharsetConversions, DamagedInputBecomesReplacementCharacters) {
  const wchar_t bad = 0xFFFD;
  const struct {
    const char* name;
    Bytes utf16;
    std::wstring wide;
  } utf16_cases[] = {
      {"lead surrogate at the end", {'a', 0, 0x3D, 0xD8}, {L'a', bad}},
      {"lead surrogate before a letter", {0x3D, 0xD8, 'a', 0}, {bad, L'a'}},
      {"trail surrogate alone", {0x00, 0xDE, 'a', 0}, {bad, L'a'}},
  };
  for (const auto& c : utf16_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pstlib::bytes_to_wstring(c.utf16.begin(), c.utf16.end()), c.wide);
  }

  const struct {
    const char* name;
    std::wstring wide;
  } wide_cases[] = {
      {"surrogate code point", {L'a', static_cast<wchar_t>(0xD800), L'b'}},
      {"above U+10FFFF", {L'a', static_cast<wchar_t>(0x110000), L'b'}},
      {"negative", {L'a', static_cast<wchar_t>(-1), L'b'}},
  };
  for (const auto& c : wide_cases) {
    SCOPED_TRACE(c.name);
    // U+FFFD appears as FD FF, and the neighbours on both sides must survive.
    EXPECT_EQ(pstlib::wstring_to_bytes(c.wide), (Bytes{'a', 0, 0xFD, 0xFF, 'b', 0}));
    // The literal is split because "\xBDb" would read the b as another hex digit.
    EXPECT_EQ(pstlib::WStringToMultiBytes(c.wide), "a\xEF\xBF\xBD" "b");
  }

  const pstlib::charset_pair utf8("UTF-8", "UTF-32LE");
  // 0xC3 needs a continuation byte and 'a' isn't one, so only 0xC3 is replaced and the letter is
  // kept; 0xFF is invalid anywhere in UTF-8.
  EXPECT_EQ(pstlib::MultiBytesToWString(Bytes{0xC3, 'a', 0xFF}, utf8),
            (std::wstring{bad, L'a', bad}));
  // A sequence cut off by the end of input gives one replacement for both bytes, not one each.
  EXPECT_EQ(pstlib::MultiBytesToWString(Bytes{'a', 0xF0, 0x9F}, utf8), (std::wstring{L'a', bad}));
}

}  // namespace
