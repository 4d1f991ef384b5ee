/*
 * Loads a generated source's JSON manifest into plain structures that tests can compare with what
 * a store reads. Folders, their messages and the skipped files keep the order of the JSON arrays.
 * Required keys are read with calls that throw when a key is missing, so an incomplete manifest
 * stops the test, while "uncertain" and "notes" may be absent.
 */
#include "tests/engine/sources/SourceManifest.h"

#include <string>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

namespace pt = boost::property_tree;

namespace source_fixtures {

namespace {

// Values read as text: the tree's own number conversions trip a compiler
// warning inside Boost under the sanitizers.
long Number(const pt::ptree& node, const char* key) { return std::stol(node.get<std::string>(key)); }
// JSON booleans arrive as text; any value other than "true" counts as false.
bool Flag(const pt::ptree& node, const char* key) { return node.get<std::string>(key) == "true"; }

}  // namespace

Manifest ReadManifest(const std::string& path) {
  pt::ptree root;
  pt::read_json(path, root);
  Manifest manifest;
  for (const auto& folderNode : root.get_child("folders")) {
    const pt::ptree& f = folderNode.second;
    ExpectedFolder folder;
    // Elements of a JSON array are children with empty keys, so the name is in the node's data.
    for (const auto& name : f.get_child("path")) folder.path.push_back(name.second.data());
    folder.source = f.get<std::string>("source");
    folder.count = Number(f, "count");
    folder.scanCount = Number(f, "scan_count");
    for (const auto& messageNode : f.get_child("messages")) {
      const pt::ptree& m = messageNode.second;
      ExpectedMessage message;
      message.file = m.get<std::string>("file");
      message.subject = m.get<std::string>("subject");
      message.from = m.get<std::string>("from");
      message.read = Flag(m, "read");
      const std::string date = m.get<std::string>("date");
      // A JSON null arrives as the text "null", which must be caught before the conversion to a
      // number.
      message.hasDate = date != "null";
      if (message.hasDate) message.date = std::stoll(date);
      if (const auto uncertain = m.get_child_optional("uncertain")) {
        // The keys name the doubtful fields and their values are not looked at. With {"date": ...}
        // just dateCertain becomes false.
        message.subjectCertain = uncertain->count("subject") == 0;
        message.fromCertain = uncertain->count("from") == 0;
        message.dateCertain = uncertain->count("date") == 0;
      }
      if (const auto notes = m.get_child_optional("notes")) {
        // A note counts if it contains the phrase anywhere; other notes are ignored.
        for (const auto& note : *notes)
          if (note.second.data().find("uncached warning") != std::string::npos) message.uncached = true;
      }
      folder.messages.push_back(message);
    }
    manifest.folders.push_back(folder);
  }
  for (const auto& skipped : root.get_child("skipped")) manifest.skippedFiles.push_back(skipped.second.get<std::string>("file"));
  return manifest;
}

}  // namespace source_fixtures
