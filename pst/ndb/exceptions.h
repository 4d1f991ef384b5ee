#pragma once

// The exceptions of the PST library. A damaged file is told from a missing key
// by type alone: everything derived from database_corrupt means the bytes on
// disk are wrong; key_not_found and duplicate_key are about the caller's ids.

#include <stdexcept>
#include <string>

namespace pstlib {

// Structural damage in the file.
class database_corrupt : public std::runtime_error {
 public:
  explicit database_corrupt(const std::string& message) : std::runtime_error(message) {}
};

// wVer does not fit the format tried (ANSI <= 19 < Unicode).
class invalid_format : public database_corrupt {
 public:
  invalid_format() : database_corrupt("Unexpected Database Format") {}
};

// A stored check value that differs from the computed one, with where it was
// found; the common part of crc_fail and sig_mismatch.
class check_mismatch : public database_corrupt {
 public:
  check_mismatch(const std::string& message, unsigned long long location, unsigned long long id,
                 unsigned int computed, unsigned int stored)
      : database_corrupt(message), m_location(location), m_id(id), m_computed(computed), m_stored(stored) {}
  unsigned long long location() const { return m_location; }
  unsigned long long id() const { return m_id; }
  unsigned int computed() const { return m_computed; }
  unsigned int stored() const { return m_stored; }

 private:
  unsigned long long m_location;
  unsigned long long m_id;
  unsigned int m_computed;
  unsigned int m_stored;
};

// A CRC mismatch; for the header, location and id are 0.
class crc_fail : public check_mismatch {
 public:
  using check_mismatch::check_mismatch;
};

// A page or block trailer whose wSig does not match its location and id.
class sig_mismatch : public check_mismatch {
 public:
  using check_mismatch::check_mismatch;
};

// A page with a bad location, id, type or level.
class unexpected_page : public database_corrupt {
 public:
  explicit unexpected_page(const std::string& message) : database_corrupt(message) {}
};

// A block with a bad location, id, size, type or stored count.
class unexpected_block : public database_corrupt {
 public:
  explicit unexpected_block(const std::string& message) : database_corrupt(message) {}
};

// A child context's commit met nodes its parent changed meanwhile.
class node_save_error : public std::runtime_error {
 public:
  explicit node_save_error(const std::string& message) : std::runtime_error(message) {}
};

// A data tree cannot grow past its largest geometry.
class can_not_resize : public std::runtime_error {
 public:
  explicit can_not_resize(const std::string& message) : std::runtime_error(message) {}
};

class not_implemented : public std::logic_error {
 public:
  explicit not_implemented(const std::string& message) : std::logic_error(message) {}
};

// A lookup of an absent key (node id, block id, subnode id, heap key, ...).
template <typename K>
class key_not_found : public std::exception {
 public:
  explicit key_not_found(const K& key) : m_key(key) {}
  const char* what() const noexcept override { return "key not found"; }
  const K& which() const { return m_key; }

 private:
  K m_key;
};

namespace detail {
template <typename K>
struct duplicate_key_text {
  static const char* text() { return "Key already exists"; }
};
template <>
struct duplicate_key_text<unsigned int> {
  static const char* text() { return "Node already exists"; }
};
template <>
struct duplicate_key_text<unsigned long long> {
  static const char* text() { return "Block already exists"; }
};
// Property ids of a property context.
template <>
struct duplicate_key_text<unsigned short> {
  static const char* text() { return "Property already exists"; }
};
}  // namespace detail

// An insert of a key that is already there. Node ids (unsigned int) say
// "Node already exists", block ids (unsigned long long) "Block already exists".
template <typename K>
class duplicate_key : public std::exception {
 public:
  explicit duplicate_key(const K& key) : m_message(detail::duplicate_key_text<K>::text()), m_key(key) {}
  duplicate_key(const std::string& message, const K& key) : m_message(message), m_key(key) {}
  const char* what() const noexcept override { return m_message.c_str(); }
  const K& which() const { return m_key; }

 private:
  std::string m_message;
  K m_key;
};

}  // namespace pstlib
