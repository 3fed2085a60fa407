#pragma once
// How the C library's allocator serves the whole program, set once, first
// thing in main() (and in the benchmarks that stand in for the program).
//
// A transfer's body passes through the network stack in pieces of a few
// hundred KiB: the network thread allocates each piece, the user-interface
// thread writes it to disk and frees it, and the next piece is allocated
// again. With the allocator's defaults such pieces alternate between fresh
// mappings and memory handed back to the system at every free (glibc starts
// mapping at 128 KiB and trims a thread's heap above 128 KiB), so every piece
// costs a page fault per 4 KiB and the system zeroes each page again: on a
// download that was a third of the network thread's processor time, more
// than the copy from the socket itself. Holding the two thresholds keeps
// freed pieces in the heap for the next one:
//   - blocks up to kMapThresholdBytes come from the heap, not from a mapping
//     of their own;
//   - a heap keeps up to kTrimThresholdBytes of free memory at its top
//     instead of handing it back at once.
// Both lie within the range glibc's own adaptive thresholds reach (up to
// 32 MiB); fixing them only stops the adaptation from starting low again.
// Peak memory does not grow: what is kept was in use a moment before.
//
// Elsewhere than glibc (Windows, other C libraries) nothing is changed.
#include <cstddef>

inline constexpr std::size_t kMapThresholdBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kTrimThresholdBytes = 32 * 1024 * 1024;

// Sets the thresholds above; call before any thread starts.
void ConfigureMemoryAllocator();
