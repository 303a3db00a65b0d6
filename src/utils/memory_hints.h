#pragma once

#include <cstddef>

namespace talvor {

// Asks the system to back a large block that is about to be filled with huge pages, so filling it
// costs a handful of page faults instead of one per 4 KiB page. On a virtual machine each fault is
// expensive: a catalogue of 100,000 records spends more time faulting than reading. Only whole huge
// pages inside the block are advised; anything the system does not support is ignored, and the
// block's contents and lifetime are never affected.
void advise_huge_pages(void* data, std::size_t bytes) noexcept;

// Returns the heap's free pages to the system after a large job (an export) has let go of its memory,
// instead of keeping them for the life of the program.
void release_free_memory() noexcept;

}  // namespace talvor
