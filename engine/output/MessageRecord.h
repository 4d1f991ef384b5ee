#pragma once

// One converted message as plain data: the properties, recipient rows,
// attachments and attached messages the converter writes into a PST
// message, in the order it writes them. The converter fills a record away
// from the PST (a preparation thread may do it, since a record holds no PST
// object); WriteMessageRecord then writes it into the message on the writer
// thread, step by step in that order, so the message ends up exactly as if
// the converter had written into it directly.
//
// A conversion that throws ends its record: the exception is kept in the
// record at the level where it was thrown (an attached message's own record
// for an exception inside that message), after the steps before it, and
// WriteMessageRecord throws it again at that place.

#include <exception>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace TobrinxMIMEEngineCommon {

class MessageRecord;

// A PT_UNICODE text already encoded as UTF-16LE, so that the writer thread
// does not encode it (text with characters that are no Unicode scalar value
// stays a std::wstring and is encoded by the writer).
struct RecordedUtf16le {
  std::vector<unsigned char> units;
};

// A property value of the C++ type pstlib::message::set_prop takes for the
// tag's type: PT_LONG unsigned int, PT_BOOLEAN unsigned char, PT_STRING8
// std::string, PT_UNICODE std::wstring or RecordedUtf16le, PT_SYSTIME long
// long (seconds since 1970 UTC), PT_BINARY a byte vector.
struct RecordedProperty {
  unsigned int tag;
  std::variant<unsigned int, unsigned char, std::string, std::wstring, long long, std::vector<unsigned char>,
               RecordedUtf16le>
      value;
};

// The arguments of AddRecipientRow.
struct RecordedRecipient {
  std::wstring displayName;
  int recipientType;
  std::wstring address;
  std::wstring addressType;
};

// The arguments of AddAttachment.
struct RecordedAttachment {
  std::wstring fileName;
  std::wstring contentLocation;
  std::wstring contentId;
  std::wstring longFileName;
  std::wstring displayName;
  std::wstring mimeType;
  std::vector<unsigned char> data;
  std::wstring extension;
};

// An attached message (made by CreateAttachedMessage, saved once filled).
struct RecordedAttachedMessage {
  std::unique_ptr<MessageRecord> message;  // empty when the kit could not read it
};

class MessageRecord {
 public:
  using Step = std::variant<RecordedProperty, RecordedRecipient, RecordedAttachment, RecordedAttachedMessage>;

  MessageRecord();
  ~MessageRecord();
  MessageRecord(const MessageRecord&) = delete;
  MessageRecord& operator=(const MessageRecord&) = delete;

  // Properties, by the tag's type (REQUIRES: the tag has that type). An empty
  // string or byte vector is kept too: the message ignores it, as it would.
  void SetLong(unsigned int tag, unsigned int value);
  void SetBoolean(unsigned int tag, bool value);
  void SetString8(unsigned int tag, std::string value);
  void SetUnicode(unsigned int tag, std::wstring value);
  void SetTime(unsigned int tag, long long secondsSince1970);
  void SetBinary(unsigned int tag, std::vector<unsigned char> value);

  void AddRecipientRow(std::wstring displayName, int recipientType, std::wstring address,
                       std::wstring addressType);
  void AddAttachment(RecordedAttachment attachment);
  // A new attached message whose record the caller fills; `readable` false
  // records one the kit could not read (it keeps only its starting
  // properties), and the result is then null.
  MessageRecord* AddAttachedMessage(bool readable);

  // Ends the record with the exception the conversion threw.
  void Fail(std::exception_ptr failure) { failure_ = std::move(failure); }

  const std::vector<Step>& Steps() const { return steps_; }
  const std::exception_ptr& Failure() const { return failure_; }

 private:
  std::vector<Step> steps_;
  std::exception_ptr failure_;
};

}  // namespace TobrinxMIMEEngineCommon
