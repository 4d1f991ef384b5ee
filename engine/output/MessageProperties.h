#pragma once

// The property tags ([MS-OXPROPS]) that the converter writes into a message,
// its recipient rows and its attachments: property id in the high 16 bits,
// type in the low 16.

namespace TobrinxMIMEEngineCommon {
namespace tags {

// Envelope ([MS-OXOMSG])
const unsigned int kTransportMessageHeaders = 0x007D001F;  // PidTagTransportMessageHeaders
const unsigned int kReturnPath = 0x1046001F;               // PR_RETURN_PATH (Internet Return-Path)
const unsigned int kSubject = 0x0037001F;                  // PidTagSubject
const unsigned int kInternetMessageId = 0x1035001F;        // PidTagInternetMessageId
const unsigned int kInReplyToId = 0x1042001F;              // PidTagInReplyToId
const unsigned int kInternetReferences = 0x1039001F;       // PidTagInternetReferences
const unsigned int kClientSubmitTime = 0x00390040;         // PidTagClientSubmitTime
const unsigned int kLastModificationTime = 0x30080040;     // PidTagLastModificationTime
const unsigned int kCreationTime = 0x30070040;             // PidTagCreationTime
const unsigned int kMessageDeliveryTime = 0x0E060040;      // PidTagMessageDeliveryTime
const unsigned int kPriority = 0x00260003;                 // PidTagPriority
const unsigned int kImportance = 0x00170003;               // PidTagImportance
const unsigned int kMessageFlags = 0x0E070003;             // PidTagMessageFlags
const unsigned int kMessageClass = 0x001A001F;             // PidTagMessageClass
const unsigned int kSearchKey = 0x300B0102;                // PidTagSearchKey
const unsigned int kMessageSize = 0x0E080003;              // PidTagMessageSize
const unsigned int kHasAttachments = 0x0E1B000B;           // PidTagHasAttachments

// PidTagMessageFlags bits
const unsigned int kMessageFlagRead = 0x01;       // mfRead
const unsigned int kMessageFlagHasAttach = 0x10;  // mfHasAttach

// Identities
const unsigned int kSentRepresentingEntryId = 0x00410102;       // PidTagSentRepresentingEntryId
const unsigned int kSentRepresentingName = 0x0042001F;          // PidTagSentRepresentingName
const unsigned int kSentRepresentingAddressType = 0x0064001F;   // PidTagSentRepresentingAddressType
const unsigned int kSentRepresentingEmailAddress = 0x0065001F;  // PidTagSentRepresentingEmailAddress
const unsigned int kSenderEntryId = 0x0C190102;                 // PidTagSenderEntryId
const unsigned int kSenderName = 0x0C1A001F;                    // PidTagSenderName
const unsigned int kSenderAddressType = 0x0C1E001F;             // PidTagSenderAddressType
const unsigned int kSenderEmailAddress = 0x0C1F001F;            // PidTagSenderEmailAddress
const unsigned int kReplyRecipientNames = 0x0050001F;           // PidTagReplyRecipientNames
const unsigned int kReplyRecipientAddresses = 0x3FFC001F;       // the reply-to addresses, ";"-joined
const unsigned int kReplyRecipientEntries = 0x004F0102;         // PidTagReplyRecipientEntries
const unsigned int kDisplayTo = 0x0E04001F;                     // PidTagDisplayTo
const unsigned int kDisplayCc = 0x0E03001F;                     // PidTagDisplayCc
const unsigned int kDisplayBcc = 0x0E02001F;                    // PidTagDisplayBcc

// Recipient rows
const unsigned int kDisplayName = 0x3001001F;    // PidTagDisplayName
const unsigned int kRecipientType = 0x0C150003;  // PidTagRecipientType: 1 To, 2 Cc, 3 Bcc
const unsigned int kSmtpAddress = 0x39FE001F;    // PidTagSmtpAddress
const unsigned int kEmailAddress = 0x3003001F;   // PidTagEmailAddress
const unsigned int kAddressType = 0x3002001F;    // PidTagAddressType
const unsigned int kEntryId = 0x0FFF0102;        // PidTagEntryId

// Bodies
const unsigned int kBody = 0x1000001F;              // PidTagBody
const unsigned int kBodyHtml = 0x1013001E;          // PidTagBodyHtml, as PT_STRING8 bytes
const unsigned int kInternetCodepage = 0x3FDE0003;  // PidTagInternetCodepage
const unsigned int kRtfCompressed = 0x10090102;     // PidTagRtfCompressed
const unsigned int kRtfInSync = 0x0E1F000B;         // PidTagRtfInSync
const int kCodepageUtf8 = 65001;

// Attachments ([MS-OXCMSG] 2.2.2)
const unsigned int kAttachFilename = 0x3704001F;         // PidTagAttachFilename
const unsigned int kAttachContentId = 0x3712001F;        // PidTagAttachContentId
const unsigned int kAttachContentLocation = 0x3713001F;  // PidTagAttachContentLocation
const unsigned int kAttachLongFilename = 0x3707001F;     // PidTagAttachLongFilename
const unsigned int kAttachMimeTag = 0x370E001F;          // PidTagAttachMimeTag
const unsigned int kAttachExtension = 0x3703001F;        // PidTagAttachExtension
const unsigned int kAttachMethod = 0x37050003;           // PidTagAttachMethod
const unsigned int kRenderingPosition = 0x370B0003;      // PidTagRenderingPosition
const unsigned int kAttachSize = 0x0E200003;             // PidTagAttachSize
const unsigned int kAttachDataBinary = 0x37010102;       // PidTagAttachDataBinary
const unsigned int kAttachDataObject = 0x3701000D;       // PidTagAttachDataObject

// PidTagAttachMethod values
const unsigned int kAttachByValue = 1;
const unsigned int kAttachEmbeddedMessage = 5;
// PidTagRenderingPosition of an attachment not shown in the body
const unsigned int kNotRendered = 0xFFFFFFFF;

}  // namespace tags
}  // namespace TobrinxMIMEEngineCommon
