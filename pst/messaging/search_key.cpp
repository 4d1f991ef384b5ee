/*
 * Draws keys from one process-wide Mersenne Twister, seeded on first use and shared by all threads
 * under a mutex.
 */
#include "pst/messaging/search_key.h"

#include <random>

#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>

namespace pstlib {

namespace {

const size_t search_key_size = 16;

std::mt19937_64& generator() {
  static std::mt19937_64 engine = [] {
    std::random_device entropy;
    std::seed_seq seed{entropy(), entropy(), entropy(), entropy(), entropy(), entropy(), entropy(), entropy()};
    return std::mt19937_64(seed);
  }();
  return engine;
}

boost::mutex generator_mutex;

}  // namespace

std::vector<unsigned char> make_search_key() {
  // Drawing changes the engine's state, so it needs the lock.
  boost::lock_guard<boost::mutex> lock(generator_mutex);
  std::vector<unsigned char> key(search_key_size);
  // Two 64-bit draws fill the 16 bytes, low byte first: a draw ending in 0x0102 stores 0x02, then
  // 0x01.
  for (size_t i = 0; i < search_key_size; i += 8) {
    const unsigned long long bits = generator()();
    for (size_t j = 0; j < 8; ++j) key[i + j] = static_cast<unsigned char>(bits >> (8 * j));
  }
  return key;
}

}  // namespace pstlib
