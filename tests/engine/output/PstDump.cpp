/*
 * Walks a PST from its store down the folder tree and turns properties and table cells into lines
 * of text. Run fetches the store's record key before anything is dumped, because Bytes needs it to
 * mask the key in binary values. Folder, Message and Table add their lines to the shared list
 * lines_ in the order of the walk, with Value deciding how each value is written. FirstDifference
 * compares two such lists by position, so equal files must be walked in the same order.
 */
#include "tests/engine/output/PstDump.h"

#include <algorithm>
#include <cstdio>

#include <boost/shared_ptr.hpp>

#include "pst/ltp/property_bag.h"
#include "pst/ltp/property_types.h"
#include "pst/ltp/table.h"
#include "pst/messaging/folder.h"
#include "pst/messaging/message.h"
#include "pst/messaging/property_tags.h"
#include "pst/messaging/pst.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/node.h"

namespace output_test {
namespace {

const unsigned int kRootFolderNid = 0x122;
// The value of the attach method property for an attachment that is itself a message.
const unsigned int kAttachEmbeddedMessage = 5;
// FILETIME of 1970-01-01, in 100 ns units since 1601.
const unsigned long long kFiletimeUnixEpoch = 0x019DB1DED53E8000ULL;
const unsigned long long kFiletimeUnitsPerSecond = 10000000ULL;

// Holds the state of a single dump: the time window, the file's record key and the lines so far.
// Run moves the lines out at the end, so one object serves one file.
class Dumper {
 public:
  Dumper(std::time_t nowFrom, std::time_t nowTo) : nowFrom_(nowFrom), nowTo_(nowTo) {}

  std::vector<std::string> Run(const std::string& path) {
    const pstlib::shared_db_ptr db = pstlib::open_database(path);
    pstlib::pst store(db);
    const pstlib::property_bag& storeBag = *store.get_store_bag();
    // Has to come before the first Properties call, or the store's own entry ids would be written
    // with the key unmasked. Without the property recordKey_ stays empty and nothing is masked.
    if (storeBag.prop_exists(pstlib::tag_record_key)) recordKey_ = storeBag.get_value_variable(pstlib::tag_record_key);
    Properties("store", storeBag);
    const boost::shared_ptr<pstlib::folder> root =
        pstlib::make_folder(db, db->lookup_node(kRootFolderNid), boost::shared_ptr<pstlib::folder>());
    Folder("root", root);
    return std::move(lines_);
  }

 private:
  void Line(const std::string& text) { lines_.push_back(text); }

  static std::string Hex(unsigned long long value) {
    // A 64-bit value takes at most 16 digits and the terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%llX", value);
    return text;
  }

  std::string Bytes(std::vector<unsigned char> bytes) const {
    std::string text;
    // An empty key would match at every offset, so it is ruled out first.
    if (!recordKey_.empty() && bytes.size() >= recordKey_.size()) {
      // Tries the key at each offset. A 24-byte entry id with a 16-byte key at offset 4 gives one
      // placeholder naming offset 4, then 48 digits of which the middle 32 are zeros. The bytes
      // before and after the key are still compared.
      for (std::size_t at = 0; at + recordKey_.size() <= bytes.size(); ++at)
        if (std::equal(recordKey_.begin(), recordKey_.end(), bytes.begin() + static_cast<long>(at))) {
          text += "<record key at " + std::to_string(at) + ">";
          // Overwritten in place rather than cut out, so the value keeps its length and a
          // difference in size still shows.
          std::fill(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + recordKey_.size()), 0);
        }
    }
    static const char digits[] = "0123456789abcdef";
    for (unsigned char b : bytes) {
      text += digits[b >> 4];
      text += digits[b & 0xF];
    }
    return text;
  }

  // A fixed or variable value as text, with the placeholders.
  std::string Value(unsigned int tag, unsigned short type, unsigned long long fixed,
                    const std::vector<unsigned char>& variable, bool isVariable) const {
    // Tested ahead of the type, so a search key is masked whatever type it is stored with.
    if (pstlib::prop_id_of(tag) == pstlib::prop_id_of(pstlib::tag_search_key)) return "<search key>";
    if (type == pstlib::prop_type_systime && !isVariable) {
      // Whole seconds since 1970, rounded down to suit the time_t window: 25000000 units past the
      // epoch give 2. A time before 1970 wraps around in the unsigned subtraction; a FILETIME of 0
      // gives 1833029933770 seconds, far beyond the present, and so is written in hex.
      const long long seconds =
          static_cast<long long>((fixed - kFiletimeUnixEpoch) / kFiletimeUnitsPerSecond);
      if (seconds >= nowFrom_ && seconds <= nowTo_) return "<now>";
    }
    return isVariable ? Bytes(variable) : Hex(fixed);
  }

  // Tells how a type must be read. Inline types and the four 8-byte types named here have a fixed
  // value; everything else is read as a run of bytes. Properties and Table both choose their
  // accessor by this answer.
  static bool IsVariable(unsigned short type) {
    return !pstlib::prop_type_is_inline(type) && type != pstlib::prop_type_systime &&
           type != pstlib::prop_type_longlong && type != pstlib::prop_type_double &&
           type != pstlib::prop_type_currency && type != pstlib::prop_type_apptime;
  }

