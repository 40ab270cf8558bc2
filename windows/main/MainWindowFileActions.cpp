// The main window's File and Edit actions: opening (dialogs, recent files, dropped files), revert, save, close,
// undo, the clipboard and the purges.

#include "windows/main/MainWindow.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <vector>

#include "platform/ColorManagementSettings.h"
#include "platform/FileDialogs.h"
#include "platform/KeyTracker.h"
#include "platform/PlainText.h"
#include "platform/Prompter.h"
#include "process/Process.h"
#include "support/FailureReport.h"
#include "windows/dialogs/ColorManagementSetupDialog.h"
#include "windows/dialogs/ModifiedImageDialog.h"
#include "windows/image/ImageFileFormat.h"
#include "windows/image/ImageWindow.h"
#include "windows/main/Application.h"
#include "windows/processing/FITSHeaderWindow.h"
#include "windows/processing/IPTCPhotoInfoWindow.h"
#include "windows/processing/NewImageWindow.h"
#include "windows/processing/PreferencesWindow.h"
#include "windows/processing/ProcessingStatusDialog.h"
#include "windows/processing/ReadoutOptionsWindow.h"

namespace
{

// Creates and handles the main window's File and Edit menu actions; SourceName labels the failures
// reported from exceptions caught here. Each action comes from one helper that parents it to the
// main window, connects it to its handler and adds it to a menu. Every way of opening (open
// dialog, recent-file items, dropped files) ends in OpenFiles, which feeds the processing status
// dialog and adds each success to a recent menu. Save, revert, close and undo act on the active
// image window; Close All and the purges walk a snapshot of every window in MainViewList. Long
// actions are bracketed by the status dialog's BeginTasks and EndTasks, with AddTask and NextTask
// calls in between.
constexpr const char* SourceName = "windows/main/MainWindow";

// The Qt form of a filter: the description without its own pattern list, then the patterns.
QString QtFilter( const QString& description, const QString& patterns )
{
   // Example: "All Known Formats (TIFF,FITS,RAW,JPEG,BMP)" with "*.tif;*.tiff" gives "All Known
   // Formats (*.tif *.tiff)".
   QString text = description;
   const int open = text.indexOf( '(' );
   // indexOf gives -1 when there is no '(' and 0 when the text starts with one, so in both cases
   // the whole description is kept.
   if ( open > 0 )
      text = text.left( open ).trimmed();
   return text + " (" + QString( patterns ).replace( ';', ' ' ) + ")";
}

// The dynamic sessions (crop, background extraction) that must be cancelled before a file action; the user may
// refuse. No window runs such a session yet.
bool ConfirmSessions( TImageWindow& window )
{
   (void)window;
   return true;
}

// The two status lines of a file action: the title, then the file.
void StatusTasks( TProcessingStatusDialog& status, const QString& title, const QString& file )
{
   // The file task differs from the title task only in its second argument, 1 instead of 0; each
   // AddTask is followed by NextTask.
   status.AddTask( title.toStdString(), 0, 0 );
   status.NextTask();
   status.AddTask( file.toStdString(), 1, 0 );
   status.NextTask();
}

// Deletes a window's undo data; asks first when told to (once for a whole purge). False when the user refused.
bool PurgeWindowUndo( TImageWindow& window, int32_t& count, bool ask )
{
   // A window with nothing to purge is neither asked about nor counted. Since callers pass ask as
   // count == 0, the single question of a purge comes at the first window that has data.
   if ( !window.undoAvailable && !window.redoAvailable )
      return true;
   // Cancel is the default button, and any answer but Ok counts as a refusal.
   if ( ask && platform::Ask( platform::Icon::Warning, "Purge Undo",
                              "Undo/redo saved images will be deleted. This cannot be undone. Proceed?",
                              platform::Buttons::OkCancel, platform::Answer::Cancel ) != platform::Answer::Ok )
      return false;
   window.PurgeUndo();
   ++count;
   return true;
}

// Returns the sum of both discard results; the histogram purge reports this sum as the number of
// views purged.
int32_t PurgeWindowCaches( TImageWindow& window )
{
   return window.DiscardHistograms( true ) + window.DiscardStatistics( true );
}

// Holding QPointers lets a window destroyed during a later loop read as null instead of dangling.
// There is one entry per view in MainViewList, in list order.
std::vector<QPointer<TImageWindow>> AllImageWindows()
{
   std::vector<QPointer<TImageWindow>> windows;
   for ( TImageWindow::View* view : MainViewList )
      windows.emplace_back( view->Window() );
   return windows;
}

// Asks the questions of closing one window of a Close All, then closes it. False when the user chose Cancel.
bool CloseAsking( TImageWindow* window )
{
   const int answer = window->AskCloseQuestions();
   // Cancel stops the whole Close All.
   if ( answer == TModifiedImageDialog::CancelResult )
      return false;
   // Any answer other than Yes or Cancel leaves this window open and lets Close All go on to the
   // next one.
   if ( answer != TModifiedImageDialog::YesResult )
      return true;
   // Everything has been asked: the window's own close finds nothing left to ask.
   const int32_t modifications = window->modificationCount;
   window->modificationCount = 0;
   window->ReleaseMaskReferences();
   // Closing may destroy the window, so only the guard is touched after close().
   QPointer<TImageWindow> guard( window );
   // When the close was refused and the window still exists, the old count is restored so the
   // window still counts as modified.
   if ( !window->Frame()->close() && guard != nullptr )
      guard->modificationCount = modifications;
   return true;
}

} // namespace

