#ifndef QOR_ACCESS_LIST_H
#define QOR_ACCESS_LIST_H

// An access list, as the system keeps it in the attribute "system.posix_acl_access": a header (version 2, four
// bytes), then entries of eight, each a tag, rights (4 read, 2 write, 1 execute) and the number of the user or group it
// names, little-endian. Where a file has one, the rights its mode shows for the group are the list's mask: the most
// that any named user or group, and the file's group, get. Read to judge who may write a folder, and copied from a
// file replaced to the file that replaces it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qor
{

namespace detail
{

constexpr const char* AccessListAttribute = "system.posix_acl_access";

// The tags of the entries.
enum : uint16_t
{
   OwnerEntry = 0x01,
   UserEntry = 0x02,
   OwningGroupEntry = 0x04,
   GroupEntry = 0x08,
   MaskEntry = 0x10,
   OthersEntry = 0x20
};

struct AccessEntry
{
   uint16_t tag = 0;
   uint16_t rights = 0;
   uint32_t id = 0;
   size_t offset = 0; // of the entry in the attribute
};

enum class AccessList
{
   None, // the file has none, or its file system keeps none
   Read,
   Unreadable
};

// Reads the access list of what the descriptor names, an O_PATH one included.
AccessList ReadAccessList( int fd, std::string& bytes );

// The entries of an access list; false where the bytes are not one.
bool AccessEntries( const std::string& bytes, std::vector<AccessEntry>& entries );

// The rights of the list's mask: all where it has none.
uint16_t MaskRights( const std::vector<AccessEntry>& entries );

} // namespace detail

} // namespace qor

#endif
