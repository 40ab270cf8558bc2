// The main window's File and Edit actions, driven through their own handlers with scripted file pickers, dialogs
// and boxes: opening (dialog, recent files, dropped files), save, save as, revert, copy and paste, close all with
// its questions, undo switching and the purges.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>

#include "../../ICCTestProfiles.h"
#include "formats/TIFF.h"
#include "platform/ICCProfile.h"
#include "platform/KeyTracker.h"
#include "process/Maskable.h"
#include "windows/dialogs/ColorManagementSetupDialog.h"
#include "windows/dialogs/ModifiedImageDialog.h"
#include "windows/image/ImageFileFormat.h"
#include "windows/image/ImageFileTestSupport.h"
#include "windows/image/ImageIdentifiers.h"
#include "windows/image/ImageWindow_ICM.h"
#include "windows/main/Application.h"
#include "windows/main/MainWindow.h"
#include "windows/processing/ProcessingHistoryWindow.h"
#include "windows/processing/ProcessingStatusDialog.h"

namespace fs = std::filesystem;
using Kind = platform::FileDialogs::Kind;

namespace
{

// A fixture that gives every test a fresh main window, shown on screen so that activation and key
// clicks reach it; the file pickers, dialogs and boxes the actions raise are answered by the
// scripted expectations each test sets before it triggers an action.
class FileActionsTest : public test::ImageFileTest
{
protected:
   // The base fixture is set up before the main window is built, so whatever the window reads
   // while it starts is already in place.
   void SetUp() override
   {
      test::ImageFileTest::SetUp();
      // A new main window per test keeps recent lists, remembered folders and filter indices from
      // leaking between tests.
      main = std::make_unique<TMainWindow>();
      main->show();
   }

   // Teardown runs in the reverse order of SetUp: image windows are closed while the main window
   // still exists, then the main window goes, then the base fixture.
   void TearDown() override
   {
      CloseAllImageWindows();
      main.reset();
      test::ImageFileTest::TearDown();
   }

   // A float FITS file of a pattern, named in the temporary folder.
   std::string FITSFile( const std::string& name, float base = 0 )
   {
      // Two files written with different base values hold different pixels, which lets the drop
      // and activation tests tell their files apart; with base 0 the file matches Pattern( 6, 4 ),
      // as the first open test checks.
      std::unique_ptr<qor::Image> image( Pattern( 6, 4, 1, 0, base ) );
      const std::string path = folder.File( name );
      WriteFloatFITS( *image, path );
      return path;
   }

   TImageWindow* Find( const std::string& identifier )
   {
      // Returns null when no main view carries that identifier, so callers assert on the result
      // before using it.
      TImageWindow::View* v = FindMainViewByIdentifier( identifier );
      return v != nullptr ? v->Window() : nullptr;
   }

   // Activates the window by making its subwindow the desktop's active one, with no mouse click
   // involved.
   void Activate( TImageWindow* w ) { main->Desktop()->setActiveSubWindow( w->SubWindow() ); }

   // Makes the main window the active one again, as the desktop does once the status dialog of a file action has
   // gone (here nothing gives the activation back). Only an active main window shows a missed activation: its
   // desktop then reports no document child at all.
   void ActivateMainWindow()
   {
      main->activateWindow();
      // A failed ASSERT inside a void helper only returns from the helper; the calling test keeps
      // running, so later checks can fail for this reason too.
      ASSERT_TRUE( QTest::qWaitForWindowActive( main.get() ) );
   }

   // A drag over the main window, then the drop (Qt delivers a drop only to the widget that took the drag).
   void Drop( const QMimeData& mime, Qt::KeyboardModifiers modifiers )
   {
      // The enter event must be accepted before the drop is sent; if it is not, the assertion
      // returns from Drop and no drop event follows.
      QDragEnterEvent enter( QPoint( 10, 10 ), Qt::CopyAction, &mime, Qt::LeftButton, modifiers );
      QApplication::sendEvent( main.get(), &enter );
      ASSERT_TRUE( enter.isAccepted() );
      // Same position, action and modifiers as the enter event, so the drop matches the drag that
      // was accepted.
      QDropEvent drop( QPointF( 10, 10 ), Qt::CopyAction, &mime, Qt::LeftButton, modifiers );
      QApplication::sendEvent( main.get(), &drop );
   }

   // The recent images are read back from the menu itself, so these checks see exactly what the
   // menu lists.
   QStringList RecentImages() const { return TMainWindow::RecentFiles( main->FileOpenRecentImages_MenuItem ); }

   // Expects the modified-image question about a window, showing that message, and answers it; Cancel is offered
   // only during a Close All.
   void ExpectCloseQuestion( const QString& identifier, const char* message, int answer, bool cancelOffered )
   {
      // The lambda runs later, when the dialog appears, so it captures by value; the message is
      // kept as a pointer and has to outlive the dialog, which the string literals passed in do.
      dialogs.Expect( "ModifiedImageDialog",
                      [=]( QDialog& d )
                      {
                         // The scripted handler gets the dialog as a plain QDialog; the
                         // expectation is registered under the name ModifiedImageDialog, so the
                         // cast to that type holds.
                         auto& m = static_cast<TModifiedImageDialog&>( d );
                         EXPECT_EQ( m.Message_Label->text(), message );
                         EXPECT_TRUE( m.FilePath_Label->text().startsWith( identifier + ": " ) );
                         // isVisibleTo judges the button relative to the dialog, so the check does
                         // not depend on whether the dialog itself is on screen at that moment.
                         EXPECT_EQ( m.Cancel_SpeedButton->isVisibleTo( &m ), cancelOffered );
                         // The value returned becomes the dialog's result, the answer the closing
                         // code acts on.
                         return answer;
                      } );
   }

   std::unique_ptr<TMainWindow> main;
};

} // namespace

// ---- Opening ----------------------------------------------------------------------------------------------------------

