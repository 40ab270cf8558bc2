#ifndef LF_WINDOWS_MAIN_SINGLE_INSTANCE_LOCK_H
#define LF_WINDOWS_MAIN_SINGLE_INSTANCE_LOCK_H

// The lock that lets only one copy of the program run: a lock file named after "Corvanta_Lumenforge" in a folder
// that belongs to the user alone. Taking it is one atomic step (the file is created exclusively), so two copies
// started at the same instant cannot both get it. A lock left behind by a copy that no longer runs (a crash) is
// reclaimed; a lock held by a running copy never goes stale, however long that copy runs. The lock is released when
// the object is destroyed.
//
// The folder must be the user's own and closed to everyone else: in a folder others can write (/tmp, or a runtime
// folder another user made first), anyone could hold the lock and keep the user's program from starting. Such a
// folder is never used, and a lock file there or one owned by another user stops nobody: the copy then runs
// unguarded, which costs far less than not running at all.

#include <QLockFile>
#include <QString>

#include <memory>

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
   ~SingleInstanceLock();
   SingleInstanceLock( const SingleInstanceLock& ) = delete;
   SingleInstanceLock& operator=( const SingleInstanceLock& ) = delete;

   Result TryLock();
   void Unlock();
   bool IsLocked() const;
   QString FilePath() const { return filePath; }

   // The runtime folder (XDG_RUNTIME_DIR) when it is private (IsPrivateFolder); otherwise a private folder named
   // after the program under the user's cache folder, or else under the user's configuration folder, made (mode
   // 0700) when missing; empty when there is none of them.
   static QString DefaultDirectory();
   // Whether the folder exists, is owned by this user and grants nothing to its group or to others (once links are
   // followed).
   static bool IsPrivateFolder( const QString& directory );
   static constexpr const char* Name = "Corvanta_Lumenforge";

private:
   QString directory;
   QString filePath;
   std::unique_ptr<QLockFile> lock;
};

#endif
