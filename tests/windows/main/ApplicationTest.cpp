#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QSysInfo>

#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestDirs.h"
#include "TestSupport.h"
#include "classlib/Image.h"
#include "formats/FITS.h"
#include "platform/Registry.h"
#include "process/Preferences.h"
#include "windows/main/Application.h"
#include "windows/main/MainWindow.h"
#include "windows/main/SingleInstanceLock.h"

namespace
{

const QString PreferencesKey = "\\Software\\Corvanta\\Lumenforge\\1.0\\Preferences";

class ApplicationTest : public test::ScriptedUiTest
{
protected:
   void SetUp() override
   {
      test::ScriptedUiTest::SetUp();
      saved = CurrentPreferences;
      options.lockDirectory = QString::fromStdString( dir.Path().string() );
      // A stored preference that a start-up reaching the load would take in.
      platform::Registry registry;
      ASSERT_TRUE( registry.OpenKey( PreferencesKey + "\\Identifiers", true ) );
      registry.WriteString( "ImagePrefix", "Stored" );
      registry.CloseKey();
   }

   void TearDown() override
   {
      CurrentPreferences = saved;
      platform::Registry().DeleteKey( PreferencesKey );
      test::ScriptedUiTest::TearDown();
   }

   int Run() { return RunApplication( *qApp, options ); }

   void ExpectRefusal( const QString& text )
   {
      prompter.Expect( { text, {}, QString( "Lumenforge 1.0" ), platform::Icon::Error, platform::Answer::Ok } );
   }

   test::TempDir dir;
   StartUpOptions options;
   GlobalPreferences saved;
};

} // namespace

// Said in a box and on standard error; on a display nobody sees (make run's virtual one), only on standard error.
TEST_F( ApplicationTest, ASecondInstanceIsRefusedBeforeAnythingElse )
{
   const QString text = "There is another instance of Lumenforge running - multiple instances not allowed.";
   SingleInstanceLock first( options.lockDirectory );
   ASSERT_EQ( SingleInstanceLock::Result::Acquired, first.TryLock() );

   for ( bool visible : { true, false } )
   {
      SCOPED_TRACE( visible ? "visible display" : "display nobody sees" );
      options.displayVisible = visible;
      if ( visible )
         ExpectRefusal( text );
      testing::internal::CaptureStderr();
      EXPECT_EQ( 1, Run() );
      EXPECT_EQ( testing::internal::GetCapturedStderr(), text.toStdString() + "\n" );
      EXPECT_EQ( nullptr, MainWindow );
      EXPECT_EQ( "Image", CurrentPreferences.identifiers.imagePrefix ); // the preferences were not read
      EXPECT_TRUE( first.IsLocked() );                                  // the first copy is not disturbed
   }
}

TEST( StartUpOptionsTest, OnlyARealDisplayIsOneSomebodySees )
{
   struct Case
   {
      const char* platform;
      const char* virtualDisplay;
      bool visible;
   };
   const Case cases[] = {
      { "xcb", "", true },   { "wayland", "", true },    { "xcb", "0", true },
      { "xcb", "1", false }, { "offscreen", "", false }, { "minimal", "", false },
   };
   for ( const Case& c : cases )
      EXPECT_EQ( StartUpOptions::DisplayVisible( c.platform, c.virtualDisplay ), c.visible )
          << c.platform << " LF_VIRTUAL_DISPLAY=" << c.virtualDisplay;
   // The tests themselves run offscreen.
   EXPECT_FALSE( StartUpOptions::FromEnvironment().displayVisible );
}

TEST_F( ApplicationTest, DesktopsSmallerThan1024x768AreRefusedAndTheLockReleased )
{
   for ( QSize size : { QSize( 1023, 768 ), QSize( 1024, 767 ), QSize( 800, 800 ), QSize( 0, 0 ) } )
   {
      SCOPED_TRACE( QString( "%1x%2" ).arg( size.width() ).arg( size.height() ).toStdString() );
      options.desktopSize = size;
      ExpectRefusal( "Lumenforge requires a minimum desktop size of 1024x768 pixels" );
      EXPECT_EQ( 1, Run() );
      EXPECT_EQ( nullptr, MainWindow );
      EXPECT_EQ( "Image", CurrentPreferences.identifiers.imagePrefix );
      SingleInstanceLock next( options.lockDirectory );
      EXPECT_EQ( SingleInstanceLock::Result::Acquired, next.TryLock() );
   }
   EXPECT_FALSE( DesktopLargeEnough( QSize( 1280, 767 ) ) );
   EXPECT_TRUE( DesktopLargeEnough( QSize( 1024, 768 ) ) );
}