TEST_F( FileActionsTest, OpenShowsTheImageAndListsItOnceAmongTheRecentFiles )
{
   const std::string path = FITSFile( "m31.fits" );
   // The picker is scripted: the lambda checks the request and returns the chosen paths, with the
   // second part of the Choice left empty.
   files.Expect( Kind::OpenFiles,
                 [&]( const platform::FileDialogs::Request& r )
                 {
                    EXPECT_EQ( r.caption, "Open Image" );
                    EXPECT_TRUE( r.filter.startsWith( "All Known Formats (*.tif *.tiff *.fit" ) );
                    return platform::FileDialogs::Choice{ { QString::fromStdString( path ) }, {} };
                 } );
   main->FileOpen_Action->trigger();

   // In a fresh fixture the first image window is named Image01 and the copy opened next is
   // Image02.
   TImageWindow* w = Find( "Image01" );
   ASSERT_NE( w, nullptr );
   EXPECT_EQ( w->SubWindow()->mdiArea(), main->Desktop() );
   EXPECT_EQ( w->filePath, path );
   EXPECT_FALSE( w->isCopy );
   EXPECT_TRUE( SamePixels( *w->image, *std::unique_ptr<qor::Image>( Pattern( 6, 4 ) ) ) );
   EXPECT_EQ( RecentImages(), QStringList{ QString::fromStdString( path ) } );
   // After an open, the folder of the opened file is remembered as the next starting folder of the
   // dialog.
   EXPECT_EQ( main->openDialogInitialDirectory, QString::fromStdString( folder.Path().string() ) );

   // Again as a copy: no reopen question (a copy is what was asked for), a second window, still one recent entry.
   files.Expect( Kind::OpenFiles,
                 [&]( const platform::FileDialogs::Request& r )
                 {
                    EXPECT_EQ( r.caption, "Open Image Copy" );
                    return platform::FileDialogs::Choice{ { QString::fromStdString( path ) }, {} };
                 } );
   // No reopen question is scripted, so opening the same file as a copy must raise none.
   main->FileOpenACopy_Action->trigger();
   TImageWindow* copy = Find( "Image02" );
   ASSERT_NE( copy, nullptr );
   EXPECT_TRUE( copy->isCopy );
   EXPECT_EQ( RecentImages().size(), 1 );

   // Cancelling the dialog opens nothing.
   files.ExpectCancel( Kind::OpenFiles );
   main->FileOpen_Action->trigger();
   EXPECT_EQ( MainViewList.size(), 2u );
}

TEST_F( FileActionsTest, ANameWithoutExtensionTakesTheOneOfTheLastFilter )
{
   FITSFile( "flat.fit" );
   const QStringList filters = TMainWindow::OpenDialogFilters();
   // The picker returns "flat" with the third filter (list index 2); the window keeps it as
   // 1-based index 3, whose default extension, per the table below, is "fit", so the file opened
   // is flat.fit.
   files.Expect( Kind::OpenFiles, { QString::fromStdString( folder.File( "flat" ) ) }, filters[2] ); // FITS
   main->FileOpen_Action->trigger();
   EXPECT_EQ( main->openDialogFilterIndex, 3 );
   ASSERT_EQ( MainViewList.size(), 1u );
   EXPECT_EQ( MainViewList.front()->Window()->filePath, folder.File( "flat.fit" ) );

   // With the JPEG filter last, a bare name is read as a JPEG file.
   main->openDialogFilterIndex = 5;
   prompter.Expect( "JPEG Support:\nUnable to open JPEG file" );
   main->OpenFiles( { QString::fromStdString( folder.File( "dark" ) ) }, false );
   EXPECT_EQ( MainViewList.size(), 1u );

   // Default extensions for filter indices 1 to 7 in order; indices 1, 3 and 7 all give "fit".
   const char* expected[] = { "fit", "tif", "fit", "raw", "jpg", "bmp", "fit" };
   for ( int i = 1; i <= 7; ++i )
      EXPECT_EQ( TMainWindow::OpenDialogDefaultExtension( i ), expected[i - 1] ) << i;
}

TEST_F( FileActionsTest, AfterAFailureTheUserDecidesWhetherToGoOn )
{
   const QString good = QString::fromStdString( FITSFile( "good.fits" ) );
   const QString bad = QString::fromStdString( folder.File( "missing.fits" ) );

   // The missing file comes first, so its failure box is followed by the question about the
   // remaining file.
   prompter.Expect( "Unable to open FITS file" );
   // The full record pins the message, the title, the absence of an icon and the scripted answer;
   // No stops before the good file is tried.
   prompter.Expect( { "Continue opening files?", {}, ApplicationTitle(), platform::Icon::None, platform::Answer::No } );
   main->OpenFiles( { bad, good }, false );
   EXPECT_TRUE( MainViewList.empty() );

   prompter.Expect( "Unable to open FITS file" );
   prompter.Expect( "Continue opening files?", platform::Answer::Yes );
   // Answered Yes, the open goes on to the good file, and only that file joins the recent list;
   // the failed path is never added.
   main->OpenFiles( { bad, good }, false );
   EXPECT_EQ( MainViewList.size(), 1u );
   EXPECT_EQ( RecentImages(), QStringList{ good } );

   // The last file failing asks nothing more.
   prompter.Expect( "Unable to open FITS file" );
   main->OpenFiles( { bad }, false );
}

// The box of a failed open never goes over a tool window: not when the processing history is the active window, nor
// when no window is active (the file dialog has closed and the window manager has activated nothing yet, when a box
// without a parent would be centred over whatever window had the focus, such as the processing history). The open
// runs under the status dialog, which holds the main window: the box goes over that dialog, where it can be answered.
TEST_F( FileActionsTest, TheBoxOfAFailedOpenGoesOverTheDialogThatRunsItNotOverAToolWindow )
{
   // The history window is a child of the main window and of type Qt::Tool, the kind of window the
   // failure box must never sit on.
   TProcessingHistoryWindow history( main.get() );
   history.show();
   history.activateWindow();
   ASSERT_TRUE( QTest::qWaitForWindowActive( &history ) );
   ASSERT_EQ( history.windowType(), Qt::Tool );
   const QString missing = QString::fromStdString( folder.File( "missing.fits" ) );
   // The first pass runs with the history active, the second with no active window at all.
   for ( bool noneActive : { false, true } )
   {
      SCOPED_TRACE( noneActive ? "no active window" : "the history active" );
      // Records from the previous pass are cleared so that Records()[0] is this pass's box.
      prompter.Clear();
      if ( noneActive )
         QApplication::setActiveWindow( nullptr );
      prompter.Expect( "Unable to open FITS file" );
      main->OpenFiles( { missing }, false );
      ASSERT_EQ( prompter.Records().size(), 1u );
      QWidget* parent = prompter.Records()[0].parent;
      // On failure the object name of the wrong parent is printed, which shows which window the
      // box went over.
      EXPECT_EQ( parent, &StatusDialog() ) << ( parent != nullptr ? parent->objectName().toStdString() : "none" );
   }
}

