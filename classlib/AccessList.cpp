/*
 * Reads the raw POSIX access-list attribute of a descriptor, splits those bytes into their
 * eight-byte entries, and picks out the mask's rights from the entries; each step feeds the next.
 */
#include "AccessList.h"

#include <cerrno>

#include <sys/types.h>
#include <sys/xattr.h>

namespace qor
{

namespace detail
{

AccessList ReadAccessList( int fd, std::string& bytes )
{
   const std::string byName = "/proc/self/fd/" + std::to_string( fd );
   const auto read = [&]( void* into, size_t size )
   {
      const ssize_t got = ::fgetxattr( fd, AccessListAttribute, into, size );
      // A descriptor that names a file without opening it has its attributes read through its name in /proc.
      return got < 0 && errno == EBADF ? ::getxattr( byName.c_str(), AccessListAttribute, into, size ) : got;
   };
   // It must run right after the failing call because it reads errno: a file without a list, or a
   // file system without them, counts as None, and anything else as Unreadable.
   const auto none = []() { return errno == ENODATA || errno == ENOTSUP ? AccessList::None : AccessList::Unreadable; };
   bytes.clear();
   // The list may grow between the look at its size and the reading.
   for ( int attempt = 0; attempt < 4; ++attempt )
   {
      // A null buffer asks only for the length. If the list grows before the read, the read fails
      // with ERANGE and the loop retries, four times at most.
      const ssize_t size = read( nullptr, 0 );
      if ( size < 0 )
         return none();
      bytes.resize( size_t( size ) );
      const ssize_t got = read( bytes.data(), bytes.size() );
      if ( got >= 0 )
      {
         bytes.resize( size_t( got ) );
         return AccessList::Read;
      }
      if ( errno != ERANGE )
         return none();
   }
   return AccessList::Unreadable;
}

bool AccessEntries( const std::string& bytes, std::vector<AccessEntry>& entries )
{
   const auto number = [&bytes]( size_t offset, size_t size )
   {
      uint32_t value = 0;
      // Bytes are little-endian: the loop starts at the highest byte and shifts it up, so 02 00 00
      // 00 gives 2.
      for ( size_t k = size; k-- > 0; )
         value = value << 8 | uint8_t( bytes[offset + k] );
      return value;
   };
   entries.clear();
   // Valid bytes are a version-2 header plus whole entries, 4 + 8k bytes, for example 28 for three
   // entries; a bare header gives an empty list and true.
   if ( bytes.size() < 4 || ( bytes.size() - 4 ) % 8 != 0 || number( 0, 4 ) != 2 )
      return false;
   for ( size_t offset = 4; offset < bytes.size(); offset += 8 )
      entries.push_back(
          { uint16_t( number( offset, 2 ) ), uint16_t( number( offset + 2, 2 ) ), number( offset + 4, 4 ), offset } );
   return true;
}

uint16_t MaskRights( const std::vector<AccessEntry>& entries )
{
   for ( const AccessEntry& entry : entries )
      if ( entry.tag == MaskEntry )
         return entry.rights;
   // Without a mask entry nothing limits the rights, so all three bits are returned.
   return 7;
}

} // namespace detail

} // namespace qor
