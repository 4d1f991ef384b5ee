/*
 * Walks an open PST by two routes: by structure, through the node and block B-trees, and by
 * meaning, from the message store and the root folder down to attachments. Both routes end in Bag
 * and Table, which read the values, so a property context reached on both is counted twice. Guard
 * wraps parts at many levels, so an exception costs the smallest guarded part around it and adds
 * one to the failures in the caller's counts.
 */
#include "tests/fuzz/pst_walk.h"

#include <exception>
#include <functional>
#include <set>
#include <vector>

#include <boost/iostreams/stream.hpp>

#include "pst/ltp/heap_layout.h"
#include "pst/ltp/hnid_stream_device.h"
#include "pst/ltp/name_id_map.h"
#include "pst/ltp/node_data.h"
#include "pst/ltp/property_bag.h"
#include "pst/ltp/property_types.h"
#include "pst/ltp/table.h"
#include "pst/messaging/folder.h"
#include "pst/messaging/message.h"
#include "pst/messaging/property_tags.h"
#include "pst/ndb/btree_node.h"
#include "pst/ndb/btree_page.h"
#include "pst/ndb/data_block.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/external_block.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/node.h"

namespace fuzz {
namespace {

using namespace pstlib;

const unsigned int kMessageStoreNid = 0x21;
const unsigned int kRootFolderNid = 0x122;
// This id and the next are looked up among a message's own subnodes, not in the database's node
// tree, so the same ids serve for different messages.
const unsigned int kRecipientTableNid = 0x692;
const unsigned int kAttachmentTableNid = 0x671;
const unsigned int kAttachEmbeddedMessage = 5;  // afEmbeddedMessage
// Deeper than anything a converter writes; a damaged file may nest forever.
const int kMaxDepth = 12;

class Walker {
 public:
  Walker(const shared_db_ptr& db, PstWalkCounts& counts) : db_(db), counts_(counts) {}

  // No part uses another's result, so a damaged B-tree walk still leaves the folder tree to be
  // tried.
  void Run() {
    Guard([&] { NodeTree(); });
    Guard([&] { BlockTree(); });
    Guard([&] { db_->get_allocation_map(); });
    Guard([&] { NamedProperties(); });
    Guard([&] { Bag(property_bag(db_->lookup_node(kMessageStoreNid))); });
    Guard([&] { Folder(make_folder(db_, db_->lookup_node(kRootFolderNid), {}), 0); });
  }

 private:
  // Runs one part of the walk; damage ends that part only.
  void Guard(const std::function<void()>& part) {
    // An inner Guard swallows the exception, so one throw is counted once however deep the parts
    // are nested. Crashes and exceptions not derived from std::exception pass through to the
    // caller.
    try {
      part();
    } catch (const std::exception&) {
      ++counts_.failures;
    }
  }
  // The same for a part whose failure may also mean that what it looks up is
  // absent from a sound file.
  void Try(const std::function<void()>& part) {
    // Nothing is counted here: emlx_to_pst_fuzzer aborts on a nonzero failure count, and a name
    // that is not in the map is no damage.
    try {
      part();
    } catch (const std::exception&) {
    }
  }

  void NodeTree() {
    const boost::shared_ptr<nbt_page> root = db_->get_nbt_root();
    btree_node_iter<unsigned int, NBTLEAFENTRY_INFO> it, end;
    it.init(*root, false);
    end.init(*root, true);
    // A failure while stepping ends the walk of this tree, as there is no position to go on from;
    // a failure inside one node does not stop the loop.
    for (; it != end; it.leaf->next(it)) {
      const unsigned int nid = it.leaf->get_value(static_cast<unsigned int>(it.pos)).nid;
      ++counts_.nodes;
      Guard([&] { WholeNode(db_->lookup_node(nid), 0); });
    }
  }

