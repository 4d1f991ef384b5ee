#pragma once

// On-disk layout of a table context ([MS-PST] 2.3.4); little-endian. The
// node's heap has bClientSig 0x7C; its hidUserRoot names TCINFO:
//
//   0  1  bType            0x7C
//   1  1  cCols            number of columns (so at most 255)
//   2  2  rgib[TCI_4b]     end of the 8- and 4-byte cells
//   4  2  rgib[TCI_2b]     end of the 2-byte cells
//   6  2  rgib[TCI_1b]     end of the 1-byte cells = start of the CEB
//   8  2  rgib[TCI_bm]     end of the CEB = the row size
//  10  4  hidRowIndex      BTHHEADER of the row index (row id -> row number)
//  14  4  hnidRows         the row matrix: 0 none, a HID, or a subnode NID
//  18  4  hidIndex         deprecated; kept as read
//  22  8 * cCols  rgTCOLDESC, ascending by tag:
//        0 4 tag  4 2 ibData  6 1 cbData  7 1 iBit
//
// A row holds its cells at their ibData offsets (the row id first, at 0) and
// the cell existence block (CEB) from TCI_1b to TCI_bm: a column's bit is
// 0x80 >> (iBit % 8) of CEB byte iBit / 8.
//
// While the matrix has at most 3579 bytes it is one heap item; beyond that a
// subnode whose data is cut into row blocks of the page size (8180 ANSI, 8176
// Unicode) holding block size / row size whole rows each; every block but the
// last is full size (the tail past its last row is slack).

#include <cstddef>

namespace pstlib {
namespace disk {

const unsigned char table_signature = 0x7C;
const std::size_t tcinfo_fixed_size = 22;
const std::size_t tcinfo_columns_offset = 1;
const std::size_t tcinfo_rgib_offset = 2;
const std::size_t tcinfo_row_index_offset = 10;
const std::size_t tcinfo_rows_offset = 14;
const std::size_t tcinfo_deprecated_index_offset = 18;
const std::size_t tcoldesc_size = 8;
const unsigned int table_max_columns = 255;

enum tci_group { tci_4b = 0, tci_2b = 1, tci_1b = 2, tci_bm = 3 };

const std::size_t table_row_block_size_ansi = 8180;
const std::size_t table_row_block_size_unicode = 8176;

// The row index keys rows by their 4-byte row id.
const unsigned char table_row_index_key_size = 4;

struct column_description {
  unsigned int tag = 0;         // property id << 16 | type
  unsigned short offset = 0;    // ibData
  unsigned char size = 0;       // cbData: 1, 2, 4 or 8
  unsigned char bit = 0;        // iBit
};

}  // namespace disk
}  // namespace pstlib
