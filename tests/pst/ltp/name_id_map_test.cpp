/*
 * Checks how named properties, a GUID plus a number or a name, resolve to 16-bit property ids
 * through the map stored in node 0x61. The first tests use copies of an Outlook store and of the
 * template, and decode the raw streams to compare them with lookup. The CraftedNameIdMap tests
 * build their own streams with add_nameid and string_entry, store them with write_map and then
 * open a name_id_map on the same database. That order matters, since the map must be opened on the
 * data just written.
 */
#include "pst/ltp/name_id_map.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "platform/resources.h"
#include "pst/messaging/inline_props.h"
#include "pst/ndb/crc.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/exceptions.h"
#include "pst/util/charset_conversions.h"
#include "tests/support/test_paths.h"

namespace fs = boost::filesystem;
using pstlib::guid;
using pstlib::named_prop;

namespace {

// Takes 32 hex digits and keeps their order, so "0220..." gives the bytes 02, 20 and so on. No
// field is byte-swapped, unlike in the usual printed form of a GUID.
guid make_guid(const std::string& hex_bytes) {
  guid g;
  for (size_t i = 0; i < 16; ++i) g.bytes[i] = static_cast<unsigned char>(std::stoul(hex_bytes.substr(2 * i, 2), nullptr, 16));
  return g;
}

// In stored byte order, as the GUID stream holds them.
const guid psetid_appointment = make_guid("0220060000000000c000000000000046");
const guid psetid_common = make_guid("0820060000000000c000000000000046");
const guid ps_internet_headers = make_guid("8603020000000000c000000000000046");
const guid unknown_guid = make_guid("00112233445566778899aabbccddeeff");

// A numbered property leaves the name empty, and a named one leaves the number 0. The flag between
// them tells which one counts.
named_prop number(const guid& g, long long id) { return named_prop{g, false, id, std::wstring()}; }
named_prop name(const guid& g, const std::wstring& text) { return named_prop{g, true, 0, text}; }

// Works on a copy because some tests write to the store. The 64-bit database type means that
// source must be a Unicode file.
pstlib::shared_db_ptr open_copy(const std::string& source, const std::string& test_name) {
  const std::string copy = (fs::path(test_support::OutputDir(test_name)) / "store.pst").string();
  fs::copy_file(source, copy);
  return pstlib::shared_db_ptr(new pstlib::database_impl<unsigned long long>(copy));
}

std::vector<unsigned char> read_stream(const pstlib::shared_db_ptr& db, unsigned int tag) {
  pstlib::property_bag map(db->lookup_node(0x61));
  return map.get_value_variable(tag);
}

// Little-endian. The top byte is widened to unsigned before the shift, since shifting it by 24 as
// an int could reach the sign bit. The caller must make sure that four bytes exist at this
// position.
unsigned int u32(const std::vector<unsigned char>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<unsigned int>(b[at + 3]) << 24);
}

TEST(NameIdMapOfOutlookStore, ResolvesKnownNamedProperties) {
  REQUIRE_SHARED(outlook, "corpora/pst/outlook-empty.pst");
  const pstlib::shared_db_ptr db = open_copy(outlook, "ltp/name_id_map_known");
  const pstlib::name_id_map map(db);
  struct known {
    named_prop property;
    unsigned short id;
  };
  // Ids from 0x8000 up come from the map. The last case does not: a ps_mapi number below 0x8000 is
  // its own id.
  const known cases[] = {
      {number(psetid_appointment, 0x8205), 0x8000},
      {number(psetid_common, 0x8580), 0x800D},
      {name(ps_internet_headers, L"content-class"), 0x8009},
      {name(pstlib::ps_public_strings, L"Keywords"), 0x8013},
      {name(pstlib::ps_public_strings, L"urn:schemas-microsoft-com:office:outlook#storetypeprivate"), 0x800F},
      {number(pstlib::ps_mapi, 0x0037), 0x0037},
  };
  for (const known& c : cases) EXPECT_EQ(map.lookup(c.property), c.id) << c.id;

  // Indexes 0 to 2 stand for fixed GUIDs, so the GUID stream is numbered from 3.
  EXPECT_EQ(map.guid_to_index(pstlib::ps_none), 0);
  EXPECT_EQ(map.guid_to_index(pstlib::ps_mapi), 1);
  EXPECT_EQ(map.guid_to_index(pstlib::ps_public_strings), 2);
  EXPECT_EQ(map.guid_to_index(psetid_appointment), 3);  // first of the GUID stream
  EXPECT_THROW(map.guid_to_index(unknown_guid), pstlib::key_not_found<guid>);
}

