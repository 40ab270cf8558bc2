#include "windows/main/SingleInstanceLock.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The host's name as it may stand in a file name.
QString HostNameForFile()
{
   char name[256] = {};
   if ( ::gethostname( name, sizeof name - 1 ) != 0 || name[0] == 0 )
      return "localhost";
   QString host;
   for ( const char* c = name; *c != 0; ++c )
   {
      const bool kept = ( *c >= 'a' && *c <= 'z' ) || ( *c >= 'A' && *c <= 'Z' ) || ( *c >= '0' && *c <= '9' ) ||
                        *c == '.' || *c == '-' || *c == '_';
      host += kept ? QChar( *c ) : QChar( '_' );
   }
   return host;
}

// The folder opened for looking into it, a symbolic link at its end not followed; -1 when it cannot be.
int OpenFolder( const QString& folder )
{
   return ::open( QFile::encodeName( folder ).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC );
}

bool IsPrivateFolderDescriptor( int fd )
{
   struct stat st;
   return ::fstat( fd, &st ) == 0 && S_ISDIR( st.st_mode ) && st.st_uid == ::geteuid() && ( st.st_mode & 077 ) == 0;
}

// Closes a descriptor on every way out of a scope.
struct DescriptorCloser
{
   int fd;
   ~DescriptorCloser()
   {
      if ( fd >= 0 )
         ::close( fd );
   }
};

} // namespace

SingleInstanceLock::SingleInstanceLock( const QString& folder )
    : directory( folder.isEmpty() ? DefaultDirectory() : folder )
{
   if ( !directory.isEmpty() )
      filePath = directory + '/' + FileName();
}

SingleInstanceLock::~SingleInstanceLock()
{
   Unlock();
}

SingleInstanceLock::Result SingleInstanceLock::TryLock()
{
   if ( IsLocked() )
      return Result::Acquired;
   if ( directory.isEmpty() )
      return Result::Unavailable;
   const DescriptorCloser folder{ OpenFolder( directory ) };
   if ( folder.fd < 0 || !IsPrivateFolderDescriptor( folder.fd ) )
      return Result::Unavailable;
   DescriptorCloser file{ ::openat( folder.fd, QFile::encodeName( FileName() ).constData(),
                                    O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600 ) };
   if ( file.fd < 0 )
      return Result::Unavailable;
   // Only the user's own copies keep the user out.
   struct stat st;
   if ( ::fstat( file.fd, &st ) != 0 || !S_ISREG( st.st_mode ) || st.st_uid != ::geteuid() )
      return Result::Unavailable;
   if ( ::flock( file.fd, LOCK_EX | LOCK_NB ) != 0 )
      return errno == EWOULDBLOCK ? Result::HeldByAnother : Result::Unavailable;
   descriptor = file.fd;
   file.fd = -1;
   return Result::Acquired;
}

void SingleInstanceLock::Unlock()
{
   // The file stays: removing it could let a copy that opened it just before lock a file no later copy sees.
   if ( IsLocked() )
      ::close( descriptor );
   descriptor = -1;
}

QString SingleInstanceLock::FileName()
{
   return QString( Name ) + '-' + HostNameForFile() + ".lock";
}

bool SingleInstanceLock::IsPrivateFolder( const QString& folder )
{
   const DescriptorCloser fd{ folder.isEmpty() ? -1 : OpenFolder( folder ) };
   return fd.fd >= 0 && IsPrivateFolderDescriptor( fd.fd );
}

QString SingleInstanceLock::DefaultDirectory()
{
   const QString base = QStandardPaths::writableLocation( QStandardPaths::GenericConfigLocation );
   if ( base.isEmpty() || !QDir().mkpath( base ) )
      return QString();
   const QString folder = base + '/' + Name;
   // An existing folder is taken as it is, never opened up or repaired: it must already be private.
   ::mkdir( QFile::encodeName( folder ).constData(), 0700 );
   return IsPrivateFolder( folder ) ? folder : QString();
}
