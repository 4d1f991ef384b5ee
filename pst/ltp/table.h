#pragma once

// The table context ([MS-PST] 2.3.4; layout in table_layout.h): columns, an
// index from row id to row number (a BTH), and the row matrix, all on the
// node's heap (bClientSig 0x7C), the matrix moving to a subnode of NID type
// 0x1F once it outgrows 3579 bytes. Every change goes to the node's heap and
// blocks in memory at once; save records them with the database.
//
// Rows, tags and values: row numbers are unsigned 32-bit, tags full property
// tags, values unsigned 64-bit (cells are zero-extended).
//
// Always owned through a boost::shared_ptr (open_table, create_table_context).

#include <cstddef>
#include <map>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

#include "pst/ltp/bth_node.h"
#include "pst/ltp/heap.h"
#include "pst/ltp/hnid_stream_device.h"
#include "pst/ltp/table_layout.h"
#include "pst/ndb/node.h"

namespace pstlib {

const unsigned int tag_ltp_row_id = 0x67F20003;   // PidTagLtpRowId
const unsigned int tag_ltp_row_ver = 0x67F30003;  // PidTagLtpRowVer

// The cell width of a property type: 1, 2, 4 or 8; std::invalid_argument
// "invalid type" for a type a table cannot hold.
unsigned char table_cell_width(unsigned short type);

class table_impl : public boost::enable_shared_from_this<table_impl> {
 public:
  virtual ~table_impl() {}

  // The row number of a row id; key_not_found<unsigned int> when absent.
  virtual unsigned int lookup_row(unsigned int row_id) const = 0;
  virtual node& get_node() = 0;
  virtual const node& get_node() const = 0;
  // A cell whose bit is clear: key_not_found<unsigned int> carrying the tag.
  virtual unsigned long long get_cell_value(unsigned int row, unsigned int tag) const = 0;
  // The bytes of a variable cell: a heap item or a subnode's data.
  virtual std::vector<unsigned char> read_cell(unsigned int row, unsigned int tag) const = 0;
  virtual hnid_stream_device open_cell_stream(unsigned int row, unsigned int tag) const = 0;
  // All column tags, ascending.
  virtual std::vector<unsigned int> get_columns() const = 0;
  virtual unsigned short get_column_type(unsigned int tag) const = 0;
  // The 4 bytes at offset 0 of the row.
  virtual unsigned int get_row_id(unsigned int row) const = 0;
  virtual std::size_t size() const = 0;
  // False for a tag that is not a column.
  virtual bool cell_exists(unsigned int row, unsigned int tag) const = 0;
  virtual std::size_t cell_size(unsigned int row, unsigned int tag) const = 0;
  // Saves the rows subnode (when there is one), then the table's node.
  virtual void save() = 0;
  // Appends a row and sets its PidTagLtpRowId and PidTagLtpRowVer cells;
  // returns its row number. REQUIRES: row_id larger than every id present.
  virtual unsigned int add_row(unsigned int row_id) = 0;
  // Adds a column (cell clear in every row) and rewrites every row.
  virtual void add_column(unsigned int tag) = 0;
  virtual void delete_row(unsigned int row) = 0;
  virtual void delete_cell_value(unsigned int row, unsigned int tag) = 0;
  // A fixed-width cell: the low bytes of value; sets the cell's bit.
  virtual void set_cell_value(unsigned int row, unsigned int tag, unsigned long long value) = 0;
  // A variable cell: a new heap item (at most 3579 bytes) or subnode for the
  // bytes. Empty bytes change nothing. A PT_STRING8 column takes UTF-16LE
  // text and stores it cut to 8 bits a character.
  virtual void set_cell_bytes(unsigned int row, unsigned int tag, const std::vector<unsigned char>& bytes) = 0;
  virtual bool has_column(unsigned int tag) const = 0;
};

typedef boost::shared_ptr<table_impl> table_ptr;

// IndexValue is the row index's value (2 bytes ANSI, 4 Unicode); Format the
// file's id width (unsigned int ANSI, unsigned long long Unicode).
template <typename IndexValue, typename Format>
class basic_table : public table_impl {
 public:
  // Opens the table context of n itself (the heap shares the node).
  explicit basic_table(const node& n);
  basic_table(const basic_table&) = delete;
  basic_table& operator=(const basic_table&) = delete;

