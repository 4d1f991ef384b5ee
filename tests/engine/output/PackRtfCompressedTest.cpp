#include "engine/output/PackRtfCompressed.h"

#include <fstream>
#include <iterator>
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

unsigned ReadLittleEndian32(const std::vector<unsigned char>& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<unsigned>(bytes[at + 3]) << 24;
}

TEST(PackRtfCompressed, HeaderThenTheTextUnchanged) {
  for (const std::string& rtf : {std::string("{\\rtf1}"), std::string(300, 'x'), std::string()}) {
    const std::vector<unsigned char> container = PackRtfCompressed(rtf);
    ASSERT_EQ(container.size(), rtf.size() + 16);
    EXPECT_EQ(ReadLittleEndian32(container, 0), rtf.size() + 12) << "COMPSIZE";
    EXPECT_EQ(ReadLittleEndian32(container, 4), rtf.size()) << "RAWSIZE";
    EXPECT_EQ(std::string(container.begin() + 8, container.begin() + 12), "MELA");
    EXPECT_EQ(ReadLittleEndian32(container, 8), 0x414C454Du);
    EXPECT_EQ(ReadLittleEndian32(container, 12), 0u) << "CRC";
    EXPECT_EQ(std::string(container.begin() + 16, container.end()), rtf);
  }
}

TEST(PackRtfCompressed, AnOutsideDecoderRecoversTheRtf) {
  const char* const python = "/usr/bin/python3";
  if (!boost::filesystem::exists(python)) GTEST_SKIP() << "no " << python;
  const std::string decoder =
      (boost::filesystem::path(__FILE__).parent_path() / "rtf_container.py").string();
  const std::string dir = test_support::OutputDir("engine/output/rtf_container");
  const std::string rtf = ConvertHtmlToRtf(L"<html><body><p>Gr\u00FC\u00DFe {x}</p>\r\n</body></html>");
  const std::vector<unsigned char> container = PackRtfCompressed(rtf);
  const std::string in = dir + "/container.bin", out = dir + "/recovered.rtf";
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(container.data()), static_cast<std::streamsize>(container.size()));
  const test_support::ToolResult decoded = test_support::RunTool({python, decoder, in, out});
  ASSERT_EQ(decoded.exit_code, 0) << decoded.output;
  std::ifstream recovered(out, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(recovered), std::istreambuf_iterator<char>()), rtf);
}

}  // namespace
