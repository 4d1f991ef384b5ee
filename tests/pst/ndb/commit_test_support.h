#pragma once

// Helpers for tests that write nodes, commit and judge the file with the
// outside tools.

#include <string>
#include <vector>

#include "pst/ndb/db_context.h"
#include "pst/ndb/node.h"

namespace commit_test {

// The whole data of a node (empty for a node without data).
std::vector<unsigned char> node_bytes(pstlib::node_impl& n);
// Makes the node's data exactly bytes (resize, then one write).
void set_node_bytes(pstlib::node_impl& n, const std::vector<unsigned char>& bytes);
// size bytes drawn from seed.
std::vector<unsigned char> pattern(std::size_t size, unsigned int seed);

// pstcheck.py --layer ndb on the files: its exit status, and its error lines in output.
int run_pstcheck(const std::string& checker, const std::vector<std::string>& paths, std::string& output);
// How many findings (errors or warnings) of one check, such as "alloc.leak",
// pstcheck.py --layer ndb reports on path; -1 when it cannot be run.
int count_pstcheck_findings(const std::string& checker, const std::string& path, const std::string& check);
// pffinfo on path: its exit status; -1 when pffinfo is not installed.
int run_pffinfo(const std::string& path);

}  // namespace commit_test
