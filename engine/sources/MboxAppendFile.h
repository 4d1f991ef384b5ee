#pragma once

#include <string>

namespace TobrinxMIMEEngineCommon {

// An mbox file opened for appending whole entries (see MboxFormat.h). The
// file itself is never reached through a link, and an entry reaches the file
// whole or not at all: after a failed or short write the file is cut back to
// its length before the entry. Not copyable; closed by its destructor.
class MboxAppendFile {
 public:
  MboxAppendFile() = default;
  ~MboxAppendFile();
  MboxAppendFile(const MboxAppendFile&) = delete;
  MboxAppendFile& operator=(const MboxAppendFile&) = delete;

  // Opens `path` for appending, creating it when missing. False when it
  // cannot be opened, is a link or is not a regular file.
  bool Open(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }

  // Appends one entry (separator line to the message's last line end). A
  // file whose last line has no line end gets one first, so that the entry's
  // separator starts a line of its own. False, with the file as it was, when
  // the entry could not be written whole.
  bool Append(const std::string& entry);

  // False when the file could not be flushed to disk and closed cleanly.
  bool Close();

 private:
  int fd_ = -1;
};

}  // namespace TobrinxMIMEEngineCommon
