#pragma once

// An external data block: one block of plain (decoded) data bytes, at most
// 8176 (Unicode) or 8180 (ANSI). On disk it is the data only, encoded as the
// header's bCryptMethod says; cb is its size.

#include <cstddef>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include "pst/ndb/data_block.h"
#include "pst/ndb/entries.h"

namespace pstlib {

class external_block : public data_block, public boost::enable_shared_from_this<external_block> {
 public:
  // From disk: the entry's bid, ib and cb, the decoded bytes; clean. An entry
  // with bid 0 and no bytes is the empty data of a node that has none yet.
  external_block(const boost::shared_ptr<db_context>& db, const BBTLEAFENTRY_INFO& info, std::size_t max_size,
                 const std::vector<unsigned char>& data);
  // New: size zero bytes, touched (dirty, fresh id, registered bid 0).
  external_block(const boost::shared_ptr<db_context>& db, std::size_t max_size, std::size_t size);
  // New: the size bytes from bytes, touched as above.
  external_block(const boost::shared_ptr<db_context>& db, std::size_t max_size, const unsigned char* bytes,
                 std::size_t size);

  bool is_internal() const override { return false; }

  std::size_t read_raw(unsigned char* destination, std::size_t length, std::size_t offset) override;
  std::size_t write_raw(const unsigned char* source, std::size_t length, std::size_t offset,
                        boost::shared_ptr<data_block>& holder) override;
  std::size_t resize(std::size_t size, boost::shared_ptr<data_block>& holder, bool may_collapse) override;
  std::size_t get_page_count() override { return 1; }
  // Index 0 is this block; any other raises std::out_of_range "index > 0".
  boost::shared_ptr<external_block> get_page(std::size_t index) override;
  std::size_t get_max_size() const override { return m_max_size; }
  void collect_released(std::vector<released_block>& list, unsigned long long held_by) override;
  boost::shared_ptr<data_block> private_copy() const override;

  const std::vector<unsigned char>& get_data() const { return m_data; }

 private:
  struct copy_tag {};

 public:
  // The copy-on-write copy: same database, cb, registered bid and bytes; bid 0, ib 0, clean.
  external_block(const external_block& other, copy_tag);

 private:
  boost::shared_ptr<external_block> make_copy() const;

  std::size_t m_max_size;             // capacity of one block
  std::vector<unsigned char> m_data;  // exactly total size bytes
};

}  // namespace pstlib
