/*
 * Prepares PST files for converter tests and reads back what was written to them. A test copies a
 * template, takes a new message from the store's folder, fills it, and calls SaveAndCommit before
 * it looks at the file on disk. The readers return empty values for absent properties, and the
 * attachment helpers go from a table row to the subnode with that row's id.
 */
#include "tests/engine/output/ConverterFixtures.h"

#include <boost/filesystem.hpp>

#include "platform/resources.h"
#include "pst/ltp/property_bag.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/node.h"
#include "pst/util/charset_conversions.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_paths.h"

namespace converter_test {
namespace {

namespace fs = boost::filesystem;

const unsigned int kRootFolderNid = 0x122;
const unsigned int kTagAttachDataObject = 0x3701000D;

// The two variants differ in the width of their ids, and the file is tried as 32-bit first. Only
// invalid_format leads to the 64-bit attempt; other errors, and those of the second attempt, reach
// the caller.
pstlib::shared_db_ptr OpenPst(const std::string& path) {
  try {
    return pstlib::shared_db_ptr(new pstlib::database_impl<unsigned int>(path));
  } catch (const pstlib::invalid_format&) {
    return pstlib::shared_db_ptr(new pstlib::database_impl<unsigned long long>(path));
  }
}

unsigned int RowNid(pstlib::message& message, unsigned int row) {
  return message.get_attachment_table()->get_row_id(row);
}

}  // namespace

boost::shared_ptr<pstlib::message> TestStore::NewMessage() const { return folder->create_message(L"IPM.Note"); }

// The message must come from this store's folder, because the folder and database committed here
// are the store's own.
void TestStore::SaveAndCommit(pstlib::message& message) const {
  message.save();
  // The folder adapter saves the folder's tables and node before a commit.
  folder->get_contents_table()->save();
  folder->get_property_bag()->get_node()->save();
  db->commit(true);
}

std::string TemplatePath(bool unicode) {
  const std::string path = platform::ResourcePath(unicode ? "Template.bin" : "Template-ansi.bin");
  return fs::is_regular_file(path) ? path : std::string();
}

TestStore CopyTemplate(const std::string& name, bool unicode) {
  TestStore store;
  store.path = (fs::path(test_support::OutputDir(name)) / "store.pst").string();
  // An empty TemplatePath makes copy_file throw, as does a store.pst already in the directory, so
  // callers check for the template first.
  fs::copy_file(TemplatePath(unicode), store.path);
  store.db = OpenPst(store.path);
  const boost::shared_ptr<pstlib::folder> root =
      pstlib::make_folder(store.db, store.db->lookup_node(kRootFolderNid), boost::shared_ptr<pstlib::folder>());
  // Takes the first subfolder of the root without a check, so the template must have at least one.
  store.folder = *root->subfolder_begin();
  return store;
}

// Puts a CR before every LF, so the text must use bare LF: "a\nb" becomes "a\r\nb", but an
// existing CR LF would get a second CR. Returns null when the parse fails.
std::unique_ptr<platform::mime::Email> Parse(const std::string& mime) {
  std::string crlf;
  for (char c : mime) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::unique_ptr<platform::mime::Email> email(new platform::mime::Email());
  if (!email->LoadMime(crlf)) return nullptr;
  return email;
}

std::wstring Text(const pstlib::const_property_object& object, unsigned int tag) {
  return object.prop_exists(tag) ? object.read_prop<std::wstring>(tag) : std::wstring();
}

std::vector<unsigned char> Bytes(const pstlib::const_property_object& object, unsigned int tag) {
  return object.prop_exists(tag) ? object.get_value_variable(tag) : std::vector<unsigned char>();
}

std::wstring CellText(const pstlib::table_impl& table, unsigned int row, unsigned int tag) {
  if (!table.cell_exists(row, tag)) return std::wstring();
  const std::vector<unsigned char> bytes = table.read_cell(row, tag);
  return pstlib::bytes_to_wstring(bytes.begin(), bytes.end());
}

std::unique_ptr<pstlib::property_bag> AttachmentBag(pstlib::message& message, unsigned int row) {
  return std::unique_ptr<pstlib::property_bag>(
      new pstlib::property_bag(message.get_node()->lookup_subnode(RowNid(message, row))));
}

boost::shared_ptr<pstlib::message> AttachedMessage(pstlib::message& message, unsigned int row) {
  pstlib::node attachment = message.get_node()->lookup_subnode(RowNid(message, row));
  const pstlib::property_bag bag(attachment);
  const std::vector<unsigned char> object = bag.get_value_variable(kTagAttachDataObject);
  // The first four bytes hold the node id, lowest byte first: 24 00 20 00 gives 0x00200024. The
  // cast keeps a top byte of 0x80 or more from being shifted into the sign bit of an int.
  const unsigned int nid = object[0] | object[1] << 8 | object[2] << 16 | static_cast<unsigned int>(object[3]) << 24;
  // The embedded message lies under the attachment's node, not under the outer message's.
  return pstlib::make_message(attachment->lookup_subnode(nid), boost::shared_ptr<pstlib::folder>());
}

// Both tools run even if the first one fails, so the verdict can hold two reports.
std::string CheckWithOutsideTools(const std::string& path) {
  const std::string checker = test_support::SharedPath("tools/pstcheck.py");
  const std::string readers = test_support::SharedPath("tools/readers.sh");
  if (checker.empty() || readers.empty()) return std::string();
  std::string verdict;
  const test_support::ToolResult checked = test_support::RunTool({"/usr/bin/python3", checker, path});
  if (checked.exit_code != 0) verdict += "pstcheck: " + checked.output;
  const test_support::ToolResult read = test_support::RunTool({"bash", readers, path});
  if (read.exit_code != 0) verdict += "readers: " + read.output;
  return verdict;
}

}  // namespace converter_test
