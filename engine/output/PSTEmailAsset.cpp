/*
 * Presents a PST message as a source item whose description, file name and read state are worked
 * out once, in the constructor, from the message's property bag. The write methods all return
 * false, so the item can be listed but yields no content to a target.
 */
#include "engine/output/PSTEmailAsset.h"

#include <string>

#include "engine/model/PathHelpers.h"
#include "pst/messaging/property_tags.h"
#include "pst/ndb/exceptions.h"

namespace TobrinxMIMEEngineCommon {
namespace {

const unsigned short kTypeAppTime = 0x0007;  // PT_APPTIME

// Lets absent properties read as empty text, so a message without sender or subject can still be
// described.
std::wstring TextOrEmpty(const pstlib::const_property_object& bag, unsigned int tag) {
  return bag.prop_exists(tag) ? bag.read_prop<std::wstring>(tag) : std::wstring();
}

}  // namespace

PSTEmailAsset::PSTEmailAsset(const boost::shared_ptr<pstlib::message>& message)
    : message_(message) {
  const pstlib::property_bag& bag = *message_->get_property_bag();
  // Tested before anything else is read, so such a message never becomes an item.
  if (bag.prop_exists(pstlib::tag_client_submit_time) &&
      bag.get_prop_type(pstlib::tag_client_submit_time) == kTypeAppTime)
    throw pstlib::not_implemented("vt_date_to_time_t");

  description_ = L"From : " + TextOrEmpty(bag, pstlib::tag_sender_name);
  const std::wstring address = TextOrEmpty(bag, pstlib::tag_sender_email_address);
  if (!address.empty()) description_ += L" <" + address + L">";
  std::wstring subject = TextOrEmpty(bag, pstlib::tag_subject);
  // The date is left blank even when the message has a submit time.
  description_ += L"\r\nDate : \r\nSubject : " + subject;
  fileName_ = MakeSafeFileName(subject);
  // A message without the flags property counts as unread.
  read_ = bag.prop_exists(pstlib::tag_message_flags) &&
          (bag.get_value_4(pstlib::tag_message_flags) & pstlib::message_flag_read) != 0;
}

PSTEmailAsset::~PSTEmailAsset() = default;

bool PSTEmailAsset::HasContent() const { return true; }

bool PSTEmailAsset::WriteAsMbox(std::ostream&) { return false; }

bool PSTEmailAsset::WriteMime(std::ostream&) { return false; }

bool PSTEmailAsset::WriteToPSTMessage(pstlib::pst*, const boost::shared_ptr<pstlib::message>&) {
  return false;
}

}  // namespace TobrinxMIMEEngineCommon