// ---- Construction ------------------------------------------------------------------------------------------------

void TMainWindow::BuildFileAndEditActions()
{
   // Each action is parented to the main window and added to it with addAction, so its shortcut
   // works in the main window whichever menu also shows it. A default-constructed QKeySequence
   // ({}) means no shortcut.
   auto make = [this]( const char* name, const QString& text, QKeySequence shortcut, void ( TMainWindow::*handler )() )
   {
      auto* action = new QAction( text, this );
      action->setObjectName( name );
      action->setShortcut( shortcut );
      connect( action, &QAction::triggered, this, handler );
      addAction( action );
      return action;
   };

   FileNew_Action = make( "FileNew_Action", "New Image...", QKeySequence( "Ctrl+N" ), &TMainWindow::FileNew_ActionExecute );
   FileOpen_Action = make( "FileOpen_Action", "Open...", QKeySequence( "Ctrl+O" ), &TMainWindow::FileOpen_ActionExecute );
   FileOpenACopy_Action = make( "FileOpenACopy_Action", "Open a Copy...", QKeySequence( "Ctrl+Shift+O" ),
                                &TMainWindow::FileOpenACopy_ActionExecute );
   FileRevert_Action = make( "FileRevert_Action", "Revert", {}, &TMainWindow::FileRevert_ActionExecute );
   FileSave_Action = make( "FileSave_Action", "Save", QKeySequence( "Ctrl+S" ), &TMainWindow::FileSave_ActionExecute );
   FileSaveAs_Action = make( "FileSaveAs_Action", "Save As...", QKeySequence( "Ctrl+Shift+S" ),
                             &TMainWindow::FileSaveAs_ActionExecute );
   // Ctrl+F4 closes a document window on the desktops the program is used on; Ctrl+W stays Fit Window.
   FileClose_Action =
       make( "FileClose_Action", "Close", QKeySequence( "Ctrl+F4" ), &TMainWindow::FileClose_ActionExecute );
   FileCloseAll_Action = make( "FileCloseAll_Action", "Close All", {}, &TMainWindow::FileCloseAll_ActionExecute );
   FileFITSHeader_Action = make( "FileFITSHeader_Action", "FITS Header...", {}, &TMainWindow::FileFITSHeader_ActionExecute );
   FileIPTCPhotoInfo_Action =
       make( "FileIPTCPhotoInfo_Action", "IPTC Photo Info...", {}, &TMainWindow::FileIPTCPhotoInfo_ActionExecute );
   FileExit_Action = make( "FileExit_Action", "Exit", QKeySequence( "Ctrl+X" ), &TMainWindow::FileExit_ActionExecute );

   EditUndo_Action = make( "EditUndo_Action", "Undo", QKeySequence( "Ctrl+Z" ), &TMainWindow::EditUndo_ActionExecute );
   EditEnableUndo_Action = make( "EditEnableUndo_Action", "Undo Enabled", {}, &TMainWindow::EditEnableUndo_ActionExecute );
   EditCopy_Action = make( "EditCopy_Action", "Copy View to Clipboard", QKeySequence( "Ctrl+C" ),
                           &TMainWindow::EditCopy_ActionExecute );
   EditPaste_Action = make( "EditPaste_Action", "New Image from Clipboard", QKeySequence( "Ctrl+V" ),
                            &TMainWindow::EditPaste_ActionExecute );
   EditPurgeUndo_Action = make( "EditPurgeUndo_Action", "Undo/Redo Buffers", {}, &TMainWindow::EditPurgeUndo_ActionExecute );
   EditPurgeHistograms_Action = make( "EditPurgeHistograms_Action", "Histograms/Statistics", {},
                                      &TMainWindow::EditPurgeHistograms_ActionExecute );
   EditPurgeClipboard_Action =
       make( "EditPurgeClipboard_Action", "Clipboard", {}, &TMainWindow::EditPurgeClipboard_ActionExecute );
   EditPurgeAll_Action = make( "EditPurgeAll_Action", "Purge All", {}, &TMainWindow::EditPurgeAll_ActionExecute );
   EditPreferences_Action =
       make( "EditPreferences_Action", "Preferences...", {}, &TMainWindow::EditPreferences_ActionExecute );
   EditReadoutOptions_Action =
       make( "EditReadoutOptions_Action", "Readout Options...", {}, &TMainWindow::EditReadoutOptions_ActionExecute );
   EditColorManagement_Action = make( "EditColorManagement_Action", "Color Management Setup...", {},
                                      &TMainWindow::EditColorManagement_ActionExecute );
   // Only Undo Enabled is checkable; its check state is not set here.
   EditEnableUndo_Action->setCheckable( true );

   File_Menu->addAction( FileNew_Action );
   File_Menu->addSeparator();
   File_Menu->addAction( FileOpen_Action );
   File_Menu->addAction( FileOpenACopy_Action );
   // The recent submenus start empty; AddRecentFile fills them and their item data hold the paths.
   FileOpenRecent_MenuItem = File_Menu->addMenu( "Open Recent" );
   FileOpenRecent_MenuItem->setObjectName( "FileOpenRecent_MenuItem" );
   FileOpenRecentImages_MenuItem = FileOpenRecent_MenuItem->addMenu( "Image Files" );
   FileOpenRecentImages_MenuItem->setObjectName( "FileOpenRecentImages_MenuItem" );
   FileOpenRecentProcessIcons_MenuItem = FileOpenRecent_MenuItem->addMenu( "Process Icon Set  Modules" );
   FileOpenRecentProcessIcons_MenuItem->setObjectName( "FileOpenRecentProcessIcons_MenuItem" );
   File_Menu->addAction( FileRevert_Action );
   File_Menu->addSeparator();
   File_Menu->addAction( FileSave_Action );
   File_Menu->addAction( FileSaveAs_Action );
   File_Menu->addSeparator();
   File_Menu->addAction( FileClose_Action );
   File_Menu->addAction( FileCloseAll_Action );
   File_Menu->addSeparator();
   File_Menu->addAction( FileFITSHeader_Action );
   File_Menu->addAction( FileIPTCPhotoInfo_Action );
   File_Menu->addSeparator();
   File_Menu->addAction( FileExit_Action );

   Edit_Menu->addAction( EditUndo_Action );
   Edit_Menu->addAction( EditEnableUndo_Action );
   Edit_Menu->addSeparator();
   Edit_Menu->addAction( EditCopy_Action );
   Edit_Menu->addAction( EditPaste_Action );
   Edit_Menu->addSeparator();
   EditPurge_MenuItem = Edit_Menu->addMenu( "Purge" );
   EditPurge_MenuItem->setObjectName( "EditPurge_MenuItem" );
   EditPurge_MenuItem->addAction( EditPurgeUndo_Action );
   EditPurge_MenuItem->addAction( EditPurgeHistograms_Action );
   EditPurge_MenuItem->addAction( EditPurgeClipboard_Action );
   EditPurge_MenuItem->addSeparator();
   EditPurge_MenuItem->addAction( EditPurgeAll_Action );
   Edit_Menu->addSeparator();
   Edit_Menu->addAction( EditPreferences_Action );
   Edit_Menu->addAction( EditReadoutOptions_Action );
   Edit_Menu->addAction( EditColorManagement_Action );
}

