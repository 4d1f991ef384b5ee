#pragma once

// Fresh PST files of either variant for the lists-and-tables tests, and
// reopening them after a commit.

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "pst/ndb/db_context.h"
#include "pst/ndb/empty_file.h"
#include "pst/ndb/node.h"

namespace ltp_test {

struct variant {
  pstlib::pst_format format;
  const char* name;
  std::size_t page_capacity;  // one external block of node data
};

const variant ansi = {pstlib::pst_format_ansi, "ansi", 8180};
const variant unicode = {pstlib::pst_format_unicode, "unicode", 8176};
const std::vector<variant> both_variants = {ansi, unicode};

// An empty file at dir/name-<variant>.pst; returns its path.
std::string new_pst(const std::string& dir, const std::string& name, const variant& v);

boost::shared_ptr<pstlib::db_context> open_pst(const std::string& path, const variant& v);

// A new top-level node of NID type 0x1F, its id from the file's counter;
// the NBT learns it at its first save.
pstlib::node new_node(const boost::shared_ptr<pstlib::db_context>& db);

// Saves n and commits the database.
void save_and_commit(pstlib::node& n);

// A deterministic byte pattern of the given length, different for each seed.
std::vector<unsigned char> pattern(std::size_t length, unsigned int seed);

}  // namespace ltp_test
