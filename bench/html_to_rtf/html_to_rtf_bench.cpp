// What the RTF form of an HTML body costs: ConvertHtmlToRtf and
// PackRtfCompressed over synthetic HTML of a mail client's kind (paragraphs,
// links, a style sheet, non-ASCII text), against a plain copy of the same
// characters. Then the compressed container alone against the uncompressed
// one ("MELA": the 16-byte header and a copy of the RTF) over the same RTF,
// in alternated rounds, with the sizes. Then a text whose first element never
// ends, so that its read-ahead and copy cover all of it, at one and at four
// times the size.
//
//   bench_html_to_rtf [megabytes of HTML]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/output/ConvertHtmlToRtf.h"
#include "engine/output/PackRtfCompressed.h"
#include "platform/utf8_paths.h"

namespace {

using namespace TobrinxMIMEEngineCommon;

typedef std::chrono::steady_clock Clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::wstring MailLikeHtml(std::size_t characters) {
  std::wstring html =
      L"<html><head><meta charset=\"utf-8\"><style>p { margin: 0 } a { color: #06c }</style>"
      L"</head>\r\n<body>\r\n";
  while (html.size() < characters) {
    html += L"<p>Gr\u00FC\u00DFe aus K\u00F6ln, see <a href=\"https://example.com/a?b=c\">the "
            L"link</a>  and <b>this</b> {braces} \\ back\u2026 \U0001F600</p>\r\n"
            L"<div><img src=\"cid:part1\" alt=\"x\"><br><!-- a comment --></div>\r\n";
  }
  html += L"</body></html>\r\n";
  return html;
}

// A style sheet that never ends, holding tags, comments and end tags that are not its own.
std::wstring UnterminatedHtml(std::size_t characters) {
  std::wstring html;
  while (html.size() < characters) html += L"<style>a{x}<foo><!-- never </b ";
  return html;
}

// The container this system wrote before it compressed: header, then the RTF.
std::vector<unsigned char> UncompressedContainer(const std::string& rtf) {
  std::vector<unsigned char> container(16 + rtf.size());
  const unsigned int header[4] = {static_cast<unsigned int>(rtf.size() + 12), static_cast<unsigned int>(rtf.size()),
                                  0x414C454D, 0};
  std::memcpy(container.data(), header, sizeof header);
  std::memcpy(container.data() + 16, rtf.data(), rtf.size());
  return container;
}

// The RTF of a message-sized HTML body packed both ways, `rounds` times each,
// alternated; prints the RTF bytes per second of each and the sizes.
void CompareContainers(const std::string& rtf, int rounds) {
  double compressed = 0, uncompressed = 0;
  std::size_t compressedSize = 0, uncompressedSize = 0;
  for (int round = 0; round < rounds; ++round) {
    Clock::time_point start = Clock::now();
    compressedSize = PackRtfCompressed(rtf).size();
    compressed += SecondsSince(start);
    start = Clock::now();
    uncompressedSize = UncompressedContainer(rtf).size();
    uncompressed += SecondsSince(start);
  }
  const double bytes = static_cast<double>(rtf.size()) * rounds;
  std::printf("container of %zu bytes of RTF, %d rounds: LZFu %.1f MB/s (%zu bytes, %.0f%%), "
              "MELA %.1f MB/s (%zu bytes); LZFu takes %.1f times as long\n",
              rtf.size(), rounds, bytes / compressed / 1e6, compressedSize, 100.0 * compressedSize / rtf.size(),
              bytes / uncompressed / 1e6, uncompressedSize, compressed / uncompressed);
}

double Convert(const std::wstring& html, std::size_t& rtfBytes) {
  const Clock::time_point start = Clock::now();
  const std::vector<unsigned char> container = PackRtfCompressed(ConvertHtmlToRtf(html));
  const double seconds = SecondsSince(start);
  rtfBytes = container.size();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  platform::UseUtf8Paths();
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 16.0;
  const std::size_t characters = static_cast<std::size_t>(megabytes * 1024 * 1024);

  const std::wstring html = MailLikeHtml(characters);
  Clock::time_point start = Clock::now();
  const std::wstring copy(html);
  const double copySeconds = SecondsSince(start);
  std::size_t rtfBytes = 0;
  const double convertSeconds = Convert(html, rtfBytes);
  std::printf("mail-like HTML: %zu characters -> %zu bytes of container in %.3f s "
              "(%.1f M characters/s); a plain copy takes %.4f s (%zu)\n",
              html.size(), rtfBytes, convertSeconds, html.size() / convertSeconds / 1e6,
              copySeconds, copy.size());

  const double convertOnly = [&] {
    const Clock::time_point begin = Clock::now();
    const std::string rtf = ConvertHtmlToRtf(html);
    return SecondsSince(begin);
  }();
  std::printf("ConvertHtmlToRtf alone: %.3f s\n", convertOnly);
  // A typical mail body (about 20 KB of HTML) many times, and the whole text once.
  CompareContainers(ConvertHtmlToRtf(MailLikeHtml(20 * 1024)), 500);
  CompareContainers(ConvertHtmlToRtf(html), 3);

  for (std::size_t scale : {1, 4}) {
    const std::wstring odd = UnterminatedHtml(characters / 4 * scale);
    const double seconds = Convert(odd, rtfBytes);
    std::printf("unterminated element: %zu characters in %.3f s (%.1f M characters/s)\n",
                odd.size(), seconds, odd.size() / seconds / 1e6);
  }
  return 0;
}