// Null when there is no active document child or when its widget is not a TImageWindow.
TImageWindow* TMainWindow::ActiveImageWindow() const
{
   QMdiSubWindow* child = ActiveDocumentChild();
   return child != nullptr ? qobject_cast<TImageWindow*>( child->widget() ) : nullptr;
}

// ---- Opening -----------------------------------------------------------------------------------------------------

QString TMainWindow::OpenDialogDefaultExtension( int filterIndex )
{
   // The index is 1-based, as stored in openDialogFilterIndex: 2 TIFF, 4 RAW, 5 JPEG and 6 Bitmap.
   // 1 (All Known), 3 (FITS) and any other value fall back to "fit".
   switch ( filterIndex )
   {
   case 2:
      return "tif";
   case 4:
      return "raw";
   case 5:
      return "jpg";
   case 6:
      return "bmp";
   default:
      return "fit";
   }
}

QStringList TMainWindow::OpenDialogFilters()
{
   return { QtFilter( "All Known Formats (TIFF,FITS,RAW,JPEG,BMP)",
                      "*.tif;*.tiff;*.fit;*.fits;*.fts;*.raw;*.jpg;*.jpeg;*.bmp;*.fit.gz;*.fits.gz;*.fts.gz" ),
            QtFilter( "TIFF Files", "*.tif;*.tiff" ),
            QtFilter( "FITS Files", "*.fit;*.fits;*.fts;*.fit.gz;*.fits.gz;*.fts.gz" ),
            QtFilter( "RAW Files", "*.raw" ),
            QtFilter( "JPEG Files", "*.jpg;*.jpeg" ),
            QtFilter( "Bitmap Files", "*.bmp" ) };
}

