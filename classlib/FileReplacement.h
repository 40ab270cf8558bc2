#ifndef QOR_FILE_REPLACEMENT_H
#define QOR_FILE_REPLACEMENT_H

// A new version of a file, written under a temporary name and put in the file's place by one rename once it is
// complete and on the disk: the name holds a whole file at every moment, whatever happens to the program or the
// machine meanwhile (the former file until the rename, the new one afterwards).
//
// The temporary file is made in a private folder (0700) that the replacement makes in the file's folder, under the
// same temporary name as the file in it: the file's name followed by ".~lf-save.<8 hex digits>.tmp"; where the whole
// would be longer than the file system allows, the file's name is shortened and a digest of it tells it apart from
// other names shortened alike. Both folders are opened once and every step goes through their descriptors: the file
// is made in the private folder (never an existing file, never through a link), written through its own descriptor
// and renamed from the private folder to the target's name. In a folder others can write, someone may rename or
// exchange the private folder's name meanwhile, but nobody else can change what is in it, so the rename moves the
// file written and nothing else. The folder is used only when what its name holds, as opened, is the folder just made:
// the user's, private, empty and born since; anything else put there is left alone, and another name is tried. Where
// no folder can be made in the file's folder, or where its file system shows the folder made as another user's or
// open to others (a network share mapped to one owner, a memory card), the temporary file is made there beside the
// file, and Commit renames only when its name still holds the file written (Hijacked otherwise).
//
// When it replaces a file, the new one is private to the user (0600) until it takes that file's place, and only then
// gets that file's group (where the user may give it; the rights of that file's group go to nobody otherwise),
// access rights and access list, so neither a save in progress nor one killed half-way shows the new data to anyone
// the former file did not; a file made new gets the default rights at once. On a file system that keeps no owners or
// rights of its own, whose rights shown are not the former file's, the new file gets the default rights where it takes
// any.
//
// The object holds a lock on its private folder and its temporary file while it lives. The next replacement of the
// same file, by this process or another, can so tell a replacement at work from one whose writer is gone (killed, or
// the machine stopped): it removes what those left, when it is the user's, before it makes its own. Where a record
// folder is set, each replacement also records its temporary file there while it lives, so that the next start of
// the program removes what a killed one left, wherever no save of the same file follows.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

#include "File.h"

namespace qor
{

class FileReplacement
{
public:
   // The temporary file's name no longer held the file written at the rename (someone who can write the folder
   // replaced or removed it): the file written did not take the target's name. Carries the target as its path. Its
   // description says what the target's name holds when it is told: the former file, or no longer.
   class Hijacked : public File::Exception
   {
   public:
      // former: whether the target was there when the replacement began; formerFile: what it was then.
      Hijacked( std::string target, bool former, const struct stat& formerFile )
          : File::Exception( std::move( target ) ), former( former ), formerFile( formerFile )
      {
      }
      std::string Description() const override;

   private:
      bool former;
      struct stat formerFile;
   };

   // Every folder the replacement made to write in was taken away, or had its name given to something else, before
   // it could be opened (someone who can write the target's folder did so): nothing was written. Carries the target
   // as its path.
   class FolderTaken : public File::Exception
   {
   public:
      explicit FolderTaken( std::string target ) : File::Exception( std::move( target ) ) {}
      std::string Description() const override;
   };

   // A symbolic link at a name to be replaced, or at a folder of its path, that the user may not trust: one that
   // someone else could have put at its name (ResolvedTarget says which). Carries the link as its path; its
   // description says whose link it is, where it leads, and who else may put files in its folder; for the user's own
   // link or root's (on a file system that keeps owners), the path to save to instead, never for another user's.
   class UntrustedLink : public File::Exception
   {
   public:
      // why: the link, its owner, where it leads and who else may write its folder, as the description tells them;
      // inPath: the link is a folder of the path, not at the name saved to.
      UntrustedLink( std::string link, std::string why, bool inPath )
          : File::Exception( std::move( link ) ), why( std::move( why ) ), inPath( inPath )
      {
      }
      std::string Description() const override;

