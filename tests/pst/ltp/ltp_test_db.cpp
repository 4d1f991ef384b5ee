/*
 * Creates, opens and commits the PST files that the tests work on, and supplies repeatable test
 * bytes. A test calls new_pst, passes the returned path to open_pst with the same variant, and
 * then adds nodes.
 */
#include "tests/pst/ltp/ltp_test_db.h"

#include <boost/filesystem.hpp>

#include "pst/ndb/database_impl.h"
#include "pst/ndb/header.h"
#include "pst/ndb/ids.h"

namespace ltp_test {

std::string new_pst(const std::string& dir, const std::string& name, const variant& v) {
  const std::string path = (boost::filesystem::path(dir) / (name + "-" + v.name + ".pst")).string();
  pstlib::create_empty_pst(path, v.format, pstlib::crypt_permute);
  return path;
}

boost::shared_ptr<pstlib::db_context> open_pst(const std::string& path, const variant& v) {
  // The template argument sets the width of the file's ids and offsets, 32 bits for ANSI and 64
  // for Unicode.
  if (v.format == pstlib::pst_format_ansi)
    return boost::shared_ptr<pstlib::db_context>(new pstlib::database_impl<unsigned int>(path));
  return boost::shared_ptr<pstlib::db_context>(new pstlib::database_impl<unsigned long long>(path));
}

pstlib::node new_node(const boost::shared_ptr<pstlib::db_context>& db) {
  return db->create_node(db->alloc_nid(pstlib::nid_type_ltp));
}

void save_and_commit(pstlib::node& n) {
  // The node is saved first so that the commit includes it.
  n->save();
  n->get_db()->commit(true);
}

std::vector<unsigned char> pattern(std::size_t length, unsigned int seed) {
  std::vector<unsigned char> bytes(length);
  // The odd multiplier gives each seed its own start state.
  unsigned int state = seed * 2654435761u + 12345u;
  for (std::size_t i = 0; i < length; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] = static_cast<unsigned char>(state >> 16);
  }
  return bytes;
}

}  // namespace ltp_test