void TMainWindow::ExecuteOpenDialog( bool asCopies )
{
   const QStringList filters = OpenDialogFilters();
   // The dialog starts with All Known Formats selected and writes the chosen filter back into
   // selected.
   QString selected = filters.front();
   const QStringList names = platform::FileDialogs::getOpenFileNames(
       this, asCopies ? "Open Image Copy" : "Open Image", openDialogInitialDirectory, filters.join( ";;" ), &selected );
   if ( names.isEmpty() )
      return;
   // The filter chosen last decides the extension of names typed without one.
   const int index = int( filters.indexOf( selected ) );
   // indexOf gives -1 when the returned filter text is not in the list, and then the index falls
   // back to 1, All Known Formats.
   openDialogFilterIndex = index >= 0 ? index + 1 : 1;
   // The next open dialog starts in the folder of the first chosen file.
   openDialogInitialDirectory = QFileInfo( names.front() ).absolutePath();
   OpenFiles( names, asCopies );
}

void TMainWindow::OpenFiles( const QStringList& paths, bool asCopies )
{
   TProcessingStatusDialog& status = StatusDialog();
   status.BeginTasks();
   status.AddTask( "Open files:", 0, 0 );
   status.NextTask();
   // Paired with EndProcessing after the loop. A break out of the loop still reaches both
   // EndProcessing and EndTasks.
   BeginProcessing();

   for ( int i = 0; i < paths.size(); ++i )
   {
      QString path = paths[i];
      // The status line shows the path as given, before any default extension is added.
      status.AddTask( path.toStdString(), 1, 0 );
      status.NextTask();

      const QString suffix = QFileInfo( path ).suffix();
      // Only the "lf-psm" suffix, in any case, goes to the process icon set loader; every other
      // path is opened as an image.
      const bool module = suffix.compare( "lf-psm", Qt::CaseInsensitive ) == 0;
      bool ok = false;
      if ( module )
      {
         // The loader is an optional callable. Without it a warning is shown and ok stays false,
         // so the Continue question below may follow.
         if ( processIconSetLoader )
            ok = processIconSetLoader( path, true );
         else
            platform::ShowMessage( platform::Icon::Warning, ApplicationTitle(),
                                   "Process icon set modules cannot be opened by this version of Lumenforge:\n" +
                                       path );
      }
      else
      {
         // Example: "m31" opened while openDialogFilterIndex is 2 becomes "m31.tif". That extended
         // path is also what goes into the recent menu.
         if ( suffix.isEmpty() )
            path += "." + OpenDialogDefaultExtension( openDialogFilterIndex );
         ok = OpenImageFile( nullptr, path.toStdString(), asCopies, std::string() ) != nullptr;
      }

      // After a failure the user is asked whether to go on only when more paths remain, so a
      // failure of the last or only file asks nothing. Yes is the default answer.
      if ( ok )
         AddRecentFile( module ? FileOpenRecentProcessIcons_MenuItem : FileOpenRecentImages_MenuItem, path );
      else if ( i + 1 < paths.size() &&
                platform::Ask( platform::Icon::None, ApplicationTitle(), "Continue opening files?",
                               platform::Buttons::YesNo, platform::Answer::Yes ) != platform::Answer::Yes )
         break;
   }

   EndProcessing();
   status.EndTasks();
}