TEST_F( ApplicationTest, AFullRunLoadsShowsTheMainWindowAndSavesAtExit )
{
   options.desktopSize = QSize( 1024, 768 ); // exactly the minimum passes
   options.screenshotPath = QString::fromStdString( dir.File( "shot.png" ) );
   // A swap folder that a run which ended abnormally left in the temporary folder (no process has the largest id).
   int pidMax = 0;
   std::ifstream( "/proc/sys/kernel/pid_max" ) >> pidMax;
   test::TempDir temporary;
   const std::filesystem::path abandoned = temporary.Path() / ( "lumenforge-" + std::to_string( pidMax ) + "-aBc123" );
   std::filesystem::create_directory( abandoned );
   const QByteArray savedTemporary = qgetenv( "TMPDIR" );
   qputenv( "TMPDIR", QByteArray::fromStdString( temporary.Path().string() ) );
   EXPECT_EQ( 0, Run() );
   if ( savedTemporary.isNull() )
      qunsetenv( "TMPDIR" );
   else
      qputenv( "TMPDIR", savedTemporary );
   EXPECT_FALSE( std::filesystem::exists( abandoned ) ); // removed at start-up

   EXPECT_EQ( "Stored", CurrentPreferences.identifiers.imagePrefix ); // loaded at start-up
   EXPECT_EQ( nullptr, MainWindow );                                  // gone with the run
   QImage shot( options.screenshotPath );
   ASSERT_FALSE( shot.isNull() );
   EXPECT_GE( shot.width(), 1024 );

   // Saved at exit: every value is in the store now, not only the one put there before.
   platform::Registry registry;
   ASSERT_TRUE( registry.OpenKey( PreferencesKey + "\\Identifiers", false ) );
   EXPECT_EQ( "Preview", registry.ReadString( "PreviewPrefix" ) );
   EXPECT_EQ( "Stored", registry.ReadString( "ImagePrefix" ) );

   // The lock is free again for the next start.
   SingleInstanceLock next( options.lockDirectory );
   EXPECT_EQ( SingleInstanceLock::Result::Acquired, next.TryLock() );
}

// The system lets go of the lock of a copy killed outright, and the next copy gets it.
TEST( SingleInstanceLockTest, TheLockOfAKilledCopyIsFreeForTheNext )
{
   test::TempDir dir;
   const QString folder = QString::fromStdString( dir.Path().string() );
   int ready[2];
   ASSERT_EQ( 0, ::pipe( ready ) );
   const pid_t child = ::fork();
   ASSERT_GE( child, 0 );
   if ( child == 0 )
   {
      SingleInstanceLock held( folder );
      const char answer = held.TryLock() == SingleInstanceLock::Result::Acquired ? 'y' : 'n';
      if ( ::write( ready[1], &answer, 1 ) != 1 )
         ::_exit( 1 );
      for ( ;; )
         ::pause();
   }
   ::close( ready[1] );
   char answer = 0;
   EXPECT_EQ( 1, ::read( ready[0], &answer, 1 ) );
   ::close( ready[0] );
   EXPECT_EQ( 'y', answer );

   SingleInstanceLock next( folder );
   EXPECT_EQ( SingleInstanceLock::Result::HeldByAnother, next.TryLock() );
   ::kill( child, SIGKILL );
   ASSERT_EQ( child, ::waitpid( child, nullptr, 0 ) );
   EXPECT_EQ( SingleInstanceLock::Result::Acquired, next.TryLock() );
   SingleInstanceLock third( folder );
   EXPECT_EQ( SingleInstanceLock::Result::HeldByAnother, third.TryLock() );
   next.Unlock();
   EXPECT_EQ( SingleInstanceLock::Result::Acquired, third.TryLock() );
}

