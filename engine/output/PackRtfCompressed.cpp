// The [MS-OXRTFCP] container in its compressed form ("LZFu"), the form every
// reader of PidTagRtfCompressed decompresses. All integers unsigned 32-bit
// little-endian, n = the byte length of the RTF text, c = that of CONTENTS:
//
//   offset  size  field     value
//   0       4     COMPSIZE  c + 12 (the bytes after this field)
//   4       4     RAWSIZE   n
//   8       4     COMPTYPE  0x75465A4C, the bytes "LZFu" (compressed)
//   12      4     CRC       the [MS-OXRTFCP] CRC of the c bytes of CONTENTS
//   16      c     CONTENTS  runs, each a control byte and up to 8 tokens
//
// Token i of a run is bit i of its control byte (least significant first):
// 0 a literal byte; 1 a reference of 2 bytes, big-endian, the upper 12 bits an
// offset into a 4096-byte circular dictionary and the lower 4 the length
// minus 2 (lengths 2 to 17). Every byte written, literal or copied, also goes
// into the dictionary at its write position, which wraps at 4096. The
// dictionary starts pre-loaded with kPreload and writing starts after it. The
// stream ends with a reference whose offset is the write position; the
// control bits after it are zero.
//
// The compressor is greedy over hash chains of 3-byte prefixes (a 2-byte
// reference saves nothing over two literals). A reference never overlaps the
// bytes it produces (every reader copies byte by byte, but this leaves no
// doubt) and never reads the pre-loaded CR LF: pst-extractor pre-loads LF CR
// there, and would copy those two bytes swapped.
#include "engine/output/PackRtfCompressed.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pst/ndb/crc.h"