   private:
      std::string why;
      bool inPath;
   };

   // Removes what earlier replacements of the target left behind, then creates the temporary file. The target's
   // folder is reached as ResolvedTarget walks (a link at the target's own name is replaced, not followed). Throws
   // File::UnableToCreateFile, with the system's error, when it cannot be made, FolderTaken when others kept taking
   // the folders it made, and UntrustedLink for a folder of the path that is a link the user may not trust. The
   // errors of the replacement name the target (or a link of its path), never the temporary file, which the user
   // does not know.
   explicit FileReplacement( const std::string& target );
   // Removes the temporary file unless it has taken the target's place.
   ~FileReplacement();
   FileReplacement( const FileReplacement& ) = delete;
   FileReplacement& operator=( const FileReplacement& ) = delete;

   const std::string& TemporaryPath() const { return temporaryPath; }
   // The target's folder, as the walk of its path reached it (open for reading where the user may read it), and the
   // target's name in it: what is to be done beside the target (a backup) is done from there, whatever the path's
   // folders come to name meanwhile. The replacement owns the descriptor.
   int Folder() const { return folder; }
   const std::string& TargetName() const { return targetName; }
   // The temporary file, open for reading and writing.
   int Handle() const { return handle; }
   // A descriptor open for reading on the file the replacement replaces, as it was when the replacement began (a
   // plain file, whoever's, never reached through a link), to read from while the new one is written; -1: none, or
   // one the user may not read. The replacement owns it, and closes it at the commit, before the rename.
   int FormerFile() const { return formerHandle; }
   // Why FormerFile() is -1: the system's error for what the target's name held when the replacement began (ENOENT:
   // nothing; EACCES: a file the user may not read), or -1 for something that is no plain file; 0 while it is open.
   int FormerFileError() const { return formerError; }

   // Writes the bytes to the temporary file, every one of them, as File::Write does (its exceptions, naming the
   // target).
   void Write( const void* data, size_t size );

   // Puts the temporary file in the target's place: it takes the access rights and access list that the file it
   // replaces had when the replacement began, where that was a plain file of the user's own (never those of another
   // user's file or a link, nor of whatever the name holds by now; the rights of a new file otherwise; where the list
   // cannot be given, rights that give nobody more than it did), its data are flushed to the disk, it is renamed over
   // the target, and the folder is flushed so that the new name survives a crash. Throws File::WriteError, with the
   // system's error, when the data cannot be flushed or the rename fails; the target is then as it was. Where the
   // temporary file lies beside the target, Hijacked when its name no longer holds the file written, before the rename
   // or right after it (the name was swapped between the check and the rename).
   void Commit();

   // The file a replacement of the path is to replace, so that a symbolic link at the path stays and its file gets
   // the new data: the path itself, or where its links lead. The path is walked one name at a time from descriptors,
   // so that a name changed between the look and the step is never followed. A link, at the last name or at a folder
   // of the path, is followed only where it is the user's own or root's and nobody but the user or root could have put
   // it at its name (another user may rename the user's own link there): in a folder only the user or root may write
   // (a group that is the user's own and holds nobody else counts as the user; a user or group an access list lets
   // write does not), or in a sticky folder of the user's or root's that others may write; in any other folder, none;
   // and none at all on a file system not known to keep owners, whose owners shown say nothing. Another user's link is
   // never followed, even in a folder the user has made theirs alone since that user put it there.
   // Throws UntrustedLink otherwise, and File::UnableToOpenFile (ELOOP) for a loop of links or a chain of more than
   // 40. A link whose chain ends nowhere is not followed: the path is replaced. The replacement walks its target's
   // folders alike.
   static std::string ResolvedTarget( const std::string& path );

   // The name of a temporary file that replaces the target, with the tag in it.
   static std::string TemporaryName( const std::string& target, uint32_t tag );

