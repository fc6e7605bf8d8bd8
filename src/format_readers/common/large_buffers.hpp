#pragma once
// Buffers of annotation files that run to hundreds of megabytes (the text,
// the parser's tape and indexes) are first touched page by page; where page
// faults are costly (virtual machines) that touching costs more than the
// parse itself. Asking for huge pages makes it 512 times fewer faults.

#include <cstddef>

namespace orvane_data_processing::format_readers {

// Below this, advice costs more than it saves.
inline constexpr std::size_t kLargeBufferBytes = 8u << 20;

// Advises the kernel to back the whole pages of [start, start + size) with
// huge pages; only advice: nothing changes when it is not taken, and
// buffers under kLargeBufferBytes are left alone.
void advise_huge_pages(const void* start, std::size_t size) noexcept;

}  // namespace orvane_data_processing::format_readers
