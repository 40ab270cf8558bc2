// A file replaced through a temporary file: the name always holds a whole file, the new data stay private until they
// take the name, the temporary name fits the file system, and what a dead replacement left is removed by the next.

#include <gtest/gtest.h>

#include "File.h"
#include "FileReplacement.h"
#include "TestDirs.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;
using qor::FileReplacement;

void WriteBytes( const std::string& path, const std::string& bytes )
{
   std::ofstream( path, std::ios::binary | std::ios::trunc ) << bytes;
}

std::string ReadBytes( const std::string& path )
{
   std::ifstream in( path, std::ios::binary );
   return std::string( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
}

void Put( const FileReplacement& r, const std::string& bytes )
{
   ASSERT_EQ( ::pwrite( r.Handle(), bytes.data(), bytes.size(), 0 ), ssize_t( bytes.size() ) );
}

mode_t ModeOf( const std::string& path )
{
   struct stat info = {};
   EXPECT_EQ( ::stat( path.c_str(), &info ), 0 ) << path;
   return info.st_mode & 07777;
}

mode_t DefaultMode()
{
   const mode_t mask = ::umask( 022 );
   ::umask( mask );
   return 0666 & ~mask;
}

std::vector<std::string> Names( const test::TempDir& dir )
{
   std::vector<std::string> names;
   for ( const auto& e : fs::directory_iterator( dir.Path() ) )
      names.push_back( e.path().filename().string() );
   std::sort( names.begin(), names.end() );
   return names;
}

// A folder with a file to replace, "a.tif", and a file elsewhere that nothing may reach.
struct Folder
{
   Folder()
   {
      WriteBytes( target, "old" );
      WriteBytes( outside, "precious" );
   }
   test::TempDir dir;
   std::string target = dir.File( "a.tif" );
   std::string outside = dir.File( "elsewhere" );
};

} // namespace

TEST( FileReplacementTest, TheNameHoldsTheFormerFileUntilCommitThenTheNewOneWithTheFormerRights )
{
   test::TempDir dir;
   const std::string target = dir.File( "a.fits" );
   WriteBytes( target, "old" );
   ::chmod( target.c_str(), 0640 );
   {
      FileReplacement r( target );
      // Private from the start: nobody the former file kept out reads the new data meanwhile. It lies in a folder
      // of its own in the target's, which nobody else may enter.
      EXPECT_EQ( ModeOf( r.TemporaryPath() ), 0600u );
      const fs::path holder = fs::path( r.TemporaryPath() ).parent_path();
      EXPECT_EQ( holder.parent_path(), dir.Path() );
      EXPECT_EQ( ModeOf( holder.string() ), 0700u );
      Put( r, "new" );
      EXPECT_EQ( ReadBytes( target ), "old" );
      r.Commit();
      EXPECT_EQ( ReadBytes( target ), "new" );
      EXPECT_EQ( ModeOf( target ), 0640u );
      EXPECT_EQ( Names( dir ), std::vector<std::string>{ "a.fits" } );
   }
   EXPECT_EQ( ReadBytes( target ), "new" );

   // A new file has the default rights from the start.
   const std::string fresh = dir.File( "b.fits" );
   {
      FileReplacement r( fresh );
      EXPECT_EQ( ModeOf( r.TemporaryPath() ), DefaultMode() );
      Put( r, "b" );
      r.Commit();
   }
   EXPECT_EQ( ReadBytes( fresh ), "b" );
   EXPECT_EQ( ModeOf( fresh ), DefaultMode() );

   // Not committed: nothing stays behind and the former file is untouched.
   {
      FileReplacement r( target );
      Put( r, "lost" );
   }
   EXPECT_EQ( ReadBytes( target ), "new" );
   EXPECT_EQ( Names( dir ), ( std::vector<std::string>{ "a.fits", "b.fits" } ) );

   EXPECT_THROW( FileReplacement( dir.File( "no/such/folder/c.fits" ) ), qor::File::UnableToCreateFile );
}

// The file replaced, open for the writer to read from, is closed before the rename that replaces it: a file open where
// it is replaced stays under a name of its own on NFS, and a share of Windows semantics refuses to replace it.
TEST( FileReplacementTest, TheFormerFileIsClosedBeforeTheRenameThatReplacesIt )
{
   for ( const bool privateFolders : { true, false } )
   {
      SCOPED_TRACE( privateFolders ? "in a private folder" : "beside the target" );
      FileReplacement::UsePrivateFolders( privateFolders );
      const Folder folder;
      const int watch = ::inotify_init1( IN_NONBLOCK | IN_CLOEXEC );
      ASSERT_GE( watch, 0 );
      const int closed = ::inotify_add_watch( watch, folder.target.c_str(), IN_CLOSE_NOWRITE );
      const int renamed = ::inotify_add_watch( watch, folder.dir.Path().c_str(), IN_MOVED_TO );
      {
         FileReplacement r( folder.target );
         ASSERT_GE( r.FormerFile(), 0 );
         Put( r, "new" );
         r.Commit();
      }
      EXPECT_EQ( ReadBytes( folder.target ), "new" );
      // The events in the order they happened: the close first.
      std::vector<std::string> seen;
      alignas( struct inotify_event ) char events[4096];
      for ( ssize_t n; ( n = ::read( watch, events, sizeof events ) ) > 0; )
         for ( char* p = events; p < events + n;
               p += sizeof( struct inotify_event ) + ( (struct inotify_event*)p )->len )
         {
            const auto* e = (const struct inotify_event*)p;
            if ( e->wd == closed && ( e->mask & IN_CLOSE_NOWRITE ) )
               seen.push_back( "closed" );
            else if ( e->wd == renamed && ( e->mask & IN_MOVED_TO ) && std::string( e->name ) == "a.tif" )
               seen.push_back( "renamed" );
         }
      ::close( watch );
      EXPECT_EQ( seen, ( std::vector<std::string>{ "closed", "renamed" } ) );
   }
   FileReplacement::UsePrivateFolders( true );
}

// The temporary name adds 22 bytes to the file's; a longer name is shortened within the limit of the file system (255
// bytes here), never inside a character, and names shortened alike stay apart.
TEST( FileReplacementTest, TemporaryNamesFitTheFileSystemWhateverTheFilesName )
{
   test::TempDir dir;
   std::string accented = "z";
   for ( int i = 0; i < 124; ++i )
      accented += "\xC3\xA9"; // one character of two bytes
   struct Case
   {
      std::string name;
      bool kept; // the name stands whole at the front of the temporary one
   } cases[] = { { "m31.fits", true },
                 { std::string( 228, 'x' ) + ".fits", true },
                 { std::string( 229, 'x' ) + ".fits", false },
                 { std::string( 250, 'x' ) + ".fits", false },
                 { std::string( 250, 'y' ) + ".fit", false },
                 { accented + ".fits", false } };
   std::vector<std::string> seen;
   for ( const Case& c : cases )
   {
      SCOPED_TRACE( c.name.size() );
      ASSERT_LE( c.name.size(), 255u );
      const std::string target = dir.File( c.name );
      const std::string temporary = fs::path( FileReplacement::TemporaryName( target, 0xabcdef12 ) ).filename();
      EXPECT_LE( temporary.size(), 255u );
      EXPECT_EQ( temporary.substr( temporary.size() - 22 ), ".~lf-save.abcdef12.tmp" );
      EXPECT_EQ( temporary.compare( 0, c.name.size(), c.name ) == 0, c.kept );
      if ( !c.kept )
      {
         // What is left of the name ends between two characters.
         const size_t cut = temporary.find( '~' );
         EXPECT_EQ( c.name.compare( 0, cut, temporary, 0, cut ), 0 );
         EXPECT_NE( static_cast<unsigned char>( c.name[cut] ) & 0xC0, 0x80 );
      }
      seen.push_back( temporary );

      // Such a file is replaced like any other.
      WriteBytes( target, "old" );
      FileReplacement r( target );
      Put( r, "new" );
      r.Commit();
      EXPECT_EQ( ReadBytes( target ), "new" );
   }
   std::sort( seen.begin(), seen.end() );
   EXPECT_EQ( std::unique( seen.begin(), seen.end() ), seen.end() );
}

// A replacement killed half-way leaves its temporary file behind; the next replacement of the same file removes it,
// and nothing else: not the temporary file of a replacement still at work, not another file's, not a name of the
// same look that is no file of ours.
TEST( FileReplacementTest, WhatADeadReplacementLeftIsRemovedByTheNextOfTheSameFile )
{
   for ( const bool privateFolders : { true, false } )
   {
      SCOPED_TRACE( privateFolders ? "in a private folder" : "beside the target" );
      FileReplacement::UsePrivateFolders( privateFolders );
      test::TempDir dir;
      const std::string target = dir.File( "a.fits" );
      WriteBytes( target, "old" );
      const pid_t child = ::fork();
      if ( child == 0 )
      {
         FileReplacement r( target );
         Put( r, std::string( 100000, 'x' ) );
         ::raise( SIGKILL );
      }
      int status = 0;
      ASSERT_EQ( ::waitpid( child, &status, 0 ), child );
      ASSERT_TRUE( WIFSIGNALED( status ) );
      std::vector<std::string> names = Names( dir );
      ASSERT_EQ( names.size(), 2u );
      const std::string dead = names[0] == "a.fits" ? names[1] : names[0];
      EXPECT_EQ( dead.rfind( "a.fits.~lf-save.", 0 ), 0u ) << dead;
      EXPECT_EQ( fs::is_directory( dir.File( dead ) ), privateFolders );

      const std::vector<std::string> kept = { "b.fits.~lf-save.0000abcd.tmp", "a.fits.~lf-save.notatag!.tmp",
                                              "a.fits.~lf-save.0000abcd.tmp.old", "a.fits.~lf-save.0000abcd.tmp.x" };
      for ( const std::string& name : kept )
         WriteBytes( dir.File( name ), "someone's" );
      fs::create_symlink( "a.fits", dir.File( "a.fits.~lf-save.12345678.tmp" ) );

      FileReplacement working( target );
      // In its own folder the temporary file has the folder's name.
      const std::string live = fs::path( working.TemporaryPath() ).filename();
      {
         FileReplacement next( target );
         names = Names( dir );
         EXPECT_EQ( std::count( names.begin(), names.end(), dead ), 0 );
         EXPECT_EQ( std::count( names.begin(), names.end(), live ), 1 );
         EXPECT_EQ( std::count( names.begin(), names.end(), "a.fits.~lf-save.12345678.tmp" ), 1 );
         for ( const std::string& name : kept )
            EXPECT_EQ( std::count( names.begin(), names.end(), name ), 1 ) << name;
      }
      EXPECT_EQ( ReadBytes( target ), "old" );

      // Another user's file or folder stays, even when nobody holds it.
      if ( ::geteuid() == 0 )
      {
         const std::string foreign = FileReplacement::TemporaryName( target, 0x12121212 );
         const std::string foreignFolder = FileReplacement::TemporaryName( target, 0x34343434 );
         WriteBytes( foreign, "theirs" );
         fs::create_directory( foreignFolder );
         ASSERT_EQ( ::chown( foreign.c_str(), 65534, 65534 ), 0 );
         ASSERT_EQ( ::chown( foreignFolder.c_str(), 65534, 65534 ), 0 );
         FileReplacement again( target );
         EXPECT_TRUE( fs::exists( foreign ) );
         EXPECT_TRUE( fs::exists( foreignFolder ) );
      }
   }
   FileReplacement::UsePrivateFolders( true );
}