TEST(NameIdMapOfOutlookStore, UnknownNamedPropertiesAreNotFound) {
  REQUIRE_SHARED(outlook, "corpora/pst/outlook-empty.pst");
  const pstlib::shared_db_ptr db = open_copy(outlook, "ltp/name_id_map_unknown");
  const pstlib::name_id_map map(db);
  // Most cases are near misses: a name in the wrong case, a number one above a known one, a known
  // name under a foreign GUID.
  const named_prop cases[] = {
      number(pstlib::ps_mapi, 0x8001),               // not below 0x8000
      name(pstlib::ps_public_strings, L"keywords"),  // names match case-sensitively
      number(psetid_appointment, 0x8206),
      name(unknown_guid, L"content-class"),
      number(unknown_guid, 1),
  };
  // An unknown GUID must also surface as a missing named_prop, although guid_to_index on its own
  // throws the guid form.
  for (const named_prop& p : cases) EXPECT_THROW(map.lookup(p), pstlib::key_not_found<named_prop>);
}

// Every entry of the entry stream is found again through its hash bucket.
TEST(NameIdMapOfOutlookStore, EveryEntryResolvesToItsOwnId) {
  REQUIRE_SHARED(outlook, "corpora/pst/outlook-empty.pst");
  const pstlib::shared_db_ptr db = open_copy(outlook, "ltp/name_id_map_every");
  const pstlib::name_id_map map(db);
  const std::vector<unsigned char> guids = read_stream(db, 0x00020102);
  const std::vector<unsigned char> entries = read_stream(db, 0x00030102);
  const std::vector<unsigned char> strings = read_stream(db, 0x00040102);
  // 280 bytes are 35 entries of 8 bytes, so the expected ids run from 0x8000 to 0x8022.
  ASSERT_EQ(entries.size(), 280u);
  for (size_t i = 0; i < entries.size() / 8; ++i) {
    // Bit 0 marks a string name and the other bits are the GUID index: 5 is a string under index
    // 2, and 6 is a number under index 3.
    const unsigned int kind_and_guid = entries[i * 8 + 4] | (entries[i * 8 + 5] << 8);
    const unsigned int guid_index = kind_and_guid >> 1;
    guid g = pstlib::ps_none;
    if (guid_index == 1) g = pstlib::ps_mapi;
    if (guid_index == 2) g = pstlib::ps_public_strings;
    // Index 3 takes bytes 0 to 15 of the stream, and index 4 takes bytes 16 to 31.
    if (guid_index >= 3) std::copy(&guids[(guid_index - 3) * 16], &guids[(guid_index - 2) * 16], g.bytes);
    named_prop p = number(g, u32(entries, i * 8));
    if (kind_and_guid & 1) {
      // For a string entry the first field is not an id but an offset into the string stream,
      // where a 4-byte length in bytes precedes the UTF-16 text.
      const unsigned int offset = u32(entries, i * 8);
      p = name(g, pstlib::bytes_to_wstring(strings.begin() + offset + 4,
                                           strings.begin() + offset + 4 + u32(strings, offset)));
    }
    // The id follows from the entry's position, so entry 5 must resolve to 0x8005.
    EXPECT_EQ(map.lookup(p), 0x8000 + i) << "entry " << i;
  }
}

// The text is the same for each key type, so a handler that needs to know what was missing or
// taken has to ask which().
TEST(NameIdMapErrors, KeyTypesCarryTheirKeyAndText) {
  const pstlib::key_not_found<named_prop> missing(name(pstlib::ps_public_strings, L"x"));
  EXPECT_STREQ(missing.what(), "key not found");
  EXPECT_EQ(missing.which().name, L"x");
  EXPECT_STREQ(pstlib::key_not_found<guid>(unknown_guid).what(), "key not found");
  const pstlib::duplicate_key<unsigned short> taken(0x8001);
  EXPECT_STREQ(taken.what(), "Property already exists");
  EXPECT_EQ(taken.which(), 0x8001);
}

