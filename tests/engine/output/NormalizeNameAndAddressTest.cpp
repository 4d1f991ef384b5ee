/*
 * Checks the clean-up of a name and address pair, which both functions do in place on the caller's
 * strings. Blank ends are trimmed first, and whatever is then empty gets a filler.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/output/NormalizeNameAndAddress.h"

namespace {

using namespace TobrinxMIMEEngineCommon;

// Blanks inside the text stay as they are, so "a  b" keeps both.
TEST(TrimWhiteSpace, RemovesTheCLocaleSpaceClassAtBothEnds) {
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L"", L""},
      {L" \t\n\v\f\r", L""},
      {L"x", L"x"},
      {L" x ", L"x"},
      {L"\r\nAnn Lee\t", L"Ann Lee"},
      {L"a  b", L"a  b"},
      {L"\u00A0a\u00A0", L"\u00A0a\u00A0"},  // no-break space is not in the "C" class
  };
  for (const auto& c : cases) {
    std::wstring text = c.first;
    TrimWhiteSpace(text);
    EXPECT_EQ(text, c.second) << "input [" << std::string(c.first.begin(), c.first.end()) << "]";
  }
}

// An empty name takes the trimmed address. When both are empty the name becomes "-" and not "-@-",
// so the address filler must not reach the name.
TEST(NormalizeNameAndAddress, NeverLeavesAnEmptyNameOrAddress) {
  struct Case {
    std::wstring name, address, wantName, wantAddress;
  };
  const std::vector<Case> cases = {
      {L"Ann", L"ann@example.com", L"Ann", L"ann@example.com"},
      {L" Ann ", L"\tann@example.com\n", L"Ann", L"ann@example.com"},
      {L"", L"ann@example.com", L"ann@example.com", L"ann@example.com"},
      {L"  ", L" ann@example.com ", L"ann@example.com", L"ann@example.com"},
      {L"Ann", L"", L"Ann", L"-@-"},
      {L"", L"", L"-", L"-@-"},
      {L" \t", L"\r\n", L"-", L"-@-"},
      {L" A ", L"", L"A", L"-@-"},
  };
  for (const Case& c : cases) {
    std::wstring name = c.name, address = c.address;
    NormalizeNameAndAddress(name, address);
    EXPECT_EQ(name, c.wantName);
    EXPECT_EQ(address, c.wantAddress);
  }
}

}  // namespace
