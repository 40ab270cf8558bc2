#ifndef LF_WINDOWS_MAIN_SINGLE_INSTANCE_LOCK_H
#define LF_WINDOWS_MAIN_SINGLE_INSTANCE_LOCK_H

// The lock that lets only one copy of the program run for a user on a host: a file named after
// "Corvanta_Lumenforge" and the host in a folder that belongs to the user alone, held with an exclusive lock of the
// system (flock) for as long as the copy runs. The system lets go of it when the copy ends, however it ends (kill -9
// or a crash), so a lock left behind never keeps the next copy out; two copies started at the same instant cannot
// both get it. The folder is the program's own under the user's configuration folder, beside the settings the copies
// would otherwise both write: it does not depend on the session (a start without XDG_RUNTIME_DIR, or with another
// session's runtime folder, meets the same lock). The host's name in the file's name keeps one host from blocking
// another where the home folder is shared between machines.
//
// The folder must be the user's own and closed to everyone else: in a folder others can write, anyone could hold the
// lock and keep the user's program from starting. Such a folder is never used, and a lock file there or one owned by
// another user stops nobody: the copy then runs unguarded, which costs far less than not running at all.

#include <QString>

class SingleInstanceLock
{
public:
   enum class Result
   {
      Acquired,      // this copy holds the lock
      HeldByAnother, // another running copy of this user holds it
      Unavailable    // no private folder, no permission, or a lock not the user's own: the copy runs unguarded
   };

   // The lock in the given folder (DefaultDirectory() when empty).
   explicit SingleInstanceLock( const QString& directory = QString() );
   // Releases the lock.
   ~SingleInstanceLock();
   SingleInstanceLock( const SingleInstanceLock& ) = delete;
   SingleInstanceLock& operator=( const SingleInstanceLock& ) = delete;

   // The folder is opened without following a link at its end and checked through its descriptor (IsPrivateFolder),
   // the file is made in it (mode 0600) or opened there without following a link and must be a plain file of this
   // user's; then it is locked without waiting.
   Result TryLock();
   void Unlock();
   bool IsLocked() const { return descriptor >= 0; }
   // The folder, "/" and FileName(); empty when there is no folder.
   QString FilePath() const { return filePath; }

   // Name, "-", the host's name (characters other than letters, digits, '.', '-' and '_' as '_'), ".lock".
   static QString FileName();
   // The program's folder (Name) under the user's configuration folder, made (mode 0700) when missing; empty when it
   // cannot be made or what is there is not private.
   static QString DefaultDirectory();
   // Whether the folder exists and is no symbolic link, is owned by this user and grants nothing to its group or to
   // others.
   static bool IsPrivateFolder( const QString& directory );
   static constexpr const char* Name = "Corvanta_Lumenforge";

private:
   QString directory;
   QString filePath;
   int descriptor = -1;
};

#endif
