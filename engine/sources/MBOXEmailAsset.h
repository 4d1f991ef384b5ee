#pragma once

#include <ctime>
#include <exception>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "engine/model/EmailAssetBase.h"
#include "platform/mime/email.h"

namespace TobrinxMIMEEngineCommon {

class MessageRecord;

// One message cut from an mbox file: its bytes (every line followed by one
// LF) are kept, and converted at once into the record that WriteToPSTMessage
// writes; that touches only the item, so a preparation thread may make items
// ahead of the one being written. Holds no message when the message was too
// large to keep; its description then says so.
class MBOXEmailAsset : public EmailAssetBase {
 public:
  // An item holding `bytes`, its description and file name taken from the
  // message's header block, and its separator line dated from the message.
  static boost::shared_ptr<MBOXEmailAsset> FromBytes(std::vector<char> bytes);
  // An item without content for a message of `size` bytes in `mboxPath`
  // that was too large to read.
  static boost::shared_ptr<MBOXEmailAsset> Oversized(const std::string& mboxPath, unsigned long long size);
  // An item without content for an mbox file that cannot be read (a folder
  // in its place, gone since the scan, an I/O error), naming the file and
  // the reason.
  static boost::shared_ptr<MBOXEmailAsset> Unreadable(const std::string& mboxPath, const std::string& reason);
  ~MBOXEmailAsset() override;

  bool HasContent() const override;
  // The separator line, LF, the message bytes, LF.
  bool WriteAsMbox(std::ostream& out) override;
  // The message bytes with CR LF line ends and one ">" of quoting removed.
  bool WriteMime(std::ostream& out) override;
  // Writes the message, parsed as ParseForConversion does and converted,
  // into `message`; false when the kit cannot parse it. Sets no read flag.
  // What the parsing threw is thrown here.
  bool WriteToPSTMessage(pstlib::pst* pst, const boost::shared_ptr<pstlib::message>& message) override;

  // The message as the converter takes it: CR LF line ends, unquoted,
  // loaded into the kit and repaired, then parsed. Null when the kit cannot
  // parse it.
  std::unique_ptr<platform::mime::Email> ParseForConversion() const;

  const std::vector<char>& GetBytes() const { return bytes_; }
  // "From - " and the message's date (the time of reading when it has none)
  // in the default locale and time zone, without line end.
  std::string GetSeparatorLine() const;

 private:
  MBOXEmailAsset();
  // Parses the bytes and converts the message into record_.
  void ConvertForWriting();

  std::vector<char> bytes_;
  // The separator line's time, kept as a number: formatting it costs more
  // than reading the message, and only the mbox form needs it.
  std::time_t separatorTime_ = 0;
  std::unique_ptr<MessageRecord> record_;  // the converted message, made with the item
  bool parsed_ = false;                     // the kit could parse the message
  std::exception_ptr parseFailure_;         // what the parsing threw
};

}  // namespace TobrinxMIMEEngineCommon
