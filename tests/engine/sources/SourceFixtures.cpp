/*
 * Builds the small source trees and message files that the source tests read from disk. MakeTree
 * turns a list of text entries into links, files and directories, and passes the file contents on
 * to WriteFile unchanged. EmlxBytes and SimpleMessage produce contents that can be placed in such
 * entries.
 */
#include "tests/engine/sources/SourceFixtures.h"

#include <fstream>

#include <boost/filesystem/operations.hpp>

#include "tests/support/test_paths.h"

namespace fs = boost::filesystem;

namespace source_fixtures {

// Replaces a file that already exists. Binary mode keeps the CRLF line ends and byte counts as
// given.
void WriteFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file.string(), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path MakeTree(const std::string& name, const std::vector<std::string>& entries) {
  const fs::path root = test_support::OutputDir("sources/" + name);
  for (const std::string& entry : entries) {
    // The first separator found splits the entry, and a link is tested before a file. File text
    // may therefore contain further " = " but no " -> ".
    const std::string::size_type arrow = entry.find(" -> ");
    const std::string::size_type equals = entry.find(" = ");
    if (arrow != std::string::npos) {
      const fs::path link = root / entry.substr(0, arrow);
      fs::create_directories(link.parent_path());
      // The target is stored as written, so a relative one is resolved from the link's own
      // directory: "a/up -> .." leads back to the tree's root.
      fs::create_directory_symlink(entry.substr(arrow + 4), link);
    } else if (equals != std::string::npos) {
      WriteFile(root / entry.substr(0, equals), entry.substr(equals + 3));
    } else if (!entry.empty() && entry.back() == '/') {
      MakeDirectory(root / entry);
    } else {
      WriteFile(root / entry, "");
    }
  }
  return root;
}

void MakeDirectory(const fs::path& dir) { fs::create_directories(dir); }

std::string EmlxBytes(const std::string& message, const std::string& flags) {
  std::string plist =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n"
      "\t<key>date-received</key>\n\t<integer>1449399891</integer>\n";
  if (!flags.empty()) plist += "\t<key>flags</key>\n\t<integer>" + flags + "</integer>\n";
  plist += "</dict>\n</plist>\n";
  // The count covers the message alone, not the property list: a message "Hello" starts the file
  // with "5".
  return std::to_string(message.size()) + "\n" + message + plist;
}

std::string SimpleMessage(const std::string& subject, const std::string& from) {
  return "From: " + from + "\r\n"
         "To: Bob <bob@example.com>\r\n"
         "Subject: " + subject + "\r\n"
         "Date: Tue, 14 Jan 2014 10:20:30 +0100\r\n"
         "Message-ID: <" + std::to_string(subject.size()) + "@example.com>\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "\r\n"
         "Hello.\r\n";
}

}  // namespace source_fixtures
