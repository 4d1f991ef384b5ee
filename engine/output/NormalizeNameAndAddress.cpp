/*
 * Works in place on the caller's strings, trimming before it looks for gaps so that a text of
 * white space counts as missing.
 */
#include "engine/output/NormalizeNameAndAddress.h"

namespace TobrinxMIMEEngineCommon {

namespace {

// The "C" locale's space class.
const wchar_t kWhiteSpace[] = L" \t\n\v\f\r";
const wchar_t kMissingName[] = L"-";
const wchar_t kMissingAddress[] = L"-@-";

}  // namespace

void TrimWhiteSpace(std::wstring& text) {
  const std::wstring::size_type first = text.find_first_not_of(kWhiteSpace);
  if (first == std::wstring::npos) {
    text.clear();
    return;
  }
  text.erase(text.find_last_not_of(kWhiteSpace) + 1);
  text.erase(0, first);
}

void NormalizeNameAndAddress(std::wstring& name, std::wstring& address) {
  TrimWhiteSpace(name);
  TrimWhiteSpace(address);
  // Comes before the address gets its placeholder; in the other order a missing name would become
  // "-@-" instead of "-".
  if (name.empty() && !address.empty()) name = address;
  if (address.empty()) {
    if (name.empty()) name = kMissingName;
    address = kMissingAddress;
  }
}

}  // namespace TobrinxMIMEEngineCommon
