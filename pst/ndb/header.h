#pragma once

// The [MS-PST] 2.2.2.6 HEADER, both formats. Offsets from the start of the
// file, little-endian; only these fields are interpreted, every other byte of
// the image is carried unchanged from the last read and written back as it was.
//
//  field            ANSI off,size   Unicode off,size
//  dwMagic            0, 4             0, 4          ignored
//  dwCRCPartial       4, 4             4, 4          CRC of the 471 bytes from 8
//  wMagicClient       8, 2             8, 2          ignored
//  wVer              10, 2            10, 2          <= 19 ANSI, >= 20 Unicode
//  bidNextB          24, 4           516, 8          next block id
//  bidNextP          28, 4            32, 8          next page id
//  rgnid[32]         36, 128          44, 128        one 32-bit counter per nid type
//  ROOT.ibFileEof   168, 4           184, 8
//  ROOT.ibAMapLast  172, 4           192, 8
//  ROOT.cbAMapFree  176, 4           200, 8
//  ROOT.cbPMapFree  180, 4           208, 8
//  ROOT.BREFNBT     184, 8           216, 16
//  ROOT.BREFBBT     192, 8           232, 16
//  ROOT.fAMapValid  200, 1           248, 1          2 = maps valid
//  bCryptMethod     461, 1           513, 1          0 none, 1 permute, 2 cyclic
//  dwCRCFull          -              524, 4          CRC of the 516 bytes from 8
//  image            512              568             (564-byte HEADER + 4 bytes kept)

#include <cstddef>
#include <vector>

#include "pst/ndb/entries.h"
#include "pst/ndb/little_endian.h"

namespace pstlib {

// The ROOT values the allocation map exchanges with the header. ANSI values
// are zero-extended.
struct root_values {
  unsigned char fAMapValid;
  unsigned long long ibAMapLast;
  unsigned long long ibFileEof;
  unsigned long long cbAMapFree;
  unsigned long long cbPMapFree;
};

const unsigned char amap_valid = 2;  // fAMapValid of consistent maps
const unsigned char amap_invalid = 0;

// wVer: ANSI files carry 14 or 15, Unicode 23; the split is at 20.
const unsigned short version_last_ansi = 19;
const unsigned short version_ansi = 14;
const unsigned short version_unicode = 23;

enum crypt_method : unsigned char { crypt_none = 0, crypt_permute = 1, crypt_cyclic = 2 };

// Offsets shared by both formats.
struct header_common_layout {
  static constexpr std::size_t magic = 0;
  static constexpr std::size_t crc_partial = 4;
  static constexpr std::size_t magic_client = 8;
  static constexpr std::size_t version = 10;
  static constexpr std::size_t client_version = 12;
  static constexpr std::size_t platform_create = 14;
  static constexpr std::size_t platform_access = 15;
  static constexpr std::size_t crc_partial_start = 8;
  static constexpr std::size_t crc_partial_length = 471;  // offsets 8 to 478
  static constexpr std::size_t rgnid_count = 32;
};

template <typename T>
struct header_layout;

template <>
struct header_layout<unsigned int> : header_common_layout {
  static constexpr std::size_t image_size = 512;
  static constexpr std::size_t bid_next_b = 24;
  static constexpr std::size_t bid_next_p = 28;
  static constexpr std::size_t unique = 32;
  static constexpr std::size_t rgnid = 36;
  static constexpr std::size_t file_eof = 168;
  static constexpr std::size_t amap_last = 172;
  static constexpr std::size_t amap_free = 176;
  static constexpr std::size_t pmap_free = 180;
  static constexpr std::size_t bref_nbt = 184;
  static constexpr std::size_t bref_bbt = 192;
  static constexpr std::size_t amap_valid = 200;
  static constexpr std::size_t crypt_method = 461;
  static constexpr bool has_crc_full = false;
};

template <>
struct header_layout<unsigned long long> : header_common_layout {
  static constexpr std::size_t image_size = 568;
  static constexpr std::size_t bid_next_b = 516;
  static constexpr std::size_t bid_next_p = 32;
  static constexpr std::size_t unique = 40;
  static constexpr std::size_t rgnid = 44;
  static constexpr std::size_t file_eof = 184;
  static constexpr std::size_t amap_last = 192;
  static constexpr std::size_t amap_free = 200;
  static constexpr std::size_t pmap_free = 208;
  static constexpr std::size_t bref_nbt = 216;
  static constexpr std::size_t bref_bbt = 232;
  static constexpr std::size_t amap_valid = 248;
  static constexpr std::size_t crypt_method = 513;
  static constexpr bool has_crc_full = true;
  static constexpr std::size_t crc_full = 524;
  static constexpr std::size_t crc_full_start = 8;
  static constexpr std::size_t crc_full_length = 516;  // offsets 8 to 523
};

// The whole header image with typed access to the fields above. T is the
// format's id and offset type: unsigned int (ANSI), unsigned long long (Unicode).
template <typename T>
class header_image {
 public:
  typedef header_layout<T> layout;

