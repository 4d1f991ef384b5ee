#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>

namespace TobrinxMIMEEngineCommon {

// The cursor over the message files of a mailbox's message directories. The
// scan counts each directory's files and keeps their names; reading lists
// the directory again and answers its files in listing order (files added
// since the scan included), then every counted file that the listing no
// longer holds, or that could not be listed, as unreadable: a message counted
// at load time is never left out without a word.
class MessageFileCursor {
 public:
  // `accepts` tells a message file by its path; the scan and the reading use
  // the same test, so that what is counted is what is read.
  explicit MessageFileCursor(const std::function<bool(const boost::filesystem::path&)>& accepts);

  MessageFileCursor(const MessageFileCursor&) = delete;
  MessageFileCursor& operator=(const MessageFileCursor&) = delete;

  // Forgets every directory.
  void Clear();
  // Adds a message directory and answers the number of its message files.
  // Raises boost::filesystem::filesystem_error when it cannot be listed.
  long AddDirectory(const std::string& path);

  // The next message file: its path, and `unreadable` empty, or the reason
  // it cannot be read ("No such file or directory") when it was counted and
  // is gone. False when no file is left.
  bool Next(std::string& path, std::string& unreadable);
  // Back to before the first directory.
  void Rewind();

 private:
  struct Directory {
    std::string path;
    std::vector<std::string> counted;  // file names the scan counted, sorted
  };

  void MarkListed(const std::string& name);

  std::function<bool(const boost::filesystem::path&)> accepts_;
  std::vector<Directory> directories_;  // in the order they are read
  std::size_t next_ = 0;                // the next directory to open
  std::size_t current_ = 0;             // the directory being read
  bool listingOpen_ = false;            // current_ is being listed ...
  bool listingDone_ = false;            // ... or its listing is over and its gone files are answered
  boost::filesystem::directory_iterator listing_;
  boost::system::error_code listingError_;  // why the listing could not be (wholly) read
  std::vector<bool> listed_;                // per counted name of current_: met in the listing
  std::size_t nextGone_ = 0;                // the next counted name to look at once the listing is over
};

}  // namespace TobrinxMIMEEngineCommon
