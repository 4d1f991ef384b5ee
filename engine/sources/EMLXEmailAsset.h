#pragma once

#include <memory>
#include <ostream>
#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/model/EmailAssetBase.h"
#include "platform/mime/email.h"

namespace TobrinxMIMEEngineCommon {

class MessageRecord;

// One message of an Apple Mail data folder, read from its .emlx file: parsed,
// repaired and completed from its .emlxpart files when it is read, with the
// read flag of its property list, and converted into the record that
// WriteToPSTMessage writes. All of that touches only the item, so a
// preparation thread may read items ahead of the one being written.
class EMLXEmailAsset : public EmailAssetBase {
 public:
  // Reads the file (UTF-8 path). A file that cannot be opened or read gives
  // the Unreadable item; one that announces more than kMaxMessageBytes an
  // item without content and a "Skipped : ..." description. Otherwise the
  // item holds the parsed message, even when the kit could not read it (the
  // description then stays empty).
  static boost::shared_ptr<EMLXEmailAsset> Read(const std::string& path);
  // An item without content for a message file that cannot be read, its
  // description naming the file and the reason ("Skipped : EMLX file cannot
  // be read: <path> (<reason>)"), so that the failed item's log line says
  // which message is missing.
  static boost::shared_ptr<EMLXEmailAsset> Unreadable(const std::string& path, const std::string& reason);
  ~EMLXEmailAsset() override;

  bool HasContent() const override;
  // The message as an mbox entry: separator line, quoted body, empty line.
  bool WriteAsMbox(std::ostream& out) override;
  // The message's MIME bytes.
  bool WriteMime(std::ostream& out) override;
  // Writes the converted message into `message`; false without one. The
  // read flag of the property list is then added to PidTagMessageFlags,
  // whether or not the conversion succeeded.
  bool WriteToPSTMessage(pstlib::pst* pst, const boost::shared_ptr<pstlib::message>& message) override;

  // The parsed and repaired message; empty when the item has no content.
  const boost::shared_ptr<platform::mime::Email>& GetEmail() const { return email_; }
  // A cut-out part could not be filled from its .emlxpart file.
  bool IsUncached() const { return uncached_; }

 private:
  EMLXEmailAsset();
  // Converts the parsed message into record_.
  void ConvertForWriting();

  bool uncached_ = false;
  boost::shared_ptr<platform::mime::Email> email_;
  std::unique_ptr<MessageRecord> record_;  // the conversion of email_, made with it
  int converted_ = -1;                     // what that conversion returned
};

}  // namespace TobrinxMIMEEngineCommon
