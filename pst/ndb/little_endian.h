#pragma once

// Fixed-width little-endian access to byte buffers, independent of the host's
// byte order and alignment. Every on-disk field of a PST file goes through here.

#include <cstddef>
#include <type_traits>

namespace pstlib {

template <typename T>
T read_le(const unsigned char* bytes) {
  static_assert(std::is_unsigned<T>::value, "unsigned field types only");
  T value = 0;
  for (std::size_t i = sizeof(T); i > 0; --i) value = static_cast<T>((value << 8) | bytes[i - 1]);
  return value;
}

template <typename T>
void write_le(unsigned char* bytes, T value) {
  static_assert(std::is_unsigned<T>::value, "unsigned field types only");
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    bytes[i] = static_cast<unsigned char>(value & 0xFF);
    value = static_cast<T>(value >> 8);
  }
}

}  // namespace pstlib
