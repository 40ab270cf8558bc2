/*
 * Gives tests a scratch folder, a way to run a step without root's rights, and the merged output
 * of a shell command. TempDir makes a uniquely named folder with mkdtemp and removes it
 * recursively when destroyed. AsOrdinaryUser runs the step directly unless the process is root; as
 * root it forks, the child drops to user and group 65534 and writes the step's string into a pipe,
 * and the parent reads it back and checks how the child ended. CommandOutput reads standard output
 * and standard error together through popen.
 */
#include "TestDirs.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test
{

TempDir::TempDir()
{
   // mkdtemp replaces the trailing six X's in place, so the pattern must be a writable buffer of
   // the full path.
   std::string pattern = ( std::filesystem::temp_directory_path() / "lf-test-XXXXXX" ).string();
   if ( ::mkdtemp( pattern.data() ) == nullptr )
      throw std::runtime_error( "cannot create a temporary test folder" );
   path = pattern;
}

TempDir::~TempDir()
{
   // The error_code overload keeps a failed removal from throwing out of the destructor.
   std::error_code ec;
   std::filesystem::remove_all( path, ec );
}

std::string AsOrdinaryUser( const std::function<std::string()>& step )
{
   // Without root, the system's rights already bind this process, so no fork is needed.
   if ( ::geteuid() != 0 )
      return step();
   int told[2];
   if ( ::pipe( told ) != 0 )
      return "(no pipe to the child)";
   const pid_t child = ::fork();
   if ( child == 0 )
   {
      ::close( told[0] );
      // Supplementary groups are dropped first and the gid is set before the uid, because once the
      // uid is 65534 the process may change neither. Exit code 100 marks this failure.
      if ( ::setgroups( 0, nullptr ) != 0 || ::setgid( 65534 ) != 0 || ::setuid( 65534 ) != 0 )
         ::_exit( 100 );
      std::string result;
      try
      {
         result = step();
      }
      catch ( ... )
      {
         ::_exit( 102 ); // never back into the test, which the parent runs on
      }
      // write may take fewer bytes than asked, so this loops until the whole string is sent. Exit
      // code 101 marks a failed write.
      for ( size_t done = 0; done < result.size(); )
      {
         const ssize_t n = ::write( told[1], result.data() + done, result.size() - done );
         if ( n <= 0 )
            ::_exit( 101 );
         done += size_t( n );
      }
      ::_exit( 0 );
   }
   ::close( told[1] );
   std::string result;
   char buffer[4096];
   // End of file comes only once every write end is closed; the parent has closed its own copy, so
   // this waits for the child to exit. If fork failed, no writer exists and the read ends at once.
   for ( ssize_t n; ( n = ::read( told[0], buffer, sizeof( buffer ) ) ) > 0; )
      result.append( buffer, size_t( n ) );
   ::close( told[0] );
   int status = 0;
   if ( child < 0 || ::waitpid( child, &status, 0 ) != child )
      return "(no child)";
   // The number shown is the raw wait status, not the exit code, so exit code 100 does not appear
   // as 100.
   if ( !WIFEXITED( status ) || WEXITSTATUS( status ) != 0 )
      return "(the child ended with status " + std::to_string( status ) + ")";
   return result;
}

std::string CommandOutput( const std::string& command )
{
   std::string out;
   // " 2>&1" merges standard error into the captured text. If popen fails, the result is empty.
   if ( FILE* p = ::popen( ( command + " 2>&1" ).c_str(), "r" ) )
   {
      char buffer[4096];
      size_t n;
      while ( ( n = std::fread( buffer, 1, sizeof( buffer ), p ) ) > 0 )
         out.append( buffer, n );
      ::pclose( p );
   }
   return out;
}

} // namespace test
