/*
 * Reads sample PST files from end to end through the node, heap, property and table layers. One
 * test visits the nodes listed in the node B-tree and, through context_reader, their subnodes, so
 * a context that cannot be read fails it with an exception. The other lets oracle_walk descend
 * from the root folder and write tab-separated lines, then compares these with the lines a Python
 * script prints through pypff. Both outputs are compared as multisets, so their order does not
 * matter.
 */
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "pst/ltp/node_data.h"
#include "pst/ltp/property_bag.h"
#include "pst/ltp/property_types.h"
#include "pst/ltp/table.h"
#include "pst/ndb/btree_node.h"
#include "pst/ndb/btree_page.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/ids.h"
#include "pst/util/charset_conversions.h"
#include "tests/support/test_paths.h"

using namespace pstlib;

namespace {

const char* const corpus_files[] = {"corpora/pst/outlook-empty.pst", "corpora/pst/flags_jane_doe.pst",
                                    "corpora/pst/commercial-writer-72-messages.pst", "corpora/pst/dist-list.pst"};

const unsigned int root_folder_nid = 0x122;
const unsigned int attachment_table_nid = 0x671;
// The high 16 bits of a tag are the property id and the low 16 its type. text_of uses only the id,
// so a string stored under another type is found too.
const unsigned int tag_display_name = 0x3001001F;
const unsigned int tag_subject = 0x0037001F;
const unsigned int tag_sender_name = 0x0C1A001F;
const unsigned int tag_body = 0x1000001F;

std::string hex(const std::vector<unsigned char>& bytes) {
  // A dash stands for no bytes, so a field in the output is never blank.
  if (bytes.empty()) return "-";
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 0xF];
  }
  return out;
}

std::string hex_number(unsigned long long value, int width = 0) {
  std::ostringstream out;
  out << std::hex;
  if (width) {
    // The width holds only for the next value written: 0x37 with width 4 gives 0037, and width 0
    // leaves the number unpadded.
    out.width(width);
    out.fill('0');
  }
  out << value;
  return out.str();
}

// Returns what the command prints. The exit status is dropped and a failed popen gives an empty
// string, so callers can judge only by the output.
std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[65536];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  pclose(pipe);
  return output;
}

// The script prints 1 only after the import has worked, so any other output counts as not
// installed.
bool pypff_available() { return run("/usr/bin/python3 -c 'import pypff; print(1)' 2>/dev/null") == "1\n"; }

// A multiset keeps repeated lines and holds them sorted, which std::set_difference needs.
std::multiset<std::string> lines_of(const std::string& text) {
  std::multiset<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.insert(line);
  return lines;
}

// The bytes of a property as the readers hand them out: an inline value cut
// to its type's width, anything else the referenced bytes.
std::vector<unsigned char> value_bytes(const property_bag& bag, unsigned int tag) {
  const unsigned short type = prop_type_of(tag);
  if (prop_type_is_inline(type)) {
    const unsigned int value = bag.get_value_4(tag);
    // The value arrives as four bytes whatever its type. The loop below emits the low bytes first,
    // as they lie in the file: a short of 0x0102 gives 02 01.
    const std::size_t width = type == prop_type_boolean ? 1 : type == prop_type_short ? 2 : 4;
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < width; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    return bytes;
  }
  return bag.get_value_variable(tag);
}

std::string text_of(const property_bag& bag, unsigned int tag, bool strip_subject_prefix) {
  const unsigned int id = tag >> 16;
  // The stored tag, with the type the file really uses, is the one passed to read_prop.
  for (unsigned int stored : bag.get_prop_list()) {
    if ((stored >> 16) != id) continue;
    std::wstring value = bag.read_prop<std::wstring>(stored);
    // A subject may start with U+0001 and a character giving the prefix length.
    if (strip_subject_prefix && value.size() >= 2 && value[0] == 1) value.erase(0, 2);
    // Hex digits keep tabs and line breaks inside a body from breaking the line format.
    const std::string utf8 = WStringToMultiBytes(value);
    return hex(std::vector<unsigned char>(utf8.begin(), utf8.end()));
  }
  return "-";
}