// Another user's lock is never taken for one of this user's copies (which would keep the user out), nor taken over:
// a lock file of another user's in the user's folder, or a folder of another user's, leaves the copy unguarded.
TEST( SingleInstanceLockTest, AnotherUsersLockIsNeverTakenAsOurs )
{
   const passwd* nobody = ::getpwnam( "nobody" );
   if ( ::geteuid() != 0 || nobody == nullptr )
      GTEST_SKIP() << "giving files to another user takes root and a user nobody";
   for ( const bool folderOfTheirs : { false, true } )
   {
      SCOPED_TRACE( folderOfTheirs ? "a folder of another user's" : "a lock file of another user's" );
      test::TempDir dir;
      const QString folder = QString::fromStdString( dir.Path().string() );
      SingleInstanceLock lock( folder );
      // That user's copy, holding its lock.
      const QByteArray file = QFile::encodeName( lock.FilePath() );
      const int theirs = ::open( file.constData(), O_RDWR | O_CREAT, 0600 );
      ASSERT_GE( theirs, 0 );
      ASSERT_EQ( 0, ::flock( theirs, LOCK_EX ) );
      ASSERT_EQ( 0, ::chown( file.constData(), nobody->pw_uid, nobody->pw_gid ) );
      if ( folderOfTheirs )
      {
         ASSERT_EQ( 0, ::chown( QFile::encodeName( folder ).constData(), nobody->pw_uid, nobody->pw_gid ) );
      }

      EXPECT_EQ( SingleInstanceLock::Result::Unavailable, lock.TryLock() );
      EXPECT_FALSE( lock.IsLocked() );
      ::close( theirs );
      // Unheld, it is not taken over either.
      EXPECT_EQ( SingleInstanceLock::Result::Unavailable, lock.TryLock() );
      struct stat st;
      ASSERT_EQ( 0, ::stat( file.constData(), &st ) );
      EXPECT_EQ( st.st_uid, nobody->pw_uid );
   }
}

TEST( SingleInstanceLockTest, AnUnusableFolderLetsTheProgramRunUnguarded )
{
   SingleInstanceLock lock( "/nonexistent/folder/for/locks" );
   EXPECT_EQ( SingleInstanceLock::Result::Unavailable, lock.TryLock() );
}

