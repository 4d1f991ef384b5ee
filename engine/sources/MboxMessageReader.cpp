#include "engine/sources/MboxMessageReader.h"

#include "engine/sources/MboxFormat.h"
#include "engine/sources/ReadLine.h"

namespace TobrinxMIMEEngineCommon {
namespace {

// Memory reserved for a message before it is read.
const std::size_t kInitialMessageReserve = 4u << 20;

}  // namespace

MboxMessageReader::MboxMessageReader(const std::string& path, unsigned long long maxMessageBytes)
    : path_(path), maxMessageBytes_(maxMessageBytes) {}

void MboxMessageReader::Close() {
  if (stream_.is_open()) stream_.close();
  stream_.clear();
  open_ = false;
}

MboxMessageReader::Outcome MboxMessageReader::Next(std::vector<char>& bytes, unsigned long long& size) {
  bytes.clear();
  size = 0;
  if (!open_) {
    stream_.clear();
    stream_.open(path_, std::ios::binary);
    if (!stream_) return kEnd;
    open_ = true;
  }
  std::size_t length = 0;
  if (stream_.tellg() == std::streampos(0)) ReadLineBounded(stream_, line_, kMboxSeparatorLength, length);

  for (;;) {
    bool kept = true;
    bool reserved = false;
    // Separator lines and the end of the file end a message; only the first
    // bytes of a line are needed to tell a separator once a message is over
    // the limit.
    while (ReadLineBounded(stream_, line_, kept ? static_cast<std::size_t>(maxMessageBytes_ + 1) : kMboxSeparatorLength, length) &&
           !IsMboxSeparator(line_.data(), line_.size())) {
      size += length + 1;
      if (kept && size > maxMessageBytes_) {
        kept = false;
        std::vector<char>().swap(bytes);
      }
      if (!kept) continue;
      if (!reserved) {
        bytes.reserve(kInitialMessageReserve);
        reserved = true;
      }
      bytes.insert(bytes.end(), line_.begin(), line_.end());
      bytes.push_back('\n');
    }
    if (!kept) {
      std::vector<char>().swap(line_);
      return kOversized;
    }
    if (size > 0) return kMessage;
    if (!stream_.good()) return kEnd;
  }
}

}  // namespace TobrinxMIMEEngineCommon