  void Properties(const std::string& where, const pstlib::const_property_object& bag) {
    std::vector<unsigned int> tags = bag.get_prop_list();
    // Sorted so that the order in which a bag lists its tags has no part in the comparison.
    std::sort(tags.begin(), tags.end());
    for (unsigned int tag : tags) {
      const unsigned short type = bag.get_prop_type(tag);
      const bool variable = IsVariable(type);
      unsigned long long fixed = 0;
      std::vector<unsigned char> bytes;
      if (variable)
        bytes = bag.get_value_variable(tag);
      else
        fixed = pstlib::prop_type_is_inline(type) ? bag.get_value_4(tag) : bag.get_value_8(tag);
      Line(where + " prop " + Hex(tag) + " type " + Hex(type) + " = " + Value(tag, type, fixed, bytes, variable));
    }
  }

  void Table(const std::string& where, const pstlib::table_impl& table) {
    const std::vector<unsigned int> columns = table.get_columns();
    for (std::size_t row = 0; row < table.size(); ++row) {
      const unsigned int r = static_cast<unsigned int>(row);
      // Position and row id both go into the line, so the same rows in another order count as a
      // difference.
      const std::string at = where + " row " + std::to_string(row) + " id " + Hex(table.get_row_id(r));
      Line(at);
      for (unsigned int tag : columns) {
        // A missing cell gives no line, which keeps it apart from a cell that holds 0 or no bytes.
        if (!table.cell_exists(r, tag)) continue;
        const unsigned short type = table.get_column_type(tag);
        const bool variable = IsVariable(type);
        const std::vector<unsigned char> bytes = variable ? table.read_cell(r, tag) : std::vector<unsigned char>();
        const unsigned long long fixed = variable ? 0 : table.get_cell_value(r, tag);
        Line(at + " cell " + Hex(tag) + " = " + Value(tag, type, fixed, bytes, variable));
      }
    }
  }

  void Message(const std::string& where, const boost::shared_ptr<pstlib::message>& message) {
    Line(where + " message " + Hex(message->get_id()));
    Properties(where, *message->get_property_bag());
    Table(where + " recipients", *message->get_recipient_table());
    boost::shared_ptr<pstlib::table_impl> attachments;
    // A message may have no attachment table at all. The lookup then throws key_not_found, which
    // means there is nothing more to dump; other exceptions pass on to the caller.
    try {
      attachments = message->get_attachment_table();
    } catch (const pstlib::key_not_found<unsigned int>&) {
      return;
    }
    Table(where + " attachments", *attachments);
    for (std::size_t row = 0; row < attachments->size(); ++row) {
      const unsigned int nid = attachments->get_row_id(static_cast<unsigned int>(row));
      const std::string at = where + " attachment " + Hex(nid);
      // A row id of the attachment table is the node id of that attachment, found as a subnode of
      // the message's node.
      const pstlib::node node = message->get_node()->lookup_subnode(nid);
      const pstlib::property_bag bag(node);
      Properties(at, bag);
      // Existence is asked first, so the method is read only where it is present. Attachments of
      // other kinds end here, with their properties already dumped.
      if (!bag.prop_exists(pstlib::tag_attach_method) ||
          bag.get_value_4(pstlib::tag_attach_method) != kAttachEmbeddedMessage)
        continue;
      const std::vector<unsigned char> object = bag.get_value_variable(pstlib::tag_attach_data_object);
      // The first four bytes hold the embedded message's node id, low byte first: 24 00 20 00
      // gives 0x200024. at() throws if the value is shorter than that.
      const unsigned int embeddedNid = static_cast<unsigned int>(object.at(0) | object.at(1) << 8 |
                                                                 object.at(2) << 16 | object.at(3) << 24);
      // The embedded message is a subnode of the attachment, not of the outer message, and belongs
      // to no folder, hence the empty pointer. The call recurses, so messages nested deeper are
      // dumped too, under a longer prefix.
      Message(at, pstlib::make_message(node->lookup_subnode(embeddedNid), boost::shared_ptr<pstlib::folder>()));
    }
  }

  // Writes a folder's own properties, tables and messages before going into its subfolders.
  // Messages are labelled by position from 0 and subfolders by node id, so each line carries the
  // path to its place.
  void Folder(const std::string& where, const boost::shared_ptr<pstlib::folder>& folder) {
    Line(where + " folder " + Hex(folder->get_id()));
    Properties(where, *folder->get_property_bag());
    Table(where + " hierarchy", *folder->get_hierarchy_table());
    Table(where + " contents", *folder->get_contents_table());
    int n = 0;
    for (pstlib::message_iterator m = folder->message_begin(), end = folder->message_end(); m != end; ++m)
      Message(where + " #" + std::to_string(n++), *m);
    for (pstlib::folder_iterator it = folder->subfolder_begin(), end = folder->subfolder_end(); it != end; ++it)
      Folder(where + " > " + Hex((*it)->get_id()), *it);
  }

  std::time_t nowFrom_, nowTo_;
  std::vector<unsigned char> recordKey_;
  std::vector<std::string> lines_;
};

}  // namespace

// Each call gets a Dumper of its own, so the key masked is the one of the file being read.
std::vector<std::string> DumpPst(const std::string& path, std::time_t nowFrom, std::time_t nowTo) {
  return Dumper(nowFrom, nowTo).Run(path);
}

std::string FirstDifference(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
  const std::size_t common = std::min(expected.size(), actual.size());
  // Reports only the first position that differs, counted from 0. Both lines are cut to 400
  // characters; a difference further along is still reported, though the two excerpts then look
  // alike.
  for (std::size_t i = 0; i < common; ++i)
    if (expected[i] != actual[i])
      return "line " + std::to_string(i) + ":\n  expected " + expected[i].substr(0, 400) + "\n  actual   " +
             actual[i].substr(0, 400);
  if (expected.size() != actual.size())
    return "lengths " + std::to_string(expected.size()) + " and " + std::to_string(actual.size()) + " after line " +
           std::to_string(common);
  return std::string();
}

}  // namespace output_test
