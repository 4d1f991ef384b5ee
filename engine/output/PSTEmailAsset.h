#pragma once

#include <ostream>

#include <boost/shared_ptr.hpp>

#include "engine/model/EmailAssetBase.h"
#include "pst/messaging/message.h"

namespace TobrinxMIMEEngineCommon {

// A message of a PST read as a source item. Description: "From : " sender
// name (" <" address ">" when there is one), "\r\nDate : " and "\r\nSubject : "
// subject; the file name is the subject made safe.
class PSTEmailAsset : public EmailAssetBase {
 public:
  // Throws pstlib::not_implemented "vt_date_to_time_t" for a submit time
  // stored as PT_APPTIME.
  explicit PSTEmailAsset(const boost::shared_ptr<pstlib::message>& message);
  ~PSTEmailAsset() override;

  bool HasContent() const override;              // true
  bool WriteAsMbox(std::ostream& out) override;  // false: no MIME form is kept
  bool WriteMime(std::ostream& out) override;    // false
  // False: the new message is handed in by constant reference, so this item
  // cannot put its own message in its place, and it copies nothing into it.
  bool WriteToPSTMessage(pstlib::pst* pst,
                         const boost::shared_ptr<pstlib::message>& message) override;

  const boost::shared_ptr<pstlib::message>& GetMessage() const { return message_; }

 private:
  boost::shared_ptr<pstlib::message> message_;
};

}  // namespace TobrinxMIMEEngineCommon
