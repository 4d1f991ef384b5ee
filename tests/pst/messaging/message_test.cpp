/*
 * Checks that property writes take the right stored form in a message and, for tags that are also
 * columns, in its row of the folder's contents table. SetUp creates one message in a copied
 * template store and keeps the table and the row position, so a test can write through the message
 * and compare both places. Saving is checked for its effects on the unread count, the recorded
 * size and the sizes of attached messages. One test commits a large message and has the external
 * tool readpst export it, so that a second reader judges the layout on disk.
 */
#include "pst/messaging/message.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "pst/messaging/folder.h"
#include "pst/messaging/inline_props.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/node.h"
#include "pst/util/charset_conversions.h"
#include "tests/pst/messaging/test_store.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_paths.h"

using namespace messaging_test;

namespace {

const unsigned int tag_subject = 0x0037001F;         // a PT_UNICODE contents column
const unsigned int tag_msg_status = 0x0E170003;      // a PT_LONG contents column
const unsigned int tag_read_receipt = 0x0029000B;    // PT_BOOLEAN, not a column
const unsigned int tag_response = 0x0057000B;        // a PT_BOOLEAN contents column
const unsigned int tag_submit_time = 0x00390040;     // a PT_SYSTIME contents column
const unsigned int tag_conversation = 0x00710102;    // a PT_BINARY contents column
const unsigned int tag_keywords = 0x8013101F;        // PT_MV_UNICODE, never mirrored
const unsigned int tag_content_unread = 0x36030003;
const unsigned int tag_message_flags = 0x0E070003;
const unsigned int tag_message_size = 0x0E080003;
const unsigned int tag_attach_data_obj = 0x3701000D;
const unsigned int tag_attach_size = 0x0E200003;

// 1970-01-01 as a FILETIME. Times go into set_prop as seconds since 1970 and are stored as 100 ns
// ticks on top of this value.
const unsigned long long filetime_1970 = 0x019DB1DED53E8000ULL;

class Message : public ::testing::TestWithParam<variant> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(template_path(GetParam()).empty()) << "the build made no template";
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The "message_" prefix keeps these copies apart from those of the folder tests, even where
    // two tests have the same name.
    store = copy_template("pst/messaging/message_" + name.substr(0, name.find('/')) +
                              (GetParam() == variant::unicode ? "_unicode" : "_ansi"),
                          GetParam());
    folder = *store.top->subfolder_begin();
    // The table and the row are looked up only after this call, because it is what adds the
    // message's row.
    m = folder->create_message(L"IPM.Note");
    contents = folder->get_contents_table();
    row = contents->lookup_row(m->get_id());
  }
  unsigned int unread() const { return folder->get_property_bag()->get_value_4(tag_content_unread); }
  // set_prop receives a bare address and goes by the type in the tag to read it, so the variable
  // must match: four bytes for PT_LONG, one for PT_BOOLEAN, a 64-bit count of seconds for
  // PT_SYSTIME, and a string or vector object for the longer types.
  void set_flags(pstlib::message& target, unsigned int flags) { target.set_prop(tag_message_flags, &flags); }

  test_store store;
  boost::shared_ptr<pstlib::folder> folder;
  boost::shared_ptr<pstlib::message> m;
  boost::shared_ptr<pstlib::table_impl> contents;
  // A position in the contents table, not a node id. It is looked up once, which is enough because
  // no test here adds rows to or removes rows from that table afterwards.
  unsigned int row = 0;
};

