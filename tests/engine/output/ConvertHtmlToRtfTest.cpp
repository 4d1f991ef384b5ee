/*
 * Compares the RTF text the converter returns for given HTML, character for character, with the
 * expected groups. Two tests compare the complete output with its header and closing brace; the
 * tables of cases run through one parameterised test that looks at the body alone, so their
 * expected strings leave both out. Expected text is written with '|' for CR LF and goes through
 * Rtf before the comparison. The last two tests turn the RTF back into HTML and check how
 * characters outside ASCII are numbered.
 */
#include "engine/output/ConvertHtmlToRtf.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "tests/engine/output/RtfTestSupport.h"

using TobrinxMIMEEngineCommon::ConvertHtmlToRtf;
using rtf_test::ConvertedBody;
using rtf_test::Rtf;

namespace {

TEST(ConvertHtmlToRtf, WholeDocumentWithHeadAndBody) {
  const std::wstring html =
      L"<html><head><title>T</title></head><body><p>Hi there</p>\r\n</body></html>";
  // Each tag number here is a base for the tag, plus 8 for an end tag, plus the place it is
  // counted in: 3 outside html, 2 in html, 1 in head, 0 in body. So <head> is 32 + 2 = 34 because
  // it opens in html, while </head> is 32 + 8 + 1 = 41 because it is still counted in head.
  // </body> is counted in html again, 48 + 8 + 2 = 58. The title's text is 240 + 1 = 241, and the
  // CR LF after </p> becomes a \par in a group numbered 0.
  const std::string expected = std::string(rtf_test::kRtfHeader) +
                               Rtf(R"(|{\*\htmltag19 <html>}{\*\htmltag64})"
                                   R"(|{\*\htmltag34 <head>}{\*\htmltag64})"
                                   R"(|{\*\htmltag177 <title>}{\*\htmltag64})"
                                   R"(|{\*\htmltag241 T}{\*\htmltag64})"
                                   R"(|{\*\htmltag185 </title>}{\*\htmltag64})"
                                   R"(|{\*\htmltag41 </head>}{\*\htmltag64})"
                                   R"(|{\*\htmltag50 <body>}{\*\htmltag64})"
                                   R"(|{\*\htmltag64 <p>}{\*\htmltag64}Hi there{\*\htmltag64})"
                                   R"(|{\*\htmltag72 </p>}{\*\htmltag64})"
                                   R"(|{\*\htmltag0 \par })"
                                   R"(|{\*\htmltag58 </body>}{\*\htmltag64})"
                                   R"(|{\*\htmltag27 </html>}{\*\htmltag64})") +
                               "}";
  EXPECT_EQ(ConvertHtmlToRtf(html), expected);
  // The tables are built on first use; a second run gives the same text.
  EXPECT_EQ(ConvertHtmlToRtf(html), expected);
}

TEST(ConvertHtmlToRtf, EmptyTextStillGivesTheWholeFrame) {
  EXPECT_EQ(ConvertHtmlToRtf(L""), std::string(rtf_test::kRtfHeader) + "}");
}

// One row of the tables below. The body holds only what stands between the header and the final
// brace, so a change to the header touches the two complete-output tests and not these rows.
struct BodyCase {
  const char* what;
  std::wstring html;
  std::string body;  // readable: '|' for CR LF
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// BodyCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.what; }

class ConvertedBodyTest : public ::testing::TestWithParam<BodyCase> {};

// Runs once for each row of each table instantiated below; a new table needs its own
// INSTANTIATE_TEST_SUITE_P line or its rows are not run.
TEST_P(ConvertedBodyTest, WritesTheExpectedGroups) {
  EXPECT_EQ(ConvertedBody(GetParam().html), Rtf(GetParam().body)) << GetParam().what;
}

// These rows vary the place a tag is met in. <body> is 48 + 3 = 51 with no html around it, against
// 50 inside html. An open paragraph adds 4, so <li> is 64 + 4 = 68. A <p> outside any element is
// 64 + 3 = 67, yet the text after it is visible, and its end tag goes back to the outer place: 64
// + 8 + 3 = 75. An </html> met while body is still open is counted in body, 16 + 8 + 0 = 24.
const BodyCase kContextCases[] = {
    {"text without html and body tags is hidden", L"Hello",
     R"(|{\*\htmltag243 Hello}{\*\htmltag64})"},
    {"p outside any element", L"<p>x</p>",
     R"(|{\*\htmltag67 <p>}{\*\htmltag64}x{\*\htmltag64}|{\*\htmltag75 </p>}{\*\htmltag64})"},
    {"tag names in any case", L"<P CLASS=X>",
     R"(|{\*\htmltag67 <P CLASS=X>}{\*\htmltag64})"},
    {"li inside p is numbered in the paragraph", L"<body><p><li>",
     R"(|{\*\htmltag51 <body>}{\*\htmltag64}|{\*\htmltag64 <p>}{\*\htmltag64})"
     R"(|{\*\htmltag68 <li>}{\*\htmltag64})"},
    {"br in body", L"<body><br>",
     R"(|{\*\htmltag51 <body>}{\*\htmltag64}|{\*\htmltag112 <br>}{\*\htmltag64})"},
    {"html end tag that closes nothing on top", L"<html><body></html>",
     R"(|{\*\htmltag19 <html>}{\*\htmltag64}|{\*\htmltag50 <body>}{\*\htmltag64})"
     R"(|{\*\htmltag24 </html>}{\*\htmltag64})"},
    // A stray HEAD end tag in BODY would be numbered -1 (every flag set).
    {"stray head end tag in body stays in context 0", L"<body></head>",
     R"(|{\*\htmltag51 <body>}{\*\htmltag64}|{\*\htmltag40 </head>}{\*\htmltag64})"},
};
// The cases are numbered by their position in the table, so a row inserted in the middle renumbers
// those after it in test names and filters.
INSTANTIATE_TEST_SUITE_P(Contexts, ConvertedBodyTest, ::testing::ValuesIn(kContextCases));

const BodyCase kTextCases[] = {
    {"non-ASCII then a space", L"<body><p>\u00E9 a",
     R"(|{\*\htmltag51 <body>}{\*\htmltag64}|{\*\htmltag64 <p>}{\*\htmltag64}\u233   a{\*\htmltag64})"},
    {"non-ASCII then a letter", L"<body><p>\u00E9a",
     R"(|{\*\htmltag51 <body>}{\*\htmltag64}|{\*\htmltag64 <p>}{\*\htmltag64}\u233  a{\*\htmltag64})"},
    {"two spaces in a paragraph", L"<body><p>a  b",
     R"(|{\*\htmltag51 <body>}{\*\htmltag64}|{\*\htmltag64 <p>}{\*\htmltag64}a|{\*\htmltag84   }b{\*\htmltag64})"},
    {"space and tab outside a paragraph", L"a \tb",
     R"(|{\*\htmltag243 a}|{\*\htmltag240  \tab }|{\*\htmltag243 b}{\*\htmltag64})"},
    {"entities pass through as written, in text and in tags", L"<body>a &amp; b&#233;<p title=\"&lt;\">",
     R"(|{\*\htmltag51 <body>}{\*\htmltag64}a &amp; b&#233;{\*\htmltag64})"
     R"(|{\*\htmltag64 <p title="&lt;">}{\*\htmltag64})"},
    {"RTF special characters in visible text", L"<body>a\\b{c}>",
     R"(|{\*\htmltag51 <body>}{\*\htmltag64}a\\b\{c\}>{\*\htmltag64})"},
    {"every kind of line end", L"a\r\nb\rc\n",
     R"(|{\*\htmltag243 a}{\*\htmltag64}|{\*\htmltag3 \par }|{\*\htmltag243 b}{\*\htmltag64})"
     R"(|{\*\htmltag3 \par }|{\*\htmltag243 c}{\*\htmltag64}|{\*\htmltag3 \par })"},
    {"a lone '<' then white space starts an element with an empty name", L"x < y </ >z",
     R"(|{\*\htmltag243 x }{\*\htmltag64}|{\*\htmltag243 < y }|{\*\htmltag251 </>}{\*\htmltag64})"
     R"(|{\*\htmltag243 z}{\*\htmltag64})"},
    {"a '<' at the very end", L"<",
     R"(|{\*\htmltag243 <}|{\*\htmltag251 </>}{\*\htmltag64})"},
};
INSTANTIATE_TEST_SUITE_P(Text, ConvertedBodyTest, ::testing::ValuesIn(kTextCases));

// Inside a tag a non-ASCII character becomes a decimal reference, U+00E9 giving &#233;, since the
// tag must stay HTML when it is read back. A tag that the input breaks off is written as far as it
// goes, with no '>' added.
const BodyCase kTagCases[] = {
    {"non-ASCII in a tag", L"<p title=\"\u00E9\">",
     R"(|{\*\htmltag67 <p title="&#233;">}{\*\htmltag64})"},
    {"lone carriage return inside a tag", L"<p\rclass=x>",
     R"(|{\*\htmltag67 <p\par class=x>}{\*\htmltag64})"},
    {"unterminated tag", L"<p class=x",
     R"(|{\*\htmltag67 <p class=x}{\*\htmltag64})"},
    // The '<' that cuts a tag short begins the next tag; it is not dropped.
    {"tag cut short by the next tag", L"<p<b>x",
     R"(|{\*\htmltag67 <p}{\*\htmltag64}|{\*\htmltag84 <b>}{\*\htmltag64}x{\*\htmltag64})"},
    {"\"</\" at the very end", L"</",
     R"(|{\*\htmltag251 </}{\*\htmltag64})"},
    {"declaration", L"<!DOCTYPE html>",
     R"(|{\*\htmltag243 <!DOCTYPE html>}{\*\htmltag64})"},
};
INSTANTIATE_TEST_SUITE_P(Tags, ConvertedBodyTest, ::testing::ValuesIn(kTagCases));

// Elements such as style, and those with unknown names, are copied: start tag and content share
// one group, and the end tag gets its own, numbered 240 + 8 + 3 = 251 outside html. That end tag
// is written even where the input lacks it or stops inside it. Escapes depend on the place: U+00E9
// is the CSS escape \e9 with a closing space in a style sheet, its backslash doubled for RTF, but
// &#233; in a tag. Values that are no character become U+FFFD, shown as fffd in hexadecimal or
// 65533 in decimal.
const BodyCase kElementCases[] = {
    {"style element with its end tag skipped", L"<style>p{color:red}</style>",
     R"(|{\*\htmltag243 <style>p\{color:red\}}|{\*\htmltag251 </style>}{\*\htmltag64})"},
    {"non-ASCII in a style sheet as a CSS escape", L"<style>a{content:\"\u00E9\"}</style>",
     R"(|{\*\htmltag243 <style>a\{content:"\\e9 "\}}|{\*\htmltag251 </style>}{\*\htmltag64})"},
    {"line ends and tabs in a style sheet", L"<style>a\tb\r\nc\rd\ne</style>",
     R"(|{\*\htmltag243 <style>a\tab b\par c\par d\par e}|{\*\htmltag251 </style>}{\*\htmltag64})"},
    {"end tag found in any case, the name written as read", L"<style>x</STYLE >y",
     R"(|{\*\htmltag243 <style>x}|{\*\htmltag251 </style>}{\*\htmltag64}|{\*\htmltag243 y}{\*\htmltag64})"},
    {"end tag inside a comment of a style sheet", L"<style><!-- </style> -->a</style>b",
     R"(|{\*\htmltag243 <style><!-- </style> -->a}|{\*\htmltag251 </style>}{\*\htmltag64})"
     R"(|{\*\htmltag243 b}{\*\htmltag64})"},
    {"unterminated style sheet", L"<style>p{}",
     R"(|{\*\htmltag243 <style>p\{\}}|{\*\htmltag251 </style>}{\*\htmltag64})"},
    {"style sheet ending in an unfinished end tag", L"<style>a</style",
     R"(|{\*\htmltag243 <style>a}|{\*\htmltag251 </style>}{\*\htmltag64})"},
    {"style sheet ending in \"</\"", L"<style>a</",
     R"(|{\*\htmltag243 <style>a</}|{\*\htmltag251 </style>}{\*\htmltag64})"},
    {"stray end tag of a copied element", L"</style>",
     R"(|{\*\htmltag251 </style>}{\*\htmltag64})"},
    {"comment outside html", L"<!-- a <b> -->",
     R"(|{\*\htmltag243 <!-- a <b> -->}{\*\htmltag64})"},
    {"unterminated comment", L"<!-- never closed",
     R"(|{\*\htmltag243 <!-- never closed}{\*\htmltag64})"},
    {"br/ is an unknown name, closed by its first '>'", L"<body><br/>",
     R"(|{\*\htmltag51 <body>}{\*\htmltag64}|{\*\htmltag240 <br/>}{\*\htmltag64})"},
    {"img is void: one group with its attributes", L"<img src=\"a.png\" alt=x>",
     R"(|{\*\htmltag83 <img src="a.png" alt=x>}{\*\htmltag64})"},
    {"no character at all in a style sheet and in an element", std::wstring(L"<style>") +
         static_cast<wchar_t>(0x110000) + L"</style><meta " + static_cast<wchar_t>(-1) + L">",
     R"(|{\*\htmltag243 <style>\\fffd }|{\*\htmltag251 </style>}{\*\htmltag64})"
     R"(|{\*\htmltag163 <meta &#65533;>}{\*\htmltag64})"},
    {"meta with non-ASCII content", L"<meta content=\"\u00E9\">",
     R"(|{\*\htmltag163 <meta content="&#233;">}{\*\htmltag64})"},
    {"unknown element closed by itself", L"<foo bar/>",
     R"(|{\*\htmltag243 <foo bar/>}{\*\htmltag64})"},
    {"only the first '>' can close an element by itself", L"<foo>a/>b</foo>",
     R"(|{\*\htmltag243 <foo>a/>b}|{\*\htmltag251 </foo>}{\*\htmltag64})"},
    // A brace in a name must not open or close an RTF group.
    {"RTF special characters in an element's name", L"<x{y>z</x{y>",
     R"(|{\*\htmltag243 <x\{y>z}|{\*\htmltag251 </x\{y>}{\*\htmltag64})"},
};
INSTANTIATE_TEST_SUITE_P(Elements, ConvertedBodyTest, ::testing::ValuesIn(kElementCases));

TEST(ConvertHtmlToRtf, ReaderRebuildsTheHtml) {
  // Well-formed HTML with CR LF line ends and no non-ASCII in tags comes back
  // unchanged from the encapsulation.
  const std::wstring html =
      L"<!DOCTYPE html>\r\n<html>\r\n<head><meta charset=\"utf-8\">\r\n"
      L"<style>\r\np { color: red }\r\n</style></head>\r\n"
      L"<body class=\"x\">\r\n<!-- note <b> -->\r\n"
      L"<p>Hi  there,\ta\\b {x} \u00E9t\u00E9 \U0001F600 &amp; 3 > 2</p>\r\n"
      L"<div><img src=\"cid:1\"><br/><span>x</span></div>\r\n</body>\r\n</html>\r\n";
  const std::string rtf = ConvertHtmlToRtf(html);
  // Both checks are EXPECT, so a broken group structure is reported together with the difference
  // it causes in the rebuilt text.
  EXPECT_EQ(rtf_test::RtfStructureFault(rtf), "");
  EXPECT_EQ(rtf_test::RebuildHtml(rtf), html);
}

TEST(ConvertHtmlToRtf, CharactersBeyondSixteenBitsAsSignedUnits) {
  // \uN takes a signed 16-bit N: units from 0x8000 are negative, and a
  // character beyond U+FFFF is a surrogate pair; invalid ones become U+FFFD.
  const std::wstring html = std::wstring(L"<body>\u00FF\uFF01\U0001F600") +
                            static_cast<wchar_t>(0x110000) + static_cast<wchar_t>(-1);
  // Units from 0x8000 have 65536 subtracted: U+FF01 is 65281 - 65536 = -255. U+1F600 splits into
  // D83D and DE00, giving 55357 - 65536 = -10179 and 56832 - 65536 = -8704. The last two inputs
  // both become 65533 - 65536 = -3. They need a wchar_t of 32 bits, as a 16-bit one would cut
  // 0x110000 down to 0.
  EXPECT_EQ(ConvertedBody(html),
            Rtf(R"(|{\*\htmltag51 <body>}{\*\htmltag64})"
                R"(\u255  \u-255  \u-10179  \u-8704  \u-3  \u-3  {\*\htmltag64})"));
}

}  // namespace