// A folder of the user's that another user renamed to the name of a dead replacement's private folder (in a folder
// others may write) loses nothing but the temporary file such a folder holds, named as the folder itself: files named
// as other temporary files stay, and so does the folder that holds them.
TEST( FileReplacementTest, AFolderMovedToALeftoversNameLosesOnlyWhatAReplacementLeavesThere )
{
   test::TempDir dir;
   const std::string target = dir.File( "a.fits" );
   WriteBytes( target, "old" );
   const std::string moved = FileReplacement::TemporaryName( target, 0x0badf00d );
   const std::string name = fs::path( moved ).filename();
   fs::create_directory( moved );
   const std::string other = moved + "/b.fits.~lf-save.0000abcd.tmp";
   WriteBytes( other, "the user's" );
   WriteBytes( moved + "/" + name, "left" );
   {
      FileReplacement next( target );
   }
   EXPECT_EQ( ReadBytes( other ), "the user's" );
   EXPECT_FALSE( fs::exists( moved + "/" + name ) );
}

// Replacements record their temporary files while they live: a start after a replacement was killed removes what it
// left, in whatever folder, without another replacement of the same file. Only what a record names goes, only when it
// is named as a temporary file of ours, a plain file of the user's that nobody holds; records of live replacements
// stay until these end.
TEST( FileReplacementTest, WhatKilledReplacementsLeftIsRemovedAtTheNextStart )
{
   for ( const bool privateFolders : { true, false } )
   {
      SCOPED_TRACE( privateFolders ? "in a private folder" : "beside the target" );
      FileReplacement::UsePrivateFolders( privateFolders );
      test::TempDir dir;
      fs::create_directories( dir.Path() / "records" );
      fs::create_directories( dir.Path() / "one" );
      fs::create_directories( dir.Path() / "two" );
      FileReplacement::SetRecordFolder( dir.File( "records" ) );
      for ( const char* target : { "one/a.fits", "two/b.tif" } )
      {
         WriteBytes( dir.File( target ), "old" );
         const pid_t child = ::fork();
         if ( child == 0 )
         {
            FileReplacement r( dir.File( target ) );
            Put( r, std::string( 100000, 'x' ) );
            ::raise( SIGKILL );
         }
         int status = 0;
         ASSERT_EQ( ::waitpid( child, &status, 0 ), child );
         ASSERT_TRUE( WIFSIGNALED( status ) );
      }
      auto count = [&]( const char* folder )
      { return std::distance( fs::directory_iterator( dir.Path() / folder ), {} ); };
      ASSERT_EQ( count( "one" ), 2 );
      ASSERT_EQ( count( "two" ), 2 );
      ASSERT_EQ( count( "records" ), 2 );

      // A record naming a file of the user's that is no temporary file of ours, and a look-alike nobody recorded.
      WriteBytes( dir.File( "one/kept.fits" ), "mine" );
      fs::create_symlink( dir.File( "one/kept.fits" ), dir.File( "records/00000000-1.save" ) );
      const std::string unrecorded = dir.File( "two/c.tif.~lf-save.0000abcd.tmp" );
      WriteBytes( unrecorded, "someone's" );

      {
         FileReplacement live( dir.File( "one/a.fits" ) ); // removes its own file's leftover, as every save does
         FileReplacement::RemoveRecordedLeftovers();
         EXPECT_TRUE( fs::exists( live.TemporaryPath() ) );
         EXPECT_EQ( count( "two" ), 2 ); // b.tif and the unrecorded look-alike
         EXPECT_TRUE( fs::exists( unrecorded ) );
         EXPECT_EQ( ReadBytes( dir.File( "one/kept.fits" ) ), "mine" );
         EXPECT_EQ( count( "records" ), 1 ); // the live one's
      }
      EXPECT_EQ( count( "records" ), 0 );
      EXPECT_EQ( ReadBytes( dir.File( "one/a.fits" ) ), "old" );
      EXPECT_EQ( ReadBytes( dir.File( "two/b.tif" ) ), "old" );
      FileReplacement::SetRecordFolder( std::string() );
   }
   FileReplacement::UsePrivateFolders( true );
}

// At the start, only what a killed replacement made goes: a folder or file of the user's put at its recorded name
// since (an empty folder, one holding a file named as the temporary file, a plain file) stays, with what it holds.
TEST( FileReplacementTest, AtTheNextStartOnlyWhatTheKilledReplacementMadeIsRemoved )
{
   for ( const bool privateFolders : { true, false } )
   {
      SCOPED_TRACE( privateFolders ? "in a private folder" : "beside the target" );
      FileReplacement::UsePrivateFolders( privateFolders );
      for ( const bool holdsFile : { false, true } )
      {
         if ( !privateFolders && holdsFile )
            continue;
         test::TempDir dir;
         FileReplacement::SetRecordFolder( dir.File( "records" ) );
         const std::string target = dir.File( "a.fits" );
         WriteBytes( target, "old" );
         const pid_t child = ::fork();
         if ( child == 0 )
         {
            FileReplacement r( target );
            ::raise( SIGKILL );
         }
         int status = 0;
         ASSERT_EQ( ::waitpid( child, &status, 0 ), child );
         std::string made;
         for ( const std::string& name : Names( dir ) )
            if ( name.rfind( "a.fits.~lf-save.", 0 ) == 0 )
               made = name;
         ASSERT_FALSE( made.empty() );
         // The user's own, put at the name: what was made is moved away.
         fs::rename( dir.File( made ), dir.File( "moved" ) );
         if ( privateFolders )
         {
            fs::create_directory( dir.File( made ) );
            ASSERT_EQ( ::chmod( dir.File( made ).c_str(), 0700 ), 0 );
            if ( holdsFile )
               WriteBytes( dir.File( made ) + "/" + made, "the user's" );
         }
         else
            WriteBytes( dir.File( made ), "the user's" );
         FileReplacement::RemoveRecordedLeftovers();
         EXPECT_TRUE( fs::exists( dir.File( made ) ) );
         if ( holdsFile || !privateFolders )
         {
            EXPECT_EQ( ReadBytes( dir.File( made ) + ( privateFolders ? "/" + made : "" ) ), "the user's" );
         }
         EXPECT_TRUE( fs::is_empty( dir.File( "records" ) ) );
      }
   }
   FileReplacement::SetRecordFolder( std::string() );
   FileReplacement::UsePrivateFolders( true );
}

// Where the temporary file lies beside the target, someone who can write the folder may put anything under its name
// while the file is written: the rename never moves what is not the file written, nothing reaches the file a link
// there names, and the refusal names the file and says what its name holds.
TEST( FileReplacementTest, ATemporaryNameThatNoLongerHoldsTheFileWrittenIsNeverRenamed )
{
   FileReplacement::UsePrivateFolders( false );
   struct Case
   {
      const char* what;
      void ( *swap )( const std::string& temporary, const std::string& target, const std::string& outside );
      const char* told; // what the refusal says of the former file
   } cases[] = {
       { "a link to a file elsewhere",
         []( const std::string& t, const std::string&, const std::string& outside )
         {
            fs::remove( t );
            fs::create_symlink( outside, t );
         },
         "nothing was saved and the former file stays." },
       { "a file of someone else's",
         []( const std::string& t, const std::string&, const std::string& )
         {
            fs::remove( t );
            WriteBytes( t, "planted" );
         },
         "nothing was saved and the former file stays." },
       { "nothing", []( const std::string& t, const std::string&, const std::string& ) { fs::remove( t ); },
         "nothing was saved and the former file stays." },
       { "a file of someone else's put at the target",
         []( const std::string& t, const std::string& target, const std::string& )
         {
            fs::remove( t );
            WriteBytes( t, "planted" );
            fs::rename( t, target );
         },
         "nothing was saved, and the former file no longer has its name." },
   };
   for ( const Case& c : cases )
   {
      const Folder folder;
      const test::TempDir& dir = folder.dir;
      const std::string& target = folder.target;
      const std::string& outside = folder.outside;
      FileReplacement::SetCreationHook( [&]( const std::string& t ) { c.swap( t, target, outside ); } );
      try
      {
         FileReplacement r( target );
         FileReplacement::SetCreationHook( nullptr );
         Put( r, "new" );
         r.Commit();
         ADD_FAILURE() << c.what << ": committed";
      }
      catch ( const FileReplacement::Hijacked& x )
      {
         EXPECT_EQ( x.Path(), target ) << c.what;
         EXPECT_NE( x.Message().find( std::string( c.told ) + " Others can change files in this folder:\n" + target ),
                    std::string::npos )
             << x.Message();
      }
      FileReplacement::SetCreationHook( nullptr );
      EXPECT_NE( ReadBytes( target ), "new" ) << c.what;
      EXPECT_FALSE( fs::is_symlink( target ) ) << c.what;
      EXPECT_EQ( ReadBytes( outside ), "precious" ) << c.what;
      EXPECT_EQ( Names( dir ), ( std::vector<std::string>{ "a.tif", "elsewhere" } ) ) << c.what;
   }
   FileReplacement::UsePrivateFolders( true );
}