TEST_F( FileActionsTest, ProcessIconSetModulesGoToTheirLoaderAndTheirOwnRecentList )
{
   const QString module = QString::fromStdString( folder.File( "icons.LF-PSM" ) );
   // Without a loader, module files are refused.
   main->processIconSetLoader = nullptr;
   prompter.Expect( "Process icon set modules cannot be opened by this version of Lumenforge" );
   main->OpenFiles( { module }, false );
   // A refused module is not added to the process icon recent list.
   EXPECT_TRUE( TMainWindow::RecentFiles( main->FileOpenRecentProcessIcons_MenuItem ).isEmpty() );

   QStringList loaded;
   // The loader records what it was handed and reports success, so the test can check the path and
   // the merge flag that reached it.
   main->processIconSetLoader = [&]( const QString& path, bool merge )
   {
      EXPECT_TRUE( merge );
      loaded << path;
      return true;
   };
   // The flag that opens images as copies arrives at the loader as merge; the lambda expects true.
   main->OpenFiles( { module }, true );
   EXPECT_EQ( loaded, QStringList{ module } );
   EXPECT_EQ( TMainWindow::RecentFiles( main->FileOpenRecentProcessIcons_MenuItem ), QStringList{ module } );
   // A module goes only to its own recent list, never to the image list.
   EXPECT_TRUE( RecentImages().isEmpty() );
}

TEST_F( FileActionsTest, RecentListsHoldTenFilesNewestFirstAndReopenWithShiftAsCopies )
{
   QMenu* menu = main->FileOpenRecentImages_MenuItem;
   // Eleven paths go in; the list keeps ten, so img0, the oldest, is dropped.
   for ( int i = 0; i < 11; ++i )
      main->AddRecentFile( menu, QString( "/data/img%1.fits" ).arg( i ) );
   QStringList recent = RecentImages();
   ASSERT_EQ( recent.size(), 10 );
   EXPECT_EQ( recent.front(), "/data/img10.fits" );
   EXPECT_EQ( recent.back(), "/data/img1.fits" );

   // The match ignores case: the upper-case spelling counts as img5 already listed, and the order
   // stays the same.
   main->AddRecentFile( menu, "/DATA/IMG5.FITS" ); // already there, in other case: keeps its place
   EXPECT_EQ( RecentImages(), recent );

   // An ampersand is part of the path, not a shortcut mark.
   main->AddRecentFile( menu, "/data/R&D.fits" );
   // Qt reads a single ampersand in menu text as a shortcut mark, so the displayed text doubles
   // it.
   EXPECT_EQ( menu->actions().front()->text(), "/data/R&&D.fits" );
   // A tab is a blank there: it would move the rest of the path into the shortcut column.
   main->AddRecentFile( menu, "/data/night\t2.fits" );
   EXPECT_EQ( menu->actions().front()->text(), "/data/night 2.fits" );
   // The stored path keeps the tab; only the displayed text replaces it, so reopening uses the
   // real file name.
   EXPECT_EQ( RecentImages().front(), "/data/night\t2.fits" );

   // A click opens the item; with Shift held, as a copy.
   const QString path = QString::fromStdString( FITSFile( "recent.fits" ) );
   main->AddRecentFile( menu, path );
   // Shift is pressed through the key tracker rather than a key event, and released right after so
   // no later step sees it held.
   platform::KeyTracker::Instance().Press( Qt::Key_Shift );
   menu->actions().front()->trigger();
   platform::KeyTracker::Instance().Release( Qt::Key_Shift );
   ASSERT_EQ( MainViewList.size(), 1u );
   EXPECT_TRUE( MainViewList.front()->Window()->isCopy );
}

TEST_F( FileActionsTest, DroppedFilesAreOpenedAsCopiesWhileCtrlIsHeld )
{
   const std::string a = FITSFile( "a.fits" );
   const std::string b = FITSFile( "b.fits", 0.25f );
   QMimeData mime;
   mime.setUrls( { QUrl::fromLocalFile( QString::fromStdString( a ) ) } );
   Drop( mime, Qt::NoModifier );
   // Events are processed so that anything the drop queued has run before the windows are counted.
   QCoreApplication::processEvents();
   ASSERT_EQ( MainViewList.size(), 1u );
   EXPECT_FALSE( MainViewList.front()->Window()->isCopy );

   // A long path is taken whole.
   const std::string deep = ( folder.Path() / std::string( 200, 'd' ) / std::string( 120, 'f' ) ).string() + ".fits";
   fs::create_directories( fs::path( deep ).parent_path() );
   fs::copy_file( b, deep );
   mime.setUrls( { QUrl::fromLocalFile( QString::fromStdString( deep ) ) } );
   // Ctrl held during the drag and the drop makes this open a copy; the path kept must still be
   // the long one, whole.
   Drop( mime, Qt::ControlModifier );
   QCoreApplication::processEvents();
   ASSERT_EQ( MainViewList.size(), 2u );
   EXPECT_TRUE( MainViewList.back()->Window()->isCopy );
   EXPECT_EQ( MainViewList.back()->Window()->filePath, deep );
}

// The window opened last is the one the next action works on: Save As proposes its name and Close closes it.
TEST_F( FileActionsTest, TheWindowOpenedLastIsTheActiveOne )
{
   const QString a = QString::fromStdString( FITSFile( "andromeda.fits" ) );
   const QString b = QString::fromStdString( FITSFile( "bode.fits", 0.25f ) );
   for ( const QString& path : { a, b } )
   {
      // Only the chosen paths are scripted, so the request contents are not checked here.
      files.Expect( Kind::OpenFiles, { path } );
      main->FileOpen_Action->trigger();
   }
   // The main window is reactivated so the desktop reports its active child again; without this no
   // image window would be reported as active.
   ActivateMainWindow();
   ASSERT_EQ( MainViewList.size(), 2u );
   TImageWindow* second = MainViewList.back()->Window();
   ASSERT_EQ( second->filePath, b.toStdString() );
   EXPECT_EQ( main->ActiveImageWindow(), second );

   files.Expect( Kind::SaveFile,
                 [&]( const platform::FileDialogs::Request& r )
                 {
                    // Save As proposes the active window's path without its extension,
                    // folder/bode, so the second window opened is the one it works on.
                    EXPECT_EQ( r.directory, QString::fromStdString( folder.File( "bode" ) ) );
                    // An empty Choice is a cancel: nothing is written.
                    return platform::FileDialogs::Choice{};
                 } );
   main->FileSaveAs_Action->trigger();

   main->FileClose_Action->trigger();
   // Closed windows are deleted later; the pending deletions are flushed before the windows are
   // counted.
   FlushDeletes();
   ASSERT_EQ( MainViewList.size(), 1u );
   EXPECT_EQ( MainViewList.front()->Window()->filePath, a.toStdString() );

   // Several files of one Open (as copies: nothing asked): the last of them.
   main->OpenFiles( { b, a }, true );
   ActivateMainWindow();
   ASSERT_EQ( MainViewList.size(), 3u );
   EXPECT_EQ( main->ActiveImageWindow(), MainViewList.back()->Window() );
   EXPECT_EQ( main->ActiveImageWindow()->filePath, a.toStdString() );
}

