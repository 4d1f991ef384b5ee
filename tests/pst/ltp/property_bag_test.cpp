/*
 * Exercises property_bag on freshly created PST files, checking the bytes it stores, where it puts
 * values and what it reads back. Each test builds a bag_fixture, which creates a file, a node and
 * a bag on that node. Writes go through the bag, and reopen() commits them and loads the same node
 * again, so reads after it show what reached the file. A value can sit in the property record
 * itself, in a heap item or in a subnode, and several tests inspect the raw reference to see which
 * place was chosen. Patterns made with differing seeds expose stale content.
 */
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pst/ltp/node_data.h"
#include "pst/ltp/property_bag.h"
#include "pst/ltp/property_types.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/little_endian.h"
#include "pst/util/charset_conversions.h"
#include "tests/pst/ltp/ltp_test_db.h"
#include "tests/support/test_paths.h"

using namespace pstlib;
using ltp_test::variant;

namespace {

typedef std::vector<unsigned char> bytes;

// Holds one file, its database context and the bag under test. Members are destroyed in reverse
// order of declaration, so the bag goes before the context it was built from; reopen() releases
// them in that order too.
struct bag_fixture {
  bag_fixture(const std::string& test, const variant& v) : v(v) {
    path = ltp_test::new_pst(test_support::OutputDir("ltp/" + test + "_" + v.name), test, v);
    db = ltp_test::open_pst(path, v);
    node n = ltp_test::new_node(db);
    nid = n->get_id();
    bag.reset(new property_bag(n));
  }
  // Commits the bag's node, then drops the bag and the context before opening the path again, so
  // that what is read afterwards is loaded from the file and not from state left in memory. The
  // node is found again by the id saved in the constructor.
  void reopen() {
    ltp_test::save_and_commit(bag->get_node());
    bag.reset();
    db.reset();
    db = ltp_test::open_pst(path, v);
    bag.reset(new property_bag(db->lookup_node(nid)));
  }
  // Plants a record directly in the property tree, bypassing the bag's writers: the hnid field
  // holds the number itself, as it does for a fixed value of at most 4 bytes. insert() hands back
  // the root to use from then on, so its result must go to set_root().
  void put_inline(unsigned int tag, unsigned int value) {
    disk::prop_entry e;
    e.type = prop_type_of(tag);
    e.hnid = value;
    bag->set_root(bag->get_root()->insert(prop_id_of(tag), e));
  }
  // Reads the four-byte field of the property record without following it. For a variable-length
  // value that field is the reference, so a test can compare places before and after a rewrite.
  unsigned int hnid(unsigned int tag) const { return bag->get_value_4(tag); }

  variant v;
  std::string path;
  unsigned int nid = 0;
  boost::shared_ptr<db_context> db;
  std::unique_ptr<property_bag> bag;
};

const unsigned int tag_binary = 0x67000102;
const unsigned int tag_unicode = 0x0037001F;
const unsigned int tag_string8 = 0x0E1D001E;
const unsigned int tag_long = 0x0E070003;
const unsigned int tag_boolean = 0x0E1F000B;
const unsigned int tag_time = 0x30070040;
const unsigned int tag_multi = 0x6701101F;
const unsigned int tag_object = 0x3701000D;

// Zero refers to nothing, neither a heap item nor a subnode, so it must not count as a subnode; an
// empty value may be stored that way.
bool in_subnode(unsigned int hnid) { return hnid != 0 && !disk::hnid_is_hid(hnid); }

}  // namespace

