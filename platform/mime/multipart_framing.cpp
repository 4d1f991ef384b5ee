#include "platform/mime/multipart_framing.h"

#include <strings.h>
#include <vector>

#include "platform/mime/gmime_support.h"

namespace platform {
namespace mime {
namespace detail {
namespace {

// Multiparts nested deeper than this are not followed: their part header
// blocks are then read as GMime reads them, unmended.
const size_t kMaxNesting = 128;

// One line of the bytes: [begin, end) without its line end, next = the
// start of the following line.
struct Line {
  size_t begin = 0;
  size_t end = 0;
  size_t next = 0;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A header field line as GMime takes one: printable characters other than
// the colon (possibly none), optional blanks, then a colon.
bool IsHeaderField(const std::string& bytes, const Line& line) {
  size_t i = line.begin;
  while (i < line.end) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x21 || c > 0x7E || c == ':') break;
    ++i;
  }
  while (i < line.end && IsBlank(bytes[i])) ++i;
  return i < line.end && bytes[i] == ':';
}

// "--boundary" (end false) or "--boundary--" (end true), optionally followed
// by blanks: the lines GMime takes as a part's start or a multipart's end.
bool IsBoundaryLine(const std::string& bytes, const Line& line, const std::string& boundary, bool end) {
  size_t i = line.begin;
  if (line.end - i < boundary.size() + 2 || bytes.compare(i, 2, "--") != 0 ||
      bytes.compare(i + 2, boundary.size(), boundary) != 0)
    return false;
  i += 2 + boundary.size();
  if (end) {
    if (i + 2 > line.end || bytes.compare(i, 2, "--") != 0) return false;
    i += 2;
  }
  while (i < line.end && IsBlank(bytes[i])) ++i;
  return i == line.end;
}

// The boundary of a multipart Content-Type value, read as GMime reads it;
// empty for any other type. (Attached messages are leaves: the kit reads
// their parts when it parses them.)
std::string MultipartBoundary(const std::string& value) {
  GMimeContentType* type = g_mime_content_type_parse(ParserOptions(), value.c_str());
  if (!type) return std::string();
  std::string boundary;
  if (g_mime_content_type_is_type(type, "multipart", "*")) {
    const char* found = g_mime_content_type_get_parameter(type, "boundary");
    if (found) boundary = found;
  }
  g_object_unref(type);
  return boundary;
}

class FramingScanner {
 public:
  explicit FramingScanner(const std::string& bytes) : bytes_(bytes) {}

  // The bytes to put in, each with the position before which they go, in
  // increasing order: line ends that end a part's header block, CRs that
  // even the line ends around a boundary line.
  const std::vector<std::pair<size_t, std::string>>& Scan() {
    Line line;
    while (NextLine(line)) {
      if (state_ != State::Body && ReadHeaderLine(line)) continue;
      ReadBodyLine(line);
    }
    return insertions_;
  }

 private:
  enum class State { MessageHeader, PartHeader, Body };

  bool NextLine(Line& line) {
    if (at_ >= bytes_.size()) return false;
    const size_t lf = bytes_.find('\n', at_);
    line.begin = at_;
    if (lf == std::string::npos) {
      line.end = line.next = bytes_.size();
    } else {
      line.end = (lf > at_ && bytes_[lf - 1] == '\r') ? lf - 1 : lf;
      line.next = lf + 1;
    }
    at_ = line.next;
    return true;
  }