TEST_P(Message, SetPropWritesByTypeAndMirrorsIntoTheContentsRow) {
  const pstlib::property_bag& bag = *m->get_property_bag();
  // A negative value must keep its 32-bit pattern: -2 is stored as 0xFFFFFFFE, in the cell as
  // well, with no sign extension to the cell's wider return type.
  const int status = -2;
  m->set_prop(tag_msg_status, &status);
  EXPECT_EQ(bag.get_value_4(tag_msg_status), 0xFFFFFFFEu);
  EXPECT_EQ(contents->get_cell_value(row, tag_msg_status), 0xFFFFFFFEu);

  const unsigned char yes = 1;
  m->set_prop(tag_response, &yes);
  m->set_prop(tag_read_receipt, &yes);
  EXPECT_EQ(bag.get_value_1(tag_response), 1u);
  EXPECT_EQ(bag.get_value_1(tag_read_receipt), 1u);
  EXPECT_EQ(contents->get_cell_value(row, tag_response), 1u);

  // The last character, U+1F600, does not fit in 16 bits and takes the UTF-16 pair D83D DE00.
  // Cutting each wide character to two bytes would lose it where wchar_t has 32 bits.
  const std::wstring subject = L"Gr\u00FC\u00DFe \U0001F600";
  m->set_prop(tag_subject, &subject);
  EXPECT_EQ(read_text(bag, tag_subject), subject);
  EXPECT_EQ(contents->read_cell(row, tag_subject), pstlib::wstring_to_bytes(subject));

  // Zero is a real time here and must be written, unlike an empty string. One day is 86400
  // seconds, or 864,000,000,000 ticks after 1970.
  const long long epoch = 0, later = 86400;
  m->set_prop(tag_submit_time, &epoch);
  EXPECT_EQ(bag.get_value_8(tag_submit_time), filetime_1970);
  m->set_prop(tag_submit_time, &later);
  EXPECT_EQ(bag.get_value_8(tag_submit_time), filetime_1970 + 864000000000ULL);
  EXPECT_EQ(contents->get_cell_value(row, tag_submit_time), filetime_1970 + 864000000000ULL);

  const std::vector<unsigned char> index = {1, 2, 3, 4, 5};
  m->set_prop(tag_conversation, &index);
  EXPECT_EQ(bag.get_value_variable(tag_conversation), index);
  EXPECT_EQ(contents->read_cell(row, tag_conversation), index);

  const std::string narrow = "abc";
  m->set_prop(0x0E1D001E, &narrow);  // PR_NORMALIZED_SUBJECT_A
  EXPECT_EQ(bag.get_value_variable(0x0E1D001E), (std::vector<unsigned char>{'a', 'b', 'c'}));

  const std::vector<std::wstring> keywords = {L"a", L"bc"};
  m->set_prop(tag_keywords, &keywords);
  // The value starts with a 32-bit count, then has one 32-bit offset for each string, measured
  // from the start, then the strings without terminators. Two strings need 4 + 2 * 4 = 12 header
  // bytes, so "a" lies at 12 and "bc" at 14, and the whole is 18 bytes long.
  EXPECT_EQ(bag.get_value_variable(tag_keywords),
            (std::vector<unsigned char>{2, 0, 0, 0, 12, 0, 0, 0, 14, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0}));
}

TEST_P(Message, SetPropLeavesValuesAloneWhenItShould) {
  const pstlib::property_bag& bag = *m->get_property_bag();
  const std::wstring subject = L"kept";
  const std::vector<unsigned char> index = {9, 9};
  m->set_prop(tag_subject, &subject);
  m->set_prop(tag_conversation, &index);

  // Empty strings and byte vectors keep the older value and cell.
  const std::wstring empty_text;
  const std::vector<unsigned char> empty_bytes;
  const std::string empty_narrow;
  m->set_prop(tag_subject, &empty_text);
  m->set_prop(tag_conversation, &empty_bytes);
  m->set_prop(0x0E1D001E, &empty_narrow);
  EXPECT_EQ(read_text(bag, tag_subject), L"kept");
  EXPECT_EQ(contents->read_cell(row, tag_subject), pstlib::wstring_to_bytes(L"kept"));
  EXPECT_EQ(contents->read_cell(row, tag_conversation), index);
  // This property had no older value, so the empty string must not create one either.
  EXPECT_FALSE(bag.prop_exists(0x0E1D001E));

  // Types outside the table change nothing, also where a column of that tag exists.
  const long long big = 12345;
  const std::vector<std::string> many = {"x"};
  // The value is not zero, so a write that did reach the cell would differ from the 0 expected
  // below.
  m->set_prop(0x0E330014, &big);  // PT_I8 contents column
  m->set_prop(0x8014101E, &many);  // PT_MV_STRING8
  EXPECT_FALSE(bag.prop_exists(0x0E330014));
  EXPECT_FALSE(bag.prop_exists(0x8014101E));
  EXPECT_EQ(contents->get_cell_value(row, 0x0E330014), 0u);

  // A tag that differs from a column only in its type goes to the message only.
  const std::string narrow_subject = "narrow";
  // The message finds properties by id alone, and both tags have id 0x0037, so this replaces the
  // subject there and changes its type. The column needs the full tag to match, so its cell keeps
  // the older text.
  m->set_prop(0x0037001E, &narrow_subject);
  EXPECT_EQ(bag.get_prop_type(0x0037001E), 0x001E);
  EXPECT_EQ(contents->read_cell(row, tag_subject), pstlib::wstring_to_bytes(L"kept"));
}

