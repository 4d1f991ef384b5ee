#include "pst/ndb/amap_page.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace pstlib {

namespace {

unsigned long long slots_for(unsigned long long size) { return (size + slot_size - 1) / slot_size; }

std::vector<unsigned char> constant_table(unsigned char value) {
  return std::vector<unsigned char>(map_page_table_size, value);
}

// 64 slots of the bitmap as one word, slot 8w + 0 in the most significant bit.
std::uint64_t slot_word(const std::vector<unsigned char>& bitmap, std::size_t w) {
  std::uint64_t word = 0;
  for (std::size_t k = 0; k < 8; ++k) word = (word << 8) | bitmap[w * 8 + k];
  return word;
}

// The bytes of a word that are 0: whole free 512-byte-aligned runs of 8 slots.
// Each zero byte leaves its top bit set in t; the product adds them up in
// the top byte.
unsigned int zero_bytes(std::uint64_t word) {
  const std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  const std::uint64_t t = ~(((word & low7) + low7) | word | low7);
  return static_cast<unsigned int>(((t >> 7) * 0x0101010101010101ull) >> 56);
}

// The bits strictly between the highest and the lowest 1 bit of word.
std::uint64_t inner_bits(std::uint64_t word) {
  const int high = 63 - __builtin_clzll(word);
  const int low = __builtin_ctzll(word);
  if (high - low < 2) return 0;
  return (~0ull >> (64 - high)) & (~0ull << (low + 1));
}

// The 0-bit runs of zeros (a subset of one word's bits), highest bits (the
// lowest slots) first: f(first bit from the top, length) returns true to stop.
template <typename F>
bool for_each_zero_run(std::uint64_t zeros, const F& f) {
  while (zeros != 0) {
    const int top = 63 - __builtin_clzll(zeros);
    const int length = __builtin_clzll(~(zeros << (63 - top)));
    if (f(63 - top, length)) return true;
    zeros &= ~((~0ull >> (64 - length)) << (top - length + 1));
  }
  return false;
}

// The longest run of 0 bits strictly between the highest and the lowest 1 bit.
unsigned long long longest_inner_run(std::uint64_t word) {
  unsigned long long longest = 0;
  for_each_zero_run(~word & inner_bits(word), [&](int, int length) {
    longest = std::max<unsigned long long>(longest, static_cast<unsigned long long>(length));
    return false;
  });
  return longest;
}


}  // namespace

amap_page::amap_page(const boost::shared_ptr<db_context>& db, const BREF& ref, const std::vector<unsigned char>& bitmap)
    : page(db, ref), m_bitmap(bitmap), m_free_slots(0), m_first_free(slots_per_span), m_room_known(false),
      m_longest_free_run(0), m_free_page_runs(0) {
  for (unsigned long long slot = slots_per_span; slot > 0; --slot) {
    if (!is_used(slot - 1)) {
      ++m_free_slots;
      m_first_free = slot - 1;
    }
  }
}

amap_page::amap_page(const boost::shared_ptr<db_context>& db, const BREF& ref)
    : page(db, ref), m_bitmap(map_page_table_size, 0), m_free_slots(slots_per_span), m_first_free(0),
      m_room_known(false), m_longest_free_run(0), m_free_page_runs(0) {
  const unsigned long long amap = ref.ib;
  mark_fixed_page(amap);
  mark_fixed_page(pmap_location_in_span(amap));
  mark_fixed_page(fmap_location_in_span(amap));
  mark_fixed_page(fpmap_location_in_span(amap));
}

void amap_page::mark_fixed_page(unsigned long long location) {
  if (location != 0) mark_in_use(slot_of_location(location), slots_per_map_page);
}

unsigned long long amap_page::slot_of_location(unsigned long long location) const {
  const unsigned long long start = get_location();
  if (location < start || location >= start + amap_span_size)
    throw std::invalid_argument("location not corresponding to current page");
  return (location - start) / slot_size;
}

bool amap_page::is_run_in_use(unsigned long long first, unsigned long long count) const {
  for (unsigned long long slot = first; slot < first + count; ++slot)
    if (!is_used(slot)) return false;
  return true;
}

void amap_page::mark_in_use(unsigned long long first, unsigned long long count) {
  m_room_known = false;
  for (unsigned long long slot = first; slot < first + count; ++slot) {
    if (!is_used(slot)) {
      set_used(slot);
      --m_free_slots;
    }
  }
  if (first <= m_first_free && m_first_free < first + count) advance_first_free(first + count);
}

