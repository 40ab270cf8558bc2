#include "FileReplacement.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "File.h"

namespace qor
{

namespace
{

constexpr std::string_view Marker = ".~lf-save.";
constexpr std::string_view Ending = ".tmp";
constexpr size_t TagDigits = 8;

std::string Hex( uint32_t value )
{
   char text[TagDigits + 1];
   std::snprintf( text, sizeof text, "%08x", unsigned( value ) );
   return text;
}

// FNV-1a: the same digest of a name in every run and every build.
uint32_t Digest( const std::string& text )
{
   uint32_t h = 2166136261u;
   for ( unsigned char c : text )
      h = ( h ^ c ) * 16777619u;
   return h;
}

std::string FolderOf( const std::string& path )
{
   const std::string folder = std::filesystem::path( path ).parent_path().string();
   return folder.empty() ? "." : folder;
}

// What every temporary name of the target begins with: the folder, the name (shortened when needed) and the marker.
std::string TemporaryPrefix( const std::string& target )
{
   const std::filesystem::path path( target );
   const size_t suffix = Marker.size() + TagDigits + Ending.size();
   const size_t limit = FileReplacement::NameLimit( FolderOf( target ) );
   const std::string name = FileReplacement::Shortened( path.filename().string(), limit > suffix ? limit - suffix : 0 );
   return ( path.parent_path() / ( name + std::string( Marker ) ) ).string();
}

bool IsTag( const std::string& text )
{
   return text.size() == TagDigits && text.find_first_not_of( "0123456789abcdef" ) == std::string::npos;
}

// Whether a file name is that of a temporary file of a replacement (of any target).
bool IsTemporaryName( const std::string& name )
{
   const size_t tail = TagDigits + Ending.size();
   return name.size() > Marker.size() + tail &&
          name.compare( name.size() - Ending.size(), Ending.size(), Ending ) == 0 &&
          IsTag( name.substr( name.size() - tail, TagDigits ) ) &&
          name.compare( name.size() - tail - Marker.size(), Marker.size(), Marker ) == 0;
}

// What a record says of what its replacement made, once made: the device and inode (0: not known), and the moments
// between which it was born, by the clock the file systems take their times from.
struct Identity
{
   dev_t device = 0;
   ino_t inode = 0;
   struct timespec from = {};
   struct timespec until = {};
};

// The record's text: the temporary file's path, then, on a line of its own, what was made where known.
std::string RecordText( const std::string& path, const Identity* identity )
{
   if ( identity == nullptr )
      return path;
   char text[160];
   std::snprintf( text, sizeof text, "\n%llu %llu %lld %ld %lld %ld", (unsigned long long)identity->device,
                  (unsigned long long)identity->inode, (long long)identity->from.tv_sec, long( identity->from.tv_nsec ),
                  (long long)identity->until.tv_sec, long( identity->until.tv_nsec ) );
   return path + text;
}

// The path a record names; `identity` is filled when the record tells it (false otherwise).
std::string RecordedPath( const std::string& text, Identity& identity, bool& identified )
{
   identified = false;
   const size_t line = text.rfind( '\n' );
   if ( line == std::string::npos )
      return text;
   unsigned long long device = 0, inode = 0;
   long long fromSeconds = 0, untilSeconds = 0;
   long fromNanoseconds = 0, untilNanoseconds = 0;
   int used = 0;
   if ( std::sscanf( text.c_str() + line + 1, "%llu %llu %lld %ld %lld %ld%n", &device, &inode, &fromSeconds,
                     &fromNanoseconds, &untilSeconds, &untilNanoseconds, &used ) != 6 ||
        text.c_str()[line + 1 + size_t( used )] != '\0' )
      return text;
   identity.device = dev_t( device );
   identity.inode = ino_t( inode );
   identity.from = { time_t( fromSeconds ), fromNanoseconds };
   identity.until = { time_t( untilSeconds ), untilNanoseconds };
   identified = true;
   return text.substr( 0, line );
}

// Whether what is open as fd is what the record says was made: its device and inode where known, born between the
// moments where the file system keeps births. Without either nothing tells it from another of the user's.
bool IsRecorded( int fd, const Identity& identity )
{
   struct statx info = {};
   if ( ::statx( fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &info ) != 0 )
      return false;
   const bool inodeKnown = identity.inode != 0;
   if ( !inodeKnown && identity.until.tv_sec == 0 && identity.until.tv_nsec == 0 )
      return false; // nothing known
   if ( inodeKnown &&
        ( makedev( info.stx_dev_major, info.stx_dev_minor ) != identity.device || info.stx_ino != identity.inode ) )
      return false;
   if ( ( info.stx_mask & STATX_BTIME ) == 0 )
      return inodeKnown;
   const auto order = []( int64_t seconds, int64_t nanoseconds ) { return seconds * 1000000000 + nanoseconds; };
   const int64_t born = order( info.stx_btime.tv_sec, info.stx_btime.tv_nsec );
   return born >= order( identity.from.tv_sec, identity.from.tv_nsec ) &&
          born <= order( identity.until.tv_sec, identity.until.tv_nsec );
}

// The identity of a record that tells none: it matches nothing.
const Identity Unidentified;

// Removes the named entry of the folder when it is a plain file of the user's that no live replacement holds (and,
// with an identity, the very file a record names); the lock goes with its holder, so a file nobody holds is one whose
// writer is gone. Returns false only when a live replacement holds it.
bool RemoveIfAbandoned( int at, const std::string& name, const Identity* identity = nullptr )
{
   struct stat seen = {};
   if ( ::fstatat( at, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW ) != 0 || !S_ISREG( seen.st_mode ) ||
        seen.st_uid != ::geteuid() )
      return true;
   const int fd = ::openat( at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC );
   if ( fd < 0 )
      return true;
   const bool live = ::flock( fd, LOCK_EX | LOCK_NB ) != 0;
   struct stat held = {};
   if ( !live && ::fstat( fd, &held ) == 0 && held.st_dev == seen.st_dev && held.st_ino == seen.st_ino &&
        ( identity == nullptr || IsRecorded( fd, *identity ) ) )
      ::unlinkat( at, name.c_str(), 0 );
   ::close( fd );
   return !live;
}

// Whether the folder's entry of that name is, itself (not through a link), the folder or plain file of that device
// and inode.
bool EntryIs( int at, const std::string& name, const struct stat& what )
{
   struct stat seen = {};
   return ::fstatat( at, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW ) == 0 &&
          ( seen.st_mode & S_IFMT ) == ( what.st_mode & S_IFMT ) && seen.st_dev == what.st_dev &&
          seen.st_ino == what.st_ino;
}

// Whether the open folder holds nothing; false where it cannot be read.
bool IsEmptyFolder( int fd )
{
   const int listed = ::openat( fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC ); // an offset of its own
   DIR* dir = listed >= 0 ? ::fdopendir( listed ) : nullptr;
   if ( dir == nullptr )
   {
      if ( listed >= 0 )
         ::close( listed );
      return false;
   }
   bool empty = true;
   while ( const dirent* entry = ::readdir( dir ) )
      if ( std::strcmp( entry->d_name, "." ) != 0 && std::strcmp( entry->d_name, ".." ) != 0 )
      {
         empty = false;
         break;
      }
   ::closedir( dir );
   return empty;
}

// Removes the folder open as `held` from the folder `at` when it is empty, under whatever name it has there now:
// whoever can write `at` may have renamed it, or exchanged its name with something else, and may go on doing so.
// Nothing else is removed: only a name that holds that very folder at the look.
void RemoveEmptyFolder( int at, int held, const std::string& name )
{
   // Each look and removal takes a few system calls, while someone exchanging names in a loop takes one: many looks
   // may be needed, and each is cheap.
   struct stat self = {};
   for ( int attempt = 0; attempt < 10000; ++attempt )
   {
      if ( ::fstat( held, &self ) != 0 || self.st_nlink == 0 )
         return; // gone
      std::string current = name;
      char where[PATH_MAX];
      const ssize_t length =
          ::readlink( ( "/proc/self/fd/" + std::to_string( held ) ).c_str(), where, sizeof where - 1 );
      if ( length > 0 )
         current = std::filesystem::path( std::string( where, size_t( length ) ) ).filename().string();
      if ( !EntryIs( at, current, self ) )
         continue;
      if ( ::unlinkat( at, current.c_str(), AT_REMOVEDIR ) == 0 )
         return;
      const int error = errno;
      // Not empty: the folder itself, or what the name came to hold between the look and the removal.
      if ( ( ( error == ENOTEMPTY || error == EEXIST ) && !IsEmptyFolder( held ) ) || error == EACCES ||
           error == EPERM || error == EBUSY )
         return;
   }
}

// Removes the named private folder of a replacement and the temporary file in it when the folder is the user's and
// no live replacement holds it (and, with an identity, the very folder a record names: nothing else of the user's at
// the name). Returns false only when a live one does.
bool RemoveIfAbandonedFolder( int at, const std::string& name, const Identity* identity = nullptr )
{
   struct stat seen = {};
   if ( ::fstatat( at, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW ) != 0 || !S_ISDIR( seen.st_mode ) ||
        seen.st_uid != ::geteuid() )
      return true;
   const int fd = ::openat( at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC );
   if ( fd < 0 )
      return true;
   bool live = false;
   struct stat held = {};
   if ( ::fstat( fd, &held ) == 0 && held.st_dev == seen.st_dev && held.st_ino == seen.st_ino )
   {
      if ( ::flock( fd, LOCK_EX | LOCK_NB ) != 0 )
         live = true;
      else if ( identity == nullptr || IsRecorded( fd, *identity ) )
      {
         // A replacement's folder holds one file, named as the folder. Whatever else is there is not its own: a
         // folder of the user's that someone else moved to this name keeps it, and stays.
         RemoveIfAbandoned( fd, name );
         RemoveEmptyFolder( at, fd, name );
      }
   }
   ::close( fd );
   return !live;
}

// Removes the private folders and temporary files of earlier replacements of the target, in its open folder, that no
// live replacement holds, when they are the user's. Nothing else is touched, and nothing that fails here stops the new
// replacement.
void RemoveLeftovers( int at, const std::string& target )
{
   const std::string prefix = std::filesystem::path( TemporaryPrefix( target ) ).filename().string();
   const int listed = ::openat( at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC ); // an offset of its own
   DIR* dir = listed >= 0 ? ::fdopendir( listed ) : nullptr;
   if ( dir == nullptr )
   {
      if ( listed >= 0 )
         ::close( listed );
      return;
   }
   std::vector<std::string> names;
   while ( const dirent* entry = ::readdir( dir ) )
   {
      const std::string name = entry->d_name;
      if ( name.size() == prefix.size() + TagDigits + Ending.size() && name.compare( 0, prefix.size(), prefix ) == 0 &&
           IsTemporaryName( name ) )
         names.push_back( name );
   }
   ::closedir( dir );
   for ( const std::string& name : names )
   {
      RemoveIfAbandonedFolder( at, name );
      RemoveIfAbandoned( at, name );
   }
}

// Where replacements in progress are recorded (empty: nowhere). Each record is a symbolic link to a temporary file,
// made before the file and removed after it is gone or has taken its target's place.
std::string& RecordFolder()
{
   static std::string folder;
   return folder;
}

std::function<void( const std::string& )>& CreationHook()
{
   static std::function<void( const std::string& )> hook;
   return hook;
}

std::function<void( const std::string& )>& FolderHook()
{
   static std::function<void( const std::string& )> hook;
   return hook;
}

bool& PrivateFoldersUsed()
{
   static bool used = true;
   return used;
}

bool KeepsOwners( int fd );
bool OwnersTold( int fd );

// Reads a user's or group's entry through the reentrant calls (getpwuid_r, getgrgid_r), the buffer grown as they ask:
// false where there is none, or it cannot be read.
template <typename Entry, typename Id, typename Call>
bool LookUp( Call call, Id id, Entry& entry, std::vector<char>& buffer )
{
   buffer.resize( 1024 );
   for ( ;; )
   {
      Entry* found = nullptr;
      const int error = call( id, &entry, buffer.data(), buffer.size(), &found );
      if ( error == ERANGE && buffer.size() < ( 1u << 20 ) )
         buffer.resize( buffer.size() * 2 );
      else
         return error == 0 && found != nullptr;
   }
}

// The user's name as the system's lists have it, or their number where they have none.
std::string UserName( uid_t uid )
{
   struct passwd entry = {};
   std::vector<char> buffer;
   return LookUp( ::getpwuid_r, uid, entry, buffer ) ? std::string( entry.pw_name ) : std::to_string( uid );
}

std::string GroupName( gid_t gid )
{
   struct group entry = {};
   std::vector<char> buffer;
   return LookUp( ::getgrgid_r, gid, entry, buffer ) ? std::string( entry.gr_name ) : std::to_string( gid );
}

// Whether the group is the user's own and holds nobody else: their primary group, named as they are, listing no other
// member, and no other user's primary group (which makes that user a member too, unlisted). Debian, Ubuntu and Fedora
// give every user such a group and a umask of 002, so that the folders a user makes are open to that group: to nobody
// but them. Whatever cannot be read makes it a group of others.
bool IsUsersOwnGroup( gid_t gid )
{
   const uid_t me = ::geteuid();
   struct passwd user = {};
   struct group group = {};
   std::vector<char> userBuffer, groupBuffer;
   if ( !LookUp( ::getpwuid_r, me, user, userBuffer ) || user.pw_gid != gid ||
        !LookUp( ::getgrgid_r, gid, group, groupBuffer ) || std::strcmp( group.gr_name, user.pw_name ) != 0 )
      return false;
   for ( char** member = group.gr_mem; member != nullptr && *member != nullptr; ++member )
      if ( std::strcmp( *member, user.pw_name ) != 0 )
         return false;
   // The list of users is read from one place shared by the whole process: one reading at a time.
   static std::mutex listing;
   const std::lock_guard<std::mutex> lock( listing );
   ::setpwent();
   bool alone = true;
   std::vector<char> buffer( 16384 );
   for ( ;; )
   {
      struct passwd other = {};
      struct passwd* found = nullptr;
      const int error = ::getpwent_r( &other, buffer.data(), buffer.size(), &found );
      if ( error == ERANGE && buffer.size() < ( 1u << 20 ) )
      {
         buffer.resize( buffer.size() * 2 );
         continue;
      }
      if ( error != 0 || found == nullptr )
      {
         alone = error == ENOENT; // the end of the list; anything else leaves it unread
         break;
      }
      if ( other.pw_gid == gid && other.pw_uid != me )
      {
         alone = false;
         break;
      }
   }
   ::endpwent();
   return alone;
}

// An access list, as the system keeps it in the attribute "system.posix_acl_access": a header (version 2, four
// bytes), then entries of eight, each a tag, rights (4 read, 2 write, 1 execute) and the number of the user or group it
// names, little-endian. Where a file has one, the rights its mode shows for the group are the list's mask: the most
// that any named user or group, and the file's group, get.
constexpr const char* AccessListAttribute = "system.posix_acl_access";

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
AccessList ReadAccessList( int fd, std::string& bytes )
{
   const std::string byName = "/proc/self/fd/" + std::to_string( fd );
   const auto read = [&]( void* into, size_t size )
   {
      const ssize_t got = ::fgetxattr( fd, AccessListAttribute, into, size );
      // A descriptor that names a file without opening it has its attributes read through its name in /proc.
      return got < 0 && errno == EBADF ? ::getxattr( byName.c_str(), AccessListAttribute, into, size ) : got;
   };
   const auto none = []() { return errno == ENODATA || errno == ENOTSUP ? AccessList::None : AccessList::Unreadable; };
   bytes.clear();
   // The list may grow between the look at its size and the reading.
   for ( int attempt = 0; attempt < 4; ++attempt )
   {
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

// The entries of an access list; false where the bytes are not one.
bool AccessEntries( const std::string& bytes, std::vector<AccessEntry>& entries )
{
   const auto number = [&bytes]( size_t offset, size_t size )
   {
      uint32_t value = 0;
      for ( size_t k = size; k-- > 0; )
         value = value << 8 | uint8_t( bytes[offset + k] );
      return value;
   };
   entries.clear();
   if ( bytes.size() < 4 || ( bytes.size() - 4 ) % 8 != 0 || number( 0, 4 ) != 2 )
      return false;
   for ( size_t offset = 4; offset < bytes.size(); offset += 8 )
      entries.push_back(
          { uint16_t( number( offset, 2 ) ), uint16_t( number( offset + 2, 2 ) ), number( offset + 4, 4 ), offset } );
   return true;
}

// The rights of the list's mask: all where it has none.
uint16_t MaskRights( const std::vector<AccessEntry>& entries )
{
   for ( const AccessEntry& entry : entries )
      if ( entry.tag == MaskEntry )
         return entry.rights;
   return 7;
}

// "a", "a and b", "a, b and c".
std::string Listed( const std::vector<std::string>& items )
{
   std::string text;
   for ( size_t k = 0; k < items.size(); ++k )
      text += ( k == 0 ? "" : k + 1 == items.size() ? " and " : ", " ) + items[k];
   return text;
}

// Who, besides the user and root, may put entries in the open folder, as a message tells it ("members of group
// lfteam", "every user"); empty: nobody. The folder's group counts as nobody else when it is the user's own group
// (IsUsersOwnGroup) in a folder of the user's; an access list may give named users and groups the right too, up to its
// mask, which is what the mode shows for the group: a folder whose mode shows no group write has no access list that
// gives anyone write. What cannot be read counts as others.
std::string OtherWriters( int folder, const struct stat& info )
{
   const uid_t me = ::geteuid();
   std::vector<std::string> others;
   if ( info.st_uid != me && info.st_uid != 0 )
      others.push_back( "user " + UserName( info.st_uid ) + " (its owner)" );
   if ( ( info.st_mode & S_IWOTH ) != 0 )
      others.push_back( "every user" );
   else if ( ( info.st_mode & S_IWGRP ) != 0 )
   {
      std::string bytes;
      std::vector<AccessEntry> entries;
      const AccessList list = ReadAccessList( folder, bytes );
      if ( list == AccessList::Unreadable || ( list == AccessList::Read && !AccessEntries( bytes, entries ) ) )
         others.push_back( "whoever its access list names (it cannot be read)" );
      const uint16_t mask = MaskRights( entries );
      const auto writes = [mask]( const AccessEntry& entry ) { return ( entry.rights & mask & 2 ) != 0; };
      const bool groupWrites =
          list == AccessList::None ||
          std::any_of( entries.begin(), entries.end(),
                       [&]( const AccessEntry& entry ) { return entry.tag == OwningGroupEntry && writes( entry ); } );
      if ( groupWrites && !( info.st_uid == me && IsUsersOwnGroup( info.st_gid ) ) )
         others.push_back( "members of group " + GroupName( info.st_gid ) );
      for ( const AccessEntry& entry : entries )
         if ( entry.tag == UserEntry && writes( entry ) && entry.id != me && entry.id != 0 )
            others.push_back( "user " + UserName( uid_t( entry.id ) ) + " (by an access list)" );
         else if ( entry.tag == GroupEntry && writes( entry ) )
            others.push_back( "members of group " + GroupName( gid_t( entry.id ) ) + " (by an access list)" );
   }
   return Listed( others );
}

// Why the user may not follow the symbolic link, seen as `link`, in the open folder at `where`, as a message tells
// it; empty: they may. Judged by who could have put it there, since a rename moves a link of anyone's, the user's own
// included, to any name in a folder the renamer may write, and there it leads a save to overwrite a file of the
// user's that they could not write themselves.
// - In a folder that nobody but the user or root may write (its owner is one of them, and no group but the user's own
//   nor any user named in an access list may write it), one of them put it there: every link is followed.
// - In any other folder without the sticky bit, any of those who may write it may have: no link is followed.
// - In a sticky one, only a link's owner, the folder's owner or root may rename it: where the folder is the user's or
//   root's, the user's own links and root's are followed. The system's own rule for such folders, protected_symlinks,
//   follows the folder owner's links whoever that is, and the user's own in anyone's; but an ordinary owner of a
//   sticky folder may put there a link to a file of theirs as well as any other user, or move a link of the user's
//   from another name of the folder to the one saved, and have a save overwrite what it leads to.
// Owners are judged only on a file system that keeps them (OwnersTold): elsewhere (a share mapped to one owner, a
// memory card, a file system in user space) the owners shown say nothing of who made a link or may write a folder,
// and no link is followed.
std::string Distrust( int folder, const struct stat& link, const std::string& where )
{
   const std::string at = where.empty() ? "." : where;
   struct stat info = {};
   if ( ::fstat( folder, &info ) != 0 )
      return "who else can put files in " + at + " cannot be told";
   if ( !OwnersTold( folder ) )
      return at + " lies on a file system that does not keep owners, where anyone may have put it";
   const std::string others = OtherWriters( folder, info );
   if ( others.empty() )
      return std::string();
   const auto trusted = []( uid_t owner ) { return owner == ::geteuid() || owner == 0; };
   if ( ( info.st_mode & S_ISVTX ) != 0 && trusted( info.st_uid ) && trusted( link.st_uid ) )
      return std::string();
   return others + " can put files in " + at;
}

std::string Joined( const std::string& folder, const std::string& name )
{
   return folder.empty() ? name : ( std::filesystem::path( folder ) / name ).string();
}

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
Walked Walk( const std::string& path, bool last )
{
   std::deque<std::string> rest;
   const auto push = [&rest]( const std::string& text )
   {
      std::vector<std::string> parts;
      for ( const auto& part : std::filesystem::path( text ) )
         if ( !part.empty() && part != "/" )
            parts.push_back( part.string() );
      rest.insert( rest.begin(), parts.begin(), parts.end() );
   };
   const auto root = []( const std::string& text ) { return !text.empty() && text.front() == '/'; };
   Walked walked;
   walked.where = root( path ) ? "/" : "";
   walked.folder = ::open( root( path ) ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC );
   push( path );
   const auto fail = [&walked]( int error )
   {
      ::close( walked.folder );
      walked.folder = -1;
      errno = error;
      return walked;
   };
   int hops = 0;
   while ( walked.folder >= 0 && !rest.empty() )
   {
      const std::string name = rest.front();
      rest.pop_front();
      const bool isLast = rest.empty();
      if ( isLast && !last )
      {
         walked.name = name;
         break;
      }
      // Asked for as a folder first: a folder mounted on demand (autofs) is mounted only where a folder is asked for.
      int entry = isLast ? -1 : ::openat( walked.folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC );
      if ( entry < 0 )
         entry = ::openat( walked.folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC );
      struct stat info = {};
      if ( entry < 0 || ::fstat( entry, &info ) != 0 )
      {
         const int error = errno;
         if ( entry >= 0 )
            ::close( entry );
         if ( error == ENOENT && ( isLast || walked.last ) )
         {
            // A new file; or a chain of links that ends nowhere, whose first link is then the name to replace.
            walked.name = name;
            walked.dangling = walked.last;
            break;
         }
         return fail( error );
      }
      if ( S_ISLNK( info.st_mode ) )
      {
         char to[PATH_MAX];
         const ssize_t length = ::readlinkat( entry, "", to, sizeof to - 1 );
         ::close( entry );
         const std::string why = Distrust( walked.folder, info, walked.where );
         if ( !why.empty() )
         {
            const std::string link = Joined( walked.where, name );
            // Where owners are not kept, the owner shown is not who made it.
            std::string told = "the link " + link + ( OwnersTold( walked.folder ) ? " (user " : " (shown as user " ) +
                               UserName( info.st_uid ) + "'s)";
            ::close( walked.folder );
            if ( length > 0 )
            {
               // Where it leads, and where the path saved leads through it: the name to save to instead.
               const std::string text( to, size_t( length ) );
               std::filesystem::path instead = ( root( text ) ? std::filesystem::path( text )
                                                              : std::filesystem::path( Joined( walked.where, text ) ) )
                                                   .lexically_normal();
               told += " leads to " + instead.string();
               for ( const std::string& part : rest )
                  instead /= part;
               told += ", and " + why + ". Save to " + instead.string() + " itself to write there";
            }
            else
               told += ", and " + why;
            throw FileReplacement::UntrustedLink( link, told );
         }
         if ( ++hops > 40 )
         {
            ::close( walked.folder );
            throw File::UnableToOpenFile( path, ELOOP );
         }
         if ( length <= 0 )
            return fail( length == 0 ? ENOENT : errno );
         const std::string text( to, size_t( length ) );
         walked.last = walked.last || isLast;
         push( text );
         if ( root( text ) )
         {
            ::close( walked.folder );
            walked.folder = ::open( "/", O_PATH | O_DIRECTORY | O_CLOEXEC );
            walked.where = "/";
         }
         continue;
      }
      if ( isLast )
      {
         ::close( entry );
         walked.name = name;
         break;
      }
      if ( !S_ISDIR( info.st_mode ) )
      {
         ::close( entry );
         return fail( ENOTDIR );
      }
      ::close( walked.folder );
      walked.folder = entry;
      // A folder's "..", as the system has it, is where the walk went; the text follows it.
      const std::filesystem::path now( walked.where );
      walked.where = name == ".."  ? ( walked.where.empty() || now.filename() == ".." ? Joined( walked.where, ".." )
                                                                                      : now.parent_path().string() )
                     : name == "." ? walked.where
                                   : Joined( walked.where, name );
   }
   if ( walked.name.empty() && walked.folder >= 0 )
      return fail( ENOENT );
   return walked;
}

// Whose entries the open file's file system shows as whose.
enum class Owners
{
   Local,  // kept as the system gives them (a local disk's): a folder just made shows as the user's and private to them
   Served, // kept by the server or cluster that holds the files for every machine that shares them, or by the file
           // system below (where a folder made may still show as nobody's, root's being squashed, or keep rights the
           // server adds)
   Unknown // not known to be kept: network shares mapped to one owner (SMB/CIFS), memory cards (FAT, exFAT), NTFS,
           // and file systems in user space (sshfs, bindfs) may show any entry as the user's, or as someone else's
};

Owners OwnersOf( int fd )
{
   struct statfs info = {};
   if ( ::fstatfs( fd, &info ) != 0 )
      return Owners::Unknown;
   switch ( static_cast<uint32_t>( info.f_type ) )
   {
   case 0x0000EF53: // ext2, ext3, ext4
   case 0x58465342: // XFS
   case 0x9123683E: // Btrfs
   case 0x01021994: // tmpfs
   case 0xF2F52010: // F2FS
   case 0x2FC12FC1: // ZFS
   case 0xCA451A4E: // bcachefs
   case 0x52654973: // ReiserFS
   case 0x3153464A: // JFS
   case 0x794C7630: // overlayfs
      return Owners::Local;
   case 0x00006969: // NFS
   case 0x00C36400: // CephFS
   case 0x0BD00BD0: // Lustre
   case 0x47504653: // GPFS (Spectrum Scale)
   case 0x19830326: // BeeGFS
   case 0x7461636F: // OCFS2
   case 0x01161970: // GFS2
   case 0x0000F15F: // eCryptfs (encrypted homes, over a local file system)
      return Owners::Served;
   default:
      return Owners::Unknown;
   }
}

// Whether the open folder's file system keeps owners and access rights as the system gives them (a local disk's):
// there, a folder just made shows as the user's and private to them.
bool KeepsOwners( int fd )
{
   return OwnersOf( fd ) == Owners::Local;
}

// Whether the owners the open file's file system shows are those its entries were given, here or by a server: only
// there do they tell who made a link or may write a folder.
bool OwnersTold( int fd )
{
   return OwnersOf( fd ) != Owners::Unknown;
}

// Whether the open folder was born at the moment or later, on a file system that keeps owners (a local one: its
// times come from this machine's clock, to the nanosecond); true where no time of birth is known. A folder renamed
// or exchanged into a name keeps its birth: an older folder of the user's is told from the one just made.
bool BornSince( const struct statx& info, const struct timespec& moment )
{
   if ( ( info.stx_mask & STATX_BTIME ) == 0 )
      return true;
   return info.stx_btime.tv_sec > moment.tv_sec ||
          ( info.stx_btime.tv_sec == moment.tv_sec && info.stx_btime.tv_nsec >= uint32_t( moment.tv_nsec ) );
}

bool BornSince( int fd, const struct timespec& moment )
{
   struct statx info = {};
   return ::statx( fd, "", AT_EMPTY_PATH, STATX_BTIME, &info ) != 0 || BornSince( info, moment );
}

// Whether the name holds, in the open folder, itself (not through a link), the file of that device and inode.
bool NameHolds( int at, const std::string& name, dev_t device, ino_t inode )
{
   struct stat seen = {};
   return ::fstatat( at, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW ) == 0 && S_ISREG( seen.st_mode ) &&
          seen.st_dev == device && seen.st_ino == inode;
}

// The process's umask, read without changing it (which would touch the files other threads make meanwhile).
mode_t CurrentUmask()
{
   std::FILE* status = std::fopen( "/proc/self/status", "re" );
   unsigned mask = 022;
   if ( status != nullptr )
   {
      char line[256];
      while ( std::fgets( line, sizeof line, status ) != nullptr )
         if ( std::sscanf( line, "Umask: %o", &mask ) == 1 )
            break;
      std::fclose( status );
   }
   return mode_t( mask & 0777 );
}

std::string RecordOf( const std::string& temporaryPath )
{
   if ( RecordFolder().empty() )
      return std::string();
   return ( std::filesystem::path( RecordFolder() ) /
            ( Hex( Digest( temporaryPath ) ) + "-" + std::to_string( ::getpid() ) + ".save" ) )
       .string();
}

} // namespace

size_t FileReplacement::NameLimit( const std::string& folder )
{
   const long limit = ::pathconf( folder.c_str(), _PC_NAME_MAX );
   return limit > 0 ? size_t( limit ) : 255;
}

std::string FileReplacement::Shortened( const std::string& name, size_t length )
{
   if ( name.size() <= length )
      return name;
   // Appended rather than concatenated with a literal: GCC 12 reports a false overlap (-Wrestrict) for the latter.
   std::string digest( 1, '~' );
   digest += Hex( Digest( name ) );
   size_t keep = length > digest.size() ? length - digest.size() : 0;
   // Not inside a character of several bytes.
   while ( keep > 0 && ( static_cast<unsigned char>( name[keep] ) & 0xC0 ) == 0x80 )
      --keep;
   return name.substr( 0, keep ) + digest;
}

std::string FileReplacement::Hijacked::Description() const
{
   // Told as it is now: someone who could swap the temporary file may have changed the target's name too.
   std::string what =
       "The file being saved was replaced by someone else before it could take its name; nothing was saved";
   if ( former )
   {
      struct stat now = {};
      // The same file, unchanged: a number of a file removed meanwhile may have gone to a new one.
      if ( ::lstat( Path().c_str(), &now ) == 0 && now.st_dev == formerFile.st_dev && now.st_ino == formerFile.st_ino &&
           now.st_mtim.tv_sec == formerFile.st_mtim.tv_sec && now.st_mtim.tv_nsec == formerFile.st_mtim.tv_nsec )
         what += " and the former file stays";
      else
         what += ", and the former file no longer has its name";
   }
   return what + ". Others can change files in this folder";
}

std::string FileReplacement::FolderTaken::Description() const
{
   return "The folder made to write the file in was taken away by someone else before it could be used; nothing was "
          "saved. Others can change files in this folder";
}

std::string FileReplacement::UntrustedLink::Description() const
{
   return "A save does not follow a symbolic link that someone else could have put at its name: " + why;
}

std::string FileReplacement::ResolvedTarget( const std::string& path )
{
   const Walked walked = Walk( path, true );
   if ( walked.folder < 0 )
      return path; // a folder missing: the replacement tells
   ::close( walked.folder );
   // Links of its folders only: the path leads where the walk went. A chain that ends nowhere: the link itself is
   // replaced.
   return walked.last && !walked.dangling ? Joined( walked.where, walked.name ) : path;
}

void FileReplacement::SetRecordFolder( const std::string& folder )
{
   RecordFolder().clear();
   if ( folder.empty() )
      return;
   std::error_code ignored;
   const std::filesystem::path parent = std::filesystem::path( folder ).parent_path();
   if ( !parent.empty() )
      std::filesystem::create_directories( parent, ignored );
   ::mkdir( folder.c_str(), 0700 );
   // Checked and made private through one descriptor: the name may come to hold something else meanwhile.
   const int fd = ::open( folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC );
   if ( fd < 0 )
      return;
   struct stat info = {};
   // Its rights are given through the descriptor, whatever the umask took from them.
   const bool ours = ::fstat( fd, &info ) == 0 && S_ISDIR( info.st_mode ) && info.st_uid == ::geteuid() &&
                     ( ( info.st_mode & 0777 ) == 0700 || ::fchmod( fd, 0700 ) == 0 );
   ::close( fd );
   if ( ours )
      RecordFolder() = folder;
}

void FileReplacement::SetCreationHook( std::function<void( const std::string& )> hook )
{
   CreationHook() = std::move( hook );
}

void FileReplacement::SetFolderHook( std::function<void( const std::string& )> hook )
{
   FolderHook() = std::move( hook );
}

void FileReplacement::UsePrivateFolders( bool use )
{
   PrivateFoldersUsed() = use;
}

void FileReplacement::RemoveRecordedLeftovers()
{
   const std::string& folder = RecordFolder();
   DIR* dir = folder.empty() ? nullptr : ::opendir( folder.c_str() );
   if ( dir == nullptr )
      return;
   std::vector<std::string> records;
   while ( const dirent* entry = ::readdir( dir ) )
   {
      const std::string name = entry->d_name;
      if ( name.size() > 5 && name.compare( name.size() - 5, 5, ".save" ) == 0 )
         records.push_back( name );
   }
   ::closedir( dir );
   for ( const std::string& name : records )
   {
      const std::filesystem::path record = std::filesystem::path( folder ) / name;
      std::error_code ec;
      const std::string text = std::filesystem::read_symlink( record, ec ).string();
      if ( ec )
         continue;
      // What the replacement made is removed only where the record tells it from anything else at its name.
      Identity identity;
      bool identified = false;
      const std::filesystem::path temporary = RecordedPath( text, identity, identified );
      const Identity* made = identified ? &identity : &Unidentified;
      // Only a file named as ours, in the folder it was made in: the private folder of its replacement, or the
      // folder of its target.
      const std::string file = temporary.filename().string();
      const std::filesystem::path holder = temporary.parent_path();
      bool gone = true;
      if ( temporary.is_absolute() && IsTemporaryName( file ) )
      {
         const bool inPrivateFolder = holder.filename().string() == file;
         const int at =
             ::open( ( inPrivateFolder ? holder.parent_path() : holder ).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC );
         if ( at >= 0 )
         {
            if ( inPrivateFolder )
               gone = RemoveIfAbandonedFolder( at, file, made );
            else
            {
               gone = RemoveIfAbandoned( at, file, made );
            }
            ::close( at );
         }
      }
      // A record whose file is still held belongs to a save in progress.
      if ( gone )
         std::filesystem::remove( record, ec );
   }
}

FileReplacement::FileReplacement( const std::string& target )
    : target( target ), targetName( std::filesystem::path( target ).filename().string() )
{
   // Every step from here goes through the descriptor of the folder the walk reached: a folder of the path that
   // someone turns into a link meanwhile is not followed.
   const Walked walked = Walk( target, false );
   if ( walked.folder < 0 )
      throw File::UnableToCreateFile( target, errno );
   targetName = walked.name;
   // Read and flushed through it, where the user may read the folder; one the user may only enter is still one to
   // save in.
   folder = ::openat( walked.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC );
   if ( folder >= 0 )
      ::close( walked.folder );
   else
      folder = walked.folder;
   // Before the folder is listed, which takes long in a large one: whoever can write the folder may put something
   // else at the name meanwhile, whose rights are not the user's to give the new file.
   TakeFormer( folder );
   ReadFormerAccess( folder );
   RemoveLeftovers( folder, target );
   const mode_t mode = formerRights >= 0 ? 0600 : 0666;
   inPrivateFolder = PrivateFoldersUsed();
   std::random_device seed;
   std::mt19937 random( seed() );
   int error = 0;
   int takings = 0; // of the folders made
   Made made = Made::NameTaken;
   for ( int attempt = 0; attempt < 100 && made != Made::Failed && takings < 10; ++attempt )
   {
      const std::string name = std::filesystem::path( TemporaryName( target, uint32_t( random() ) ) ).filename();
      made = inPrivateFolder ? MakeInPrivateFolder( name, mode, error ) : MakeBeside( name, mode, error );
      if ( made == Made::FolderTaken )
         ++takings;
      if ( made == Made::Yes )
      {
         ::flock( handle, LOCK_EX | LOCK_NB );
         struct stat written = {};
         ::fstat( handle, &written );
         device = written.st_dev;
         inode = written.st_ino;
         // A file system that keeps no owners or rights of its own (a network share mapped to one owner, a memory
         // card) shows the file just made as another user's, or with rights it was not made with: the rights it
         // shows are not the file's to keep, and giving them may be refused or open the file to all.
         keepsRights = written.st_uid == ::geteuid() && ( written.st_mode & 0777 & ~mode ) == 0;
         if ( CreationHook() )
            CreationHook()( privateFolder >= 0 ? FolderOf( temporaryPath ) : temporaryPath );
         return;
      }
   }
   if ( folder >= 0 )
      ::close( folder );
   if ( formerHandle >= 0 )
      ::close( formerHandle );
   if ( made == Made::FolderTaken )
      throw FolderTaken( target );
   throw File::UnableToCreateFile( temporaryPath, error );
}

// What the target's name holds, itself (a link is not followed), in the open folder. A plain file there is the file
// replaced, whoever's it is: it is opened, to be read from while the new one is written (a header carried over).
// The rights the new file is to have come only from a plain file of the user's own: rights that another user gave
// their file, or a link, are not the user's choice.
void FileReplacement::TakeFormer( int at )
{
   former = at >= 0 && ::fstatat( at, targetName.c_str(), &formerFile, AT_SYMLINK_NOFOLLOW ) == 0;
   formerError = former ? -1 : at >= 0 ? errno : EBADF;
   if ( !former || !S_ISREG( formerFile.st_mode ) )
      return;
   if ( formerFile.st_uid == ::geteuid() )
      formerRights = int( formerFile.st_mode & 0777 );
   // Another file may have taken the name since the look: the one opened is judged again.
   const int fd = ::openat( at, targetName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC );
   if ( fd < 0 )
   {
      // A file the user may not read keeps its rights; a link or a socket put at the name meanwhile is no plain file.
      formerError = errno == ELOOP || errno == ENXIO ? -1 : errno;
      return;
   }
   struct stat opened = {};
   if ( ::fstat( fd, &opened ) == 0 && S_ISREG( opened.st_mode ) )
   {
      formerFile = opened;
      formerRights = opened.st_uid == ::geteuid() ? int( opened.st_mode & 0777 ) : -1;
      formerHandle = fd;
      formerError = 0;
      return;
   }
   ::close( fd );
   formerRights = -1;
}

// The access list completes the rights, and goes with them only from a file of the user's own: read from the file
// opened, or, from one the user may not read, through a descriptor that only names it.
void FileReplacement::ReadFormerAccess( int at )
{
   formerAccess.clear();
   formerAccessKnown = true;
   if ( formerRights < 0 )
      return;
   int fd = formerHandle;
   if ( fd < 0 )
   {
      fd = ::openat( at, targetName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC );
      struct stat named = {};
      if ( fd < 0 || ::fstat( fd, &named ) != 0 || named.st_dev != formerFile.st_dev ||
           named.st_ino != formerFile.st_ino )
      {
         if ( fd >= 0 )
            ::close( fd );
         formerAccessKnown = false;
         return;
      }
   }
   formerAccessKnown = ReadAccessList( fd, formerAccess ) != AccessList::Unreadable;
   if ( !formerAccessKnown )
      formerAccess.clear();
   if ( fd != formerHandle )
      ::close( fd );
}

// The former file's access list goes to the new file, as an editor's save keeps it: the users and groups it names
// keep what it gave them, and the rights shown (owner, mask, others) come with it. Its entry for the file's group gives
// nothing where the new file could not get that group. Where the list cannot be given, or was not read, the new file's
// rights give nobody more than it did: its group gets what the list gave the file's group (nothing where unknown), and
// the users and groups it named lose theirs. A list that the new file got from its folder's default, where the former
// file had none, goes: it may name users the former file did not let in. Returns the rights the new file is still to
// get, or -1 where the list given set them.
int FileReplacement::GiveFormerAccess( mode_t rights, bool groupGiven )
{
   std::vector<AccessEntry> entries;
   const bool known = formerAccessKnown && ( formerAccess.empty() || AccessEntries( formerAccess, entries ) );
   mode_t still = known && formerAccess.empty() ? rights : rights & ~mode_t( 070 );
   if ( known && !formerAccess.empty() )
   {
      std::string given = formerAccess;
      for ( const AccessEntry& entry : entries )
         if ( entry.tag == OwningGroupEntry && groupGiven )
            still |= mode_t( entry.rights & MaskRights( entries ) & 7 ) << 3;
         else if ( entry.tag == OwningGroupEntry )
            given[entry.offset + 2] = given[entry.offset + 3] = 0;
      if ( ::fsetxattr( handle, AccessListAttribute, given.data(), given.size(), 0 ) == 0 )
         return -1;
   }
   // With a list, the rights shown for the group are its mask: none lets nobody it names in.
   if ( ::fremovexattr( handle, AccessListAttribute ) != 0 && errno != ENODATA && errno != ENOTSUP )
      still &= ~mode_t( 070 );
   return int( still );
}

// Recorded before it exists, so that a start-up after a killed save finds it even where no save of the same file
// follows; a record that cannot be made only leaves that to the next save of the file.
void FileReplacement::Record( const std::string& path )
{
   std::error_code ec;
   const std::string full = std::filesystem::absolute( path, ec ).lexically_normal().string();
   record = ec ? std::string() : RecordOf( full );
   recorded = full;
   if ( !record.empty() && ::symlink( full.c_str(), record.c_str() ) != 0 )
      record.clear();
}

// Adds to the record what was made, found open as fd (-1: not found; only the moments tell it then), born from the
// moment `from` on and by `until`: the next start removes only that.
void FileReplacement::Identify( int fd, const struct timespec& from, const struct timespec& until )
{
   if ( record.empty() )
      return;
   Identity identity;
   identity.from = from;
   identity.until = until;
   struct stat info = {};
   if ( fd >= 0 && ::fstat( fd, &info ) == 0 )
   {
      identity.device = info.st_dev;
      identity.inode = info.st_ino;
   }
   // Replaced in one rename: a record is whole at every moment.
   const std::string next = record + ".new";
   ::unlink( next.c_str() );
   if ( ::symlink( RecordText( recorded, &identity ).c_str(), next.c_str() ) != 0 ||
        ::rename( next.c_str(), record.c_str() ) != 0 )
      ::unlink( next.c_str() );
}

void FileReplacement::DropRecord()
{
   if ( !record.empty() )
      ::unlink( record.c_str() );
   record.clear();
}

// The private folder, and the file in it under the same name. Where no folder can be made, or the file system shows
// the folder made as another user's or open to others, the folder of the target is let go (the temporary file is then
// made beside the target).
FileReplacement::Made FileReplacement::MakeInPrivateFolder( const std::string& name, mode_t mode, int& error )
{
   temporaryPath = ( std::filesystem::path( FolderOf( target ) ) / name / name ).string();
   Record( temporaryPath );
   struct timespec begun = {};
   ::clock_gettime( CLOCK_REALTIME_COARSE, &begun ); // the clock the file systems take their times from
   if ( ::mkdirat( folder, name.c_str(), 0700 ) != 0 )
   {
      error = errno;
      DropRecord();
      if ( error != EEXIST )
         inPrivateFolder = false;
      return Made::NameTaken;
   }
   struct timespec made = {};
   ::clock_gettime( CLOCK_REALTIME, &made ); // a fine clock: at or after the birth, however fine
   if ( FolderHook() )
      FolderHook()( FolderOf( temporaryPath ) );
   bool foreign = false;
   const int opened = OpenMadeFolder( name, begun, foreign );
   if ( foreign )
   {
      // A file system that keeps no owners or access rights of its own shows the folder as another user's or open to
      // all, so that it would keep nobody out, or the folder cannot be opened: the temporary file goes beside the
      // target, as where no folder can be made, and the folder goes at once (it is empty, and only removed while it
      // is).
      if ( opened >= 0 )
      {
         RemoveEmptyFolder( folder, opened, name );
         ::close( opened );
      }
      inPrivateFolder = false;
      DropRecord();
      return Made::NameTaken;
   }
   if ( opened < 0 )
   {
      GiveUpFolder( name, begun, made );
      return Made::FolderTaken;
   }
   Identify( opened, begun, made );
   privateFolder = opened;
   ::flock( privateFolder, LOCK_EX | LOCK_NB );
   privateName = name;
   handle = ::openat( privateFolder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode );
   if ( handle >= 0 )
      return Made::Yes;
   // ENOENT: the next save of the same file took the folder for a killed one's before it was locked.
   error = errno;
   RemoveEmptyFolder( folder, privateFolder, privateName );
   ::close( privateFolder );
   privateFolder = -1;
   privateName.clear();
   DropRecord();
   return error == ENOENT ? Made::NameTaken : Made::Failed;
}

// The folder made was not found at its name in time: it goes when the name holds it again (the user's, empty and born
// since it was made); otherwise its record stays, so that the next start removes it where its name holds it then.
void FileReplacement::GiveUpFolder( const std::string& name, const struct timespec& begun, const struct timespec& made )
{
   const int fd = ::openat( folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC );
   struct stat info = {};
   if ( fd >= 0 && ::fstat( fd, &info ) == 0 && info.st_uid == ::geteuid() && BornSince( fd, begun ) &&
        IsEmptyFolder( fd ) )
   {
      RemoveEmptyFolder( folder, fd, name );
      if ( ::fstat( fd, &info ) == 0 && info.st_nlink == 0 )
         DropRecord();
   }
   if ( fd >= 0 )
      ::close( fd );
   // Where the folder made was never seen, only the moments of its birth tell it.
   if ( !record.empty() )
      Identify( -1, begun, made );
   record.clear();
}

// What the private folder's name holds, opened, when it is the folder just made: the user's, private to them, empty
// and, where the file system tells, born since the moment it was made. Where the file system keeps no owners of its
// own, an empty folder that shows as another user's or open to all may be the one made too: `foreign` tells. Whoever
// can write the target's folder may have put anything else under the name meanwhile: that is left alone, as it is
// (a folder of the user's exchanged into it among others); someone exchanging the name back and forth has it hold the
// folder made half the time, so a few looks spread over some milliseconds find it, whenever the other gets the
// processor. -1 when none does; -1 and `foreign` too when the folder made, there, cannot be opened (made without
// the right to read it, by the user's umask, or refused by the system): it is removed then.
int FileReplacement::OpenMadeFolder( const std::string& name, const struct timespec& begun, bool& foreign ) const
{
   foreign = false;
   struct timespec now = {};
   ::clock_gettime( CLOCK_MONOTONIC, &now );
   const int64_t until = int64_t( now.tv_sec ) * 1000000000 + now.tv_nsec + 20000000;
   for ( int look = 0;; ++look )
   {
      if ( look > 0 )
      {
         ::clock_gettime( CLOCK_MONOTONIC, &now );
         if ( int64_t( now.tv_sec ) * 1000000000 + now.tv_nsec > until )
            return -1;
         const struct timespec pause = { 0, 100000 };
         ::nanosleep( &pause, nullptr );
      }
      const int fd = ::openat( folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC );
      if ( fd < 0 )
      {
         const int error = errno;
         struct statx seen = {};
         if ( ( error == EACCES || error == EPERM ) &&
              ::statx( folder, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_UID | STATX_BTIME, &seen ) == 0 &&
              S_ISDIR( seen.stx_mode ) && seen.stx_uid == ::geteuid() && BornSince( seen, begun ) )
         {
            ::unlinkat( folder, name.c_str(), AT_REMOVEDIR );
            foreign = true;
            return -1;
         }
         continue;
      }
      struct stat info = {};
      if ( ::fstat( fd, &info ) == 0 && S_ISDIR( info.st_mode ) )
      {
         const bool keeps = KeepsOwners( fd );
         // The setgid bit comes from a folder that has it.
         const bool privateToUser = info.st_uid == ::geteuid() && ( info.st_mode & 05077 ) == 0;
         const bool made = privateToUser && ( !keeps || BornSince( fd, begun ) );
         // A umask that takes rights from the user themselves (0177, 0277, 0377) makes a folder they may not enter or
         // write in: the folder made gets them through its descriptor, and keeps them only when it is empty.
         const bool limited = made && ( info.st_mode & 0700 ) != 0700;
         if ( limited && ::fchmod( fd, ( info.st_mode & 02000 ) | 0700 ) != 0 )
         {
            // Not to be used: it goes, and the file is written beside the target.
            foreign = true;
            return fd;
         }
         if ( IsEmptyFolder( fd ) )
         {
            if ( made )
               return fd;
            if ( !keeps && !privateToUser )
            {
               foreign = true;
               return fd;
            }
         }
         else if ( limited )
            ::fchmod( fd, info.st_mode & 07777 );
      }
      ::close( fd );
   }
}

FileReplacement::Made FileReplacement::MakeBeside( const std::string& name, mode_t mode, int& error )
{
   temporaryPath = ( std::filesystem::path( target ).parent_path() / name ).string();
   Record( temporaryPath );
   struct timespec begun = {}, made = {};
   ::clock_gettime( CLOCK_REALTIME_COARSE, &begun );
   handle = ::openat( folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode );
   if ( handle >= 0 )
   {
      ::clock_gettime( CLOCK_REALTIME, &made ); // a fine clock: at or after the birth, however fine
      Identify( handle, begun, made );
      besideName = name;
      return Made::Yes;
   }
   error = errno;
   DropRecord();
   return error == EEXIST ? Made::NameTaken : Made::Failed;
}

FileReplacement::~FileReplacement()
{
   if ( privateFolder >= 0 )
   {
      if ( !committed )
         ::unlinkat( privateFolder, privateName.c_str(), 0 );
      ::close( handle );
      RemoveEmptyFolder( folder, privateFolder, privateName );
      ::close( privateFolder );
   }
   else
   {
      if ( !committed && handle >= 0 )
         ::unlinkat( folder, besideName.c_str(), 0 );
      ::close( handle );
   }
   if ( folder >= 0 )
      ::close( folder );
   if ( formerHandle >= 0 )
      ::close( formerHandle );
   DropRecord();
}

void FileReplacement::Commit()
{
   // The writer is done with the file replaced: it is let go before the rename, since a file still open where it is
   // replaced stays on some file systems under a name of its own (NFS), and cannot be replaced at all on others (a
   // share of Windows semantics).
   if ( formerHandle >= 0 )
   {
      ::close( formerHandle );
      formerHandle = -1;
   }
   if ( formerRights >= 0 && keepsRights )
   {
      // The group first (changing it may clear rights). The new file has the group it was made with (the user's, or
      // a setgid folder's): where that is not the former file's and the user may not give it that one (no member),
      // what the former file allowed its group goes to nobody, not to a group the former file did not name.
      mode_t rights = mode_t( formerRights );
      struct stat written = {};
      if ( ::fstat( handle, &written ) != 0 )
         throw File::WriteError( temporaryPath, errno );
      const bool groupGiven =
          written.st_gid == formerFile.st_gid || ::fchown( handle, uid_t( -1 ), formerFile.st_gid ) == 0;
      if ( !groupGiven )
         rights &= ~mode_t( 070 );
      // The file stays private until its rights are given whole, with the access list or without.
      const int still = GiveFormerAccess( rights, groupGiven );
      if ( still >= 0 && ::fchmod( handle, mode_t( still ) ) != 0 )
      {
         const int error = errno;
         // Where the file system keeps no owners of its own, it may refuse rights to all but its one owner.
         if ( error != EPERM || KeepsOwners( handle ) )
            throw File::WriteError( temporaryPath, error );
      }
   }
   else if ( formerRights >= 0 )
   {
      // The file system shows rights that are not the file's own (a share mapped to one owner): the former file's
      // cannot be read, and the new file, made private for the while, gets those of a new file where the file system
      // takes rights at all.
      ::fchmod( handle, 0666 & ~CurrentUmask() );
   }
   if ( ::fsync( handle ) != 0 )
      throw File::WriteError( temporaryPath, errno );
   if ( privateFolder >= 0 )
   {
      // From the folder nobody else can write, through descriptors opened before anything was written: whatever
      // others did to the names in the target's folder meanwhile, the file written is what takes the target's name.
      if ( ::renameat( privateFolder, privateName.c_str(), folder, targetName.c_str() ) != 0 )
         throw File::WriteError( target, errno );
      committed = true;
      RemoveEmptyFolder( folder, privateFolder, privateName );
      // The rename is done; a folder the system cannot flush leaves the name to the system's own time.
      ::fsync( folder );
      return;
   }
   // A rename moves whatever the name holds: in a folder others can write, that may no longer be the file written.
   if ( !NameHolds( folder, besideName, device, inode ) )
      ThrowHijacked();
   if ( ::renameat( folder, besideName.c_str(), folder, targetName.c_str() ) != 0 )
      throw File::WriteError( target, errno );
   committed = true;
   if ( !NameHolds( folder, targetName, device, inode ) )
      ThrowHijacked();
   ::fsync( folder );
}

void FileReplacement::ThrowHijacked() const
{
   std::error_code ec;
   const std::string full = std::filesystem::absolute( target, ec ).lexically_normal().string();
   throw Hijacked( ec ? target : full, former, formerFile );
}

std::string FileReplacement::TemporaryName( const std::string& target, uint32_t tag )
{
   return TemporaryPrefix( target ) + Hex( tag ) + std::string( Ending );
}

} // namespace qor