TEST(property_bag, new_bag_is_28_bytes_and_empty) {
  for (const variant& v : ltp_test::both_variants) {
    bag_fixture f("pc_new", v);
    // The three parts follow each other: 12 bytes of HNHDR, 8 of BTHHEADER, 8 of page map. The
    // header's first field, 0x14 = 20, is the map's offset, and its root id 0x20 names the first
    // heap item. The map counts one allocation and gives its bounds, 0x0C to 0x14, which are the 8
    // bytes of the BTHHEADER. That header's root is still 0, since no property exists.
    const bytes expected = {0x14, 0x00, 0xEC, 0xBC, 0x20, 0, 0, 0, 0, 0, 0, 0,     // HNHDR
                            0xB5, 0x02, 0x06, 0x00, 0, 0, 0, 0,                    // BTHHEADER
                            0x01, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x14, 0x00};      // page map
    EXPECT_EQ(node_data_read_all(f.bag->get_node()), expected) << v.name;
    EXPECT_TRUE(f.bag->get_prop_list().empty());
    EXPECT_FALSE(f.bag->prop_exists(tag_unicode));
    EXPECT_THROW(f.bag->get_value_variable(tag_unicode), key_not_found<unsigned short>);
  }
}

TEST(property_bag, value_placement_by_size) {
  for (const variant& v : ltp_test::both_variants) {
    bag_fixture f("pc_placement", v);
    // 3579 and 3580 bytes are the two sides of the limit for a heap item: one byte more and the
    // value moves to a subnode. 9000 and 20000 are well past it, and the empty value must not
    // create a subnode at all.
    const struct {
      unsigned int tag;
      std::size_t size;
      bool subnode;
    } cases[] = {{0x67000102, 3579, false}, {0x67010102, 3580, true}, {0x67020102, 9000, true},
                 {0x67030102, 20000, true}, {0x67040102, 0, false}};
    for (const auto& c : cases) {
      f.bag->write_prop_bytes(c.tag, ltp_test::pattern(c.size, c.tag));
      EXPECT_EQ(in_subnode(f.hnid(c.tag)), c.subnode) << c.size;
      if (c.subnode) {
        EXPECT_EQ(get_nid_type(f.hnid(c.tag)), nid_type_ltp);
      }
    }
    f.reopen();
    for (const auto& c : cases) {
      EXPECT_EQ(f.bag->get_value_variable(c.tag), ltp_test::pattern(c.size, c.tag)) << v.name << " " << c.size;
      EXPECT_EQ(f.bag->size(c.tag), c.size);
    }
  }
}

TEST(property_bag, rewriting_keeps_the_place_of_a_value) {
  bag_fixture f("pc_rewrite", ltp_test::unicode);
  f.bag->write_prop_bytes(tag_binary, ltp_test::pattern(9000, 1));
  const unsigned int subnode = f.hnid(tag_binary);
  // Ten bytes would fit in the heap, but the property already refers to a subnode. The rewrite
  // replaces that subnode's content and leaves the reference alone, so the size limit decides the
  // place for a first write, not for this one.
  f.bag->write_prop_bytes(tag_binary, ltp_test::pattern(10, 2));
  EXPECT_EQ(f.hnid(tag_binary), subnode) << "a value in a subnode stays there";
  EXPECT_EQ(f.bag->get_prop_type(tag_binary), prop_type_binary);

  f.bag->write_prop_bytes(tag_unicode, ltp_test::pattern(100, 3));
  const unsigned int hid = f.hnid(tag_unicode);
  // Growing from 100 to 200 bytes and then shrinking to 50 must keep the heap id. The seeds 3, 4
  // and 5 differ, so the read after reopen() would reveal bytes or a length left over from an
  // earlier write.
  f.bag->write_prop_bytes(tag_unicode, ltp_test::pattern(200, 4));
  EXPECT_EQ(f.hnid(tag_unicode), hid) << "grown in place while the page has room";
  f.bag->write_prop_bytes(tag_unicode, ltp_test::pattern(50, 5));
  EXPECT_EQ(f.hnid(tag_unicode), hid);
  f.reopen();
  EXPECT_EQ(f.bag->get_value_variable(tag_binary), ltp_test::pattern(10, 2));
  EXPECT_EQ(f.bag->get_value_variable(tag_unicode), ltp_test::pattern(50, 5));
}

