/*
 * Computes, reads and stores the checksums of the header image. The partial one is handled alike
 * in both formats, while the full one goes through a helper specialized for Unicode.
 */
#include "pst/ndb/header.h"

#include "pst/ndb/crc.h"

namespace pstlib {

namespace {

// The general case serves ANSI, whose layout has no crc_full member to name: it reports 0 and
// stores nothing.
template <typename T>
struct crc_full_of {
  static unsigned int stored(const std::vector<unsigned char>&) { return 0; }
  static unsigned int computed(const std::vector<unsigned char>&) { return 0; }
  static void update(std::vector<unsigned char>&) {}
};

template <>
struct crc_full_of<unsigned long long> {
  typedef header_layout<unsigned long long> layout;
  static unsigned int stored(const std::vector<unsigned char>& b) { return read_le<unsigned int>(&b[layout::crc_full]); }
  static unsigned int computed(const std::vector<unsigned char>& b) {
    return compute_crc(&b[layout::crc_full_start], layout::crc_full_length);
  }
  static void update(std::vector<unsigned char>& b) { write_le<unsigned int>(&b[layout::crc_full], computed(b)); }
};

}  // namespace

template <typename T>
unsigned int header_image<T>::stored_crc_full() const {
  return crc_full_of<T>::stored(m_bytes);
}

template <typename T>
unsigned int header_image<T>::computed_crc_partial() const {
  return compute_crc(&m_bytes[layout::crc_partial_start], layout::crc_partial_length);
}

template <typename T>
unsigned int header_image<T>::computed_crc_full() const {
  return crc_full_of<T>::computed(m_bytes);
}

// Call after the last change to the image. Neither checksum field (bytes 4 to 7 and 524 to 527)
// lies in a summed range (8 to 478 and 8 to 523), so storing them does not invalidate either.
template <typename T>
void header_image<T>::update_crcs() {
  set<unsigned int>(layout::crc_partial, computed_crc_partial());
  crc_full_of<T>::update(m_bytes);
}

template class header_image<unsigned int>;
template class header_image<unsigned long long>;

}  // namespace pstlib
