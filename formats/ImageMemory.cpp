/*
 * Checks whether the memory a reader needs fits in the available memory less a margin kept for the
 * system, and builds a refusal text with the figures in MB when it does not. MemoryShortfall words
 * the image's size and adds the final stop; MemoryShortfallFor does the comparison.
 */
#include "formats/ImageMemory.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/SystemMemory.h"

namespace formats
{

uint64_t ImageBytes( uint64_t width, uint64_t height, uint64_t channels )
{
   // The product is taken in 128 bits so large dimensions cannot wrap, e.g. 16000x16000x3 floats
   // gives 3072000000 bytes.
   const unsigned __int128 bytes = (unsigned __int128)width * height * channels * sizeof( float );
   return bytes > UINT64_MAX ? UINT64_MAX : uint64_t( bytes );
}

uint64_t MemoryKeptForTheSystem( uint64_t available )
{
   // For example, 1024 MB available keeps 256 MB, since a tenth is less; 100 MB keeps all 100.
   return std::min( available, std::max( MinimumMemoryKept, available / 10 ) );
}

std::string MemoryShortfallFor( uint64_t bytes, const std::string& what )
{
   const std::optional<uint64_t> available = platform::AvailableMemory();
   if ( !available )
      return std::string();
   const uint64_t kept = MemoryKeptForTheSystem( *available );
   // The margin never exceeds available, so this subtraction cannot wrap.
   if ( bytes <= *available - kept )
      return std::string();
   char figures[160];
   std::snprintf( figures, sizeof( figures ), ": %.3f MB needed, %.3f MB available, %.3f MB of it kept for the system",
                  double( bytes ) / 1048576, double( *available ) / 1048576, double( kept ) / 1048576 );
   return "Not enough memory to " + what + figures;
}

std::string MemoryShortfall( uint64_t bytes, uint64_t width, uint64_t height, uint64_t channels )
{
   const std::string text =
       MemoryShortfallFor( bytes, "open a " + std::to_string( width ) + "x" + std::to_string( height ) + " image of " +
                                      std::to_string( channels ) + " channel(s)" );
   // The empty result stays empty, so callers can still test it for "fits".
   return text.empty() ? text : text + ".";
}

} // namespace formats
