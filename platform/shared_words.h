// Copies of a record that one thread writes while another reads it, such
// as the progress record a job hands to its caller (BoxJobProgress): word
// by word, with relaxed atomic stores on the writing side and relaxed
// atomic loads on the reading side, so that the two threads never race in
// the sense of the language (a plain copy of memory another thread writes
// is undefined behaviour, and ThreadSanitizer reports it). Nothing orders
// the words: a copy may mix two updates of the record, the next one is
// whole again. Both sides must copy this way.
//
// The record's size must be a multiple of four bytes and both records
// aligned to four bytes, as records of 32-bit fields and char arrays are.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {

// Copies `bytes` from the writer's own `local` into `shared`.
inline void StoreWords(void* shared, const void* local, size_t bytes) {
  auto* to = static_cast<uint32_t*>(shared);
  const auto* from = static_cast<const unsigned char*>(local);
  for (size_t i = 0; i < bytes / sizeof(uint32_t); ++i) {
    uint32_t word;
    std::memcpy(&word, from + i * sizeof word, sizeof word);
    std::atomic_ref<uint32_t>(to[i]).store(word, std::memory_order_relaxed);
  }
}

// Copies `bytes` from `shared` into the reader's own `local`.
inline void LoadWords(void* local, const void* shared, size_t bytes) {
  // The loads do not write; atomic_ref only takes objects it may write.
  auto* from = static_cast<uint32_t*>(const_cast<void*>(shared));
  auto* to = static_cast<unsigned char*>(local);
  for (size_t i = 0; i < bytes / sizeof(uint32_t); ++i) {
    uint32_t word =
        std::atomic_ref<uint32_t>(from[i]).load(std::memory_order_relaxed);
    std::memcpy(to + i * sizeof word, &word, sizeof word);
  }
}

}  // namespace platform
