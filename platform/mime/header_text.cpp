#include "platform/mime/header_text.h"

#include <cctype>
#include <strings.h>

#include "platform/mime/charset_text.h"
#include "platform/mime/gmime_support.h"

namespace platform {
namespace mime {
namespace {

const char* const kAddressHeaders[] = {
    "From", "To", "Cc", "Bcc", "Sender", "Reply-To",
    "Resent-From", "Resent-To", "Resent-Cc", "Resent-Bcc", "Resent-Sender", "Resent-Reply-To"};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Take(char* decoded) {
  std::string result = decoded ? decoded : "";
  g_free(decoded);
  return result;
}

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

std::string DecodeText(const std::string& text) {
  return Take(g_mime_utils_header_decode_text(detail::ParserOptions(), text.c_str()));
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
