/*
 * Tests the table context: its columns, rows, cells, row index and stored layout. Most tests drive
 * a table_fixture, which applies an operation to the table and to a plain in-memory model, then
 * compares the two with expect_matches_model(), usually after reopen() has saved, committed and
 * loaded the file again. Other tests parse the stored header through read_info() to check offsets
 * and where the row matrix lives. Row numbers are positions and shift on deletion, while row ids
 * are stable keys found through the index.
 */
#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pst/ltp/bth_header.h"
#include "pst/ltp/heap.h"
#include "pst/ltp/node_data.h"
#include "pst/ltp/property_types.h"
#include "pst/ltp/table.h"
#include "pst/ltp/table_row.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/little_endian.h"
#include "tests/pst/ltp/ltp_test_db.h"
#include "tests/support/test_paths.h"

using namespace pstlib;
using ltp_test::variant;

namespace {

typedef std::vector<unsigned char> bytes;

// What a table should hold: per row its id and its set cells (fixed values
// as numbers, variable ones as bytes).
struct model_row {
  unsigned int id;
  std::map<unsigned int, unsigned long long> fixed;
  std::map<unsigned int, bytes> variable;
};

// A variable cell holds a four-byte reference, so its width equals that of PT_LONG, and the type
// has to tell them apart. This works because PT_LONG is the one fixed type of four bytes that
// these tests give to columns; another such type would have to be excluded here as well.
bool is_variable(unsigned int tag) { return table_cell_width(prop_type_of(tag)) == 4 && prop_type_of(tag) != prop_type_long; }

// Pairs a table with the model of its expected content. Changes made through the fixture's methods
// keep both in step; a test that calls t directly must adjust the model itself or avoid comparing
// against it.
struct table_fixture {
  table_fixture(const std::string& test, const variant& v) : v(v) {
    path = ltp_test::new_pst(test_support::OutputDir("ltp/" + test + "_" + v.name), test, v);
    db = ltp_test::open_pst(path, v);
    node n = ltp_test::new_node(db);
    nid = n->get_id();
    t = create_table_context(n);
    // add_row() on the table refuses to work without the row id and row version columns, so they
    // are added before a test can add rows. Going through the fixture also records them in the
    // model.
    add_column(tag_ltp_row_id);
    add_column(tag_ltp_row_ver);
  }

  void add_column(unsigned int tag) {
    t->add_column(tag);
    columns.push_back(tag);
  }
  // A new row has two cells from the start: its id and a version of 0. The model appends the row,
  // so its position agrees with the returned number as long as the table appends too.
  unsigned int add_row(unsigned int id) {
    const unsigned int row = t->add_row(id);
    model_row r;
    r.id = id;
    r.fixed[tag_ltp_row_id] = id;
    r.fixed[tag_ltp_row_ver] = 0;
    rows.push_back(r);
    return row;
  }
  void set(unsigned int row, unsigned int tag, unsigned long long value) {
    t->set_cell_value(row, tag, value);
    const unsigned int width = table_cell_width(prop_type_of(tag));
    // The model keeps just the bytes that fit in the cell: 0x12345 in a two-byte column is
    // expected back as 0x2345. Width 8 is handled apart because shifting a 64-bit value by 64 is
    // undefined.
    rows[row].fixed[tag] = width == 8 ? value : value & ((1ull << (8 * width)) - 1);
  }
  void set_bytes(unsigned int row, unsigned int tag, const bytes& value) {
    t->set_cell_bytes(row, tag, value);
    // Writing an empty value leaves the cell as it was, so the model must not record it.
    if (!value.empty()) rows[row].variable[tag] = value;
  }
  // Later rows move down by one in both the table and the model, so a row number taken before this
  // call may name a different row afterwards.
  void delete_row(unsigned int row) {
    t->delete_row(row);
    rows.erase(rows.begin() + row);
  }

  // save() must precede the commit so that the table's pending state is part of it. The table and
  // context are then released before the path is opened again, which makes the following reads
  // come from the file.
  void reopen() {
    t->save();
    db->commit(true);
    t.reset();
    db.reset();
    db = ltp_test::open_pst(path, v);
    t = open_table(db->lookup_node(nid));
  }

