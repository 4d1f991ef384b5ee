#pragma once

// Property tags ([MS-OXPROPS]) that the library, the converter and the
// template generator read and write: property id in the high 16 bits,
// property type in the low 16 (0x0003 PT_LONG, 0x000B PT_BOOLEAN,
// 0x000D PT_OBJECT, 0x001E PT_STRING8, 0x001F PT_UNICODE, 0x0040 PT_SYSTIME,
// 0x0102 PT_BINARY). Each tag is named here once.

namespace pstlib {

// Common to all objects
const unsigned int tag_display_name = 0x3001001F;            // PidTagDisplayName
const unsigned int tag_creation_time = 0x30070040;           // PidTagCreationTime
const unsigned int tag_last_modification_time = 0x30080040;  // PidTagLastModificationTime
const unsigned int tag_search_key = 0x300B0102;              // PidTagSearchKey
const unsigned int tag_record_key = 0x0FF90102;              // PidTagRecordKey
const unsigned int tag_entry_id = 0x0FFF0102;                // PidTagEntryId

// Message store
const unsigned int tag_valid_folder_mask = 0x35DF0003;        // PidTagValidFolderMask
const unsigned int tag_ipm_subtree_entry_id = 0x35E00102;     // PidTagIpmSubtreeEntryId
const unsigned int tag_ipm_wastebasket_entry_id = 0x35E30102;  // PidTagIpmWastebasketEntryId
const unsigned int tag_common_views_entry_id = 0x35E60102;    // PidTagCommonViewsEntryId
const unsigned int tag_finder_entry_id = 0x35E70102;          // PidTagFinderEntryId
const unsigned int tag_pst_password = 0x67FF0003;             // PidTagPstPassword

// Search criteria object ([MS-PST] 2.4.8.6): its properties are not
// documented; a new search folder of Outlook's holds only this one, 0.
const unsigned int tag_search_criteria_660b = 0x660B0003;

// Folders
const unsigned int tag_content_count = 0x36020003;    // PidTagContentCount
const unsigned int tag_content_unread = 0x36030003;   // PidTagContentUnreadCount
const unsigned int tag_subfolders = 0x360A000B;       // PidTagSubfolders
const unsigned int tag_container_class = 0x3613001F;  // PidTagContainerClass

// Message envelope ([MS-OXOMSG])
const unsigned int tag_transport_message_headers = 0x007D001F;  // PidTagTransportMessageHeaders
const unsigned int tag_return_path = 0x1046001F;                // PR_RETURN_PATH (Internet Return-Path)
const unsigned int tag_subject = 0x0037001F;                    // PidTagSubject
const unsigned int tag_internet_message_id = 0x1035001F;        // PidTagInternetMessageId
const unsigned int tag_in_reply_to_id = 0x1042001F;             // PidTagInReplyToId
const unsigned int tag_internet_references = 0x1039001F;        // PidTagInternetReferences
const unsigned int tag_client_submit_time = 0x00390040;         // PidTagClientSubmitTime
const unsigned int tag_message_delivery_time = 0x0E060040;      // PidTagMessageDeliveryTime
const unsigned int tag_priority = 0x00260003;                   // PidTagPriority
const unsigned int tag_importance = 0x00170003;                 // PidTagImportance
const unsigned int tag_message_flags = 0x0E070003;              // PidTagMessageFlags
const unsigned int tag_message_class = 0x001A001F;              // PidTagMessageClass
const unsigned int tag_message_size = 0x0E080003;               // PidTagMessageSize
const unsigned int tag_has_attachments = 0x0E1B000B;            // PidTagHasAttachments

// PidTagMessageFlags bits
const unsigned int message_flag_read = 0x01;        // mfRead
const unsigned int message_flag_has_attach = 0x10;  // mfHasAttach

// Identities
const unsigned int tag_sent_representing_entry_id = 0x00410102;       // PidTagSentRepresentingEntryId
const unsigned int tag_sent_representing_name = 0x0042001F;           // PidTagSentRepresentingName
const unsigned int tag_sent_representing_address_type = 0x0064001F;   // PidTagSentRepresentingAddressType
const unsigned int tag_sent_representing_email_address = 0x0065001F;  // PidTagSentRepresentingEmailAddress
const unsigned int tag_sender_entry_id = 0x0C190102;                  // PidTagSenderEntryId
const unsigned int tag_sender_name = 0x0C1A001F;                      // PidTagSenderName
const unsigned int tag_sender_address_type = 0x0C1E001F;              // PidTagSenderAddressType
const unsigned int tag_sender_email_address = 0x0C1F001F;             // PidTagSenderEmailAddress
const unsigned int tag_reply_recipient_names = 0x0050001F;            // PidTagReplyRecipientNames
const unsigned int tag_reply_recipient_addresses = 0x3FFC001F;        // the reply-to addresses, ";"-joined
const unsigned int tag_reply_recipient_entries = 0x004F0102;          // PidTagReplyRecipientEntries
const unsigned int tag_display_to = 0x0E04001F;                       // PidTagDisplayTo
const unsigned int tag_display_cc = 0x0E03001F;                       // PidTagDisplayCc
const unsigned int tag_display_bcc = 0x0E02001F;                      // PidTagDisplayBcc

// Recipient rows
const unsigned int tag_recipient_type = 0x0C150003;  // PidTagRecipientType: 1 To, 2 Cc, 3 Bcc
const unsigned int tag_smtp_address = 0x39FE001F;    // PidTagSmtpAddress
const unsigned int tag_email_address = 0x3003001F;   // PidTagEmailAddress
const unsigned int tag_address_type = 0x3002001F;    // PidTagAddressType

// Bodies
const unsigned int tag_body = 0x1000001F;               // PidTagBody
const unsigned int tag_body_html = 0x1013001E;          // PidTagBodyHtml, as PT_STRING8 bytes
const unsigned int tag_internet_codepage = 0x3FDE0003;  // PidTagInternetCodepage
const unsigned int tag_rtf_compressed = 0x10090102;     // PidTagRtfCompressed
const unsigned int tag_rtf_in_sync = 0x0E1F000B;        // PidTagRtfInSync

// Attachments ([MS-OXCMSG] 2.2.2)
const unsigned int tag_attach_filename = 0x3704001F;          // PidTagAttachFilename
const unsigned int tag_attach_content_id = 0x3712001F;        // PidTagAttachContentId
const unsigned int tag_attach_content_location = 0x3713001F;  // PidTagAttachContentLocation
const unsigned int tag_attach_long_filename = 0x3707001F;     // PidTagAttachLongFilename
const unsigned int tag_attach_mime_tag = 0x370E001F;          // PidTagAttachMimeTag
const unsigned int tag_attach_extension = 0x3703001F;         // PidTagAttachExtension
const unsigned int tag_attach_method = 0x37050003;            // PidTagAttachMethod
const unsigned int tag_rendering_position = 0x370B0003;       // PidTagRenderingPosition
const unsigned int tag_attach_size = 0x0E200003;              // PidTagAttachSize
const unsigned int tag_attach_data_binary = 0x37010102;       // PidTagAttachDataBinary
const unsigned int tag_attach_data_object = 0x3701000D;       // PidTagAttachDataObject

}  // namespace pstlib
