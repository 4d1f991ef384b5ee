#include "platform/mime/address_list.h"

namespace platform {
namespace mime {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One mailbox being read: the words of its phrase, the address in angle
// brackets, and the first comment (a name for "addr (Name)").
struct Piece {
  std::string phrase;
  std::string angle;
  bool hasAngle = false;
  std::string comment;
  bool pendingBlank = false;  // a blank between phrase words still to be written
  size_t lastWord = 0;        // where the phrase's last word begins
  bool lastWordQuoted = false;
  bool phraseHasAt = false;   // kept, not searched for at every ':' of a long value

  void AddWord(const std::string& word, bool quoted = false) {
    if (pendingBlank && !phrase.empty()) {
      phrase += ' ';
      lastWord = phrase.size();
      lastWordQuoted = false;
    }
    pendingBlank = false;
    phrase += word;
    lastWordQuoted = lastWordQuoted || quoted;
    phraseHasAt = phraseHasAt || word.find('@') != std::string::npos;
  }
};

std::string Trimmed(const std::string& text) {
  size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  size_t last = text.size();
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

std::string WithoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (!IsBlank(c)) out += c;
  }
  return out;
}

// The position of the last double quote that a backslash does not escape,
// npos when there is none; a quote before it has a closing one.
size_t LastQuote(const std::string& value) {
  size_t last = std::string::npos;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\') ++i;
    else if (value[i] == '"') last = i;
  }
  return last;
}

void Finish(Piece& piece, std::vector<Mailbox>& out) {
  Mailbox mailbox;
  if (piece.hasAngle) {
    std::string address = WithoutBlanks(piece.angle);
    const size_t route = address.rfind(':');
    if (!address.empty() && address[0] == '@' && route != std::string::npos) {
      address.erase(0, route + 1);
    }
    mailbox.address = address;
    mailbox.name = Trimmed(piece.phrase);
  } else if (piece.phrase.find('@') != std::string::npos) {
    // "Big Bug bb@bug.com": the words before an addr-spec are its name.
    const std::string last = piece.phrase.substr(piece.lastWord);
    if (piece.lastWord > 0 && !piece.lastWordQuoted && last.find('@') != std::string::npos) {
      mailbox.address = last;
      mailbox.name = Trimmed(piece.phrase.substr(0, piece.lastWord));
    } else {
      mailbox.address = WithoutBlanks(piece.phrase);
      mailbox.name = Trimmed(piece.comment);
    }
  } else {
    mailbox.name = Trimmed(piece.phrase);
  }
  if (!mailbox.name.empty() || !mailbox.address.empty()) out.push_back(mailbox);
  piece = Piece();
}

}  // namespace

std::vector<Mailbox> ReadMailboxList(const std::string& value) {
  std::vector<Mailbox> out;
  Piece piece;
  size_t i = 0;
  const size_t n = value.size();
  const size_t lastQuote = LastQuote(value);
  while (i < n) {
    const char c = value[i];
    if (c == '"' && (lastQuote == std::string::npos || lastQuote <= i)) {
      ++i;  // a stray quote: read on as if it were not there
      continue;
    }
    if (c == '"') {
      std::string word;
      ++i;
      while (i < n && value[i] != '"') {
        if (value[i] == '\\' && i + 1 < n) ++i;
        word += value[i++];
      }
      ++i;
      if (piece.hasAngle) continue;
      piece.AddWord(word, true);
      continue;
    }
    if (c == '(') {
      std::string text;
      int depth = 1;
      ++i;
      while (i < n && depth > 0) {
        if (value[i] == '\\' && i + 1 < n) { text += value[i + 1]; i += 2; continue; }
        if (value[i] == '(') ++depth;
        if (value[i] == ')' && --depth == 0) break;
        text += value[i++];
      }
      ++i;
      if (piece.comment.empty()) piece.comment = text;
      piece.pendingBlank = true;
      continue;
    }
    if (c == '<') {
      // A second "<" in one piece: what stood in the first pair joins the name.
      if (piece.hasAngle) piece.AddWord(Trimmed(piece.angle));
      piece.hasAngle = true;
      piece.angle.clear();
      ++i;
      while (i < n && value[i] != '>') piece.angle += value[i++];
      ++i;
      continue;
    }
    if (c == ',' ) { Finish(piece, out); ++i; continue; }
    if (c == ';') { Finish(piece, out); ++i; continue; }
    if (c == ':' && !piece.hasAngle && !piece.phraseHasAt) {
      piece = Piece();  // a group's name
      ++i;
      continue;
    }
    if (IsBlank(c)) { piece.pendingBlank = true; ++i; continue; }
    std::string word;
    while (i < n && !IsBlank(value[i]) && value[i] != '"' && value[i] != '(' && value[i] != '<' &&
           value[i] != ',' && value[i] != ';' && value[i] != ':') {
      word += value[i++];
    }
    // A ':' that opens no group (inside an address, or after a "<...>")
    // is part of the word.
    if (word.empty() || (i < n && value[i] == ':' && piece.phraseHasAt)) {
      word += value[i++];
    }
    if (!piece.hasAngle) piece.AddWord(word);
  }
  Finish(piece, out);
  return out;
}

std::string FormatMailbox(const Mailbox& mailbox) {
  if (mailbox.name.empty()) return "<" + mailbox.address + ">";
  std::string out = "\"";
  for (char c : mailbox.name) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\" <" + mailbox.address + ">";
}

}  // namespace mime
}  // namespace platform