  // Checks the row index in both directions, from number to id and from id to number, and asks
  // about every column of every row, so a cell that exists but should not is caught as well. The
  // raw number in a variable cell is a reference that the model cannot predict, so such cells are
  // compared by content.
  void expect_matches_model() const {
    std::vector<unsigned int> sorted = columns;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(t->get_columns(), sorted);
    ASSERT_EQ(t->size(), rows.size());
    for (unsigned int r = 0; r < rows.size(); ++r) {
      const model_row& m = rows[r];
      ASSERT_EQ(t->get_row_id(r), m.id) << r;
      ASSERT_EQ(t->lookup_row(m.id), r) << r;
      for (unsigned int tag : columns) {
        const bool fixed = m.fixed.count(tag) != 0, variable = m.variable.count(tag) != 0;
        ASSERT_EQ(t->cell_exists(r, tag), fixed || variable) << "row " << r << " tag " << std::hex << tag;
        if (fixed) {
          ASSERT_EQ(t->get_cell_value(r, tag), m.fixed.at(tag)) << "row " << r << std::hex << " tag " << tag;
        }
        if (variable) {
          ASSERT_EQ(t->read_cell(r, tag), m.variable.at(tag)) << "row " << r << std::hex << " tag " << tag;
        }
      }
    }
  }

  // TCINFO as stored: the four rgib ends, hnidRows and the descriptors.
  struct info {
    unsigned int rgib[4];
    unsigned int rows_hnid;
    std::map<unsigned int, disk::column_description> columns;
  };
  // Parses TCINFO from the heap without going through the table's own reader. Sharing the node
  // lets it see changes that have not been saved, so tests can call it right after add_column().
  // The fixed part takes 22 bytes, with the column count in byte 1; 8-byte descriptors follow, so
  // the second one starts at 30.
  info read_info() const {
    heap_impl heap(t->get_node(), share_node);
    const bytes raw = heap.read(heap.get_root_id());
    info i;
    for (int g = 0; g < 4; ++g) i.rgib[g] = read_le<unsigned short>(&raw[2 + 2 * g]);
    i.rows_hnid = read_le<unsigned int>(&raw[14]);
    for (unsigned int c = 0; c < raw[1]; ++c) {
      disk::column_description d;
      d.tag = read_le<unsigned int>(&raw[22 + 8 * c]);
      d.offset = read_le<unsigned short>(&raw[26 + 8 * c]);
      d.size = raw[28 + 8 * c];
      d.bit = raw[29 + 8 * c];
      i.columns[d.tag] = d;
    }
    return i;
  }
  // Valid only while the row matrix is in a subnode: with a heap id or 0 in hnidRows there is no
  // subnode to look up.
  std::size_t rows_subnode_size() const {
    const unsigned int hnid = read_info().rows_hnid;
    return node_data_size(t->get_node()->lookup_subnode(hnid));
  }

  variant v;
  std::string path;
  unsigned int nid = 0;
  boost::shared_ptr<db_context> db;
  table_ptr t;
  std::vector<unsigned int> columns;
  std::vector<model_row> rows;
};

unsigned int tag_of(unsigned int k, unsigned short type) { return make_prop_tag(static_cast<unsigned short>(0x6700 + k), type); }

}  // namespace

TEST(table, new_table_has_no_rows_until_the_first_add_row) {
  for (const variant& v : ltp_test::both_variants) {
    table_fixture f("tc_new", v);
    EXPECT_EQ(f.t->size(), 0u);
    EXPECT_EQ(f.read_info().rows_hnid, 0u);
    f.add_row(0x100);
    EXPECT_EQ(f.t->size(), 1u);
    const unsigned int hnid = f.read_info().rows_hnid;
    // A single short row fits in a heap item, so the matrix starts there and not in a subnode.
    EXPECT_TRUE(hnid != 0 && disk::hnid_is_hid(hnid));
    f.reopen();
    f.expect_matches_model();
  }
}

TEST(table, open_refuses_the_gust_table) {
  table_fixture f("tc_gust", ltp_test::unicode);
  try {
    // The node is given nothing but its id, so the refusal has to rest on the id and not on table
    // content.
    open_table(f.db->create_node(0x730));
    ADD_FAILURE();
  } catch (const not_implemented& e) {
    EXPECT_STREQ(e.what(), "gust table");
  }
}

