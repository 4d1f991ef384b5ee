#pragma once

// One row of a table context read as a property object, so that code written
// for property contexts reads table rows unchanged; and the iteration over a
// table's rows.

#include <cstddef>
#include <vector>

#include "pst/ltp/property_object.h"
#include "pst/ltp/table.h"

namespace pstlib {

class const_table_row : public const_property_object {
 public:
  const_table_row(unsigned int row, const table_ptr& table) : m_row(row), m_table(table) {}

  void set_charset(const charset_holder& charset) override { m_charset = charset; }
  charset_holder get_charset() const override { return m_charset; }

  // The columns whose cell exists in this row.
  std::vector<unsigned int> get_prop_list() const override;
  unsigned short get_prop_type(unsigned int tag) const override { return m_table->get_column_type(tag); }
  bool prop_exists(unsigned int tag) const override { return m_table->cell_exists(m_row, tag); }
  std::size_t size(unsigned int tag) const override { return m_table->cell_size(m_row, tag); }
  hnid_stream_device open_prop_stream(unsigned int tag) const override { return m_table->open_cell_stream(m_row, tag); }
  unsigned char get_value_1(unsigned int tag) const override {
    return static_cast<unsigned char>(m_table->get_cell_value(m_row, tag));
  }
  unsigned short get_value_2(unsigned int tag) const override {
    return static_cast<unsigned short>(m_table->get_cell_value(m_row, tag));
  }
  unsigned int get_value_4(unsigned int tag) const override {
    return static_cast<unsigned int>(m_table->get_cell_value(m_row, tag));
  }
  unsigned long long get_value_8(unsigned int tag) const override { return m_table->get_cell_value(m_row, tag); }
  std::vector<unsigned char> get_value_variable(unsigned int tag) const override {
    return m_table->read_cell(m_row, tag);
  }

  unsigned int get_row() const { return m_row; }
  unsigned int get_row_id() const { return m_table->get_row_id(m_row); }

 private:
  unsigned int m_row;         // row number
  table_ptr m_table;          // the table it belongs to
  charset_holder m_charset;   // charset of PT_STRING8 cells; may be empty
};

// A position in a table's rows: {row number, table}.
class const_table_row_iter {
 public:
  const_table_row_iter(unsigned int row, const table_ptr& table) : m_row(row), m_table(table) {}
  const_table_row operator*() const { return const_table_row(m_row, m_table); }
  const_table_row_iter& operator++() {
    ++m_row;
    return *this;
  }
  bool operator==(const const_table_row_iter& other) const { return m_row == other.m_row && m_table == other.m_table; }
  bool operator!=(const const_table_row_iter& other) const { return !(*this == other); }
  unsigned int get_row() const { return m_row; }

 private:
  unsigned int m_row;
  table_ptr m_table;
};

// REQUIRES: the table is owned by a shared pointer.
inline const_table_row_iter row_iterator_begin(table_impl& t) { return const_table_row_iter(0, t.shared_from_this()); }
inline const_table_row_iter row_iterator_end(table_impl& t) {
  return const_table_row_iter(static_cast<unsigned int>(t.size()), t.shared_from_this());
}

}  // namespace pstlib
