/*
 * Turns one .emlx file into an item that can be written as mbox, as MIME or into a PST message.
 * Read does the whole preparation in order: it reads the file, parses and repairs the message,
 * fills cut-out parts, builds the description and converts the result into record_. The writers
 * then use email_ or record_. Items made for unreadable or oversized files have neither, and the
 * writers return false for them.
 */
#include "engine/sources/EMLXEmailAsset.h"

#include <ctime>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <boost/make_shared.hpp>

#include "engine/model/PathHelpers.h"
#include "engine/model/Utf8Text.h"
#include "engine/output/CkEmailToPSTMessageConverter.h"
#include "engine/output/KitText.h"
#include "engine/output/MessageProperties.h"
#include "engine/output/MessageRecord.h"
#include "engine/output/WriteMessageRecord.h"
#include "engine/sources/EmlxFile.h"
#include "engine/sources/LoadPartialParts.h"
#include "engine/sources/MboxFormat.h"
#include "engine/sources/RepairMessage.h"
#include "platform/mime/mime_entity.h"
#include "pst/ltp/property_bag.h"
#include "pst/messaging/message.h"

namespace TobrinxMIMEEngineCommon {
namespace {

const wchar_t kSkippedText[] = L"Skipped : EMLX file size is exceptionally large: ";
const wchar_t kUnreadableText[] = L"Skipped : EMLX file cannot be read: ";
// Ends with U+FEFF, as the stored text always has.
const wchar_t kUncachedWarning[] = L"\r\n(Warning: This email has one or more Attachments uncached)\uFEFF";
// Room reserved for a description.
const std::size_t kDescriptionReserve = 512;

}  // namespace

EMLXEmailAsset::EMLXEmailAsset() = default;
// Defined here, where MessageRecord is a complete type: the header only declares it, and the
// unique_ptr record_ needs the full type to delete it.
EMLXEmailAsset::~EMLXEmailAsset() = default;

boost::shared_ptr<EMLXEmailAsset> EMLXEmailAsset::Read(const std::string& path) {
  const EmlxFileContents contents = ReadEmlxFile(path);
  if (!contents.error.empty()) return Unreadable(path, contents.error);
  // Created with new because the constructor is private and out of reach for make_shared.
  const boost::shared_ptr<EMLXEmailAsset> item(new EMLXEmailAsset());
  const boost::filesystem::path file(path);
  if (contents.oversized) {
    item->description_ = kSkippedText + file.wstring();
    return item;
  }

  item->email_ = boost::make_shared<platform::mime::Email>();
  item->read_ = contents.read;
  platform::mime::MimeEntity mime;
  mime.LoadMime(contents.message);
  RepairMessage(mime);
  std::vector<size_t> partPath;
  // Both extensions are removed, so "123.partial.emlx" and "123.emlx" each give the id "123".
  const std::wstring messageId = boost::filesystem::path(EmlxMessageId(file.filename().string())).wstring();
  item->uncached_ = LoadPartialParts(mime, partPath, messageId, file.parent_path().wstring());

  // Loaded only after the repair and the filling of parts, so email_ holds the completed message.
  // When this fails, email_ stays set but the description and file name are not filled in; the
  // item still counts as having content and is converted below.
  if (item->email_->LoadFrom(mime)) {
    std::wstring subject = KitTextToWide(item->email_->Subject());
    std::wstring& description = item->description_;
    description.reserve(kDescriptionReserve);
    description += L"From : ";
    description += KitTextToWide(item->email_->FromMailbox());
    description += L"\r\nDate : ";
    description += KitTextToWide(item->email_->DateRfc822());
    description += L"\r\nSubject : ";
    description += subject;
    item->fileName_ = MakeSafeFileName(subject);
  }
  if (item->uncached_) item->description_ += kUncachedWarning;
  item->ConvertForWriting();
  return item;
}

boost::shared_ptr<EMLXEmailAsset> EMLXEmailAsset::Unreadable(const std::string& path, const std::string& reason) {
  const boost::shared_ptr<EMLXEmailAsset> item(new EMLXEmailAsset());
  item->description_ =
      kUnreadableText + boost::filesystem::path(path).wstring() + L" (" + Utf8ToWide(reason) + L")";
  return item;
}

// Needs email_ to be set. The result code is kept rather than acted on, so a failed conversion
// shows up only when the message is written.
void EMLXEmailAsset::ConvertForWriting() {
  record_.reset(new MessageRecord());
  converted_ = CkEmailToPSTMessageConverter().Convert(email_.get(), *record_);
}

bool EMLXEmailAsset::HasContent() const { return static_cast<bool>(email_); }

bool EMLXEmailAsset::WriteAsMbox(std::ostream& out) {
  if (!email_) return false;
  platform::mime::DateTime date;
  // A message without a usable date gets time 0, the start of 1970 in UTC, in its separator line.
  out << MboxSeparatorLine(email_->GetDate(date) ? static_cast<std::time_t>(date.GetAsUnixTime()) : 0) << '\n';
  const std::string mime = email_->GetMimeBinary();
  WriteMboxQuotedBody(mime.data(), mime.data() + mime.size(), out);
  out << '\n';
  return true;
}

bool EMLXEmailAsset::WriteMime(std::ostream& out) {
  if (!email_) return false;
  const std::string mime = email_->GetMimeBinary();
  out.write(mime.data(), static_cast<std::streamsize>(mime.size()));
  return true;
}

bool EMLXEmailAsset::WriteToPSTMessage(pstlib::pst* /*pst*/, const boost::shared_ptr<pstlib::message>& message) {
  // This test covers record_ as well, since Read sets both or neither.
  if (!email_) return false;
  // The record is written even when its conversion failed; the failure is reported only through
  // the return value.
  WriteMessageRecord(*record_, message);
  const bool converted = converted_ == 0;
  // The read flag of the property list wins over what the headers said.
  if (read_) {
    // The bit is added to the flags the message already has, so this step must follow the writing
    // of the record. When read_ is false the flags stay as they are, and a read state set earlier
    // is not cleared.
    const unsigned int flags =
        message->get_property_bag()->get_value_4(pstlib::tag_message_flags) | pstlib::message_flag_read;
    message->set_prop(pstlib::tag_message_flags, &flags);
  }
  return converted;
}

}  // namespace TobrinxMIMEEngineCommon
