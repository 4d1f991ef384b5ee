#pragma once

#include <string>
#include <vector>

namespace source_fixtures {

// What a generated source's MANIFEST.json says the source holds.
struct ExpectedMessage {
  std::string file;     // below the source folder; "<package>/mbox#<n>" for mbox
  std::string subject;  // decoded, UTF-8
  std::string from;     // address; "-@-" when there is none
  bool read = false;
  long long date = 0;   // Unix time
  bool hasDate = true;  // false: the message has no date the kit can read
  bool subjectCertain = true;
  bool fromCertain = true;
  bool dateCertain = true;
  bool uncached = false;  // the description carries the uncached warning
};

struct ExpectedFolder {
  std::vector<std::string> path;  // folder names below the store's root
  std::string source;
  long count = 0;      // messages read with content
  long scanCount = 0;  // .emlx files counted by the scan
  std::vector<ExpectedMessage> messages;
};

struct Manifest {
  std::vector<ExpectedFolder> folders;
  std::vector<std::string> skippedFiles;
};

Manifest ReadManifest(const std::string& path);

}  // namespace source_fixtures