// Whichever way a window comes to be, it is the active one afterwards, not the window that was active before.
TEST_F( FileActionsTest, EveryNewImageWindowBecomesTheActiveOne )
{
   auto file = [&]( const char* name ) { return QString::fromStdString( FITSFile( name ) ); };
   // Each case names a way of making a window, used as the trace label, and the steps that make
   // it.
   struct Case
   {
      const char* how;
      std::function<void()> make;
   };
   const Case cases[] = {
      { "open a copy",
        [&]
        {
           files.Expect( Kind::OpenFiles, { file( "copy.fits" ) } );
           main->FileOpenACopy_Action->trigger();
        } },
      { "open recent",
        [&]
        {
           main->AddRecentFile( main->FileOpenRecentImages_MenuItem, file( "recent.fits" ) );
           main->FileOpenRecentImages_MenuItem->actions().front()->trigger();
        } },
      { "drop",
        [&]
        {
           QMimeData mime;
           mime.setUrls( { QUrl::fromLocalFile( file( "dropped.fits" ) ) } );
           Drop( mime, Qt::NoModifier );
           QCoreApplication::processEvents();
        } },
      { "paste",
        [&]
        {
           // Copy takes the active window, the fresh one made at the top of the loop, and Paste
           // makes the new window from it.
           main->EditCopy_Action->trigger();
           main->EditPaste_Action->trigger();
        } },
      { "created", [] { CreateImageWindow( nullptr, Pattern( 2, 2 ), "" ); } },
   };
   for ( const Case& c : cases )
   {
      SCOPED_TRACE( c.how );
      // Every pass makes and activates a window of its own first, so the new one has to take
      // activation away from it; windows pile up across the passes, and the newest is always at
      // the back of the list.
      TImageWindow* before = CreateImageWindow( nullptr, Pattern( 3, 3 ), "" );
      Activate( before );
      c.make();
      ActivateMainWindow();
      TImageWindow* made = MainViewList.back()->Window();
      ASSERT_NE( made, before );
      // The new window must be on screen as well as active.
      EXPECT_TRUE( made->SubWindow()->isVisible() );
      EXPECT_EQ( main->ActiveImageWindow(), made );
   }
}

// ---- Saving and reverting -------------------------------------------------------------------------------------------

TEST_F( FileActionsTest, SaveWritesTheFileInPlaceWithoutADialog )
{
   const std::string path = FITSFile( "light.fits" );
   main->OpenFiles( { QString::fromStdString( path ) }, false );
   TImageWindow* w = MainViewList.front()->Window();
   Activate( w );
   // One pixel is changed and the window marked modified, so the save has both a change to write
   // and a count to reset.
   w->image->Pixel( 2, 2 ) = 0.875f;
   w->mainView->Modified( false );

   main->FileSave_Action->trigger();
   EXPECT_EQ( w->modificationCount, 0 );
   qor::Image back;
   ImageFileData data;
   // The file is read back from disk, so the check sees what was written, not the window's pixels.
   ReadImageFile( back, path, data );
   EXPECT_EQ( back.Pixel( 2, 2 ), 0.875f );
   // The folder holds only the original file after the save: no second file is created.
   EXPECT_EQ( FolderNames(), std::vector<std::string>{ "light.fits" } );
}

TEST_F( FileActionsTest, SaveOfACopyRunsOnlySaveAsAndItsCancelWritesNothing )
{
   const std::string path = FITSFile( "copy.fits" );
   // true opens it as a copy, so Save has no file of its own to write to.
   main->OpenFiles( { QString::fromStdString( path ) }, true );
   TImageWindow* w = MainViewList.front()->Window();
   Activate( w );
   const std::string before = Contents( path );
   files.Expect( Kind::SaveFile,
                 [&]( const platform::FileDialogs::Request& r )
                 {
                    EXPECT_EQ( r.caption, "Save Image Copy" );
                    EXPECT_EQ( r.directory, QString::fromStdString( folder.File( "copy" ) ) );
                    // Cancelling the Save As that Save starts for a copy writes nothing.
                    return platform::FileDialogs::Choice{};
                 } );
   main->FileSave_Action->trigger();
   // The original file is unchanged byte for byte, and no other file appears in the folder.
   EXPECT_EQ( Contents( path ), before );
   EXPECT_EQ( FolderNames(), std::vector<std::string>{ "copy.fits" } );
}

TEST_F( FileActionsTest, SaveAsProposesTheFilesNameFormatAndExtensionFirst )
{
   struct Case
   {
      const char* path;
      ImageFileFormat format;
      int filterIndex;
      const char* extension; // the proposed format's default extension
      const char* pattern;
   };
   // The proposed extension and the pattern order follow the file's own spelling; a BMP file, for
   // which the save list has no filter, gets the FITS filter with the same "fts" first as an .FTS
   // file.
   const Case cases[] = {
      { "/d/SCAN.TIFF", TIFFImageFileFormat, 1, "tiff", "*.tiff;*.tif" },
      { "/d/scan.TIF", TIFFImageFileFormat, 1, "tif", "*.tif;*.tiff" },
      { "/d/raw.raw", RAWImageFileFormat, 3, "raw", "*.raw" },
      { "/d/p.Jpeg", JPEGImageFileFormat, 4, "jpeg", "*.jpeg;*.jpg" },
      { "/d/p.JPG", JPEGImageFileFormat, 4, "jpg", "*.jpg;*.jpeg" },
      { "/d/m.fit", FITSImageFileFormat, 2, "fit", "*.fit;*.fits;*.fts" },
      { "/d/m.fits", FITSImageFileFormat, 2, "fits", "*.fits;*.fit;*.fts" },
      { "/d/m.FTS", FITSImageFileFormat, 2, "fts", "*.fts;*.fit;*.fits" },
      { "/d/b.bmp", BMPImageFileFormat, 2, "fts", "*.fts;*.fit;*.fits" },
   };
   TImageWindow* w = CreateImageWindow( nullptr, Pattern( 2, 2 ), "" );
   // A window without a file gets the FITS filter, index 2, and no proposed name.
   const SaveAsDialogSetup none = SaveAsDialogSetup::For( w );
   EXPECT_EQ( none.filterIndex, 2 );
   EXPECT_TRUE( none.fileName.isEmpty() );
   for ( const Case& c : cases )
   {
      w->filePath = c.path;
      w->fileFormat = c.format;
      const SaveAsDialogSetup s = SaveAsDialogSetup::For( w );
      EXPECT_EQ( s.directory, "/d" ) << c.path;
      // The name is the path after "/d/" up to the first dot; for "/d/SCAN.TIFF", mid( 3 ) gives
      // "SCAN.TIFF" and the section before the dot is "SCAN".
      EXPECT_EQ( s.fileName, QString( c.path ).mid( 3 ).section( '.', 0, 0 ) ) << c.path;
      EXPECT_EQ( s.filterIndex, c.filterIndex ) << c.path;
      // filterIndex counts from 1, while the extension and pattern vectors count from 0, hence the
      // minus one.
      EXPECT_EQ( s.defaultExtensions[size_t( c.filterIndex - 1 )], c.extension ) << c.path;
      // The pattern of the file's own extension leads, in lower case, followed by the others in
      // their usual order; "scan.TIF" gives "*.tif;*.tiff".
      EXPECT_EQ( s.patterns[size_t( c.filterIndex - 1 )], c.pattern ) << c.path;
   }
   // The four save filters in order, TIFF, FITS, RAW and JPEG, are the ones indices 1 to 4 of the
   // table refer to.
   EXPECT_EQ( SaveAsDialogSetup::For( w ).Filters().join( ";;" ),
              "TIFF Files (*.tif *.tiff);;FITS Files (*.fts *.fit *.fits);;RAW Files (*.raw);;JPEG Files (*.jpg *.jpeg)" );
}

