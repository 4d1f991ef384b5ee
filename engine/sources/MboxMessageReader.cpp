#include "engine/sources/MboxMessageReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/sources/MboxFormat.h"

namespace TobrinxMIMEEngineCommon {
namespace {

// Memory reserved for a message before it is read.
const std::size_t kInitialMessageReserve = 64u << 10;
// Bytes read from the file at a time.
const std::size_t kChunkBytes = 1u << 20;

}  // namespace

MboxMessageReader::MboxMessageReader(const std::string& path, unsigned long long maxMessageBytes)
    : path_(path), maxMessageBytes_(maxMessageBytes) {}

void MboxMessageReader::Close() {
  if (stream_.is_open()) stream_.close();
  stream_.clear();
  open_ = false;
  atStart_ = true;
  chunkPos_ = chunkEnd_ = 0;
  pendingLf_ = false;
  std::vector<char>().swap(chunk_);
  std::vector<char>().swap(spill_);
  error_.clear();
  failed_ = false;
}

bool MboxMessageReader::Fill() {
  if (!stream_) return false;
  if (chunk_.size() != kChunkBytes) chunk_.resize(kChunkBytes);
  chunkPos_ = chunkEnd_ = 0;
  try {
    stream_.read(chunk_.data(), static_cast<std::streamsize>(chunk_.size()));
  } catch (const std::ios_base::failure& e) {
    // A folder in the file's place, an I/O error.
    error_ = e.code() ? e.code() : std::make_error_code(std::errc::io_error);
    return false;
  }
  chunkEnd_ = static_cast<std::size_t>(stream_.gcount());
  if (pendingLf_ && chunkEnd_ > 0 && chunk_[0] == '\n') chunkPos_ = 1;
  pendingLf_ = false;
  return chunkPos_ < chunkEnd_;
}

bool MboxMessageReader::NextLine(const char*& begin, std::size_t& length, std::size_t keep) {
  if (chunkPos_ >= chunkEnd_ && !Fill()) return false;
  bool spilled = false;
  length = 0;
  for (;;) {
    const char* start = chunk_.data() + chunkPos_;
    const char* stop = chunk_.data() + chunkEnd_;
    // Line ends are found with memchr, which is many times faster than a
    // byte loop: the first LF, then any CR before it.
    const char* end = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(stop - start)));
    if (end == nullptr) end = stop;
    const char* cr = static_cast<const char*>(std::memchr(start, '\r', static_cast<std::size_t>(end - start)));
    if (cr != nullptr) end = cr;
    const std::size_t piece = static_cast<std::size_t>(end - start);
    if (end < stop) {
      chunkPos_ += piece + 1;
      if (*end == '\r') {
        if (end + 1 < stop) {
          if (end[1] == '\n') ++chunkPos_;
        } else {
          pendingLf_ = true;
        }
      }
      if (!spilled) {
        begin = start;
        length = piece;
        return true;
      }
      if (spill_.size() < keep) spill_.insert(spill_.end(), start, start + std::min(piece, keep - spill_.size()));
      length += piece;
      begin = spill_.data();
      return true;
    }
    // The line goes on in the next chunk.
    if (!spilled) {
      spill_.clear();
      spilled = true;
    }
    if (spill_.size() < keep) spill_.insert(spill_.end(), start, start + std::min(piece, keep - spill_.size()));
    length += piece;
    chunkPos_ = chunkEnd_;
    if (!Fill()) {
      begin = spill_.data();
      return true;
    }
  }
}

MboxMessageReader::Outcome MboxMessageReader::Next(std::vector<char>& bytes, unsigned long long& size) {
  bytes.clear();
  size = 0;
  if (failed_) return kEnd;
  if (!open_) {
    stream_.clear();
    errno = 0;
    stream_.open(path_, std::ios::binary);
    if (!stream_) {
      error_ = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
      failed_ = true;
      return kUnreadable;
    }
    // Read errors come out as exceptions that carry the system's error.
    stream_.exceptions(std::ios::badbit);
    open_ = true;
  }
  const char* line = nullptr;
  std::size_t length = 0;
  if (atStart_) {
    atStart_ = false;
    if (!NextLine(line, length, kMboxSeparatorLength)) return Ended();
  }

  for (;;) {
    bool kept = true;
    bool reserved = false;
    bool more = false;
    // Separator lines and the end of the file end a message; only the first
    // bytes of a line are needed to tell a separator once a message is over
    // the limit.
    // A line keeps no more than the message may still grow by (and at least
    // enough to tell a separator).
    while ((more = NextLine(line, length,
                            kept ? static_cast<std::size_t>(std::max<unsigned long long>(
                                       maxMessageBytes_ + 1 - size, kMboxSeparatorLength))
                                 : kMboxSeparatorLength)) &&
           !IsMboxSeparator(line, std::min(length, kMboxSeparatorLength))) {
      size += length + 1;
      if (kept && size > maxMessageBytes_) {
        kept = false;
        std::vector<char>().swap(bytes);
        std::vector<char>().swap(spill_);
      }
      if (!kept) continue;
      if (!reserved) {
        bytes.reserve(kInitialMessageReserve);
        reserved = true;
      }
      bytes.insert(bytes.end(), line, line + length);
      bytes.push_back('\n');
    }
    if (error_) break;
    if (!kept) return kOversized;
    if (size > 0) return kMessage;
    if (!more) return kEnd;
  }
  // What was read of a message cut short by the error is not a message.
  bytes.clear();
  return Ended();
}

MboxMessageReader::Outcome MboxMessageReader::Ended() {
  if (!error_) return kEnd;
  failed_ = true;
  return kUnreadable;
}

}  // namespace TobrinxMIMEEngineCommon