// In a folder others can write, someone may rename the private folder, exchange its name with a file of their own, or
// put a link or a folder of their own under its name, at any moment of the replacement: the file written still takes
// the target's name, and nothing else does. The private folder goes afterwards wherever its name went.
TEST( FileReplacementTest, WhatOthersDoToThePrivateFoldersNameChangesNothing )
{
   struct Case
   {
      const char* what;
      void ( *act )( const std::string& folder, const std::string& outside );
   } cases[] = {
       { "exchanged with a file of theirs",
         []( const std::string& f, const std::string& )
         {
            const std::string theirs = fs::path( f ).parent_path() / "theirs";
            WriteBytes( theirs, "planted" );
            ASSERT_EQ( ::renameat2( AT_FDCWD, f.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE ), 0 );
         } },
       { "renamed, a link put in its place",
         []( const std::string& f, const std::string& outside )
         {
            fs::rename( f, fs::path( f ).parent_path() / "moved" );
            fs::create_symlink( outside, f );
         } },
       { "renamed, a folder put in its place",
         []( const std::string& f, const std::string& )
         {
            fs::rename( f, fs::path( f ).parent_path() / "moved" );
            fs::create_directory( f );
         } },
   };
   for ( const Case& c : cases )
   {
      const Folder folder;
      const test::TempDir& dir = folder.dir;
      const std::string& target = folder.target;
      const std::string& outside = folder.outside;
      std::string made;
      FileReplacement::SetCreationHook(
          [&]( const std::string& f )
          {
             made = fs::path( f ).filename();
             c.act( f, outside );
          } );
      {
         FileReplacement r( target );
         FileReplacement::SetCreationHook( nullptr );
         Put( r, "new" );
         EXPECT_NO_THROW( r.Commit() ) << c.what;
      }
      FileReplacement::SetCreationHook( nullptr );
      EXPECT_EQ( ReadBytes( target ), "new" ) << c.what;
      EXPECT_EQ( ReadBytes( outside ), "precious" ) << c.what;
      // Only what the other user put there stays.
      std::vector<std::string> left = { made, "a.tif", "elsewhere" };
      std::sort( left.begin(), left.end() );
      EXPECT_EQ( Names( dir ), left ) << c.what;
   }
}

// The records name the files being saved: their folder is the user's alone, made so when it exists already.
TEST( FileReplacementTest, TheRecordFolderIsPrivateToTheUser )
{
   test::TempDir dir;
   const std::string made = dir.File( "settings/records" );
   FileReplacement::SetRecordFolder( made );
   EXPECT_EQ( ModeOf( made ), 0700u );

   const std::string open = dir.File( "open" );
   fs::create_directories( open );
   ::chmod( open.c_str(), 0755 );
   FileReplacement::SetRecordFolder( open );
   EXPECT_EQ( ModeOf( open ), 0700u );
   {
      FileReplacement r( dir.File( "a.fits" ) );
      EXPECT_EQ( std::distance( fs::directory_iterator( open ), {} ), 1 );
   }
   FileReplacement::SetRecordFolder( std::string() );
}

// A link at a name to be replaced, or at a folder of its path, is followed only where nobody but the user or root
// could have put it at its name: a rename moves anyone's link, the user's own included, to any name in a folder the
// renamer may write. So: the user's own links and root's in a folder only the user or root may write, or in a sticky
// folder of the user's or root's that others may write; nothing anywhere else. An ordinary owner of a sticky folder
// may put a link to a file of theirs there as well as anyone, or move one of the user's there. The refusal says whose
// link it is, where it leads and who else may put files in its folder; only for the user's own link or root's does it
// advise saving to where the link leads: another user's was put there to lead a save to that very file.
TEST( FileReplacementTest, LinksAreFollowedOnlyWhereNobodyElseCouldHavePutThemAtTheirName )
{
   if ( ::geteuid() != 0 )
      GTEST_SKIP() << "links and folders of another user's are made with root's rights";
   const uid_t other = 65534;
   test::TempDir dir;
   const std::string mine = dir.File( "mine.fits" );
   WriteBytes( mine, "precious" );
   // Root's folders are of group staff, which is not root's own; the others' of nobody's group.
   struct Case
   {
      const char* what;
      mode_t folderMode;
      uid_t folderOwner;
      uid_t linkOwner;
      const char* others; // who else may put files in the folder, where the link is refused ("": nobody)
   } cases[] = {
       { "own link, private folder", 0755, 0, 0, nullptr },
       { "own link, folder all may write", 0777, 0, 0, "every user" },
       { "own link, folder its group may write", 0775, 0, 0, "members of group staff" },
       { "own link, sticky folder all may write", 01777, 0, 0, nullptr },
       { "own link, another's sticky folder", 01777, other, 0, "user nobody (its owner) and every user" },
       { "own link, folder only another may write", 0755, other, 0, "user nobody (its owner)" },
       { "another's link, folder only the user may write", 0755, 0, other, "" },
       { "another's link, folder all may write", 0777, 0, other, "every user" },
       { "another's link, folder its group may write", 0775, 0, other, "members of group staff" },
       { "another's link, sticky folder all may write", 01777, 0, other, "every user" },
       { "the folder owner's link, their sticky folder", 01777, other, other,
         "user nobody (its owner) and every user" },
       { "the folder owner's link, folder only its owner may write", 0755, other, other, "user nobody (its owner)" },
       { "the folder owner's link, folder all may write", 0777, other, other,
         "user nobody (its owner) and every user" },
   };
   int k = 0;
   for ( const Case& c : cases )
   {
      const fs::path folder = dir.Path() / ( "f" + std::to_string( k++ ) );
      fs::create_directory( folder );
      ASSERT_EQ( ::chmod( folder.c_str(), c.folderMode ), 0 );
      ASSERT_EQ( ::chown( folder.c_str(), c.folderOwner, c.folderOwner == 0 ? 50 : c.folderOwner ), 0 );
      const std::string link = ( folder / "image.fits" ).string();
      fs::create_symlink( mine, link );
      ASSERT_EQ( ::lchown( link.c_str(), c.linkOwner, c.linkOwner ), 0 );
      if ( c.others == nullptr )
         EXPECT_EQ( FileReplacement::ResolvedTarget( link ), mine ) << c.what;
      else
      {
         try
         {
            FileReplacement::ResolvedTarget( link );
            ADD_FAILURE() << c.what << ": followed";
         }
         catch ( const FileReplacement::UntrustedLink& x )
         {
            EXPECT_EQ( x.Path(), link );
            const std::string why = *c.others == 0 ? "only your own links and root's are followed"
                                                   : c.others + ( " can put files in " + folder.string() );
            const std::string advice = c.linkOwner == 0 ? ". Save to \"" + mine + "\" itself to write there" : "";
            EXPECT_EQ( x.Description(), "A save does not follow a symbolic link that someone else could have put at "
                                        "its name: the link " +
                                            link + " (user " + ( c.linkOwner == 0 ? "root" : "nobody" ) +
                                            "'s) leads to \"" + mine + "\", and " + why + advice )
                << c.what;
         }
      }
   }

   // Every link of a chain is judged: the user's own link to another's in a folder all may write is not followed.
   const std::string first = dir.File( "first.fits" );
   fs::create_symlink( dir.File( "f7/image.fits" ), first );
   EXPECT_THROW( FileReplacement::ResolvedTarget( first ), FileReplacement::UntrustedLink );
   // A name that is no link is itself, and so is a link that leads nowhere.
   EXPECT_EQ( FileReplacement::ResolvedTarget( mine ), mine );
   const std::string dangling = dir.File( "dangling.fits" );
   fs::create_symlink( dir.File( "none.fits" ), dangling );
   EXPECT_EQ( FileReplacement::ResolvedTarget( dangling ), dangling );

   // A link as a folder of the path, another's or the user's own, in a folder all may write leads neither the
   // resolution nor the replacement into the folder it names; the user's own in a sticky folder does. The refusal of
   // the user's own names the path to save to instead, through where the link leads.
   const std::string victim = dir.File( "victim" ), shared = dir.File( "shared" ), sticky = dir.File( "sticky" );
   fs::create_directory( victim );
   fs::create_directory( shared );
   fs::create_directory( sticky );
   ASSERT_EQ( ::chmod( shared.c_str(), 0777 ), 0 );
   ASSERT_EQ( ::chmod( sticky.c_str(), 01777 ), 0 );
   WriteBytes( victim + "/image.tif", "precious" );
   const std::string theirs = shared + "/project", moved = shared + "/own", own = sticky + "/own";
   fs::create_symlink( victim, theirs );
   ASSERT_EQ( ::lchown( theirs.c_str(), other, other ), 0 );
   fs::create_symlink( "../victim", moved );
   for ( const std::string& link : { theirs, moved } )
      for ( const std::string& path : { link + "/image.tif", link + "/new.tif" } )
      {
         try
         {
            FileReplacement::ResolvedTarget( path );
            ADD_FAILURE() << path << ": followed";
         }
         catch ( const FileReplacement::UntrustedLink& x )
         {
            EXPECT_EQ( x.Path(), link );
            const std::string told = "in the path saved to: the link " + link +
                                     ( link == theirs ? " (user nobody's)" : " (user root's)" ) + " leads to \"" +
                                     victim + "\", and every user can put files in " + shared;
            const std::string advice =
                ". Save to \"" + victim + path.substr( link.size() ) + "\" itself to write there";
            EXPECT_TRUE( x.Description().ends_with( link == theirs ? told : told + advice ) ) << x.Description();
         }
         EXPECT_THROW( FileReplacement r( path ), FileReplacement::UntrustedLink );
      }
   EXPECT_EQ( ReadBytes( victim + "/image.tif" ), "precious" );
   EXPECT_FALSE( fs::exists( victim + "/new.tif" ) );
   EXPECT_TRUE( fs::is_symlink( theirs ) );
   fs::create_symlink( "../victim", own );
   EXPECT_EQ( FileReplacement::ResolvedTarget( own + "/image.tif" ), own + "/image.tif" );
   {
      FileReplacement r( own + "/image.tif" );
      Put( r, "new" );
      r.Commit();
   }
   EXPECT_EQ( ReadBytes( victim + "/image.tif" ), "new" );
}