TEST(table, errors_name_the_missing_row_or_tag) {
  table_fixture f("tc_errors", ltp_test::unicode);
  f.add_column(0x0037001F);
  f.add_row(0x20);
  const unsigned int absent = 0x0E070003;
  EXPECT_THROW(f.t->lookup_row(0x40), key_not_found<unsigned int>);
  EXPECT_THROW(f.t->get_column_type(absent), key_not_found<unsigned int>);
  EXPECT_FALSE(f.t->cell_exists(0, absent));
  EXPECT_FALSE(f.t->has_column(absent));
  EXPECT_THROW(f.t->delete_cell_value(0, absent), key_not_found<unsigned int>);
  EXPECT_THROW(f.t->set_cell_bytes(0, absent, {1}), key_not_found<unsigned int>);
  try {
    // Writing a number to a missing column gives std::invalid_argument, whereas writing bytes or
    // deleting a cell gives key_not_found. Callers that catch these must tell the two apart.
    f.t->set_cell_value(0, absent, 1);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "invalid prop_tag");
  }
  // With one row in the table, 1 is the first number past the end and 100 is far beyond it.
  for (unsigned int row : {1u, 100u}) {
    try {
      f.t->get_row_id(row);
      ADD_FAILURE();
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "row >= size()");
    }
    EXPECT_THROW(f.t->set_cell_value(row, tag_ltp_row_ver, 1), std::out_of_range);
    EXPECT_THROW(f.t->delete_row(row), std::out_of_range);
  }
  EXPECT_THROW(f.t->add_column(0x0037001F), duplicate_key<unsigned int>);
  try {
    f.t->add_column(0x67000001);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "invalid type");
  }
  try {
    f.t->add_row(0x20);
    ADD_FAILURE();
  } catch (const duplicate_key<unsigned int>& e) {
    EXPECT_EQ(e.which(), 0x20u);
  }
  EXPECT_EQ(f.t->size(), 1u) << "a duplicate id leaves the table unchanged";
}

// Cells are read from rows held in memory: a stored descriptor that reaches
// past the row, or a bit past the CEB, is refused when the table is opened.
TEST(table, descriptors_beyond_the_row_are_refused) {
  const struct {
    const char* name;
    std::size_t field;  // offset within the first TCOLDESC
    unsigned char value;
  } cases[] = {{"ibData", 5, 0x40}, {"cbData", 6, 0x40}, {"iBit", 7, 0x40}};
  // With the two row-id columns a row is 4 + 4 + 1 = 9 bytes. Setting the high byte of ibData to
  // 0x40 puts the cell at 0x4000 or beyond, a cbData of 0x40 makes it 64 bytes wide, and bit 64
  // lies far outside a CEB of one byte. Each change alone must cause the refusal.
  for (const auto& c : cases) {
    table_fixture f(std::string("tc_corrupt_") + c.name, ltp_test::unicode);
    f.add_row(0x20);
    heap_impl heap(f.t->get_node(), share_node);
    // This patches the stored header through the shared node. The table already open keeps running
    // on what it loaded, so the check is made by opening the same node a second time.
    heap.write({c.value}, heap.get_root_id(), disk::tcinfo_fixed_size + c.field);
    EXPECT_THROW(open_table(f.t->get_node()), database_corrupt) << c.name;
  }
}

TEST(table, a_cell_exists_only_while_its_bit_is_set) {
  table_fixture f("tc_ceb", ltp_test::unicode);
  const unsigned int flags = 0x0E070003;
  f.add_column(flags);
  f.add_row(0x20);
  EXPECT_FALSE(f.t->cell_exists(0, flags));
  f.set(0, flags, 0x1234);
  EXPECT_EQ(f.t->get_cell_value(0, flags), 0x1234u);
  f.t->delete_cell_value(0, flags);
  EXPECT_THROW(f.t->get_cell_value(0, flags), key_not_found<unsigned int>) << "the bytes stay, the bit rules";
}

