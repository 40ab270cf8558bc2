#include "platform/FileDialogs.h"

#include <QAbstractItemView>
#include <QChildEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QToolTip>

#include <vector>

#include <pwd.h>

#include "platform/DialogRunner.h"
#include "platform/PlainText.h"
#include "platform/Prompter.h"

namespace platform
{

namespace
{

// The tooltips of a window's item views, and of its pop-ups' (the "Look in" box's list), shown as plain text. Qt
// gives the sidebar's bookmarks and the folders of the "Look in" box their full path as a tooltip, which a tooltip
// reads as rich text when it looks like some: a folder named "<img src=file:%2F...>" would make the program open the
// path it spells each time the pointer rests on its bookmark. The bookmarks are shared by every Qt program of the
// user, so one made elsewhere shows here too.
class PlainItemToolTips : public QObject
{
public:
   explicit PlainItemToolTips( QWidget* window ) : QObject( window ), window( window )
   {
      // A pop-up is a window of its own, whose events the window's own filters never see.
      QCoreApplication::instance()->installEventFilter( this );
   }

protected:
   bool eventFilter( QObject* watched, QEvent* event ) override
   {
      if ( event->type() != QEvent::ToolTip || !watched->isWidgetType() )
         return false;
      auto* viewport = static_cast<QWidget*>( watched );
      auto* view = qobject_cast<QAbstractItemView*>( viewport->parentWidget() );
      if ( view == nullptr || view->viewport() != viewport || !Within( view ) )
         return false;
      const auto* help = static_cast<QHelpEvent*>( event );
      const QModelIndex index = view->indexAt( help->pos() );
      const QString tip = index.data( Qt::ToolTipRole ).toString();
      if ( tip.isEmpty() )
         QToolTip::hideText();
      else
         QToolTip::showText( help->globalPos(), PlainToolTip( tip ), viewport, view->visualRect( index ) );
      return true;
   }

private:
   // Whether the widget is the window's or one of its pop-ups'.
   bool Within( const QWidget* widget ) const
   {
      for ( ; widget != nullptr; widget = widget->parentWidget() )
         if ( widget == window )
            return true;
      return false;
   }

   QWidget* const window;
};

// A name typed in a save dialog, as a path: "~" and "~user" at its start stand for the home folders they name, unless
// the folder holds a file of that very name; a relative name lies in the dialog's folder, never in the program's
// working folder.
QString TypedPath( const QString& folder, const QString& typed )
{
   const QString inFolder = typed.startsWith( '/' ) ? typed : folder + ( folder.endsWith( '/' ) ? "" : "/" ) + typed;
   if ( !typed.startsWith( '~' ) || QFileInfo::exists( inFolder ) )
      return inFolder;
   const qsizetype slash = typed.indexOf( '/' );
   const QString user = typed.mid( 1, slash < 0 ? -1 : slash - 1 );
   QString home;
   if ( user.isEmpty() )
      home = QDir::homePath();
   else
   {
      struct passwd entry = {};
      struct passwd* found = nullptr;
      std::vector<char> buffer( 16384 );
      if ( ::getpwnam_r( user.toLocal8Bit().constData(), &entry, buffer.data(), buffer.size(), &found ) == 0 &&
           found != nullptr )
         home = QString::fromLocal8Bit( found->pw_dir );
   }
   return home.isEmpty() ? inFolder : home + ( slash < 0 ? QString() : typed.mid( slash ) );
}

// Qt's file dialog, whose questions show a file's name as written. Qt's own message boxes take their text as rich
// text when it looks like some, and a name is any text another user chose: "<img src=file:%2F...>.fits" (a name
// holds no '/', the image's URL reads %2F as one) would make the box open the path it spells before it is drawn, a
// named pipe hanging the program. So the question before replacing a file is the program's own plain box, and every
// box the dialog still asks itself (before deleting a file, a folder not found) takes its text as plain.
//
// A save chooses the file its name box names, worked out once on Return (ChooseFileToSave): Qt's own choice prefers the
// row its list selected as the name was typed (a file of the bare name, a file of the type shown before), and takes
// a relative name for a folder when the program's working folder holds one of that name.
class FileDialog : public QFileDialog
{
public:
   explicit FileDialog( const FileDialogs::Request& request )
       : QFileDialog( request.parent, request.caption, request.directory, request.filter ), request( request )
   {
      // The dialogs the program knows and guards: a platform's own would ask its own questions as well.
      setOption( DontUseNativeDialog );
      setOption( DontConfirmOverwrite );
      new PlainItemToolTips( this );
      connect( this, &QFileDialog::filterSelected, this, [this] { FollowType(); } );
   }

