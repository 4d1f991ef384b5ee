#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/model/Utf8Text.h"
#include "pst/util/charset_conversions.h"

using TobrinxMIMEEngineCommon::Utf8ToWide;

namespace {

// The direct decoder must read exactly as an ICU converter does, ill-formed
// input included, since texts used to go through one.
TEST(Utf8ToWide, ReadsAsTheIcuConverterDoes) {
  const std::string cases[] = {
      "",
      "plain ascii",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\x89",  // 2-, 3- and 4-byte forms
      "\xC3",                                     // cut at the end
      "a\xE2\x82z",                               // cut in the middle
      "\xC0\xAF \xE0\x80\xAF",                    // overlong forms
      "\xED\xA0\x80",                             // a surrogate
      "\xF4\x90\x80\x80 \xFF \xFE",               // above U+10FFFF, bytes never used
      "\x80\x80\x80",                             // lone continuation bytes
      std::string("nul\0inside", 10),
  };
  for (const std::string& utf8 : cases) {
    const std::wstring expected = pstlib::MultiBytesToWString(std::vector<unsigned char>(utf8.begin(), utf8.end()),
                                                              pstlib::charset_pair("UTF-8", "UTF-32LE"));
    EXPECT_EQ(Utf8ToWide(utf8), expected) << utf8;
  }
  EXPECT_EQ(Utf8ToWide("\xF0\x9F\x8E\x89"), std::wstring(1, static_cast<wchar_t>(0x1F389)));
}

}  // namespace