// The map the template starts with resolves through the same reader.
TEST(NameIdMapOfTemplate, ResolvesItsInitialNamedProperties) {
  const std::string source = platform::ResourcePath("Template.bin");
  ASSERT_TRUE(fs::is_regular_file(source)) << source;
  const pstlib::shared_db_ptr db = open_copy(source, "ltp/name_id_map_template");
  const pstlib::name_id_map map(db);
  EXPECT_EQ(map.lookup(number(psetid_common, 0x8503)), 0x8000);
  // Ids differ between stores: "Keywords" is 0x8013 in the Outlook store and 0x8001 here. The same
  // holds for GUID indexes, as index 3 is another GUID there.
  EXPECT_EQ(map.lookup(name(pstlib::ps_public_strings, L"Keywords")), 0x8001);
  EXPECT_EQ(map.guid_to_index(psetid_common), 3);
  EXPECT_THROW(map.lookup(number(psetid_common, 0x8504)), pstlib::key_not_found<named_prop>);
}

// A map written by the test into node 0x61 of a template copy, one bucket.
class CraftedNameIdMap : public ::testing::Test {
 protected:
  // If the assertion fails, googletest skips the test body, so no test runs with an empty db. The
  // test's own name in the path keeps the copies apart.
  void SetUp() override {
    const std::string source = platform::ResourcePath("Template.bin");
    ASSERT_TRUE(fs::is_regular_file(source)) << source;
    db = open_copy(source, std::string("ltp/name_id_map_") +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  // Appends one 8-byte little-endian record. Entries and buckets share the layout but not the
  // meaning of the first field: for a string it is the stream offset in an entry and the name's
  // hash in a bucket. Offset 14, string, GUID index 2 and property index 1 give 0E 00 00 00 05 00
  // 01 00.
  static void add_nameid(std::vector<unsigned char>& stream, unsigned int property_id, bool is_string,
                         unsigned short guid_index, unsigned short prop_index) {
    const unsigned int word = (static_cast<unsigned int>(guid_index) << 1) | (is_string ? 1 : 0);
    const unsigned char bytes[8] = {static_cast<unsigned char>(property_id), static_cast<unsigned char>(property_id >> 8),
                                    static_cast<unsigned char>(property_id >> 16),
                                    static_cast<unsigned char>(property_id >> 24), static_cast<unsigned char>(word),
                                    static_cast<unsigned char>(word >> 8), static_cast<unsigned char>(prop_index),
                                    static_cast<unsigned char>(prop_index >> 8)};
    stream.insert(stream.end(), bytes, bytes + 8);
  }

  // Must agree with the hash that lookup computes; otherwise no crafted bucket record would match.
  static unsigned int name_hash(const std::wstring& text) { return pstlib::compute_crc(pstlib::wstring_to_bytes(text)); }

  // Only the lowest length byte is filled in, so the text may take at most 255 bytes. "alpha"
  // gives 0A 00 00 00 and 10 bytes of text, 14 in all.
  static std::vector<unsigned char> string_entry(const std::wstring& text) {
    const std::vector<unsigned char> utf16 = pstlib::wstring_to_bytes(text);
    std::vector<unsigned char> out = {static_cast<unsigned char>(utf16.size()), 0, 0, 0};
    out.insert(out.end(), utf16.begin(), utf16.end());
    return out;
  }

  void write_map(unsigned int buckets, const std::vector<unsigned char>& guid_stream,
                 const std::vector<unsigned char>& entries, const std::vector<unsigned char>& strings,
                 const std::vector<unsigned char>& bucket0) {
    pstlib::property_bag map(db->lookup_node(0x61));
    pstlib::write_long_prop(map, 0x00010003, buckets);
    map.write_prop_bytes(0x00020102, guid_stream);
    map.write_prop_bytes(0x00030102, entries);
    map.write_prop_bytes(0x00040102, strings);
    // An empty bucket0 writes nothing, which leaves this property as it was.
    if (!bucket0.empty()) map.write_prop_bytes(0x10000102, bucket0);
    // The change is saved to the open database but not committed, so a test has to read it back
    // through the same db.
    map.get_node()->save();
  }

  pstlib::shared_db_ptr db;
};

TEST_F(CraftedNameIdMap, EqualHashesAreToldApartByName) {
  // Two bucket records carry the hash of "beta"; only the second names "beta".
  std::vector<unsigned char> strings = string_entry(L"alpha");
  // The second string starts where the first ends, at offset 14.
  const unsigned int beta_offset = static_cast<unsigned int>(strings.size());
  const std::vector<unsigned char> beta = string_entry(L"beta");
  strings.insert(strings.end(), beta.begin(), beta.end());
  std::vector<unsigned char> entries, bucket;
  add_nameid(entries, 0, true, 2, 0);
  add_nameid(entries, beta_offset, true, 2, 1);
  // This record has the right hash but points to entry 0, which is "alpha". Lookup must compare
  // the name, pass over it and go on to the next record, whose index 1 gives 0x8001.
  add_nameid(bucket, name_hash(L"beta"), true, 2, 0);
  add_nameid(bucket, name_hash(L"beta"), true, 2, 1);
  write_map(1, {}, entries, strings, bucket);

  const pstlib::name_id_map map(db);
  EXPECT_EQ(map.lookup(name(pstlib::ps_public_strings, L"beta")), 0x8001);
  // "alpha" is in the entry stream, but no bucket record carries its hash, and lookup finds
  // entries only through buckets.
  EXPECT_THROW(map.lookup(name(pstlib::ps_public_strings, L"alpha")), pstlib::key_not_found<named_prop>);
}

TEST_F(CraftedNameIdMap, AbsentBucketIsNotFound) {
  // Seven buckets are announced and none is written, so a bucket that is not there has to count as
  // a missing key.
  write_map(7, {}, {}, {}, {});
  const pstlib::name_id_map map(db);
  EXPECT_THROW(map.lookup(number(pstlib::ps_public_strings, 5)), pstlib::key_not_found<named_prop>);
}

TEST_F(CraftedNameIdMap, NoBucketsIsNotFound) {
  // With a count of zero there is no bucket to pick, and lookup must still end in the ordinary
  // not-found error.
  write_map(0, {}, {}, {}, {});
  const pstlib::name_id_map map(db);
  EXPECT_THROW(map.lookup(number(pstlib::ps_public_strings, 5)), pstlib::key_not_found<named_prop>);
}

// Damaged offsets inside the map fail with an error instead of reading past a stream.
TEST_F(CraftedNameIdMap, DamagedReferencesFail) {
  struct damage {
    const char* what;
    unsigned int string_offset;  // of the entry that the bucket names
    unsigned short guid_index;   // of that entry
    unsigned short prop_index;   // in the bucket record
    const char* error;
  };
  // The stream is 14 bytes long. An offset of 12 lies inside it but leaves only 2 bytes for the
  // 4-byte length.
  const std::vector<unsigned char> strings = string_entry(L"gamma");
  std::vector<unsigned char> long_length = strings;
  long_length[0] = 200;  // the name runs past the stream
  // There is one entry, so property index 1 is the first invalid one. The GUID stream is empty, so
  // index 3 is already past its end.
  const damage cases[] = {
      {"string offset past the stream", 1000, 2, 0, "NameId string offset out of bounds."},
      {"string offset inside the last length", static_cast<unsigned int>(strings.size()) - 2, 2, 0,
       "NameId string offset out of bounds."},
      {"property index equal to the entry count", 0, 2, 1, "NameId index out of bounds."},
      {"GUID index past the GUID stream", 0, 3, 0, "Guid index out of bound."},
  };
  for (const damage& d : cases) {
    SCOPED_TRACE(d.what);
    std::vector<unsigned char> entries, bucket;
    add_nameid(entries, d.string_offset, true, d.guid_index, 0);
    // The bucket record keeps the right hash and GUID index 2 in each case. Lookup therefore
    // accepts it and goes on to the damaged reference.
    add_nameid(bucket, name_hash(L"gamma"), true, 2, d.prop_index);
    write_map(1, {}, entries, strings, bucket);
    const pstlib::name_id_map map(db);
    try {
      map.lookup(name(pstlib::ps_public_strings, L"gamma"));
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), d.error);
    }
  }
  // Here offset and indexes are valid and only the length is wrong, 200 bytes where 10 follow.
  // This case checks the error type, not its text.
  std::vector<unsigned char> entries, bucket;
  add_nameid(entries, 0, true, 2, 0);
  add_nameid(bucket, name_hash(L"gamma"), true, 2, 0);
  write_map(1, {}, entries, long_length, bucket);
  const pstlib::name_id_map map(db);
  EXPECT_THROW(map.lookup(name(pstlib::ps_public_strings, L"gamma")), std::runtime_error);
}

}  // namespace