// A fixed value of at most 4 bytes is the value itself; a writer must not
// take it for the HID it happens to look like (0x20 is the BTHHEADER here).
TEST(property_bag, writer_on_an_inline_value_never_reads_it_as_a_reference) {
  bag_fixture f("pc_inline", ltp_test::unicode);
  f.put_inline(make_prop_tag(0x6710, prop_type_long), 0x20);
  // 0x20 has the form of a heap id, while 0x21 has nonzero low five bits and so has the form of a
  // node id. The pair covers both ways a number could be mistaken for a reference.
  f.put_inline(make_prop_tag(0x6711, prop_type_long), 0x21);
  f.bag->write_prop_bytes(make_prop_tag(0x6710, prop_type_binary), {1, 2, 3});
  f.bag->write_prop_bytes(make_prop_tag(0x6711, prop_type_binary), {4, 5});
  f.reopen();
  EXPECT_EQ(f.bag->get_value_variable(make_prop_tag(0x6710, prop_type_binary)), bytes({1, 2, 3}));
  EXPECT_EQ(f.bag->get_value_variable(make_prop_tag(0x6711, prop_type_binary)), bytes({4, 5}));
  // The tag's type part is 0 here because the lookup goes by property id; the type returned is the
  // stored one, which the write changed from PT_LONG to PT_BINARY.
  EXPECT_EQ(f.bag->get_prop_type(make_prop_tag(0x6711, 0)), prop_type_binary);
}

TEST(property_bag, strings_and_multi_valued_strings) {
  bag_fixture f("pc_strings", ltp_test::unicode);
  f.bag->write_prop_wstring(tag_unicode, L"");
  EXPECT_FALSE(f.bag->prop_exists(tag_unicode)) << "an empty text creates nothing";
  f.bag->write_prop_wstring(tag_unicode, L"abc");
  EXPECT_EQ(f.bag->get_value_variable(tag_unicode), bytes({0x61, 0, 0x62, 0, 0x63, 0}));
  f.bag->write_prop_wstring(tag_unicode, L"");
  EXPECT_EQ(f.bag->read_prop<std::wstring>(tag_unicode), L"abc") << "an empty text leaves the value";

  f.bag->write_prop_bytes(tag_string8, {'x'});
  // The tag asks for Unicode, but the property is already stored as PT_STRING8. The stored type
  // wins: the text is narrowed to one byte per letter and no second property with the same id
  // appears.
  f.bag->write_prop_wstring(make_prop_tag(prop_id_of(tag_string8), prop_type_unicode), L"abc");
  EXPECT_EQ(f.bag->get_prop_type(tag_string8), prop_type_string8);
  EXPECT_EQ(f.bag->get_value_variable(tag_string8), bytes({0x61, 0x62, 0x63}));
  EXPECT_EQ(f.bag->read_prop<std::wstring>(tag_string8), L"abc");

  f.bag->write_prop_multi_wstring(tag_multi, {L"a", L"bc"});
  // The count 2 comes first, then one offset per string, measured from the start of the value. The
  // strings begin after 4 + 2 * 4 = 12 bytes, so "a" is at 0x0C and, being 2 bytes long, puts "bc"
  // at 0x0E. No terminators are stored; the last string ends where the value ends.
  EXPECT_EQ(f.bag->get_value_variable(tag_multi),
            bytes({2, 0, 0, 0, 0x0C, 0, 0, 0, 0x0E, 0, 0, 0, 0x61, 0, 0x62, 0, 0x63, 0}));
  const unsigned int empty_multi = 0x6702101F;
  f.bag->write_prop_multi_wstring(empty_multi, {});
  EXPECT_EQ(f.bag->get_value_variable(empty_multi), bytes({0, 0, 0, 0}));

  const unsigned int empty_string8 = 0x6703001E;
  f.bag->write_prop_bytes(empty_string8, {});
  EXPECT_EQ(f.bag->read_prop<std::wstring>(empty_string8), L"");

  f.bag->write_prop_bytes(0x6704001E, {0x80});
  // Byte 0x80 is the euro sign, U+20AC, in windows-1252. The expected result therefore depends on
  // the bag decoding PT_STRING8 with the charset set here.
  f.bag->set_charset(charset_holder(new charset_pair("windows-1252", "UTF-32LE")));
  EXPECT_EQ(f.bag->read_prop<std::wstring>(0x6704001E), std::wstring(1, wchar_t(0x20AC)));
}

