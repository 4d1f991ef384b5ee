#include "platform/mime/header_text.h"

#include <cctype>
#include <strings.h>
#include <vector>

#include "platform/mime/charset_text.h"
#include "platform/mime/gmime_support.h"

namespace platform {
namespace mime {
namespace {

const char* const kAddressHeaders[] = {
    "From", "To", "Cc", "Bcc", "Sender", "Reply-To",
    "Resent-From", "Resent-To", "Resent-Cc", "Resent-Bcc", "Resent-Sender", "Resent-Reply-To"};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Finds encoded words =?charset?B|Q?text?= in one text. Positions come in
// increasing order, so the next "?=" and the next white space found are kept
// and reused: a long value full of "=?" is read in linear time.
class EncodedWordFinder {
 public:
  explicit EncodedWordFinder(const std::string& text) : text_(text) {}

  // Length of an encoded word starting at `at`, 0 when there is none there.
  size_t LengthAt(size_t at) {
    if (text_.compare(at, 2, "=?") != 0) return 0;
    const size_t pos = text_.find('?', at + 2);
    if (pos == std::string::npos || pos + 2 >= text_.size() || text_[pos + 2] != '?') return 0;
    const char encoding = static_cast<char>(std::toupper(static_cast<unsigned char>(text_[pos + 1])));
    if (encoding != 'B' && encoding != 'Q') return 0;
    const size_t end = Next(close_, pos + 3, [this](size_t from) { return text_.find("?=", from); });
    if (end == std::string::npos) return 0;
    const size_t blank = Next(blank_, at, [this](size_t from) { return text_.find_first_of(" \t\r\n", from); });
    if (blank < end) return 0;
    return end + 2 - at;
  }

 private:
  struct Found {
    size_t from = std::string::npos;  // where the last search started
    size_t at = std::string::npos;    // what it found
  };

  // The first match at or after `from`: the kept one while it still is.
  template <typename Search>
  static size_t Next(Found& found, size_t from, Search search) {
    const bool kept = found.from != std::string::npos && from >= found.from &&
                      (found.at == std::string::npos || found.at >= from);
    if (!kept) {
      found.from = from;
      found.at = search(from);
    }
    return found.at;
  }