TEST_F( FileActionsTest, SaveAsAppendsTheExtensionOfTheChosenTypeAndTheWindowTakesTheNewName )
{
   TImageWindow* w = CreateImageWindow( nullptr, Pattern( 3, 3 ), "" );
   Activate( w );
   // The setup is computed once, while the window has no file, so Filters()[0] is TIFF and
   // Filters()[1] is FITS for every step below.
   const SaveAsDialogSetup setup = SaveAsDialogSetup::For( w );

   // Cancel in the options dialog writes nothing and says nothing.
   files.Expect( Kind::SaveFile, { QString::fromStdString( folder.File( "result" ) ) }, setup.Filters()[1] );
   dialogs.ExpectResult( "FITSFileOptionsDialog", QDialog::Rejected );
   main->FileSaveAs_Action->trigger();
   EXPECT_TRUE( FolderNames().empty() );
   EXPECT_TRUE( w->filePath.empty() );

   // 32-bit floating point chosen in the dialog: the file holds the samples exactly.
   files.Expect( Kind::SaveFile, { QString::fromStdString( folder.File( "result" ) ) }, setup.Filters()[1] );
   dialogs.Expect( "FITSFileOptionsDialog",
                   []( QDialog& d )
                   {
                      // The controls are found by object name; if a name changed, findChild would
                      // return null and this handler would crash instead of failing.
                      d.findChild<QRadioButton*>( "IEEE32FP_RadioButton" )->click();
                      d.findChild<QPushButton*>( "OK_SpeedButton" )->click();
                      return int( QDialog::Accepted );
                   } );
   main->FileSaveAs_Action->trigger();
   // The bare "result" took the FITS default extension, "fit", and the window took the new path
   // and format.
   EXPECT_EQ( w->filePath, folder.File( "result.fit" ) );
   EXPECT_EQ( w->fileFormat, FITSImageFileFormat );
   EXPECT_EQ( w->modificationCount, 0 );
   qor::Image back;
   ImageFileData data;
   ReadImageFile( back, folder.File( "result.fit" ), data );
   // The options read back from the file show the sample type chosen in the dialog.
   EXPECT_TRUE( data.fitsOptions->floatingPoint );
   EXPECT_EQ( data.fitsOptions->bitsPerSample, 32 );
   EXPECT_TRUE( SamePixels( back, *w->image ) );

   // Saved again as another FITS file with other options: the old one stays as it was.
   const std::string first = Contents( folder.File( "result.fit" ) );
   files.Expect( Kind::SaveFile,
                 [&]( const platform::FileDialogs::Request& r )
                 {
                    EXPECT_EQ( r.caption, "Save Image" );
                    // The proposal is the window's current path without its extension, since the
                    // window took the new name.
                    EXPECT_EQ( r.directory, QString::fromStdString( folder.File( "result" ) ) );
                    // This choice carries its own extension, so "second.fits" is used as given.
                    return platform::FileDialogs::Choice{ { QString::fromStdString( folder.File( "second.fits" ) ) },
                                                          {} };
                 } );
   dialogs.Expect( "FITSFileOptionsDialog",
                   []( QDialog& d )
                   {
                      d.findChild<QRadioButton*>( "UInt16_RadioButton" )->click();
                      d.findChild<QPushButton*>( "OK_SpeedButton" )->click();
                      return int( QDialog::Accepted );
                   } );
   main->FileSaveAs_Action->trigger();
   EXPECT_EQ( w->filePath, folder.File( "second.fits" ) );
   EXPECT_EQ( Contents( folder.File( "result.fit" ) ), first );
   ReadImageFile( back, folder.File( "second.fits" ), data );
   EXPECT_FALSE( data.fitsOptions->floatingPoint );
   EXPECT_EQ( data.fitsOptions->bitsPerSample, 16 );

   // The TIFF type with a bare name: the extension says TIFF, whose questions and options come with it.
   files.Expect( Kind::SaveFile, { QString::fromStdString( folder.File( "other" ) ) }, setup.Filters()[0] );
   // Saving to TIFF first asks about the FITS keywords, answered Yes, and then shows the TIFF
   // options; "tif" is the extension added to the bare name.
   prompter.Expect( "FITS header keywords cannot be embedded in TIFF files", platform::Answer::Yes );
   dialogs.ExpectResult( "TIFFFileOptionsDialog", QDialog::Accepted );
   main->FileSaveAs_Action->trigger();
   EXPECT_EQ( w->filePath, folder.File( "other.tif" ) );
}

