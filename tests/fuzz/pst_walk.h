#pragma once

// Reads a PST file as completely as the library can: every node of the node
// B-tree with its data and subnodes, every block of the block B-tree, every
// heap read as a property or table context, the allocation map, the
// named-property map, and the folder tree from the root folder with every
// table row, message, recipient, attachment and attached message. Damage
// reported through an exception ends only the part being read; the walk goes
// on with the next one.

#include <string>

namespace fuzz {

// Counts of what the walk reached, so that a test of the walker can tell it
// read something.
struct PstWalkCounts {
  unsigned long nodes = 0;
  unsigned long blocks = 0;
  unsigned long propertyContexts = 0;
  unsigned long tableRows = 0;
  unsigned long folders = 0;
  unsigned long messages = 0;  // attached messages included
  unsigned long recipients = 0;
  unsigned long attachments = 0;
  unsigned long attachedMessages = 0;
  unsigned long failures = 0;  // parts that ended in an exception: damage
};

// False when the file cannot be opened as a PST at all.
bool WalkPstFile(const std::string& path, PstWalkCounts& counts);

}  // namespace fuzz
