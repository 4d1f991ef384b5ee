#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "engine/sources/MessageLimits.h"

namespace TobrinxMIMEEngineCommon {

// Cuts an mbox file (see MboxFormat.h) into messages, one per call, keeping
// only the message in hand in memory. A message longer than the limit is
// walked over to its end without being kept.
class MboxMessageReader {
 public:
  enum Outcome {
    kMessage,    // `bytes` holds the next message: each line followed by one LF
    kOversized,  // the next message is longer than the limit; `bytes` is empty
    kEnd,        // no message left, or the file cannot be opened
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

 private:
  std::string path_;
  unsigned long long maxMessageBytes_;
  std::ifstream stream_;
  bool open_ = false;
  std::vector<char> line_;
};

}  // namespace TobrinxMIMEEngineCommon
