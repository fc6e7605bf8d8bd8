#include "format_readers/common/large_buffers.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

namespace orvane_data_processing::format_readers {

namespace {

constexpr std::size_t kHugePageBytes = 2u << 20;

std::size_t whole_huge_pages(std::size_t bytes) {
  return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

// Gives `advice` for the whole pages of a large buffer: its first and last
// partial pages may be shared with other allocations.
void advise_whole_pages(const void* start, std::size_t size, int advice) noexcept {
  if (start == nullptr || size < kLargeBufferBytes) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t last = (begin + size) / page * page;
  if (last <= first) return;
  (void)::madvise(reinterpret_cast<void*>(first), last - first, advice);
}

}  // namespace

void advise_huge_pages(const void* start, std::size_t size) noexcept {
  // Advice only: a kernel without transparent huge pages refuses it, and
  // the buffer works the same.
  advise_whole_pages(start, size, MADV_HUGEPAGE);
}

void release_pages(void* start, std::size_t size) noexcept {
  advise_whole_pages(start, size, MADV_DONTNEED);
}

// Mapped memory is only reserved until touched, so a small file's arena
// costs a few pages of its first block.
RecordArena::RecordArena() : records_(kHugePageBytes, &blocks_) {}

void* RecordArena::HugePageBlocks::do_allocate(std::size_t bytes, std::size_t alignment) {
  if (alignment > static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))) throw std::bad_alloc();
  const std::size_t size = whole_huge_pages(bytes);
  void* const block =
      ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  // Advice only, as above.
  (void)::madvise(block, size, MADV_HUGEPAGE);
  return block;
}

void RecordArena::HugePageBlocks::do_deallocate(void* block, std::size_t bytes,
                                                std::size_t /*alignment*/) {
  ::munmap(block, whole_huge_pages(bytes));
}

bool RecordArena::HugePageBlocks::do_is_equal(
    const std::pmr::memory_resource& other) const noexcept {
  return this == &other;
}

}  // namespace orvane_data_processing::format_readers