QStringList TMainWindow::RecentFiles( const QMenu* menu )
{
   // Paths come in menu order, newest first, because AddRecentFile inserts at the top.
   QStringList paths;
   for ( const QAction* item : menu->actions() )
      paths << item->data().toString();
   return paths;
}

void TMainWindow::AddRecentFile( QMenu* menu, const QString& path )
{
   const QList<QAction*> items = menu->actions();
   // A path already listed, compared case-insensitively, is left where it is and not moved to the
   // top.
   for ( const QAction* item : items )
      if ( item->data().toString().compare( path, Qt::CaseInsensitive ) == 0 )
         return;
   // When the menu is full, the bottom and oldest entry is deleted, which also removes it from the
   // menu.
   if ( items.size() >= MaxRecentFiles )
      delete items.back();

   // The caption is the path as it is written.
   auto* item = new QAction( platform::PlainMenuText( path ), menu );
   item->setData( path );
   const bool images = menu == FileOpenRecentImages_MenuItem;
   // The lambda captures the item, which is a child of the menu and is destroyed with it. images
   // decides at click time whether the path opens as an image or as a module.
   connect( item, &QAction::triggered, this,
            [this, item, images]()
            {
               if ( images )
                  FileOpenRecentImageFile_MenuItemClick( item );
               else
                  FileOpenRecentProcessIconSetModule_MenuItemClick( item );
            } );
   // insertAction with nullptr appends, which is used only for an empty menu; otherwise the new
   // item goes above the current first item. The list is read again because the item taken at the
   // top may have been deleted above.
   menu->insertAction( items.isEmpty() ? nullptr : menu->actions().front(), item );
}

void TMainWindow::FileOpenRecentImageFile_MenuItemClick( QAction* item )
{
   // Holding Shift while choosing a recent image opens it as a copy.
   OpenFiles( { item->data().toString() }, platform::KeyTracker::Instance().IsShiftDown() );
}

void TMainWindow::FileOpenRecentProcessIconSetModule_MenuItemClick( QAction* item )
{
   OpenFiles( { item->data().toString() }, false );
}

void TMainWindow::dragEnterEvent( QDragEnterEvent* event )
{
   // Any drop that carries URLs is accepted here; non-local URLs are filtered out on drop.
   if ( event->mimeData()->hasUrls() )
      event->acceptProposedAction();
}

void TMainWindow::dropEvent( QDropEvent* event )
{
   QStringList paths;
   for ( const QUrl& url : event->mimeData()->urls() )
      if ( url.isLocalFile() )
         paths << url.toLocalFile();
   // Ctrl is read both from the event and from the key tracker; either one makes the drop open
   // copies.
   const bool asCopies = event->modifiers().testFlag( Qt::ControlModifier ) ||
                         platform::KeyTracker::Instance().IsControlDown();
   event->acceptProposedAction();
   DropFiles( paths, asCopies );
}

void TMainWindow::DropFiles( const QStringList& paths, bool asCopies )
{
   // The main window comes to the front even when no local file was dropped.
   raise();
   activateWindow();
   if ( paths.isEmpty() )
      return;
   // Opened once the drop has finished, so that the source program is not kept waiting.
   QMetaObject::invokeMethod(
       this, [this, paths, asCopies]() { OpenFiles( paths, asCopies ); }, Qt::QueuedConnection );
}

void TMainWindow::FileOpen_ActionExecute()
{
   ExecuteOpenDialog( false );
}

void TMainWindow::FileOpenACopy_ActionExecute()
{
   ExecuteOpenDialog( true );
}

// ---- Revert, save, close -------------------------------------------------------------------------------------

void TMainWindow::FileRevert_ActionExecute()
{
   // A QPointer, because reverting may destroy the window.
   QPointer<TImageWindow> window = ActiveImageWindow();
   // Untitled or unmodified windows have nothing to revert to, so nothing happens.
   if ( window == nullptr || window->filePath.empty() || window->modificationCount <= 0 || !ConfirmSessions( *window ) )
      return;
   // No is the default, so only an explicit Yes goes on.
   if ( platform::Ask( platform::Icon::Warning, "Revert", "Revert cannot be undone: Current data will be lost. Proceed?",
                       platform::Buttons::YesNo, platform::Answer::No ) != platform::Answer::Yes )
      return;

   TProcessingStatusDialog& status = StatusDialog();
   status.BeginTasks();
   EndProcessing();
   status.AddTask( "Revert: " + window->mainView->Identifier(), 0, 0 );
   status.NextTask();
   // When the revert fails and the window still exists, it is closed.
   if ( RevertImageWindow( *window ) == RevertOutcome::Failed && window != nullptr )
      window->Frame()->close();
   status.EndTasks();
}

