#pragma once

// One open PST file as bytes: the file object, the in-memory header image and
// the raw I/O of pages and blocks with their trailers, signatures, CRCs and
// encodings. A database (database_impl) owns one; a child context holds a copy
// (same file, its own header image). Every file access takes global_mutex();
// the checks run after it is released.

#include <cstddef>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "pst/ndb/entries.h"
#include "pst/ndb/header.h"
#include "pst/ndb/page_trailer.h"

namespace pstlib {

class file;

// One entry of the density list ([MS-PST] 2.2.2.7.4 DLISTPAGE).
struct dlist_entry {
  unsigned int page;        // AMap page number (20 bits on disk)
  unsigned int free_slots;  // free 64-byte slots of that page (12 bits on disk)
};

// The density list as stored at 0x4200:
//  bFlags 1 @0, cEntDList 1 @1, wPadding 2 @2, ulCurrentPage 4 @4,
//  rgDListPageEnt @8: 4 bytes each, page number in the low 20 bits, free
//  slots in the high 12. Unicode keeps 12 reserved bytes before the trailer,
//  so at most 119 entries are written (122 fit and are accepted on read);
//  ANSI writes and reads at most 123.
struct dlist_contents {
  unsigned char flags;
  unsigned int current_page;
  std::vector<dlist_entry> entries;
};

const unsigned long long dlist_page_location = 0x4200;  // ib of the DList page

template <typename T>
class disk_io {
 public:
  typedef header_layout<T> layout;

  // Opens path for update, reads the header and checks its format by wVer
  // (invalid_format) and its CRCs (crc_fail "header dwCRCPartial failure",
  // Unicode also "header dwCRCFull failure").
  explicit disk_io(const std::string& path);
  // A copy shares the file and copies the header image (child contexts).
  disk_io(const disk_io&) = default;
  disk_io& operator=(const disk_io&) = delete;

  header_image<T>& header() { return m_header; }
  const header_image<T>& header() const { return m_header; }
  const boost::shared_ptr<file>& get_file() const { return m_file; }

  // File access under the global mutex.
  std::size_t read(std::vector<unsigned char>& buffer, unsigned long long offset);
  std::size_t write(const std::vector<unsigned char>& buffer, unsigned long long offset);
  std::size_t write(std::vector<unsigned char>&& buffer, unsigned long long offset);

  // Sets dwCRCPartial then (Unicode) dwCRCFull in image, then writes it at 0,
  // after every write issued or held before it (file::write_in_order).
  void write_header(header_image<T>& image);
  // The header as it stands on disk now (no checks).
  header_image<T> read_header_from_disk();
  // ROOT values into the in-memory header and into a fresh read of the disk
  // header, which is written back: nothing else on disk changes.
  void set_root_info(const root_values& roots);

  // The 512 bytes of a page, checked for location (against ibFileEof and
  // sector alignment), trailer bid, ptype repeat and signature. ptype and dwCRC
  // are left to the caller.
  std::vector<unsigned char> read_raw_page(const BREF& ref);
  // REQUIRES nothing: location and size are checked as on read.
  void write_raw_page(const BREF& ref, std::vector<unsigned char> page);
  // Builds and writes a whole page: data (at most the format's data size,
  // zero-padded), ptype twice, wSig (compute_signature(ib, bid) when signed,
  // else 0), bid, and dwCRC over the whole data area.
  void write_page(const BREF& ref, page_type type, const std::vector<unsigned char>& data, bool is_signed);
  // An AMap, PMap, FMap or FPMap page: ANSI padding, the 496-byte table, wSig 0.
  void write_map_page(const BREF& ref, page_type type, const unsigned char* table);
  // The 496-byte bitmap of the AMap page at ref; ptype must be 0x84,
  // else unexpected_page "page_type != page_type_amap".
  std::vector<unsigned char> read_amap_bitmap(const BREF& ref);
  // The DList page at 0x4200, under the bid its trailer names; ptype must be
  // 0x86, else unexpected_page "page_type != page_type_dlist" (also
  // unexpected_page when its signature does not fit that bid).
  dlist_contents read_dlist();
  // Writes the entries in decreasing order of free slots, at most 119
  // (Unicode) or 123 (ANSI): those with the most free slots. The page takes
  // bid, a fresh page bid, as Outlook's stores do.
  void write_dlist(const dlist_contents& list, unsigned long long bid);

  // The whole unit of a block (trailer included), checked for size, location,
  // trailer bid, trailer cb and signature. The data is still encoded.
  std::vector<unsigned char> read_raw_block(const BBTLEAFENTRY_INFO& entry);
  // Makes unit the image of data as the block bid at ib: encoded first when
  // external (by the header's bCryptMethod), CRC of the stored bytes,
  // trailer. Reads only the header's crypt method, so it may run on any
  // thread; allocates nothing when unit has room for disk_block_size bytes.
  void block_image(unsigned long long bid, unsigned long long ib, const std::vector<unsigned char>& data,
                   bool external, std::vector<unsigned char>& unit) const;
  // Writes block_image(...) at ib. No location checks.
  void write_block(unsigned long long bid, unsigned long long ib, const std::vector<unsigned char>& data, bool external);

  static unsigned long long disk_block_size(unsigned long long cb);

 private:
  boost::shared_ptr<file> m_file;
  header_image<T> m_header;
};

}  // namespace pstlib
