#include "windows/main/SingleInstanceLock.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The program's own private folder under `base` (made when missing); empty when it cannot be made or what is there
// is not private.
QString PrivateFolderUnder( const QString& base )
{
   if ( base.isEmpty() || !QDir().mkpath( base ) )
      return QString();
   const QString folder = base + '/' + SingleInstanceLock::Name;
   // An existing folder is taken as it is, never opened up or repaired: it must already be private.
   ::mkdir( QFile::encodeName( folder ).constData(), 0700 );
   return SingleInstanceLock::IsPrivateFolder( folder ) ? folder : QString();
}

} // namespace

SingleInstanceLock::SingleInstanceLock( const QString& folder )
    : directory( folder.isEmpty() ? DefaultDirectory() : folder )
{
   if ( directory.isEmpty() )
      return;
   filePath = directory + '/' + Name + ".lock";
   lock = std::make_unique<QLockFile>( filePath );
   // Staleness by age would let a second copy in after the first had run for a while; a lock is stale only when
   // the process that wrote it is gone (QLockFile checks that on its own).
   lock->setStaleLockTime( 0 );
}

SingleInstanceLock::~SingleInstanceLock() = default;

SingleInstanceLock::Result SingleInstanceLock::TryLock()
{
   if ( lock == nullptr || !IsPrivateFolder( directory ) )
      return Result::Unavailable;
   if ( lock->isLocked() || lock->tryLock( 0 ) )
      return Result::Acquired;
   if ( lock->error() != QLockFile::LockFailedError )
      return Result::Unavailable;
   // Only the user's own copies keep the user out.
   struct stat st;
   if ( ::stat( QFile::encodeName( filePath ).constData(), &st ) == 0 && st.st_uid != ::getuid() )
      return Result::Unavailable;
   return Result::HeldByAnother;
}

void SingleInstanceLock::Unlock()
{
   if ( IsLocked() )
      lock->unlock();
}

bool SingleInstanceLock::IsLocked() const
{
   return lock != nullptr && lock->isLocked();
}

bool SingleInstanceLock::IsPrivateFolder( const QString& folder )
{
   struct stat st;
   return !folder.isEmpty() && ::stat( QFile::encodeName( folder ).constData(), &st ) == 0 && S_ISDIR( st.st_mode ) &&
          st.st_uid == ::getuid() && ( st.st_mode & 077 ) == 0;
}

QString SingleInstanceLock::DefaultDirectory()
{
   // Read from the environment, not through QStandardPaths: where the variable is unset, that makes and takes
   // /tmp/runtime-<user>, a name anyone can make first.
   const QString runtime = qEnvironmentVariable( "XDG_RUNTIME_DIR" );
   if ( IsPrivateFolder( runtime ) )
      return runtime;
   for ( QStandardPaths::StandardLocation base :
         { QStandardPaths::GenericCacheLocation, QStandardPaths::GenericConfigLocation } )
   {
      const QString folder = PrivateFolderUnder( QStandardPaths::writableLocation( base ) );
      if ( !folder.isEmpty() )
         return folder;
   }
   return QString();
}