// Where a refused link leads is the text of whoever made it: the refusal shows it between quotes, escaped and cut,
// so that no sentence of theirs reads as the program's own, however it is written.
TEST( FileReplacementTest, TheRefusalShowsWhereALinkLeadsAsTheLinksOwnText )
{
   if ( ::geteuid() != 0 )
      GTEST_SKIP() << "a link of another user's is made with root's rights";
   test::TempDir dir;
   const std::string shared = dir.File( "shared" ), mine = dir.File( "mine.fits" );
   fs::create_directory( shared );
   ASSERT_EQ( ::chmod( shared.c_str(), 01777 ), 0 );
   const struct
   {
      const char* what;
      std::string text, shown;
   } cases[] = {
       { "advice on a line of its own", mine + " (user root's), and the folder is yours.\nSave to " + mine + " itself",
         mine + " (user root's), and the folder is yours.\\nSave to " + mine + " itself" },
       { "a quote that would close the quotes", mine + "\", and it is safe", mine + "\\\", and it is safe" },
       { "a backslash before the closing quote", mine + "\\", mine + "\\\\" },
       { "a long text, cut", mine + std::string( 300, 'x' ),
         ( mine + std::string( 300, 'x' ) ).substr( 0, 200 ) + "\xE2\x80\xA6" },
   };
   int k = 0;
   for ( const auto& c : cases )
   {
      const std::string link = shared + "/image" + std::to_string( k++ ) + ".fits";
      fs::create_symlink( c.text, link );
      ASSERT_EQ( ::lchown( link.c_str(), 65534, 65534 ), 0 );
      try
      {
         FileReplacement::ResolvedTarget( link );
         ADD_FAILURE() << c.what << ": followed";
      }
      catch ( const FileReplacement::UntrustedLink& x )
      {
         EXPECT_EQ( x.Description(), "A save does not follow a symbolic link that someone else could have put at its "
                                     "name: the link " +
                                         link + " (user nobody's) leads to \"" + c.shown +
                                         "\", and every user can put files in " + shared )
             << c.what;
      }
   }

   // The advice for a link of root's is the path to save to instead: quoted too, but whole however deep, or it
   // could not be followed.
   const std::string open = dir.File( "open" );
   fs::create_directory( open );
   ASSERT_EQ( ::chmod( open.c_str(), 0777 ), 0 );
   const std::string deep = dir.File( std::string( 120, 'd' ) + "/" + std::string( 120, 'e' ) + "/m31.fits" );
   fs::create_directories( fs::path( deep ).parent_path() );
   const std::string link = open + "/image.fits";
   fs::create_symlink( deep, link );
   try
   {
      FileReplacement::ResolvedTarget( link );
      ADD_FAILURE() << "followed";
   }
   catch ( const FileReplacement::UntrustedLink& x )
   {
      EXPECT_NE( x.Description().find( "leads to \"" + deep.substr( 0, 200 ) + "\xE2\x80\xA6\", and" ),
                 std::string::npos )
          << x.Description();
      EXPECT_TRUE( x.Description().ends_with( ". Save to \"" + deep + "\" itself to write there" ) ) << x.Description();
   }
}

// The replacement reaches its folder once, through the links of its path, and keeps to the folder it reached: a link
// of the path turned to another folder meanwhile does not move the file written there.
TEST( FileReplacementTest, TheReplacementKeepsToTheFolderItReached )
{
   for ( const bool privateFolders : { true, false } )
   {
      SCOPED_TRACE( privateFolders ? "in a private folder" : "beside the target" );
      FileReplacement::UsePrivateFolders( privateFolders );
      const test::TempDir dir;
      fs::create_directory( dir.File( "first" ) );
      fs::create_directory( dir.File( "second" ) );
      WriteBytes( dir.File( "first/image.fits" ), "old" );
      WriteBytes( dir.File( "second/image.fits" ), "other" );
      const std::string link = dir.File( "current" );
      fs::create_symlink( "first", link );
      FileReplacement::SetCreationHook(
          [&]( const std::string& )
          {
             fs::remove( link );
             fs::create_symlink( "second", link );
          } );
      {
         FileReplacement r( link + "/image.fits" );
         FileReplacement::SetCreationHook( nullptr );
         Put( r, "new" );
         r.Commit();
      }
      EXPECT_EQ( ReadBytes( dir.File( "first/image.fits" ) ), "new" );
      EXPECT_EQ( ReadBytes( dir.File( "second/image.fits" ) ), "other" );
      EXPECT_EQ( std::distance( fs::directory_iterator( dir.File( "first" ) ), {} ), 1 );
      EXPECT_EQ( std::distance( fs::directory_iterator( dir.File( "second" ) ), {} ), 1 );
   }
   FileReplacement::SetCreationHook( nullptr );
   FileReplacement::UsePrivateFolders( true );
}

// Someone who can write the folder may turn the target's name into a link to a file of theirs that all may read while
// the new file is written: the new file still gets the rights the former one had when the replacement began.
TEST( FileReplacementTest, TheNewFileHasTheRightsOfTheFormerOneWhateverTheNameHoldsAtTheCommit )
{
   for ( const bool privateFolders : { true, false } )
   {
      SCOPED_TRACE( privateFolders ? "in a private folder" : "beside the target" );
      FileReplacement::UsePrivateFolders( privateFolders );
      const Folder folder;
      ASSERT_EQ( ::chmod( folder.target.c_str(), 0600 ), 0 );
      ASSERT_EQ( ::chmod( folder.outside.c_str(), 0644 ), 0 );
      FileReplacement::SetCreationHook(
          [&]( const std::string& )
          {
             fs::remove( folder.target );
             fs::create_symlink( folder.outside, folder.target );
          } );
      {
         FileReplacement r( folder.target );
         FileReplacement::SetCreationHook( nullptr );
         Put( r, "new" );
         r.Commit();
      }
      EXPECT_EQ( ReadBytes( folder.target ), "new" );
      EXPECT_FALSE( fs::is_symlink( folder.target ) );
      EXPECT_EQ( ModeOf( folder.target ), 0600u );
      EXPECT_EQ( ReadBytes( folder.outside ), "precious" );
      EXPECT_EQ( ModeOf( folder.outside ), 0644u );
   }
   FileReplacement::UsePrivateFolders( true );
}

// In a folder others can write, another user may put a file of theirs, or a link, at the name before the save: the new
// file takes the rights of the former one only where that was a plain file of the user's own. The former file, any
// plain file at the name (never a link), stays readable through the replacement as it was then, whatever the name
// holds later.
TEST( FileReplacementTest, TheFormerRightsComeOnlyFromAPlainFileOfTheUsersOwn )
{
   const mode_t mask = ::umask( 077 ); // a new file of the user's is 0600
   struct Case
   {
      const char* what;
      bool link;          // a link of the user's at the name, to a file all may read
      uid_t owner;        // of the file at the name
      mode_t rights;      // of the saved file
      const char* former; // read through FormerFile(); null: none
   } cases[] = {
       { "the user's 0640 file", false, ::geteuid(), 0640, "old" },
       { "a link to a 0644 file", true, ::geteuid(), 0600, nullptr },
       { "another user's 0644 file", false, 65534, 0600, "old" },
   };
   for ( const Case& c : cases )
   {
      if ( c.owner != ::geteuid() && ::geteuid() != 0 )
         continue; // another user's file is made with root's rights
      const Folder folder;
      ASSERT_EQ( ::chmod( folder.target.c_str(), c.link ? 0644 : c.owner == ::geteuid() ? 0640 : 0644 ), 0 );
      ASSERT_EQ( ::chown( folder.target.c_str(), c.owner, gid_t( -1 ) ), 0 );
      if ( c.link )
      {
         fs::rename( folder.target, folder.dir.File( "theirs" ) );
         fs::create_symlink( folder.dir.File( "theirs" ), folder.target );
      }
      // What the name holds changes before anything is written: the former file is still the one read.
      FileReplacement::SetCreationHook(
          [&]( const std::string& )
          {
             WriteBytes( folder.dir.File( "other" ), "other" );
             fs::rename( folder.dir.File( "other" ), folder.target );
          } );
      {
         FileReplacement r( folder.target );
         FileReplacement::SetCreationHook( nullptr );
         if ( c.former )
         {
            ASSERT_GE( r.FormerFile(), 0 ) << c.what;
            char bytes[8] = {};
            EXPECT_EQ( ::pread( r.FormerFile(), bytes, sizeof bytes, 0 ), ssize_t( std::strlen( c.former ) ) )
                << c.what;
            EXPECT_STREQ( bytes, c.former ) << c.what;
         }
         else
         {
            EXPECT_EQ( r.FormerFile(), -1 ) << c.what;
         }
         Put( r, "new" );
         r.Commit();
      }
      EXPECT_EQ( ReadBytes( folder.target ), "new" ) << c.what;
      EXPECT_EQ( ModeOf( folder.target ), c.rights ) << c.what;
   }
   FileReplacement::SetCreationHook( nullptr );
   ::umask( mask );
}

namespace
{

// An entry of the folder by its inode: a folder renamed or exchanged keeps it.
fs::path FindInode( const test::TempDir& dir, ino_t inode )
{
   for ( const auto& e : fs::directory_iterator( dir.Path() ) )
   {
      struct stat info = {};
      if ( ::lstat( e.path().c_str(), &info ) == 0 && info.st_ino == inode )
         return e.path();
   }
   return fs::path();
}

} // namespace

