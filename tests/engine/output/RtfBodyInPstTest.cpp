/*
 * Checks that an RTF body stored in a PST comes back byte for byte when other programs read it.
 * HTML is converted to RTF, and WriteMessageWithRtf packs it into a message in a copy of a
 * template. Python scripts then extract the stored property and the RTF into files, which ReadFile
 * loads for the comparison. The decoder script works on property.bin, so the pypff step has to run
 * before it. The test is run once for each of the two templates.
 */
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "engine/output/ConvertHtmlToRtf.h"
#include "engine/output/PackRtfCompressed.h"
#include "platform/resources.h"
#include "pst/messaging/folder.h"
#include "pst/messaging/message.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/exceptions.h"
#include "tests/support/outside_readers.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_paths.h"

using namespace TobrinxMIMEEngineCommon;
namespace fs = boost::filesystem;

namespace {

const unsigned int kRootFolderNid = 0x122;
const unsigned int kSubjectTag = 0x0037001F;       // PidTagSubject
const unsigned int kRtfCompressedTag = 0x10090102; // PidTagRtfCompressed
const unsigned int kRtfInSyncTag = 0x0E1F000B;     // PidTagRtfInSync

// Finds the variant by trying: 32-bit ids (ANSI) first, and 64-bit ids (Unicode) if the file is
// refused as invalid_format. Any other exception, or a failure of the second attempt, goes to the
// caller.
pstlib::shared_db_ptr OpenPst(const std::string& path) {
  try {
    return pstlib::shared_db_ptr(new pstlib::database_impl<unsigned int>(path));
  } catch (const pstlib::invalid_format&) {
    return pstlib::shared_db_ptr(new pstlib::database_impl<unsigned long long>(path));
  }
}

// A copy of the template with one message in its top folder holding `rtf`
// as PidTagRtfCompressed.
void WriteMessageWithRtf(const std::string& templatePath, const std::string& path, const std::string& rtf) {
  fs::copy_file(templatePath, path);
  const pstlib::shared_db_ptr db = OpenPst(path);
  const boost::shared_ptr<pstlib::folder> root =
      pstlib::make_folder(db, db->lookup_node(kRootFolderNid), boost::shared_ptr<pstlib::folder>());
  // Takes the first subfolder without a check, so the template must have at least one folder below
  // its root.
  const boost::shared_ptr<pstlib::folder> top = *root->subfolder_begin();
  const boost::shared_ptr<pstlib::message> message = top->create_message(L"IPM.Note");
  const std::wstring subject = L"RTF body";
  message->set_prop(kSubjectTag, &subject);
  // set_prop is given addresses, so the values are named variables that live until the message has
  // been saved.
  const std::vector<unsigned char> container = PackRtfCompressed(rtf);
  message->set_prop(kRtfCompressedTag, &container);
  const unsigned char inSync = 1;
  message->set_prop(kRtfInSyncTag, &inSync);
  // The message is saved first, then the node of the folder that holds it, and the commit comes
  // last so that it takes in both.
  message->save();
  top->get_property_bag()->get_node()->save();
  db->commit(true);
}

// Binary mode keeps line ends as they are, which a byte comparison needs. A file that cannot be
// opened gives an empty string, so the comparison with a real body fails.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RtfBodyInPst : public ::testing::TestWithParam<const char*> {};

TEST_P(RtfBodyInPst, ReadersDecompressTheRtfUnchanged) {
  const std::string templatePath = platform::ResourcePath(GetParam());
  if (!fs::is_regular_file(templatePath)) GTEST_SKIP() << "no generated " << GetParam();
  REQUIRE_SHARED(checker, "tools/pstcheck.py");
  const std::string dir = test_support::OutputDir(std::string("engine/output/rtf_body_") + GetParam());
  const std::string pst = dir + "/store.pst";
  // Long enough, even compressed, to leave the heap for a subnode of its own.
  std::wstring html = L"<html><body><p>Gr\u00FC\u00DFe {x} \U0001F600</p>\r\n";
  // The unsigned product wraps at 32 bits, giving 0, 2654435761, 1013904226 and so on. Such
  // scattered digits repeat little from line to line, so compression cannot shrink the body far.
  for (unsigned i = 0; i < 600; ++i)
    html += L"<div class=\"line\">line " + std::to_wstring(i * 2654435761u) + L"</div>\r\n";
  html += L"</body></html>";
  // The text now holds characters that need care in RTF: braces, letters outside ASCII and an
  // emoji that does not fit in 16 bits.
  const std::string rtf = ConvertHtmlToRtf(html);
  // Stops the test if the packed body gets too small, as it would then no longer cover storage in
  // a subnode.
  ASSERT_GT(PackRtfCompressed(rtf).size(), 3580u);
  WriteMessageWithRtf(templatePath, pst, rtf);

  // pypff gives the property as stored and the RTF libpff decompresses from
  // it; our own strict decoder and readpst take the same RTF out of it.
  const fs::path here = fs::path(__FILE__).parent_path();
  const test_support::ToolResult read = test_support::RunTool({"/usr/bin/python3", (here / "rtf_body_pypff.py").string(),
                                                               pst, dir + "/property.bin", dir + "/rtf_body.rtf"});
  ASSERT_EQ(read.exit_code, 0) << read.output;
  const std::vector<unsigned char> container = PackRtfCompressed(rtf);
  // Packs the RTF a second time and expects the same bytes, so this relies on PackRtfCompressed
  // giving equal output for equal input. EXPECT_TRUE keeps a failure from printing both bodies.
  EXPECT_TRUE(ReadFile(dir + "/property.bin") == std::string(container.begin(), container.end()));
  EXPECT_TRUE(ReadFile(dir + "/rtf_body.rtf") == rtf) << "pypff's rtf_body";
  // Decodes the extracted property on its own, so a fault in storing can be told from one in
  // packing.
  const test_support::ToolResult decoded = test_support::RunTool(
      {"/usr/bin/python3", (here / "rtf_container.py").string(), dir + "/property.bin", dir + "/recovered.rtf"});
  ASSERT_EQ(decoded.exit_code, 0) << decoded.output;
  EXPECT_TRUE(ReadFile(dir + "/recovered.rtf") == rtf);
  const test_support::ToolResult readpst = test_support::RunTool(
      {"/usr/bin/python3", (here / "rtf_body_readpst.py").string(), pst, dir + "/readpst", dir + "/readpst.rtf"});
  ASSERT_EQ(readpst.exit_code, 0) << readpst.output;
  EXPECT_TRUE(ReadFile(dir + "/readpst.rtf") == rtf) << "readpst's rtf-body.rtf";

  const test_support::ToolResult check = test_support::RunTool({"/usr/bin/python3", checker, pst});
  EXPECT_EQ(check.exit_code, 0) << check.output;
  EXPECT_OUTSIDE_READERS_AGREE(pst, dir + "/readers");
}

// The order of the values matters: the test names are taken from the index, 0 for unicode and 1
// for ansi.
INSTANTIATE_TEST_SUITE_P(BothVariants, RtfBodyInPst, ::testing::Values("Template.bin", "Template-ansi.bin"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // gtest allows only letters, digits and underscores in these names, so
                           // the file names with their dots cannot be used.
                           return std::string(info.index == 0 ? "unicode" : "ansi");
                         });

}  // namespace
