#include <cstdio>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "pst/ltp/property_bag.h"
#include "pst/ltp/property_types.h"
#include "pst/ltp/table.h"
#include "pst/ndb/database_impl.h"
#include "tests/pst/ltp/ltp_test_db.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_paths.h"

using namespace pstlib;

// Edits of stores that Outlook wrote, left under test-output for the outside
// checker, which knows what every node of such a store must hold: a large
// message store property context (into bitmap pages, values in subnodes)
// and contents-table columns whose cells equal the messages' properties.

namespace {

std::string copy_of(const std::string& source, const std::string& test) {
  const boost::filesystem::path target =
      boost::filesystem::path(test_support::OutputDir("ltp/" + test)) / boost::filesystem::path(source).filename();
  boost::filesystem::copy_file(source, target);
  return target.string();
}

const unsigned int message_store_nid = 0x21;
const unsigned int inbox_contents_nid = 0x808E;

}  // namespace

TEST(outlook_store, a_large_store_property_context_reads_back) {
  REQUIRE_SHARED(source, "corpora/pst/outlook-empty.pst");
  const std::string path = copy_of(source, "store_pc");
  {
    boost::shared_ptr<db_context> db(new database_impl<unsigned long long>(path));
    property_bag bag(db->lookup_node(message_store_nid));
    for (unsigned short k = 0; k < 40; ++k)
      bag.write_prop_bytes(make_prop_tag(0x6700 + k, prop_type_binary), ltp_test::pattern(k % 4 == 3 ? 9000 : 2000 + 37 * k, k));
    bag.write_prop_wstring(make_prop_tag(0x6750, prop_type_unicode), L"Store comment");
    bag.write_prop_multi_wstring(make_prop_tag(0x6751, prop_type_mv_unicode), {L"one", L"two"});
    for (unsigned short k = 0; k < 40; k += 5)
      bag.write_prop_bytes(make_prop_tag(0x6700 + k, prop_type_binary), ltp_test::pattern(100, k + 100));
    bag.get_node()->save();
    db->commit(true);
  }
  boost::shared_ptr<db_context> db(new database_impl<unsigned long long>(path));
  property_bag bag(db->lookup_node(message_store_nid));
  for (unsigned short k = 0; k < 40; ++k) {
    const std::vector<unsigned char> expected =
        k % 5 == 0 ? ltp_test::pattern(100, k + 100) : ltp_test::pattern(k % 4 == 3 ? 9000 : 2000 + 37 * k, k);
    EXPECT_EQ(bag.get_value_variable(make_prop_tag(0x6700 + k, prop_type_binary)), expected) << k;
  }
  EXPECT_EQ(bag.read_prop<std::wstring>(make_prop_tag(0x6750, prop_type_unicode)), L"Store comment");
  EXPECT_GT(bag.get_node()->size(), 9u * 8176) << "the heap reaches past its first bitmap page";
}

TEST(outlook_store, contents_table_columns_mirror_message_properties) {
  REQUIRE_SHARED(source, "corpora/pst/flags_jane_doe.pst");
  const std::string path = copy_of(source, "contents_columns");
  const unsigned int tag_sender = 0x0C1A001F, tag_flags = 0x0E070003, tag_reply_time = 0x00300040;
  std::vector<std::vector<unsigned char>> senders;
  {
    boost::shared_ptr<db_context> db(new database_impl<unsigned long long>(path));
    table_ptr contents = open_table(db->lookup_node(inbox_contents_nid));
    for (unsigned int tag : {tag_sender, tag_reply_time})
      if (!contents->has_column(tag)) contents->add_column(tag);
    ASSERT_GT(contents->size(), 0u);
    for (unsigned int r = 0; r < contents->size(); ++r) {
      property_bag message(db->lookup_node(contents->get_row_id(r)));
      senders.push_back(message.get_value_variable(tag_sender));
      contents->set_cell_bytes(r, tag_sender, senders.back());
      if (message.prop_exists(tag_reply_time))
        contents->set_cell_value(r, tag_reply_time, message.get_value_8(tag_reply_time));
      EXPECT_EQ(contents->get_cell_value(r, tag_flags), message.get_value_4(tag_flags));
    }
    contents->save();
    db->commit(true);
  }
  boost::shared_ptr<db_context> db(new database_impl<unsigned long long>(path));
  table_ptr contents = open_table(db->lookup_node(inbox_contents_nid));
  ASSERT_EQ(contents->size(), senders.size());
  for (unsigned int r = 0; r < contents->size(); ++r) EXPECT_EQ(contents->read_cell(r, tag_sender), senders[r]);
}

namespace {

std::string hex_of(const std::vector<unsigned char>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 0xF];
  }
  return out;
}

}  // namespace

// An outside reader (pypff) finds the values that lie on heap page 8, the
// first page with an HNBITMAPHDR, and on the pages before it. libpff loses
// the BTH leaf it is walking once it has read a ninth heap block, so the value
// on page 8 carries the highest property id and is read last.
TEST(outlook_store, an_outside_reader_reads_values_on_the_first_bitmap_page) {
  REQUIRE_SHARED(source, "corpora/pst/outlook-empty.pst");
  if (test_support::RunTool({"/usr/bin/python3", "-c", "import pypff"}).exit_code != 0)
    GTEST_SKIP() << "python3-pypff not installed";
  const std::string path = copy_of(source, "store_pc_bitmap_page");
  const unsigned short first_id = 0x6800;  // above every id the store holds
  const unsigned int values = 17;          // two of 3500 bytes a page: the 17th starts page 8
  {
    boost::shared_ptr<db_context> db(new database_impl<unsigned long long>(path));
    property_bag bag(db->lookup_node(message_store_nid));
    for (unsigned int k = 0; k < values; ++k)
      bag.write_prop_bytes(make_prop_tag(first_id + k, prop_type_binary), ltp_test::pattern(3500, k));
    ASSERT_GT(bag.get_node()->size(), 8u * 8176) << "the heap reaches its first bitmap page";
    ASSERT_LT(bag.get_node()->size(), 9u * 8176);
    bag.get_node()->save();
    db->commit(true);
  }
  const std::string script =
      "import pypff, sys\n"
      "f = pypff.file(); f.open(sys.argv[1])\n"
      "for s in f.get_message_store().record_sets:\n"
      "    for e in s.entries:\n"
      "        print('%04x %s' % (e.entry_type, (e.data or b'').hex()))\n";
  const std::string output = test_support::RunTool({"/usr/bin/python3", "-c", script, path}).output;
  for (unsigned int k = 0; k < values; ++k) {
    char id[8];
    std::snprintf(id, sizeof id, "%04x ", first_id + k);
    EXPECT_NE(output.find(id + hex_of(ltp_test::pattern(3500, k)) + "\n"), std::string::npos) << k << "\n"
                                                                                             << output.substr(0, 400);
  }
}
