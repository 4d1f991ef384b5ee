/*
 * Checks how an address header is read into mailboxes and how one mailbox is written back as text.
 * Describe turns a list into one string, so a single comparison covers the number, order, names
 * and addresses of the mailboxes. The last check feeds the writer's output to the reader and
 * expects the same mailbox again.
 */
#include "platform/mime/address_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::mime::FormatMailbox;
using platform::mime::Mailbox;
using platform::mime::ReadMailboxList;

// An empty list gives an empty string, while a mailbox without an address still shows, as in
// "[Nobody|]".
std::string Describe(const std::vector<Mailbox>& list) {
  std::string out;
  for (const Mailbox& m : list) out += "[" + m.name + "|" + m.address + "]";
  return out;
}

TEST(ReadMailboxList, KeepsEveryRecipient) {
  struct Case {
    const char* value;
    const char* mailboxes;
  };
  // A group gives its members and loses its name, so "Undisclosed recipients:;" yields nothing,
  // while the same words without ":;" are kept as a name with no address. Unclosed quotes or angle
  // brackets still yield the mailbox.
  const Case cases[] = {
      {"", ""},
      {" , ,", ""},
      {"a@b", "[|a@b]"},
      {"\"Doe, John\" <jd@x>, b@y", "[Doe, John|jd@x][|b@y]"},
      {"John  Q.   Public <jq@x>", "[John Q. Public|jq@x]"},
      {"jd@x (John Doe)", "[John Doe|jd@x]"},
      {"John (comment) <jd@x>", "[John|jd@x]"},
      {"\"Nobody\" < >", "[Nobody|]"},
      {"Undisclosed recipients", "[Undisclosed recipients|]"},
      {"Undisclosed recipients:;", ""},
      {"Team: a@x, \"B\" <b@x>;, c@x", "[|a@x][B|b@x][|c@x]"},
      {"<@relay.example:jd@x>", "[|jd@x]"},
      {"John < jd @ x >", "[John|jd@x]"},
      {"John <first> <jd@x>", "[John first|jd@x]"},
      {"\"Say \\\"hi\\\"\" <a@b>", "[Say \"hi\"|a@b]"},
      {"<a@b>: trailing", "[|a@b]"},
      {"<a@b", "[|a@b]"},
      {"\"unclosed <a@b>", "[unclosed|a@b]"},
      // A phrase before an addr-spec without angle brackets is its name.
      {"Big Bug bb@bug.com", "[Big Bug|bb@bug.com]"},
      {"Big Bug bb@bug.com (note)", "[Big Bug|bb@bug.com]"},
      {"\"John Doe\"@example.com", "[|JohnDoe@example.com]"},
      {"john @ example.com", "[|john@example.com]"},
      // A ":" after an address opens no group.
      {"a@b:c, d@e", "[|a@b:c][|d@e]"},
      {"a@b:::", "[|a@b:::]"},
      {"\"x@y\" Team: a@x;", "[x@y Team:|a@x]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.mailboxes, Describe(ReadMailboxList(c.value))) << c.value;
  }
}

TEST(FormatMailbox, QuotesAndEscapesTheName) {
  EXPECT_EQ("<a@b>", FormatMailbox(Mailbox{"", "a@b"}));
  EXPECT_EQ("\"Doe, \\\"J\\\" \\\\\" <a@b>", FormatMailbox(Mailbox{"Doe, \"J\" \\", "a@b"}));
  // Unless the inner quotes were escaped, the first of them would end the name early on reading.
  EXPECT_EQ("[Doe, \"J\" \\|a@b]", Describe(ReadMailboxList(FormatMailbox(Mailbox{"Doe, \"J\" \\", "a@b"}))));
}

}  // namespace
