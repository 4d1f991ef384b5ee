/*
 * Hands every caller the same recursive mutex, constructed on first call.
 */
#include "pst/ndb/global_mutex.h"

namespace pstlib {

boost::recursive_mutex& global_mutex() {
  static boost::recursive_mutex mutex;
  return mutex;
}

}  // namespace pstlib