  unsigned int lookup_row(unsigned int row_id) const override;
  node& get_node() override { return m_heap->get_node(); }
  const node& get_node() const override { return m_heap->get_node(); }
  unsigned long long get_cell_value(unsigned int row, unsigned int tag) const override;
  std::vector<unsigned char> read_cell(unsigned int row, unsigned int tag) const override;
  hnid_stream_device open_cell_stream(unsigned int row, unsigned int tag) const override;
  std::vector<unsigned int> get_columns() const override;
  unsigned short get_column_type(unsigned int tag) const override;
  unsigned int get_row_id(unsigned int row) const override;
  std::size_t size() const override;
  bool cell_exists(unsigned int row, unsigned int tag) const override;
  std::size_t cell_size(unsigned int row, unsigned int tag) const override;
  void save() override;
  unsigned int add_row(unsigned int row_id) override;
  void add_column(unsigned int tag) override;
  void delete_row(unsigned int row) override;
  void delete_cell_value(unsigned int row, unsigned int tag) override;
  void set_cell_value(unsigned int row, unsigned int tag, unsigned long long value) override;
  void set_cell_bytes(unsigned int row, unsigned int tag, const std::vector<unsigned char>& bytes) override;
  bool has_column(unsigned int tag) const override { return m_columns.count(tag) != 0; }

 private:
  typedef bth_node<unsigned int, IndexValue> row_index_node;
  typedef std::vector<unsigned char> bytes;

  std::size_t row_size() const { return m_rgib[disk::tci_bm]; }
  std::size_t rows_per_block() const;
  std::size_t row_position(unsigned int row) const;  // within the matrix (heap bytes or subnode data)
  void check_row(unsigned int row) const;
  const disk::column_description& column(unsigned int tag) const;  // key_not_found<unsigned int>

  void read_matrix(std::size_t position, unsigned char* destination, std::size_t count) const;
  void write_matrix(std::size_t position, const unsigned char* source, std::size_t count);
  unsigned long long read_cell_raw(unsigned int row, const disk::column_description& col) const;
  bool ceb_bit(unsigned int row, const disk::column_description& col) const;
  void set_ceb_bit(unsigned int row, const disk::column_description& col, bool set);
  unsigned int cell_hnid(unsigned int row, unsigned int tag) const;

  std::vector<bytes> read_all_rows() const;
  // Stores rows (already in the current layout) as the matrix: a heap item
  // while they fit, else in row blocks of the rows subnode (made when needed).
  void store_rows(const std::vector<bytes>& rows, bool save_new_subnode);
  void store_heap_matrix();
  void write_tcinfo();
  unsigned int new_value_subnode(const std::vector<unsigned char>& value);

  heap_ptr m_heap;                                   // the heap on the table's node
  typename row_index_node::ptr m_row_index;          // root of the row index
  heap_id m_tcinfo;                                  // TCINFO's item (hidUserRoot)
  heap_id m_row_index_header;                        // hidRowIndex
  unsigned int m_rows_hnid;                          // hnidRows as it now stands
  unsigned int m_deprecated_index;                   // hidIndex, kept as read
  bytes m_rows;                                      // the matrix while it is a heap item
  boost::optional<node> m_rows_node;                 // the matrix's subnode, once it has one
  std::map<unsigned int, disk::column_description> m_columns;  // by tag
  unsigned short m_rgib[4];                          // TCI_4b, TCI_2b, TCI_1b, TCI_bm
};

typedef basic_table<unsigned short, unsigned int> ansi_table;
typedef basic_table<unsigned int, unsigned long long> unicode_table;

// The table context of n (n itself, not a copy): the Unicode instance when
// the row index's cbEnt is 4, else the ANSI one. Node 0x730 fails with
// not_implemented "gust table".
table_ptr open_table(const node& n);

// Builds an empty table context on n, which must have no data yet: the empty
// row index of the file's variant (its BTHHEADER at HID 0x20), then a TCINFO
// without columns (at 0x40), the order of Outlook's tables. Returns it open.
table_ptr create_table_context(const node& n);

// What folders and messages keep their tables in.
class table {
 public:
  explicit table(const node& n) : m_impl(open_table(n)) {}
  explicit table(const table_ptr& impl) : m_impl(impl) {}
  table_impl* operator->() const { return m_impl.get(); }
  table_impl& operator*() const { return *m_impl; }
  const table_ptr& get_impl() const { return m_impl; }

 private:
  table_ptr m_impl;
};

}  // namespace pstlib