// Text encoded away from the bag is stored exactly as the bag encodes it,
// also where a PT_STRING8 property narrows it (a supplementary character is
// one character there, not two units).
TEST(property_bag, encoded_text_is_written_as_the_text_itself) {
  bag_fixture f("pc_encoded_text", ltp_test::unicode);
  const unsigned int unicode_b = 0x6710001F, string8_a = 0x6711001E, string8_b = 0x6712001E;
  // Storing one byte first fixes the type of both properties as PT_STRING8, so the later writes
  // through Unicode tags have to narrow the text.
  f.bag->write_prop_bytes(string8_a, {'x'});
  f.bag->write_prop_bytes(string8_b, {'x'});
  // The empty text comes last, when the properties already hold a value, so both writers must
  // treat it alike there too.
  for (const std::wstring& text : {std::wstring(L"plain"), std::wstring(L"caf\u00E9 \U0001F600 \u20AC!"),
                                   std::wstring(L"\U0001F600"), std::wstring()}) {
    std::vector<unsigned char> units;
    ASSERT_TRUE(valid_wstring_to_bytes(text, units));
    EXPECT_EQ(units, wstring_to_bytes(text));
    f.bag->write_prop_wstring(tag_unicode, text);
    f.bag->write_prop_utf16le(unicode_b, units);
    EXPECT_EQ(f.bag->prop_exists(unicode_b), f.bag->prop_exists(tag_unicode));
    if (f.bag->prop_exists(unicode_b))
      EXPECT_EQ(f.bag->get_value_variable(unicode_b), f.bag->get_value_variable(tag_unicode));
    f.bag->write_prop_wstring(make_prop_tag(prop_id_of(string8_a), prop_type_unicode), text);
    f.bag->write_prop_utf16le(make_prop_tag(prop_id_of(string8_b), prop_type_unicode), units);
    EXPECT_EQ(f.bag->get_prop_type(string8_b), prop_type_string8);
    EXPECT_EQ(f.bag->get_value_variable(string8_b), f.bag->get_value_variable(string8_a));
  }
  // A refused conversion must leave the output vector as it was, so the caller's bytes 1 and 2
  // have to survive both failures.
  std::vector<unsigned char> untouched = {1, 2};
  EXPECT_FALSE(valid_wstring_to_bytes(std::wstring(1, wchar_t(0xD800)), untouched)) << "a lone surrogate";
  EXPECT_FALSE(valid_wstring_to_bytes(std::wstring(1, wchar_t(0x110000)), untouched)) << "beyond U+10FFFF";
  EXPECT_EQ(untouched, bytes({1, 2}));
}

TEST(property_bag, every_type_survives_a_reopen) {
  for (const variant& v : ltp_test::both_variants) {
    bag_fixture f("pc_types", v);
    f.put_inline(tag_long, 0xDEADBEEF);
    f.put_inline(tag_boolean, 1);
    const bytes filetime = {0x00, 0x21, 0xB4, 0xD8, 0xD0, 0x13, 0xCB, 0x01};
    f.bag->write_prop_bytes(tag_time, filetime);
    const bytes object = {0x21, 0x00, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00};
    f.bag->write_prop_bytes(tag_object, object);
    f.bag->write_prop_wstring(tag_unicode, L"Subject \U0001F600");
    f.bag->write_prop_bytes(tag_string8, {'a', 'b'});
    f.bag->write_prop_bytes(tag_binary, ltp_test::pattern(5000, 9));
    f.bag->write_prop_multi_wstring(tag_multi, {L"one", L"two", L""});
    f.reopen();
    const std::vector<unsigned int> expected = {tag_unicode, tag_long, tag_string8, tag_boolean,
                                                tag_time,    tag_object, tag_binary, tag_multi};
    std::vector<unsigned int> sorted = expected;
    // get_prop_list() returns tags in ascending order, not in the order of writing.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(f.bag->get_prop_list(), sorted) << v.name;
    EXPECT_EQ(f.bag->get_value_4(tag_long), 0xDEADBEEFu);
    EXPECT_EQ(f.bag->get_value_1(tag_boolean), 1u);
    // The eight bytes of filetime read as one little-endian number: the last byte, 0x01, becomes
    // the highest.
    EXPECT_EQ(f.bag->get_value_8(tag_time), 0x01CB13D0D8B42100ull);
    EXPECT_EQ(f.bag->get_value_variable(tag_object), object);
    EXPECT_EQ(f.bag->read_prop<std::wstring>(tag_unicode), L"Subject \U0001F600");
    EXPECT_EQ(f.bag->get_value_variable(tag_binary), ltp_test::pattern(5000, 9));
    // Three strings take a 4-byte count and 3 * 4 bytes of offsets; "one" and "two" add 6 bytes
    // each and the empty string none, 28 in all.
    EXPECT_EQ(f.bag->size(tag_multi), 4u + 12u + 12u);
    // PT_LONG 4 + PT_BOOLEAN 1 + the string values + PT_SYSTIME 8.
    EXPECT_EQ(f.bag->estimate_size(), 4u + 1u + f.bag->size(tag_unicode) + 2u + 8u);
  }
}