TEST(table, variable_cells_by_size_and_type) {
  for (const variant& v : ltp_test::both_variants) {
    table_fixture f("tc_cells", v);
    const unsigned int binary = tag_of(1, prop_type_binary), string8 = tag_of(2, prop_type_string8);
    f.add_column(binary);
    f.add_column(string8);
    for (unsigned int id = 1; id <= 3; ++id) f.add_row(id << 5);
    f.set_bytes(0, binary, ltp_test::pattern(3579, 1));
    EXPECT_TRUE(disk::hnid_is_hid(static_cast<unsigned int>(f.t->get_cell_value(0, binary))));
    // The limit is the same as for a property bag: 3579 bytes stay in the heap and 3580 go to a
    // subnode.
    f.set_bytes(1, binary, ltp_test::pattern(3580, 2));
    EXPECT_EQ(get_nid_type(static_cast<unsigned int>(f.t->get_cell_value(1, binary))), nid_type_ltp);
    f.set_bytes(2, binary, ltp_test::pattern(20000, 3));
    f.set_bytes(2, binary, {});  // leaves the value and its bit
    // For a PT_STRING8 column the bytes passed in are UTF-16LE and are narrowed before storing.
    // What is read back differs from what was written, so the model is set by hand instead of
    // through set_bytes().
    f.t->set_cell_bytes(0, string8, {0x61, 0, 0x62, 0, 0x63, 0});
    f.rows[0].variable[string8] = {0x61, 0x62, 0x63};
    f.reopen();
    f.expect_matches_model();
    const_table_row row(0, f.t);
    EXPECT_EQ(row.read_prop<std::wstring>(string8), L"abc");
    EXPECT_EQ(row.get_prop_list(), std::vector<unsigned int>({binary, string8, tag_ltp_row_id, tag_ltp_row_ver}));
    EXPECT_EQ(row.size(binary), 3579u);
  }
}

// Each cell goes at the end of its width group; the groups after it and the
// CEB move up by its width.
TEST(table, column_offsets_follow_the_width_groups) {
  table_fixture f("tc_offsets", ltp_test::unicode);
  const unsigned int short1 = tag_of(1, prop_type_short), flag = tag_of(2, prop_type_boolean);
  const unsigned int short2 = tag_of(3, prop_type_short), big = tag_of(4, prop_type_systime);
  f.add_column(short1);
  f.add_column(flag);
  f.add_row(0x20);
  f.set(0, short1, 7);
  f.set(0, flag, 1);
  f.add_column(short2);
  table_fixture::info i = f.read_info();
  // The two row-id cells take bytes 0 to 7, so the first short is at 8. The second short ends its
  // group at 10 and pushes the boolean from 10 to 12; the one-byte group then ends at 13, and one
  // CEB byte for five columns makes the row 14 bytes long.
  EXPECT_EQ(i.columns[short1].offset, 8u);
  EXPECT_EQ(i.columns[short2].offset, 10u);
  EXPECT_EQ(i.columns[flag].offset, 12u);
  EXPECT_EQ(i.rgib[disk::tci_2b], 12u);
  EXPECT_EQ(i.rgib[disk::tci_1b], 13u);
  EXPECT_EQ(i.rgib[disk::tci_bm], 14u);
  f.add_column(big);
  i = f.read_info();
  // Eight-byte cells share the first group with the four-byte ones, so the new cell takes offset 8
  // and everything after it moves up by 8.
  EXPECT_EQ(i.columns[big].offset, 8u);
  EXPECT_EQ(i.columns[short1].offset, 16u);
  EXPECT_EQ(i.columns[flag].offset, 20u);
  // Bits follow the order of adding, not the offset: five columns came before this one, so it gets
  // bit 5 although its cell lies ahead of the shorts.
  EXPECT_EQ(i.columns[big].bit, 5u);
  f.reopen();
  f.expect_matches_model();
}

// Readers find the row index's BTHHEADER at HID 0x20 and TCINFO at 0x40, as
// in every table Outlook writes; columns and rows added later keep both there.
TEST(table, new_table_keeps_the_row_index_header_before_tcinfo) {
  for (const variant& v : ltp_test::both_variants) {
    table_fixture f("tc_heap_order", v);
    // With the two row-id columns there are 42 descriptors, so TCINFO grows to 22 + 42 * 8 = 358
    // bytes. It must do so under its old heap id.
    for (unsigned int k = 1; k <= 40; ++k) f.add_column(tag_of(k, k % 3 ? prop_type_long : prop_type_binary));
    for (unsigned int id = 1; id <= 300; ++id) f.add_row(id << 5);
    f.reopen();
    heap_impl heap(f.t->get_node(), share_node);
    // A heap id carries the item's index above its five low bits, so 0x20 is the first item
    // allocated and 0x40 the second.
    EXPECT_EQ(heap.get_root_id(), 0x40u) << v.name;
    const bytes info = heap.read(heap.get_root_id());
    EXPECT_EQ(read_le<unsigned int>(&info[disk::tcinfo_row_index_offset]), 0x20u) << v.name;
    f.expect_matches_model();
  }
}

