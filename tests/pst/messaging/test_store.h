#pragma once

// Test helpers: a store copied from the generated template, and the writers
// the conversion engine would use on it (sub-folders, recipient rows,
// attachments, attached messages), kept minimal.

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "pst/messaging/folder.h"
#include "pst/messaging/message.h"
#include "pst/ndb/db_context.h"

namespace messaging_test {

enum class variant { ansi, unicode };

struct test_store {
  std::string path;
  pstlib::shared_db_ptr db;
  boost::shared_ptr<pstlib::folder> root;  // node 0x122, opened without parent
  boost::shared_ptr<pstlib::folder> top;   // the first normal folder of the root
};

// The generated template of that variant; empty when the build made none.
std::string template_path(variant v);

// A copy of the template at test-output/<test_name>/store.pst, opened.
test_store copy_template(const std::string& test_name, variant v);

// Opens a PST as ANSI, or as Unicode when its header says so.
pstlib::shared_db_ptr open_pst(const std::string& path);

// A new sub-folder of class IPF.Note with its three tables from the
// templates; given columns, its contents table is a new one of just those.
boost::shared_ptr<pstlib::folder> create_subfolder(const boost::shared_ptr<pstlib::folder>& parent,
                                                   const std::wstring& name,
                                                   const std::vector<unsigned int>& contents_columns = {});

// One recipient row (type MAPI_TO), numbered one past the current row count.
void add_recipient(pstlib::message& m, const std::wstring& name, const std::wstring& address);

// An attachment by value, the attachment table made from the template on first use.
void add_attachment(pstlib::message& m, const std::wstring& file_name, const std::vector<unsigned char>& data);

// An attached message (method 5) with that subject, finished by the parent's save.
boost::shared_ptr<pstlib::message> add_attached_message(pstlib::message& m, const std::wstring& subject);

// A PT_UNICODE property of a property object, empty when absent.
std::wstring read_text(const pstlib::const_property_object& object, unsigned int tag);

}  // namespace messaging_test