  void BlockTree() {
    const boost::shared_ptr<bbt_page> root = db_->get_bbt_root();
    btree_node_iter<unsigned long long, BBTLEAFENTRY_INFO> it, end;
    it.init(*root, false);
    end.init(*root, true);
    for (; it != end; it.leaf->next(it)) {
      const unsigned long long bid = it.leaf->get_value(static_cast<unsigned int>(it.pos)).ref.bid;
      ++counts_.blocks;
      // Going by block id also reaches blocks that no node refers to.
      Guard([&] { db_->read_block_by_id(db_, bid); });
    }
  }

  // The node's data block by block, the heap on it, and its subnodes alike.
  void WholeNode(const node& n, int depth) {
    Guard([&] {
      data_block& data = n->ensure_data_block();
      for (std::size_t page = 0; page < data.get_page_count(); ++page) {
        const boost::shared_ptr<external_block> block = data.get_page(page);
        std::vector<unsigned char> bytes(block->get_total_size());
        if (!bytes.empty()) block->read(bytes, 0);
      }
    });
    Guard([&] { Contexts(n); });
    // Checked after the node's own data is read: a node at depth 12 is read, its subnodes are not.
    if (depth >= kMaxDepth) return;
    Guard([&] {
      for (subnode_iterator s = n.subnode_begin(); s != n.subnode_end(); ++s) WholeNode(*s, depth + 1);
    });
  }

  void Contexts(const node& n) {
    // Data too short for a heap header, or without the heap signature, is taken as a node without
    // a heap and not as damage.
    if (node_data_size(n) < disk::heap_header_size) return;
    unsigned char header[disk::heap_header_size];
    node_data_read(n, 0, header, sizeof header);
    if (header[disk::heap_header_sig_offset] != disk::heap_signature) return;
    const unsigned char client = header[disk::heap_header_client_sig_offset];
    if (client == disk::heap_client_property_context) Bag(property_bag(n));
    if (client == disk::heap_client_table_context) Table(*open_table(n));
  }

  void Bag(const property_bag& bag) {
    ++counts_.propertyContexts;
    for (unsigned int tag : bag.get_prop_list()) {
      Guard([&] {
        const unsigned short type = bag.get_prop_type(tag);
        if (prop_type_is_inline(type)) {
          bag.get_value_4(tag);
          return;
        }
        bag.get_value_variable(tag);
        boost::iostreams::stream<hnid_stream_device> stream(bag.open_prop_stream(tag));
        char chunk[4096];
        // The last, short read fails but still has a count: 5000 bytes come as 4096, then 904 with
        // the stream failed, and the next read gives 0 and ends the loop.
        while (stream.read(chunk, sizeof chunk) || stream.gcount() > 0) {
        }
      });
    }
  }

  void Table(const table_impl& table) {
    const std::vector<unsigned int> columns = table.get_columns();
    for (unsigned int row = 0; row < table.size(); ++row) {
      ++counts_.tableRows;
      Guard([&] {
        table.lookup_row(table.get_row_id(row));
        for (unsigned int tag : columns) {
          if (!table.cell_exists(row, tag)) continue;
          const unsigned short type = table.get_column_type(tag);
          // A four-byte cell of a type that is not inline holds a reference to data kept
          // elsewhere, which read_cell follows; zero refers to nothing.
          if (table_cell_width(type) == 4 && !prop_type_is_inline(type) && table.get_cell_value(row, tag) != 0)
            table.read_cell(row, tag);
          else
            table.get_cell_value(row, tag);
        }
      });
    }
  }

  void NamedProperties() {
    // Built outside Try, so an exception from making the map itself counts as a failure.
    const name_id_map map(db_);
    // Lookups read the bucket of the name and every entry in it.
    Try([&] { map.guid_to_index(ps_public_strings); });
    for (long long id = 0x8500; id < 0x8510; ++id)
      Try([&] { map.lookup(named_prop{ps_public_strings, false, id, std::wstring()}); });
    for (const wchar_t* name : {L"Keywords", L"x", L""})
      Try([&] { map.lookup(named_prop{ps_public_strings, true, 0, name}); });
  }