// Tables of the other valid order (TCINFO first), as earlier versions wrote
// them, still open and grow.
TEST(table, table_with_tcinfo_before_the_row_index_header_opens_and_grows) {
  for (const variant& v : ltp_test::both_variants) {
    table_fixture f("tc_old_order", v);
    node n = ltp_test::new_node(f.db);
    const unsigned int nid = n->get_id();
    {
      const heap_ptr heap = heap_impl::create(n, disk::heap_client_table_context);
      // The order of these two allocations is the point of the test: the first item gets id 0x20
      // and the second 0x40, so TCINFO ends up ahead of the index header.
      const heap_id info_id = heap->allocate(disk::tcinfo_fixed_size);
      const heap_id index_id = heap->allocate(disk::bth_header_size);
      disk::bth_header index;
      index.key_size = disk::table_row_index_key_size;
      // The index data is a row number, four bytes wide in Unicode files and two in ANSI ones.
      index.entry_size = static_cast<unsigned char>(v.format == pst_format_unicode ? 4 : 2);
      disk::write_bth_header(*heap, index_id, index);
      // The zero bytes describe a table with no columns, no rows and a row length of 0; the
      // signature and the index reference are the only fields that need a value.
      bytes info(disk::tcinfo_fixed_size, 0);
      info[0] = disk::table_signature;
      write_le<unsigned int>(&info[disk::tcinfo_row_index_offset], index_id);
      heap->write(info, info_id, 0);
      heap->set_root_id(info_id);
    }
    f.t = open_table(n);
    // The fixture now has to follow the new node: reopen() looks it up by nid, and the model still
    // describes the table made in the constructor, so both lists start again from nothing.
    f.nid = nid;
    f.columns.clear();
    f.rows.clear();
    f.add_column(tag_ltp_row_id);
    f.add_column(tag_ltp_row_ver);
    f.add_column(tag_of(1, prop_type_binary));
    for (unsigned int id = 1; id <= 200; ++id) {
      const unsigned int row = f.add_row(id << 5);
      f.set_bytes(row, tag_of(1, prop_type_binary), ltp_test::pattern(id, id));
    }
    f.reopen();
    EXPECT_EQ(heap_impl(f.t->get_node(), share_node).get_root_id(), 0x20u) << v.name;
    f.expect_matches_model();
  }
}

// Columns added to a table without columns, narrow ones first, still get
// separate cells: each at the end of its own width group.
TEST(table, first_columns_of_an_empty_table_do_not_overlap) {
  table_fixture f("tc_first_columns", ltp_test::unicode);
  const table_ptr t = create_table_context(ltp_test::new_node(f.db));
  const unsigned int flag = tag_of(1, prop_type_boolean), small = tag_of(2, prop_type_short);
  const unsigned int value = tag_of(3, prop_type_long);
  t->add_column(flag);
  t->add_column(small);
  t->add_column(value);
  // The fixture is pointed at this table just so that read_info() can parse it. Its model still
  // lists the columns of the first table, so the two must not be compared.
  f.t = t;
  table_fixture::info i = f.read_info();
  // The boolean starts at 0, moves to 2 when the short goes in before it, and to 6 when the long
  // takes offset 0. The row ends up as 4 + 2 + 1 bytes of cells and one CEB byte.
  EXPECT_EQ(i.columns[value].offset, 0u);
  EXPECT_EQ(i.columns[small].offset, 4u);
  EXPECT_EQ(i.columns[flag].offset, 6u);
  EXPECT_EQ(i.rgib[disk::tci_4b], 4u);
  EXPECT_EQ(i.rgib[disk::tci_2b], 6u);
  EXPECT_EQ(i.rgib[disk::tci_1b], 7u);
  EXPECT_EQ(i.rgib[disk::tci_bm], 8u);
}

