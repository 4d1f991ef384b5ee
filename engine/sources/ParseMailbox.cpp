#include "engine/sources/ParseMailbox.h"

#include <cwctype>

namespace TobrinxMIMEEngineCommon {
namespace {

bool IsWhite(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

// Reads one mailbox; `at` is the position in the text.
class MailboxReader {
 public:
  MailboxReader(const std::wstring& text, std::wstring& name, std::wstring& address)
      : text_(text), name_(name), address_(address) {}

  void Read() {
    SkipWhite();
    if (AtEnd()) return;
    if (text_[at_] == L'<') {
      ReadAddress();
      return;
    }
    const bool quoted = text_[at_] == L'"';
    if (quoted) ReadQuotedName();
    else ReadPhrase();
    if (AtEnd()) return;
    if (text_[at_] == L'@') {
      ReadBareAddress(!quoted);
      return;
    }
    SkipWhite();
    if (!AtEnd()) ReadAddress();
  }

 private:
  bool AtEnd() const { return at_ >= text_.size(); }
  void SkipWhite() {
    while (!AtEnd() && IsWhite(text_[at_])) ++at_;
  }

  // At a backslash: the backslash goes, the next character is appended.
  void Escaped(std::wstring& out) {
    ++at_;
    if (!AtEnd()) out += text_[at_++];
  }

  // At "(": skips the comment, nested to any depth; an escaped character
  // inside it goes with the comment.
  void SkipComment() {
    int depth = 0;
    while (!AtEnd()) {
      const wchar_t c = text_[at_++];
      if (c == L'\\') {
        if (!AtEnd()) ++at_;
      } else if (c == L'(') {
        ++depth;
      } else if (c == L')' && --depth == 0) {
        return;
      }
    }
  }

  void ReadQuotedName() {
    ++at_;
    while (!AtEnd() && text_[at_] != L'"') {
      if (text_[at_] == L'\\') Escaped(name_);
      else name_ += text_[at_++];
    }
    if (!AtEnd()) ++at_;
  }

  void ReadPhrase() {
    while (!AtEnd()) {
      const wchar_t c = text_[at_];
      if (c == L'\\') { Escaped(name_); continue; }
      if (c == L'(') { SkipComment(); continue; }
      if (c == L'@') return;
      if (c == L'<') {
        while (!name_.empty() && IsWhite(name_.back())) name_.pop_back();
        return;
      }
      name_ += c;
      ++at_;
    }
  }

  void ReadAddress() {
    if (text_[at_] == L'<') ++at_;
    while (!AtEnd()) {
      const wchar_t c = text_[at_];
      if (c == L'\\') { Escaped(address_); continue; }
      if (c == L'(') { SkipComment(); continue; }
      if (c == L'>') return;
      if (c == L'<') {
        name_ += address_;
        address_.clear();
      } else if (!IsWhite(c)) {
        address_ += c;
      }
      ++at_;
    }
  }

  // At the "@" of an address without angle brackets. After a phrase of
  // several words ("Big Bug bb@bug.com") the last word starts the address
  // and the words before it are the name; otherwise everything collected
  // starts the address.
  void ReadBareAddress(bool afterPhrase) {
    size_t lastWord = 0;
    if (afterPhrase) {
      size_t blank = name_.size();
      while (blank > 0 && !IsWhite(name_[blank - 1])) --blank;
      size_t nameEnd = blank;
      while (nameEnd > 0 && IsWhite(name_[nameEnd - 1])) --nameEnd;
      if (blank < name_.size() && nameEnd > 0) lastWord = blank;
    }
    if (lastWord > 0) {
      address_ = name_.substr(lastWord);
      name_.resize(lastWord);
      while (!name_.empty() && IsWhite(name_.back())) name_.pop_back();
    } else {
      address_ = name_;
      name_.clear();
    }
    while (!AtEnd()) {
      const wchar_t c = text_[at_];
      if (c == L'\\') { Escaped(address_); continue; }
      if (c == L'(') { SkipComment(); continue; }
      if (IsWhite(c)) return;
      address_ += c;
      ++at_;
    }
  }

  const std::wstring& text_;
  std::wstring& name_;
  std::wstring& address_;
  size_t at_ = 0;
};

}  // namespace

void ParseMailbox(const std::wstring& text, std::wstring& name, std::wstring& address) {
  MailboxReader(text, name, address).Read();
}

}  // namespace TobrinxMIMEEngineCommon