TEST_F( FileActionsTest, RevertAsksFirstAndAFailedRevertClosesTheWindow )
{
   const std::string path = FITSFile( "rev.fits" );
   main->OpenFiles( { QString::fromStdString( path ) }, false );
   TImageWindow* w = MainViewList.front()->Window();
   Activate( w );

   // Unmodified: nothing to revert.
   main->FileRevert_Action->trigger();

   // Pixel (0,0) of the image opened from the file is 0; after the fill it reads 0.5, so the tests
   // below can tell whether the file was read again.
   w->image->Fill( 0, 0.5f );
   w->mainView->Modified( false );
   // Answered No, the window keeps the changed data.
   prompter.Expect( { "Revert cannot be undone: Current data will be lost. Proceed?", {}, QString( "Revert" ),
                      platform::Icon::Warning, platform::Answer::No } );
   main->FileRevert_Action->trigger();
   EXPECT_EQ( w->image->Pixel( 0, 0 ), 0.5f );

   prompter.Expect( "Revert cannot be undone", platform::Answer::Yes );
   // Answered Yes, the data come from the file again, so pixel (0,0) is back to 0 and the
   // modification count back to zero.
   main->FileRevert_Action->trigger();
   EXPECT_EQ( w->image->Pixel( 0, 0 ), 0.0f );
   EXPECT_EQ( w->modificationCount, 0 );

   w->image->Fill( 0, 0.5f );
   w->mainView->Modified( false );
   // With the file gone the revert fails after the confirmation; the window is then closed, which
   // asks the unsaved-changes question without Cancel, answered Yes here.
   fs::remove( path );
   prompter.Expect( "Revert cannot be undone", platform::Answer::Yes );
   prompter.Expect( "Cannot revert: original file does not exist" );
   ExpectCloseQuestion( QString::fromStdString( w->mainView->Identifier() ),
                        "The image has been modified and is unsaved. Close anyway?", TModifiedImageDialog::YesResult,
                        false );
   main->FileRevert_Action->trigger();
   // The closed window is deleted only once pending deletions are flushed.
   FlushDeletes();
   EXPECT_TRUE( MainViewList.empty() );
}

// ---- Clipboard ------------------------------------------------------------------------------------------------------

TEST_F( FileActionsTest, CopyAndPasteMakeANewWindowWithTheSamePixels )
{
   // A named source window, made active so that Copy takes its pixels.
   TImageWindow* w = CreateImageWindow( nullptr, Pattern( 4, 3, 3, qor::ColorSpace::RGB ), "Source" );
   Activate( w );
   main->EditCopy_Action->trigger();
   ASSERT_TRUE( IsClipboardImageAvailable() );
   main->EditPaste_Action->trigger();
   ASSERT_EQ( MainViewList.size(), 2u );
   TImageWindow* pasted = MainViewList.back()->Window();
   EXPECT_NE( pasted, w );
   // The pasted window has no file behind it and the same pixels as the source.
   EXPECT_TRUE( pasted->filePath.empty() );
   EXPECT_TRUE( SamePixels( *pasted->image, *w->image ) );

   // A damaged block is reported and makes nothing.
   auto* data = new QMimeData;
   // A block the reader rejects, put under the program's own raw image format so that Paste tries
   // to read it.
   data->setData( main->rawImageClipboardFormat, QByteArray( 20, '\x7F' ) );
   QGuiApplication::clipboard()->setMimeData( data );
   prompter.Expect( { "Invalid clipboard image data", {}, ApplicationTitle(), platform::Icon::Warning,
                      platform::Answer::Ok } );
   main->EditPaste_Action->trigger();
   // After the warning no window is made.
   EXPECT_EQ( MainViewList.size(), 2u );
}

// ---- Closing --------------------------------------------------------------------------------------------------------

TEST_F( FileActionsTest, CloseAllGoesFromTheLastWindowAndStopsAtCancel )
{
   TImageWindow* first = CreateImageWindow( nullptr, Pattern( 2, 2 ), "First" );
   TImageWindow* second = CreateImageWindow( nullptr, Pattern( 2, 2 ), "Second" );
   TImageWindow* third = CreateImageWindow( nullptr, Pattern( 2, 2 ), "Third" );
   // All three are marked modified, so Close All asks about each one it reaches.
   for ( TImageWindow* w : { first, second, third } )
      w->modificationCount = 1;

   // No for the third keeps it and goes on; Cancel for the second stops: the first is not asked.
   auto expect = [&]( const char* identifier, int answer )
   { ExpectCloseQuestion( identifier, "The image has been modified and is unsaved. Close anyway?", answer, true ); };
   // Close All asks from the last window backwards: Third is asked first, and No keeps it while
   // the closing goes on.
   expect( "Third", TModifiedImageDialog::NoResult );
   // Cancel at Second stops Close All, so First is never asked and all three stay.
   expect( "Second", TModifiedImageDialog::CancelResult );
   main->FileCloseAll_Action->trigger();
   FlushDeletes();
   EXPECT_EQ( MainViewList.size(), 3u );
   // Once Close All has ended, the dialog no longer offers Cancel.
   EXPECT_FALSE( GetModifiedImageDialog().cancelAllowed );

   // A window that is only somebody's mask is asked about too, and Cancel there stops as well.
   second->modificationCount = 0;
   // Second is now unmodified but serves as another object's mask, which is reason enough to ask.
   Maskable user;
   user.SetMask( second );
   expect( "Third", TModifiedImageDialog::YesResult );
   ExpectCloseQuestion( "Second", "There exist active mask references to this image. Close anyway?",
                        TModifiedImageDialog::CancelResult, true );
   main->FileCloseAll_Action->trigger();
   FlushDeletes();
   ASSERT_EQ( MainViewList.size(), 2u );
   // Third closed on Yes; Cancel at Second kept it and First, so Second is the last of the two
   // left.
   EXPECT_EQ( MainViewList.back()->Window(), second );

   // Two plain Yes answers: one for the mask question about Second, one for the unsaved question
   // about First.
   dialogs.ExpectResult( "ModifiedImageDialog", TModifiedImageDialog::YesResult );
   dialogs.ExpectResult( "ModifiedImageDialog", TModifiedImageDialog::YesResult );
   main->FileCloseAll_Action->trigger();
   FlushDeletes();
   EXPECT_TRUE( MainViewList.empty() );
   // Closing the window that served as a mask clears the reference held to it.
   EXPECT_EQ( user.mask, nullptr );
}

