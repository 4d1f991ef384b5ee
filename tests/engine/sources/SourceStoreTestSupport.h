#pragma once

#include <map>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "engine/model/IAssetFolder.h"
#include "engine/model/ILogger.h"

namespace source_fixtures {

// A logger that keeps what goes to the brief report and to the log file.
class SplitLogger : public TobrinxMIMEEngineCommon::ILogger {
 public:
  void Log(const std::wstring& text, bool toBrief, bool toFile) override {
    if (toBrief) brief += text;
    if (toFile) file += text;
  }
  void Flush() override {}
  std::wstring brief, file;
};

using TobrinxMIMEEngineCommon::IAssetFolder;

// Every folder below `root` (and `root` itself when asked) by its path of
// names below the root, UTF-8.
typedef std::map<std::vector<std::string>, boost::shared_ptr<IAssetFolder>> FolderMap;
FolderMap CollectFolders(const boost::shared_ptr<IAssetFolder>& root, bool includeRoot);

// The tree below `folder` in one line: each child as its name, ":count"
// for a mail folder, and its own children in braces, e.g. "A{Inbox:2{Sub:0}}";
// siblings sorted by name, since listings come in no fixed order.
std::string Outline(const boost::shared_ptr<IAssetFolder>& folder);

// The three lines of an item description, UTF-8, and whether the uncached
// warning ends it.
struct Description {
  std::string from, date, subject;
  bool uncachedWarning = false;
  bool wellFormed = false;
};
Description SplitDescription(const std::wstring& description);

// One item read from a source folder.
struct ReadItem {
  bool hasContent = false;
  bool read = false;
  long weight = 0;
  std::wstring description;
  // From the parsed message as it goes to conversion (repaired): its date
  // as RFC 822 text, and bit 0 of its X-Mozilla-Status field.
  std::string conversionDate;
  bool mozillaRead = false;
};
// Rewinds the folder and reads every item.
std::vector<ReadItem> ReadAllItems(const boost::shared_ptr<IAssetFolder>& folder);

std::string Utf8(const std::wstring& text);

}  // namespace source_fixtures
