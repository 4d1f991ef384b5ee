#pragma once

#include <boost/shared_ptr.hpp>

namespace pstlib {
class message;
}  // namespace pstlib

namespace platform {
namespace mime {
class Email;
}  // namespace mime
}  // namespace platform

namespace TobrinxMIMEEngineCommon {

// Turns one parsed Internet message into the properties, recipient rows,
// attachments and attached messages of a PST message. Keeps nothing between
// calls; callers make one for each message. The message itself is saved by
// the caller; attachments and attached messages are saved into it as they
// are completed.
class CkEmailToPSTMessageConverter {
 public:
  virtual ~CkEmailToPSTMessageConverter() = default;

  // -1 for a null email, with nothing written; else 0. Failures of the PST
  // layer and the charset conversions leave as exceptions, with what was
  // written before them left in the message.
  virtual int Convert(const platform::mime::Email* email, const boost::shared_ptr<pstlib::message>& message);

  // The envelope: transport headers, subject, Internet ids, dates, priority,
  // importance, read flag, the sent-representing and sender identities, the
  // reply-to lists, one recipient row for every To, Cc and Bcc address and
  // the three display lists. REQUIRES: email is not null.
  void ConvertHeaders(const platform::mime::Email* email, const boost::shared_ptr<pstlib::message>& message);

 private:
  void ConvertBodies(const platform::mime::Email& email, pstlib::message& message);
  void ConvertRelatedItems(const platform::mime::Email& email, pstlib::message& message);
  void ConvertAttachments(const platform::mime::Email& email, pstlib::message& message);
  void ConvertAttachedMessages(const platform::mime::Email& email, pstlib::message& message);
};

}  // namespace TobrinxMIMEEngineCommon