TEST_P(Message, SaveKeepsTheUnreadCountInStepWithTheReadFlag) {
  ASSERT_EQ(unread(), 1u);
  set_flags(*m, 1);
  m->save();
  EXPECT_EQ(unread(), 0u);
  // Saving again with the same flag must not subtract a second time, as the count is already 0 and
  // unsigned.
  m->save();
  EXPECT_EQ(unread(), 0u);

  // A message read when opened and saved unread counts again.
  set_flags(*m, 9);
  m->save();
  // A new object on the same node starts from the saved flags, which say read. Its save must
  // compare with that state and raise the count from 0 to 1.
  const boost::shared_ptr<pstlib::message> reopened = pstlib::make_message(m->get_node(), folder);
  set_flags(*reopened, 8);
  reopened->save();
  EXPECT_EQ(unread(), 1u);
  const boost::shared_ptr<pstlib::table_impl> rows = store.top->get_hierarchy_table();
  EXPECT_EQ(rows->get_cell_value(rows->lookup_row(folder->get_id()), tag_content_unread), 1u);
}

TEST_P(Message, MessageWithoutFolderTouchesNoCounter) {
  const unsigned int unread_before = unread();
  pstlib::node n = store.db->create_node(store.db->alloc_nid(pstlib::nid_type_normal_message));
  const boost::shared_ptr<pstlib::message> loose = pstlib::make_message(n, boost::shared_ptr<pstlib::folder>());
  // The read flag is set so that the save has a change it would normally count, though there is no
  // folder to count it in.
  set_flags(*loose, 1);
  const unsigned long long size_before = loose->get_node()->total_size();
  loose->save();
  EXPECT_EQ(unread(), unread_before);
  // The size is measured before PR_MESSAGE_SIZE itself is written.
  EXPECT_EQ(loose->get_property_bag()->get_value_4(tag_message_size), size_before);
  EXPECT_GT(loose->get_node()->total_size(), size_before);
}

TEST_P(Message, SaveFinishesEveryAttachedMessage) {
  // The first inner message is never saved by the test, and the second is saved before its parent.
  // The outer save must leave the right sizes for both.
  const boost::shared_ptr<pstlib::message> first = add_attached_message(*m, L"first inner");
  const boost::shared_ptr<pstlib::message> second = add_attached_message(*m, L"second inner");
  const std::wstring subject = L"inner text";
  second->set_prop(tag_subject, &subject);
  second->save();
  m->save();

  const boost::shared_ptr<pstlib::table_impl> attachments = m->get_attachment_table();
  // Fatal on failure, since the loop would check nothing if the list were empty. Each entry pairs
  // the attachment's subnode id with the inner message.
  ASSERT_EQ(m->attached_messages().size(), 2u);
  for (const pstlib::message::attached_message& entry : m->attached_messages()) {
    pstlib::property_bag attachment(m->get_node()->lookup_subnode(entry.first));
    const std::vector<unsigned char> data_obj = attachment.get_value_variable(tag_attach_data_obj);
    ASSERT_EQ(data_obj.size(), 8u);
    // The object value is two little-endian 32-bit numbers, the inner message's node id and then
    // its size. Bytes 24 00 20 00 would read as id 0x00200024.
    const unsigned int nid = data_obj[0] | (data_obj[1] << 8) | (data_obj[2] << 16) | (data_obj[3] << 24);
    const unsigned int size = data_obj[4] | (data_obj[5] << 8) | (data_obj[6] << 16) | (data_obj[7] << 24);
    EXPECT_EQ(nid, entry.second->get_id());
    EXPECT_EQ(size, entry.second->get_node()->total_size());
    const unsigned int attach_size = attachment.get_value_4(tag_attach_size);
    // The attachment's size covers its own properties and the inner message: 300 and 2000 bytes
    // would give 2300. The attachment table's row must show the same sum.
    EXPECT_EQ(attach_size, attachment.estimate_size() + size);
    EXPECT_EQ(attachments->get_cell_value(attachments->lookup_row(entry.first), tag_attach_size), attach_size);
  }
}

