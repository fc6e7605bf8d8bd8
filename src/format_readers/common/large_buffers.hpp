#pragma once
// Buffers of annotation files that run to hundreds of megabytes (the text,
// the parser's tape and indexes) are first touched page by page; where page
// faults are costly (virtual machines) that touching costs more than the
// parse itself. Asking for huge pages makes it 512 times fewer faults.

#include <cstddef>
#include <memory_resource>

namespace orvane_data_processing::format_readers {

// Below this, advice costs more than it saves.
inline constexpr std::size_t kLargeBufferBytes = 8u << 20;

// Advises the kernel to back the whole pages of [start, start + size) with
// huge pages; only advice: nothing changes when it is not taken, and
// buffers under kLargeBufferBytes are left alone.
void advise_huge_pages(const void* start, std::size_t size) noexcept;

// Gives the whole pages of [start, start + size) back to the system; they
// read as zeros when next touched. For large scratch buffers whose content
// is spent, so that what is built next takes those pages instead of fresh
// ones (which cost far more to touch first where memory is virtualised).
// Buffers under kLargeBufferBytes are left alone.
void release_pages(void* start, std::size_t size) noexcept;

// Memory for the many small records read from a large file, carved from
// growing blocks of their own mappings, advised into huge pages, and
// released all at once with the arena. Not thread-safe: one reader fills
// it; the records are then read, not grown, by any number of threads.
// Freed pieces are not reused: containers in it should be sized before
// they fill.
class RecordArena {
 public:
  RecordArena();
  RecordArena(const RecordArena&) = delete;
  RecordArena& operator=(const RecordArena&) = delete;

  std::pmr::memory_resource* memory() noexcept { return &records_; }

 private:
  // Whole mappings, a huge page or more each.
  class HugePageBlocks final : public std::pmr::memory_resource {
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override;
  };

  HugePageBlocks blocks_;
  std::pmr::monotonic_buffer_resource records_;
};

}  // namespace orvane_data_processing::format_readers
