/*
 * Supplies the output tests with source items that act to a script, and reads finished PST files
 * back for comparison. On the way in, a SourceFolder hands out its items one by one and each
 * ScriptedItem fills the message it is given according to its ItemAction. On the way out,
 * ReadPstTree turns a file into plain strings and counts, and CheckWithOutsideTools runs the
 * external checkers on the same file. Both work from the path alone, so the writer must have
 * committed its data before they are called.
 */
#include "tests/engine/output/OutputFixtures.h"

#include <boost/filesystem.hpp>

#include "engine/model/AssetQueryResult.h"
#include "platform/resources.h"
#include "pst/ltp/property_bag.h"
#include "pst/messaging/message.h"
#include "pst/messaging/pst.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/node.h"
#include "tests/support/outside_readers.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_paths.h"

namespace output_test {
namespace {

// Tags ending in 001F are read and written here as wide strings, those ending in 0003 as 4-byte
// values; a new tag must go with the matching accessor.
const unsigned int kTagSubject = 0x0037001F;
const unsigned int kTagBody = 0x1000001F;  // PR_BODY_W
// Larger than the template, so that the file must grow when it is committed.
const std::size_t kLargeBodyCharacters = 200000;
const unsigned int kTagDisplayName = 0x3001001F;
const unsigned int kTagContainerClass = 0x3613001F;
const unsigned int kTagContentCount = 0x36020003;
const unsigned int kTagContentUnread = 0x36030003;
const unsigned int kRootFolderNid = 0x122;
const unsigned int kMessageStoreNid = 0x21;

// An absent property reads as an empty string, so a test sees a plain mismatch in place of an
// error from the read.
std::wstring Text(const pstlib::const_property_object& bag, unsigned int tag) {
  return bag.prop_exists(tag) ? bag.read_prop<std::wstring>(tag) : std::wstring();
}

// Walks depth first and passes the path down as the prefix for the next level. Siblings with the
// same name share one key: the later one overwrites class and counts, while its subjects are added
// to those already there.
void ReadFolders(const boost::shared_ptr<pstlib::folder>& folder, const std::wstring& path,
                 PstTree& tree) {
  for (pstlib::folder_iterator it = folder->subfolder_begin(), end = folder->subfolder_end();
       it != end; ++it) {
    const boost::shared_ptr<pstlib::folder> child = *it;
    const pstlib::property_bag& bag = *child->get_property_bag();
    const std::wstring name = Text(bag, kTagDisplayName);
    const std::wstring childPath = path.empty() ? name : path + L" > " + name;
    PstTree::Folder& entry = tree.folders[childPath];
    entry.containerClass = Text(bag, kTagContainerClass);
    entry.contentCount = bag.get_value_4(kTagContentCount);
    entry.unreadCount = bag.get_value_4(kTagContentUnread);
    for (pstlib::message_iterator m = child->message_begin(), mEnd = child->message_end();
         m != mEnd; ++m)
      entry.subjects.push_back(Text(*(*m)->get_property_bag(), kTagSubject));
    ReadFolders(child, childPath, tree);
  }
}

}  // namespace

std::string UnicodeTemplate() { return platform::ResourcePath("Template.bin"); }
std::string AnsiTemplate() { return platform::ResourcePath("Template-ansi.bin"); }

ScriptedItem::ScriptedItem(const std::wstring& subject, ItemAction action)
    : subject_(subject), action_(action) {
  description_ = L"From : \r\nDate : \r\nSubject : " + subject;
}

bool ScriptedItem::WriteToPSTMessage(pstlib::pst* pst,
                                     const boost::shared_ptr<pstlib::message>& message) {
  // Counted before anything can throw, so failed attempts are included.
  ++writes;
  message->set_prop(kTagSubject, &subject_);
  // The message must be saved before the commit, or the large body would not be in the file that
  // the commit is meant to grow.
  if (action_ == ItemAction::ConvertCommit) {
    const std::wstring body(kLargeBodyCharacters, L'x');
    message->set_prop(kTagBody, &body);
    message->save();
    pst->commit();
  }
  if (action_ == ItemAction::Throw) throw std::runtime_error("conversion failed");
  // NoContent answers true here as well; it differs from Convert only in HasContent.
  return action_ != ItemAction::Fail;
}

// Numbers start at 1, and an entry in actions outside 1 to n has no effect. With n = 3 and {2:
// Fail}, items 1 and 3 convert.
void SourceFolder::AddItems(const std::wstring& prefix, int n,
                            const std::map<int, ItemAction>& actions) {
  for (int i = 1; i <= n; ++i) {
    const auto action = actions.find(i);
    AddItem(boost::make_shared<ScriptedItem>(prefix + L" " + std::to_wstring(i),
                                             action == actions.end() ? ItemAction::Convert : action->second));
  }
}

void SourceFolder::AddItem(const boost::shared_ptr<IAsset>& item) {
  items_.push_back(boost::make_shared<AssetQueryResult>(item, 1));
}

// Null marks the end and is returned again on each further call until Rewind, so a second pass
// over the same folder needs a Rewind first.
boost::shared_ptr<IAssetQueryResult> SourceFolder::GetNextAsset() {
  if (cursor_ >= items_.size()) return {};
  return items_[cursor_++];
}

boost::shared_ptr<SourceFolder> AddSourceFolder(const boost::shared_ptr<AssetFolderBase>& parent,
                                                const std::wstring& name, int type) {
  // The cast gives null if the parent's store is not a SourceStore, and the child would then be
  // built without a store.
  const auto store = boost::dynamic_pointer_cast<SourceStore>(parent->GetStoreMutable());
  const auto child = boost::make_shared<SourceFolder>(name, type, store, parent);
  parent->AddSubFolder(child);
  return child;
}

PstTree ReadPstTree(const std::string& path) {
  PstTree tree;
  const pstlib::shared_db_ptr db = pstlib::open_database(path);
  pstlib::pst store(db);
  tree.storeName = Text(*store.get_store_bag(), kTagDisplayName);
  const boost::shared_ptr<pstlib::folder> root =
      pstlib::make_folder(db, db->lookup_node(kRootFolderNid), boost::shared_ptr<pstlib::folder>());
  // The walk starts inside the first subfolder of the root node, so that folder's own name is in
  // no path. The root must have at least one subfolder, since begin is dereferenced unchecked.
  ReadFolders(*root->subfolder_begin(), std::wstring(), tree);
  return tree;
}

std::string CheckWithOutsideTools(const std::string& path) {
  const std::string checker = test_support::SharedPath("tools/pstcheck.py");
  const std::string readers = test_support::SharedPath("tools/readers.sh");
  // Both tools are needed: if either is absent, none of the checks run.
  if (checker.empty() || readers.empty()) return std::string();
  std::string verdict;
  const test_support::ToolResult checked =
      test_support::RunTool({"/usr/bin/python3", checker, path});
  if (checked.exit_code != 0) verdict += "pstcheck: " + checked.output;
  const test_support::ToolResult read = test_support::RunTool({"bash", readers, path});
  if (read.exit_code != 0) verdict += "readers: " + read.output;
  // The work folder is named after the file's stem, so PST files of the same name from different
  // tests share it.
  const test_support::ReaderAgreement agreement = test_support::CompareOutsideReaders(
      path, test_support::OutputDir("engine/output/readers_" + boost::filesystem::path(path).stem().string()));
  if (!agreement.differences.empty()) verdict += "pst-extractor and libpff: " + agreement.differences;
  return verdict;
}

}  // namespace output_test
