#pragma once

// The kit's reading of a decoded mailbox-list value (RFC 5322 3.4) into
// display names and addresses, for the recipients and the From mailbox.
// GMime's own list parser drops entries without an address ("Doe" < >), and a
// recipient must never vanish, so the kit reads lists itself:
//   - pieces end at commas outside quotes, comments and angle brackets; a
//     double quote that is never closed is passed over;
//   - "Group: a, b;" gives its members (the group name is dropped);
//   - name: the phrase with quoted strings unquoted and comments dropped; an
//     addr-spec without angle brackets takes the words before it as its name
//     ("Big Bug bb@bug.com"), else a comment after it;
//   - address: the text in angle brackets (the last "<" wins, a source route
//     "@a,@b:" is dropped) or the bare addr-spec, less white space;
//   - a piece with neither name nor address is dropped.

#include <string>
#include <vector>

namespace platform {
namespace mime {

struct Mailbox {
  std::string name;     // display name, UTF-8, may be empty
  std::string address;  // e-mail address, may be empty
};

std::vector<Mailbox> ReadMailboxList(const std::string& decodedValue);

// The mailbox as one text: "name" <address>, or <address> alone when the name
// is empty; a quote or backslash in the name is escaped.
std::string FormatMailbox(const Mailbox& mailbox);

}  // namespace mime
}  // namespace platform