// add_row needs both row-id columns and checks for them before it changes anything.
TEST(table, add_row_without_the_row_version_column_changes_nothing) {
  table_fixture f("tc_no_version", ltp_test::unicode);
  table_ptr t = create_table_context(ltp_test::new_node(f.db));
  t->add_column(tag_ltp_row_id);
  EXPECT_THROW(t->add_row(0x20), std::invalid_argument);
  // A failed add_row() must leave neither a row in the matrix nor an id in the index.
  EXPECT_EQ(t->size(), 0u);
  EXPECT_THROW(t->lookup_row(0x20), key_not_found<unsigned int>);
}

TEST(table, the_ninth_column_grows_the_ceb_and_every_row) {
  for (const variant& v : ltp_test::both_variants) {
    table_fixture f("tc_ninth", v);
    for (unsigned int k = 1; k <= 6; ++k) f.add_column(tag_of(k, prop_type_long));
    for (unsigned int id = 1; id <= 50; ++id) {
      f.add_row(id << 5);
      f.set(id - 1, tag_of(id % 6 + 1, prop_type_long), id * 3);
    }
    // Eight columns of four bytes, counting the two row-id ones, fill one CEB byte: 33 bytes per
    // row. A ninth column needs a second CEB byte, so the row grows by 5 bytes to 38, and the 50
    // existing rows must be laid out anew with their set bits intact.
    ASSERT_EQ(f.read_info().rgib[disk::tci_bm], 8u * 4 + 1);
    f.add_column(tag_of(9, prop_type_long));
    EXPECT_EQ(f.read_info().rgib[disk::tci_bm], 9u * 4 + 2);
    f.set(10, tag_of(9, prop_type_long), 99);
    f.reopen();
    f.expect_matches_model();
  }
}

// Rows per block by row size: 100 bytes give 81 in both variants, 409 bytes
// 20 (ANSI) or 19 (Unicode), 818 bytes 10 or 9; a row never straddles blocks.
TEST(table, rows_are_packed_in_whole_rows_per_block) {
  const struct {
    unsigned int eight_byte, two_byte, one_byte;
    std::size_t row_size, ansi_per_block, unicode_per_block;
  } cases[] = {{11, 0, 2, 100, 81, 81}, {49, 0, 2, 409, 20, 19}, {99, 2, 1, 818, 10, 9}};
  // For the first case the cells take 11 * 8 + 2 * 4 + 2 = 98 bytes, and 15 columns need 2 CEB
  // bytes, which gives 100. The row-id columns are part of each sum.
  for (const auto& c : cases) {
    for (const variant& v : ltp_test::both_variants) {
      table_fixture f("tc_blocks_" + std::to_string(c.row_size), v);
      unsigned int k = 0;
      for (unsigned int i = 0; i < c.eight_byte; ++i) f.add_column(tag_of(++k, prop_type_longlong));
      for (unsigned int i = 0; i < c.two_byte; ++i) f.add_column(tag_of(++k, prop_type_short));
      for (unsigned int i = 0; i < c.one_byte; ++i) f.add_column(tag_of(++k, prop_type_boolean));
      ASSERT_EQ(f.read_info().rgib[disk::tci_bm], c.row_size);
      const std::size_t per_block = v.format == pst_format_ansi ? c.ansi_per_block : c.unicode_per_block;
      // The loop runs once more than two blocks can hold, so a third block starts with a single
      // row.
      for (unsigned int r = 0; r <= 2 * per_block; ++r) {
        f.add_row((r + 1) << 5);
        f.set(r, tag_of(1, prop_type_longlong), 0x0102030405060708ull + r);
      }
      f.reopen();
      // The two full blocks count with their whole capacity, including the unused tail where no
      // further row fits, and the last block has just its one row.
      EXPECT_EQ(f.rows_subnode_size(), 2 * v.page_capacity + c.row_size) << v.name << " " << c.row_size;
      f.expect_matches_model();
    }
  }
}

