/*
 * Turns the raw bytes of one mbox message into an item that can be written in three forms.
 * FromBytes parses the header block for the description, file name and separator time, then parses
 * and converts the whole message at once. WriteToPSTMessage later only writes out that stored
 * result or raises the stored failure, while WriteAsMbox and WriteMime work from the raw bytes.
 * Oversized and Unreadable set nothing but a description, so their items hold no bytes and no
 * record.
 */
#include "engine/sources/MBOXEmailAsset.h"

#include <cstring>
#include <ctime>
#include <sstream>
#include <utility>

#include <boost/filesystem/path.hpp>

#include "engine/model/PathHelpers.h"
#include "engine/model/Utf8Text.h"
#include "engine/output/CkEmailToPSTMessageConverter.h"
#include "engine/output/KitText.h"
#include "engine/output/MessageRecord.h"
#include "engine/output/WriteMessageRecord.h"
#include "engine/sources/MboxFormat.h"
#include "engine/sources/RepairMessage.h"
#include "platform/mime/mime_entity.h"

namespace TobrinxMIMEEngineCommon {
namespace {

const wchar_t kSkippedText[] = L"Skipped : mbox message is exceptionally large: ";
const wchar_t kUnreadableText[] = L"Skipped : mbox file cannot be read: ";

// The header block of the bytes: the lines before the first empty one, each
// followed by CR LF.
std::string HeaderBlock(const std::vector<char>& bytes) {
  // For the lines "A: 1", "B: 2", an empty one and "text", the result is "A: 1" and "B: 2", each
  // with CR LF; the empty line and the body are left out.
  std::string header;
  const char* begin = bytes.data();
  const char* end = begin + bytes.size();
  while (begin < end) {
    const char* lineEnd = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
    // A last line without LF runs to the end of the bytes.
    if (lineEnd == nullptr) lineEnd = end;
    if (lineEnd == begin) break;
    header.append(begin, lineEnd);
    header += "\r\n";
    begin = lineEnd == end ? end : lineEnd + 1;
  }
  return header;
}

}  // namespace

MBOXEmailAsset::MBOXEmailAsset() = default;
MBOXEmailAsset::~MBOXEmailAsset() = default;

boost::shared_ptr<MBOXEmailAsset> MBOXEmailAsset::FromBytes(std::vector<char> bytes) {
  const boost::shared_ptr<MBOXEmailAsset> item(new MBOXEmailAsset());
  item->bytes_ = std::move(bytes);
  platform::mime::Email header;
  header.LoadMime(HeaderBlock(item->bytes_));
  std::wstring subject = KitTextToWide(header.Subject());
  item->description_ = L"From : " + KitTextToWide(header.FromMailbox()) + L"\r\nDate : " +
                       KitTextToWide(header.DateRfc822()) + L"\r\nSubject : " + subject;
  item->fileName_ = MakeSafeFileName(subject);

  platform::mime::DateTime date;
  // 0 stands for no date, so a message dated at the Unix epoch itself also gets the time of
  // reading.
  item->separatorTime_ = header.GetDate(date) ? static_cast<std::time_t>(date.GetAsUnixTime()) : 0;
  // Without a date the separator carries the time of reading.
  if (item->separatorTime_ == 0) item->separatorTime_ = std::time(nullptr);
  item->ConvertForWriting();
  return item;
}

void MBOXEmailAsset::ConvertForWriting() {
  record_.reset(new MessageRecord());
  parseFailure_ = nullptr;
  try {
    const std::unique_ptr<platform::mime::Email> email = ParseForConversion();
    parsed_ = static_cast<bool>(email);
    if (parsed_) CkEmailToPSTMessageConverter().Convert(email.get(), *record_);
  } catch (...) {
    // Kept instead of thrown, so that the item is still made with its description and raw bytes;
    // WriteToPSTMessage throws it when the item is written.
    parseFailure_ = std::current_exception();
  }
}

boost::shared_ptr<MBOXEmailAsset> MBOXEmailAsset::Oversized(const std::string& mboxPath, unsigned long long size) {
  const boost::shared_ptr<MBOXEmailAsset> item(new MBOXEmailAsset());
  item->description_ = kSkippedText + boost::filesystem::path(mboxPath).wstring() + L" (" +
                       std::to_wstring(size) + L" bytes)";
  return item;
}

boost::shared_ptr<MBOXEmailAsset> MBOXEmailAsset::Unreadable(const std::string& mboxPath, const std::string& reason) {
  const boost::shared_ptr<MBOXEmailAsset> item(new MBOXEmailAsset());
  item->description_ = kUnreadableText + boost::filesystem::path(mboxPath).wstring() + L" (" + Utf8ToWide(reason) + L")";
  return item;
}

std::string MBOXEmailAsset::GetSeparatorLine() const { return MboxSeparatorLine(separatorTime_); }

bool MBOXEmailAsset::HasContent() const { return !bytes_.empty(); }

bool MBOXEmailAsset::WriteAsMbox(std::ostream& out) {
  out << GetSeparatorLine() << '\n';
  // The bytes go out as they were stored, quoting included, so quoted body lines stay quoted in
  // the new mbox.
  out.write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
  out << '\n';
  return true;
}

bool MBOXEmailAsset::WriteMime(std::ostream& out) {
  WriteMboxBodyCrlf(bytes_.data(), bytes_.data() + bytes_.size(), out);
  return true;
}

bool MBOXEmailAsset::WriteToPSTMessage(pstlib::pst* /*pst*/, const boost::shared_ptr<pstlib::message>& message) {
  // The failure is tested first: when Convert threw, parsed_ is already true and record_ may be
  // only partly filled.
  if (parseFailure_) std::rethrow_exception(parseFailure_);
  if (!parsed_) return false;
  // The messages of an mbox keep the flags the headers gave them.
  WriteMessageRecord(*record_, message);
  return true;
}

std::unique_ptr<platform::mime::Email> MBOXEmailAsset::ParseForConversion() const {
  std::ostringstream crlf;
  WriteMboxBodyCrlf(bytes_.data(), bytes_.data() + bytes_.size(), crlf);
  platform::mime::MimeEntity mime;
  // A failed load only skips the repair; LoadFrom then decides whether there is a message.
  if (mime.LoadMime(crlf.str())) RepairMessage(mime);
  std::unique_ptr<platform::mime::Email> email(new platform::mime::Email());
  if (!email->LoadFrom(mime)) return nullptr;
  return email;
}

}  // namespace TobrinxMIMEEngineCommon
