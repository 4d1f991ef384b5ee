/*
 * Builds MIME messages as text, converts them into messages of a copied PST template, and reads
 * back the stored bodies, attachments and nested messages. The fixture copies the template and
 * opens a new message before each test; Run then parses and converts into that message and returns
 * its property bag. Attachment values are checked in the attachment's own bag and, in several
 * tests, in the message's attachment table too. Tests that end with the outside checkers must save
 * and commit first, because those tools read the file on disk.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/output/AddAttachment.h"
#include "engine/output/CkEmailToPSTMessageConverter.h"
#include "pst/ltp/property_bag.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/node.h"
#include "tests/engine/output/ConverterFixtures.h"

namespace {

using namespace TobrinxMIMEEngineCommon;
using namespace converter_test;
using ByteVector = std::vector<unsigned char>;

// Property tags: the upper 16 bits are the property's id and the lower 16 its type, 0x001F for
// UTF-16 text, 0x001E for 8-bit text, 0x0102 for binary, 0x0003 for a 32-bit integer, 0x000B for a
// boolean and 0x000D for an object.
const unsigned int kSubject = 0x0037001F;
const unsigned int kBody = 0x1000001F;
const unsigned int kBodyHtml = 0x1013001E;
const unsigned int kCodepage = 0x3FDE0003;
const unsigned int kRtf = 0x10090102;
const unsigned int kRtfInSync = 0x0E1F000B;
const unsigned int kFlags = 0x0E070003;
const unsigned int kHasAttachments = 0x0E1B000B;
const unsigned int kMessageClass = 0x001A001F;
const unsigned int kSearchKey = 0x300B0102;
const unsigned int kFilename = 0x3704001F;
const unsigned int kContentId = 0x3712001F;
const unsigned int kContentLocation = 0x3713001F;
const unsigned int kLongFilename = 0x3707001F;
const unsigned int kDisplayName = 0x3001001F;
const unsigned int kMimeTag = 0x370E001F;
const unsigned int kExtension = 0x3703001F;
const unsigned int kMethod = 0x37050003;
const unsigned int kRendering = 0x370B0003;
const unsigned int kAttachSize = 0x0E200003;
const unsigned int kDataBinary = 0x37010102;
const unsigned int kDataObject = 0x3701000D;
// The first size expected in a subnode: 3579 bytes still fit in the heap, 3580 do not.
const unsigned int kLargestHeapItem = 3580;

// Packs three bytes into 24 bits and emits them as four 6-bit digits. Missing bytes at the end
// count as zero bits and their digits become '=', so one leftover byte gives two digits and "==".
std::string Base64(const ByteVector& data) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < data.size(); i += 3) {
    const unsigned int n = data[i] << 16 | (i + 1 < data.size() ? data[i + 1] << 8 : 0) |
                           (i + 2 < data.size() ? data[i + 2] : 0);
    out += digits[n >> 18 & 63];
    out += digits[n >> 12 & 63];
    out += i + 1 < data.size() ? digits[n >> 6 & 63] : '=';
    out += i + 2 < data.size() ? digits[n & 63] : '=';
    // A full line is 76 digits plus its newline, 77 characters, so the remainder is 76 just when
    // the current line is full. That is 19 groups, or 57 input bytes.
    if (out.size() % 77 == 76) out += '\n';
  }
  return out;
}

ByteVector Pattern(size_t size) {
  ByteVector data(size);
  // The i / 251 term keeps the data from repeating every 256 bytes: byte 0 is 0, but byte 256 is
  // 1792 + 1, which is 1 after the cast. A block that is lost or out of place therefore shows in a
  // comparison.
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<unsigned char>(i * 7 + i / 251);
  return data;
}

std::string AttachmentPart(const std::string& name, const ByteVector& data) {
  return "Content-Type: application/pdf; name=\"" + name +
         "\"\nContent-Disposition: attachment; filename=\"" + name +
         "\"\nContent-Transfer-Encoding: base64\n\n" + Base64(data) + "\n";
}

// The header must end with a newline, since further fields are appended straight to it. Each part
// brings its own header fields and blank line and must end with a newline, so that the next
// boundary starts a line.
std::string Mixed(const std::string& header, const std::vector<std::string>& parts,
                  const std::string& boundary = "mix") {
  std::string mime = header + "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"" + boundary + "\"\n\n";
  mime += "--" + boundary + "\nContent-Type: text/plain; charset=utf-8\n\nthe text\n";
  for (const std::string& part : parts) mime += "--" + boundary + "\n" + part;
  return mime + "--" + boundary + "--\n";
}

// The parameter selects the template, true for Unicode and false for ANSI, so every test here runs
// against both file formats.
class Convert : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (TemplatePath(GetParam()).empty()) GTEST_SKIP() << "no generated template";
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The test name has the form "PlainAndHtmlBodies/Unicode". It is cut at the slash, which would
    // otherwise add a directory level, and the suffix keeps the two variants' files apart.
    store_ = CopyTemplate("engine/output/" + name.substr(0, name.find('/')) + (GetParam() ? "_unicode" : "_ansi"),
                          GetParam());
    message_ = store_.NewMessage();
  }

  // Converts into the current message_. A test that converts twice assigns a new message first, or
  // the second result would mix with the first; it should be done with the earlier bag by then.
  const pstlib::property_bag& Run(const std::string& mime) {
    const std::unique_ptr<platform::mime::Email> email = Parse(mime);
    EXPECT_TRUE(email);
    EXPECT_EQ(CkEmailToPSTMessageConverter().Convert(email.get(), message_), 0);
    return *message_->get_property_bag();
  }

  // A message without attachments has no attachment table and asking for it throws, which counts
  // as zero here.
  size_t AttachmentCount() {
    try {
      return message_->get_attachment_table()->size();
    } catch (const std::exception&) {
      return 0;
    }
  }

  // Saves, commits, and hands the file to the outside checkers.
  void ExpectFileChecks() {
    store_.SaveAndCommit(*message_);
    EXPECT_EQ(CheckWithOutsideTools(store_.path), "");
  }

  TestStore store_;
  boost::shared_ptr<pstlib::message> message_;
};

TEST_P(Convert, NullMessageReturnsMinusOneAndWritesNothing) {
  // The property list is taken before the call because a new message already has properties of its
  // own; the test is that none are added or removed.
  const std::vector<unsigned int> before = message_->get_property_bag()->get_prop_list();
  EXPECT_EQ(CkEmailToPSTMessageConverter().Convert(nullptr, message_), -1);
  EXPECT_EQ(message_->get_property_bag()->get_prop_list(), before);
}

TEST_P(Convert, PlainAndHtmlBodies) {
  // The part declares no charset, yet its UTF-8 bytes must be decoded, and the bare line feed must
  // be stored as CR LF.
  const pstlib::property_bag& plain = Run("From: a@b\nSubject: plain\n\nJust text \xC3\xA4\n");
  EXPECT_EQ(Text(plain, kBody), L"Just text \u00E4\r\n");
  for (unsigned int tag : {kBodyHtml, kCodepage, kRtf, kRtfInSync}) EXPECT_FALSE(plain.prop_exists(tag)) << tag;

  message_ = store_.NewMessage();
  // The literal is split before the "e" because a hex escape takes every hex digit that follows
  // it, and "e" is one.
  const std::string html = "<html><body><p>Gr\xC3\xBC\xC3\x9F" "e</p></body></html>";
  const pstlib::property_bag& both = Run(
      "From: a@b\nMIME-Version: 1.0\nContent-Type: multipart/alternative; boundary=\"alt\"\n\n"
      "--alt\nContent-Type: text/plain; charset=utf-8\n\nGr\xC3\xBC\xC3\x9F" "e\n"
      "--alt\nContent-Type: text/html; charset=utf-8\n\n" + html + "\n--alt--\n");
  EXPECT_NE(Text(both, kBody).find(L"Gr\u00FC\u00DFe"), std::wstring::npos);
  // The HTML is stored as bytes, not UTF-16, so it is compared undecoded; the code page 65001
  // tells readers that the bytes are UTF-8.
  const ByteVector stored = both.get_value_variable(kBodyHtml);
  EXPECT_NE(std::string(stored.begin(), stored.end()).find(html), std::string::npos);
  EXPECT_EQ(both.get_value_4(kCodepage), 65001u);
  const ByteVector rtf = both.get_value_variable(kRtf);
  // Compressed RTF starts with a 16-byte header of four 32-bit fields; the signature is the third,
  // at offset 8. The size is asserted first so that the iterators below stay in range.
  ASSERT_GE(rtf.size(), 16u);
  EXPECT_EQ(std::string(rtf.begin() + 8, rtf.begin() + 12), "LZFu");  // compressed container
  EXPECT_EQ(both.get_value_1(kRtfInSync), 1u);
  EXPECT_EQ(AttachmentCount(), 0u);
  EXPECT_FALSE(both.prop_exists(kHasAttachments));
  ExpectFileChecks();
}

TEST_P(Convert, RelatedItemsOfAnHtmlBody) {
  const ByteVector image = Pattern(10);
  const pstlib::property_bag& bag = Run(
      "From: a@b\nMIME-Version: 1.0\nContent-Type: multipart/related; boundary=\"rel\"; type=\"text/html\"\n\n"
      "--rel\nContent-Type: text/html\n\n<img src=\"cid:img1@x\">\n"
      "--rel\nContent-Type: image/png; name=\"dot.png\"\nContent-ID: <img1@x>\n"
      "Content-Location: http://example.com/dot.png\nContent-Transfer-Encoding: base64\n\n" +
      Base64(image) +
      "\n--rel\nContent-Type: image/gif; name=\"empty.gif\"\nContent-ID: <none@x>\n\n"
      "--rel--\n");
  ASSERT_EQ(AttachmentCount(), 1u) << "a related item without data adds no attachment";
  const std::unique_ptr<pstlib::property_bag> item = AttachmentBag(*message_, 0);
  EXPECT_EQ(Text(*item, kContentId), L"img1@x");
  EXPECT_EQ(Text(*item, kContentLocation), L"http://example.com/dot.png");
  EXPECT_EQ(Text(*item, kMimeTag), L"image/png");
  EXPECT_EQ(Text(*item, kFilename), L"dot.png");
  EXPECT_EQ(Text(*item, kLongFilename), L"dot.png");
  EXPECT_EQ(Text(*item, kDisplayName), L"dot.png");
  EXPECT_FALSE(item->prop_exists(kExtension));
  EXPECT_EQ(item->get_value_4(kMethod), 1u);
  EXPECT_EQ(item->get_value_variable(kDataBinary), image);
  // 10 bytes, then two bytes a character of the strings written.
  EXPECT_EQ(item->get_value_4(kAttachSize), 10u + 2 * (7 + 6 + 26 + 7 + 7 + 9) + 12);
  EXPECT_EQ(bag.get_value_1(kHasAttachments), 1u);
  // Bit 0x10 of the message flags means that the message has attachments. It is masked out so that
  // other bits do not matter here.
  EXPECT_EQ(bag.get_value_4(kFlags) & 0x10, 0x10u);
  // The table repeats some attachment properties in its rows, and both copies must agree with the
  // attachment's own bag.
  const boost::shared_ptr<pstlib::table_impl> table = message_->get_attachment_table();
  EXPECT_EQ(CellText(*table, 0, kFilename), L"dot.png");
  EXPECT_EQ(table->get_cell_value(0, kMethod), 1u);
  EXPECT_EQ(table->get_cell_value(0, kAttachSize), item->get_value_4(kAttachSize));
  ExpectFileChecks();
}

TEST_P(Convert, AttachmentDataOnEitherSideOfTheLargestHeapItem) {
  // The sizes are a small one, the last that stays in the heap (3579), the first that leaves it
  // (3580), and one far beyond.
  const std::vector<size_t> sizes = {10, kLargestHeapItem - 1, kLargestHeapItem, 100000};
  std::vector<std::string> parts;
  for (size_t size : sizes) parts.push_back(AttachmentPart("a" + std::to_string(size) + ".pdf", Pattern(size)));
  const pstlib::property_bag& bag = Run(Mixed("From: a@b\n", parts));
  ASSERT_EQ(AttachmentCount(), sizes.size());
  const boost::shared_ptr<pstlib::table_impl> table = message_->get_attachment_table();
  for (unsigned int i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE(sizes[i]);
    const std::unique_ptr<pstlib::property_bag> item = AttachmentBag(*message_, i);
    EXPECT_EQ(item->get_value_variable(kDataBinary), Pattern(sizes[i]));
    const std::wstring name = Text(*item, kFilename);
    // The data, then two bytes a character for three copies of the name and for the 15 characters
    // of "application/pdf", then 12. For "a10.pdf" that is 10 + 42 + 30 + 12 = 94.
    EXPECT_EQ(item->get_value_4(kAttachSize), sizes[i] + 2 * 3 * name.size() + 2 * 15 + 12);
    EXPECT_EQ(table->get_cell_value(i, kRendering), item->get_value_4(kRendering));
    // Above 3579 bytes the data is a subnode of NID type 0x1F of the attachment.
    bool dataSubnode = false;
    pstlib::node& n = item->get_node();
    for (auto it = n.subnode_begin(); it != n.subnode_end(); ++it)
      dataSubnode |= pstlib::get_nid_type(it.get_entry().nid) == pstlib::nid_type_ltp;
    EXPECT_EQ(dataSubnode, sizes[i] >= kLargestHeapItem);
  }
  // Each rendering position counts the message's subnodes before it.
  for (unsigned int i = 1; i < sizes.size(); ++i)
    EXPECT_EQ(table->get_cell_value(i, kRendering), table->get_cell_value(i - 1, kRendering) + 1);
  EXPECT_EQ(bag.get_value_4(kFlags) & 0x10, 0x10u);
  ExpectFileChecks();
}

TEST_P(Convert, AttachmentSizeCountsFileNameThreeTimes) {
  // The long file name and the display name repeat the file name.
  AddAttachment(message_.get(), L"a.pdf", L"", L"", L"a.pdf", L"a.pdf", L"", Pattern(100), L"");
  ASSERT_EQ(AttachmentCount(), 1u);
  const std::unique_ptr<pstlib::property_bag> item = AttachmentBag(*message_, 0);
  // The 15 is three times the five characters of "a.pdf", so the size is 100 + 30 + 12 = 142.
  EXPECT_EQ(item->get_value_4(kAttachSize), 100u + 2 * 15 + 12);
  EXPECT_EQ(item->get_value_4(kRendering), 1u) << "the recipient table is the one subnode before it";
  // Empty arguments must leave their properties out instead of writing empty strings.
  EXPECT_FALSE(item->prop_exists(kMimeTag));
  EXPECT_FALSE(item->prop_exists(kContentId));
}

// Unlike a related item without data, which is dropped, an ordinary attachment without data is
// kept, so its name is not lost.
TEST_P(Convert, AttachmentWithoutDataKeepsItsObjectWithAnEmptyValue) {
  Run(Mixed("From: a@b\n", {"Content-Type: text/csv; name=\"empty.csv\"\n"
                            "Content-Disposition: attachment; filename=\"empty.csv\"\n\n"}));
  ASSERT_EQ(AttachmentCount(), 1u);
  const std::unique_ptr<pstlib::property_bag> item = AttachmentBag(*message_, 0);
  EXPECT_EQ(Text(*item, kFilename), L"empty.csv");
  // An empty value rather than none: readers cannot size a by-value
  // attachment without its data property.
  ASSERT_TRUE(item->prop_exists(kDataBinary));
  EXPECT_EQ(item->size(kDataBinary), 0u);
  EXPECT_EQ(item->get_value_4(kMethod), 1u);
  ExpectFileChecks();
}

TEST_P(Convert, NestedAttachedMessages) {
  const std::string innermost = "From: c@x\nSubject: innermost\n\ndeep text\n";
  // Each level has a boundary of its own: an enclosing multipart's boundary
  // line ends an attached message, whatever it holds.
  const std::string inner = Mixed("From: b@x\nSubject: inner\n",
                                  {AttachmentPart("in.pdf", Pattern(50)),
                                   "Content-Type: message/rfc822\n\n" + innermost},
                                  "inner");
  // The outer message holds out.pdf and the inner message; the inner one holds in.pdf and the
  // innermost. At both levels the PDF is attachment 0 and the message attachment 1.
  const pstlib::property_bag& bag = Run(Mixed("From: a@x\nSubject: outer\n",
                                              {AttachmentPart("out.pdf", Pattern(20)),
                                               "Content-Type: message/rfc822\n\n" + inner}));
  EXPECT_EQ(bag.get_value_4(kFlags) & 0x10, 0x10u);
  ASSERT_EQ(AttachmentCount(), 2u);
  const std::unique_ptr<pstlib::property_bag> embeddedAttachment = AttachmentBag(*message_, 1);
  // Method 5 is an embedded message, where 1 is data held by value. Its rendering position is -1,
  // read here as unsigned, and the object value is 8 bytes: a 32-bit node id and a 32-bit size.
  EXPECT_EQ(embeddedAttachment->get_value_4(kMethod), 5u);
  EXPECT_EQ(embeddedAttachment->get_value_4(kRendering), 0xFFFFFFFFu);
  EXPECT_EQ(embeddedAttachment->get_value_variable(kDataObject).size(), 8u);

  store_.SaveAndCommit(*message_);
  const boost::shared_ptr<pstlib::message> second = AttachedMessage(*message_, 1);
  const pstlib::property_bag& secondBag = *second->get_property_bag();
  EXPECT_EQ(Text(secondBag, kSubject), L"inner");
  EXPECT_EQ(Text(secondBag, kMessageClass), L"IPM.Note");
  EXPECT_EQ(secondBag.get_value_variable(kSearchKey).size(), 16u);
  // Compared whole, not masked: the attachment bit must be the only flag set on the nested
  // message.
  EXPECT_EQ(secondBag.get_value_4(kFlags), 0x10u);
  ASSERT_EQ(second->get_attachment_table()->size(), 2u);
  EXPECT_EQ(AttachmentBag(*second, 0)->get_value_variable(kDataBinary), Pattern(50));
  const boost::shared_ptr<pstlib::message> third = AttachedMessage(*second, 1);
  EXPECT_EQ(Text(*third->get_property_bag(), kSubject), L"innermost");
  EXPECT_EQ(Text(*third->get_property_bag(), kBody).find(L"deep text"), 0u);
  // The innermost message has no attachments and so no attachment table, while its recipient table
  // must exist even with no rows.
  EXPECT_THROW(third->get_attachment_table(), std::exception);
  EXPECT_EQ(third->get_recipient_table()->size(), 0u);
  EXPECT_EQ(CheckWithOutsideTools(store_.path), "");
}

TEST_P(Convert, AttachedMessagesBeyondTheDepthLimitAreKeptAsEmlAttachments) {
  // Two levels past the limit, so that the message kept as data itself contains another. With a
  // limit of 3 there would be levels 0 to 5: 0 to 3 become messages, and 4 is stored as data with
  // 5 inside it.
  const int levels = CkEmailToPSTMessageConverter::kMaxAttachedMessageDepth + 2;
  std::string mime = "From: z@x\nSubject: level " + std::to_string(levels) + "\n\nbottom\n";
  // Wraps from the inside out, so level 0 ends up outermost. The level number in the boundary
  // keeps an outer boundary line from matching an inner one.
  for (int level = levels - 1; level >= 0; --level)
    mime = "From: z@x\nSubject: level " + std::to_string(level) +
           "\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b" + std::to_string(level) +
           "\"\n\n--b" + std::to_string(level) + "\nContent-Type: message/rfc822\n\n" + mime + "--b" +
           std::to_string(level) + "--\n";
  Run(mime);
  store_.SaveAndCommit(*message_);

  // Walks down one attachment at a time; after the loop, current is the deepest level that was
  // still converted to a message.
  boost::shared_ptr<pstlib::message> current = message_;
  for (int level = 1; level <= CkEmailToPSTMessageConverter::kMaxAttachedMessageDepth; ++level) {
    ASSERT_EQ(current->get_attachment_table()->size(), 1u) << "level " << level;
    current = AttachedMessage(*current, 0);
    EXPECT_EQ(Text(*current->get_property_bag(), kSubject), L"level " + std::to_wstring(level));
  }
  ASSERT_EQ(current->get_attachment_table()->size(), 1u);
  const std::unique_ptr<pstlib::property_bag> eml = AttachmentBag(*current, 0);
  EXPECT_EQ(eml->get_value_4(kMethod), 1u);
  const ByteVector data = eml->get_value_variable(kDataBinary);
  const std::string text(data.begin(), data.end());
  // Finding the deepest subject and its body shows that the stored source is complete, with
  // everything nested below the limit.
  EXPECT_NE(text.find("Subject: level " + std::to_string(levels)), std::string::npos);
  EXPECT_NE(text.find("bottom"), std::string::npos);
  EXPECT_EQ(CheckWithOutsideTools(store_.path), "");
}

INSTANTIATE_TEST_SUITE_P(Variants, Convert, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // These names become the part of the test name after the slash, which
                           // SetUp cuts off.
                           return info.param ? "Unicode" : "Ansi";
                         });

}  // namespace