// A column added to a table with rows keeps the matrix where it now is: in
// the heap, moved to a subnode by the wider rows, or in row blocks laid out
// for the new row size.
TEST(table, add_column_to_a_table_with_rows) {
  const struct {
    const char* name;
    unsigned int rows;
  } cases[] = {{"heap", 20}, {"to_subnode", 250}, {"subnode", 1000}};
  // Rows start at 13 bytes. Twenty of them stay in the heap even at the final 41 bytes each. 250
  // rows take 3250 bytes at first and 4250 after the first added long, which is past the 3579-byte
  // heap limit, so that step moves them out. 1000 rows take 13000 bytes and are in a subnode from
  // before the first change.
  for (const auto& c : cases) {
    for (const variant& v : ltp_test::both_variants) {
      table_fixture f(std::string("tc_add_column_") + c.name, v);
      f.add_column(tag_of(1, prop_type_unicode));
      for (unsigned int r = 0; r < c.rows; ++r) {
        f.add_row((r + 1) << 5);
        if (r % 3 == 0) f.set_bytes(r, tag_of(1, prop_type_unicode), ltp_test::pattern(r % 50 + 2, r));
      }
      for (unsigned int k = 2; k <= 6; ++k) {
        f.add_column(tag_of(k, k % 2 ? prop_type_systime : prop_type_long));
        // Writing to the last row after each new column checks the far end of the matrix, where an
        // error in the new row size would show most.
        f.set(c.rows - 1, tag_of(k, k % 2 ? prop_type_systime : prop_type_long), k);
      }
      f.expect_matches_model();
      f.reopen();
      f.expect_matches_model();
    }
  }
}

// Deleted rows and their ids never come back after a reopen.
TEST(table, delete_row_in_heap_and_subnode_matrices) {
  for (unsigned int count : {30u, 900u}) {
    for (const variant& v : ltp_test::both_variants) {
      table_fixture f("tc_delete_" + std::to_string(count), v);
      f.add_column(tag_of(1, prop_type_long));
      for (unsigned int r = 0; r < count; ++r) {
        f.add_row((r + 1) << 5);
        f.set(r, tag_of(1, prop_type_long), r);
      }
      std::vector<unsigned int> removed;
      // Each deletion shifts the rows behind it, so after two of them count - 3 is the number of
      // the last remaining row: the loop removes the first, a middle and the last row.
      for (unsigned int row : {0u, count / 2, count - 3}) {
        // The id must be noted before delete_row(), which drops the row from the model.
        removed.push_back(f.rows[row].id);
        f.delete_row(row);
      }
      if (count > 500)
        for (unsigned int i = 0; i < 447; ++i) {  // empties the row index's first leaf
          removed.push_back(f.rows[0].id);
          f.delete_row(0);
        }
      f.expect_matches_model();
      f.reopen();
      f.expect_matches_model();
      for (unsigned int id : removed) EXPECT_THROW(f.t->lookup_row(id), key_not_found<unsigned int>);
    }
  }
}

TEST(table, rows_read_as_property_objects_in_order) {
  table_fixture f("tc_rows", ltp_test::unicode);
  f.add_column(tag_of(1, prop_type_long));
  for (unsigned int r = 0; r < 5; ++r) f.add_row((r + 1) << 5);
  f.set(3, tag_of(1, prop_type_long), 42);
  unsigned int seen = 0;
  for (const_table_row_iter it = row_iterator_begin(*f.t); it != row_iterator_end(*f.t); ++it, ++seen) {
    const const_table_row row = *it;
    EXPECT_EQ(row.get_row_id(), (seen + 1) << 5);
    EXPECT_EQ(row.prop_exists(tag_of(1, prop_type_long)), seen == 3);
  }
  EXPECT_EQ(seen, 5u);
  // The first row had no value set, so it lists just its row id and row version.
  EXPECT_EQ((*row_iterator_begin(*f.t)).get_prop_list().size(), 2u);
  EXPECT_EQ(const_table_row(3, f.t).get_value_4(tag_of(1, prop_type_long)), 42u);
}

TEST(table, thousand_rows_of_ten_columns) {
  for (const variant& v : ltp_test::both_variants) {
    table_fixture f("tc_1000", v);
    const unsigned short types[] = {prop_type_unicode, prop_type_long, prop_type_systime, prop_type_boolean,
                                    prop_type_binary,  prop_type_short, prop_type_string8, prop_type_longlong};
    for (unsigned int k = 0; k < 8; ++k) f.add_column(tag_of(k + 1, types[k]));
    for (unsigned int r = 0; r < 1000; ++r) {
      f.add_row((r + 1) << 5);
      for (unsigned int k = 0; k < 8; ++k) {
        const unsigned int tag = tag_of(k + 1, types[k]);
        // A quarter of the cells stay unset, shifted by one column from row to row, so the
        // existence bits differ between neighbouring rows.
        if ((r + k) % 4 == 0) continue;
        // Bytes written to a PT_STRING8 cell are narrowed from UTF-16, so a raw pattern would not
        // read back as written. The column stays empty and is expected to be absent in these rows.
        if (types[k] == prop_type_string8)
          continue;
        if (is_variable(tag))
          f.set_bytes(r, tag, ltp_test::pattern((r * 7 + k) % 300 + 2, r * 8 + k));
        else
          f.set(r, tag, 0x1122334455667788ull * (r + k));
      }
    }
    f.reopen();
    f.expect_matches_model();
  }
}