  header_image() : m_bytes(layout::image_size, 0) {}
  // REQUIRES: bytes.size() == layout::image_size.
  explicit header_image(const std::vector<unsigned char>& bytes) : m_bytes(bytes) {}

  std::vector<unsigned char>& bytes() { return m_bytes; }
  const std::vector<unsigned char>& bytes() const { return m_bytes; }

  unsigned short version() const { return get<unsigned short>(layout::version); }
  void set_version(unsigned short v) { set<unsigned short>(layout::version, v); }

  unsigned long long bid_next_b() const { return get<T>(layout::bid_next_b); }
  void set_bid_next_b(unsigned long long v) { set<T>(layout::bid_next_b, static_cast<T>(v)); }
  unsigned long long bid_next_p() const { return get<T>(layout::bid_next_p); }
  void set_bid_next_p(unsigned long long v) { set<T>(layout::bid_next_p, static_cast<T>(v)); }

  // REQUIRES: type < 32.
  unsigned int nid_counter(unsigned int type) const { return get<unsigned int>(layout::rgnid + 4 * type); }
  void set_nid_counter(unsigned int type, unsigned int v) { set<unsigned int>(layout::rgnid + 4 * type, v); }

  root_values roots() const {
    root_values r;
    r.fAMapValid = m_bytes[layout::amap_valid];
    r.ibAMapLast = get<T>(layout::amap_last);
    r.ibFileEof = get<T>(layout::file_eof);
    r.cbAMapFree = get<T>(layout::amap_free);
    r.cbPMapFree = get<T>(layout::pmap_free);
    return r;
  }
  void set_roots(const root_values& r) {
    m_bytes[layout::amap_valid] = r.fAMapValid;
    set<T>(layout::amap_last, static_cast<T>(r.ibAMapLast));
    set<T>(layout::file_eof, static_cast<T>(r.ibFileEof));
    set<T>(layout::amap_free, static_cast<T>(r.cbAMapFree));
    set<T>(layout::pmap_free, static_cast<T>(r.cbPMapFree));
  }
  unsigned long long file_eof() const { return get<T>(layout::file_eof); }

  BREF nbt_root() const { return get_bref(layout::bref_nbt); }
  void set_nbt_root(const BREF& ref) { set_bref(layout::bref_nbt, ref); }
  BREF bbt_root() const { return get_bref(layout::bref_bbt); }
  void set_bbt_root(const BREF& ref) { set_bref(layout::bref_bbt, ref); }

  unsigned char crypt() const { return m_bytes[layout::crypt_method]; }

  unsigned int stored_crc_partial() const { return get<unsigned int>(layout::crc_partial); }
  unsigned int stored_crc_full() const;  // Unicode only; 0 for ANSI
  unsigned int computed_crc_partial() const;
  unsigned int computed_crc_full() const;  // Unicode only; 0 for ANSI
  // dwCRCPartial, then (Unicode) dwCRCFull, in that order.
  void update_crcs();

 private:
  template <typename F>
  F get(std::size_t offset) const { return read_le<F>(&m_bytes[offset]); }
  template <typename F>
  void set(std::size_t offset, F v) { write_le<F>(&m_bytes[offset], v); }
  BREF get_bref(std::size_t offset) const {
    BREF r;
    r.bid = get<T>(offset);
    r.ib = get<T>(offset + sizeof(T));
    return r;
  }
  void set_bref(std::size_t offset, const BREF& r) {
    set<T>(offset, static_cast<T>(r.bid));
    set<T>(offset + sizeof(T), static_cast<T>(r.ib));
  }

  std::vector<unsigned char> m_bytes;
};

}  // namespace pstlib
