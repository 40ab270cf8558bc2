#ifndef LF_FORMATS_IMAGE_MEMORY_H
#define LF_FORMATS_IMAGE_MEMORY_H

// Whether the image a file declares fits in memory, asked before a reader allocates anything for it.
//
// A file's size says little of the image it holds: a uniform image compresses to a few hundred bytes whatever its
// dimensions, so a reader cannot judge a declared size by the bytes behind it alone. It judges it by the memory the
// image and the reader's own buffers need against what the machine has (platform::AvailableMemory(): on Linux an
// allocation is granted before the memory behind it exists, and the program is killed when it first writes pages
// that do not), less a margin kept for the system (MemoryKeptForTheSystem), and refuses the file with a text naming
// the figures when it does not fit. A reader that can tell that the data cannot hold the image they declare (the
// JPEG reader with Huffman-coded data) refuses such a file before it asks this.

#include <cstdint>
#include <string>

namespace formats
{

// Bytes of the float planes of a width x height image of the given channels (never overflows: saturates).
uint64_t ImageBytes( uint64_t width, uint64_t height, uint64_t channels );

// What a reader leaves to the system and to the rest of the program out of `available` bytes: a tenth of them, and
// at least 256 MB (all of them when there are fewer). The memory the system calls available includes caches it can
// drop, but not down to the last page: an image that would take it all leaves the machine thrashing, or the
// program killed, while the image is still being read.
constexpr uint64_t MinimumMemoryKept = uint64_t( 256 ) << 20;
uint64_t MemoryKeptForTheSystem( uint64_t available );

// The text of the refusal when `bytes` (the image and the reader's buffers) exceed the memory available less what
// is kept for the system, e.g. "Not enough memory to open a 16000x16000 image of 3 channel(s): 2929.688 MB needed,
// 1024.000 MB available, 256.000 MB of it kept for the system."; empty when they fit or when the system does not
// say how much memory there is.
std::string MemoryShortfall( uint64_t bytes, uint64_t width, uint64_t height, uint64_t channels );
// The same for anything else a reader is to hold, without the final stop: "Not enough memory to " + what + ": ...
// MB needed, ... MB available, ... MB of it kept for the system"; empty when it fits or nobody says.
std::string MemoryShortfallFor( uint64_t bytes, const std::string& what );

// a + b, saturating.
inline uint64_t AddBytes( uint64_t a, uint64_t b )
{
   return a + b < a ? UINT64_MAX : a + b;
}

} // namespace formats

#endif