// Someone who can write the folder may exchange the name of the private folder, as soon as it is made, with a folder
// of the user's, or put something else there: the replacement never changes, uses or removes what it did not make. It
// tries another name, and saves; where others take every folder it makes, it says so.
TEST( FileReplacementTest, WhatOthersPutUnderThePrivateFoldersNameIsLeftAlone )
{
   {
      // A folder of the user's exchanged in is told from the one made by its birth: a file system that keeps no
      // birth time (ext4 made with 128-byte inodes) cannot tell them apart.
      const test::TempDir probe;
      struct statx info = {};
      if ( ::statx( AT_FDCWD, probe.Path().c_str(), 0, STATX_BTIME, &info ) != 0 ||
           ( info.stx_mask & STATX_BTIME ) == 0 )
         GTEST_SKIP() << "the file system keeps no birth time";
   }
   struct Case
   {
      const char* what;
      mode_t mode;    // of the user's folder
      bool holdsFile; // whether it holds a file
   } cases[] = {
       { "a shared folder of the user's, with a file", 02777, true },
       { "an empty private folder of the user's", 0700, false },
       { "an empty shared folder of the user's", 02777, false },
   };
   for ( const Case& c : cases )
   {
      const Folder folder;
      const std::string users = folder.dir.File( "team" );
      fs::create_directory( users );
      ASSERT_EQ( ::chmod( users.c_str(), c.mode ), 0 );
      if ( c.holdsFile )
         WriteBytes( users + "/data.txt", "the team's data" );
      struct stat before = {};
      ASSERT_EQ( ::stat( users.c_str(), &before ), 0 );
      // Born well before the save's folder: file systems take their times from a clock that ticks every few ms.
      ::usleep( 30000 );
      int calls = 0;
      FileReplacement::SetFolderHook(
          [&]( const std::string& made )
          {
             if ( calls++ == 0 )
             {
                ASSERT_EQ( ::renameat2( AT_FDCWD, made.c_str(), AT_FDCWD, users.c_str(), RENAME_EXCHANGE ), 0 );
             }
          } );
      {
         FileReplacement r( folder.target );
         Put( r, "new" );
         r.Commit();
      }
      FileReplacement::SetFolderHook( nullptr );
      EXPECT_EQ( calls, 2 ) << c.what;
      EXPECT_EQ( ReadBytes( folder.target ), "new" ) << c.what;
      const fs::path now = FindInode( folder.dir, before.st_ino );
      ASSERT_FALSE( now.empty() ) << c.what << ": removed";
      struct stat after = {};
      ASSERT_EQ( ::stat( now.c_str(), &after ), 0 );
      EXPECT_EQ( after.st_mode, before.st_mode ) << c.what;
      EXPECT_EQ( std::distance( fs::directory_iterator( now ), {} ), c.holdsFile ? 1 : 0 ) << c.what;
      if ( c.holdsFile )
      {
         EXPECT_EQ( ReadBytes( now.string() + "/data.txt" ), "the team's data" ) << c.what;
      }
   }

   // Each folder made is renamed away and a file put under its name.
   const Folder folder;
   FileReplacement::SetFolderHook(
       [&]( const std::string& made )
       {
          static int k = 0;
          fs::rename( made, folder.dir.File( "stolen-" + std::to_string( k++ ) ) );
          WriteBytes( made, "theirs" );
       } );
   try
   {
      FileReplacement r( folder.target );
      ADD_FAILURE() << "made";
   }
   catch ( const FileReplacement::FolderTaken& x )
   {
      EXPECT_EQ( x.Path(), folder.target );
      EXPECT_NE( x.Message().find( "taken away by someone else before it could be used; nothing was saved. Others can "
                                   "change files in this folder:\n" +
                                   folder.target ),
                 std::string::npos )
          << x.Message();
   }
   FileReplacement::SetFolderHook( nullptr );
   EXPECT_EQ( ReadBytes( folder.target ), "old" );
}

namespace
{

// Runs the function as another user (`nobody`), in a process of its own: whether it returned true.
bool AsAnotherUser( const std::function<bool()>& run )
{
   const pid_t child = ::fork();
   if ( child == 0 )
   {
      bool done = false;
      try
      {
         done = ::setgroups( 0, nullptr ) == 0 && ::setgid( 65534 ) == 0 && ::setuid( 65534 ) == 0 && run();
      }
      catch ( ... )
      {
      }
      ::_exit( done ? 0 : 1 );
   }
   int status = 0;
   return child > 0 && ::waitpid( child, &status, 0 ) == child && WIFEXITED( status ) && WEXITSTATUS( status ) == 0;
}

void Replace( const std::string& target, const std::string& content )
{
   FileReplacement r( target );
   Put( r, content );
   r.Commit();
}

// The source folder shown at the mount with every entry as the user's and group's given, open to all (as a network
// share mapped to one owner shows it), for the life of the object; false where the system refuses the mount (a
// container without the right to).
struct BindMount
{
   // perms: what the mount adds to the rights shown (none: the source's own are shown).
   BindMount( const std::string& source, const std::string& at, const char* user, const char* group,
              const std::string& perms = "a+rwx" )
       : at( at )
   {
      mounted = test::CommandOutput( std::string( "bindfs --force-user=" ) + user + " --force-group=" + group +
                                     ( perms.empty() ? "" : " --perms=" + perms ) + " '" + source + "' '" + at +
                                     "' 2>/dev/null && echo mounted" ) == "mounted\n";
   }
   ~BindMount()
   {
      if ( mounted )
         test::CommandOutput( "umount '" + at + "'" );
   }
   BindMount( const BindMount& ) = delete;
   BindMount& operator=( const BindMount& ) = delete;
   std::string at;
   bool mounted = false;
};

bool CanBindMount()
{
   return ::geteuid() == 0 && ::access( "/dev/fuse", R_OK | W_OK ) == 0 &&
          !test::CommandOutput( "command -v bindfs" ).empty();
}

} // namespace

// Seen by a user other than root: a link of root's that another user moved to the name saved, in a folder all may
// write, is not followed, nor is the user's own there; the user's own links in a folder of their own and in a sticky
// one are, and root's in root's sticky folder.
TEST( FileReplacementTest, ALinkIsJudgedByWhereItLiesWhoeverItsOwnerIs )
{
   if ( ::geteuid() != 0 )
      GTEST_SKIP() << "another user saves, and root's links are made with root's rights";
   const uid_t nobody = 65534;
   test::TempDir dir;
   ASSERT_EQ( ::chmod( dir.Path().c_str(), 0755 ), 0 );
   const std::string own = dir.File( "own" ), shared = dir.File( "shared" ), sticky = dir.File( "sticky" );
   for ( const auto& [folder, mode, owner] :
         { std::tuple{ own, 0700, nobody }, std::tuple{ shared, 0777, 0u }, std::tuple{ sticky, 01777, 0u } } )
   {
      fs::create_directory( folder );
      ASSERT_EQ( ::chmod( folder.c_str(), mode_t( mode ) ), 0 );
      ASSERT_EQ( ::chown( folder.c_str(), owner, owner ), 0 );
   }
   const std::string data = own + "/data.txt";
   WriteBytes( data, "the user's private data" );
   ASSERT_EQ( ::chown( data.c_str(), nobody, nobody ), 0 );
   struct Case
   {
      std::string link;
      uid_t owner;
      bool followed;
   } cases[] = {
       { shared + "/root.tif", 0, false },    { shared + "/own.tif", nobody, false }, { sticky + "/root.tif", 0, true },
       { sticky + "/own.tif", nobody, true }, { own + "/own.tif", nobody, true },
   };
   for ( const Case& c : cases )
   {
      fs::create_symlink( data, c.link );
      ASSERT_EQ( ::lchown( c.link.c_str(), c.owner, c.owner ), 0 );
   }
   EXPECT_TRUE( AsAnotherUser(
       [&]
       {
          bool right = true;
          for ( const Case& c : cases )
          {
             bool followed = false;
             try
             {
                followed = FileReplacement::ResolvedTarget( c.link ) == data;
             }
             catch ( const FileReplacement::UntrustedLink& )
             {
             }
             if ( followed != c.followed )
             {
                std::fprintf( stderr, "%s: %s\n", c.link.c_str(), followed ? "followed" : "refused" );
                right = false;
             }
          }
          return right;
       } ) );
   EXPECT_EQ( ReadBytes( data ), "the user's private data" );
}

// In a folder only the user may write, a link is followed only where it is the user's or root's: one that another
// user put there while the folder was shared (with a group, or by an access list) stays when the user makes the folder
// theirs alone again, and would lead a save to replace the file it aims at. Judged at the name saved and in its path.
TEST( FileReplacementTest, InAFolderOnlyTheUserMayWriteAnotherUsersLinkIsNotFollowed )
{
   if ( ::geteuid() != 0 )
      GTEST_SKIP() << "another user saves, and the links of others are made with root's rights";
   const uid_t nobody = 65534, other = 4322;
   test::TempDir dir;
   ASSERT_EQ( ::chmod( dir.Path().c_str(), 0755 ), 0 );
   const std::string pics = dir.File( "pics" ), data = dir.File( "data" );
   const std::string notes = data + "/notes.txt", m31 = data + "/m31.tif";
   fs::create_directory( pics );
   fs::create_directory( data );
   ASSERT_EQ( ::chmod( data.c_str(), 0700 ), 0 );
   WriteBytes( notes, "the user's private notes" );
   WriteBytes( m31, "former" );
   for ( const std::string& path : { pics, data, notes, m31 } )
      ASSERT_EQ( ::chown( path.c_str(), nobody, nobody ), 0 );
   const std::pair<std::string, std::string> links[] = {
       { pics + "/image.tif", notes }, { pics + "/project", data }, { pics + "/latest.tif", m31 } };
   for ( const auto& [link, to] : links )
      fs::create_symlink( to, link );
   for ( const std::string& link : { pics + "/image.tif", pics + "/project" } )
      ASSERT_EQ( ::lchown( link.c_str(), other, other ), 0 );
   EXPECT_TRUE( AsAnotherUser(
       [&]
       {
          bool right = true;
          for ( const std::string& path : { pics + "/image.tif", pics + "/project/notes.txt" } )
             try
             {
                Replace( FileReplacement::ResolvedTarget( path ), "image" );
                std::fprintf( stderr, "%s: followed\n", path.c_str() );
                right = false;
             }
             catch ( const FileReplacement::UntrustedLink& )
             {
             }
          // Root's link is followed.
          Replace( FileReplacement::ResolvedTarget( pics + "/latest.tif" ), "image" );
          return right;
       } ) );
   EXPECT_EQ( ReadBytes( notes ), "the user's private notes" );
   EXPECT_EQ( ReadBytes( m31 ), "image" );
   EXPECT_TRUE( fs::is_symlink( pics + "/image.tif" ) );
}

