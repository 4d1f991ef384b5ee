// A store filled the way a conversion fills it, then judged by outside
// readers: a folder tree three levels deep, 1,500 messages in one folder with
// recipients, attachments across the heap/subnode boundary and an attached
// message, some of them read.

#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "pst/messaging/folder.h"
#include "pst/messaging/message.h"
#include "pst/ndb/node.h"
#include "tests/pst/messaging/test_store.h"
#include "tests/support/outside_readers.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_paths.h"

using namespace messaging_test;
namespace fs = boost::filesystem;

namespace {

// The low 16 bits of a tag give the type of its value: 0x001F is Unicode text and 0x0003 a 32-bit
// integer, which is why the tags ending in 0003 are read with get_value_4.
const unsigned int tag_subject = 0x0037001F;
const unsigned int tag_message_flags = 0x0E070003;
const unsigned int tag_display_name = 0x3001001F;
const unsigned int tag_content_count = 0x36020003;
const unsigned int tag_content_unread = 0x36030003;
const unsigned int message_flag_read = 0x1;

// fill marks 500 of these as read: messages 0, 3, 6 and so on up to 1497.
const int big_folder_messages = 1500;
const int deep_folder_messages = 3;
// Around the largest heap item (3580) and the one-block limit (8176 / 8180).
const size_t attachment_sizes[] = {10, 3579, 3580, 100000};

// The low byte of the size is the seed, so the four attachment sizes give different data: 3579
// starts at 251, 3580 at 252. Values wrap at 256, so 251 is followed by 258 - 256 = 2.
std::vector<unsigned char> pattern(size_t size) {
  std::vector<unsigned char> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<unsigned char>(i * 7 + (size & 0xFF));
  return data;
}

// Cuts each wide character down to one char, so it is right only for ASCII text, which the names
// and subjects written here are.
std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Fills a folder and returns the digest lines the readers must print for it.
std::vector<std::string> fill(const boost::shared_ptr<pstlib::folder>& f, const std::string& path, int count,
                              bool with_attachments) {
  // The lines are built from the loop's own values and not read back from the message, so a value
  // lost in writing shows up as a difference.
  std::vector<std::string> expected;
  for (int i = 0; i < count; ++i) {
    const boost::shared_ptr<pstlib::message> m = f->create_message(L"IPM.Note");
    const std::wstring subject = L"Message " + std::to_wstring(i);
    m->set_prop(tag_subject, &subject);
    std::string recipients = "Recipient " + std::to_string(i);
    add_recipient(*m, L"Recipient " + std::to_wstring(i), L"r" + std::to_wstring(i) + L"@example.com");
    // Even messages get two recipients, joined in the order their rows are added: message 2
    // expects "Recipient 2;Second 2", message 3 just "Recipient 3".
    if (i % 2 == 0) {
      add_recipient(*m, L"Second " + std::to_wstring(i), L"s" + std::to_wstring(i) + L"@example.com");
      recipients += ";Second " + std::to_string(i);
    }
    std::string attachments;
    // The message number indexes attachment_sizes, so the bound of 4 must follow the length of
    // that array. Message 2, for example, carries 3580 bytes.
    if (with_attachments && i < 4) {
      const size_t size = attachment_sizes[i];
      add_attachment(*m, L"file" + std::to_wstring(i) + L".bin", pattern(size));
      attachments = std::to_string(size) + ":ok";
    }
    // 4 is the first number past the sized attachments, so no message has both kinds and a plain
    // assignment to the expected text is enough.
    if (with_attachments && i == 4) {
      const boost::shared_ptr<pstlib::message> inner = add_attached_message(*m, L"Attached message");
      add_recipient(*inner, L"Inner", L"inner@example.com");
      // add_attached_message saved the inner message before this recipient existed, so it is saved
      // again, ahead of the outer message.
      inner->save();
      attachments = "message:Attached message/Inner";
    }
    if (i % 3 == 0) {
      // The old flags are kept because add_attachment has already set the has-attachments bit on
      // messages 0 and 3; writing a bare 1 would clear it.
      const unsigned int flags = m->get_property_bag()->get_value_4(tag_message_flags) | message_flag_read;
      m->set_prop(tag_message_flags, &flags);
    }
    // The helpers above leave the outer message unsaved, so this comes after the last change to
    // it.
    m->save();
    expected.push_back("message " + path + " " + std::to_string(i) + " subject=" + narrow(subject) +
                       " recipients=" + recipients + " attachments=" + attachments);
  }
  return expected;
}

// PR_CONTENT_COUNT and PR_CONTENT_UNREAD of every folder below f agree with
// its contents rows and with its row in the parent's hierarchy table.
void expect_counters_agree(const boost::shared_ptr<pstlib::folder>& f) {
  // This shows that the stored numbers agree with each other, not that they are the intended ones;
  // the message counts themselves are checked by the digest comparison.
  const std::wstring name = read_text(*f->get_property_bag(), tag_display_name);
  SCOPED_TRACE(narrow(name));
  const pstlib::property_bag& bag = *f->get_property_bag();
  const boost::shared_ptr<pstlib::table_impl> contents = f->get_contents_table();
  unsigned int unread = 0;
  // Only bit 0x1 decides: flags of 0x10 count as unread, 0x11 as read.
  for (unsigned int row = 0; row < contents->size(); ++row)
    if ((contents->get_cell_value(row, tag_message_flags) & message_flag_read) == 0) ++unread;
  EXPECT_EQ(bag.get_value_4(tag_content_count), contents->size());
  EXPECT_EQ(bag.get_value_4(tag_content_unread), unread);
  // The root is opened with an empty parent, so it has no row to compare.
  if (f->get_parent()) {
    const boost::shared_ptr<pstlib::table_impl> rows = f->get_parent()->get_hierarchy_table();
    // Hierarchy rows are keyed by the node id of the sub-folder, the id create_subfolder passes to
    // add_row.
    const unsigned int row = rows->lookup_row(f->get_id());
    EXPECT_EQ(rows->get_cell_value(row, tag_content_count), contents->size());
    EXPECT_EQ(rows->get_cell_value(row, tag_content_unread), unread);
  }
  for (pstlib::folder_iterator it = f->subfolder_begin(); it != f->subfolder_end(); ++it) expect_counters_agree(*it);
}

// Reports the first few differing lines rather than two 1,500-line texts.
void expect_same_lines(const std::string& actual, const std::string& expected) {
  std::istringstream a(actual), e(expected);
  std::string line_a, line_e;
  int differences = 0, line = 0;
  while (differences < 5) {
    // Both texts advance on every turn, before anything is compared, so the line number holds for
    // both.
    const bool more_a = static_cast<bool>(std::getline(a, line_a));
    const bool more_e = static_cast<bool>(std::getline(e, line_e));
    if (!more_a && !more_e) break;
    ++line;
    // A text that has ended gives no new line, so the two flags are compared as well; otherwise an
    // extra blank line at the end of the other text could pass as equal.
    if (more_a != more_e || line_a != line_e) {
      ADD_FAILURE() << "line " << line << "\n  readers: " << (more_a ? line_a : "(end)")
                    << "\n  written: " << (more_e ? line_e : "(end)");
      ++differences;
    }
  }
}

class StoreScenario : public ::testing::TestWithParam<variant> {};

TEST_P(StoreScenario, ReadersFindWhatWasWritten) {
  // Without this stop copy_template would hand an empty path to copy_file, which throws.
  ASSERT_FALSE(template_path(GetParam()).empty()) << "the build made no template";
  REQUIRE_SHARED(checker, "tools/pstcheck.py");
  const std::string name = GetParam() == variant::unicode ? "unicode" : "ansi";
  test_store store = copy_template("pst/messaging/scenario_" + name, GetParam());

  const std::string top = "Top of Personal Folders";
  const boost::shared_ptr<pstlib::folder> level1 = create_subfolder(store.top, L"Level 1");
  const boost::shared_ptr<pstlib::folder> level2 = create_subfolder(level1, L"Level 2");
  const boost::shared_ptr<pstlib::folder> level3 = create_subfolder(level2, L"Level 3");
  const std::vector<std::string> big = fill(level1, top + "/Level 1", big_folder_messages, true);
  const std::vector<std::string> deep = fill(level3, top + "/Level 1/Level 2/Level 3", deep_folder_messages, false);
  // create_subfolder saved these nodes before the folders were filled, so they are saved again,
  // ahead of the commit, to take in property changes made since.
  for (const boost::shared_ptr<pstlib::folder>& f : {level1, level2, level3}) {
    f->get_property_bag()->get_node()->save();
  }
  store.top->get_property_bag()->get_node()->save();
  store.db->commit(true);
  // The path is copied out first because assigning an empty test_store clears that member too.
  const std::string path = store.path;
  store = test_store();

  // The comparison depends on order: a folder's line, then its messages, then its sub-folders, so
  // all of Level 1's messages stand before the line for Level 2. Paths start below the root, which
  // has no line of its own.
  std::ostringstream expected;
  expected << "folder SPAM Search Folder 2 messages 0\n"
           << "folder " << top << " messages 0\n"
           << "folder " << top << "/Deleted Items messages 0\n"
           << "folder " << top << "/Level 1 messages " << big_folder_messages << "\n";
  for (const std::string& line : big) expected << line << "\n";
  expected << "folder " << top << "/Level 1/Level 2 messages 0\n"
           << "folder " << top << "/Level 1/Level 2/Level 3 messages " << deep_folder_messages << "\n";
  for (const std::string& line : deep) expected << line << "\n";
  expected << "folder Search Root messages 0\n"
           << "folder IPM_COMMON_VIEWS messages 0\n";

  // The script is found through __FILE__, so the source tree must be reachable at run time under
  // the path the compiler was given.
  const std::string digest_script = (fs::path(__FILE__).parent_path() / "pst_digest.py").string();
  const std::string export_dir = test_support::OutputDir("pst/messaging/scenario_export_" + name);
  const test_support::ToolResult digest = test_support::RunTool({"/usr/bin/python3", digest_script, path, export_dir});
  ASSERT_EQ(digest.exit_code, 0) << digest.output;
  expect_same_lines(digest.output, expected.str());

  const test_support::ToolResult check = test_support::RunTool({"/usr/bin/python3", checker, path});
  EXPECT_EQ(check.exit_code, 0) << check.output;
  EXPECT_OUTSIDE_READERS_AGREE(path, test_support::OutputDir("pst/messaging/scenario_readers_" + name));

  // A new database object is opened on the path, so the counters are not taken from the folder
  // objects filled above.
  test_store reopened;
  reopened.db = open_pst(path);
  reopened.root = pstlib::make_folder(reopened.db, reopened.db->lookup_node(0x122), boost::shared_ptr<pstlib::folder>());
  expect_counters_agree(reopened.root);
}

INSTANTIATE_TEST_SUITE_P(BothVariants, StoreScenario, ::testing::Values(variant::ansi, variant::unicode),
                         [](const ::testing::TestParamInfo<variant>& info) {
                           return std::string(info.param == variant::unicode ? "unicode" : "ansi");
                         });

}  // namespace
