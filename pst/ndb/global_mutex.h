#pragma once

#include <boost/thread/recursive_mutex.hpp>

namespace pstlib {

// The process-wide recursive mutex around every file access, the id counters,
// the allocation map and the whole of a commit. Recursive because commit and
// the allocation map re-enter it through the header and page writers.
boost::recursive_mutex& global_mutex();

}  // namespace pstlib