// Ctrl+F4 closes the active image window, asking first about its unsaved changes; File > Close shows the key, and
// Ctrl+W stays Fit Window.
TEST_F( FileActionsTest, CtrlF4ClosesTheActiveImageWindowAfterTheUsualQuestion )
{
   EXPECT_TRUE( main->File_Menu->actions().contains( main->FileClose_Action ) );
   // The native text is compared, so the check matches what File > Close shows beside the item.
   EXPECT_EQ( main->FileClose_Action->shortcut().toString( QKeySequence::NativeText ), "Ctrl+F4" );
   EXPECT_EQ( main->WindowFitWindow_Action->shortcut(), QKeySequence( "Ctrl+W" ) );

   TImageWindow* kept = CreateImageWindow( nullptr, Pattern( 2, 2 ), "Kept" );
   TImageWindow* closed = CreateImageWindow( nullptr, Pattern( 2, 2 ), "Closed" );
   kept->modificationCount = 1;
   closed->modificationCount = 1;
   // The main window must be active for the key click to reach its shortcut.
   ActivateMainWindow();
   Activate( closed );

   ExpectCloseQuestion( "Closed", "The image has been modified and is unsaved. Close anyway?",
                        TModifiedImageDialog::NoResult, false );
   // Answered No, the window stays.
   QTest::keyClick( main.get(), Qt::Key_F4, Qt::ControlModifier );
   FlushDeletes();
   EXPECT_EQ( MainViewList.size(), 2u );

   ExpectCloseQuestion( "Closed", "The image has been modified and is unsaved. Close anyway?",
                        TModifiedImageDialog::YesResult, false );
   QTest::keyClick( main.get(), Qt::Key_F4, Qt::ControlModifier );
   FlushDeletes();
   ASSERT_EQ( MainViewList.size(), 1u );
   EXPECT_EQ( MainViewList.front()->Window(), kept );
   // Every scripted dialog was used: each key press asked exactly once.
   EXPECT_EQ( dialogs.PendingCount(), 0u );
   // Ctrl let go, for what comes after.
   QTest::keyRelease( main.get(), Qt::Key_Control );
   // The key tracker is cleared too, so no later step sees Ctrl as held.
   platform::KeyTracker::Instance().ReleaseAll();
}

// ---- Undo and purges ------------------------------------------------------------------------------------------------

TEST_F( FileActionsTest, DisablingUndoAsksOnlyWhenThereAreUndoData )
{
   TImageWindow* w = CreateImageWindow( nullptr, Pattern( 2, 2 ), "" );
   Activate( w );
   // With no undo data, switching undo off and on again asks nothing.
   main->EditEnableUndo_Action->trigger();
   EXPECT_FALSE( w->undoEnabled );
   main->EditEnableUndo_Action->trigger();
   EXPECT_TRUE( w->undoEnabled );

   // The flag is set directly to stand for undo data held by the window.
   w->undoAvailable = true;
   // The record pins the message, the "Disable Undo" title and the No answer; the icon is left
   // default.
   prompter.Expect( { "Undo/redo saved images will be deleted", {}, QString( "Disable Undo" ), {},
                      platform::Answer::No } );
   // Answered No, undo stays on and its data are kept.
   main->EditEnableUndo_Action->trigger();
   EXPECT_TRUE( w->undoEnabled );
   EXPECT_TRUE( w->undoAvailable );
   prompter.Expect( "Undo/redo saved images will be deleted", platform::Answer::Yes );
   // Answered Yes, undo goes off and its data are dropped.
   main->EditEnableUndo_Action->trigger();
   EXPECT_FALSE( w->undoEnabled );
   EXPECT_FALSE( w->undoAvailable );
}

TEST_F( FileActionsTest, PurgesAskOnceAndReportWhatTheyDeleted )
{
   TImageWindow* a = CreateImageWindow( nullptr, Pattern( 2, 2 ), "" );
   TImageWindow* b = CreateImageWindow( nullptr, Pattern( 2, 2 ), "" );

   // With no undo data anywhere, Purge Undo asks nothing and reports 0.
   prompter.Expect( { "0 undo buffer(s) destroyed.", {}, QString( "Purge Undo" ), platform::Icon::Information,
                      platform::Answer::Ok } );
   main->EditPurgeUndo_Action->trigger();

   a->undoAvailable = true;
   b->redoAvailable = true;
   // Cancel keeps both windows' buffers.
   prompter.Expect( "Undo/redo saved images will be deleted", platform::Answer::Cancel );
   main->EditPurgeUndo_Action->trigger();
   EXPECT_TRUE( a->undoAvailable );
   EXPECT_TRUE( b->redoAvailable );

   prompter.Expect( "Undo/redo saved images will be deleted", platform::Answer::Ok );
   // a's undo plus b's redo give the 2 buffers reported.
   prompter.Expect( "2 undo buffer(s) destroyed." );
   main->EditPurgeUndo_Action->trigger();
   EXPECT_FALSE( a->undoAvailable );
   EXPECT_FALSE( b->redoAvailable );

   a->mainView->CalculateHistograms( 256, false );
   a->mainView->CalculateStatistics( false );
   b->mainView->CalculateHistograms( 256, false );
   // a's histograms and statistics plus b's histograms make the 3 reported.
   prompter.Expect( { "3 image view(s) purged.", {}, QString( "Purge Histograms/Statistics" ),
                      platform::Icon::Information, platform::Answer::Ok } );
   main->EditPurgeHistograms_Action->trigger();
   EXPECT_EQ( a->mainView->Histograms(), nullptr );

   // One undo buffer and one histogram structure, both on b, and text on the clipboard: Purge All
   // reports 1, 1 and the clipboard cleared.
   b->undoAvailable = true;
   b->mainView->CalculateHistograms( 256, false );
   QGuiApplication::clipboard()->setText( "text" );
   prompter.Expect( "Undo/redo saved images will be deleted", platform::Answer::Ok );
   prompter.Expect( { "1 undo/redo buffer(s) destroyed.\n1 histogram/statistics structure(s) deleted.\n"
                      "Existing clipboard data were deleted.",
                      {}, QString( "Purge All" ), platform::Icon::Information, platform::Answer::Ok } );
   main->EditPurgeAll_Action->trigger();
   const QMimeData* left = QGuiApplication::clipboard()->mimeData();
   // A cleared clipboard may hold no mime data at all or one with no formats; either counts.
   EXPECT_TRUE( left == nullptr || left->formats().isEmpty() );

   // Run again with nothing left, every count is 0 and the clipboard line changes to say nothing
   // was deleted.
   prompter.Expect( "0 undo/redo buffer(s) destroyed.\n0 histogram/statistics structure(s) deleted.\n"
                    "No clipboard data were deleted." );
   main->EditPurgeAll_Action->trigger();
}

