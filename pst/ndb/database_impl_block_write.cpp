// Placing and writing data and subnode blocks. The first call for a changed
// block (at its node's save) gives it a place and queues it; the commit's call
// writes it there. Images: external data as stored (encoded by disk_io),
// XBLOCK / XXBLOCK and SLBLOCK / SIBLOCK as laid out in their format headers.

#include <boost/thread/lock_guard.hpp>

#include "pst/ndb/allocation_map.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/extended_block.h"
#include "pst/ndb/extended_block_format.h"
#include "pst/ndb/external_block.h"
#include "pst/ndb/internal_block_layout.h"
#include "pst/ndb/subnode_block_format.h"
#include "pst/util/parallel_for.h"

namespace pstlib {

namespace {

typedef boost::lock_guard<boost::recursive_mutex> context_lock;

template <typename T>
std::size_t extended_block_size(const extended_block& block) {
  return internal_block_layout<T>::xblock_ids + block.get_child_count() * internal_block_layout<T>::xblock_id_size;
}

// The images of a run are built together before any is written: bounded so
// that a commit's images are never all in memory at once.
const std::size_t image_run_bytes = 8 << 20;
// Images below this many are built by the calling thread alone.
const std::size_t images_per_thread = 64;

struct external_image {
  unsigned long long bid;
  unsigned long long ib;
  const std::vector<unsigned char>* data;
  std::vector<unsigned char> image;
};

}  // namespace

template <typename T>
void database_impl<T>::write_pending_data_blocks() {
  std::vector<external_image> run;
  std::size_t run_bytes = 0;
  const auto write_run = [&] {
    parallel_for(run.size(), images_per_thread, [&](std::size_t i) {
      m_io.block_image(run[i].bid, run[i].ib, *run[i].data, true, run[i].image);
    });
    for (external_image& built : run) m_io.write(std::move(built.image), built.ib);
    run.clear();
    run_bytes = 0;
  };
  for (pending_data_block_map::value_type& pending : m_pending_data_blocks) {
    data_block& block = *pending.second;
    if (block.is_internal() || block.get_location() == 0) {
      write_data_block(pending.second);
      continue;
    }
    block.set_registered_id(block.get_id());
    block.set_dirty(false);
    if (!block_exists(block.get_id())) continue;
    const std::vector<unsigned char>& data = static_cast<const external_block&>(block).get_data();
    run.push_back(external_image{block.get_id(), block.get_location(), &data, {}});
    // Allocated here, filled on the helpers: memory freed later by this
    // thread goes back where it came from, not into the helpers' arenas.
    run.back().image.reserve(m_io.disk_block_size(data.size()));
    run_bytes += data.size();
    if (run_bytes >= image_run_bytes) write_run();
  }
  write_run();
}

template <typename T>
void database_impl<T>::write_data_block(boost::shared_ptr<data_block>& holder) {
  data_block& block = *holder;
  block.set_registered_id(block.get_id());
  block.set_dirty(false);
  const bool external = !block.is_internal();
  if (block.get_location() == 0) {
    const std::size_t size =
        external ? block.get_total_size() : extended_block_size<T>(static_cast<const extended_block&>(block));
    block.set_location(get_allocation_map()->allocate(disk_block_size(size), false));
    block.set_disk_size(static_cast<unsigned short>(size));
    context_lock lock(m_context_mutex);
    m_pending_data_blocks[block.get_id()] = holder;
    return;
  }
  if (!block_exists(block.get_id())) return;
  if (external) {
    m_io.write_block(block.get_id(), block.get_location(), static_cast<const external_block&>(block).get_data(), true);
  } else {
    m_io.write_block(block.get_id(), block.get_location(),
                     format_extended_block<T>(static_cast<const extended_block&>(block)), false);
  }
}

template <typename T>
void database_impl<T>::write_subnode_block(boost::shared_ptr<subnode_block>& holder) {
  subnode_block& block = *holder;
  block.set_registered_id(block.get_id());
  block.set_dirty(false);
  const std::vector<unsigned char> image = format_subnode_block<T>(block);
  if (block.get_location() == 0) {
    block.set_location(get_allocation_map()->allocate(disk_block_size(image.size()), false));
    block.set_disk_size(static_cast<unsigned short>(image.size()));
    context_lock lock(m_context_mutex);
    m_pending_subnode_blocks[block.get_id()] = holder;
    return;
  }
  if (!block_exists(block.get_id())) return;
  m_io.write_block(block.get_id(), block.get_location(), image, false);
}

#define PSTLIB_INSTANTIATE(T)                                                           \
  template void database_impl<T>::write_data_block(boost::shared_ptr<data_block>&);     \
  template void database_impl<T>::write_subnode_block(boost::shared_ptr<subnode_block>&); \
  template void database_impl<T>::write_pending_data_blocks();

PSTLIB_INSTANTIATE(unsigned int)
PSTLIB_INSTANTIATE(unsigned long long)
#undef PSTLIB_INSTANTIATE

}  // namespace pstlib