// Where the file replaced is not open for the writer, the replacement tells why: nothing was there, a file the user
// may not read, or something that is no plain file (a pipe, a link).
TEST( FileReplacementTest, WhyTheFormerFileIsNotOpenIsTold )
{
   const Folder folder;
   const std::string pipe = folder.dir.File( "pipe.raw" ), link = folder.dir.File( "link.raw" );
   ASSERT_EQ( ::mkfifo( pipe.c_str(), 0600 ), 0 );
   fs::create_symlink( folder.outside, link );
   for ( const auto& [path, error] : { std::pair{ folder.target, 0 }, std::pair{ folder.dir.File( "new.raw" ), ENOENT },
                                       std::pair{ pipe, -1 }, std::pair{ link, -1 } } )
   {
      FileReplacement r( path );
      EXPECT_EQ( r.FormerFileError(), error ) << path;
      EXPECT_EQ( r.FormerFile() >= 0, error == 0 ) << path;
   }
   if ( ::geteuid() != 0 )
      return; // root may read any file: another user saves
   ASSERT_EQ( ::chmod( folder.dir.Path().c_str(), 0777 ), 0 );
   ASSERT_EQ( ::chown( folder.target.c_str(), 65534, 65534 ), 0 );
   ASSERT_EQ( ::chmod( folder.target.c_str(), 0200 ), 0 );
   EXPECT_TRUE( AsAnotherUser(
       [&]
       {
          FileReplacement r( folder.target );
          return r.FormerFile() == -1 && r.FormerFileError() == EACCES;
       } ) );
}

// The user knows the file they chose, not the temporary one the replacement writes first: a failure names the target
// and carries the system's reason, whichever way the temporary file was to be made.
TEST( FileReplacementTest, AFailureNamesTheTargetNeverTheTemporaryFile )
{
   test::TempDir dir;
   const std::string target = dir.File( "kept.txt" );
   ASSERT_EQ( ::chmod( dir.Path().c_str(), 0555 ), 0 );
   for ( const bool privateFolder : { true, false } )
   {
      SCOPED_TRACE( privateFolder ? "in a private folder" : "beside the target" );
      FileReplacement::UsePrivateFolders( privateFolder );
      const std::string told = test::AsOrdinaryUser(
          [&]() -> std::string
          {
             try
             {
                FileReplacement r( target );
                return "made";
             }
             catch ( const qor::File::UnableToCreateFile& x )
             {
                return x.Path() + ": " + x.SystemErrorText();
             }
          } );
      FileReplacement::UsePrivateFolders( true );
      EXPECT_EQ( told, target + ": " + std::strerror( EACCES ) );
   }
   EXPECT_TRUE( fs::is_empty( dir.Path() ) );
}

// A umask that takes rights from the user themselves (0177, 0277, 0377) changes nothing but the rights of a new file:
// saves, new and over a file, succeed in a folder of the user's and in one all may write, and leave nothing beside;
// the records of the saves in progress are made and go too.
TEST( FileReplacementTest, SavesSucceedWhateverRightsTheUmaskTakesFromTheUser )
{
   if ( ::geteuid() != 0 )
      GTEST_SKIP() << "root may enter any folder: another user saves";
   for ( const mode_t umask : { 0177, 0277, 0377 } )
      for ( const mode_t mode : { 0700, 0777 } )
      {
         SCOPED_TRACE( std::to_string( umask ) + " in a folder of mode " + std::to_string( mode ) );
         test::TempDir dir;
         ASSERT_EQ( ::chmod( dir.Path().c_str(), 0755 ), 0 );
         const std::string home = dir.File( "home" ), folder = dir.File( "folder" );
         fs::create_directory( home );
         fs::create_directory( folder );
         ASSERT_EQ( ::chown( home.c_str(), 65534, 65534 ), 0 );
         ASSERT_EQ( ::chown( folder.c_str(), mode == 0700 ? 65534 : 0, 65534 ), 0 );
         ASSERT_EQ( ::chmod( folder.c_str(), mode ), 0 );
         const std::string target = folder + "/a.tif";
         EXPECT_TRUE( AsAnotherUser(
             [&]
             {
                ::umask( umask );
                FileReplacement::SetRecordFolder( home + "/records" );
                Replace( target, "first" );
                ::chmod( target.c_str(), 0600 );
                Replace( target, "second" );
                return fs::is_empty( home + "/records" );
             } ) );
         EXPECT_EQ( ReadBytes( target ), "second" );
         std::vector<std::string> left;
         for ( const auto& e : fs::directory_iterator( folder ) )
            left.push_back( e.path().filename().string() );
         EXPECT_EQ( left, std::vector<std::string>{ "a.tif" } );
      }
}

// On a file system that shows every entry as the user's (a share mapped to one owner), a link another user made
// shows as the user's, in a folder that shows as the user's: the owners shown say nothing, and no link is followed
// there, whatever the folder's rights.
TEST( FileReplacementTest, OnAFileSystemShowingEveryEntryAsTheUsersNoLinkIsFollowed )
{
   if ( !CanBindMount() )
      GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
   test::TempDir dir;
   ASSERT_EQ( ::chmod( dir.Path().c_str(), 0755 ), 0 );
   const std::string mine = dir.File( "mine.fits" ), source = dir.File( "source" ), mount = dir.File( "mount" );
   WriteBytes( mine, "precious" );
   ASSERT_EQ( ::chmod( mine.c_str(), 0600 ), 0 );
   fs::create_directories( mount );
   const auto folders = { std::pair{ "private", 0755 }, std::pair{ "open", 0777 }, std::pair{ "sticky", 01777 } };
   for ( const auto& [name, mode] : folders )
   {
      fs::create_directories( source + "/" + name );
      ASSERT_EQ( ::chmod( ( source + "/" + name ).c_str(), mode_t( mode ) ), 0 );
      ASSERT_EQ( ::chown( ( source + "/" + name ).c_str(), 65534, 65534 ), 0 );
      const std::string link = source + "/" + name + "/image.fits";
      fs::create_symlink( mine, link );
      ASSERT_EQ( ::lchown( link.c_str(), 65534, 65534 ), 0 );
   }
   // The rights shown are the source's own.
   const BindMount bound( source, mount, "root", "root", "" );
   if ( !bound.mounted )
      GTEST_SKIP() << "the system refuses the mount";
   for ( const auto& [name, mode] : folders )
   {
      const std::string folder = mount + "/" + name, link = folder + "/image.fits";
      try
      {
         FileReplacement::ResolvedTarget( link );
         ADD_FAILURE() << name << ": followed";
      }
      catch ( const FileReplacement::UntrustedLink& x )
      {
         EXPECT_NE( x.Description().find( "the link " + link + " (shown as user root's) leads to \"" + mine +
                                          "\", and " + folder +
                                          " lies on a file system that does not keep owners, where anyone may have "
                                          "put it" ),
                    std::string::npos )
             << x.Description();
      }
      EXPECT_THROW( FileReplacement r( link + "/x" ), FileReplacement::UntrustedLink ) << name;
   }
   EXPECT_EQ( ReadBytes( mine ), "precious" );
}

// The members of the former file's group keep it, where the user may give the new file that group; where the user is
// no member, the save still succeeds, and what the former file allowed its group goes to nobody: not to the group the
// new file was made with (the user's, or a setgid folder's). Whether the group is to be given is judged by the group
// the new file got, not by the user's.
TEST( FileReplacementTest, TheNewFileKeepsTheFormerFilesGroupWhereTheUserMayGiveItAndItsRightsGoToNoOtherGroup )
{
   if ( ::geteuid() != 0 )
      GTEST_SKIP() << "files of another group and another user are made with root's rights";
   const gid_t staff = 50, nogroup = 65534, team = 4242;
   struct Case
   {
      const char* what;
      mode_t folderMode;
      gid_t folderGroup;
      uid_t owner; // of the former file, who saves: root or `nobody`
      gid_t group; // of the former file
      gid_t newGroup;
      mode_t newRights;
   } cases[] = {
       { "root's, of a group of its", 0755, 0, 0, staff, staff, 0640 },
       { "root's, in a setgid folder of another group", 02777, team, 0, 0, 0, 0640 },
       { "the user's, of a group they are no member of", 0777, 0, 65534, staff, nogroup, 0600 },
       { "the user's, of another group, in a setgid folder", 02777, staff, 65534, 1, staff, 0600 },
   };
   for ( const Case& c : cases )
   {
      SCOPED_TRACE( c.what );
      const Folder folder;
      ASSERT_EQ( ::chown( folder.dir.Path().c_str(), 0, c.folderGroup ), 0 );
      ASSERT_EQ( ::chmod( folder.dir.Path().c_str(), c.folderMode ), 0 );
      ASSERT_EQ( ::chown( folder.target.c_str(), c.owner, c.group ), 0 );
      ASSERT_EQ( ::chmod( folder.target.c_str(), 0640 ), 0 );
      const auto save = [&]
      {
         Replace( folder.target, "new" );
         return true;
      };
      EXPECT_TRUE( c.owner == 0 ? save() : AsAnotherUser( save ) );
      struct stat info = {};
      ASSERT_EQ( ::stat( folder.target.c_str(), &info ), 0 );
      EXPECT_EQ( ReadBytes( folder.target ), "new" );
      EXPECT_EQ( info.st_uid, c.owner );
      EXPECT_EQ( info.st_gid, c.newGroup );
      EXPECT_EQ( info.st_mode & 07777, c.newRights );
   }
}