  const std::string& text_;
  Found close_;
  Found blank_;
};

bool HoldsAddressSpecial(const std::string& text) {
  return text.find_first_of(",;:<>@()[]\"\\") != std::string::npos;
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string Unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// The charset (without an RFC 2231 language) and the bytes of one encoded
// word =?charset?B|Q?payload?=, read leniently as mail readers do.
void DecodeWord(const std::string& word, std::string& charset, std::string& bytes) {
  const size_t mark = word.find('?', 2);
  charset = word.substr(2, mark - 2);
  charset = charset.substr(0, charset.find('*'));
  const char encoding = static_cast<char>(std::toupper(static_cast<unsigned char>(word[mark + 1])));
  const std::string payload = word.substr(mark + 3, word.size() - mark - 5);
  bytes.clear();
  if (encoding == 'B') {
    // Padding left short still decodes its last characters.
    std::string padded = payload;
    while (padded.size() % 4) padded += '=';
    std::string out(padded.size() * 3 / 4 + 3, '\0');
    gint state = 0;
    guint save = 0;
    const gsize length = g_base64_decode_step(padded.data(), padded.size(),
                                              reinterpret_cast<guchar*>(&out[0]), &state, &save);
    bytes.assign(out, 0, length);
    return;
  }
  for (size_t i = 0; i < payload.size(); ++i) {
    const char c = payload[i];
    if (c == '_') {
      bytes += ' ';
    } else if (c == '=' && i + 2 < payload.size() && std::isxdigit(static_cast<unsigned char>(payload[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(payload[i + 2]))) {
      bytes += static_cast<char>(std::stoi(payload.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      bytes += c;
    }
  }
}

size_t ReplacementCount(const std::string& utf8) {
  size_t count = 0;
  for (size_t at = utf8.find("\xEF\xBF\xBD"); at != std::string::npos; at = utf8.find("\xEF\xBF\xBD", at + 3))
    ++count;
  return count;
}

// Adjacent words in one charset: a character may be split across two words,
// so their joined bytes are converted; but a stateful charset such as
// ISO-2022-JP returns to ASCII at the end of each word, and some converters
// refuse the two escapes that joining puts side by side. The reading with
// fewer replacement characters wins.
std::string DecodeWordRun(const std::vector<std::string>& words, const std::string& charset) {
  std::string joinedBytes;
  std::string separately;
  for (const std::string& bytes : words) {
    joinedBytes += bytes;
    separately += DecodeToUtf8(bytes, charset);
  }
  const std::string joined = DecodeToUtf8(joinedBytes, charset);
  return ReplacementCount(separately) < ReplacementCount(joined) ? separately : joined;
}

// Decodes the encoded words of an unstructured text. White space between two
// encoded words goes; every other text stays as it is.
std::string DecodeText(const std::string& text) {
  EncodedWordFinder words(text);
  std::string out;
  std::string charset;
  std::vector<std::string> pending;
  auto flush = [&]() {
    if (!pending.empty()) out += DecodeWordRun(pending, charset);
    pending.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    const size_t length = words.LengthAt(i);
    if (!length) {
      flush();
      out += text[i++];
      continue;
    }
    std::string wordCharset;
    std::string bytes;
    DecodeWord(text.substr(i, length), wordCharset, bytes);
    if (!pending.empty() && strcasecmp(wordCharset.c_str(), charset.c_str()) != 0) flush();
    charset = wordCharset;
    pending.push_back(bytes);
    i += length;
    size_t next = i;
    while (next < text.size() && IsBlank(text[next])) ++next;
    if (next < text.size() && next > i && words.LengthAt(next)) i = next;
  }
  flush();
  return out;
}

// Decodes encoded words outside angle brackets, keeping the structure of
// the list: a decoded word with specials is quoted, a quoted string whose
// inside holds encoded words is decoded in place and re-escaped.
std::string DecodeAddressList(const std::string& text) {
  EncodedWordFinder words(text);
  std::string out;
  size_t i = 0;
  int commentDepth = 0;
  bool inAngle = false;
  while (i < text.size()) {
    const char c = text[i];
    if (commentDepth > 0) {
      if (c == '\\' && i + 1 < text.size()) { out.append(text, i, 2); i += 2; continue; }
      if (c == '(') ++commentDepth;
      if (c == ')') --commentDepth;
      out += c;
      ++i;
      continue;
    }
    if (inAngle) {
      if (c == '>') inAngle = false;
      out += c;
      ++i;
      continue;
    }
    if (c == '"') {
      size_t end = i + 1;
      while (end < text.size() && text[end] != '"') end += (text[end] == '\\') ? 2 : 1;
      const std::string inside = text.substr(i + 1, std::min(end, text.size()) - i - 1);
      if (inside.find("=?") != std::string::npos) {
        out += Quoted(DecodeText(Unescaped(inside)));
      } else {
        out.append(text, i, std::min(end + 1, text.size()) - i);
      }
      i = end + 1;
      continue;
    }
    if (size_t length = words.LengthAt(i)) {
      // A run of encoded words separated only by white space is one phrase.
      size_t end = i + length;
      for (;;) {
        size_t next = end;
        while (next < text.size() && IsBlank(text[next])) ++next;
        const size_t more = next < text.size() ? words.LengthAt(next) : 0;
        if (!more) break;
        end = next + more;
      }
      const std::string decoded = DecodeText(text.substr(i, end - i));
      out += HoldsAddressSpecial(decoded) ? Quoted(decoded) : decoded;
      i = end;
      continue;
    }
    if (c == '(') commentDepth = 1;
    if (c == '<') inAngle = true;
    out += c;
    ++i;
  }
  return out;
}

}  // namespace

bool IsAddressHeader(const std::string& name) {
  for (const char* candidate : kAddressHeaders) {
    if (strcasecmp(candidate, name.c_str()) == 0) return true;
  }
  return false;
}

std::string UnfoldHeader(const std::string& raw) {
  std::string out;
  out.reserve(raw.size());
  for (char c : raw) {
    if (c != '\r' && c != '\n') out += c;
  }
  size_t first = 0;
  while (first < out.size() && IsBlank(out[first])) ++first;
  size_t last = out.size();
  while (last > first && IsBlank(out[last - 1])) --last;
  return out.substr(first, last - first);
}

std::string DecodeHeaderValue(const std::string& name, const std::string& raw) {
  const std::string text = DecodeToUtf8(UnfoldHeader(raw), std::string());
  if (text.find("=?") == std::string::npos) return text;
  return IsAddressHeader(name) ? DecodeAddressList(text) : DecodeText(text);
}

}  // namespace mime
}  // namespace platform
