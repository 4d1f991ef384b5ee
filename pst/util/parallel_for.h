#pragma once

// Work on independent items spread over a few threads, for the byte work of a
// commit (copying, encoding and summing block images) that would otherwise
// hold up the one thread that writes a file.

#include <cstddef>
#include <functional>

namespace pstlib {

// Calls work(i) once for every i below count, on up to the machine's cores
// (at most 8 threads, the calling one among them, one per min_per_thread
// items), and returns when every call has returned. The first exception a
// call throws is rethrown here, once all threads have stopped; the items not
// yet started then are skipped.
void parallel_for(std::size_t count, std::size_t min_per_thread, const std::function<void(std::size_t)>& work);

}  // namespace pstlib