TEST(property_bag, estimate_size_counts_fixed_and_text_values) {
  bag_fixture f("pc_estimate", ltp_test::unicode);
  f.put_inline(tag_long, 5);
  f.put_inline(tag_boolean, 0);
  f.bag->write_prop_wstring(tag_unicode, L"abcde");
  f.bag->write_prop_bytes(tag_binary, ltp_test::pattern(100, 1));
  // 4 for the long, 1 for the boolean and 10 for five UTF-16 units; the 100 binary bytes are not
  // counted.
  EXPECT_EQ(f.bag->estimate_size(), 15u);
}

TEST(property_bag, stream_reads_heap_and_subnode_values) {
  bag_fixture f("pc_stream", ltp_test::unicode);
  f.bag->write_prop_bytes(tag_binary, ltp_test::pattern(9000, 4));
  f.bag->write_prop_bytes(0x67050102, ltp_test::pattern(30, 5));
  for (unsigned int tag : {tag_binary, 0x67050102u}) {
    hnid_stream_device s = f.bag->open_prop_stream(tag);
    bytes read;
    char buffer[1000];
    // The 9000-byte value needs several reads of the 1000-byte buffer, so the stream must keep its
    // position between calls. A count of zero or less ends the loop.
    for (std::streamsize n; (n = s.read(buffer, sizeof buffer)) > 0;) read.insert(read.end(), buffer, buffer + n);
    EXPECT_EQ(read, f.bag->get_value_variable(tag));
  }
}

// Random writes of values of every size class, rewritten longer and shorter,
// against a model, in both variants.
TEST(property_bag, random_writes_match_the_model_after_reopen) {
  for (const variant& v : ltp_test::both_variants) {
    bag_fixture f("pc_model", v);
    std::mt19937 random(v.format == pst_format_ansi ? 21 : 22);
    std::map<unsigned int, bytes> model;
    // Up to 2 bytes are added to these sizes, so 3579 also yields 3580 and 3581, on the other side
    // of the heap limit. With 300 writes over 60 ids, a property is rewritten about five times on
    // average, often crossing between the size classes.
    const std::size_t sizes[] = {0, 1, 8, 100, 3000, 3579, 3580, 8176, 8177, 12000};
    for (unsigned int step = 0; step < 300; ++step) {
      const unsigned int tag = make_prop_tag(static_cast<unsigned short>(0x6700 + random() % 60), prop_type_binary);
      const bytes value = ltp_test::pattern(sizes[random() % 10] + random() % 3, step);
      f.bag->write_prop_bytes(tag, value);
      model[tag] = value;
    }
    f.reopen();
    std::vector<unsigned int> tags;
    for (const auto& entry : model) {
      tags.push_back(entry.first);
      ASSERT_EQ(f.bag->get_value_variable(entry.first), entry.second) << v.name << std::hex << entry.first;
    }
    // std::map iterates in ascending key order, which is the order get_prop_list() has to produce.
    EXPECT_EQ(f.bag->get_prop_list(), tags);
  }
}
