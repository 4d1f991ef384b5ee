/*
 * Feeds header fields to the converter's header step and checks the properties and recipient rows
 * it writes. The fixture copies the Unicode template once per test, and its Convert helper opens a
 * new message in that copy for each call, so table-driven cases do not see each other's
 * properties. Expected entry ids come from MakeOneOffEntryId, so these tests check which name and
 * address go into an entry id, not its byte layout.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/output/CkEmailToPSTMessageConverter.h"
#include "engine/output/OneOffEntryId.h"
#include "pst/ltp/property_bag.h"
#include "tests/engine/output/ConverterFixtures.h"

namespace {

using namespace TobrinxMIMEEngineCommon;
using namespace converter_test;
using ByteVector = std::vector<unsigned char>;

// The lower 16 bits of a tag are the value's type: 0x0040 is a FILETIME, 0x001F UTF-16 text,
// 0x0102 binary and 0x0003 a 32-bit integer.
const unsigned int kTransportHeaders = 0x007D001F;
const unsigned int kReturnPath = 0x1046001F;
const unsigned int kSubject = 0x0037001F;
const unsigned int kMessageId = 0x1035001F;
const unsigned int kInReplyTo = 0x1042001F;
const unsigned int kReferences = 0x1039001F;
const unsigned int kSubmitTime = 0x00390040;
const unsigned int kModificationTime = 0x30080040;
const unsigned int kDeliveryTime = 0x0E060040;
const unsigned int kPriority = 0x00260003;
const unsigned int kImportance = 0x00170003;
const unsigned int kFlags = 0x0E070003;
// An identity is four properties that belong together: entry id, name, address type and address.
// The sent-representing set comes from From, the sender set from Sender or, without a usable one,
// from From.
const unsigned int kSentRepEntryId = 0x00410102, kSentRepName = 0x0042001F, kSentRepType = 0x0064001F,
                   kSentRepAddress = 0x0065001F;
const unsigned int kSenderEntryId = 0x0C190102, kSenderName = 0x0C1A001F, kSenderType = 0x0C1E001F,
                   kSenderAddress = 0x0C1F001F;
const unsigned int kReplyNames = 0x0050001F, kReplyAddresses = 0x3FFC001F, kReplyEntries = 0x004F0102;
const unsigned int kDisplayTo = 0x0E04001F, kDisplayCc = 0x0E03001F, kDisplayBcc = 0x0E02001F;
const unsigned int kRowDisplayName = 0x3001001F, kRowType = 0x0C150003, kRowSmtp = 0x39FE001F,
                   kRowEmail = 0x3003001F, kRowAddressType = 0x3002001F, kRowEntryId = 0x0FFF0102,
                   kRowId = 0x67F20003;

// FILETIME of a Unix time.
unsigned long long FileTime(long long seconds) { return seconds * 10000000ULL + 0x019DB1DED53E8000ULL; }

class ConvertHeaders : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TemplatePath(true).empty()) GTEST_SKIP() << "no generated template";
    store_ = CopyTemplate("engine/output/headers");
  }

  // A new message with the headers of `header` (and a short body) converted.
  const pstlib::property_bag& Convert(const std::string& header) {
    message_ = store_.NewMessage();
    // The two newlines end the last field and add the blank line before the body, so callers pass
    // fields without a final newline.
    const std::unique_ptr<platform::mime::Email> email = Parse(header + "\n\nbody\n");
    EXPECT_TRUE(email);
    CkEmailToPSTMessageConverter().ConvertHeaders(email.get(), message_);
    return *message_->get_property_bag();
  }

  TestStore store_;
  boost::shared_ptr<pstlib::message> message_;
};

TEST_F(ConvertHeaders, EnvelopeFieldsAndDates) {
  const pstlib::property_bag& bag = Convert(
      "Return-Path: <bounce@example.com>\n"
      "From: Ann <ann@example.com>\n"
      "Subject: =?UTF-8?B?R3LDvMOfZQ==?= now\n"
      "Message-ID: <m1@example.com>\n"
      "In-Reply-To: <m0@example.com>\n"
      "References: <a@example.com> <m0@example.com>\n"
      "Date: Tue, 14 Jan 2014 10:20:30 +0100\n"
      "Delivery-Date: Tue, 14 Jan 2014 10:25:00 +0000");
  // The header text is kept as received except for its line ends, which go from LF to CR LF.
  EXPECT_NE(Text(bag, kTransportHeaders).find(L"Message-ID: <m1@example.com>\r\n"), std::wstring::npos);
  // The return path, like the message ids below, keeps its angle brackets.
  EXPECT_EQ(Text(bag, kReturnPath), L"<bounce@example.com>");
  EXPECT_EQ(Text(bag, kSubject), L"Gr\u00FC\u00DFe now");
  EXPECT_EQ(Text(bag, kMessageId), L"<m1@example.com>");
  EXPECT_EQ(Text(bag, kInReplyTo), L"<m0@example.com>");
  EXPECT_EQ(Text(bag, kReferences), L"<a@example.com> <m0@example.com>");
  const long long sent = 1389691230;  // 2014-01-14 09:20:30 UTC
  EXPECT_EQ(bag.get_value_8(kSubmitTime), FileTime(sent));
  EXPECT_EQ(bag.get_value_8(kModificationTime), FileTime(sent));
  // 10:25:00 UTC is 3870 seconds after the sent time, as the Date field's +0100 puts 10:20:30 at
  // 09:20:30 UTC.
  EXPECT_EQ(bag.get_value_8(kDeliveryTime), FileTime(1389695100));
}

TEST_F(ConvertHeaders, WithoutDateNoTimeIsWrittenAndAbsentFieldsWriteNothing) {
  const pstlib::property_bag& bag = Convert("From: a@example.com");
  EXPECT_FALSE(bag.prop_exists(kSubmitTime));
  EXPECT_FALSE(bag.prop_exists(kDeliveryTime));
  EXPECT_FALSE(bag.prop_exists(kSubject));
  EXPECT_FALSE(bag.prop_exists(kMessageId));
  EXPECT_FALSE(bag.prop_exists(kReturnPath));
  EXPECT_FALSE(bag.prop_exists(kReplyEntries));
  EXPECT_FALSE(bag.prop_exists(kDisplayTo));
  // The creation time the folder gave the message stays its modification time.
  EXPECT_TRUE(bag.prop_exists(kModificationTime));
  EXPECT_EQ(message_->get_recipient_table()->size(), 0u);
}

// A date that cannot be read writes no time at all (not 1970); a readable
// Delivery-Date still gives the delivery time.
TEST_F(ConvertHeaders, AnUnreadableDateWritesNoTime) {
  const pstlib::property_bag& undated = Convert("From: a@example.com\nDate: Whenever you like\nDelivery-Date: soon");
  EXPECT_FALSE(undated.prop_exists(kSubmitTime));
  EXPECT_FALSE(undated.prop_exists(kDeliveryTime));
  // FileTime(0) is 1970, the value an unreadable date would give if it were taken as zero.
  EXPECT_NE(undated.get_value_8(kModificationTime), FileTime(0));
  // This date has the usual form but a day of 00, so it must be rejected for its value, not its
  // syntax.
  const pstlib::property_bag& delivered =
      Convert("From: a@example.com\nDate: Sun, 00 Jan 1900 00:00:00 +0000\n"
              "Delivery-Date: Tue, 14 Jan 2014 10:25:00 +0000");
  EXPECT_FALSE(delivered.prop_exists(kSubmitTime));
  EXPECT_EQ(delivered.get_value_8(kDeliveryTime), FileTime(1389695100));
}

TEST_F(ConvertHeaders, PriorityImportanceAndMozillaStatus) {
  struct Case {
    std::string fields;
    int priority, importance;
    unsigned int flags;
  };
  // Priority is -1, 0 or 1 and importance 0, 1 or 2, from low to high; letter case is ignored, and
  // an absent or unknown word gives the middle value. Of the Mozilla status only bit 0 comes
  // through, as the read flag: 0x0005 gives 1 and 8000 gives 0. Trailing letters are ignored, but
  // a value that starts with them counts as 0.
  const std::vector<Case> cases = {
      {"", 0, 1, 0},
      {"Priority: Non-Urgent\nImportance: High", -1, 2, 0},
      {"Priority: nOn-uRgEnT\nImportance: LOW", -1, 0, 0},
      {"Priority: URGENT\nImportance: normal", 1, 1, 0},
      {"Priority: normal\nImportance: highest", 0, 1, 0},
      {"X-Mozilla-Status: 0001", 0, 1, 1},
      {"X-Mozilla-Status: 8000", 0, 1, 0},
      {"X-Mozilla-Status: 0x0005", 0, 1, 1},
      {"X-Mozilla-Status: 0003zz", 0, 1, 1},
      {"X-Mozilla-Status: zz01", 0, 1, 0},
  };
  for (const Case& c : cases) {
    const pstlib::property_bag& bag = Convert("From: a@example.com\n" + c.fields);
    // The bag returns unsigned values, so the cast is needed for a stored 0xFFFFFFFF to compare
    // equal to -1.
    EXPECT_EQ(static_cast<int>(bag.get_value_4(kPriority)), c.priority) << c.fields;
    EXPECT_EQ(static_cast<int>(bag.get_value_4(kImportance)), c.importance) << c.fields;
    EXPECT_EQ(bag.get_value_4(kFlags), c.flags) << c.fields;
  }
}

TEST_F(ConvertHeaders, FlagsFromTheHeadersReplaceEarlierOnes) {
  message_ = store_.NewMessage();
  // Includes bits 0x10, 0x02 and 0x01. All must be gone afterwards, as the header step overwrites
  // the flags and does not merge them; a flag meant to last has to be set after it.
  const unsigned int earlier = 0x13;
  message_->set_prop(kFlags, &earlier);
  const std::unique_ptr<platform::mime::Email> email = Parse("From: a@b\n\nx\n");
  CkEmailToPSTMessageConverter().ConvertHeaders(email.get(), message_);
  EXPECT_EQ(message_->get_property_bag()->get_value_4(kFlags), 0u);
}

TEST_F(ConvertHeaders, IdentitiesFromFromAndSender) {
  struct Case {
    std::string fields;
    std::wstring repName, repAddress;  // empty: no sent-representing identity
    std::wstring senderName, senderAddress;  // empty: no sender identity
  };
  // An address without a name serves as its own name, and spaces around a name are trimmed. Just
  // the first of several senders counts, and a comma inside quotes does not separate two. A Sender
  // field with no address falls back to From, but a missing From is not filled from Sender.
  const std::vector<Case> cases = {
      {"From: Ann <ann@example.com>", L"Ann", L"ann@example.com", L"Ann", L"ann@example.com"},
      {"From: ann@example.com", L"ann@example.com", L"ann@example.com", L"ann@example.com", L"ann@example.com"},
      {"From: \"  A  \" <a@example.com>", L"A", L"a@example.com", L"A", L"a@example.com"},
      {"From: Ann <ann@example.com>\nSender: Bob <bob@example.com>, Carl <carl@example.com>", L"Ann",
       L"ann@example.com", L"Bob", L"bob@example.com"},
      {"From: Ann <ann@example.com>\nSender: \"Doe, Jo\" <jo@example.com>", L"Ann", L"ann@example.com",
       L"Doe, Jo", L"jo@example.com"},
      {"Sender: bob@example.com", L"", L"", L"bob@example.com", L"bob@example.com"},
      {"From: Ann <ann@example.com>\nSender: ,", L"Ann", L"ann@example.com", L"Ann", L"ann@example.com"},
      {"Subject: nobody", L"", L"", L"", L""},
  };
  for (const Case& c : cases) {
    const pstlib::property_bag& bag = Convert(c.fields);
    SCOPED_TRACE(c.fields);
    EXPECT_EQ(Text(bag, kSentRepName), c.repName);
    EXPECT_EQ(Text(bag, kSentRepAddress), c.repAddress);
    EXPECT_EQ(Text(bag, kSenderName), c.senderName);
    EXPECT_EQ(Text(bag, kSenderAddress), c.senderAddress);
    if (!c.repName.empty()) {
      EXPECT_EQ(Text(bag, kSentRepType), L"SMTP");
      EXPECT_EQ(Bytes(bag, kSentRepEntryId), MakeOneOffEntryId(c.repName, L"SMTP", c.repAddress));
    } else {
      // An empty name above could also come from an empty stored value, so the entry id is checked
      // for being absent.
      EXPECT_FALSE(bag.prop_exists(kSentRepEntryId));
    }
    if (!c.senderName.empty()) {
      EXPECT_EQ(Text(bag, kSenderType), L"SMTP");
      EXPECT_EQ(Bytes(bag, kSenderEntryId), MakeOneOffEntryId(c.senderName, L"SMTP", c.senderAddress));
    } else {
      EXPECT_FALSE(bag.prop_exists(kSenderEntryId));
    }
  }
}

TEST_F(ConvertHeaders, ReplyToListsAndEntries) {
  const pstlib::property_bag& bag =
      Convert("From: a@example.com\nReply-To: first@example.com, B <b@example.com>");
  EXPECT_EQ(Text(bag, kReplyNames), L"first@example.com;B");
  EXPECT_EQ(Text(bag, kReplyAddresses), L"first@example.com;b@example.com");
  const ByteVector first = MakeOneOffEntryId(L"first@example.com", L"SMTP", L"first@example.com");
  const ByteVector second = MakeOneOffEntryId(L"B", L"SMTP", L"b@example.com");
  const ByteVector entries = converter_test::Bytes(bag, kReplyEntries);
  ASSERT_GE(entries.size(), 8u);
  // The value starts with a 32-bit entry count and a 32-bit size of what follows. Single bytes are
  // compared, the low ones, which is enough while the size stays below 256.
  EXPECT_EQ(entries[0], 2);
  // Each entry is padded to a multiple of four: 5 bytes take 8, and 8 stay 8.
  const size_t firstPadded = (first.size() + 3) / 4 * 4, secondPadded = (second.size() + 3) / 4 * 4;
  EXPECT_EQ(entries[4], 4 + firstPadded + 4 + secondPadded);
  // The first entry starts at 12, after the 8-byte head and its own 4-byte length. The second
  // follows the padded first and another length, at 16 + firstPadded.
  EXPECT_EQ(ByteVector(entries.begin() + 12, entries.begin() + 12 + first.size()), first);
  EXPECT_EQ(ByteVector(entries.begin() + 16 + firstPadded, entries.begin() + 16 + firstPadded + second.size()), second);
  EXPECT_EQ(entries.size(), 8 + 4 + firstPadded + 4 + secondPadded);

  const pstlib::property_bag& none = Convert("From: a@example.com\nReply-To: ,");
  EXPECT_FALSE(none.prop_exists(kReplyNames));
  EXPECT_FALSE(none.prop_exists(kReplyAddresses));
  // A Reply-To field without any address still writes the entry list, with count and size both
  // zero, whereas a missing field writes no list at all.
  EXPECT_EQ(Bytes(none, kReplyEntries), ByteVector(8, 0));
}

TEST_F(ConvertHeaders, OneRecipientRowForEveryAddressAndTheDisplayLists) {
  const pstlib::property_bag& bag = Convert(
      "From: a@example.com\n"
      "To: Ann <ann@example.com>, bob@example.com\n"
      "Cc: \"Nobody\" < >, =?UTF-8?B?5Lit?= <zh@example.com>\n"
      "Bcc: hidden@example.com");
  struct Row {
    std::wstring name;
    unsigned int type;
    std::wstring address;
  };
  // Rows follow the order To, Cc, Bcc, with types 1, 2 and 3. The blank address of "Nobody" is
  // replaced by "-@-", so that recipient still gets a row.
  const std::vector<Row> rows = {
      {L"Ann", 1, L"ann@example.com"},
      {L"bob@example.com", 1, L"bob@example.com"},
      {L"Nobody", 2, L"-@-"},
      {L"\u4E2D", 2, L"zh@example.com"},
      {L"hidden@example.com", 3, L"hidden@example.com"},
  };
  const boost::shared_ptr<pstlib::table_impl> table = message_->get_recipient_table();
  // Asserted, not just expected, because the loop reads a table row for every expected one.
  ASSERT_EQ(table->size(), rows.size());
  for (unsigned int i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    // Row ids count from 1, while the table is indexed from 0.
    EXPECT_EQ(table->get_cell_value(i, kRowId), i + 1);
    EXPECT_EQ(CellText(*table, i, kRowDisplayName), rows[i].name);
    EXPECT_EQ(table->get_cell_value(i, kRowType), rows[i].type);
    EXPECT_EQ(CellText(*table, i, kRowSmtp), rows[i].address);
    EXPECT_EQ(CellText(*table, i, kRowEmail), rows[i].address);
    EXPECT_EQ(CellText(*table, i, kRowAddressType), L"SMTP");
    EXPECT_EQ(table->read_cell(i, kRowEntryId), MakeOneOffEntryId(rows[i].name, L"SMTP", rows[i].address));
  }
  // The display lists hold names, not addresses, and put a semicolon after each one, the last
  // included; the reply lists only put it between entries.
  EXPECT_EQ(Text(bag, kDisplayTo), L"Ann;bob@example.com;");
  EXPECT_EQ(Text(bag, kDisplayCc), L"Nobody;\u4E2D;");
  EXPECT_EQ(Text(bag, kDisplayBcc), L"hidden@example.com;");
}

}  // namespace
