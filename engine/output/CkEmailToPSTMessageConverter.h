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

class MessageRecord;

// Turns one parsed Internet message into the properties, recipient rows,
// attachments and attached messages of a PST message. Keeps nothing between
// calls; callers make one for each message. The conversion itself fills a
// MessageRecord and touches no PST object, so it may run on a preparation
// thread; WriteMessageRecord then writes the record into the message on the
// writer thread. The message itself is saved by the caller; attachments and
// attached messages are saved into it as they are completed.
class CkEmailToPSTMessageConverter {
 public:
  // Attached messages nested deeper than this are kept as .eml attachments of
  // their message: a hostile nesting cannot exhaust the stack, and readers
  // that stop at a few levels of embedded messages still find everything.
  static const int kMaxAttachedMessageDepth = 8;

  virtual ~CkEmailToPSTMessageConverter() = default;

  // Converts into the record, then writes it into the message. -1 for a null
  // email, with nothing written; else 0. Failures of the PST layer and the
  // charset conversions leave as exceptions, with what was written before
  // them left in the message.
  virtual int Convert(const platform::mime::Email* email, const boost::shared_ptr<pstlib::message>& message);
  // The conversion alone, into an empty record: -1 for a null email (the
  // record stays empty), else 0; an exception ends the record and is kept in
  // it (see MessageRecord), never thrown from here.
  int Convert(const platform::mime::Email* email, MessageRecord& record);

  // The envelope: transport headers, subject, Internet ids, dates, priority,
  // importance, read flag, the sent-representing and sender identities, the
  // reply-to lists, one recipient row for every To, Cc and Bcc address and
  // the three display lists. REQUIRES: email is not null.
  void ConvertHeaders(const platform::mime::Email* email, const boost::shared_ptr<pstlib::message>& message);
  // The same into a record; exceptions pass out.
  void ConvertHeaders(const platform::mime::Email* email, MessageRecord& message);

 private:
  void ConvertBodies(const platform::mime::Email& email, MessageRecord& message);
  void ConvertRelatedItems(const platform::mime::Email& email, MessageRecord& message);
  void ConvertAttachments(const platform::mime::Email& email, MessageRecord& message);
  void ConvertAttachedMessages(const platform::mime::Email& email, MessageRecord& message, int depth);
  int ConvertAtDepth(const platform::mime::Email* email, MessageRecord& message, int depth);
};

}  // namespace TobrinxMIMEEngineCommon
