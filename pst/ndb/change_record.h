#pragma once

// The records a node's save produces and the database applies to its
// in-memory NBT and BBT. Each carries the complete new entry, so applying a
// record replaces the entry; two records for one key leave the last value.

#include <vector>

#include "pst/ndb/entries.h"

namespace pstlib {

enum change_op : unsigned int { change_none = 0, change_insert = 1, change_modify = 2, change_remove = 3 };

struct nbt_change_record {
  unsigned int op;  // change_op
  unsigned int nid;
  NBTLEAFENTRY_INFO entry;
};

struct bbt_change_record {
  unsigned int op;  // change_op
  unsigned long long bid;
  BBTLEAFENTRY_INFO entry;
};

typedef std::vector<nbt_change_record> nbt_change_batch;
typedef std::vector<bbt_change_record> bbt_change_batch;

}  // namespace pstlib