// A message whose property context runs past heap page 8, the first page with
// a bitmap header, with its subject on that page and its body on page 9:
// readpst finds both. (libpff misreads the BTH records that follow a value
// on page 8, so pypff is no judge of this file.)
TEST_P(Message, PropertiesPastTheFirstBitmapPageReachReadpst) {
  const boost::shared_ptr<pstlib::message> big = store.top->create_message(L"IPM.Note");
  for (unsigned int k = 0; k < 17; ++k) {
    const std::vector<unsigned char> filler(3500, static_cast<unsigned char>('A' + k));
    // Adding k to the upper half moves the property id from 0x6800 up to 0x6810 and leaves the
    // type alone. Two values take 7000 bytes of an 8 KB page and a third does not fit, so 16 of
    // them fill eight pages and the last one opens page 8.
    big->set_prop(0x68000102 + (k << 16), &filler);  // two a page, pages 0 to 7, then page 8
  }
  // Both texts have 27 + 1400 characters, or 2854 bytes. On page 8 the filler and the subject come
  // to 6354 bytes; the body would make that 9208, so it moves on to page 9.
  const std::wstring subject = L"Subject on the bitmap page " + std::wstring(1400, L's');
  const std::wstring body = L"Body after the bitmap page " + std::wstring(1400, L'b');
  big->set_prop(tag_subject, &subject);
  big->set_prop(0x1000001F, &body);
  const pstlib::property_bag& bag = *big->get_property_bag();
  // The upper 16 bits of a heap id are the page index. These two checks are fatal because the
  // export would prove nothing about the bitmap page if the values lay elsewhere.
  ASSERT_EQ(bag.get_root()->find(0x0037)->hnid >> 16, 8u) << "the subject lies on page 8";
  ASSERT_EQ(bag.get_root()->find(0x1000)->hnid >> 16, 9u) << "the body lies on page 9";
  big->save();
  // readpst opens the file by its path, so everything must be on disk before it runs.
  store.db->commit(true);

  const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const std::string out = test_support::OutputDir("pst/messaging/readpst_" + name.substr(0, name.find('/')) +
                                                  (GetParam() == variant::unicode ? "_unicode" : "_ansi"));
  const test_support::ToolResult read =
      test_support::RunTool({"readpst", "-q", "-j", "0", "-e", "-o", out, store.path});
  // A missing tool skips the test, 127 being the shell's code for a command not found. Any other
  // nonzero code counts as a failure to read the file.
  if (read.exit_code == -1 || read.exit_code == 127) GTEST_SKIP() << "readpst could not be run";
  ASSERT_EQ(read.exit_code, 0) << read.output;
  std::string exported;
  // readpst writes separate files into folders of its own, so the whole tree is read into one
  // string and no output name has to be known.
  for (boost::filesystem::recursive_directory_iterator it(out), end; it != end; ++it) {
    if (!boost::filesystem::is_regular_file(*it)) continue;
    std::ifstream in(it->path().string(), std::ios::binary);
    exported.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_NE(exported.find("Subject on the bitmap page"), std::string::npos);
  EXPECT_NE(exported.find("Body after the bitmap page"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothVariants, Message, ::testing::Values(variant::ansi, variant::unicode),
                         [](const ::testing::TestParamInfo<variant>& info) {
                           // Becomes the part of the test name after the slash, which SetUp and
                           // the readpst test both cut off before they build a path.
                           return std::string(info.param == variant::unicode ? "unicode" : "ansi");
                         });

}  // namespace