   // The list selects, as a name is typed, the file it names: with the extension of the type chosen, that is the
   // file a save would write.
   void FollowType() { setDefaultSuffix( ExtensionOf( request, selectedNameFilter() ) ); }

   // What a save chose: the file, and the type shown when it was chosen.
   const QString& Chosen() const { return chosen; }
   const QString& ChosenFilter() const { return chosenFilter; }

protected:
   void accept() override
   {
      if ( acceptMode() == AcceptSave )
         ChooseFileToSave();
      else
         QFileDialog::accept();
   }

   // A box is made the dialog's child before its text is set; its text is laid out (and any image it names loaded)
   // only once it is shown, after it is polished.
   void childEvent( QChildEvent* event ) override
   {
      if ( event->added() && event->child()->isWidgetType() )
         event->child()->installEventFilter( this );
      QFileDialog::childEvent( event );
   }

   bool eventFilter( QObject* watched, QEvent* event ) override
   {
      if ( event->type() == QEvent::Polish && watched->parent() == this )
      {
         watched->removeEventFilter( this );
         if ( auto* box = qobject_cast<QMessageBox*>( watched ) )
            box->setTextFormat( Qt::PlainText );
      }
      return QFileDialog::eventFilter( watched, event );
   }

private:
   // The file named, the question before replacing it and the answer, from one path: nothing after the question (a
   // type changed, the list loaded) changes what is returned. A folder is gone into, never returned.
   void ChooseFileToSave()
   {
      auto* box = findChild<QLineEdit*>( QStringLiteral( "fileNameEdit" ) );
      // A folder selected in the list with the name box set aside: the button says "Open", and opens it.
      if ( box == nullptr || !box->hasFocus() )
      {
         const QString folder = SelectedFolder();
         if ( !folder.isEmpty() )
         {
            setDirectory( folder );
            return;
         }
      }
      const QString typed = box != nullptr ? box->text() : QString();
      if ( typed.isEmpty() )
         return;
      const QString filter = selectedNameFilter();
      QString path = TypedPath( ShownFolder(), typed );
      if ( !QFileInfo( path ).isDir() )
      {
         if ( path.endsWith( '/' ) )
         {
            Ask( Icon::Warning, windowTitle(),
                 path + QStringLiteral( "\nDirectory not found.\nPlease verify the correct directory name was given." ),
                 Buttons::Ok, Answer::Ok );
            return;
         }
         path = WithExtension( path, ExtensionOf( request, filter ) );
      }
      const QFileInfo info( path );
      if ( info.isDir() )
      {
         setDirectory( QDir::cleanPath( info.absoluteFilePath() ) );
         box->clear(); // the folder's name is used up
         return;
      }
      if ( info.exists() && Ask( Icon::Warning, windowTitle(),
                                 info.fileName() + QStringLiteral( " already exists.\nDo you want to replace it?" ),
                                 Buttons::YesNo, Answer::No ) != Answer::Yes )
         return; // the dialog stays, for another name
      chosen = path;
      chosenFilter = filter;
      QDialog::accept();
   }

