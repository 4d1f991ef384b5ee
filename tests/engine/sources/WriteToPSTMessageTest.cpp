/*
 * Writes Apple Mail and mbox items into messages of a real output store and reads the resulting
 * properties back. The fixture opens a store on a copy of the template and keeps its top folder; a
 * test then makes an item, asks for a fresh message and hands both the store's database and that
 * message to WriteToPSTMessage. The checks read the message's property bag while the store is
 * still open, so committing and reopening the file are not covered here.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/output/PSTAssetFolder.h"
#include "engine/output/PSTAssetStore.h"
#include "engine/sources/EMLXEmailAsset.h"
#include "engine/sources/MBOXEmailAsset.h"
#include "platform/resources.h"
#include "pst/ltp/property_bag.h"
#include "pst/messaging/folder.h"
#include "pst/messaging/message.h"
#include "tests/engine/sources/SourceFixtures.h"
#include "tests/support/test_paths.h"

using namespace TobrinxMIMEEngineCommon;
using namespace source_fixtures;
namespace fs = boost::filesystem;

namespace {

// The low 16 bits of a tag are its MAPI property type: 0x0003 is a 32-bit integer, read with
// get_value_4, and 0x001F a Unicode string, read as std::wstring.
const unsigned int kTagMessageFlags = 0x0E070003;
const unsigned int kTagSubject = 0x0037001F;
const unsigned int kTagBody = 0x1000001F;

// A new message in the top folder of an output store copied from the template.
class WriteToPSTMessage : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string templatePath = platform::ResourcePath("Template.bin");
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so no test meets the
    // null store_ and folder_.
    if (!fs::is_regular_file(templatePath)) GTEST_SKIP() << "no generated template";
    dir_ = fs::path(test_support::OutputDir("engine/sources/write_to_pst"));
    store_ = boost::make_shared<PSTAssetStore>((dir_ / "out.pst").string(), L"out", 0, templatePath);
    ASSERT_EQ(store_->Load({}, {}, {}, true, false), 0);
    folder_ = boost::dynamic_pointer_cast<PSTAssetFolder>(store_->GetRootFolderMutable())->GetPSTFolder();
  }

  boost::shared_ptr<pstlib::message> NewMessage() { return folder_->create_message(L"IPM.Note"); }

  boost::shared_ptr<EMLXEmailAsset> Emlx(const std::string& name, const std::string& message,
                                         const std::string& flags) {
    const fs::path file = dir_ / name;
    WriteFile(file, EmlxBytes(message, flags));
    return EMLXEmailAsset::Read(file.string());
  }

  static unsigned int Flags(const pstlib::message& message) {
    return message.get_property_bag()->get_value_4(kTagMessageFlags);
  }

  fs::path dir_;
  boost::shared_ptr<PSTAssetStore> store_;
  boost::shared_ptr<pstlib::folder> folder_;
};

TEST_F(WriteToPSTMessage, EmlxReadFlagIsAddedToTheHeaderFlags) {
  struct Case {
    std::string extraHeader, plistFlags;
    unsigned int wantFlags;
  };
  // A flag from either source is enough to mark the message read. In the last row the property
  // list says 0, yet bit 0 of the header's status still gives 0x1, so an unread property list must
  // not clear the header's flag.
  const std::vector<Case> cases = {
      {"", "1", 0x1},                         // read in Apple Mail
      {"", "0", 0x0},                         // unread: the mapping's flags stay
      {"", "", 0x0},                          // no flags in the property list
      {"X-Mozilla-Status: 0001\r\n", "0", 0x1},  // read by the header alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extraHeader + "/" + c.plistFlags);
    const auto item = Emlx("m.emlx", c.extraHeader + SimpleMessage("hello"), c.plistFlags);
    ASSERT_TRUE(item->HasContent());
    const boost::shared_ptr<pstlib::message> message = NewMessage();
    EXPECT_TRUE(item->WriteToPSTMessage(store_->GetPST().get(), message));
    EXPECT_EQ(Flags(*message), c.wantFlags);
    EXPECT_EQ(message->get_property_bag()->read_prop<std::wstring>(kTagSubject), L"hello");
  }
}

TEST_F(WriteToPSTMessage, EmlxItemWithoutMessageAnswersFalse) {
  // Read returns an item even when the file does not exist; the write must then answer false and
  // leave no subject in the message.
  const auto missing = EMLXEmailAsset::Read((dir_ / "missing.emlx").string());
  const boost::shared_ptr<pstlib::message> message = NewMessage();
  EXPECT_FALSE(missing->WriteToPSTMessage(store_->GetPST().get(), message));
  EXPECT_FALSE(message->get_property_bag()->prop_exists(kTagSubject));
}

TEST_F(WriteToPSTMessage, MboxMessageIsUnquotedRepairedAndKeepsItsHeaderFlags) {
  const std::string text =
      "From: Ann <ann@example.com>\n"
      "Subject: quoted\n"
      "X-Mozilla-Status: 0001\n"
      "\n"
      ">From the start of a line\n"
      ">>From deeper\n";
  const auto item = MBOXEmailAsset::FromBytes(std::vector<char>(text.begin(), text.end()));
  const boost::shared_ptr<pstlib::message> message = NewMessage();
  EXPECT_TRUE(item->WriteToPSTMessage(store_->GetPST().get(), message));
  const pstlib::property_bag& bag = *message->get_property_bag();
  EXPECT_EQ(bag.read_prop<std::wstring>(kTagSubject), L"quoted");
  std::wstring body = bag.read_prop<std::wstring>(kTagBody);
  // The stored body may end its lines in CRLF, so carriage returns are dropped before the text is
  // compared.
  body.erase(std::remove(body.begin(), body.end(), L'\r'), body.end());
  // One ">" is taken off a quoted From line: ">From the" becomes "From the", and ">>From deeper"
  // keeps one of its two.
  EXPECT_EQ(body, L"From the start of a line\n>From deeper\n");
  EXPECT_EQ(Flags(*message), 0x1u);

  // Without an X-Mozilla-Status header the flags must be 0, which shows that the 0x1 above came
  // from the header.
  const std::string unread = "From: a@example.com\nSubject: x\n\nbody\n";
  const auto plain = MBOXEmailAsset::FromBytes(std::vector<char>(unread.begin(), unread.end()));
  const boost::shared_ptr<pstlib::message> second = NewMessage();
  EXPECT_TRUE(plain->WriteToPSTMessage(store_->GetPST().get(), second));
  EXPECT_EQ(Flags(*second), 0x0u);
}

}  // namespace