TEST(table, seventy_thousand_rows_unicode) {
  table_fixture f("tc_70000", ltp_test::unicode);
  f.add_column(tag_of(1, prop_type_long));
  // 70000 rows go past 65536, so the index must hold row numbers that do not fit in 16 bits.
  for (unsigned int r = 0; r < 70000; ++r) {
    f.add_row((r + 1) << 5);
    if (r % 1000 == 0) f.set(r, tag_of(1, prop_type_long), r);
  }
  f.reopen();
  f.expect_matches_model();
}

// An ANSI row index keeps 16-bit row numbers: row 65536 cannot be named.
TEST(table, ansi_table_refuses_row_65536) {
  table_fixture f("tc_ansi_limit", ltp_test::ansi);
  // Calls the table directly, without filling the model, because the test checks only the size and
  // the index. These rows get the numbers 0 to 65535, the full range of 16 bits.
  for (unsigned int r = 0; r < 65536; ++r) f.t->add_row((r + 1) << 5);
  EXPECT_THROW(f.t->add_row(65537u << 5), std::length_error);
  // The refused row must leave the size unchanged and the last row still reachable through the
  // index.
  EXPECT_EQ(f.t->size(), 65536u);
  EXPECT_EQ(f.t->lookup_row(65536u << 5), 65535u);
}

TEST(table, random_operations_match_the_model_after_reopen) {
  for (const variant& v : ltp_test::both_variants) {
    table_fixture f("tc_model", v);
    std::mt19937 random(v.format == pst_format_ansi ? 31 : 32);
    unsigned int next_id = 1, next_column = 1;
    for (int step = 0; step < 1500; ++step) {
      const int op = random() % 20;
      if (op < 6 || f.rows.empty()) {
        // Ids come from a counter that just goes up, so deleted ids are not reused and add_row()
        // does not meet a duplicate. Rows are also added whenever none are left, since the other
        // branches pick a row by a remainder of the row count.
        f.add_row(++next_id << 5);
      } else if (op < 8 && f.columns.size() < 40) {
        const unsigned short types[] = {prop_type_long, prop_type_boolean, prop_type_short, prop_type_systime,
                                        prop_type_binary, prop_type_unicode};
        f.add_column(tag_of(next_column++, types[random() % 6]));
      } else if (op < 9) {
        f.delete_row(random() % f.rows.size());
      } else {
        const unsigned int row = random() % f.rows.size();
        const unsigned int tag = f.columns[random() % f.columns.size()];
        // The row id cell is also the key in the index, so changing or deleting it would put the
        // two out of step; the row version has no such tie and takes part.
        if (tag == tag_ltp_row_id) continue;
        if (op < 11) {
          if (f.t->cell_exists(row, tag)) {
            f.t->delete_cell_value(row, tag);
            // The tag is in just one of the two maps, and erasing an absent key does nothing, so
            // no check of the type is needed.
            f.rows[row].fixed.erase(tag);
            f.rows[row].variable.erase(tag);
          }
        } else if (is_variable(tag)) {
          // One write in five uses 4000 bytes, which goes past the heap limit into a subnode; the
          // others are 1 to 100 bytes long.
          f.set_bytes(row, tag, ltp_test::pattern(random() % 5 == 0 ? 4000 : random() % 100 + 1, step));
        } else {
          f.set(row, tag, (static_cast<unsigned long long>(random()) << 32) | random());
        }
      }
    }
    // Comparing before the reopen as well separates errors in the live table from errors in saving
    // and loading it.
    f.expect_matches_model();
    f.reopen();
    f.expect_matches_model();
  }
}
