/*
 * Checks the two steps that turn address text into mailboxes: SplitAddressList cuts a list into
 * raw pieces, and ParseMailbox takes one piece apart into name and address. Tables pair input with
 * expected output, and a failing row is reported by its text while the loop goes on. Both
 * functions append to what the caller passes in, so the tables run on fresh strings and vectors.
 * The last test chains the two.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sources/ParseMailbox.h"
#include "engine/sources/SplitAddressList.h"

namespace {

using TobrinxMIMEEngineCommon::ParseMailbox;
using TobrinxMIMEEngineCommon::SplitAddressList;

struct MailboxCase {
  const wchar_t* text;
  const wchar_t* name;
  const wchar_t* address;
};

// Blanks before '<' drop out of the name, but where no address is found the trailing blanks stay,
// as in "Undisclosed recipients  ". A second '<' moves the text after the first into the name
// without a blank, hence "Johnfirst". An unclosed quote takes the rest of the text as name,
// brackets included.
const MailboxCase kMailboxCases[] = {
    {L"\"John Doe\" <jd@example.com>", L"John Doe", L"jd@example.com"},
    {L"John Doe   <jd@example.com>", L"John Doe", L"jd@example.com"},
    {L"jd@example.com", L"", L"jd@example.com"},
    {L"<jd@example.com>", L"", L"jd@example.com"},
    {L"  <jd@example.com>", L"", L"jd@example.com"},
    {L"jd@example.com (John Doe)", L"", L"jd@example.com"},
    {L"John (the boss) <jd@example.com>", L"John", L"jd@example.com"},
    // A phrase before a bare address is its name.
    {L"John jd@example.com", L"John", L"jd@example.com"},
    {L"Big Bug  bb@bug.com (note)", L"Big Bug", L"bb@bug.com"},
    {L"John @example.com", L"", L"John @example.com"},
    {L"\"john\"@example.com", L"", L"john@example.com"},
    {L"\"John\" jd@example.com", L"John", L"jd@example.com"},
    {L"  Undisclosed recipients  ", L"Undisclosed recipients  ", L""},
    {L"\"John Doe\"", L"John Doe", L""},
    {L"\"John Doe <jd@example.com>", L"John Doe <jd@example.com>", L""},
    {L"John <jd@example.com", L"John", L"jd@example.com"},
    {L"John < jd @ example.com >", L"John", L"jd@example.com"},
    {L"John <first <jd@example.com>", L"Johnfirst", L"jd@example.com"},
    {L"(comment) jd@example.com", L"", L" jd@example.com"},
    {L"\"Say \\\"hi\\\"\" <jd@example.com>", L"Say \"hi\"", L"jd@example.com"},
    {L"John (a \\) b) <jd@example.com>", L"John", L"jd@example.com"},
    {L"John (outer (inner) still) <jd@example.com>", L"John", L"jd@example.com"},
    {L"\"a (not a comment)\" <jd@example.com>", L"a (not a comment)", L"jd@example.com"},
    {L"Jo\\<hn <jd@example.com>", L"Jo<hn", L"jd@example.com"},
    {L"   ", L"", L""},
    {L"", L"", L""},
};

TEST(ParseMailbox, TakesEachFormApart) {
  for (const MailboxCase& c : kMailboxCases) {
    std::wstring name, address;
    ParseMailbox(c.text, name, address);
    // Narrowing character by character keeps the message readable because the texts in the table
    // are ASCII.
    EXPECT_EQ(c.name, name) << "text: " << std::string(c.text, c.text + wcslen(c.text));
    EXPECT_EQ(c.address, address) << "text: " << std::string(c.text, c.text + wcslen(c.text));
  }
}

TEST(ParseMailbox, AppendsToWhatTheCallerHolds) {
  std::wstring name = L"x", address = L"y";
  // Blank text must add nothing, so x and y stay as they are and the second call extends them.
  ParseMailbox(L"   ", name, address);
  EXPECT_EQ(L"x", name);
  EXPECT_EQ(L"y", address);
  ParseMailbox(L"Ann <a@b>", name, address);
  EXPECT_EQ(L"xAnn", name);
  EXPECT_EQ(L"ya@b", address);
}

// The expected pieces are verbatim: blanks, quotes and comments around an address stay, since
// splitting neither trims nor unquotes.
struct SplitCase {
  const wchar_t* text;
  std::vector<std::wstring> pieces;
};

TEST(SplitAddressList, CutsAtCommasOutsideQuotesCommentsAndBrackets) {
  // Empty pieces vanish, yet a blank one between plain commas is kept: ",,, ," gives " ". Inside a
  // group blank members vanish too, so "G: , a@b ,;" gives just " a@b ". A colon after a bracket
  // or '@' starts no group, which leaves "<a@b>: x" whole.
  const SplitCase cases[] = {
      {L",,, ,", {L" "}},
      {L",,,", {}},
      {L"", {}},
      {L"  a@b  ", {L"  a@b  "}},
      {L"a@b, c@d ,e@f", {L"a@b", L" c@d ", L"e@f"}},
      {L",a@b,,c@d,", {L"a@b", L"c@d"}},
      {L"\"Doe, John\" <jd@example.com>, x@y", {L"\"Doe, John\" <jd@example.com>", L" x@y"}},
      {L"jd@example.com (Doe, John), x@y", {L"jd@example.com (Doe, John)", L" x@y"}},
      {L"a (b (c, d) e, f) <a@b>", {L"a (b (c, d) e, f) <a@b>"}},
      {L"John <jd,x@example.com>, y@z", {L"John <jd,x@example.com>", L" y@z"}},
      {L"\"Say \\\", hi\" <a@b>, c@d", {L"\"Say \\\", hi\" <a@b>", L" c@d"}},
      {L"Doe\\, John <a@b>", {L"Doe\\, John <a@b>"}},
      // Never closed: from the opening on, every comma cuts again.
      {L"a@b, \"Doe, John <jd@example.com>, c@d",
       {L"a@b", L" \"Doe", L" John <jd@example.com>", L" c@d"}},
      {L"x (open, y@z", {L"x (open", L" y@z"}},
      // Groups give their members; ";" ends a piece.
      {L"Project Team: ann@example.com, bob@example.com;", {L" ann@example.com", L" bob@example.com"}},
      {L"undisclosed-recipients:;", {}},
      {L"undisclosed recipients: ;", {}},
      {L"G: , a@b ,;", {L" a@b "}},
      {L"a@b, G:;, Team: \"x:y\" <c@d>; e@f", {L"a@b", L" \"x:y\" <c@d>", L" e@f"}},
      {L"a@b; c@d", {L"a@b", L" c@d"}},
      {L"<a@b>: x, c@d:e", {L"<a@b>: x", L" c@d:e"}},
      {L"Re: John <j@x>", {L" John <j@x>"}},
  };
  for (const SplitCase& c : cases) {
    std::vector<std::wstring> pieces;
    SplitAddressList(c.text, pieces);
    EXPECT_EQ(c.pieces, pieces) << std::string(c.text, c.text + wcslen(c.text));
  }
}

TEST(SplitAddressList, AppendsToTheCallersList) {
  std::vector<std::wstring> pieces = {L"kept"};
  SplitAddressList(L"a@b", pieces);
  EXPECT_EQ((std::vector<std::wstring>{L"kept", L"a@b"}), pieces);
}

TEST(SplitAddressList, QuotedNameWithCommaParsesAsOneMailbox) {
  std::vector<std::wstring> pieces;
  SplitAddressList(L"\"Doe, John\" <jd@example.com>", pieces);
  // An ASSERT, because pieces[0] below would be out of range on an empty list.
  ASSERT_EQ(1u, pieces.size());
  std::wstring name, address;
  ParseMailbox(pieces[0], name, address);
  EXPECT_EQ(L"Doe, John", name);
  EXPECT_EQ(L"jd@example.com", address);
}

}  // namespace