namespace TobrinxMIMEEngineCommon {

namespace {

const std::size_t kHeaderSize = 16;
const std::uint32_t kHeaderBytesAfterCompSize = 12;  // RAWSIZE, COMPTYPE, CRC
const std::uint32_t kCompressedType = 0x75465A4C;    // "LZFu"

// [MS-OXRTFCP] 2.1.2.1: the dictionary's initial 207 bytes.
const char kPreload[] =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript "
    "\\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n"
    "\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
const std::size_t kPreloadSize = sizeof kPreload - 1;
static_assert(sizeof kPreload - 1 == 207, "the pre-loaded dictionary is 207 bytes");

const std::size_t kDictionarySize = 4096;
const std::size_t kDictionaryMask = kDictionarySize - 1;
const std::size_t kMinMatch = 3;   // shortest reference worth writing
const std::size_t kMaxMatch = 17;  // 4 bits of length, plus 2
const std::size_t kTokensPerRun = 8;

const unsigned kHashBits = 12;
const std::uint32_t kNoPosition = 0xFFFFFFFFu;
const int kMaxChainSteps = 16;  // candidates tried per position; more find barely longer runs

void PutLittleEndian32(std::vector<unsigned char>& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// The stream as the decoder's dictionary sees it: the pre-load, then the RTF.
// Positions count from the pre-load's first byte; position p lives in
// dictionary slot p mod 4096.
class LzfuCompressor {
 public:
  explicit LzfuCompressor(const std::string& rtf)
      : end_(kPreloadSize + rtf.size()), stream_(end_ + kLoadPadding, 0) {
    std::memcpy(stream_.data(), kPreload, kPreloadSize);
    if (!rtf.empty()) std::memcpy(stream_.data() + kPreloadSize, rtf.data(), rtf.size());
    for (std::uint32_t& h : head_) h = kNoPosition;
    preloadCrLf_ = static_cast<std::size_t>(std::strstr(kPreload, "\r\n") - kPreload);
    for (std::size_t p = 0; p < kPreloadSize; ++p) Insert(p);
  }

  // The most CONTENTS can take: a control byte for every 8 tokens, each
  // token at most the byte it stands for, and the end token.
  static std::size_t MaxContentsSize(std::size_t rtfSize) { return rtfSize + rtfSize / kTokensPerRun + 4; }

  // Writes CONTENTS at out, which has MaxContentsSize bytes; returns its size.
  std::size_t Compress(unsigned char* out) {
    unsigned char* next = out;
    std::size_t position = kPreloadSize;
    unsigned char* control = nullptr;
    unsigned tokens = kTokensPerRun;
    while (true) {
      if (tokens == kTokensPerRun) {
        control = next++;
        *control = 0;
        tokens = 0;
      }
      if (position == end_) {
        *control |= static_cast<unsigned char>(1u << tokens);
        next = PutReference(next, position & kDictionaryMask, 0);
        return static_cast<std::size_t>(next - out);
      }
      std::size_t from = 0;
      const std::size_t length = LongestMatch(position, from);
      if (length >= kMinMatch) {
        *control |= static_cast<unsigned char>(1u << tokens);
        next = PutReference(next, from & kDictionaryMask, length);
        // The ends of a copied run are enough to find it again; entering
        // every position inside it costs a third of the time and, crowding
        // the chains with near neighbours, even compresses worse.
        Insert(position);
        Insert(position + length - 1);
        position += length;
      } else {
        *next++ = stream_[position];
        Insert(position);
        ++position;
      }
      ++tokens;
    }
  }

 private:
  // Bytes past the end, so that 8-byte loads never leave the buffer.
  static const std::size_t kLoadPadding = 8;

  std::uint32_t Hash(std::size_t p) const {
    std::uint32_t word;
    std::memcpy(&word, &stream_[p], sizeof word);
    return ((word & 0xFFFFFFu) * 2654435761u) >> (32 - kHashBits);  // the 3 bytes at p (little-endian load)
  }

  // Enters position p (when 3 bytes start there) at the head of its chain.
  void Insert(std::size_t p) {
    if (p + kMinMatch > end_) return;
    const std::uint32_t h = Hash(p);
    previous_[p & kDictionaryMask] = head_[h];
    head_[h] = static_cast<std::uint32_t>(p);
  }

  // How many of the first `limit` bytes at a and b are equal.
  static std::size_t EqualPrefix(const unsigned char* a, const unsigned char* b, std::size_t limit) {
    std::size_t k = 0;
    while (k < limit) {
      std::uint64_t x, y;
      std::memcpy(&x, a + k, sizeof x);
      std::memcpy(&y, b + k, sizeof y);
      if (x != y) return std::min(limit, k + static_cast<std::size_t>(__builtin_ctzll(x ^ y)) / 8);
      k += sizeof x;
    }
    return limit;
  }

  // The longest earlier run equal to the bytes at position that the decoder
  // can still copy from its dictionary; its start in `from`.
  std::size_t LongestMatch(std::size_t position, std::size_t& from) const {
    const std::size_t available = end_ - position;
    if (available < kMinMatch) return 0;
    const std::size_t limit = available < kMaxMatch ? available : kMaxMatch;
    const unsigned char* here = &stream_[position];
    std::size_t best = 0;
    std::uint32_t candidate = head_[Hash(position)];
    for (int step = 0; step < kMaxChainSteps && candidate != kNoPosition; ++step) {
      const std::size_t start = candidate;
      // The decoder overwrites a slot 4096 bytes after it was written.
      if (position - start >= kDictionarySize) break;
      // Intact: the slot's next user lies 4096 bytes on, past this position.
      candidate = previous_[start & kDictionaryMask];
      std::size_t length = std::min(limit, position - start);  // no overlap with the copy itself
      if (start <= preloadCrLf_ + 1) length = start < preloadCrLf_ ? std::min(length, preloadCrLf_ - start) : 0;
      if (length <= best || stream_[start + best] != here[best]) continue;  // cannot do better
      const std::size_t k = EqualPrefix(&stream_[start], here, length);
      if (k > best) {
        best = k;
        from = start;
        if (best == limit) break;
      }
    }
    return best;
  }

  static unsigned char* PutReference(unsigned char* out, std::size_t offset, std::size_t length) {
    const unsigned value = static_cast<unsigned>(offset << 4 | (length < 2 ? 0 : length - 2));
    out[0] = static_cast<unsigned char>(value >> 8);
    out[1] = static_cast<unsigned char>(value);
    return out + 2;
  }

  std::size_t end_;  // position after the RTF's last byte
  std::vector<unsigned char> stream_;
  std::uint32_t head_[1u << kHashBits];
  std::uint32_t previous_[kDictionarySize] = {};
  std::size_t preloadCrLf_ = 0;  // position of the pre-load's CR
};

}  // namespace

std::vector<unsigned char> PackRtfCompressed(const std::string& rtf) {
  std::vector<unsigned char> container(kHeaderSize + LzfuCompressor::MaxContentsSize(rtf.size()));
  const std::size_t contents = LzfuCompressor(rtf).Compress(container.data() + kHeaderSize);
  container.resize(kHeaderSize + contents);
  PutLittleEndian32(container, 0, static_cast<std::uint32_t>(contents) + kHeaderBytesAfterCompSize);
  PutLittleEndian32(container, 4, static_cast<std::uint32_t>(rtf.size()));
  PutLittleEndian32(container, 8, kCompressedType);
  PutLittleEndian32(container, 12, pstlib::compute_crc(container.data() + kHeaderSize, contents));
  return container;
}

}  // namespace TobrinxMIMEEngineCommon
