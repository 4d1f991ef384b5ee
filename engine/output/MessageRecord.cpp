/*
 * Fills a record by appending one step per call to a single list, so properties, recipients and
 * attachments keep the order of the calls among each other. Nothing is merged: setting a tag twice
 * leaves two steps. The tag's type is checked against the setter by assertions alone, so a build
 * without them records a mismatch as it is.
 */
#include "engine/output/MessageRecord.h"

#include <cassert>
#include <utility>

#include "pst/ltp/property_types.h"
#include "pst/util/charset_conversions.h"

namespace TobrinxMIMEEngineCommon {
namespace {

// Called from assertions only, hence unused where NDEBUG removes them.
[[maybe_unused]] bool HasType(unsigned int tag, unsigned short type) { return pstlib::prop_type_of(tag) == type; }

}  // namespace

MessageRecord::MessageRecord() = default;
MessageRecord::~MessageRecord() = default;

void MessageRecord::SetLong(unsigned int tag, unsigned int value) {
  assert(HasType(tag, pstlib::prop_type_long));
  steps_.emplace_back(RecordedProperty{tag, value});
}

void MessageRecord::SetBoolean(unsigned int tag, bool value) {
  assert(HasType(tag, pstlib::prop_type_boolean));
  // The C++ type of the value selects the variant's alternative, so the bool is turned into the
  // unsigned char that stands for PT_BOOLEAN.
  steps_.emplace_back(RecordedProperty{tag, static_cast<unsigned char>(value ? 1 : 0)});
}

void MessageRecord::SetString8(unsigned int tag, std::string value) {
  assert(HasType(tag, pstlib::prop_type_string8));
  steps_.emplace_back(RecordedProperty{tag, std::move(value)});
}

void MessageRecord::SetUnicode(unsigned int tag, std::wstring value) {
  assert(HasType(tag, pstlib::prop_type_unicode));
  RecordedUtf16le encoded;
  if (pstlib::valid_wstring_to_bytes(value, encoded.units))
    steps_.emplace_back(RecordedProperty{tag, std::move(encoded)});
  else
    steps_.emplace_back(RecordedProperty{tag, std::move(value)});
}

void MessageRecord::SetTime(unsigned int tag, long long secondsSince1970) {
  assert(HasType(tag, pstlib::prop_type_systime));
  steps_.emplace_back(RecordedProperty{tag, secondsSince1970});
}

void MessageRecord::SetBinary(unsigned int tag, std::vector<unsigned char> value) {
  assert(HasType(tag, pstlib::prop_type_binary));
  steps_.emplace_back(RecordedProperty{tag, std::move(value)});
}

void MessageRecord::AddRecipientRow(std::wstring displayName, int recipientType, std::wstring address,
                                    std::wstring addressType) {
  steps_.emplace_back(
      RecordedRecipient{std::move(displayName), recipientType, std::move(address), std::move(addressType)});
}

void MessageRecord::AddAttachment(RecordedAttachment attachment) { steps_.emplace_back(std::move(attachment)); }

MessageRecord* MessageRecord::AddAttachedMessage(bool readable) {
  RecordedAttachedMessage attached;
  if (readable) attached.message.reset(new MessageRecord());
  // Taken before the move empties `attached`. The pointer stays valid when steps_ grows, because
  // moving a unique_ptr does not move the record it owns.
  MessageRecord* inner = attached.message.get();
  steps_.emplace_back(std::move(attached));
  return inner;
}

}  // namespace TobrinxMIMEEngineCommon
