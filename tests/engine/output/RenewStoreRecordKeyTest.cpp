/*
 * Tests that a store's 16-byte record key is replaced together with the copies of it inside the
 * store's entry ids. The first two tests call RenewStoreRecordKey on a copied template: one with a
 * given key, read back from disk, the other with random keys, looked at in memory. The third
 * writes files through PSTAssetStore and judges them from outside, by searching the text that
 * pstcheck.py prints. EntryId builds the expected ids for the first test, while DumpAllNodes and
 * StoreRecordKey serve the third.
 */
#include "engine/output/RenewStoreRecordKey.h"

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/output/PSTAssetStore.h"
#include "pst/messaging/property_tags.h"
#include "pst/messaging/pst.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/node.h"
#include "tests/engine/output/OutputFixtures.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_paths.h"

namespace {

using namespace TobrinxMIMEEngineCommon;
using namespace output_test;
namespace fs = boost::filesystem;
typedef std::vector<unsigned char> Bytes;

const unsigned int kMessageStoreNid = 0x21;

// Joins flags, uid and node id; with 4 flag bytes and a 16-byte uid that makes 24 bytes. The node
// id goes in low byte first, so 0x8022 ends the id as 22 80 00 00.
Bytes EntryId(const Bytes& flags, const Bytes& uid, unsigned int nid) {
  Bytes id(flags);
  id.insert(id.end(), uid.begin(), uid.end());
  for (int i = 0; i < 4; ++i) id.push_back(static_cast<unsigned char>(nid >> (8 * i)));
  return id;
}

// Entry ids of the store's special folders and one more of the same shape
// are renamed; values that only resemble one are left as they are.
TEST(RenewStoreRecordKey, RenamesTheStoreInEveryEntryIdThatNamesIt) {
  const Bytes zeroFlags(4, 0), key(16, 0xA5), foreign(16, 0x11);
  // Four binary properties, as the type 0102 at the end of each tag says. The first takes a
  // well-formed id that must be renamed, the others take near misses that must survive.
  const unsigned int extraTag = 0x66F00102, foreignTag = 0x66F10102, flaggedTag = 0x66F20102, longTag = 0x66F30102;
  const unsigned int specialTags[] = {pstlib::tag_ipm_subtree_entry_id, pstlib::tag_ipm_wastebasket_entry_id,
                                      pstlib::tag_common_views_entry_id, pstlib::tag_finder_entry_id};
  for (const std::string& templatePath : {UnicodeTemplate(), AnsiTemplate()}) {
    SCOPED_TRACE(templatePath);
    const std::string path =
        (fs::path(test_support::OutputDir("engine/output/record_key_" + fs::path(templatePath).stem().string())) /
         "store.pst")
            .string();
    // Works on a copy, so the template keeps its key. copy_file throws if the target exists, so
    // the output folder must not already hold a store.pst.
    fs::copy_file(templatePath, path);
    const pstlib::shared_db_ptr db = pstlib::open_database(path);
    pstlib::property_bag store(db->lookup_node(kMessageStoreNid));
    const Bytes old = store.get_value_variable(pstlib::tag_record_key);
    ASSERT_EQ(old.size(), 16u);
    std::vector<unsigned int> nids;
    for (unsigned int tag : specialTags) {
      const Bytes id = store.get_value_variable(tag);
      // Rebuilding the id from its own last four bytes and comparing shows that it has zero flags,
      // the old key and a length of 24. That makes it an id the renewal has to change.
      ASSERT_EQ(id, EntryId(zeroFlags, old, id[20] | id[21] << 8 | id[22] << 16 | static_cast<unsigned>(id[23]) << 24));
      // Kept for the check after reopening, where the same node id must appear behind the new key.
      nids.push_back(id[20] | id[21] << 8 | id[22] << 16 | static_cast<unsigned>(id[23]) << 24);
    }
    // Each near miss is off in one respect: flags of 1 instead of 0, or another store's uid. The
    // one built next has a single byte too many, 25 instead of 24.
    const Bytes flagged = EntryId(Bytes{1, 0, 0, 0}, old, 0x8022), foreignId = EntryId(zeroFlags, foreign, 0x8022);
    Bytes longer = EntryId(zeroFlags, old, 0x8022);
    longer.push_back(0);
    store.write_prop_bytes(extraTag, EntryId(zeroFlags, old, 0x8042));
    store.write_prop_bytes(foreignTag, foreignId);
    store.write_prop_bytes(flaggedTag, flagged);
    store.write_prop_bytes(longTag, longer);

    // The order matters: the bag is changed, its node is saved, and then the database is
    // committed. Only after that can a second open of the file see the new values.
    RenewStoreRecordKey(store, key);
    store.get_node()->save();
    db->commit(true);

    // Opened again so that the checks read what reached the file, not the bag changed above.
    const pstlib::shared_db_ptr reopened = pstlib::open_database(path);
    pstlib::property_bag after(reopened->lookup_node(kMessageStoreNid));
    EXPECT_EQ(after.get_value_variable(pstlib::tag_record_key), key);
    for (std::size_t i = 0; i < nids.size(); ++i)
      EXPECT_EQ(after.get_value_variable(specialTags[i]), EntryId(zeroFlags, key, nids[i])) << std::hex << specialTags[i];
    EXPECT_EQ(after.get_value_variable(extraTag), EntryId(zeroFlags, key, 0x8042));
    EXPECT_EQ(after.get_value_variable(foreignTag), foreignId);
    EXPECT_EQ(after.get_value_variable(flaggedTag), flagged);
    EXPECT_EQ(after.get_value_variable(longTag), longer);
  }
}

TEST(RenewStoreRecordKey, RandomKeysAreVersion4GuidsAndDiffer) {
  const std::string path = (fs::path(test_support::OutputDir("engine/output/random_key")) / "store.pst").string();
  fs::copy_file(UnicodeTemplate(), path);
  const pstlib::shared_db_ptr db = pstlib::open_database(path);
  pstlib::property_bag store(db->lookup_node(kMessageStoreNid));
  // Starts with the template's own key, so a renewal that changed nothing would be noticed as
  // well.
  std::set<Bytes> keys = {store.get_value_variable(pstlib::tag_record_key)};
  for (int i = 0; i < 20; ++i) {
    RenewStoreRecordKey(store);
    const Bytes key = store.get_value_variable(pstlib::tag_record_key);
    ASSERT_EQ(key.size(), 16u);
    // A GUID's third field is stored low byte first in bytes 6 and 7, so the version is in the
    // upper half of byte 7: 0x4F & 0xF0 gives 0x40. Byte 8 must begin with the bits 10, which
    // allows 0x80 to 0xBF.
    EXPECT_EQ(key[7] & 0xF0, 0x40) << "version nibble";
    EXPECT_EQ(key[8] & 0xC0, 0x80) << "variant bits";
    keys.insert(key);
    const Bytes subtree = store.get_value_variable(pstlib::tag_ipm_subtree_entry_id);
    // The key starts behind the 4 flag bytes. Checked in each round, this shows that a renewal
    // also finds ids written by the renewal before it.
    EXPECT_TRUE(std::equal(key.begin(), key.end(), subtree.begin() + 4));
  }
  // The template's key and 20 new ones; a smaller set would mean that a key came up twice.
  EXPECT_EQ(keys.size(), 21u);
  fs::remove(path);  // left unsaved: not a file for the checker's sweep
}

// What pstcheck shows of every top-level node of a file.
std::string DumpAllNodes(const std::string& checker, const std::string& path) {
  // The checker runs twice: once to list the node ids, then once more with a --dump option for
  // each id found.
  const test_support::ToolResult listing = test_support::RunTool({"/usr/bin/python3", checker, "--nodes", path});
  std::vector<std::string> command = {"/usr/bin/python3", checker};
  const std::regex node("NODE: nid (0x[0-9A-F]+)");
  // The iterator refers to both the output text and the regex, so both are named variables that
  // outlive the loop.
  for (std::sregex_iterator it(listing.output.begin(), listing.output.end(), node), end; it != end; ++it) {
    command.push_back("--dump");
    command.push_back((*it)[1]);
  }
  command.push_back(path);
  return test_support::RunTool(command).output;
}

// Gives the key as 32 lower-case hex digits, or an empty string when the dump has no such line.
// Callers check the length or the uniqueness of the result.
std::string StoreRecordKey(const std::string& dump) {
  std::smatch found;
  const std::regex key("node 0x21: PROP 0FF90102 = hex:([0-9a-f]{32})");
  return std::regex_search(dump, found, key) ? found[1].str() : std::string();
}

// Two outputs of one template: each has a key of its own, every entry id of
// its message store names that key, and the template's key is nowhere in it.
TEST(RenewStoreRecordKey, EachOutputFileHasItsOwnKeyInEveryEntryId) {
  REQUIRE_SHARED(checker, "tools/pstcheck.py");
  for (const std::string& templatePath : {UnicodeTemplate(), AnsiTemplate()}) {
    SCOPED_TRACE(templatePath);
    const std::string templateKey = StoreRecordKey(DumpAllNodes(checker, templatePath));
    ASSERT_EQ(templateKey.size(), 32u);
    const fs::path dir(test_support::OutputDir("engine/output/own_keys_" + fs::path(templatePath).stem().string()));
    // Seeded with the template's key, so a failed insert means a repeat of either that key or the
    // other output's.
    std::set<std::string> keys = {templateKey};
    for (const char* name : {"first.pst", "second.pst"}) {
      const std::string path = (dir / name).string();
      const auto store = boost::make_shared<PSTAssetStore>(path, L"Apple Mail Export.pst", 0, templatePath);
      ASSERT_EQ(0, store->Load({}, {}, {}, true, false));
      ASSERT_TRUE(store->GetDefaultFolderMutable(4, true));
      // The store must be closed before the checker opens the file by its path.
      store->Close({}, {});

      const std::string dump = DumpAllNodes(checker, path);
      const std::string key = StoreRecordKey(dump);
      EXPECT_TRUE(keys.insert(key).second) << name << " repeats key " << key;
      // Searches the dump of all listed nodes, so a leftover outside the message store is found
      // too.
      EXPECT_EQ(dump.find(templateKey), std::string::npos) << name << ":\n" << dump;
      int entryIds = 0;
      // Fits binary values of exactly 24 bytes: 8 digits of zero flags, 32 of key, which are
      // captured, and 8 of node id. The record key property has only 32 digits and cannot match.
      const std::regex entryId("node 0x21: PROP [0-9A-F]{4}0102 = hex:00000000([0-9a-f]{32})[0-9a-f]{8}\n");
      for (std::sregex_iterator it(dump.begin(), dump.end(), entryId), end; it != end; ++it, ++entryIds)
        EXPECT_EQ((*it)[1].str(), key) << it->str();
      // Without a count, a dump in which the pattern matched nothing would pass the loop
      // unchecked.
      EXPECT_EQ(entryIds, 4) << dump;
      const test_support::ToolResult check = test_support::RunTool({"/usr/bin/python3", checker, path});
      EXPECT_EQ(check.exit_code, 0) << check.output;
    }
  }
}

}  // namespace