// A TIFF file with an embedded Adobe-compatible profile opens as the mismatch policy says: the profile kept with
// the pixels as read, or the pixels converted to the default profile, which the window then carries; either way
// the window displays through the monitor profile.
TEST_F( FileActionsTest, AnEmbeddedProfileIsKeptOrConvertedOnOpenAsThePolicySays )
{
   ASSERT_TRUE( ColorManagementSettings.displayAvailable );
   cmsHPROFILE adobe = test::MakeAdobeCompatibleProfile( "Adobe-compatible RGB" );
   cmsUInt32Number size = 0;
   // The first call with a null buffer only reports the size, and the second fills a buffer of
   // that size.
   cmsSaveProfileToMem( adobe, nullptr, &size );
   std::vector<uint8_t> adobeBytes( size );
   cmsSaveProfileToMem( adobe, adobeBytes.data(), &size );
   // The profile handle is closed once its bytes are captured; only the bytes are used from here
   // on.
   cmsCloseProfile( adobe );
   std::unique_ptr<qor::Image> image( Pattern( 6, 4, 3, qor::ColorSpace::RGB, 0.2f ) );
   const std::string path = folder.File( "adobe.tif" );
   TIFFOptions options;
   // 16-bit samples, so one step is 1/65535, the tolerance used when the pixels are kept.
   options.bitsPerSample = 16;
   WriteTIFF( *image, path, &options, &adobeBytes, nullptr );
   // The policy is saved here and restored after the loop, since the loop changes the shared
   // setting.
   const int8_t saved = ColorManagementSettings.OnProfileMismatch;

   for ( int policy : { 1, 2 } ) // keep, convert
   {
      ColorManagementSettings.OnProfileMismatch = int8_t( policy );
      main->OpenFiles( { QString::fromStdString( path ) }, false );
      ASSERT_EQ( MainViewList.size(), 1u );
      TImageWindow* w = MainViewList.front()->Window();
      ASSERT_NE( w->iccProfile, nullptr );
      if ( policy == 1 )
      {
         // Kept: the window carries the embedded bytes, and sample 7 of channel 0 matches the
         // written data within one 16-bit step.
         EXPECT_EQ( *w->iccProfile, adobeBytes );
         EXPECT_NEAR( w->image->PixelData( 0 )[7], image->PixelData( 0 )[7], 1.0 / 65535 );
      }
      else
      {
         EXPECT_EQ( *w->iccProfile, *ColorManagementSettings.defaultRGBProfileData );
         // Converted: the window carries the default RGB profile, and sample 7 differs from the
         // written data in channel 0 or channel 2.
         EXPECT_FALSE( w->image->PixelData( 0 )[7] == image->PixelData( 0 )[7] &&
                       w->image->PixelData( 2 )[7] == image->PixelData( 2 )[7] );
      }
      EXPECT_TRUE( w->colorManagementEnabled );
      EXPECT_NE( w->iccProfileHandle, nullptr );
      // The window is closed each pass, so the next open finds exactly one window again.
      CloseAllImageWindows();
   }
   ColorManagementSettings.OnProfileMismatch = saved;
}

TEST_F( FileActionsTest, ColorManagementSetupEditsTheSettingsWhenAvailable )
{
   // The main window started display colour management on the program's own monitor profile (sRGB).
   ASSERT_TRUE( ColorManagementSettings.displayAvailable );
   // The two settings the dialog changes are saved, to check them against and to restore them
   // afterwards.
   const int8_t mismatch = ColorManagementSettings.OnProfileMismatch;
   const bool embedding = ColorManagementSettings.DefaultProfileEmbedding;

   const std::string rgbDefault = ColorManagementSettings.DefaultRGBProfilePath;
   const std::string grayDefault = ColorManagementSettings.DefaultGrayProfilePath;
   // A default RGB profile path is required, since the dialog's path panel has to show it.
   ASSERT_FALSE( rgbDefault.empty() );

   // Cancel after changing the choices leaves the settings alone; OK stores them.
   for ( bool ok : { false, true } )
   {
      dialogs.Expect( "ColorManagementSetupDialog",
                      [ok]( QDialog& d )
                      {
                         auto& setup = static_cast<TColorManagementSetupDialog&>( d );
                         // The default profiles shown are those in effect (at first start, the monitor's, which
                         // is in none of the profile folders).
                         const ColorManagementSettingsRecord& s = ColorManagementSettings;
                         EXPECT_EQ( setup.DefaultRGBProfile_ComboBox->currentText().toStdString(),
                                    GetICCProfileDescription( s.defaultRGBProfile ) );
                         EXPECT_EQ( setup.DefaultRGBProfilePath_Panel->toolTip().toStdString(), s.DefaultRGBProfilePath );
                         EXPECT_EQ( setup.DefaultGrayProfile_ComboBox->currentText().toStdString(),
                                    GetICCProfileDescription( s.defaultGrayProfile ) );
                         EXPECT_EQ( setup.DefaultGrayProfilePath_Panel->toolTip().toStdString(),
                                    s.DefaultGrayProfilePath );
                         // The CMM shown is "0000", with the tooltip that goes with it.
                         EXPECT_EQ( setup.CMM_ComboBox->currentText(), "0000" );
                         EXPECT_EQ( setup.CMMPath_Panel->toolTip(),
                                    "Use profile CMM (if available) or system default CMM" );
                         // The radio button checked is the one indexed by the current mismatch
                         // setting.
                         EXPECT_TRUE( setup.Mismatch_RadioButton[ColorManagementSettings.OnProfileMismatch]->isChecked() );
                         // The mismatch choice moves to button 0 and embedding is toggled, so both
                         // differ from the saved values.
                         setup.Mismatch_RadioButton[0]->click();
                         setup.Embed_CheckBox->click();
                         ( ok ? setup.OK_SpeedButton : setup.Cancel_SpeedButton )->click();
                         // The click on OK or Cancel sets the dialog's result, which is returned
                         // as the answer.
                         return d.result();
                      } );
      main->EditColorManagement_Action->trigger();
      // Only OK stores the choices: 0 and the toggled embedding after OK, the saved values after
      // Cancel.
      EXPECT_EQ( ColorManagementSettings.OnProfileMismatch, ok ? 0 : mismatch );
      EXPECT_EQ( ColorManagementSettings.DefaultProfileEmbedding, ok ? !embedding : embedding );
      // OK without touching the profiles changes none of them.
      EXPECT_EQ( ColorManagementSettings.DefaultRGBProfilePath, rgbDefault );
      EXPECT_EQ( ColorManagementSettings.DefaultGrayProfilePath, grayDefault );
   }
   // The settings are restored for the tests that follow.
   ColorManagementSettings.OnProfileMismatch = mismatch;
   ColorManagementSettings.DefaultProfileEmbedding = embedding;
}

TEST_F( FileActionsTest, ColorManagementSetupSaysWhenItIsNotAvailable )
{
   // With color management released, the action shows this error box instead of opening the setup
   // dialog.
   ReleaseColorManagement();
   prompter.Expect( { "Lumenforge was unable to initialize a valid color management on this system.\n"
                      "The Color Management interface is not available.",
                      {}, ApplicationTitle(), platform::Icon::Error, platform::Answer::Ok } );
   main->EditColorManagement_Action->trigger();
}
