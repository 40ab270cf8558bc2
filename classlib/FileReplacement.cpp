#include "FileReplacement.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "AccessList.h"
#include "File.h"
#include "PathWalk.h"

namespace qor
{

using namespace detail;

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
   return std::string( "A save does not follow a symbolic link that someone else could have put " ) +
          ( inPath ? "in the path saved to: " : "at its name: " ) + why;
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
   throw File::UnableToCreateFile( target, error );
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

void FileReplacement::Write( const void* data, size_t size )
{
   File file;
   file.OpenDuplicateForWriting( handle, target );
   file.Write( data, int64_t( size ) );
   file.Close();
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
         throw File::WriteError( target, errno );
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
            throw File::WriteError( target, error );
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
      throw File::WriteError( target, errno );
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
