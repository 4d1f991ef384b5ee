/*
 * Repairs a parsed message: its parts first, then the address headers, then the date.
 * RepairMessage handles the headers and RepairRelatedParts the tree of parts; they call each
 * other, so an attached message gets the whole repair, and only entering one raises the depth.
 */
#include "engine/sources/RepairMessage.h"

#include <strings.h>
#include <vector>

#include "engine/output/KitText.h"
#include "engine/sources/ParseMailbox.h"
#include "engine/sources/SplitAddressList.h"
#include "pst/util/charset_conversions.h"

namespace TobrinxMIMEEngineCommon {

using platform::mime::MimeEntity;

namespace {

const char* const kAddressHeaders[] = {"From", "To", "Cc", "Bcc", "Sender", "Reply-To"};

// A display name written inside double quotes, so that it reads back as it is.
std::wstring QuotedName(const std::wstring& name) {
  std::wstring out = L"\"";
  for (wchar_t c : name) {
    if (c == L'"' || c == L'\\') out += L'\\';
    out += c;
  }
  return out + L"\"";
}

// Some mailers name an inline image only in its Content-Disposition, which
// the repair removes: the name moves to the Content-Type first.
void KeepFileNameAsTypeName(MimeEntity& part) {
  // A name already on the Content-Type wins over the disposition's file name.
  if (!part.ContentTypeParameter("name").empty()) return;
  const std::string filename = part.DispositionParameter("filename");
  if (!filename.empty()) part.SetContentTypeParameter("name", filename);
}

void RepairDate(MimeEntity& message, const LocalOffsetFunction& localOffset) {
  std::string value;
  // A message without a Date stays without one; no date is made up for it.
  if (!message.GetHeaderField("Date", value) || value.empty()) return;
  message.SetHeaderField("Date", RepairDateText(value, localOffset));
}

}  // namespace

void RepairMessage(MimeEntity& message) { RepairMessage(message, MachineLocalOffsetFunction()); }

void RepairMessage(MimeEntity& message, const LocalOffsetFunction& localOffset, int depth) {
  RepairRelatedParts(message, localOffset, depth);
  for (const char* header : kAddressHeaders) RepairAddressHeader(header, message);
  RepairDate(message, localOffset);
}

void RepairRelatedParts(MimeEntity& part, const LocalOffsetFunction& localOffset, int depth) {
  if (part.IsMultipartRelated()) {
    for (size_t i = 0; i < part.NumParts(); ++i) {
      // Nothing puts the child back, so the repair relies on changes to it reaching the message.
      MimeEntity child = part.GetPart(i);
      KeepFileNameAsTypeName(child);
      child.RemoveHeaderField("Content-Disposition");
    }
  }
  if (part.IsAttachment() && part.ContentType() == "message/rfc822" && depth < kMaxRepairDepth) {
    MimeEntity attached;
    // The attached message is parsed into an entity of its own, so its repaired text must be
    // written back; if parsing fails, the body stays as it was.
    if (attached.LoadMime(part.GetEntireBody())) {
      RepairMessage(attached, localOffset, depth + 1);
      part.SetBody(attached.GetMime());
    }
  }
  for (size_t i = 0; i < part.NumParts(); ++i) {
    MimeEntity child = part.GetPart(i);
    RepairRelatedParts(child, localOffset, depth);
  }
}

void RepairAddressHeader(const std::string& headerName, MimeEntity& message) {
  std::string collected;
  for (size_t i = 0; i < message.NumHeaderFields(); ++i) {
    if (strcasecmp(message.GetHeaderFieldName(i).c_str(), headerName.c_str()) != 0) continue;
    // Two To fields "a@x" and "b@y" become "a@x,b@y", which SplitAddressList cuts apart again.
    if (!collected.empty()) collected += ",";
    collected += message.GetHeaderFieldValue(i);
  }
  if (collected.empty()) return;

  std::vector<std::wstring> pieces;
  SplitAddressList(KitTextToWide(collected), pieces);
  // A list without members, such as "undisclosed-recipients:;", gives no pieces, and this stays
  // empty.
  std::wstring output;
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::wstring name, address;
    ParseMailbox(pieces[i], name, address);
    if (i > 0) output += L",";
    // An empty name still gives a pair of quotes.
    output += QuotedName(name) + L" < " + address + L">";
  }
  message.SetHeaderField(headerName, pstlib::WStringToMultiBytes(output));
}

}  // namespace TobrinxMIMEEngineCommon