   // The longest file name the folder's file system takes.
   static size_t NameLimit( const std::string& folder );
   // The name cut to `length` bytes when it is longer, its end replaced by "~" and a digest of the whole name, so
   // that names cut alike stay apart; never inside a character of several bytes.
   static std::string Shortened( const std::string& name, size_t length );

   // Makes the replacements record themselves in the folder (empty: nowhere) while they are in progress: the
   // program sets it at start-up, in its own settings folder. The records name the files being saved, so the folder
   // is the user's alone: made 0700 when missing, an existing one of the user's made so; one that is not a folder
   // of the user's (someone else's, a symbolic link) is not used.
   static void SetRecordFolder( const std::string& folder );
   // Removes the temporary files recorded in that folder whose replacements were stopped before they could remove
   // them (the program killed, the machine stopped): only files named as temporary files of a replacement, where the
   // record says, plain files of the user's that nobody holds, and their private folders, each only where it is the
   // very one its replacement made (known by its device, inode and birth as recorded once made), never anything else
   // of the user's put at its name; their records go too. For the start-up.
   static void RemoveRecordedLeftovers();

   // Tests only: called as soon as the temporary file is made, before anything is written to it, with the path of
   // what the replacement made in the target's folder (its private folder, or the temporary file beside the target),
   // as another user who can write the folder could act there (empty: nothing is called).
   static void SetCreationHook( std::function<void( const std::string& )> hook );
   // Tests only: called as soon as the private folder is made, before the replacement opens it, with its path (empty:
   // nothing is called).
   static void SetFolderHook( std::function<void( const std::string& )> hook );
   // Tests only: false makes the replacements take the way of a folder where no folder can be made (the temporary
   // file beside the target).
   static void UsePrivateFolders( bool use );

private:
   enum class Made
   {
      Yes,
      NameTaken,   // the name is in use: another one is to be tried
      FolderTaken, // the folder made was taken away before it could be opened: another one is to be tried
      Failed       // the system's error
   };
   Made MakeInPrivateFolder( const std::string& name, mode_t mode, int& error );
   int OpenMadeFolder( const std::string& name, const struct timespec& begun, bool& foreign ) const;
   void GiveUpFolder( const std::string& name, const struct timespec& begun, const struct timespec& made );
   Made MakeBeside( const std::string& name, mode_t mode, int& error );
   void TakeFormer( int at );
   void ReadFormerAccess( int at );
   int GiveFormerAccess( mode_t rights, bool groupGiven );
   void Record( const std::string& path );
   void Identify( int fd, const struct timespec& from, const struct timespec& until );
   void DropRecord();
   [[noreturn]] void ThrowHijacked() const;

   std::string target;
   std::string targetName; // the target's name in its folder
   std::string temporaryPath;
   std::string record;          // the record of this replacement; empty: none
   std::string recorded;        // the path it names
   int folder = -1;             // the target's folder, as the walk of its path opened it
   bool inPrivateFolder = true; // whether the temporary file is to be made in a private folder (beside otherwise)
   int privateFolder = -1;
   std::string privateName; // of the private folder in the target's folder, and of the file in it
   std::string besideName;  // of the temporary file beside the target; empty: none
   int handle = -1;
   dev_t device = 0; // of the file written
   ino_t inode = 0;
   bool former = false;           // whether the target was there when the replacement began
   struct stat formerFile = {};   // what it was then
   int formerRights = -1;         // the access rights of the file it replaced then; -1: none (a file made new)
   std::string formerAccess;      // that file's access list, as the system keeps it; empty: none
   bool formerAccessKnown = true; // false: it has one that cannot be read
   int formerHandle = -1;         // open on that file; -1: none
   int formerError = 0;           // why it is not open
   bool keepsRights = true;       // whether the file system keeps the rights and owner of the file written
   bool committed = false;
};

} // namespace qor

#endif