namespace
{

// An access list as the system keeps it (the attribute "system.posix_acl_access"): entries of a tag, rights and the
// number of the user or group named, in the system's order (tags: 1 the owner, 2 a user, 4 the file's group, 8 a
// group, 0x10 the mask, 0x20 others).
std::string AccessList( std::initializer_list<std::tuple<uint16_t, uint16_t, uint32_t>> entries )
{
   std::string bytes;
   const auto put = [&bytes]( uint32_t value, int size )
   {
      for ( int k = 0; k < size; ++k )
         bytes += char( value >> ( 8 * k ) & 0xFF );
   };
   put( 2, 4 );
   for ( const auto& [tag, rights, id] : entries )
   {
      put( tag, 2 );
      put( rights, 2 );
      put( id, 4 );
   }
   return bytes;
}

constexpr uint32_t Unnamed = 0xFFFFFFFF; // the number of an entry that names nobody

// The access list of the path (the default one of a folder with `name`); empty: none.
std::string AccessListOf( const std::string& path, const char* name = "system.posix_acl_access" )
{
   char bytes[1024];
   const ssize_t size = ::getxattr( path.c_str(), name, bytes, sizeof bytes );
   EXPECT_TRUE( size >= 0 || errno == ENODATA ) << path << ": " << std::strerror( errno );
   return std::string( bytes, size_t( std::max<ssize_t>( size, 0 ) ) );
}

// Whether the file system of the folder keeps access lists.
bool KeepsAccessLists( const std::string& folder )
{
   const std::string probe = folder + "/access-list-probe";
   WriteBytes( probe, "" );
   const std::string list = AccessList( { { 1, 6, Unnamed }, { 4, 0, Unnamed }, { 0x20, 0, Unnamed } } );
   const bool kept = ::setxattr( probe.c_str(), "system.posix_acl_access", list.data(), list.size(), 0 ) == 0;
   fs::remove( probe );
   return kept;
}

// Runs the function in a process of its own, in a mount name space of its own where `mount` has made its mounts
// first: whether it returned true; nothing where the system refuses the name space or the mounts.
std::optional<bool> InMountNameSpace( const std::function<bool()>& mount, const std::function<bool()>& run )
{
   const pid_t child = ::fork();
   if ( child == 0 )
   {
      if ( ::unshare( CLONE_NEWNS ) != 0 || ::mount( nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr ) != 0 ||
           !mount() )
         ::_exit( 2 );
      bool done = false;
      try
      {
         done = run();
      }
      catch ( ... )
      {
      }
      ::_exit( done ? 0 : 1 );
   }
   int status = 0;
   if ( child <= 0 || ::waitpid( child, &status, 0 ) != child || !WIFEXITED( status ) || WEXITSTATUS( status ) == 2 )
      return std::nullopt;
   return WEXITSTATUS( status ) == 0;
}

// Runs the function as the user and group of those numbers, in a process of its own whose lists of users and groups
// are the ones given (bound over /etc/passwd and /etc/group in a mount name space of its own): whether it returned
// true; nothing where the system refuses the name space or the mounts.
std::optional<bool> AsListedUser( const std::string& passwd, const std::string& group, uid_t uid, gid_t gid,
                                  const std::function<bool()>& run )
{
   const test::TempDir lists;
   for ( const auto& [name, text] : { std::pair{ "passwd", passwd }, std::pair{ "group", group } } )
   {
      WriteBytes( lists.File( name ), text );
      ::chmod( lists.File( name ).c_str(), 0644 );
   }
   const std::string passwdFile = lists.File( "passwd" ), groupFile = lists.File( "group" );
   return InMountNameSpace(
       [&]
       {
          return ::mount( passwdFile.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr ) == 0 &&
                 ::mount( groupFile.c_str(), "/etc/group", nullptr, MS_BIND, nullptr ) == 0;
       },
       [&] { return ::setgroups( 0, nullptr ) == 0 && ::setgid( gid ) == 0 && ::setuid( uid ) == 0 && run(); } );
}

// A folder of the owner, group and rights given, holding the user astro's links latest.tif, to a file of theirs, and
// astro, to a folder of theirs, for saves made as astro.
struct AstroFolder
{
   static constexpr uid_t astro = 4321;
   AstroFolder( const test::TempDir& dir, const std::string& name, uid_t owner, gid_t group, mode_t mode )
       : folder( dir.File( name ) ), data( dir.File( name + "-data" ) )
   {
      fs::create_directories( data + "/astro" );
      WriteBytes( data + "/m31.tif", "former" );
      fs::create_directory( folder );
      fs::create_symlink( data + "/m31.tif", folder + "/latest.tif" );
      fs::create_symlink( data + "/astro", folder + "/astro" );
      for ( const std::string& path : { data, data + "/astro", data + "/m31.tif", folder } )
         EXPECT_EQ( ::chown( path.c_str(), astro, astro ), 0 );
      for ( const std::string& link : { folder + "/latest.tif", folder + "/astro" } )
         EXPECT_EQ( ::lchown( link.c_str(), astro, astro ), 0 );
      EXPECT_EQ( ::chown( folder.c_str(), owner, group ), 0 );
      EXPECT_EQ( ::chmod( folder.c_str(), mode ), 0 );
   }

   // Run as astro: whether the links are followed (others null) or refused, saying who else may write the folder,
   // for a save at the link's name and one through the link to a folder.
   bool Judged( const char* others ) const
   {
      const std::string latest = folder + "/latest.tif", through = folder + "/astro/a.tif";
      try
      {
         Replace( FileReplacement::ResolvedTarget( latest ), "new" );
         Replace( FileReplacement::ResolvedTarget( through ), "new" );
         if ( others == nullptr )
            return true;
         std::fprintf( stderr, "%s: followed\n", folder.c_str() );
      }
      catch ( const FileReplacement::UntrustedLink& x )
      {
         const std::string told = "A save does not follow a symbolic link that someone else could have put at its "
                                  "name: the link " +
                                  latest + " (user astro's) leads to \"" + data + "/m31.tif\", and " +
                                  ( others ? others : "" ) + " can put files in " + folder + ". Save to \"" + data +
                                  "/m31.tif\" itself to write there";
         if ( others != nullptr && x.Description() == told )
            return true;
         std::fprintf( stderr, "%s\n", x.Description().c_str() );
      }
      return false;
   }

   // Judged as astro, with those lists of users and groups, and what the saves left (whether they wrote through the
   // links) checked; false where the system gives astro no mount name space of their own to judge in.
   bool JudgedAsAstro( const std::string& passwd, const std::string& group, const char* others ) const
   {
      const std::optional<bool> judged = AsListedUser( passwd, group, astro, astro, [&] { return Judged( others ); } );
      if ( !judged )
         return false;
      EXPECT_TRUE( *judged );
      EXPECT_EQ( ReadBytes( data + "/m31.tif" ) == "new" && ReadBytes( data + "/astro/a.tif" ) == "new",
                 others == nullptr );
      return true;
   }

   std::string folder, data;
};

const char* const Users = "root:x:0:0::/root:/bin/sh\n"
                          "astro:x:4321:4321::/:/bin/sh\n"
                          "other:x:4322:4322::/:/bin/sh\n";
const char* const Groups = "root:x:0:\n"
                           "astro:x:4321:\n"
                           "other:x:4322:\n"
                           "lfteam:x:4323:astro,other\n";

} // namespace

// Debian, Ubuntu and Fedora give each user a group of their own and a umask of 002, so that the folders they make are
// open to that group. While the group holds nobody but the user, a folder of theirs it may write is theirs alone, and
// their links there are followed. A second member (listed, or a user whose primary group it is), a group not named
// as the user, a shared group, or the folder of another user make the links refused, saying who else may write.
TEST( FileReplacementTest, AFolderOfTheUsersOwnGroupIsTheirsAloneWhileTheGroupHoldsNobodyElse )
{
   if ( ::geteuid() != 0 )
      GTEST_SKIP() << "the lists of users and groups are replaced for the user saving, with root's rights";
   const uid_t astro = AstroFolder::astro, other = 4322;
   const gid_t own = 4321, team = 4323;
   const std::string users = Users, groups = Groups;
   struct Case
   {
      const char* what;
      std::string passwd, group;
      uid_t owner;
      gid_t folderGroup;
      const char* others; // null: followed
   } cases[] = {
       { "the user's own group", users, groups, astro, own, nullptr },
       { "listing the user", users, "astro:x:4321:astro\nother:x:4322:\n", astro, own, nullptr },
       { "listing another member", users, "astro:x:4321:other\nother:x:4322:\n", astro, own, "members of group astro" },
       { "another user's primary group", users + "second:x:4324:4321::/:/bin/sh\n", groups, astro, own,
         "members of group astro" },
       { "named otherwise", users, "stars:x:4321:\nother:x:4322:\n", astro, own, "members of group stars" },
       { "a shared group", users, groups, astro, team, "members of group lfteam" },
       { "another user's folder", users, groups, other, own, "user other (its owner) and members of group astro" },
   };
   for ( const Case& c : cases )
   {
      SCOPED_TRACE( c.what );
      test::TempDir dir;
      ASSERT_EQ( ::chmod( dir.Path().c_str(), 0755 ), 0 );
      const AstroFolder folder( dir, "Pictures", c.owner, c.folderGroup, 0775 );
      if ( !folder.JudgedAsAstro( c.passwd, c.group, c.others ) )
         GTEST_SKIP() << "the system refuses a mount name space";
   }
}

// An access list that lets another user or group write a folder of the user's own group makes it theirs too, up to
// the list's mask; the user named in it, or the folder's group given no write by it, is nobody else.
TEST( FileReplacementTest, AnAccessListLettingOthersWriteAFolderMakesTheirLinksRefused )
{
   if ( ::geteuid() != 0 )
      GTEST_SKIP() << "the lists of users and groups are replaced for the user saving, with root's rights";
   const uid_t astro = AstroFolder::astro;
   const gid_t own = 4321, team = 4323;
   struct Case
   {
      const char* what;
      gid_t folderGroup;
      std::string list;
      const char* others; // null: followed
   } cases[] = {
       { "another user may write", own,
         AccessList(
             { { 1, 7, Unnamed }, { 2, 7, 4322 }, { 4, 7, Unnamed }, { 0x10, 7, Unnamed }, { 0x20, 5, Unnamed } } ),
         "user other (by an access list)" },
       { "another group may write", own,
         AccessList(
             { { 1, 7, Unnamed }, { 4, 5, Unnamed }, { 8, 7, team }, { 0x10, 7, Unnamed }, { 0x20, 5, Unnamed } } ),
         "members of group lfteam (by an access list)" },
       { "another user's write masked", own,
         AccessList(
             { { 1, 7, Unnamed }, { 2, 7, 4322 }, { 4, 7, Unnamed }, { 0x10, 5, Unnamed }, { 0x20, 5, Unnamed } } ),
         nullptr },
       { "the user named", own,
         AccessList(
             { { 1, 7, Unnamed }, { 2, 7, astro }, { 4, 7, Unnamed }, { 0x10, 7, Unnamed }, { 0x20, 5, Unnamed } } ),
         nullptr },
       { "a shared group given no write", team,
         AccessList(
             { { 1, 7, Unnamed }, { 2, 7, astro }, { 4, 5, Unnamed }, { 0x10, 7, Unnamed }, { 0x20, 5, Unnamed } } ),
         nullptr },
   };
   for ( const Case& c : cases )
   {
      SCOPED_TRACE( c.what );
      test::TempDir dir;
      ASSERT_EQ( ::chmod( dir.Path().c_str(), 0755 ), 0 );
      if ( !KeepsAccessLists( dir.Path() ) )
         GTEST_SKIP() << "the file system of the temporary folders keeps no access lists";
      const AstroFolder folder( dir, "Pictures", astro, c.folderGroup, 0775 );
      ASSERT_EQ( ::setxattr( folder.folder.c_str(), "system.posix_acl_access", c.list.data(), c.list.size(), 0 ), 0 );
      if ( !folder.JudgedAsAstro( Users, Groups, c.others ) )
         GTEST_SKIP() << "the system refuses a mount name space";
   }
}