void TMainWindow::FileSave_ActionExecute()
{
   TImageWindow* window = ActiveImageWindow();
   if ( window == nullptr || !ConfirmSessions( *window ) )
      return;
   // Untitled windows and copies have no file of their own to write, so Save becomes Save As.
   if ( window->filePath.empty() || window->isCopy )
   {
      FileSaveAs_ActionExecute();
      return;
   }
   TProcessingStatusDialog& status = StatusDialog();
   status.BeginTasks();
   EndProcessing();
   StatusTasks( status, "Save file:", QString::fromStdString( window->filePath ) );
   // Saves to the window's own path; Save As passes true here where Save passes false.
   SaveImageWindow( *window, window->filePath, false );
   status.EndTasks();
}

SaveAsDialogSetup SaveAsDialogSetup::For( const TImageWindow* window )
{
   SaveAsDialogSetup setup;
   // An untitled or null window keeps the setup's initial values.
   if ( window == nullptr || window->filePath.empty() )
      return setup;

   // Example: "/data/m31.TIF" gives directory "/data", fileName "m31" and extension "tif".
   const QFileInfo file( QString::fromStdString( window->filePath ) );
   setup.directory = file.absolutePath();
   setup.fileName = file.completeBaseName();
   const QString extension = file.suffix().toLower();
   switch ( window->fileFormat )
   {
   // filterIndex is 1-based into Filters(): 1 TIFF, 2 FITS, 3 RAW, 4 JPEG. The patterns and
   // defaultExtensions arrays are indexed from 0 in that same order.
   case TIFFImageFileFormat:
      setup.filterIndex = 1;
      // Any extension other than "tif", such as "tiff", puts the "tiff" form first.
      if ( extension != "tif" )
      {
         setup.defaultExtensions[0] = "tiff";
         setup.patterns[0] = "*.tiff;*.tif";
      }
      break;
   case RAWImageFileFormat:
      setup.filterIndex = 3;
      break;
   case JPEGImageFileFormat:
      setup.filterIndex = 4;
      if ( extension != "jpg" )
      {
         setup.defaultExtensions[3] = "jpeg";
         setup.patterns[3] = "*.jpeg;*.jpg";
      }
      break;
   // Every other format is offered as FITS Files. Example: "fit" keeps the initial entries, "fits"
   // puts "fits" first, and anything else, such as "fts", puts "fts" first.
   default:
      setup.filterIndex = 2;
      if ( extension == "fits" )
      {
         setup.defaultExtensions[1] = "fits";
         setup.patterns[1] = "*.fits;*.fit;*.fts";
      }
      else if ( extension != "fit" )
      {
         setup.defaultExtensions[1] = "fts";
         setup.patterns[1] = "*.fts;*.fit;*.fits";
      }
      break;
   }
   return setup;
}

QStringList SaveAsDialogSetup::Filters() const
{
   return { QtFilter( "TIFF Files", patterns[0] ), QtFilter( "FITS Files", patterns[1] ),
            QtFilter( "RAW Files", patterns[2] ), QtFilter( "JPEG Files", patterns[3] ) };
}

void TMainWindow::FileSaveAs_ActionExecute()
{
   TImageWindow* window = ActiveImageWindow();
   if ( window == nullptr || !ConfirmSessions( *window ) )
      return;

   const SaveAsDialogSetup setup = SaveAsDialogSetup::For( window );
   // The member is set before the dialog opens, and the same extensions are handed to the dialog.
   DefaultSaveExtensions = setup.defaultExtensions;
   const QStringList filters = setup.Filters();
   // Preselects the filter of the window's format; filterIndex must be 1 to 4.
   QString selected = filters[setup.filterIndex - 1];
   const QString proposal =
       setup.directory.isEmpty() ? setup.fileName : QDir( setup.directory ).filePath( setup.fileName );
   // The file type chosen gives a name typed without extension its own.
   const QString name = platform::FileDialogs::getSaveFileName(
       this, window->isCopy ? "Save Image Copy" : "Save Image", proposal, filters.join( ";;" ), &selected,
       QStringList( DefaultSaveExtensions.begin(), DefaultSaveExtensions.end() ) );
   // An empty name means the dialog was cancelled.
   if ( name.isEmpty() )
      return;

   TProcessingStatusDialog& status = StatusDialog();
   status.BeginTasks();
   EndProcessing();
   StatusTasks( status, "Save file:", name );
   SaveImageWindow( *window, name.toStdString(), true );
   status.EndTasks();
}