  // The set of visited ids ends cycles, and the depth limit ends long chains of new folders. A
  // folder listed twice is read and counted once.
  void Folder(const boost::shared_ptr<folder>& f, int depth) {
    // A damaged hierarchy may list a folder inside itself.
    if (!visitedFolders_.insert(f->get_id()).second) return;
    ++counts_.folders;
    Guard([&] { Bag(*f->get_property_bag()); });
    Guard([&] { Table(*f->get_hierarchy_table()); });
    Guard([&] { Table(*f->get_contents_table()); });
    Guard([&] {
      for (message_iterator m = f->message_begin(), end = f->message_end(); m != end; ++m)
        Guard([&] { Message(*m, 0); });
    });
    if (depth >= kMaxDepth) return;
    Guard([&] {
      for (folder_iterator sub = f->subfolder_begin(), end = f->subfolder_end(); sub != end; ++sub)
        Guard([&] { Folder(*sub, depth + 1); });
    });
  }

  // The depth is 0 for a message listed in a folder and grows by one with each level of
  // attachment, so messages minus attachedMessages gives those listed in folders.
  void Message(const boost::shared_ptr<message>& m, int depth) {
    ++counts_.messages;
    if (depth > 0) ++counts_.attachedMessages;
    Guard([&] { Bag(*m->get_property_bag()); });
    // A sound message may lack either table, so its subnodes are searched first and absence adds
    // no failure.
    if (HasSubnode(m->get_node(), kRecipientTableNid)) {
      Guard([&] {
        const table_ptr recipients = m->get_recipient_table();
        counts_.recipients += recipients->size();
        Table(*recipients);
      });
    }
    if (!HasSubnode(m->get_node(), kAttachmentTableNid)) return;
    Guard([&] {
      const table_ptr attachments = m->get_attachment_table();
      Table(*attachments);
      // The row id in the attachment table is also the id of the attachment's subnode in the
      // message.
      for (unsigned int row = 0; row < attachments->size(); ++row)
        Guard([&] { Attachment(m->get_node()->lookup_subnode(attachments->get_row_id(row)), depth); });
    });
  }

  static bool HasSubnode(const node& n, unsigned int nid) {
    for (subnode_iterator s = n.subnode_begin(); s != n.subnode_end(); ++s)
      if (s.get_entry().nid == nid) return true;
    return false;
  }

  void Attachment(const node& n, int depth) {
    ++counts_.attachments;
    const property_bag bag(n);
    Bag(bag);
    if (!bag.prop_exists(tag_attach_method) || bag.get_value_4(tag_attach_method) != kAttachEmbeddedMessage) return;
    if (depth >= kMaxDepth) return;
    // PidTagAttachDataObject: the attached message's subnode id, then its size.
    const std::vector<unsigned char> object = bag.get_value_variable(tag_attach_data_object);
    if (object.size() < 4) return;
    // The id is little-endian: the bytes 24 00 20 00 give 0x00200024. The cast keeps a last byte
    // of 0x80 or more from being shifted into the sign bit of an int.
    const unsigned int nid = object[0] | object[1] << 8 | object[2] << 16 | static_cast<unsigned int>(object[3]) << 24;
    Message(make_message(n->lookup_subnode(nid), {}), depth + 1);
  }

  shared_db_ptr db_;
  PstWalkCounts& counts_;
  // Filled during one walk and not cleared, so a second walk needs a new Walker or its folders
  // would be passed over.
  std::set<unsigned int> visitedFolders_;
};

}  // namespace

// True says that the file opened, not that it is sound: damage met later shows in counts.failures.
// The counts are added to and not reset, so pass a fresh PstWalkCounts for each file.
bool WalkPstFile(const std::string& path, PstWalkCounts& counts) {
  shared_db_ptr db;
  try {
    db = open_database(path);
  } catch (const std::exception&) {
    return false;
  }
  Walker(db, counts).Run();
  return true;
}

}  // namespace fuzz
