#pragma once

// The in-memory forms of the node database's references and leaf entries.
// Both formats widen to these: ANSI 32-bit ids and offsets are zero-extended
// when read and truncated when written. On-disk layouts sit with their parsers
// (the B-tree pages, the subnode blocks).

namespace pstlib {

// [MS-PST] 2.2.2.4 BREF: 4 + 4 bytes (ANSI) or 8 + 8 bytes (Unicode), bid first.
struct BREF {
  unsigned long long bid;
  unsigned long long ib;  // file offset; 0 = no place in the file yet
};

inline bool operator==(const BREF& a, const BREF& b) { return a.bid == b.bid && a.ib == b.ib; }
inline bool operator!=(const BREF& a, const BREF& b) { return !(a == b); }

// [MS-PST] 2.2.2.7.7.4 NBTENTRY, keyed by nid.
struct NBTLEAFENTRY_INFO {
  unsigned int nid;
  unsigned long long bidData;
  unsigned long long bidSub;
  unsigned int nidParent;
};

// [MS-PST] 2.2.2.7.7.3 BBTENTRY, keyed by ref.bid.
struct BBTLEAFENTRY_INFO {
  BREF ref;
  unsigned short cb;    // stored byte count of the block's data
  unsigned short cRef;  // reference count; below 2 means free at the next commit
};

// [MS-PST] 2.2.2.8.3.3.1.1 SLENTRY, keyed by nid (the subnode id).
struct SLENTRY_INFO {
  unsigned int nid;
  unsigned long long bidData;
  unsigned long long bidSub;
};

}  // namespace pstlib