void amap_page::mark_free(unsigned long long first, unsigned long long count) {
  m_room_known = false;
  for (unsigned long long slot = first; slot < first + count; ++slot)
    m_bitmap[slot / 8] &= static_cast<unsigned char>(~(0x80 >> (slot % 8)));
  m_free_slots += count;
  if (first < m_first_free) m_first_free = first;
}

void amap_page::advance_first_free(unsigned long long from) {
  unsigned long long slot = from;
  while (slot < slots_per_span) {
    if (slot % 8 == 0 && m_bitmap[slot / 8] == 0xFF) {
      slot += 8;
    } else if (is_used(slot)) {
      ++slot;
    } else {
      break;
    }
  }
  m_first_free = slot;
}

// First fit: the lowest run of need free slots, or slots_per_span for none;
// 64 slots at a time, from the first free slot (and never below slot 8).
unsigned long long amap_page::find_run(unsigned long long need) const {
  const unsigned long long from = std::max(m_first_free, amap_own_slots);
  unsigned long long run = 0;
  unsigned long long run_start = 0;
  for (std::size_t w = static_cast<std::size_t>(from / 64); w < m_bitmap.size() / 8; ++w) {
    const unsigned long long base = 64ull * w;
    std::uint64_t word = slot_word(m_bitmap, w);
    if (base < from) word |= ~0ull << (64 - (from - base));  // the slots below from count as used
    if (word == 0) {
      if (run == 0) run_start = base;
      run += 64;
      if (run >= need) return run_start;
      continue;
    }
    const unsigned long long leading = static_cast<unsigned long long>(__builtin_clzll(word));
    if (run == 0) run_start = base;
    run += leading;
    if (run >= need) return run_start;
    unsigned long long found = slots_per_span;
    if (need <= 62 && for_each_zero_run(~word & inner_bits(word), [&](int first, int length) {
          if (static_cast<unsigned long long>(length) < need) return false;
          found = base + static_cast<unsigned long long>(first);
          return true;
        }))
      return found;
    run = static_cast<unsigned long long>(__builtin_ctzll(word));
    run_start = base + 64 - run;
    if (run >= need) return run_start;
  }
  return slots_per_span;
}

unsigned long long amap_page::allocate(unsigned long long size, bool page_aligned) {
  unsigned long long need = slots_for(size);
  if (need == 0) need = 1;
  if (m_free_slots < need) return 0;
  unsigned long long first;
  if (page_aligned) {
    // A zero byte is 8 free slots on a 512-byte boundary; bytes below the
    // first free slot are all in use, so the search starts there.
    unsigned long long byte = m_first_free / 8;
    if (byte < 1) byte = 1;
    while (byte < slots_per_span / 8 && m_bitmap[byte] != 0) ++byte;
    if (byte == slots_per_span / 8) return 0;
    first = byte * 8;
    need = slots_per_map_page;
  } else {
    first = find_run(need);
    if (first == slots_per_span) return 0;
  }
  mark_in_use(first, need);
  return get_location() + first * slot_size;
}


// One pass over the bitmap, 64 slots at a time; slots 0 to 7 (the page
// itself) never count as free.
void amap_page::measure_room() const {
  unsigned long long longest = 0;
  unsigned long long run = 0;
  unsigned long long page_runs = 0;
  for (std::size_t w = 0; w < m_bitmap.size() / 8; ++w) {
    std::uint64_t word = slot_word(m_bitmap, w);
    if (w == 0) word |= 0xFF00000000000000ull;
    page_runs += zero_bytes(word);
    if (word == 0) {
      run += 64;
      continue;
    }
    run += static_cast<unsigned long long>(__builtin_clzll(word));
    longest = std::max(longest, std::max(run, longest_inner_run(word)));
    run = static_cast<unsigned long long>(__builtin_ctzll(word));
  }
  m_longest_free_run = std::max(longest, run);
  m_free_page_runs = page_runs;
  m_room_known = true;
}

unsigned long long amap_page::get_longest_free_run() const {
  if (!m_room_known) measure_room();
  return m_longest_free_run;
}

unsigned long long amap_page::get_free_page_runs() const {
  if (!m_room_known) measure_room();
  return m_free_page_runs;
}

const unsigned char* pmap_page::table() {
  static const std::vector<unsigned char> all_used = constant_table(0xFF);
  return all_used.data();
}

const unsigned char* fmap_page::table() {
  static const std::vector<unsigned char> all_zero = constant_table(0x00);
  return all_zero.data();
}

const unsigned char* fpmap_page::table() {
  static const std::vector<unsigned char> all_used = constant_table(0xFF);
  return all_used.data();
}

}  // namespace pstlib
