/*
 * Turns folders and items of a loaded store into simple values that tests can compare: a map of
 * folders by path, a one-line outline, split descriptions and a list of read items. Names and
 * description parts are converted to UTF-8 on the way. ReadAllItems drives a folder through Rewind
 * and GetNextAsset, and takes further details from the parsed message where there is one.
 */
#include "tests/engine/sources/SourceStoreTestSupport.h"

#include <algorithm>
#include <cstdlib>

#include <boost/pointer_cast.hpp>

#include "engine/model/FolderType.h"
#include "engine/sources/EMLXEmailAsset.h"
#include "engine/sources/MBOXEmailAsset.h"
#include "pst/util/charset_conversions.h"

namespace source_fixtures {
namespace {

// Compared as a whole, including the final U+FEFF, so a warning without that character is not
// recognised.
const std::wstring kUncached = L"\r\n(Warning: This email has one or more Attachments uncached)\uFEFF";

// Siblings with the same name share a path, so the later one replaces the earlier in the map.
void Collect(const boost::shared_ptr<IAssetFolder>& folder, const std::vector<std::string>& path, FolderMap& out) {
  for (const auto& child : folder->GetSubFolders()) {
    std::vector<std::string> childPath = path;
    childPath.push_back(Utf8(child->GetName()));
    out[childPath] = child;
    Collect(child, childPath, out);
  }
}

void TakeParsedMessage(const platform::mime::Email& email, ReadItem& item) {
  item.conversionDate = email.DateRfc822();
  std::string status;
  // The status is a hexadecimal bit field whose lowest bit means read: "0011" is 17 and gives
  // true, "0008" gives false. Without the header the item keeps its default.
  if (email.GetHeaderField("X-Mozilla-Status", status))
    item.mozillaRead = (std::strtoul(status.c_str(), nullptr, 16) & 1) != 0;
}

}  // namespace

std::string Utf8(const std::wstring& text) { return pstlib::WStringToMultiBytes(text); }

FolderMap CollectFolders(const boost::shared_ptr<IAssetFolder>& root, bool includeRoot) {
  FolderMap folders;
  if (includeRoot) folders[{}] = root;
  Collect(root, {}, folders);
  return folders;
}

// Mail folders show their count and subfolders follow in braces, as in "Archive{Old:2} Inbox:3".
// Sorting each level makes the result independent of the order in which the store lists folders.
std::string Outline(const boost::shared_ptr<IAssetFolder>& folder) {
  std::vector<std::string> children;
  for (const auto& child : folder->GetSubFolders()) {
    std::string text = Utf8(child->GetName());
    if (child->GetType() == TobrinxMIMEEngineCommon::FolderType::Mail) text += ":" + std::to_string(child->GetCount());
    if (child->GetSubFolderCount() > 0) text += "{" + Outline(child) + "}";
    children.push_back(text);
  }
  std::sort(children.begin(), children.end());
  std::string outline;
  for (const std::string& child : children) outline += (outline.empty() ? "" : " ") + child;
  return outline;
}

Description SplitDescription(const std::wstring& description) {
  Description parts;
  std::wstring text = description;
  // The length is checked first because the unsigned subtraction would wrap around for a shorter
  // text.
  if (text.size() >= kUncached.size() && text.compare(text.size() - kUncached.size(), kUncached.size(), kUncached) == 0) {
    parts.uncachedWarning = true;
    text.resize(text.size() - kUncached.size());
  }
  const std::wstring from = L"From : ", date = L"\r\nDate : ", subject = L"\r\nSubject : ";
  const std::wstring::size_type datePos = text.find(date);
  // The search starts at the date label, so a subject label that appears earlier, inside the
  // sender, is not taken.
  const std::wstring::size_type subjectPos = text.find(subject, datePos == std::wstring::npos ? 0 : datePos);
  // A description that does not fit returns with wellFormed unset, but the warning found above is
  // kept.
  if (text.compare(0, from.size(), from) != 0 || datePos == std::wstring::npos || subjectPos == std::wstring::npos)
    return parts;
  parts.wellFormed = true;
  parts.from = Utf8(text.substr(from.size(), datePos - from.size()));
  // For "From : a@b\r\nDate : D\r\nSubject : S" the date label is at 10 and is 9 long, and the
  // subject label is at 20. The date therefore starts at 19 and has 20 - 10 - 9 = 1 character.
  parts.date = Utf8(text.substr(datePos + date.size(), subjectPos - datePos - date.size()));
  parts.subject = Utf8(text.substr(subjectPos + subject.size()));
  return parts;
}

std::vector<ReadItem> ReadAllItems(const boost::shared_ptr<IAssetFolder>& folder) {
  std::vector<ReadItem> items;
  // An earlier reader may have left the folder part way through, so reading starts over.
  folder->Rewind();
  while (const auto result = folder->GetNextAsset()) {
    const auto asset = boost::dynamic_pointer_cast<TobrinxMIMEEngineCommon::IEmailAsset>(result->GetAsset());
    // An asset that is not an email still yields an item with its weight, so the list's length
    // equals the number of results.
    ReadItem item;
    item.weight = result->GetWeight();
    if (asset) {
      item.hasContent = asset->HasContent();
      item.read = asset->IsRead();
      item.description = asset->GetDescription();
    }
    if (const auto emlx = boost::dynamic_pointer_cast<TobrinxMIMEEngineCommon::EMLXEmailAsset>(asset)) {
      if (emlx->GetEmail()) TakeParsedMessage(*emlx->GetEmail(), item);
    } else if (const auto mbox = boost::dynamic_pointer_cast<TobrinxMIMEEngineCommon::MBOXEmailAsset>(asset)) {
      // Unlike the EMLX asset, which hands out an email it holds, this one is parsed here on
      // request. A null result leaves the parsed fields at their defaults.
      if (const auto email = mbox->ParseForConversion()) TakeParsedMessage(*email, item);
    }
    items.push_back(item);
  }
  return items;
}

}  // namespace source_fixtures
