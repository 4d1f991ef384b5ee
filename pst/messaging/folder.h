#pragma once

// A folder of a PST store ([MS-PST] 2.4.4): four nodes with one NID index,
//   type 0x02  the folder's property context
//   type 0x0D  its hierarchy table (one row per sub-folder, row id = its NID)
//   type 0x0E  its contents table (one row per message, row id = its NID)
//   type 0x0F  its associated contents table
// PR_CONTENT_COUNT and PR_CONTENT_UNREAD are kept both in the property
// context and in the folder's row of its parent's hierarchy table.
//
// By default every change is saved at once. A writer that creates many
// messages holds the saves instead (hold_saves): the tables, the property
// context and the parent's row then change in memory only, and save() puts
// them into the database before a commit. Each save places new copies of the
// changed blocks, so saving once per commit rather than once per message keeps
// a message's cost from growing with its folder.

#include <map>
#include <string>

#include <boost/enable_shared_from_this.hpp>
#include <boost/iterator/counting_iterator.hpp>
#include <boost/iterator/filter_iterator.hpp>
#include <boost/iterator/transform_iterator.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "pst/ltp/property_bag.h"
#include "pst/ltp/table.h"
#include "pst/ndb/db_context.h"
#include "pst/ndb/node.h"

namespace pstlib {

class folder;
class message;

// Turns a hierarchy row into the folder it names.
class folder_transform_row {
 public:
  typedef boost::shared_ptr<folder> result_type;
  folder_transform_row(const boost::shared_ptr<db_context>& db, const boost::shared_ptr<folder>& parent,
                       const boost::shared_ptr<table_impl>& rows)
      : m_db(db), m_parent(parent), m_rows(rows) {}
  boost::shared_ptr<folder> operator()(unsigned int row) const;

 private:
  boost::shared_ptr<db_context> m_db;
  boost::shared_ptr<folder> m_parent;
  boost::shared_ptr<table_impl> m_rows;
};

// Turns a contents row into the message it names.
class message_transform_row {
 public:
  typedef boost::shared_ptr<message> result_type;
  message_transform_row(const boost::shared_ptr<db_context>& db, const boost::shared_ptr<folder>& parent,
                        const boost::shared_ptr<table_impl>& rows)
      : m_db(db), m_parent(parent), m_rows(rows) {}
  boost::shared_ptr<message> operator()(unsigned int row) const;

 private:
  boost::shared_ptr<db_context> m_db;
  boost::shared_ptr<folder> m_parent;
  boost::shared_ptr<table_impl> m_rows;
};

// Keeps the hierarchy rows of normal folders (NID type 0x02): search folders
// and anything else listed there are never visited.
class skip_non_folder_rows {
 public:
  skip_non_folder_rows() {}
  explicit skip_non_folder_rows(const boost::shared_ptr<table_impl>& rows) : m_rows(rows) {}
  bool operator()(unsigned int row) const;

 private:
  boost::shared_ptr<table_impl> m_rows;
};

typedef boost::counting_iterator<unsigned int> row_number_iterator;
typedef boost::transform_iterator<folder_transform_row,
                                  boost::filter_iterator<skip_non_folder_rows, row_number_iterator>>
    folder_iterator;
typedef boost::transform_iterator<message_transform_row, row_number_iterator> message_iterator;

class folder : public boost::enable_shared_from_this<folder> {
 public:
  folder(const folder&) = delete;
  folder& operator=(const folder&) = delete;
  ~folder();

  // The table of sub-folders (node type 0x0D), opened on first use.
  boost::shared_ptr<table_impl> get_hierarchy_table();
  // The table of messages (node type 0x0E), opened on first use.
  boost::shared_ptr<table_impl> get_contents_table();
  // Set by the creator of a new folder; nothing here opens it.
  void set_associated_contents_table(const boost::shared_ptr<table_impl>& table);
  boost::shared_ptr<table_impl> get_associated_contents_table() const { return m_associated_contents; }

  // Normal sub-folders in hierarchy-row order. Each call makes new folder
  // objects; callers that keep folders use the child cache.
  folder_iterator subfolder_begin();
  folder_iterator subfolder_end();

  // Every message of the contents table in row order.
  message_iterator message_begin();
  message_iterator message_end();

  // A new message of this class, counted and unread, saved with its row;
  // while saves are held nothing is saved, and the caller saves the message
  // (before the next commit, so that no row names a node the file lacks).
  boost::shared_ptr<message> create_message(const std::wstring& message_class);

  // PR_CONTENT_UNREAD in the property context and in the parent's row. The
  // folder's own node is saved by the caller.
  void set_unread_count(unsigned int count);

  // Whether changes wait in memory for save() (see the top of this file).
  // Ending a hold saves nothing.
  void hold_saves(bool hold) { m_saves_held = hold; }
  bool saves_held() const { return m_saves_held; }
  // Saves the open tables, the parent's hierarchy table and the folder's node.
  void save();

  unsigned int get_id() const;
  const boost::shared_ptr<property_bag>& get_property_bag() const { return m_bag; }
  const boost::shared_ptr<db_context>& get_db() const { return m_db; }
  const boost::shared_ptr<folder>& get_parent() const { return m_parent; }

  // Sub-folders already opened, by display name; holds no folder alive.
  std::map<std::wstring, boost::weak_ptr<folder>>& child_cache() { return m_children; }

 private:
  friend boost::shared_ptr<folder> make_folder(const boost::shared_ptr<db_context>&, const node&,
                                               const boost::shared_ptr<folder>&);
  folder(const boost::shared_ptr<db_context>& db, const node& n, const boost::shared_ptr<folder>& parent);

  boost::shared_ptr<table_impl> open_folder_table(unsigned int type);
  // Writes one cell of this folder's row in the parent's hierarchy table and,
  // unless saves are held, saves that table.
  void update_parent_row(unsigned int tag, unsigned long long value);

  boost::shared_ptr<db_context> m_db;
  boost::shared_ptr<property_bag> m_bag;  // the folder's property context; its node is the folder's node
  boost::shared_ptr<table_impl> m_contents;
  boost::shared_ptr<table_impl> m_associated_contents;
  boost::shared_ptr<table_impl> m_hierarchy;
  boost::shared_ptr<folder> m_parent;  // empty for a folder opened without parent
  std::map<std::wstring, boost::weak_ptr<folder>> m_children;
  bool m_saves_held;  // changes wait for save()
};

// A folder over that node; its property context is opened now, its tables later.
boost::shared_ptr<folder> make_folder(const boost::shared_ptr<db_context>& db, const node& n,
                                      const boost::shared_ptr<folder>& parent);

}  // namespace pstlib