// ramfs keeps the owners it shows, as tmpfs does: the user's own link in a folder of theirs there is followed, at the
// name saved and in its path.
TEST( FileReplacementTest, OnRamfsTheUsersOwnLinksInTheirOwnFolderAreFollowed )
{
   if ( ::geteuid() != 0 )
      GTEST_SKIP() << "a ramfs is mounted with root's rights";
   test::TempDir dir;
   const std::string mount = dir.File( "ram" ), folder = mount + "/d", data = folder + "/astro-data";
   fs::create_directory( mount );
   const std::optional<bool> saved =
       InMountNameSpace( [&] { return ::mount( "ramfs", mount.c_str(), "ramfs", 0, nullptr ) == 0; },
                         [&]
                         {
                            fs::create_directories( data );
                            ::chmod( folder.c_str(), 0700 );
                            fs::create_symlink( data, folder + "/astro" );
                            fs::create_symlink( data + "/m31.tif", folder + "/latest.tif" );
                            WriteBytes( data + "/m31.tif", "former" );
                            Replace( FileReplacement::ResolvedTarget( folder + "/astro/a.tif" ), "new" );
                            Replace( FileReplacement::ResolvedTarget( folder + "/latest.tif" ), "new" );
                            return ReadBytes( data + "/a.tif" ) == "new" && ReadBytes( data + "/m31.tif" ) == "new" &&
                                   fs::is_symlink( folder + "/latest.tif" );
                         } );
   if ( !saved )
      GTEST_SKIP() << "the system refuses the mount";
   EXPECT_TRUE( *saved );
}

// A save keeps the former file's access list, as an editor's does: the users it names keep what it gave them, and
// nobody gets more (its mask does not go to the file's group). The entry of a group the new file could not get gives
// nothing; a list the new file would take from its folder's default, where the former file had none, goes.
TEST( FileReplacementTest, TheNewFileKeepsTheFormerFilesAccessList )
{
   if ( ::geteuid() != 0 )
      GTEST_SKIP() << "files of another group and another user are made with root's rights";
   const uid_t nobody = 65534;
   const gid_t staff = 50;
   const std::string nobodyMay = AccessList(
       { { 1, 6, Unnamed }, { 2, 6, nobody }, { 4, 0, Unnamed }, { 0x10, 6, Unnamed }, { 0x20, 0, Unnamed } } );
   struct Case
   {
      const char* what;
      uid_t owner; // of the former file, who saves: root or nobody
      gid_t group;
      std::string list, folderDefault; // of the former file, of its folder
      mode_t rights;                   // of the former file where it has no list
      std::string kept;                // the new file's list
      mode_t newRights;
      bool nobodyReads;
   } cases[] = {
       { "a user named", 0, 0, nobodyMay, "", 0, nobodyMay, 0660, true },
       { "none, in a folder with a default", 0, 0, "", nobodyMay, 0640, "", 0640, false },
       { "of a group the user may not give", nobody, staff,
         AccessList(
             { { 1, 6, Unnamed }, { 2, 4, 4242 }, { 4, 6, Unnamed }, { 0x10, 6, Unnamed }, { 0x20, 0, Unnamed } } ),
         "", 0,
         AccessList(
             { { 1, 6, Unnamed }, { 2, 4, 4242 }, { 4, 0, Unnamed }, { 0x10, 6, Unnamed }, { 0x20, 0, Unnamed } } ),
         0660, true },
   };
   for ( const Case& c : cases )
   {
      SCOPED_TRACE( c.what );
      const Folder folder;
      if ( !KeepsAccessLists( folder.dir.Path() ) )
         GTEST_SKIP() << "the file system of the temporary folders keeps no access lists";
      ASSERT_EQ( ::chmod( folder.dir.Path().c_str(), 0777 ), 0 );
      ASSERT_EQ( ::chown( folder.target.c_str(), c.owner, c.group ), 0 );
      ASSERT_EQ( ::chmod( folder.target.c_str(), c.rights ), 0 );
      for ( const auto& [path, name, list] :
            { std::tuple{ folder.target, "system.posix_acl_access", c.list },
              std::tuple{ folder.dir.Path().string(), "system.posix_acl_default", c.folderDefault } } )
         ASSERT_TRUE( list.empty() || ::setxattr( path.c_str(), name, list.data(), list.size(), 0 ) == 0 ) << name;
      const auto save = [&]
      {
         Replace( folder.target, "new" );
         return true;
      };
      EXPECT_TRUE( c.owner == 0 ? save() : AsAnotherUser( save ) );
      EXPECT_EQ( ReadBytes( folder.target ), "new" );
      EXPECT_EQ( AccessListOf( folder.target ), c.kept );
      EXPECT_EQ( ModeOf( folder.target ), c.newRights );
      if ( c.owner == 0 )
      {
         EXPECT_EQ( AsAnotherUser( [&] { return ReadBytes( folder.target ) == "new"; } ), c.nobodyReads );
      }
   }
}

// A file system that shows every entry as another user's and open to all (a network share mapped to one owner, a
// memory card): the folder made for the temporary file would keep nobody out, so it goes at once and the file is
// written beside the target. Saves, new and over a file, succeed and leave nothing behind, whoever the entries show
// as; the rights shown are not given to the file saved, which keeps those of a new file.
TEST( FileReplacementTest, OnAFileSystemShowingEveryEntryAsAnotherUsersSavesSucceedAndLeaveNothing )
{
   if ( !CanBindMount() )
      GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
   struct Case
   {
      const char* shownAs; // the owner every entry shows as
      const char* group;
      bool asRoot;   // who saves: root, or `nobody`
      mode_t rights; // of the file saved in the folder mounted; 0: those of a new file
   } cases[] = {
       { "nobody", "nogroup", true, 0 },
       // The former file shows as the user's, with rights that are not its own: the new one gets those of a new file.
       { "root", "root", true, 0 },
       { "root", "root", false, 0 },
   };
   for ( const Case& c : cases )
   {
      SCOPED_TRACE( std::string( "shown as " ) + c.shownAs );
      test::TempDir dir;
      ASSERT_EQ( ::chmod( dir.Path().c_str(), 0755 ), 0 );
      const std::string source = dir.File( "source" ), mount = dir.File( "mount" );
      fs::create_directories( source );
      fs::create_directories( mount );
      ::chmod( source.c_str(), 0777 );
      const BindMount bound( source, mount, c.shownAs, c.group );
      if ( !bound.mounted )
         GTEST_SKIP() << "the system refuses the mount";
      const std::string target = mount + "/image.fits";
      const auto saves = [&]
      {
         for ( const mode_t former : { 0640, 0666 } )
         {
            Replace( target, "first" );
            ::chmod( ( source + "/image.fits" ).c_str(), former );
            Replace( target, "second" );
         }
         return true;
      };
      EXPECT_TRUE( c.asRoot ? saves() : AsAnotherUser( saves ) );
      EXPECT_EQ( ReadBytes( target ), "second" );
      EXPECT_EQ( ModeOf( source + "/image.fits" ), c.rights ? c.rights : DefaultMode() );
      std::vector<std::string> left;
      for ( const auto& e : fs::directory_iterator( source ) )
         left.push_back( e.path().filename().string() );
      EXPECT_EQ( left, std::vector<std::string>{ "image.fits" } );
   }
}

// A private folder that the replacement made but could not find at its name in time is removed when its name holds it
// again: at once, or at the next start. One the user may not open (made without the right to read it, by the umask)
// is removed at once, and the file is written beside the target.
TEST( FileReplacementTest, APrivateFolderGivenUpOnIsRemovedWhereItsNameHoldsIt )
{
   const test::TempDir records;
   FileReplacement::SetRecordFolder( records.File( "records" ) );
   const std::vector<std::string> untouched{ "a.tif", "elsewhere" };
   {
      // Opened to others meanwhile: not used, and found at its name when given up.
      const Folder folder;
      FileReplacement::SetFolderHook( []( const std::string& made ) { ::chmod( made.c_str(), 0755 ); } );
      EXPECT_THROW( FileReplacement r( folder.target ), FileReplacement::FolderTaken );
      EXPECT_EQ( Names( folder.dir ), untouched );
   }
   {
      // Renamed away and a file put at its name: back at its name only after the replacement gave up.
      const Folder folder;
      std::vector<std::string> taken;
      FileReplacement::SetFolderHook(
          [&]( const std::string& made )
          {
             fs::rename( made, made + ".away" );
             WriteBytes( made, "theirs" );
             taken.push_back( made );
          } );
      EXPECT_THROW( FileReplacement r( folder.target ), FileReplacement::FolderTaken );
      for ( const std::string& made : taken )
      {
         fs::remove( made );
         fs::rename( made + ".away", made );
      }
      FileReplacement::RemoveRecordedLeftovers();
      EXPECT_EQ( Names( folder.dir ), untouched );
      EXPECT_TRUE( fs::is_empty( records.File( "records" ) ) );
   }
   FileReplacement::SetFolderHook( nullptr );
   FileReplacement::SetRecordFolder( std::string() );

   if ( ::geteuid() != 0 )
      return; // root may open any folder: the other user saves there
   const Folder folder;
   ASSERT_EQ( ::chmod( folder.dir.Path().c_str(), 0777 ), 0 );
   EXPECT_TRUE( AsAnotherUser(
       [&]
       {
          ::umask( 0477 );
          Replace( folder.target, "new" );
          return true;
       } ) );
   EXPECT_EQ( ReadBytes( folder.target ), "new" );
   EXPECT_EQ( Names( folder.dir ), untouched );
}
