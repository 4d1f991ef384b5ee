/*
 * Checks the compressed RTF container built by PackRtfCompressed, first by its header fields and
 * size, then by having a separate Python decoder recover the text. Both tests run over the same
 * list of inputs, from empty text to random bytes.
 */
#include "engine/output/PackRtfCompressed.h"

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "engine/output/ConvertHtmlToRtf.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_paths.h"

using TobrinxMIMEEngineCommon::ConvertHtmlToRtf;
using TobrinxMIMEEngineCommon::PackRtfCompressed;

namespace {

// The caller must make sure that four bytes follow at. The top byte is cast before the shift,
// because 0x80 or more shifted by 24 would not fit a signed int.
unsigned ReadLittleEndian32(const std::vector<unsigned char>& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<unsigned>(bytes[at + 3]) << 24;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct RtfCase {
  const char* name;
  std::string rtf;
};

// The order matters: the size check on mail takes its text by index 3.
std::vector<RtfCase> Cases() {
  std::string mail = ConvertHtmlToRtf(L"<html><body><p>Gr\u00FC\u00DFe {x}</p>\r\n</body></html>");
  // Far apart repeats: references reach back across the dictionary's wrap.
  std::string wrapping;
  // Lines have at most 24 bytes, so the loop runs over 830 times and the numbers start again after
  // 700. The text is nearly five times the format's 4096-byte dictionary.
  for (int i = 0; wrapping.size() < 20000; ++i) wrapping += "line " + std::to_string(i % 700) + " {\\b bold}\\par\r\n";
  std::string noise(9000, '\0');
  // The fixed seed gives the same bytes on each run.
  std::mt19937 random(7);
  for (char& c : noise) c = static_cast<char>(random());
  return {
      {"empty", std::string()},
      {"short", "{\\rtf1}"},
      {"run", std::string(300, 'x')},
      {"converted_mail", mail},
      // Starts like the pre-loaded dictionary, CR LF included.
      {"preload_text", "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}\\blue0\r\n\\par \\pard\\plain\\f0\\fs20 x"},
      {"wrapping", wrapping},
      {"noise", noise},
  };
}

TEST(PackRtfCompressed, HeaderOfTheCompressedForm) {
  for (const RtfCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<unsigned char> container = PackRtfCompressed(c.rtf);
    ASSERT_GE(container.size(), 19u) << "header, a control byte and the end token";
    // The field leaves out its own four bytes: a container of 19 bytes stores 15.
    EXPECT_EQ(ReadLittleEndian32(container, 0), container.size() - 4) << "COMPSIZE";
    EXPECT_EQ(ReadLittleEndian32(container, 4), c.rtf.size()) << "RAWSIZE";
    EXPECT_EQ(std::string(container.begin() + 8, container.begin() + 12), "LZFu");
    // Literals only would take 9 bytes for every 8.
    EXPECT_LE(container.size(), 16 + c.rtf.size() + c.rtf.size() / 8 + 3);
  }
  const std::string mail = Cases()[3].rtf;
  EXPECT_LT(PackRtfCompressed(mail).size(), mail.size() * 2 / 3) << "mail RTF compresses";
}

// An outside decoder, strict on every field, gives the text back byte for
// byte, also with pst-extractor's pre-load (LF CR in place of CR LF).
TEST(PackRtfCompressed, AnOutsideDecoderRecoversTheRtf) {
  const char* const python = "/usr/bin/python3";
  if (!boost::filesystem::exists(python)) GTEST_SKIP() << "no " << python;
  const std::string decoder =
      (boost::filesystem::path(__FILE__).parent_path() / "rtf_container.py").string();
  const std::string dir = test_support::OutputDir("engine/output/rtf_container");
  for (const RtfCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<unsigned char> container = PackRtfCompressed(c.rtf);
    const std::string in = dir + "/" + c.name + ".bin", out = dir + "/" + c.name + ".rtf";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // decoder starts.
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(container.data()), static_cast<std::streamsize>(container.size()));
    for (const char* preload : {"", "--preload-lf-cr"}) {
      // Without this, the second round could pass on the first round's output.
      boost::filesystem::remove(out);
      std::vector<std::string> command = {python, decoder, in, out};
      // Position 2 puts the option after the script and before the two paths.
      if (*preload) command.insert(command.begin() + 2, preload);
      const test_support::ToolResult decoded = test_support::RunTool(command);
      ASSERT_EQ(decoded.exit_code, 0) << preload << " " << decoded.output;
      // Comparing inside EXPECT_TRUE keeps thousands of raw bytes out of a failure message.
      EXPECT_TRUE(ReadFile(out) == c.rtf) << preload;
    }
  }
}

}  // namespace
