#include "format_readers/common/large_buffers.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace orvane_data_processing::format_readers {

void advise_huge_pages(const void* start, std::size_t size) noexcept {
  if (start == nullptr || size < kLargeBufferBytes) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(start);
  // Whole pages only: the buffer's first and last partial pages may be
  // shared with other allocations.
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t last = (begin + size) / page * page;
  if (last <= first) return;
  // Advice only: a kernel without transparent huge pages refuses it, and
  // the buffer works the same.
  (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace orvane_data_processing::format_readers
