#include "engine/sources/SplitAddressList.h"

namespace TobrinxMIMEEngineCommon {
namespace {

void AppendPiece(std::wstring& piece, std::vector<std::wstring>& pieces) {
  if (!piece.empty()) pieces.push_back(piece);
  piece.clear();
}

// Inside a group a piece of blanks is no member: an empty group gives nothing.
void AppendMember(std::wstring& piece, std::vector<std::wstring>& pieces) {
  if (piece.find_first_not_of(L" \t\r\n") == std::wstring::npos) piece.clear();
  AppendPiece(piece, pieces);
}

// The old rule: every comma ends a piece.
void SplitAtEveryComma(const std::wstring& text, size_t from, std::wstring& piece,
                       std::vector<std::wstring>& pieces) {
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] == L',') AppendPiece(piece, pieces);
    else piece += text[i];
  }
  AppendPiece(piece, pieces);
}

}  // namespace

void SplitAddressList(const std::wstring& text, std::vector<std::wstring>& pieces) {
  std::wstring piece;
  bool quoted = false;
  bool inAngle = false;
  int commentDepth = 0;
  bool inGroup = false;   // after a group's "name:", until its ";"
  bool sawAddress = false;  // the piece holds an "@" or a "<" outside quotes and comments
  size_t pieceStart = 0;  // where `piece` began in `text`
  size_t openedAt = 0;    // where the quote, comment or angle bracket we are in opened
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (piece.empty()) pieceStart = i;
    if (c == L'\\' && i + 1 < text.size()) {
      piece += c;
      piece += text[++i];
      continue;
    }
    const bool nested = quoted || inAngle || commentDepth > 0;
    if (quoted) {
      if (c == L'"') quoted = false;
    } else if (commentDepth > 0) {
      if (c == L'(') ++commentDepth;
      if (c == L')') --commentDepth;
    } else if (inAngle) {
      if (c == L'>') inAngle = false;
    } else if (c == L',') {
      if (inGroup) AppendMember(piece, pieces);
      else AppendPiece(piece, pieces);
      sawAddress = false;
      continue;
    } else if (c == L':' && !inGroup && !sawAddress) {
      // Group syntax (RFC 5322 3.4): the group's name goes, its members stay.
      piece.clear();
      inGroup = true;
      continue;
    } else if (c == L';') {
      if (inGroup) AppendMember(piece, pieces);
      else AppendPiece(piece, pieces);
      sawAddress = false;
      inGroup = false;
      continue;
    } else if (c == L'@') {
      sawAddress = true;
    } else if (c == L'"') {
      quoted = true;
    } else if (c == L'(') {
      commentDepth = 1;
    } else if (c == L'<') {
      inAngle = true;
      sawAddress = true;
    }
    if (!nested && (quoted || inAngle || commentDepth > 0)) openedAt = i;
    piece += c;
  }
  if (quoted || inAngle || commentDepth > 0) {
    // Keep what stood before the unclosed opening as one run, then cut the
    // rest at every comma.
    piece.resize(openedAt - pieceStart);
    SplitAtEveryComma(text, openedAt, piece, pieces);
    return;
  }
  AppendPiece(piece, pieces);
}

}  // namespace TobrinxMIMEEngineCommon