   // The folder the list shows. Where it shows the file systems ("Computer" in the side bar) its root is no folder,
   // and the dialog's directory() the program's working folder, which it never showed: a name typed there lies in the
   // root folder, where the list's one file system begins.
   QString ShownFolder() const
   {
      const QString shown = directory().path();
      return QDir::isAbsolutePath( shown ) ? QDir( shown ).absolutePath() : QStringLiteral( "/" );
   }

   // The folder selected in the list; empty: none.
   QString SelectedFolder() const
   {
      const auto* view = findChild<QAbstractItemView*>( QStringLiteral( "listView" ) );
      if ( view == nullptr || view->selectionModel() == nullptr )
         return QString();
      const QModelIndexList rows = view->selectionModel()->selectedRows();
      if ( rows.size() != 1 )
         return QString();
      const QString path = rows.front().data( QFileSystemModel::FilePathRole ).toString();
      return QFileInfo( path ).isDir() ? path : QString();
   }

   const FileDialogs::Request request;
   QString chosen;
   QString chosenFilter;
};

class SystemFileDialogs : public FileDialogs
{
public:
   Choice Pick( const Request& request, const QString& initialFilter ) override
   {
      // The arguments are taken as the toolkit's own pickers take them (a directory holding a file name selects
      // that file).
      FileDialog dialog( request );
      switch ( request.kind )
      {
      case Kind::OpenFile: dialog.setFileMode( QFileDialog::ExistingFile ); break;
      case Kind::OpenFiles: dialog.setFileMode( QFileDialog::ExistingFiles ); break;
      case Kind::SaveFile: dialog.setAcceptMode( QFileDialog::AcceptSave ); break;
      case Kind::Directory:
         dialog.setFileMode( QFileDialog::Directory );
         dialog.setOption( QFileDialog::ShowDirsOnly );
         break;
      }
      if ( !initialFilter.isEmpty() )
         dialog.selectNameFilter( initialFilter );
      dialog.FollowType();
      Choice choice;
      choice.selectedFilter = initialFilter;
      ModalScope scope( dialog );
      if ( dialog.exec() != QDialog::Accepted )
         return choice;
      if ( request.kind == Kind::SaveFile )
         return Choice{ { dialog.Chosen() }, dialog.ChosenFilter() };
      choice.names = dialog.selectedFiles();
      if ( request.kind != Kind::OpenFiles && choice.names.size() > 1 )
         choice.names = QStringList{ choice.names.front() };
      if ( request.kind != Kind::Directory )
         choice.selectedFilter = dialog.selectedNameFilter();
      return choice;
   }
};

FileDialogs::Choice PickThroughCurrent( FileDialogs::Kind kind, QWidget* parent, const QString& caption,
                                        const QString& dir, const QString& filter, QString* selectedFilter,
                                        const QStringList& extensions = QStringList() )
{
   FileDialogs::Request request;
   request.kind = kind;
   // Over whatever window of the program is on top (a report, a stay-on-top tool window), not under it.
   QWidget* top = TopmostWindow();
   request.parent = top != nullptr ? top : parent;
   request.caption = caption;
   request.directory = dir;
   request.filter = filter;
   request.extensions = extensions;
   FileDialogs::Choice choice = FileDialogs::Current().Pick( request, selectedFilter ? *selectedFilter : QString() );
   if ( selectedFilter != nullptr && !choice.names.isEmpty() && !choice.selectedFilter.isEmpty() )
      *selectedFilter = choice.selectedFilter;
   return choice;
}

} // namespace

FileDialogs::~FileDialogs() = default;

QString FileDialogs::getOpenFileName( QWidget* parent, const QString& caption, const QString& dir,
                                      const QString& filter, QString* selectedFilter )
{
   Choice c = PickThroughCurrent( Kind::OpenFile, parent, caption, dir, filter, selectedFilter );
   return c.names.isEmpty() ? QString() : c.names.front();
}

QStringList FileDialogs::getOpenFileNames( QWidget* parent, const QString& caption, const QString& dir,
                                           const QString& filter, QString* selectedFilter )
{
   return PickThroughCurrent( Kind::OpenFiles, parent, caption, dir, filter, selectedFilter ).names;
}

QString FileDialogs::getSaveFileName( QWidget* parent, const QString& caption, const QString& dir,
                                      const QString& filter, QString* selectedFilter, const QStringList& extensions )
{
   Choice c = PickThroughCurrent( Kind::SaveFile, parent, caption, dir, filter, selectedFilter, extensions );
   return c.names.isEmpty() ? QString() : c.names.front();
}

QString FileDialogs::getExistingDirectory( QWidget* parent, const QString& caption, const QString& dir )
{
   Choice c = PickThroughCurrent( Kind::Directory, parent, caption, dir, QString(), nullptr );
   return c.names.isEmpty() ? QString() : c.names.front();
}

FileDialogs& FileDialogs::Current()
{
   static SystemFileDialogs production;
   return *InstalledOr( production );
}

// ---------------------------------------------------------------------------------------------------------------

QString FilePickExpectation::Describe() const
{
   return KindText( kind );
}

QString FilePickRecord::Describe() const
{
   return QStringLiteral( "%1 \"%2\" in \"%3\" [%4] -> %5" )
      .arg( KindText( request.kind ), request.caption, request.directory, request.filter,
            choice.names.isEmpty() ? QStringLiteral( "(cancelled)" ) : choice.names.join( QStringLiteral( ", " ) ) );
}

ScriptedFileDialogs& ScriptedFileDialogs::Expect( Kind kind, const QStringList& names, const QString& selectedFilter )
{
   return Expect( kind, [names, selectedFilter]( const Request& ) { return Choice{ names, selectedFilter }; } );
}

ScriptedFileDialogs& ScriptedFileDialogs::Expect( Kind kind, std::function<Choice( const Request& )> answer )
{
   AddExpectation( FilePickExpectation{ kind, std::move( answer ) } );
   return *this;
}

FileDialogs::Choice ScriptedFileDialogs::Pick( const Request& request, const QString& initialFilter )
{
   Record r;
   r.request = request;
   FilePickExpectation e;
   if ( !TakeFront( [&request]( const FilePickExpectation& front ) { return front.kind == request.kind; }, e ) )
   {
      RecordUnexpected( r );
      return Choice{};
   }
   r.choice = e.answer( request );
   if ( request.kind != Kind::OpenFiles && r.choice.names.size() > 1 )
      r.choice.names = QStringList{ r.choice.names.front() };
   if ( r.choice.selectedFilter.isEmpty() )
      r.choice.selectedFilter = initialFilter;
   if ( request.kind == Kind::SaveFile )
      for ( QString& name : r.choice.names )
         name = WithExtension( name, ExtensionOf( request, r.choice.selectedFilter ) );
   RecordExpected( r );
   return r.choice;
}

QString KindText( FileDialogs::Kind kind )
{
   switch ( kind )
   {
   case FileDialogs::Kind::OpenFile: return QStringLiteral( "open file" );
   case FileDialogs::Kind::OpenFiles: return QStringLiteral( "open files" );
   case FileDialogs::Kind::SaveFile: return QStringLiteral( "save file" );
   case FileDialogs::Kind::Directory: return QStringLiteral( "choose folder" );
   }
   return QString();
}

QString ExtensionOf( const FileDialogs::Request& request, const QString& filter )
{
   // Split as the dialog splits its filter.
   const qsizetype index = request.filter.split( QStringLiteral( ";;" ) ).indexOf( filter );
   return request.extensions.value( index >= 0 ? index : 0 );
}

QString WithExtension( const QString& name, const QString& extension )
{
   const QFileInfo info( name );
   if ( extension.isEmpty() || info.isDir() || info.fileName().contains( '.' ) )
      return name;
   return name + '.' + extension;
}

} // namespace platform
