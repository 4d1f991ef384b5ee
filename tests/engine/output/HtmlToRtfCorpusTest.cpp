#include "engine/output/ConvertHtmlToRtf.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "engine/model/Utf8Text.h"
#include "engine/sources/MboxMessageReader.h"
#include "platform/mime/email.h"
#include "platform/mime/mime_entity.h"
#include "tests/engine/output/RtfTestSupport.h"
#include "tests/support/test_paths.h"

using namespace TobrinxMIMEEngineCommon;
namespace fs = boost::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every message of the corpus: each .eml file, and each message of each mbox.
std::vector<std::string> CorpusMessages(const std::string& root) {
  std::vector<std::string> messages;
  for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
    if (!fs::is_regular_file(it->path())) continue;
    if (it->path().extension() == ".eml") messages.push_back(ReadFile(it->path()));
    if (it->path().extension() == ".mbox") {
      MboxMessageReader reader(it->path().string());
      std::vector<char> bytes;
      unsigned long long size = 0;
      while (reader.Next(bytes, size) == MboxMessageReader::kMessage) {
        messages.emplace_back(bytes.begin(), bytes.end());
      }
    }
  }
  return messages;
}

// The raw bytes of every text/html leaf, attached messages included.
void CollectHtmlParts(const platform::mime::MimeEntity& entity, std::vector<std::string>& parts) {
  const std::string type = entity.ContentType();
  if (type == "message/rfc822") {
    platform::mime::MimeEntity attached;
    if (attached.LoadMime(entity.GetEntireBody())) CollectHtmlParts(attached, parts);
    return;
  }
  for (std::size_t i = 0; i < entity.NumParts(); ++i) CollectHtmlParts(entity.GetPart(i), parts);
  if (entity.NumParts() == 0 && type == "text/html") parts.push_back(entity.GetEntireBody());
}

// Each byte as the code point of the same number: every value up to 0xFF
// reaches the pass, whatever the part's charset.
std::wstring BytesAsCodePoints(const std::string& bytes) {
  std::wstring text;
  for (char c : bytes) text += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return text;
}

// True when every ASCII character of `html` but line ends comes back, in
// order, in the HTML a reader rebuilds (which may add characters: references
// for non-ASCII ones in tags, end tags of elements that had none).
bool LosesNoCharacter(const std::wstring& html, const std::wstring& rebuilt) {
  std::size_t at = 0;
  for (wchar_t c : html) {
    if (c == L'\r' || c == L'\n' || c < 0 || c > 0x7F) continue;
    at = rebuilt.find(c, at);
    if (at == std::wstring::npos) return false;
    ++at;
  }
  return true;
}

void ExpectSoundRtf(const std::wstring& html, const std::string& what) {
  const std::string rtf = ConvertHtmlToRtf(html);
  ASSERT_EQ(rtf.rfind(rtf_test::kRtfHeader, 0), 0u) << what;
  EXPECT_EQ(rtf_test::RtfStructureFault(rtf), "") << what;
  EXPECT_TRUE(LosesNoCharacter(html, rtf_test::RebuildHtml(rtf))) << what;
}

TEST(HtmlToRtfCorpus, EveryHtmlPartAndEveryCutOfItConvertsSoundlyAndLosesNothing) {
  REQUIRE_SHARED(root, "corpora/mime");
  std::vector<std::wstring> texts;
  std::size_t htmlParts = 0;
  for (const std::string& message : CorpusMessages(root)) {
    platform::mime::MimeEntity entity;
    std::vector<std::string> parts;
    if (entity.LoadMime(message)) CollectHtmlParts(entity, parts);
    htmlParts += parts.size();
    for (const std::string& part : parts) {
      texts.push_back(Utf8ToWide(part));
      texts.push_back(BytesAsCodePoints(part));
    }
    platform::mime::Email email;
    std::string html;
    if (email.LoadMime(message) && email.GetHtmlBody(html)) texts.push_back(Utf8ToWide(html));
    // A whole message is not HTML, but it is odd text the pass must survive.
    texts.push_back(BytesAsCodePoints(message));
  }
  ASSERT_GT(htmlParts, 0u);
  for (std::size_t n = 0; n < texts.size(); ++n) {
    const std::wstring& text = texts[n];
    ExpectSoundRtf(text, "text " + std::to_string(n));
    // Cut short anywhere, tags, comments and elements are left unterminated.
    const std::size_t step = text.size() / 64 + 1;
    for (std::size_t cut = 1; cut < text.size(); cut += step) {
      ExpectSoundRtf(text.substr(0, cut), "text " + std::to_string(n) + " cut at " + std::to_string(cut));
    }
  }
}

}  // namespace