  // Reads one line of a header block; false when the block ended before it
  // and the line belongs to the body.
  bool ReadHeaderLine(const Line& line) {
    if (line.begin == line.end) {
      EndHeaderBlock();
      return true;
    }
    if (IsBlank(bytes_[line.begin])) {
      if (inContentType_) contentType_.append(bytes_, line.begin, line.end - line.begin);
      return true;
    }
    if (IsHeaderField(bytes_, line)) {
      const size_t colon = bytes_.find(':', line.begin);
      size_t nameEnd = colon;
      while (nameEnd > line.begin && IsBlank(bytes_[nameEnd - 1])) --nameEnd;
      inContentType_ = nameEnd - line.begin == 12 &&
                       strncasecmp(bytes_.c_str() + line.begin, "Content-Type", 12) == 0;
      if (inContentType_) contentType_.assign(bytes_, colon + 1, line.end - colon - 1);
      lastLineEnd_ = line.end;
      return true;
    }
    if (IsOpenBoundary(line)) {
      EndHeaderBlock();  // an empty part: GMime ends the block there too
      return false;
    }
    if (state_ == State::MessageHeader) return true;  // GMime passes over it
    const bool crlf = lastLineEnd_ < bytes_.size() && bytes_[lastLineEnd_] == '\r';
    insertions_.emplace_back(line.begin, crlf ? "\r\n" : "\n");
    EndHeaderBlock();
    return false;
  }

  void EndHeaderBlock() {
    const std::string boundary = contentType_.empty() ? std::string() : MultipartBoundary(contentType_);
    if (!boundary.empty() && boundaries_.size() < kMaxNesting) boundaries_.push_back(boundary);
    contentType_.clear();
    inContentType_ = false;
    state_ = State::Body;
  }

  bool IsOpenBoundary(const Line& line) const {
    for (const std::string& boundary : boundaries_) {
      if (IsBoundaryLine(bytes_, line, boundary, false) || IsBoundaryLine(bytes_, line, boundary, true)) return true;
    }
    return false;
  }

  // A boundary line of the innermost multipart it closes or opens a part
  // of; anything else is content.
  void ReadBodyLine(const Line& line) {
    if (line.end - line.begin < 2 || bytes_.compare(line.begin, 2, "--") != 0) return;
    for (size_t k = boundaries_.size(); k-- > 0;) {
      if (IsBoundaryLine(bytes_, line, boundaries_[k], true)) {
        EvenLineEndBefore(line);
        boundaries_.resize(k);
        return;
      }
      if (IsBoundaryLine(bytes_, line, boundaries_[k], false)) {
        EvenLineEndBefore(line);
        boundaries_.resize(k + 1);
        state_ = State::PartHeader;
        lastLineEnd_ = line.end;
        return;
      }
    }
  }

  // Makes the line end before a boundary line and the boundary line's own
  // end both CR LF where one of them is and the other is not.
  void EvenLineEndBefore(const Line& boundaryLine) {
    if (boundaryLine.begin == 0) return;
    const size_t lf = boundaryLine.begin - 1;  // the line end before is always a LF here
    const bool crBefore = (lf > 0 && bytes_[lf - 1] == '\r') || (!insertions_.empty() && insertions_.back().first == lf);
    const bool crAfter = boundaryLine.next > boundaryLine.end && bytes_[boundaryLine.end] == '\r';
    if (crAfter && !crBefore) {
      insertions_.emplace_back(lf, "\r");
    } else if (crBefore && !crAfter) {
      const bool atEnd = boundaryLine.end == bytes_.size();
      insertions_.emplace_back(boundaryLine.end, atEnd ? "\r\n" : "\r");
    }
  }

  const std::string& bytes_;
  size_t at_ = 0;
  State state_ = State::MessageHeader;
  std::vector<std::string> boundaries_;  // of the open multiparts, innermost last
  std::string contentType_;              // the last Content-Type value of the block
  bool inContentType_ = false;           // continuation lines belong to it
  size_t lastLineEnd_ = 0;               // end of the block's last field line
  std::vector<std::pair<size_t, std::string>> insertions_;
};

}  // namespace

bool MendMultipartFraming(const std::string& bytes, std::string& mended) {
  FramingScanner scanner(bytes);
  const std::vector<std::pair<size_t, std::string>>& insertions = scanner.Scan();
  if (insertions.empty()) return false;
  mended.clear();
  mended.reserve(bytes.size() + 2 * insertions.size());
  size_t copied = 0;
  for (const auto& at : insertions) {
    mended.append(bytes, copied, at.first - copied);
    mended += at.second;
    copied = at.first;
  }
  mended.append(bytes, copied, std::string::npos);
  return true;
}

}  // namespace detail
}  // namespace mime
}  // namespace platform
