// A file grown past the second page-map and the first free-map position:
// the fixed map pages sit where the format puts them and the outside tools
// accept the file.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pst/ndb/allocation_geometry.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/node.h"
#include "pst/ndb/page_trailer.h"
#include "tests/pst/ndb/commit_test_support.h"
#include "tests/pst/ndb/ndb_test_files.h"
#include "tests/support/test_paths.h"

namespace {

TEST(CommitGrowth, FileGrownPastTheFirstFreeMapPasses) {
  const std::string path =
      ndb_test::make_empty(test_support::OutputDir("ndb/commit_growth"), "grown.pst", pstlib::pst_format_unicode);
  // Just enough data to need the span of the first FMap page.
  const std::size_t node_size = 250 * 1024;
  const unsigned int nodes = 130;
  std::vector<unsigned int> nids;
  {
    pstlib::shared_db_ptr db = pstlib::open_database(path);
    for (unsigned int i = 0; i < nodes; ++i) {
      nids.push_back(db->alloc_nid(pstlib::nid_type_normal_message));
      pstlib::node n = db->create_node(nids.back());
      commit_test::set_node_bytes(*n, commit_test::pattern(node_size, i));
      n->save();
    }
    db->commit(true);
    pstlib::root_values roots;
    db->get_root_info(roots);
    ASSERT_GE(roots.ibAMapLast, pstlib::first_fmap_amap);
  }
  typedef pstlib::page_layout<unsigned long long> layout;
  EXPECT_EQ(ndb_test::read_bytes(path, 0x1F4600 + layout::ptype, 1)[0], pstlib::page_type_pmap);
  EXPECT_EQ(ndb_test::read_bytes(path, 0x1F04600 + layout::ptype, 1)[0], pstlib::page_type_pmap);
  EXPECT_EQ(ndb_test::read_bytes(path, 0x1F04800 + layout::ptype, 1)[0], pstlib::page_type_fmap);

  pstlib::shared_db_ptr db = pstlib::open_database(path);
  for (unsigned int i = 0; i < nodes; i += 43) {
    pstlib::node n = db->lookup_node(nids[i]);
    EXPECT_TRUE(commit_test::node_bytes(*n) == commit_test::pattern(node_size, i)) << "node " << i;
  }
  db.reset();

  REQUIRE_SHARED(checker, "tools/pstcheck.py");
  std::string errors;
  EXPECT_EQ(commit_test::run_pstcheck(checker, {path}, errors), 0) << errors;
  const int pffinfo = commit_test::run_pffinfo(path);
  if (pffinfo != -1) {
    EXPECT_EQ(pffinfo, 0);
  }
}

}  // namespace
