/*
 * Reads and edits a table context: TCINFO on the heap describes the columns, a B-tree maps row ids
 * to row positions, and a matrix holds fixed-size rows. The matrix is either a heap item, mirrored
 * in m_rows, or a subnode cut into row blocks, and read_matrix and write_matrix hide which. Cells
 * are reached through row_position plus the column's offset, and a bit in the row's CEB tells
 * whether a cell is present. Edits to a heap matrix must be followed by store_heap_matrix, and by
 * write_tcinfo when its id may change. Nothing is saved to the database as a whole until save.
 */
#include "pst/ltp/table.h"

#include <algorithm>
#include <stdexcept>

#include "pst/ltp/node_data.h"
#include "pst/ltp/property_types.h"
#include "pst/ndb/db_context.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/header.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/little_endian.h"
#include "pst/util/charset_conversions.h"

namespace pstlib {

namespace {

// A node that is not opened as a table context.
const unsigned int gust_table_nid = 0x730;

// Bytes per row block, picked by the table's Format argument. The general template has no body, so
// a Format other than the two below does not compile.
template <typename Format>
struct row_block_size;
template <>
struct row_block_size<unsigned int> {
  static const std::size_t value = disk::table_row_block_size_ansi;
};
template <>
struct row_block_size<unsigned long long> {
  static const std::size_t value = disk::table_row_block_size_unicode;
};

// Stores the low width bytes, lowest first, and drops the rest: 0x1234 with width 2 gives 34 12,
// with width 1 just 34.
void write_width(unsigned char* out, unsigned long long value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

unsigned long long read_width(const unsigned char* in, std::size_t width) {
  unsigned long long value = 0;
  for (std::size_t i = width; i > 0; --i) value = (value << 8) | in[i - 1];
  return value;
}

}  // namespace

// Gives the bytes a cell takes in the row, not the length of the value. Strings, binaries, GUIDs
// and multi-valued types take 4 because the cell holds the HNID of the data; an 8-byte number or
// time, in contrast to a property context, sits in the row itself.
unsigned char table_cell_width(unsigned short type) {
  switch (type) {
    case prop_type_boolean:
      return 1;
    case prop_type_short:
      return 2;
    case prop_type_long:
    case prop_type_float:
    case prop_type_error:
    case prop_type_object:
    case prop_type_string8:
    case prop_type_unicode:
    case prop_type_guid:
    case prop_type_binary:
    case 0x1002:
    case 0x1003:
    case 0x1004:
    case 0x1005:
    case 0x1006:
    case 0x1007:
    case 0x1014:
    case prop_type_mv_string8:
    case prop_type_mv_unicode:
    case 0x1040:
    case 0x1048:
    case 0x1102:
      return 4;
    case prop_type_double:
    case prop_type_currency:
    case prop_type_apptime:
    case prop_type_longlong:
    case prop_type_systime:
      return 8;
    default:
      throw std::invalid_argument("invalid type");
  }
}

// Loads the whole table description and rejects one that does not fit before any row is read. The
// later cell code relies on these checks and does not repeat them.
template <typename IndexValue, typename Format>
basic_table<IndexValue, Format>::basic_table(const node& n)
    : m_heap(new heap_impl(n, disk::heap_client_table_context, share_node)) {
  m_tcinfo = m_heap->get_root_id();
  const bytes info = m_heap->read(m_tcinfo);
  // The fixed part must be complete before the signature and column count are read from it; the
  // count then gives the length needed for the descriptors.
  if (info.size() < disk::tcinfo_fixed_size) throw database_corrupt("TCINFO too short");
  if (info[0] != disk::table_signature)
    throw sig_mismatch("heap_sig_tc expected", 0, node_id(get_node()), info[0], disk::table_signature);
  const unsigned int column_count = info[disk::tcinfo_columns_offset];
  if (info.size() < disk::tcinfo_fixed_size + column_count * disk::tcoldesc_size)
    throw database_corrupt("TCINFO too short");
  // The four values are the row offsets where the cells of 4 and 8 bytes, the 2-byte cells, the
  // 1-byte cells and the CEB end. The last is therefore the length of a row.
  for (int g = 0; g < 4; ++g) m_rgib[g] = read_le<unsigned short>(&info[disk::tcinfo_rgib_offset + 2 * g]);
  m_row_index_header = read_le<unsigned int>(&info[disk::tcinfo_row_index_offset]);
  m_rows_hnid = read_le<unsigned int>(&info[disk::tcinfo_rows_offset]);
  m_deprecated_index = read_le<unsigned int>(&info[disk::tcinfo_deprecated_index_offset]);
  m_row_index = open_bth<unsigned int, IndexValue>(m_heap, m_row_index_header);

  // Group ends in the wrong order give a CEB size of 0 instead of a wrapped subtraction, and the
  // check below then rejects the first column.
  const std::size_t ceb_size = m_rgib[disk::tci_bm] > m_rgib[disk::tci_1b] ? m_rgib[disk::tci_bm] - m_rgib[disk::tci_1b] : 0;
  for (unsigned int c = 0; c < column_count; ++c) {
    const unsigned char* at = &info[disk::tcinfo_fixed_size + c * disk::tcoldesc_size];
    disk::column_description col;
    col.tag = read_le<unsigned int>(at);
    col.offset = read_le<unsigned short>(at + 4);
    col.size = at[6];
    col.bit = at[7];
    // Cells are read from rows in memory: a descriptor reaching past the row
    // or the CEB would read beyond them.
    if (col.offset + col.size > m_rgib[disk::tci_1b] || col.bit / 8u >= ceb_size)
      throw database_corrupt("column description beyond the row");
    // Keyed by the full tag, type included; if a tag occurs twice, the later descriptor replaces
    // the earlier.
    m_columns[col.tag] = col;
  }

  if (m_rows_hnid != 0 && !disk::hnid_is_hid(m_rows_hnid)) {
    // Later code divides by both numbers. A row longer than a block would give 0 rows per block,
    // so it is refused here.
    if (row_size() == 0 || rows_per_block() == 0) throw database_corrupt("row size does not fit a row block");
    m_rows_node = get_node()->lookup_subnode(m_rows_hnid);
  }
  else if (m_rows_hnid != 0)
    m_rows = m_heap->read(m_rows_hnid);
}

template <typename IndexValue, typename Format>
std::size_t basic_table<IndexValue, Format>::rows_per_block() const {
  // A row never crosses a block, so the division drops what is left at the block's end. If a block
  // has 8176 bytes and a row 100, 81 rows fit and 76 bytes stay unused.
  return row_size() == 0 ? 0 : row_block_size<Format>::value / row_size();
}

template <typename IndexValue, typename Format>
std::size_t basic_table<IndexValue, Format>::size() const {
  if (row_size() == 0) return 0;
  if (!m_rows_node) return m_rows.size() / row_size();
  const std::size_t data = node_data_size(*m_rows_node);
  if (data == 0) return 0;
  const std::size_t block = row_block_size<Format>::value;
  const std::size_t blocks = (data + block - 1) / block;
  // Every block before the last counts as full, and the last one counts the rows its bytes hold.
  // With 8176-byte blocks and 100-byte rows, 8376 bytes are 2 blocks: 81 rows plus 200 / 100 = 2,
  // so 83.
  return (blocks - 1) * rows_per_block() + (data - (blocks - 1) * block) / row_size();
}

template <typename IndexValue, typename Format>
std::size_t basic_table<IndexValue, Format>::row_position(unsigned int row) const {
  if (!m_rows_node) return static_cast<std::size_t>(row) * row_size();
  const std::size_t per_block = rows_per_block();
  // Steps over the unused end of each earlier block. In the same example row 82 is slot 1 of block
  // 1, at 8176 + 100 = 8276; a plain 82 * 100 would miss it.
  return (row / per_block) * row_block_size<Format>::value + (row % per_block) * row_size();
}

template <typename IndexValue, typename Format>
void basic_table<IndexValue, Format>::check_row(unsigned int row) const {
  if (row >= size()) throw std::out_of_range("row >= size()");
}

template <typename IndexValue, typename Format>
const disk::column_description& basic_table<IndexValue, Format>::column(unsigned int tag) const {
  const auto found = m_columns.find(tag);
  if (found == m_columns.end()) throw key_not_found<unsigned int>(tag);
  return found->second;
}

template <typename IndexValue, typename Format>
void basic_table<IndexValue, Format>::read_matrix(std::size_t position, unsigned char* destination,
                                                  std::size_t count) const {
  if (m_rows_node) {
    node_data_read(*m_rows_node, position, destination, count);
    return;
  }
  // The heap copy needs its own bounds test; for a subnode, node_data_read makes one and throws
  // std::out_of_range instead.
  if (position + count > m_rows.size()) throw database_corrupt("row beyond the row matrix");
  std::copy(m_rows.begin() + position, m_rows.begin() + position + count, destination);
}

template <typename IndexValue, typename Format>
void basic_table<IndexValue, Format>::write_matrix(std::size_t position, const unsigned char* source,
                                                   std::size_t count) {
  if (m_rows_node) {
    node_data_write(*m_rows_node, position, source, count);
    return;
  }
  // Changes just the copy in memory, without a bounds test: callers check the row first, and must
  // store the matrix afterwards for the heap to see the change.
  std::copy(source, source + count, m_rows.begin() + position);
}

template <typename IndexValue, typename Format>
unsigned long long basic_table<IndexValue, Format>::read_cell_raw(unsigned int row,
                                                                  const disk::column_description& col) const {
  // Holds the widest cell. The caller must have made sure that the column size is at most 8, as
  // get_cell_value does.
  unsigned char cell[8];
  read_matrix(row_position(row) + col.offset, cell, col.size);
  return read_width(cell, col.size);
}

template <typename IndexValue, typename Format>
bool basic_table<IndexValue, Format>::ceb_bit(unsigned int row, const disk::column_description& col) const {
  unsigned char byte;
  read_matrix(row_position(row) + m_rgib[disk::tci_1b] + col.bit / 8, &byte, 1);
  // Bits count from the top of each byte: column bit 10 is in CEB byte 1 under mask 0x80 >> 2 =
  // 0x20.
  return (byte & (0x80 >> (col.bit % 8))) != 0;
}

template <typename IndexValue, typename Format>
void basic_table<IndexValue, Format>::set_ceb_bit(unsigned int row, const disk::column_description& col, bool set) {
  const std::size_t position = row_position(row) + m_rgib[disk::tci_1b] + col.bit / 8;
  unsigned char byte;
  // The byte is read back first because it also holds the presence bits of up to seven other
  // columns.
  read_matrix(position, &byte, 1);
  const unsigned char mask = static_cast<unsigned char>(0x80 >> (col.bit % 8));
  byte = set ? static_cast<unsigned char>(byte | mask) : static_cast<unsigned char>(byte & ~mask);
  write_matrix(position, &byte, 1);
}

template <typename IndexValue, typename Format>
unsigned int basic_table<IndexValue, Format>::lookup_row(unsigned int row_id) const {
  return m_row_index->lookup(row_id);
}

template <typename IndexValue, typename Format>
bool basic_table<IndexValue, Format>::cell_exists(unsigned int row, unsigned int tag) const {
  const auto found = m_columns.find(tag);
  // An unknown column answers false before the row is tested, so a bad row number throws just for
  // a column the table has.
  if (found == m_columns.end()) return false;
  check_row(row);
  return ceb_bit(row, found->second);
}

template <typename IndexValue, typename Format>
unsigned long long basic_table<IndexValue, Format>::get_cell_value(unsigned int row, unsigned int tag) const {
  // The presence bit is the sole sign that a cell is set. The bytes of an absent cell can still
  // hold an old value, so they must not be read as one.
  if (!cell_exists(row, tag)) throw key_not_found<unsigned int>(tag);
  const disk::column_description& col = column(tag);
  if (col.size != 1 && col.size != 2 && col.size != 4 && col.size != 8)
    throw database_corrupt("get_cell_value: invalid cell size");
  return read_cell_raw(row, col);
}

template <typename IndexValue, typename Format>
unsigned int basic_table<IndexValue, Format>::cell_hnid(unsigned int row, unsigned int tag) const {
  return static_cast<unsigned int>(get_cell_value(row, tag));
}

template <typename IndexValue, typename Format>
std::vector<unsigned char> basic_table<IndexValue, Format>::read_cell(unsigned int row, unsigned int tag) const {
  // The column must be of a referenced type: the cell's number is taken as an HNID, and for a
  // PT_LONG column it would be the value itself.
  const unsigned int hnid = cell_hnid(row, tag);
  if (!disk::hnid_is_hid(hnid)) return node_data_read_all(get_node()->lookup_subnode(hnid));
  return m_heap->read(hnid);
}

template <typename IndexValue, typename Format>
hnid_stream_device basic_table<IndexValue, Format>::open_cell_stream(unsigned int row, unsigned int tag) const {
  const unsigned int hnid = cell_hnid(row, tag);
  if (!disk::hnid_is_hid(hnid)) return hnid_stream_device(get_node()->lookup_subnode(hnid));
  return hnid_stream_device(m_heap, hnid);
}

template <typename IndexValue, typename Format>
std::size_t basic_table<IndexValue, Format>::cell_size(unsigned int row, unsigned int tag) const {
  const unsigned int hnid = cell_hnid(row, tag);
  if (!disk::hnid_is_hid(hnid)) return node_data_size(get_node()->lookup_subnode(hnid));
  return m_heap->size(hnid);
}

template <typename IndexValue, typename Format>
std::vector<unsigned int> basic_table<IndexValue, Format>::get_columns() const {
  std::vector<unsigned int> tags;
  for (const auto& entry : m_columns) tags.push_back(entry.first);
  return tags;
}

template <typename IndexValue, typename Format>
unsigned short basic_table<IndexValue, Format>::get_column_type(unsigned int tag) const {
  // Called for its exception alone: the type is already in the tag, but an unknown column must
  // throw.
  column(tag);
  return prop_type_of(tag);
}

template <typename IndexValue, typename Format>
unsigned int basic_table<IndexValue, Format>::get_row_id(unsigned int row) const {
  check_row(row);
  unsigned char id[4];
  // Takes the row id from the first 4 bytes of the row. In a new table this needs the row id
  // column to be the first column of 4 or more bytes added, since add_column puts such a column at
  // offset 0 and later ones behind it.
  read_matrix(row_position(row), id, 4);
  return read_le<unsigned int>(id);
}

template <typename IndexValue, typename Format>
void basic_table<IndexValue, Format>::save() {
  // The row subnode is saved before the table node that owns it.
  if (m_rows_node) (*m_rows_node)->save();
  get_node()->save();
}

// Writes the description anew from the members, so it must run after a change to the columns, the
// group ends or the matrix's HNID.
template <typename IndexValue, typename Format>
void basic_table<IndexValue, Format>::write_tcinfo() {
  bytes info(disk::tcinfo_fixed_size + m_columns.size() * disk::tcoldesc_size, 0);
  info[0] = disk::table_signature;
  info[disk::tcinfo_columns_offset] = static_cast<unsigned char>(m_columns.size());
  for (int g = 0; g < 4; ++g) write_le<unsigned short>(&info[disk::tcinfo_rgib_offset + 2 * g], m_rgib[g]);
  write_le<unsigned int>(&info[disk::tcinfo_row_index_offset], m_row_index_header);
  write_le<unsigned int>(&info[disk::tcinfo_rows_offset], m_rows_hnid);
  write_le<unsigned int>(&info[disk::tcinfo_deprecated_index_offset], m_deprecated_index);
  std::size_t at = disk::tcinfo_fixed_size;
  for (const auto& entry : m_columns) {
    const disk::column_description& col = entry.second;
    write_le<unsigned int>(&info[at], col.tag);
    write_le<unsigned short>(&info[at + 4], col.offset);
    info[at + 6] = col.size;
    info[at + 7] = col.bit;
    at += disk::tcoldesc_size;
  }
  const heap_id id = m_heap->re_allocate(m_tcinfo, info.size());
  // The resized item may have a new id; the heap's root id must then follow, because a reader
  // finds TCINFO through it.
  if (id != m_tcinfo) {
    m_tcinfo = id;
    m_heap->set_root_id(id);
  }
  m_heap->write(info, m_tcinfo, 0);
}

// Writes the whole in-memory matrix to its heap item, making one when there is none. The id may
// change when the length does, so callers that add, widen or remove rows call write_tcinfo
// afterwards.
template <typename IndexValue, typename Format>
void basic_table<IndexValue, Format>::store_heap_matrix() {
  const heap_id id = m_rows_hnid != 0 ? m_heap->re_allocate(m_rows_hnid, m_rows.size()) : m_heap->allocate(m_rows.size());
  if (id != 0 && !m_rows.empty()) m_heap->write(m_rows, id, 0);
  m_rows_hnid = id;
}

template <typename IndexValue, typename Format>
std::vector<std::vector<unsigned char>> basic_table<IndexValue, Format>::read_all_rows() const {
  std::vector<bytes> rows(size(), bytes(row_size()));
  for (unsigned int r = 0; r < rows.size(); ++r) read_matrix(row_position(r), rows[r].data(), row_size());
  return rows;
}

// Replaces the whole matrix with rows that already have the current row size. A small matrix goes
// to the heap, but one that is in a subnode stays there even when it shrinks.
template <typename IndexValue, typename Format>
void basic_table<IndexValue, Format>::store_rows(const std::vector<bytes>& rows, bool save_new_subnode) {
  const std::size_t matrix = rows.size() * row_size();
  if (!m_rows_node && matrix <= disk::heap_max_inline_value) {
    m_rows.clear();
    for (const bytes& row : rows) m_rows.insert(m_rows.end(), row.begin(), row.end());
    store_heap_matrix();
    return;
  }
  bool created = false;
  if (!m_rows_node) {
    const unsigned int nid = get_node()->get_db()->alloc_nid(nid_type_ltp);
    m_rows_node = get_node()->create_subnode(nid);
    // The matrix now has a subnode id in place of its heap id, so the caller has to write TCINFO.
    // From here on write_matrix goes to the subnode, and the memory copy is dropped.
    m_rows_hnid = nid;
    m_rows.clear();
    created = true;
  }
  const std::size_t per_block = rows_per_block();
  const std::size_t block = row_block_size<Format>::value;
  std::size_t data = 0;
  if (!rows.empty()) {
    const std::size_t last_block = (rows.size() - 1) / per_block;
    // Earlier blocks count at full length, the last just up to its final row: 83 rows of 100
    // bytes, 81 to an 8176-byte block, need 8176 + 200 = 8376 bytes. This is the length from which
    // size() gets 83 back.
    data = last_block * block + (rows.size() - last_block * per_block) * row_size();
  }
  // Must come before the loop, as node_data_write refuses to go past the end.
  node_data_resize(*m_rows_node, data);
  for (unsigned int r = 0; r < rows.size(); ++r) write_matrix(row_position(r), rows[r].data(), row_size());
  // When the caller passes false, a new subnode stays unsaved, so that add_row can still fill in
  // cells; save() then saves it.
  if (created && save_new_subnode) (*m_rows_node)->save();
}

template <typename IndexValue, typename Format>
unsigned int basic_table<IndexValue, Format>::add_row(unsigned int row_id) {
  // This and the next two tests run before the first change, so a refused row leaves the table as
  // it was.
  if (m_row_index->find(row_id)) throw duplicate_key<unsigned int>(row_id);
  const std::size_t n = size();
  // A 16-bit row index (ANSI) cannot name row 65536 or later.
  if (n > static_cast<IndexValue>(~IndexValue(0))) throw std::length_error("add_row: the row index cannot number another row");
  if (!has_column(tag_ltp_row_id) || !has_column(tag_ltp_row_ver)) throw std::invalid_argument("invalid prop_tag");

  // The new row goes at the end, so its position is the old row count.
  m_row_index = m_row_index->insert(row_id, static_cast<IndexValue>(n));

  if (m_rows_node) {
    const std::size_t block = row_block_size<Format>::value;
    const std::size_t b = n / rows_per_block();
    const std::size_t slot = n % rows_per_block();
    const std::size_t data = node_data_size(*m_rows_node);
    const std::size_t blocks = (data + block - 1) / block;
    // Bytes already used in the block that takes the row, or 0 when the row opens a new block.
    // With 100-byte rows, 81 to an 8176-byte block, row 81 finds 8100 bytes in one block, so tail
    // is 0 and the data grows to 8276; row 82 finds tail 100 and grows it to 8376.
    const std::size_t tail = blocks == b + 1 ? data - b * block : 0;
    node_data_resize(*m_rows_node, b * block + tail + row_size());
    const bytes zero(row_size(), 0);
    // A zeroed row has all its presence bits off, so each cell is absent until it is set.
    node_data_write(*m_rows_node, b * block + slot * row_size(), zero.data(), zero.size());
  } else {
    m_rows.resize(m_rows.size() + row_size(), 0);
    if (m_rows.size() > disk::heap_max_inline_value) {
      std::vector<bytes> rows;
      // Runs up to and including n, since m_rows already contains the new zeroed row. The matrix
      // has just outgrown a heap item and is cut into rows for its move to a subnode.
      for (std::size_t r = 0; r <= n; ++r)
        rows.push_back(bytes(m_rows.begin() + r * row_size(), m_rows.begin() + (r + 1) * row_size()));
      store_rows(rows, false);
    } else {
      store_heap_matrix();
    }
    write_tcinfo();
  }
  const unsigned int row = static_cast<unsigned int>(n);
  // Possible just now that the row is stored, because set_cell_value checks the row against
  // size().
  set_cell_value(row, tag_ltp_row_id, row_id);
  set_cell_value(row, tag_ltp_row_ver, 0);
  return row;
}

template <typename IndexValue, typename Format>
void basic_table<IndexValue, Format>::add_column(unsigned int tag) {
  if (has_column(tag)) throw duplicate_key<unsigned int>(tag);
  // Throws for an unknown type, and the column limit is tested next, both before the layout is
  // touched.
  const std::size_t width = table_cell_width(prop_type_of(tag));
  if (m_columns.size() >= disk::table_max_columns) throw std::length_error("add_column: too many columns");

  // Must be read before m_rgib changes: the row size and every row position depend on it.
  const std::vector<bytes> old_rows = read_all_rows();
  const std::size_t new_count = m_columns.size() + 1;
  // One CEB byte serves 8 columns, so the ninth column makes the CEB, and with it each row, one
  // byte longer.
  const bool ceb_grows = static_cast<std::size_t>(m_rgib[disk::tci_bm] - m_rgib[disk::tci_1b]) * 8 < new_count;

  // The new cell goes at the end of its width group; the groups after it,
  // the CEB included, move up by its width.
  std::size_t offset;
  int first_moved_group;
  // Cells of 8 bytes share the group of the 4-byte ones.
  if (width >= 4) {
    offset = m_rgib[disk::tci_4b];
    first_moved_group = disk::tci_4b;
  } else if (width == 2) {
    offset = m_rgib[disk::tci_2b];
    first_moved_group = disk::tci_2b;
  } else {
    offset = m_rgib[disk::tci_1b];
    first_moved_group = disk::tci_1b;
  }
  // With group ends 8, 8, 8, 9, a new 2-byte column gets offset 8 and the ends become 8, 10, 10,
  // 11: the wide cells stay, and the CEB moves from 8 to 10.
  for (int g = first_moved_group; g <= disk::tci_bm; ++g) m_rgib[g] = static_cast<unsigned short>(m_rgib[g] + width);
  if (ceb_grows) m_rgib[disk::tci_bm] = static_cast<unsigned short>(m_rgib[disk::tci_bm] + 1);
  for (auto& entry : m_columns)
    if (entry.second.offset >= offset) entry.second.offset = static_cast<unsigned short>(entry.second.offset + width);

  disk::column_description col;
  col.tag = tag;
  col.offset = static_cast<unsigned short>(offset);
  col.size = static_cast<unsigned char>(width);
  // Takes the bit after those of the existing columns, which are expected to use bits 0 to count -
  // 1.
  col.bit = static_cast<unsigned char>(new_count - 1);
  m_columns[tag] = col;

  if (!old_rows.empty()) {
    std::vector<bytes> rows;
    rows.reserve(old_rows.size());
    // Computed from the updated group ends, so it is the place of the bit in the widened row.
    const std::size_t bit_byte = m_rgib[disk::tci_1b] + col.bit / 8;
    const unsigned char bit_mask = static_cast<unsigned char>(0x80 >> (col.bit % 8));
    for (const bytes& old : old_rows) {
      // Each row is copied with a zeroed gap at the new cell's offset, and gets another CEB byte
      // at its end if needed, which matches the moved offsets above.
      bytes row(old.begin(), old.begin() + offset);
      row.insert(row.end(), width, 0);
      row.insert(row.end(), old.begin() + offset, old.end());
      if (ceb_grows) row.push_back(0);
      // The bit may lie in a CEB byte the old row already had, where it could be set; cleared, the
      // new cell is absent in every old row.
      row[bit_byte] = static_cast<unsigned char>(row[bit_byte] & ~bit_mask);
      rows.push_back(std::move(row));
    }
    store_rows(rows, true);
  }
  // Needed even without rows, since the new descriptor and group ends exist just in memory until
  // now.
  write_tcinfo();
}

template <typename IndexValue, typename Format>
void basic_table<IndexValue, Format>::delete_row(unsigned int row) {
  check_row(row);
  const std::size_t count = size();
  // Read while the row is still in the matrix; the index entry can be found just by this id.
  const unsigned int row_id = get_row_id(row);
  m_row_index = m_row_index->remove(row_id);
  // Rows behind the deleted one move up by one, so their index entries must too: deleting row 1 of
  // 4 turns positions 2 and 3 into 1 and 2. The matrix is still unchanged here, so
  // get_row_id(later) reads the right ids.
  for (unsigned int later = row + 1; later < count; ++later) {
    const unsigned int id = get_row_id(later);
    const IndexValue* index = m_row_index->find(id);
    if (index && *index > row) m_row_index->modify(id, static_cast<IndexValue>(*index - 1));
  }
  if (m_rows_node) {
    // All later rows shift, some of them across a block boundary, so the matrix is laid out again
    // from a full copy. The subnode keeps its id, and TCINFO needs no update.
    std::vector<bytes> rows = read_all_rows();
    rows.erase(rows.begin() + row);
    store_rows(rows, false);
    return;
  }
  m_rows.erase(m_rows.begin() + static_cast<std::size_t>(row) * row_size(),
               m_rows.begin() + static_cast<std::size_t>(row + 1) * row_size());
  store_heap_matrix();
  write_tcinfo();
}

template <typename IndexValue, typename Format>
void basic_table<IndexValue, Format>::delete_cell_value(unsigned int row, unsigned int tag) {
  check_row(row);
  const disk::column_description& col = column(tag);
  // Clears just the presence bit; the cell's bytes, and a heap item or subnode they refer to,
  // stay.
  set_ceb_bit(row, col, false);
  if (!m_rows_node) store_heap_matrix();
}

template <typename IndexValue, typename Format>
void basic_table<IndexValue, Format>::set_cell_value(unsigned int row, unsigned int tag, unsigned long long value) {
  check_row(row);
  const auto found = m_columns.find(tag);
  if (found == m_columns.end()) throw std::invalid_argument("invalid prop_tag");
  const disk::column_description& col = found->second;
  if (col.size != 1 && col.size != 2 && col.size != 4 && col.size != 8) throw std::invalid_argument("invalid val");
  unsigned char cell[8];
  // A value wider than the column is cut to its low bytes: 0x1FF in a 1-byte cell is stored as FF.
  write_width(cell, value, col.size);
  write_matrix(row_position(row) + col.offset, cell, col.size);
  set_ceb_bit(row, col, true);
  // For a heap matrix every single cell change writes the whole matrix back.
  if (!m_rows_node) store_heap_matrix();
}

template <typename IndexValue, typename Format>
unsigned int basic_table<IndexValue, Format>::new_value_subnode(const std::vector<unsigned char>& value) {
  const unsigned int nid = get_node()->get_db()->alloc_nid(nid_type_ltp);
  node sub = get_node()->create_subnode(nid);
  node_data_resize(sub, value.size());
  node_data_write(sub, 0, value.data(), value.size());
  // The value is complete before its subnode is saved, and the id returned is what the caller puts
  // in the cell.
  sub->save();
  return nid;
}

template <typename IndexValue, typename Format>
void basic_table<IndexValue, Format>::set_cell_bytes(unsigned int row, unsigned int tag,
                                                     const std::vector<unsigned char>& value) {
  // An empty value is no deletion: the cell keeps what it had.
  if (value.empty()) return;
  check_row(row);
  const disk::column_description& col = column(tag);
  if (col.size != 4) throw std::invalid_argument("invalid prop_tag");
  bytes stored = value;
  // The input is UTF-16LE even for a PT_STRING8 column; there each character is cut to its low 8
  // bits, so U+20AC is stored as AC. The length test below uses the shortened bytes.
  if (prop_type_of(tag) == prop_type_string8) {
    const std::wstring text = bytes_to_wstring(value.begin(), value.end());
    stored.clear();
    for (wchar_t c : text) stored.push_back(static_cast<unsigned char>(static_cast<unsigned int>(c) & 0xFF));
  }
  unsigned int hnid;
  if (stored.size() > disk::heap_max_inline_value) {
    hnid = new_value_subnode(stored);
  } else {
    hnid = m_heap->allocate(stored.size());
    if (!stored.empty()) m_heap->write(stored, hnid, 0);
  }
  // Set last, once the data is in place, so that the cell and its presence bit refer to stored
  // bytes.
  set_cell_value(row, tag, hnid);
}

// The member bodies are in this source file, so the two forms in use, 16-bit and 32-bit row
// positions, have to be instantiated here for other sources to link.
template class basic_table<unsigned short, unsigned int>;
template class basic_table<unsigned int, unsigned long long>;

table_ptr open_table(const node& n) {
  if (n->get_id() == gust_table_nid) throw not_implemented("gust table");
  const heap_ptr heap(new heap_impl(n, share_node));
  std::vector<unsigned char> info(disk::tcinfo_fixed_size);
  heap->read(info, heap->get_root_id(), 0);
  const disk::bth_header index = disk::read_bth_header(*heap, read_le<unsigned int>(&info[disk::tcinfo_row_index_offset]));
  // The width of an index entry tells the two forms apart: 4 bytes means 32-bit row positions, and
  // any other width opens the table with 16-bit ones.
  if (index.entry_size == sizeof(unsigned int)) return table_ptr(new unicode_table(n));
  return table_ptr(new ansi_table(n));
}

table_ptr create_table_context(const node& n) {
  const heap_ptr heap = heap_impl::create(n, disk::heap_client_table_context);
  // Outlook's order, which readers rely on: the row index's BTHHEADER at HID
  // 0x20, TCINFO at 0x40 (columns added later grow TCINFO in place).
  const heap_id index_id = heap->allocate(disk::bth_header_size);
  const heap_id info_id = heap->allocate(disk::tcinfo_fixed_size);
  disk::bth_header index;
  index.key_size = disk::table_row_index_key_size;
  const bool unicode = n->get_db()->get_version() > version_last_ansi;
  index.entry_size = static_cast<unsigned char>(unicode ? sizeof(unsigned int) : sizeof(unsigned short));
  disk::write_bth_header(*heap, index_id, index);
  // All zero but the signature: no columns, empty groups and a matrix HNID of 0, which the
  // constructor reads as no rows.
  std::vector<unsigned char> info(disk::tcinfo_fixed_size, 0);
  info[0] = disk::table_signature;
  write_le<unsigned int>(&info[disk::tcinfo_row_index_offset], index_id);
  heap->write(info, info_id, 0);
  // Must precede open_table, which reaches TCINFO through the heap's root id.
  heap->set_root_id(info_id);
  return open_table(n);
}

}  // namespace pstlib
