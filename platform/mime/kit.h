#pragma once

// The message kit: parsing, inspecting and editing RFC 5322 / MIME messages,
// over GMime 3.2 (with ICU for charsets and OpenSSL for opaque S/MIME). All
// text in and out is UTF-8; MIME texts and bodies are bytes carried with
// their length, so a NUL never cuts them. Nothing here throws: a message
// that cannot be read gives false and an empty, still usable object.
// GMime is started once, on first use, from whichever thread comes first.
//
// What the engine needs of the kit, and where it is:
//
//   Message tree, edited in place (repair, .emlx reading, mbox items)
//     load MIME text or bytes            MimeEntity::LoadMime
//     whole MIME text                    MimeEntity::GetMime
//     number of sub-parts, sub-part i    MimeEntity::NumParts, GetPart (shares the tree)
//     multipart/related test             MimeEntity::IsMultipartRelated
//     Content-Type value                 MimeEntity::ContentType ("type/subtype", lower case)
//     attachment test                    MimeEntity::IsAttachment
//     Content-Transfer-Encoding value    MimeEntity::TransferEncoding
//     header fields by index             MimeEntity::NumHeaderFields, GetHeaderFieldName,
//                                        GetHeaderFieldValue (decoded, unfolded)
//     named field, read / set / remove   MimeEntity::GetHeaderField, SetHeaderField (stored
//                                        exactly as given), RemoveHeaderField (all occurrences)
//     entire body, replace body          MimeEntity::GetEntireBody, SetBody
//     body from encoded text             MimeEntity::SetBodyFromEncoded (.emlxpart)
//
//   Parsed message, read-only (header mapping, bodies, attachments, descriptions)
//     from MIME text or bytes            Email::LoadMime (S/MIME layers removed)
//     MIME bytes                         Email::GetMimeBinary
//     header block, named field          Email::Header, Email::GetHeaderField
//     subject                            Email::Subject (decoded)
//     From name / address / mailbox      Email::From().name, From().address, FromMailbox()
//     To, Cc, Bcc: count, name, address  Email::To(), Cc(), Bcc() (vectors of Mailbox)
//     date object, date as RFC 822 text  Email::GetDate, Email::DateRfc822
//     plain and HTML bodies              Email::GetPlainTextBody, GetHtmlBody
//     related items: count, content id,  Email::RelatedItems() (BodyItem), GetRelatedData
//       location, type, file name, data
//     attachments: the same              Email::Attachments() (BodyItem), GetAttachmentData
//     attached messages                  Email::NumAttachedMessages, GetAttachedMessage
//
//   Dates
//     parse RFC 822 text, Unix time      DateTime::SetFromRfc822, GetAsUnixTime
//     RFC 822 text of a date             DateTime::GetAsRfc822
//     fields written exactly as given    FormatDateFields, LocalZoneText, MachineLocalOffset
//
//   Strings and bytes
//     tokenizer (quotes kept together)   Tokenize
//     UTF-16LE form of a text            Utf8ToUtf16LE (for bytes_to_wstring)
//     bytes of a charset to UTF-8        DecodeToUtf8
//     bytes of a file                    ReadWholeFile
//     byte buffers                       ByteData (std::vector<unsigned char>); text is std::string

#include "platform/mime/charset_text.h"
#include "platform/mime/date_time.h"
#include "platform/mime/email.h"
#include "platform/mime/file_bytes.h"
#include "platform/mime/mime_entity.h"
#include "platform/mime/rfc822_date.h"
#include "platform/mime/text_tokens.h"
