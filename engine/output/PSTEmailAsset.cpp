#include "engine/output/PSTEmailAsset.h"

#include <string>

#include "engine/model/PathHelpers.h"
#include "pst/ndb/exceptions.h"

namespace TobrinxMIMEEngineCommon {
namespace {

const unsigned int kTagSenderName = 0x0C1A001F;          // PR_SENDER_NAME_W
const unsigned int kTagSenderEmailAddress = 0x0C1F001F;  // PR_SENDER_EMAIL_ADDRESS_W
const unsigned int kTagSubject = 0x0037001F;             // PR_SUBJECT_W
const unsigned int kTagClientSubmitTime = 0x00390040;    // PR_CLIENT_SUBMIT_TIME
const unsigned short kTypeAppTime = 0x0007;              // PT_APPTIME
const unsigned int kTagMessageFlags = 0x0E070003;        // PR_MESSAGE_FLAGS
const unsigned int kMessageFlagRead = 0x01;              // MSGFLAG_READ

std::wstring TextOrEmpty(const pstlib::const_property_object& bag, unsigned int tag) {
  return bag.prop_exists(tag) ? bag.read_prop<std::wstring>(tag) : std::wstring();
}

}  // namespace

PSTEmailAsset::PSTEmailAsset(const boost::shared_ptr<pstlib::message>& message)
    : message_(message) {
  const pstlib::property_bag& bag = *message_->get_property_bag();
  if (bag.prop_exists(kTagClientSubmitTime) &&
      bag.get_prop_type(kTagClientSubmitTime) == kTypeAppTime)
    throw pstlib::not_implemented("vt_date_to_time_t");

  description_ = L"From : " + TextOrEmpty(bag, kTagSenderName);
  const std::wstring address = TextOrEmpty(bag, kTagSenderEmailAddress);
  if (!address.empty()) description_ += L" <" + address + L">";
  std::wstring subject = TextOrEmpty(bag, kTagSubject);
  description_ += L"\r\nDate : \r\nSubject : " + subject;
  fileName_ = MakeSafeFileName(subject);
  read_ = bag.prop_exists(kTagMessageFlags) &&
          (bag.get_value_4(kTagMessageFlags) & kMessageFlagRead) != 0;
}

PSTEmailAsset::~PSTEmailAsset() = default;

bool PSTEmailAsset::HasContent() const { return true; }

bool PSTEmailAsset::WriteAsMbox(std::ostream&) { return false; }

bool PSTEmailAsset::WriteMime(std::ostream&) { return false; }

bool PSTEmailAsset::WriteToPSTMessage(pstlib::pst*, const boost::shared_ptr<pstlib::message>&) {
  return false;
}

}  // namespace TobrinxMIMEEngineCommon