void TMainWindow::FileClose_ActionExecute()
{
   TImageWindow* window = ActiveImageWindow();
   if ( window == nullptr || !ConfirmSessions( *window ) )
      return;
   // Closing through the frame runs the window's own close handling, with its questions.
   window->Frame()->close();
}

void TMainWindow::FileCloseAll_ActionExecute()
{
   // Last opened first; a Cancel to any question stops, leaving the windows not yet reached.
   std::vector<QPointer<TImageWindow>> windows = AllImageWindows();
   TModifiedImageDialog& dialog = GetModifiedImageDialog();
   // Cancel is offered by the modified-image dialog only during this loop, and the flag is cleared
   // again even after a break.
   dialog.cancelAllowed = true;
   for ( auto i = windows.rbegin(); i != windows.rend(); ++i )
      if ( *i != nullptr && !CloseAsking( *i ) )
         break;
   dialog.cancelAllowed = false;
}

void TMainWindow::FileExit_ActionExecute()
{
   close();
}

// ---- Tool windows of the File and Edit menus ---------------------------------------------------------------------

namespace
{

// Visible, restored when minimised, in front.
void ShowProcessingWindow( QWidget& window )
{
   window.showNormal();
   window.raise();
   window.activateWindow();
}

} // namespace

void TMainWindow::FileNew_ActionExecute()
{
   // Works with no active window too; an active window's main view is just preselected.
   TNewImageWindow& window = NewImageWindow();
   if ( TImageWindow* active = ActiveImageWindow() )
      window.SelectView( active->mainView );
   ShowProcessingWindow( window );
}

void TMainWindow::FileFITSHeader_ActionExecute()
{
   TImageWindow* active = ActiveImageWindow();
   // Both header windows need an active image, so nothing happens without one.
   if ( active == nullptr )
      return;
   TFITSHeaderWindow& window = FITSHeaderWindow();
   window.SelectView( active->mainView );
   ShowProcessingWindow( window );
}

void TMainWindow::FileIPTCPhotoInfo_ActionExecute()
{
   TImageWindow* active = ActiveImageWindow();
   if ( active == nullptr )
      return;
   TIPTCPhotoInfoWindow& window = IPTCPhotoInfoWindow();
   window.SelectView( active->mainView );
   ShowProcessingWindow( window );
}

void TMainWindow::EditPreferences_ActionExecute()
{
   TPreferencesWindow& window = PreferencesWindow();
   window.LoadCurrentPreferences();
   ShowProcessingWindow( window );
}

void TMainWindow::EditReadoutOptions_ActionExecute()
{
   TReadoutOptionsWindow& window = ReadoutOptionsWindow();
   window.LoadCurrentOptions();
   // Unlike ShowProcessingWindow, showNormal is used only for a minimised window, so a maximised
   // one stays maximised.
   if ( window.isMinimized() )
      window.showNormal();
   else
      window.show();
   window.raise();
   window.activateWindow();
}

void TMainWindow::EditColorManagement_ActionExecute()
{
   // Without a usable display color management, only an error is shown and the setup dialog is
   // never opened.
   if ( !ColorManagementSettings.displayAvailable )
   {
      platform::ShowMessage( platform::Icon::Error, ApplicationTitle(),
                             "Lumenforge was unable to initialize a valid color management on this system.\n"
                             "The Color Management interface is not available." );
      return;
   }
   ColorManagementSetupDialog().ShowModal();
}

// ---- Undo ---------------------------------------------------------------------------------------------------------

void TMainWindow::EditUndo_ActionExecute()
{
   TImageWindow* window = ActiveImageWindow();
   // Nothing happens when there is neither undo nor redo data.
   if ( window == nullptr || ( !window->undoAvailable && !window->redoAvailable ) || !ConfirmSessions( *window ) )
      return;
   TProcessingStatusDialog& status = StatusDialog();
   status.BeginTasks();
   EndProcessing();
   // Undo when there are undo data, else redo.
   try
   {
      window->UndoRedo();
   }
   catch ( ... )
   {
      // The status dialog is ended before the report so it does not stay open. The failure is only
      // reported and is not passed on.
      status.EndTasks();
      // __LINE__ gives the report the line of this statement.
      ReportCaughtFailure( SourceName, __LINE__ );
      return;
   }
   status.EndTasks();
}

