/*
 * Runs four text scanners, ReadHtmlTagName, SkipHtmlComment, EscapeRtfWhiteSpace and
 * EscapeRtfText, over tables of small inputs. Each scanner gets the whole HTML text and a position
 * that it moves forward in place. Those that produce text append it to the caller's string, so the
 * tables check both the output and where the scan stops.
 */
#include "engine/output/HtmlRtfText.h"

#include <string>

#include <gtest/gtest.h>

using namespace TobrinxMIMEEngineCommon;

namespace {

// Both positions are indexes into the whole text, not lengths: "<br/>" read from 1, just past the
// bracket, ends at 4 with the slash kept in the name.
struct NameCase {
  std::wstring html;
  std::size_t from;
  std::string name;
  std::size_t to;
};

TEST(ReadHtmlTagName, StopsAtWhiteSpaceAndBracketsAndReadsDeclarations) {
  const NameCase cases[] = {
      {L"<p class=x>", 1, "p", 2},
      {L"<br/>", 1, "br/", 4},
      {L"<a<b>", 1, "a", 2},
      {L"<td\tx", 1, "td", 3},
      {L"<x\vy", 1, "x", 2},
      {L"<", 1, "", 1},
      {L"< p", 1, "", 1},
      {L"<!-- c -->", 1, "!--", 4},
      {L"<!DOCTYPE html>", 1, "!", 2},
      {L"<!-", 1, "!", 2},
      // "--" counts only when something follows it.
      {L"<!--", 1, "!", 2},
      // Each character gives its low byte.
      {L"<\u0170x>", 1, "px", 3},
  };
  for (const NameCase& c : cases) {
    // The text already in the string must survive, which shows that the name is appended and not
    // assigned.
    std::string name = "prefix:";
    std::size_t pos = c.from;
    ReadHtmlTagName(c.html, name, pos, c.html.size());
    EXPECT_EQ(name, "prefix:" + c.name) << std::string(c.html.begin(), c.html.end());
    EXPECT_EQ(pos, c.to) << std::string(c.html.begin(), c.html.end());
  }
}

TEST(ReadHtmlTagName, NeverReadsPastTheGivenLength) {
  const std::wstring html = L"<abcdef";
  std::string name;
  std::size_t pos = 1;
  // The length counts from the start of the text, not from the position: from 1 with length 4,
  // only indexes 1 to 3 are read.
  ReadHtmlTagName(html, name, pos, 4);
  EXPECT_EQ(name, "abc");
  EXPECT_EQ(pos, 4u);
}

TEST(SkipHtmlComment, MovesPastTheFirstDoubleDashBracket) {
  const struct {
    std::wstring html;
    std::size_t from;
    // One past the closing bracket, or the end of the text when no "-->" is found, as "- ->" gives
    // 4.
    std::size_t to;
  } cases[] = {
      {L" a --> b --> ", 0, 6},
      {L"-->", 0, 3},
      {L"<!-->x", 4, 5},  // the dashes may lie before the start
      {L"- ->", 0, 4},
      {L"-- >", 0, 4},
      {L"->", 0, 2},
      {L"", 0, 0},
  };
  for (const auto& c : cases) {
    std::size_t pos = c.from;
    SkipHtmlComment(c.html, pos, c.html.size());
    EXPECT_EQ(pos, c.to) << std::string(c.html.begin(), c.html.end());
  }
}

struct CopyCase {
  std::wstring html;
  bool flag;  // line ends taken / inside a tag
  std::string out;
  std::size_t to;
};

// "\r\n" counts as one line end and gives a single \par. With the flag off the scan stops in front
// of it, leaving the position at 0.
TEST(EscapeRtfWhiteSpace, CopiesBlanksAndLineEndsWhenTaken) {
  const CopyCase cases[] = {
      {L" \t x", false, " \\tab  ", 3},
      {L"\r\nx", true, "\\par ", 2},
      {L"\r\nx", false, "", 0},
      {L"\rx", true, "\\par ", 1},
      {L"\n\n \r", true, "\\par \\par  \\par ", 4},
      {L"\v", true, "", 0},
      {L"x ", true, "", 0},
  };
  for (const CopyCase& c : cases) {
    std::string out = " ";
    std::size_t pos = 0;
    EscapeRtfWhiteSpace(c.html, out, pos, c.flag);
    EXPECT_EQ(out, " " + c.out) << std::string(c.html.begin(), c.html.end());
    EXPECT_EQ(pos, c.to) << std::string(c.html.begin(), c.html.end());
  }
}

TEST(EscapeRtfText, CopiesARunOfTextInTextAndTagMode) {
  const CopyCase cases[] = {
      {L"Hi there<", false, "Hi there", 8},
      {L"a  b", false, "a", 1},
      {L"a \tb", false, "a", 1},
      {L"a b", true, "a b", 3},
      {L"a ", false, "a ", 2},
      {L"a\tb", false, "a", 1},
      {L"a\nb", false, "a", 1},
      {L"a\rb", true, "a", 1},
      {L"3 > 2", false, "3 > 2", 5},
      {L"x=1>", true, "x=1", 3},
      {L"\\{}", false, "\\\\\\{\\}", 3},
      {L"\\{}", true, "\\\\\\{\\}", 3},
      {L"\u0080\u0081", false, "\x80\\u129  ", 2},
      {L"\u0080\u0081", true, "\x80&#129;", 2},
      {L"\u00E9a", false, "\\u233  a", 2},
      {L"\u00E9 a", false, "\\u233   a", 3},
      {L"\u00E9 a", true, "&#233; a", 3},
      {L"\U0001F600", true, "&#128512;", 1},
      {L"\U0001F600", false, "\\u-10179  \\u-8704  ", 1},
      {L"\uFFFF", false, "\\u-1  ", 1},
      {std::wstring(1, static_cast<wchar_t>(0x110000)), true, "&#65533;", 1},
      {std::wstring(1, static_cast<wchar_t>(-1)), true, "&#65533;", 1},
      {L"<b>", false, "", 0},
      {L"\v\f", false, "\v\f", 2},
  };
  for (const CopyCase& c : cases) {
    std::string out;
    std::size_t pos = 0;
    EscapeRtfText(c.html, out, pos, c.flag);
    EXPECT_EQ(out, c.out) << std::string(c.html.begin(), c.html.end()) << " tag mode " << c.flag;
    EXPECT_EQ(pos, c.to) << std::string(c.html.begin(), c.html.end()) << " tag mode " << c.flag;
  }
}

}  // namespace