// Writes the walk as text. db must be set before folder() is called, and the line layout must
// match what the Python script prints.
struct oracle_walk {
  boost::shared_ptr<db_context> db;
  std::ostringstream out;

  void props(const std::string& owner, const property_bag& bag) {
    for (unsigned int tag : bag.get_prop_list())
      out << "PROP\t" << owner << '\t' << hex_number(tag >> 16, 4) << '\t' << hex_number(tag & 0xFFFF, 4) << '\t'
          << hex(value_bytes(bag, tag)) << '\n';
  }

  std::vector<unsigned int> row_ids(unsigned int table_nid) {
    std::vector<unsigned int> ids;
    // A missing table counts as one without rows.
    if (!db->node_exists(table_nid)) return ids;
    table_ptr t = open_table(db->lookup_node(table_nid));
    for (unsigned int r = 0; r < t->size(); ++r) ids.push_back(t->get_row_id(r));
    return ids;
  }

  void folder(unsigned int nid) {
    const std::string id = hex_number(nid);
    std::vector<unsigned int> folders, messages;
    // Only normal folders have their tables looked up; other kinds are reported with zero folders
    // and messages.
    if (get_nid_type(nid) == nid_type_normal_folder) {
      // A folder's tables share its node index and differ in the type bits alone: root folder
      // 0x122 has its hierarchy table at 0x12D and its contents table at 0x12E.
      folders = row_ids((nid & ~nid_type_mask) | nid_type_hierarchy_table);
      messages = row_ids((nid & ~nid_type_mask) | nid_type_contents_table);
    }
    out << "FOLDER\t" << id << '\t' << folders.size() << '\t' << messages.size() << '\n';
    property_bag bag(db->lookup_node(nid));
    out << "TEXT\t" << id << "\tname\t" << text_of(bag, tag_display_name, false) << '\n';
    props(id, bag);
    for (unsigned int m : messages) message(m);
    for (unsigned int f : folders) folder(f);
  }

  void message(unsigned int nid) {
    const std::string id = hex_number(nid);
    node n = db->lookup_node(nid);
    std::vector<unsigned int> attachments;
    for (subnode_iterator s = n.subnode_begin(); s != n.subnode_end(); ++s) {
      // The attachment table is a subnode with a fixed id, and its row ids are the ids of the
      // attachment subnodes read below. A message without the table has no attachments.
      if (s.get_entry().nid != attachment_table_nid) continue;
      table_ptr t = open_table(*s);
      for (unsigned int r = 0; r < t->size(); ++r) attachments.push_back(t->get_row_id(r));
    }
    out << "MESSAGE\t" << id << '\t' << attachments.size() << '\n';
    property_bag bag(n);
    out << "TEXT\t" << id << "\tsubject\t" << text_of(bag, tag_subject, true) << '\n';
    out << "TEXT\t" << id << "\tsender\t" << text_of(bag, tag_sender_name, false) << '\n';
    out << "TEXT\t" << id << "\tbody\t" << text_of(bag, tag_body, false) << '\n';
    props(id, bag);
    // Attachments are named by their place in the table, so message 200024 owns 200024.0 and
    // 200024.1. Their order therefore matters, unlike that of the lines.
    for (std::size_t a = 0; a < attachments.size(); ++a)
      props(id + "." + std::to_string(a), property_bag(n->lookup_subnode(attachments[a])));
  }
};

// Reads every property and every cell of every heap in a node and its subnodes.
struct context_reader {
  // Counted so that the test can tell a file that was read from one in which nothing was found.
  std::size_t property_contexts = 0, table_contexts = 0, values = 0;

  void read(const node& n) {
    // A node shorter than a heap header cannot be a heap, and reading the header would run past
    // its end.
    if (node_data_size(n) >= disk::heap_header_size) {
      unsigned char header[disk::heap_header_size];
      node_data_read(n, 0, header, sizeof header);
      if (header[disk::heap_header_sig_offset] == disk::heap_signature) {
        const unsigned char client = header[disk::heap_header_client_sig_offset];
        if (client == disk::heap_client_property_context) read_pc(n);
        // Node 0x730 is not opened as a table, but its subnodes are still visited below.
        if (client == disk::heap_client_table_context && n->get_id() != 0x730) read_tc(n);
      }
    }
    // Subnodes are visited whether or not the node itself is a heap.
    for (subnode_iterator s = n.subnode_begin(); s != n.subnode_end(); ++s) read(*s);
  }

