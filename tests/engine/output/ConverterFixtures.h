#pragma once

// A PST copied from the generated template with a message to convert into,
// parsed messages from MIME text, and readers for what the converter wrote.

#include <memory>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "platform/mime/email.h"
#include "pst/ltp/property_object.h"
#include "pst/ltp/table.h"
#include "pst/messaging/folder.h"
#include "pst/messaging/message.h"
#include "pst/ndb/db_context.h"

namespace converter_test {

struct TestStore {
  std::string path;
  pstlib::shared_db_ptr db;
  boost::shared_ptr<pstlib::folder> folder;  // the template's top folder

  // A new "IPM.Note" in the folder.
  boost::shared_ptr<pstlib::message> NewMessage() const;
  // Saves the message and commits the file.
  void SaveAndCommit(pstlib::message& message) const;
};

// The generated template of that variant; empty when the build made none.
std::string TemplatePath(bool unicode);
// A copy of the template at test-output/<name>/store.pst, opened.
TestStore CopyTemplate(const std::string& name, bool unicode = true);

// The message kit's parse of MIME text (LF line ends become CR LF).
std::unique_ptr<platform::mime::Email> Parse(const std::string& mime);

// Values of a property object, empty (or 0 for Long) when absent.
std::wstring Text(const pstlib::const_property_object& object, unsigned int tag);
std::vector<unsigned char> Bytes(const pstlib::const_property_object& object, unsigned int tag);
// A cell as UTF-16LE text; empty when the cell is not set.
std::wstring CellText(const pstlib::table_impl& table, unsigned int row, unsigned int tag);

// The property context of the attachment in row `row` of the message's
// attachment table.
std::unique_ptr<pstlib::property_bag> AttachmentBag(pstlib::message& message, unsigned int row);
// The attached message of the embedded-message attachment in that row.
boost::shared_ptr<pstlib::message> AttachedMessage(pstlib::message& message, unsigned int row);

// pstcheck.py's verdict and the outside readers'; empty when they pass or
// the shared tools are absent.
std::string CheckWithOutsideTools(const std::string& path);

}  // namespace converter_test
