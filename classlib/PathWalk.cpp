#include "PathWalk.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "AccessList.h"
#include "File.h"
#include "FileReplacement.h"
#include "QuotedText.h"

namespace qor
{

namespace detail
{

namespace
{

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

Owners OwnersOf( int fd )
{
   struct statfs info = {};
   return ::fstatfs( fd, &info ) == 0 ? OwnersOfType( static_cast<uint32_t>( info.f_type ) ) : Owners::Unknown;
}

} // namespace

Owners OwnersOfType( uint32_t type )
{
   switch ( type )
   {
   case 0x0000EF53: // ext2, ext3, ext4
   case 0x58465342: // XFS
   case 0x9123683E: // Btrfs
   case 0x01021994: // tmpfs
   case 0x858458F6: // ramfs
   case 0xF2F52010: // F2FS
   case 0x2FC12FC1: // ZFS
   case 0xCA451A4E: // bcachefs
   case 0x52654973: // ReiserFS
   case 0x3153464A: // JFS
   case 0x794C7630: // overlayfs
   case 0x00003434: // NILFS2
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

bool KeepsOwners( int fd )
{
   return OwnersOf( fd ) == Owners::Local;
}

bool OwnersTold( int fd )
{
   return OwnersOf( fd ) != Owners::Unknown;
}

namespace
{

// Whether the owner is the user or root: the only owners whose links are followed, or whose folders are trusted to
// keep others from renaming links into them.
bool IsOwnOrRoots( uid_t owner )
{
   return owner == ::geteuid() || owner == 0;
}

// Why the user may not follow the symbolic link, seen as `link`, in the open folder at `where`, as a message tells
// it; empty: they may. Judged by who could have put it there, since a rename moves a link of anyone's, the user's own
// included, to any name in a folder the renamer may write, and there it leads a save to overwrite a file of the
// user's that they could not write themselves.
// - In a folder that nobody but the user or root may write (its owner is one of them, and no group but the user's own
//   nor any user named in an access list may write it), one of them put it there, or left it there while others
//   could write the folder too (a folder shared with a group, or by an access list, then made private again): the
//   user's own links and root's are followed, another user's never (much as the system's protected_symlinks asks
//   of links in sticky folders).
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
      return IsOwnOrRoots( link.st_uid ) ? std::string() : "only your own links and root's are followed";
   if ( ( info.st_mode & S_ISVTX ) != 0 && IsOwnOrRoots( info.st_uid ) && IsOwnOrRoots( link.st_uid ) )
      return std::string();
   return others + " can put files in " + at;
}

} // namespace

std::string Joined( const std::string& folder, const std::string& name )
{
   return folder.empty() ? name : ( std::filesystem::path( folder ) / name ).string();
}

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
            const bool ownersTold = OwnersTold( walked.folder );
            std::string told =
                "the link " + link + ( ownersTold ? " (user " : " (shown as user " ) + UserName( info.st_uid ) + "'s)";
            ::close( walked.folder );
            std::filesystem::path instead;
            if ( length > 0 )
            {
               const std::string text( to, size_t( length ) );
               instead = ( root( text ) ? std::filesystem::path( text )
                                        : std::filesystem::path( Joined( walked.where, text ) ) )
                             .lexically_normal();
               // The link's text is its maker's, who may be anyone: quoted, so that none of it reads as the
               // program's own words.
               told += " leads to " + QuotedText( instead.string() );
            }
            told += ", and " + why;
            // Where the path saved leads through it: the name to save to instead. Only for a link of the user's own
            // or root's, one the user may well mean to save through: another user's link may have been put there to
            // lead a save to the file it aims at, and the advice would finish what it began.
            if ( length > 0 && ownersTold && IsOwnOrRoots( info.st_uid ) )
            {
               for ( const std::string& part : rest )
                  instead /= part;
               // Whole, however deep: the user's own path, to be followed.
               told += ". Save to " + QuotedText( instead.string(), std::string::npos ) + " itself to write there";
            }
            throw FileReplacement::UntrustedLink( link, told, !isLast );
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

} // namespace detail

} // namespace qor
