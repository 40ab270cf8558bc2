#ifndef QOR_PATH_WALK_H
#define QOR_PATH_WALK_H

// The walk of a path to the file a save replaces, one name at a time from descriptors, and the rules by which a
// symbolic link met on the way is followed or refused: who could have put it at its name, by the owner and rights of
// its folder (its group and access list included), on a file system whose owners say who did.

#include <cstdint>
#include <string>

namespace qor
{

namespace detail
{

// The path of the name in the folder, as walked ("": the current one).
std::string Joined( const std::string& folder, const std::string& name );

// Where the walk of a path ended: its last name, in an open folder.
struct Walked
{
   int folder = -1;       // the folder holding the last name (opened to be used as such only, O_PATH); -1: none
   std::string where;     // that folder's path, as walked: links replaced by where they lead
   std::string name;      // the last name
   bool last = false;     // whether a link at the last name was followed
   bool dangling = false; // a link at the last name led to nothing
};

// Walks the path one name at a time, from descriptors, without ever following a link the system finds by itself:
// each link met is judged (Distrust) and read through a descriptor on the link itself, so that a name changed
// between the look and the step is never followed. With `last`, links at the last name are followed too. Throws
// UntrustedLink (the link's path) and File::UnableToOpenFile (ELOOP) for a chain of more than 40 links; a folder of
// the path that is missing or no folder leaves the result without one (folder -1, errno set).
Walked Walk( const std::string& path, bool last );

// Whose entries a file system shows as whose.
enum class Owners
{
   Local,  // kept as the system gives them (a local disk's): a folder just made shows as the user's and private to them
   Served, // kept by the server or cluster that holds the files for every machine that shares them, or by the file
           // system below (where a folder made may still show as nobody's, root's being squashed, or keep rights the
           // server adds)
   Unknown // not known to be kept: network shares mapped to one owner (SMB/CIFS), memory cards (FAT, exFAT), NTFS,
           // and file systems in user space (sshfs, bindfs) may show any entry as the user's, or as someone else's
};

// Whose entries the file system of that type (statfs's f_type, its magic number) shows as whose.
Owners OwnersOfType( uint32_t type );

// Whether the open folder's file system keeps owners and access rights as the system gives them (a local disk's):
// there, a folder just made shows as the user's and private to them.
bool KeepsOwners( int fd );

// Whether the owners the open file's file system shows are those its entries were given, here or by a server: only
// there do they tell who made a link or may write a folder.
bool OwnersTold( int fd );

} // namespace detail

} // namespace qor

#endif
