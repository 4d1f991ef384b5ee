/*
 * Filters the table's columns by asking the table about each cell of one row.
 */
#include "pst/ltp/table_row.h"

namespace pstlib {

std::vector<unsigned int> const_table_row::get_prop_list() const {
  std::vector<unsigned int> tags;
  // The result keeps the ascending order of get_columns.
  for (unsigned int tag : m_table->get_columns())
    if (m_table->cell_exists(m_row, tag)) tags.push_back(tag);
  return tags;
}

}  // namespace pstlib