// One lock per user and host, in the program's private folder under the configuration folder, whatever the session
// says: a start without a runtime folder, or with another session's, meets the same lock. A folder of that name that
// is not private is not used; nor is a folder others may write, so a lock planted there stops nobody.
TEST( SingleInstanceLockTest, TheLockIsOnePerUserAndHostWhateverTheSession )
{
   test::TempDir dir;
   const std::filesystem::path root = dir.Path();
   const QString configLock = QString::fromStdString( ( root / "config" / SingleInstanceLock::Name ).string() );
   for ( const char* runtime : { "run1", "run2", "open" } )
      std::filesystem::create_directory( root / runtime );
   std::filesystem::permissions( root / "run1", std::filesystem::perms::owner_all );
   std::filesystem::permissions( root / "run2", std::filesystem::perms::owner_all );
   std::filesystem::permissions( root / "open", std::filesystem::perms::all );
   struct Variable
   {
      const char* name;
      QByteArray saved;
      bool wasSet;
   } variables[] = {
       { "XDG_RUNTIME_DIR", qgetenv( "XDG_RUNTIME_DIR" ), qEnvironmentVariableIsSet( "XDG_RUNTIME_DIR" ) },
       { "XDG_CONFIG_HOME", qgetenv( "XDG_CONFIG_HOME" ), qEnvironmentVariableIsSet( "XDG_CONFIG_HOME" ) } };
   qputenv( "XDG_CONFIG_HOME", QByteArray::fromStdString( ( root / "config" ).string() ) );

   // Each of these environments gives the same folder and file.
   auto setRuntime = [&root]( const char* runtime )
   {
      if ( *runtime != 0 )
         qputenv( "XDG_RUNTIME_DIR", QByteArray::fromStdString( ( root / runtime ).string() ) );
      else
         qunsetenv( "XDG_RUNTIME_DIR" );
   };
   const char* runtimes[] = { "run1", "run2", "open", "" };
   const QString expectedFile = configLock + '/' + SingleInstanceLock::Name + '-' + QSysInfo::machineHostName() + ".lock";
   SingleInstanceLock first;
   EXPECT_EQ( SingleInstanceLock::Result::Acquired, first.TryLock() );
   EXPECT_EQ( std::filesystem::status( configLock.toStdString() ).permissions(), std::filesystem::perms::owner_all );
   for ( const char* runtime : runtimes )
   {
      SCOPED_TRACE( runtime );
      setRuntime( runtime );
      EXPECT_EQ( SingleInstanceLock::DefaultDirectory().toStdString(), configLock.toStdString() );
      SingleInstanceLock second;
      EXPECT_EQ( second.FilePath().toStdString(), expectedFile.toStdString() );
      EXPECT_EQ( SingleInstanceLock::Result::HeldByAnother, second.TryLock() );
   }
   // Another host's lock in a home folder shared between machines keeps nobody here out.
   first.Unlock();
   {
      const QString otherHost = configLock + '/' + SingleInstanceLock::Name + "-elsewhere.lock";
      const int held = ::open( QFile::encodeName( otherHost ).constData(), O_RDWR | O_CREAT, 0600 );
      EXPECT_EQ( 0, ::flock( held, LOCK_EX ) );
      EXPECT_EQ( SingleInstanceLock::Result::Acquired, SingleInstanceLock().TryLock() );
      ::close( held );
   }

   // A folder of that name that is not private is left as it is and not used.
   std::filesystem::permissions( configLock.toStdString(),
                                 std::filesystem::perms::group_read | std::filesystem::perms::group_exec,
                                 std::filesystem::perm_options::add );
   EXPECT_EQ( SingleInstanceLock::DefaultDirectory().toStdString(), "" );
   EXPECT_EQ( SingleInstanceLock::Result::Unavailable, SingleInstanceLock().TryLock() );

   for ( const Variable& v : variables )
      if ( v.wasSet )
         qputenv( v.name, v.saved );
      else
         qunsetenv( v.name );

   // A lock planted in a folder open to others, and held, stops nobody; the copy runs unguarded. So do /tmp and a
   // folder that is no folder.
   SingleInstanceLock open( QString::fromStdString( ( root / "open" ).string() ) );
   {
      const int planted = ::open( QFile::encodeName( open.FilePath() ).constData(), O_RDWR | O_CREAT, 0666 );
      ASSERT_GE( planted, 0 );
      ASSERT_EQ( 0, ::flock( planted, LOCK_EX ) );
      EXPECT_EQ( SingleInstanceLock::Result::Unavailable, open.TryLock() );
      EXPECT_FALSE( open.IsLocked() );
      ::close( planted );
   }
   for ( const char* folder : { "/tmp", "/nonexistent/folder" } )
      EXPECT_EQ( SingleInstanceLock::Result::Unavailable, SingleInstanceLock( folder ).TryLock() ) << folder;
}

// Under a limit on the size of the files it writes (set by a shell or the system's limits), the program started as
// main starts it runs on when a save passes the limit: the save fails as on a full disk, names the file and says why,
// and leaves nothing beside it. The program's start is made in a child, whose end the test reads.
TEST( ProgramStartTest, ASavePastTheFileSizeLimitFailsAndTheProgramRunsOn )
{
   test::TempDir dir;
   const std::string path = dir.File( "new.fits" );
   const qor::Image image( 64, 64 );
   const pid_t child = ::fork();
   ASSERT_GE( child, 0 );
   if ( child == 0 )
   {
      PrepareProcess();
      struct rlimit limit = {};
      ::getrlimit( RLIMIT_FSIZE, &limit );
      limit.rlim_cur = 2048;
      ::setrlimit( RLIMIT_FSIZE, &limit );
      int wrong = 1; // no exception
      try
      {
         WriteFITS( image, path, nullptr, nullptr, nullptr );
      }
      catch ( const FITSException& x )
      {
         const std::string message = x.Message();
         wrong = message.find( path ) == std::string::npos || message.find( "File too large" ) == std::string::npos
                     ? 2
                     : 0;
      }
      if ( wrong == 0 && !std::filesystem::is_empty( dir.Path() ) )
         wrong = 3;
      ::_exit( wrong );
   }
   int status = 0;
   ASSERT_EQ( child, ::waitpid( child, &status, 0 ) );
   ASSERT_FALSE( WIFSIGNALED( status ) ) << "ended by signal " << WTERMSIG( status );
   ASSERT_TRUE( WIFEXITED( status ) );
   EXPECT_EQ( 0, WEXITSTATUS( status ) )
       << "1: the save did not fail; 2: its message names not the file and the reason; 3: something was left";
}
