#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "engine/sources/MessageLimits.h"

namespace TobrinxMIMEEngineCommon {

// Cuts an mbox file (see MboxFormat.h) into messages, one per call, keeping
// only the message in hand in memory. A message longer than the limit is
// walked over to its end without being kept. Reads the file in large chunks
// and scans them for line ends, rather than byte by byte.
class MboxMessageReader {
 public:
  enum Outcome {
    kMessage,     // `bytes` holds the next message: each line followed by one LF
    kOversized,   // the next message is longer than the limit; `bytes` is empty
    kUnreadable,  // the file cannot be opened or read any further (Error says
                  // why); answered once, then kEnd until Close
    kEnd,         // no message left
  };

  // `maxMessageBytes` is the size above which a message is not kept.
  explicit MboxMessageReader(const std::string& path,
                             unsigned long long maxMessageBytes = kMaxMessageBytes);

  MboxMessageReader(const MboxMessageReader&) = delete;
  MboxMessageReader& operator=(const MboxMessageReader&) = delete;

  // Opens the file on first use and reads the next message, passing over
  // empty ones between two separators. `size` receives the message's length
  // in bytes as kept (LF line ends), also for an oversized one.
  Outcome Next(std::vector<char>& bytes, unsigned long long& size);

  // The next read starts again at the beginning of the file.
  void Close();

  bool IsOpen() const { return open_; }
  // Why the file could not be read, after kUnreadable.
  const std::error_code& Error() const { return error_; }

 private:
  // The next line without its end: `begin` and `length` point into the chunk
  // or, for a line that spans chunks, into `spill_`. False at the end of the
  // file. A spanning line keeps at most `keep` bytes (its length is whole).
  bool NextLine(const char*& begin, std::size_t& length, std::size_t keep);
  // Refills the chunk; false at the end of the file or on a read error.
  bool Fill();
  // kEnd, or kUnreadable after a read error.
  Outcome Ended();

  std::string path_;
  unsigned long long maxMessageBytes_;
  std::ifstream stream_;
  bool open_ = false;
  bool atStart_ = true;           // nothing read yet since the file was opened
  std::vector<char> chunk_;
  std::size_t chunkPos_ = 0;      // next unread byte of the chunk
  std::size_t chunkEnd_ = 0;      // bytes in the chunk
  bool pendingLf_ = false;        // a CR ended the last chunk: a LF starting the next belongs to it
  std::vector<char> spill_;       // a line that spans chunks
  std::error_code error_;         // the file could not be opened or read
  bool failed_ = false;           // kUnreadable was answered
};

}  // namespace TobrinxMIMEEngineCommon