  void read_pc(const node& n) {
    ++property_contexts;
    property_bag bag(n);
    // The values are thrown away; the point is that each read finishes without an exception.
    for (unsigned int tag : bag.get_prop_list()) {
      if (prop_type_is_inline(prop_type_of(tag)))
        bag.get_value_4(tag);
      else
        bag.get_value_variable(tag);
      ++values;
    }
  }

  void read_tc(const node& n) {
    ++table_contexts;
    table_ptr t = open_table(n);
    for (unsigned int r = 0; r < t->size(); ++r) {
      // Looking up a row by its id must lead back to the same row.
      EXPECT_EQ(t->lookup_row(t->get_row_id(r)), r);
      for (unsigned int tag : t->get_columns()) {
        if (!t->cell_exists(r, tag)) continue;
        const unsigned short type = prop_type_of(tag);
        // A 4-byte cell of a type that is not inline holds a reference to data stored elsewhere,
        // and zero means there is none. Only a non-zero reference is followed; other cells are
        // taken straight from the row.
        if (table_cell_width(type) == 4 && !prop_type_is_inline(type) && t->get_cell_value(r, tag) != 0)
          t->read_cell(r, tag);
        else
          t->get_cell_value(r, tag);
        ++values;
      }
    }
  }
};

}  // namespace

TEST(corpus, every_property_and_table_context_reads) {
  for (const char* file : corpus_files) {
    REQUIRE_SHARED(path, file);
    // The 64-bit instance reads the Unicode PST format.
    boost::shared_ptr<db_context> db(new database_impl<unsigned long long>(path));
    context_reader reader;
    boost::shared_ptr<nbt_page> root = db->get_nbt_root();
    btree_node_iter<unsigned int, NBTLEAFENTRY_INFO> it, end;
    it.init(*root, false);
    end.init(*root, true);
    // The B-tree entry supplies only the node id; the node itself is opened through the database.
    for (; it != end; it.leaf->next(it)) reader.read(db->lookup_node(it.leaf->get_value(it.pos).nid));
    EXPECT_GT(reader.property_contexts, 5u) << file;
    EXPECT_GT(reader.table_contexts, 5u) << file;
  }
}

// Every folder, message and attachment property, the folder and message
// counts and the names, subjects, senders and bodies, as pypff reads them.
TEST(corpus, folders_and_messages_equal_what_pypff_reads) {
  if (!pypff_available()) GTEST_SKIP() << "python3-pypff not installed";
  // The script is looked for beside this source file, so the source tree must be present when the
  // test runs.
  const std::string script = (boost::filesystem::path(__FILE__).parent_path() / "pypff_properties.py").string();
  for (const char* file : corpus_files) {
    REQUIRE_SHARED(path, file);
    const std::multiset<std::string> expected = lines_of(run("/usr/bin/python3 '" + script + "' '" + path + "'"));
    // run() hides a failing script, so empty output is caught here and not reported as a long list
    // of extra lines.
    ASSERT_FALSE(expected.empty()) << file;
    oracle_walk walk;
    walk.db.reset(new database_impl<unsigned long long>(path));
    walk.folder(root_folder_nid);
    const std::multiset<std::string> ours = lines_of(walk.out.str());
    std::vector<std::string> missing, extra;
    // Repeats count: a line that pypff gives twice and the walk once is listed once as missing.
    std::set_difference(expected.begin(), expected.end(), ours.begin(), ours.end(), std::back_inserter(missing));
    std::set_difference(ours.begin(), ours.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    // Lines are cut to 200 characters because a body in hex can be very long, and the first line
    // is taken only from a list that is not empty.
    EXPECT_TRUE(missing.empty() && extra.empty()) << file << ": " << missing.size() << " lines only pypff gives, "
                                                  << extra.size() << " only we give; first: "
                                                  << (missing.empty() ? "" : missing[0].substr(0, 200)) << " / "
                                                  << (extra.empty() ? "" : extra[0].substr(0, 200));
  }
}
