#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "pst/ltp/property_bag.h"
#include "pst/ltp/property_types.h"
#include "pst/ltp/table.h"
#include "pst/ndb/database_impl.h"
#include "tests/pst/ltp/ltp_test_db.h"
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