void TMainWindow::EditEnableUndo_ActionExecute()
{
   TImageWindow* window = ActiveImageWindow();
   if ( window == nullptr )
      return;
   if ( window->undoEnabled )
   {
      // The question comes only when there are data to lose, and No is the default. Disabling
      // without data goes straight on.
      if ( ( window->undoAvailable || window->redoAvailable ) &&
           platform::Ask( platform::Icon::Warning, "Disable Undo",
                          "Undo/redo saved images will be deleted. This cannot be undone. Proceed?",
                          platform::Buttons::YesNo, platform::Answer::No ) != platform::Answer::Yes )
         return;
      window->PurgeUndo();
      // Any undo data were purged just before, so a disabled window holds no undo or redo.
      window->undoEnabled = false;
   }
   else
      window->undoEnabled = true;
}

// ---- Clipboard ----------------------------------------------------------------------------------------------------

void TMainWindow::EditCopy_ActionExecute()
{
   TImageWindow* window = ActiveImageWindow();
   // A window may have no current view, and then nothing is copied.
   if ( window == nullptr || window->currentView == nullptr )
      return;
   try
   {
      window->currentView->CopyToClipboard();
   }
   catch ( ... )
   {
      ReportCaughtFailure( SourceName, __LINE__ );
   }
}

void TMainWindow::EditPaste_ActionExecute()
{
   // Without an image on the clipboard, nothing happens and no message is shown.
   if ( !IsClipboardImageAvailable() )
      return;
   try
   {
      NewImageWindowFromClipboard( nullptr, std::string() );
   }
   catch ( ... )
   {
      ReportCaughtFailure( SourceName, __LINE__ );
   }
}

void TMainWindow::EditPurgeClipboard_ActionExecute()
{
   // Clears the system clipboard whatever formats it holds.
   QGuiApplication::clipboard()->clear();
}

// ---- Purges -------------------------------------------------------------------------------------------------------

void TMainWindow::EditPurgeUndo_ActionExecute()
{
   int32_t count = 0;
   for ( const QPointer<TImageWindow>& window : AllImageWindows() )
      if ( window != nullptr && !PurgeWindowUndo( *window, count, count == 0 ) )
         return;
   platform::ShowMessage( platform::Icon::Information, "Purge Undo",
                          QString::number( count ) + " undo buffer(s) destroyed." );
}

void TMainWindow::EditPurgeHistograms_ActionExecute()
{
   int32_t count = 0;
   // No question is asked; the message shows the sum of the windows' discard results.
   for ( const QPointer<TImageWindow>& window : AllImageWindows() )
      if ( window != nullptr )
         count += PurgeWindowCaches( *window );
   platform::ShowMessage( platform::Icon::Information, "Purge Histograms/Statistics",
                          QString::number( count ) + " image view(s) purged." );
}

void TMainWindow::EditPurgeAll_ActionExecute()
{
   int32_t undoCount = 0;
   int32_t cacheCount = 0;
   for ( const QPointer<TImageWindow>& window : AllImageWindows() )
   {
      if ( window == nullptr )
         continue;
      // A refusal returns at once. Example: window A has no undo data, so its caches are purged,
      // then the question at window B is refused; A's caches are gone, B and the clipboard are
      // untouched, and no message appears.
      if ( !PurgeWindowUndo( *window, undoCount, undoCount == 0 ) )
         return;
      cacheCount += PurgeWindowCaches( *window );
   }
   // The clipboard is checked before it is cleared, so the message can say whether it held any
   // data.
   const QMimeData* data = QGuiApplication::clipboard()->mimeData();
   const bool clipboardHeldData = data != nullptr && !data->formats().isEmpty();
   EditPurgeClipboard_ActionExecute();
   platform::ShowMessage( platform::Icon::Information, "Purge All",
                          QString::number( undoCount ) + " undo/redo buffer(s) destroyed.\n" +
                              QString::number( cacheCount ) + " histogram/statistics structure(s) deleted.\n" +
                              ( clipboardHeldData ? "Existing" : "No" ) + " clipboard data were deleted." );
}
