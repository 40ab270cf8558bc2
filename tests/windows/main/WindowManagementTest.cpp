// How the main window manages the other windows: saved places, first places, stay on top, the collapsed bar,
// window icons, tool-bar docking, and the commands of the Window and Process menus that act on windows.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "MainWindowTestSupport.h"
#include "TestSupport.h"
#include "classlib/Image.h"
#include "classlib/RGBColorSystem.h"
#include "platform/PlainText.h"
#include "platform/Registry.h"
#include "process/Preferences.h"
#include "support/RegistryReaders.h"
#include "support/Utils.h"
#include "windows/image/ImageWindow.h"
#include "windows/main/Application.h"
#include "windows/main/MainWindow.h"
#include "windows/main/WindowIcons.h"
#include "windows/processing/FITSHeaderWindow.h"
#include "windows/processing/HistogramWindow.h"
#include "windows/processing/IPTCPhotoInfoWindow.h"
#include "windows/processing/PreferencesWindow.h"
#include "windows/processing/ProcessIcon.h"
#include "windows/processing/ProcessingHistoryWindow.h"
#include "windows/processing/ProcessingTestKit.h"
#include "windows/processing/ReadoutOptionsWindow.h"
#include "windows/tools/AdjustMonitorBrightnessWindow.h"
#include "windows/tools/ImageInformationWindow.h"
#include "windows/tools/MemoryWatchWindow.h"
#include "windows/tools/StatisticsWindow.h"

using test::Scale;
using test::TScaleWindow;

namespace
{

// Fixture for the window tests. Each test starts from a shown main window, with no saved
// application settings and with the global preferences as they were. Each test ends by discarding
// image windows and process icons and restoring the processing-window flags and the preferences,
// so later tests see the same start.
class WindowManagementTest : public test::ScriptedUiTest
{
protected:
   void SetUp() override
   {
      test::ScriptedUiTest::SetUp();
      // Copied before any test edits CurrentPreferences; TearDown writes this copy back.
      savedPreferences = CurrentPreferences;
      // With the application key gone, the settings a test loads or reads come only from what that
      // test writes, and SavedInt returns -1 for a name it has not stored.
      platform::Registry().DeleteKey( ApplicationRegistryKey() );
      // A fatal failure in SetUp skips the test body, so the tests can use main without checking
      // it.
      main = test::ShownMainWindow();
      ASSERT_NE( main, nullptr );
   }

   void TearDown() override
   {
      // Image windows go first, while the main window that holds their desktop still exists.
      test::DiscardAllImageWindows();
      // A copy of the list is iterated, so the loop does not depend on ProcessIcons staying
      // unchanged while its icons are deleted.
      for ( TProcessIcon* icon : std::vector<TProcessIcon*>( ProcessIcons ) )
         delete icon;
      // Zeroed together with the icons, so the next test starts as if no icon had been changed.
      ProcessIconSetModificationCount = 0;
      main.reset();
      // Both flags go back to true, the state in which the stay-on-top test expects processing
      // windows to start.
      SetProcessingWindowsStayOnTop( true );
      SetProcessingWindowsFloating( true );
      CurrentPreferences = savedPreferences;
      test::ScriptedUiTest::TearDown();
   }

   // The image is allocated here and passed to the new window with an empty name. The frame is
   // made the active subwindow so that commands acting on the active image act on this one.
   TImageWindow* Open( int w, int h, int channels = 1, int colorSpace = qor::ColorSpace::Gray )
   {
      TImageWindow* window = CreateImageWindow( main.get(), new qor::Image( w, h, channels, colorSpace ), "" );
      window->Frame()->show();
      main->Desktop()->setActiveSubWindow( window->SubWindow() );
      return window;
   }

   // The entries of the Window menu that show the image windows, as the menu is about to be shown.
   QStringList WindowMenuEntries() const
   {
      // Emitting aboutToShow lets the menu rebuild its entries as it does before opening. Only the
      // entries carrying the "lf_documentChild" property stand for image windows, so the fixed
      // commands are left out.
      Q_EMIT main->Window_Menu->aboutToShow();
      QStringList shown;
      for ( const QAction* item : main->Window_Menu->actions() )
         if ( item->property( "lf_documentChild" ).isValid() )
            shown.push_back( item->text() );
      return shown;
   }

   // The global rectangles of the menu bar and of the desktop (the work area).
   QRect MenuBarRect() const { return QRect( main->menuBar()->mapToGlobal( QPoint( 0, 0 ) ), main->menuBar()->size() ); }
   // Mapped to global coordinates, so it can be compared with the frame geometry of top-level
   // windows.
   QRect WorkArea() const
   {
      return QRect( main->Desktop()->mapToGlobal( QPoint( 0, 0 ) ), main->Desktop()->size() );
   }

   // Reads one integer from the "Window Status" subkey of the application key; -1 stays when the
   // key cannot be opened.
   int32_t SavedInt( const QString& name )
   {
      platform::Registry registry;
      int32_t value = -1;
      if ( registry.OpenKey( ApplicationRegistryKey() + "\\Window Status", false ) )
         ReadRegistryInt( value, registry, name );
      return value;
   }

   // Owned by the fixture and destroyed in TearDown, after the image windows and icons that depend
   // on it.
   std::unique_ptr<TMainWindow> main;
   GlobalPreferences savedPreferences;
};

// A processing window whose own settings hook records that it ran.
class THookedWindow : public TScaleWindow
{
public:
   // Counts the calls, so a test can check that loading the settings ran this hook exactly once.
   void LoadSettings( platform::Registry& ) override { ++loads; }
   int loads = 0;
};

} // namespace

// ---- Places ----------------------------------------------------------------------------------------------------------

TEST_F( WindowManagementTest, AWindowMadeAfterTheSettingsAreLoadedGetsItsPlaceAndOneNeverShownKeepsTheSavedPlace )
{
   // A complete set of settings, with a place for the window (the key is made here: nothing placed yet stores none).
   main->SaveSettings();
   {
      // Written after SaveSettings has stored a full set, so only the place entries differ from
      // what the main window would write.
      platform::Registry registry;
      ASSERT_TRUE( registry.OpenKey( ApplicationRegistryKey() + "\\Window Status", true ) );
      registry.WriteInteger( "ScaleWindow_Left", 300 );
      registry.WriteInteger( "ScaleWindow_Top", 200 );
      registry.CloseKey();
   }
   // Loaded before any ScaleWindow exists, so the window made below must still pick up its place
   // when it is first shown.
   main->LoadSettings();

   {
      THookedWindow window; // made on first use, after the settings
      window.show();
      // The saved 300,200 is applied on show, and the settings hook has run once.
      EXPECT_EQ( QPoint( 300, 200 ), window.pos() );
      EXPECT_EQ( 1, window.loads );
      // Moved to a new place and saved while it is alive; the values are read back only after it
      // is destroyed, so they come from the registry.
      window.move( 320, 240 );
      main->SaveSettings();
   }
   EXPECT_EQ( 320, SavedInt( "ScaleWindow_Left" ) );
   EXPECT_EQ( 240, SavedInt( "ScaleWindow_Top" ) );

   // Made but never shown: its place is not its own, the saved one stays.
   {
      // Exists during the save but was never shown; the previous 320,240 must survive it.
      TScaleWindow unshown;
      main->SaveSettings();
   }
   EXPECT_EQ( 320, SavedInt( "ScaleWindow_Left" ) );
   EXPECT_EQ( 240, SavedInt( "ScaleWindow_Top" ) );
}

TEST_F( WindowManagementTest, AWindowOrToolBarShownForTheFirstTimeCoversNeitherTheMenusNorTheToolBars )
{
   TMemoryWatchWindow memory( main.get() );
   TAdjustMonitorBrightnessWindow brightness( main.get() );
   TScaleWindow scale;
   // A tool window, a second tool window and a processing window, each shown for the first time:
   // its top-left corner lies in the desktop and its frame stays off the menu bar.
   for ( QWidget* w : std::initializer_list<QWidget*>{ &memory, &brightness, &scale } )
   {
      ShowForm( w );
      const QRect frame = w->frameGeometry();
      EXPECT_TRUE( WorkArea().contains( frame.topLeft() ) ) << w->objectName().toStdString();
      EXPECT_FALSE( frame.intersects( MenuBarRect() ) ) << w->objectName().toStdString();
      w->hide();
   }

   // Each tool bar is shown through the Window menu command and must be docked at the top, in the
   // strip between the menu bar and the desktop, so it overlaps neither.
   for ( QToolBar* bar : { main->File_ToolBar, main->Edit_ToolBar, main->FastRotate_ToolBar, main->ProcessIcons_ToolBar } )
   {
      main->WindowToolBar_ActionExecute( bar );
      // Lets the layout place the bar before it is measured.
      QCoreApplication::processEvents();
      EXPECT_TRUE( bar->isVisible() ) << bar->objectName().toStdString();
      EXPECT_FALSE( bar->isFloating() ) << bar->objectName().toStdString();
      EXPECT_EQ( Qt::TopToolBarArea, main->toolBarArea( bar ) );
      const QRect rect( bar->mapToGlobal( QPoint( 0, 0 ) ), bar->size() );
      EXPECT_FALSE( rect.intersects( MenuBarRect() ) ) << bar->objectName().toStdString();
      EXPECT_FALSE( rect.intersects( WorkArea() ) ) << bar->objectName().toStdString();
   }
}

// ---- Stay on top -------------------------------------------------------------------------------------------------------

TEST_F( WindowManagementTest, StayOnTopStartsOnTogglesEveryWindowAndLaterOnesAndLetsGoWhileTheProgramIsInTheBackground )
{
   TScaleWindow first;
   first.show();
   // onTop reads the widget's own flags (the style). floating reads the flags of the native window
   // handle, the ones the system applies. The two can differ while the program is in the
   // background.
   auto onTop = []( const QWidget& w ) { return w.windowFlags().testFlag( Qt::WindowStaysOnTopHint ); };
   auto floating = []( const QWidget& w )
   { return w.windowHandle() != nullptr && w.windowHandle()->flags().testFlag( Qt::WindowStaysOnTopHint ); };
   EXPECT_TRUE( onTop( first ) );
   // The checked state of the action is refreshed only on idle.
   main->ApplicationEvents1Idle();
   EXPECT_TRUE( main->WindowStayOnTopProcessingWindows_Action->isChecked() );
   // The submenu shows the short captions; the hints name the processing windows.
   const auto* submenu = main->findChild<QMenu*>( "WindowProcessingWindows_MenuItem" );
   ASSERT_NE( submenu, nullptr );
   QStringList items, hints;
   for ( const QAction* a : submenu->actions() )
      items << a->text(), hints << a->toolTip();
   EXPECT_EQ( items, QStringList( { "Stay On Top", "Hide All", "Minimize All" } ) );
   EXPECT_EQ( hints, QStringList( { "Stay On Top Processing Windows", "Hide All Processing Windows",
                                    "Minimize All Processing Windows" } ) );

   // The first trigger turns stay-on-top off for the existing window; a window made later follows
   // the current setting.
   main->WindowStayOnTopProcessingWindows_Action->trigger();
   EXPECT_FALSE( onTop( first ) );
   EXPECT_FALSE( floating( first ) );
   EXPECT_TRUE( first.isVisible() ); // the style changes without the window going away
   TScaleWindow later;
   later.show();
   EXPECT_FALSE( onTop( later ) );
   main->ApplicationEvents1Idle();
   EXPECT_FALSE( main->WindowStayOnTopProcessingWindows_Action->isChecked() );

   main->WindowStayOnTopProcessingWindows_Action->trigger();
   EXPECT_TRUE( onTop( first ) && onTop( later ) );
   EXPECT_TRUE( floating( first ) && floating( later ) );

   // In the background the windows keep their style but float no more; back in front they do again.
   main->ApplicationEvents1Deactivate();
   EXPECT_TRUE( onTop( first ) );
   EXPECT_FALSE( floating( first ) || floating( later ) );
   main->ApplicationEvents1Activate();
   EXPECT_TRUE( floating( first ) && floating( later ) );
}

// ---- Collapsing ---------------------------------------------------------------------------------------------------------

TEST_F( WindowManagementTest, EscCollapsesAWindowIntoABarAtItsTopRightCornerAndTheWindowComesBackAtTheBar )
{
   TScaleWindow window;
   // A known place, so the bar's position can be compared with the window's.
   window.move( 400, 300 );
   window.show();
   const QRect frame = window.frameGeometry();
   // The key goes to a child edit field; the window itself must still collapse.
   QTest::keyClick( window.Factor_Edit, Qt::Key_Escape );
   ASSERT_TRUE( window.IsCollapsed() );
   QWidget* bar = window.CollapsedBar();
   ASSERT_NE( nullptr, bar );
   EXPECT_FALSE( window.isVisible() );
   EXPECT_TRUE( bar->isVisible() );
   // The bar is anchored at the window's top-right corner, with equal right edge and top, and is
   // no wider than the window.
   EXPECT_EQ( frame.right(), bar->frameGeometry().right() );
   EXPECT_EQ( frame.top(), bar->frameGeometry().top() );
   EXPECT_LE( bar->width(), frame.width() );

   // The bar is moved; a click on it brings the window back with its right edge at the bar's.
   bar->move( bar->pos() + QPoint( -60, 80 ) );
   const QRect moved = bar->frameGeometry();
   QTest::mouseClick( bar, Qt::LeftButton );
   EXPECT_TRUE( window.isVisible() );
   EXPECT_FALSE( window.IsCollapsed() );
   EXPECT_FALSE( bar->isVisible() );
   EXPECT_EQ( moved.right(), window.frameGeometry().right() );
   EXPECT_EQ( moved.top(), window.frameGeometry().top() );
   EXPECT_EQ( frame.size(), window.frameGeometry().size() );

   // Minimize All collapses; a launch (any showing) restores; Hide All takes the bar away with the window.
   main->WindowMinimizeAllProcessingWindows_Action->trigger();
   EXPECT_TRUE( window.IsCollapsed() );
   ShowForm( &window );
   EXPECT_TRUE( window.isVisible() );
   EXPECT_EQ( frame.size(), window.frameGeometry().size() ); // as often as it comes back
   // Collapsed again so that Hide All must also clear the collapsed state and hide the bar along
   // with the window.
   window.Collapse();
   main->WindowHideAllProcessingWindows_Action->trigger();
   EXPECT_FALSE( window.IsCollapsed() );
   EXPECT_FALSE( bar->isVisible() );
   EXPECT_FALSE( window.isVisible() );
}

// ---- Window icons ------------------------------------------------------------------------------------------------------

TEST_F( WindowManagementTest, TheMainProcessingAndToolWindowsShowTheirOwnIcons )
{
   TScaleWindow process;
   TMemoryWatchWindow tool( main.get() );
   // In order: main window, processing window, tool window.
   const QIcon icons[] = { main->windowIcon(), process.windowIcon(), tool.windowIcon() };
   for ( const QIcon& icon : icons )
   {
      EXPECT_FALSE( icon.isNull() );
      EXPECT_FALSE( icon.pixmap( 32, 32 ).isNull() );
   }
   // Equal cache keys show that each window holds the very icon its function returns, not merely a
   // similar one.
   EXPECT_EQ( ApplicationIcon().cacheKey(), icons[0].cacheKey() );
   EXPECT_EQ( ProcessWindowIcon().cacheKey(), icons[1].cacheKey() );
   EXPECT_EQ( ToolWindowIcon().cacheKey(), icons[2].cacheKey() );
   // The three icons must render differently at 32x32.
   EXPECT_NE( icons[0].pixmap( 32, 32 ).toImage(), icons[1].pixmap( 32, 32 ).toImage() );
   EXPECT_NE( icons[1].pixmap( 32, 32 ).toImage(), icons[2].pixmap( 32, 32 ).toImage() );
   // Each size is painted, not scaled from another.
   EXPECT_EQ( 4, icons[0].availableSizes().size() );
}

// ---- Menus and enable rules ---------------------------------------------------------------------------------------------

TEST_F( WindowManagementTest, TheProcessMenuOpensTheGlobalAndFileFormatWindows )
{
   // Each command paired with the shared window it must show; the windows are reached through
   // functions that return references.
   const std::pair<QAction*, QWidget*> shows[] = { { main->ProcessPreferences_Action, &PreferencesWindow() },
                                                   { main->ProcessReadoutOptions_Action, &ReadoutOptionsWindow() },
                                                   { main->ProcessFITSKeywords_Action, &FITSHeaderWindow() },
                                                   { main->ProcessIPTCPhotoInfo_Action, &IPTCPhotoInfoWindow() } };
   std::vector<QAction*> inMenu;
   // The walk goes down into submenus, so an action in a submenu of the Process menu counts as in
   // the menu. A std::function is used because a lambda cannot call itself by name.
   std::function<void( QMenu* )> collect = [&]( QMenu* menu )
   {
      for ( QAction* a : menu->actions() )
      {
         inMenu.push_back( a );
         if ( a->menu() != nullptr )
            collect( a->menu() );
      }
   };
   collect( main->Process_Menu );
   for ( auto [action, window] : shows )
   {
      ASSERT_NE( nullptr, action );
      EXPECT_NE( std::find( inMenu.begin(), inMenu.end(), action ), inMenu.end() ) << action->text().toStdString();
      // Hidden first, so visibility after the trigger proves the command showed it.
      window->hide();
      action->trigger();
      EXPECT_TRUE( window->isVisible() ) << action->text().toStdString();
      window->hide();
   }
}

TEST_F( WindowManagementTest, ActionsThatWouldDoNothingAreDisabled )
{
   TImageWindow* w = Open( 8, 8, 3, qor::ColorSpace::RGB );
   main->ApplicationEvents1Idle();
   // A new RGB window uses the global working space, so resetting to it would change nothing.
   EXPECT_FALSE( main->ColorSpaceResetToGlobalRGBSpace_Action->isEnabled() );
   {
      // A working space of its own (the window's handle moves to a new block).
      const qor::RGBColorSystem::Data& d = w->rgbWorkingSpace.Values();
      // The window's current x, y and Y values are kept and only the leading arguments change,
      // which gives the window a working space of its own and enables the reset.
      const float x[3] = { d.x[0], d.x[1], d.x[2] }, y[3] = { d.y[0], d.y[1], d.y[2] },
                  Y[3] = { d.Y[0], d.Y[1], d.Y[2] };
      w->rgbWorkingSpace.SetParameters( 1.8f, false, x, y, Y );
   }
   main->ApplicationEvents1Idle();
   EXPECT_TRUE( main->ColorSpaceResetToGlobalRGBSpace_Action->isEnabled() );
   // After the reset the window is back on the global space, and the command is disabled again.
   main->ColorSpaceResetToGlobalRGBSpace_Action->trigger();
   main->ApplicationEvents1Idle();
   EXPECT_FALSE( main->ColorSpaceResetToGlobalRGBSpace_Action->isEnabled() );

   // With no process icons there is nothing to save, arrange or remove; one icon enables all
   // three.
   QAction* iconActions[] = { main->ProcessSaveProcessIcons_Action, main->ProcessArrangeProcessIcons_Action,
                              main->ProcessRemoveProcessIcons_Action };
   for ( QAction* a : iconActions )
      EXPECT_FALSE( a->isEnabled() ) << a->objectName().toStdString();
   main->CreateProcessIcon( 10, 10, std::make_unique<Scale>( 1.0f ), "", false );
   main->ApplicationEvents1Idle();
   for ( QAction* a : iconActions )
      EXPECT_TRUE( a->isEnabled() ) << a->objectName().toStdString();
}

TEST_F( WindowManagementTest, TheViewToolsOpenedFromTheToolBarsTakeTheActiveImage )
{
   TImageWindow* w = Open( 16, 8, 3, qor::ColorSpace::RGB );
   // Each tool's view is cleared first, so matching views afterwards prove that the commands took
   // the active image.
   StatisticsWindow().SelectView( nullptr );
   HistogramWindow().SelectView( nullptr );
   ImageInformationWindow().SelectView( nullptr );
   ProcessingHistoryWindow().SelectView( nullptr );
   EXPECT_TRUE( main->Tools_ToolBar->actions().contains( main->ToolsStatistics_Action ) );
   main->ToolsStatistics_Action->trigger();
   main->ProcessHistograms_Action->trigger();
   main->ToolsImageInformation_Action->trigger();
   main->ToolsProcessingHistory_Action->trigger();
   EXPECT_EQ( w->currentView, StatisticsWindow().currentView );
   EXPECT_EQ( w->currentView, HistogramWindow().CurrentView() );
   EXPECT_EQ( w->currentView, ImageInformationWindow().CurrentView() );
   EXPECT_EQ( w->currentView, ProcessingHistoryWindow().CurrentView() );
   // These tool windows are shared and outlive the test, so they are hidden again.
   for ( QWidget* tool : std::initializer_list<QWidget*>{ &StatisticsWindow(), &HistogramWindow(),
                                                          &ImageInformationWindow(), &ProcessingHistoryWindow() } )
      tool->hide();
}

TEST_F( WindowManagementTest, CascadeKeepsTheWindowsSizesAndTheCaptionFollowsAConversion )
{
   TImageWindow* a = Open( 64, 64, 3, qor::ColorSpace::RGB );
   TImageWindow* b = Open( 64, 64 );
   // Distinct sizes, so the check can show that cascading moved the windows without resizing them.
   a->Frame()->setGeometry( 300, 200, 500, 400 );
   b->Frame()->setGeometry( 50, 60, 420, 330 );
   main->WindowCascade_Action->trigger();
   EXPECT_EQ( QSize( 500, 400 ), a->Frame()->size() );
   EXPECT_EQ( QSize( 420, 330 ), b->Frame()->size() );
   // The first window goes to the origin; the second is offset by the same amount in x and y,
   // which is a diagonal step.
   EXPECT_EQ( QPoint( 0, 0 ), a->Frame()->pos() );
   EXPECT_GT( b->Frame()->pos().x(), 0 );
   EXPECT_EQ( b->Frame()->pos().x(), b->Frame()->pos().y() );

   main->Desktop()->setActiveSubWindow( a->SubWindow() );
   // The caption starts with the color space, so converting to grayscale must rewrite it.
   EXPECT_TRUE( a->Frame()->windowTitle().startsWith( "RGB" ) );
   main->ColorSpaceConvertToGrayscale_Action->trigger();
   ASSERT_FALSE( a->image->IsColor() );
   EXPECT_TRUE( a->Frame()->windowTitle().startsWith( "Gray" ) ) << a->Frame()->windowTitle().toStdString();
}

// The Window menu lists the image windows by their captions, which hold the files' names as they are written: an '&'
// of a name is shown, and marks no key of its own.
TEST_F( WindowManagementTest, TheWindowMenuShowsTheFilesNamesAsWritten )
{
   TImageWindow* a = Open( 16, 16 );
   // A name holding '&' and markup that must reach the caption and the menu unchanged.
   a->filePath = "/data/R&D <b>m31</b>.fits";
   a->UpdateCaption();
   ASSERT_TRUE( a->Frame()->windowTitle().endsWith( "R&D <b>m31</b>.fits" ) );
   const QStringList shown = WindowMenuEntries();
   ASSERT_EQ( shown.size(), 1 );
   // The menu entry is "&1 " (the mnemonic for the first window) followed by the caption with each
   // '&' doubled, so "R&D" is stored as "R&&D" and shown as a literal '&'.
   EXPECT_EQ( shown[0].toStdString(),
              ( "&1 " + QString( a->Frame()->windowTitle() ).replace( '&', "&&" ) ).toStdString() );
   EXPECT_TRUE( shown[0].endsWith( "R&&D <b>m31</b>.fits" ) );
}

// A file's name is shown as written in the image window's caption and in the Window menu: "[*]" is no modified mark,
// and a tab in the menu is a blank (it would move the rest of the name into the shortcut column).
TEST_F( WindowManagementTest, TheCaptionAndTheWindowMenuShowMarksAndTabsOfANameAsWritten )
{
   TImageWindow* a = Open( 16, 16 );
   // A name with "[*]" sequences and a tab, both of which must show as written.
   a->filePath = "/data/a [*] b\tc [*][*].fits";
   a->UpdateCaption();
   // Both the image window and its frame are checked, each compared after
   // platform::ShownWindowTitle.
   for ( const QWidget* captioned : { static_cast<QWidget*>( a ), static_cast<QWidget*>( a->Frame() ) } )
      EXPECT_TRUE( platform::ShownWindowTitle( captioned->windowTitle() ).endsWith( "a [*] b\tc [*][*].fits" ) )
          << captioned->windowTitle().toStdString();
   const QStringList shown = WindowMenuEntries();
   ASSERT_EQ( shown.size(), 1 );
   EXPECT_TRUE( shown[0].startsWith( "&1 " ) );
   // In the menu the tab becomes a blank, so "b\tc" shows as "b c".
   EXPECT_TRUE( shown[0].endsWith( "/data/a [*] b c [*][*].fits" ) ) << shown[0].toStdString();

   // Maximized, its caption is the main window's, as the system shows it.
   a->Frame()->showMaximized();
   ASSERT_NE( main->windowHandle(), nullptr );
   EXPECT_TRUE( main->windowHandle()->title().endsWith( "a [*] b\tc [*][*].fits]" ) )
       << main->windowHandle()->title().toStdString();
}

// Nine windows tiled either way: every one lies inside the visible desktop and none lies over another, so that each
// shows its caption, its scroll bars and its close button (Tile Horizontal once stacked them past the bottom edge).
TEST_F( WindowManagementTest, TilingNineWindowsKeepsEachInsideTheDesktopAndApart )
{
   // A fixed main-window size, so nine 256x256 windows must share a known desktop.
   main->resize( 1280, 1000 );
   QCoreApplication::processEvents();
   std::vector<QMdiSubWindow*> frames;
   for ( int i = 0; i < 9; ++i )
      frames.push_back( Open( 256, 256, 3, qor::ColorSpace::RGB )->SubWindow() );
   for ( QAction* tile : { main->WindowTileHorizontal_Action, main->WindowTileVertical_Action } )
   {
      SCOPED_TRACE( tile->text().toStdString() );
      tile->trigger();
      QCoreApplication::processEvents();
      // The viewport rectangle is in the coordinates that subwindow geometry uses.
      const QRect visible = main->Desktop()->viewport()->rect();
      for ( size_t i = 0; i < frames.size(); ++i )
      {
         const QRect g = frames[i]->geometry();
         EXPECT_TRUE( visible.contains( g ) ) << i << ": " << g.x() << "," << g.y() << " " << g.width() << "x"
                                              << g.height() << " in " << visible.width() << "x" << visible.height();
         // No window may be squeezed below its minimum size hint, which keeps its caption and
         // scroll bars.
         EXPECT_GE( g.height(), frames[i]->minimumSizeHint().height() ) << i;
         // Comparing each window only with earlier ones checks every pair once, 36 pairs for nine
         // windows.
         for ( size_t j = 0; j < i; ++j )
            EXPECT_FALSE( g.intersects( frames[j]->geometry() ) ) << i << " over " << j;
      }
   }
   // Few windows are tiled one above the other, each as wide as the desktop.
   test::DiscardAllImageWindows();
   TImageWindow* a = Open( 64, 64 );
   TImageWindow* b = Open( 64, 64 );
   main->WindowTileHorizontal_Action->trigger();
   const QRect visible = main->Desktop()->viewport()->rect();
   // Two windows split the height: with a height of 501, the first gets rows 0 to 249 and the
   // second starts at 250 with a height of 251, so no row is lost to rounding.
   EXPECT_EQ( a->SubWindow()->geometry(), QRect( 0, 0, visible.width(), visible.height() / 2 ) );
   EXPECT_EQ( b->SubWindow()->geometry(),
              QRect( 0, visible.height() / 2, visible.width(), visible.height() - visible.height() / 2 ) );
}

// ---- Preferences ---------------------------------------------------------------------------------------------------------

TEST_F( WindowManagementTest, ChangedPreferencesReachToolBarsIconsAndPreviewTitlesAtOnce )
{
   // With automatic drag docking off, the Zoom bar cannot move and has no area to dock to; turning
   // it back on restores both.
   CurrentPreferences.mainWindow.enableToolBarAutoDragDock = false;
   main->ApplyPreferences();
   EXPECT_FALSE( main->Zoom_ToolBar->isMovable() );
   EXPECT_EQ( Qt::NoToolBarArea, main->Zoom_ToolBar->allowedAreas() );
   CurrentPreferences.mainWindow.enableToolBarAutoDragDock = true;
   main->ApplyPreferences();
   EXPECT_TRUE( main->Zoom_ToolBar->isMovable() );
   EXPECT_TRUE( main->Zoom_ToolBar->isAreaAllowed( Qt::TopToolBarArea ) );

   TProcessIcon* icon = main->CreateProcessIcon( 10, 10, std::make_unique<Scale>( 1.0f ), "Icon", false );
   auto* label = icon->findChild<QLabel*>( "Identifier_Label" );
   ASSERT_NE( nullptr, label );
   // Seven above the current size, so the new size surely differs from the old one.
   CurrentPreferences.colorsFonts.processIconFontSize = label->font().pixelSize() + 7;
   main->ApplyPreferences();
   EXPECT_EQ( CurrentPreferences.colorsFonts.processIconFontSize, label->font().pixelSize() );

   TImageWindow* w = Open( 64, 64 );
   TImageWindow::Preview* preview = w->CreatePreview( "", 4, 4, 20, 20 );
   // Automatic sizing is off, so the fixed title size is used; a caption bitmap at size 30 must be
   // taller than one at size 10.
   CurrentPreferences.colorsFonts.previewTitleAutoFontSize = false;
   CurrentPreferences.colorsFonts.previewTitleFontSize = 10;
   ApplyPreferencesToImageWindows();
   const int small = preview->CaptionBitmap().height();
   CurrentPreferences.colorsFonts.previewTitleFontSize = 30;
   ApplyPreferencesToImageWindows();
   EXPECT_GT( preview->CaptionBitmap().height(), small );
}

// ---- Docking --------------------------------------------------------------------------------------------------------------

TEST_F( WindowManagementTest, OnlyAToolBarDocksAndOnlyWhereItFitsAlongTheArea )
{
   CurrentPreferences.mainWindow.enableToolBarAutoDragDock = true;
   QWidget notABar;
   // A widget that is not a tool bar never docks, even with automatic docking on.
   EXPECT_FALSE( main->ControlBarDockOver( Qt::TopToolBarArea, &notABar ) );

   // Along a horizontal area the widths add up; along a vertical one the heights do.
   QToolBar bar( main.get() );
   auto* wide = new QLabel( "wide" );
   // One label 100 wider than the main window, and a second one 30x24.
   wide->setFixedSize( main->width() + 100, 20 );
   auto* small = new QLabel( "small" );
   small->setFixedSize( 30, 24 );
   bar.addWidget( wide );
   bar.addWidget( small );
   // Horizontally the widths add (width+100+30) and the height is the larger, 24. Vertically the
   // heights add (20+24=44) and the width is the larger, width+100.
   EXPECT_EQ( QSize( main->width() + 130, 24 ), TMainWindow::DockedExtent( &bar, Qt::Horizontal ) );
   EXPECT_EQ( QSize( main->width() + 100, 44 ), TMainWindow::DockedExtent( &bar, Qt::Vertical ) );
   // At width+130 the bar is longer than the top and bottom areas, but its vertical extent fits
   // along the left side.
   EXPECT_FALSE( main->ControlBarDockOver( Qt::TopToolBarArea, &bar ) );
   EXPECT_FALSE( main->ControlBarDockOver( Qt::BottomToolBarArea, &bar ) );
   EXPECT_TRUE( main->ControlBarDockOver( Qt::LeftToolBarArea, &bar ) );
   // Only the side areas, where the bar fits, stay allowed.
   main->AllowDockingAreas( &bar );
   EXPECT_EQ( Qt::LeftToolBarArea | Qt::RightToolBarArea, bar.allowedAreas() );

   // Without automatic docking nothing docks by dragging.
   CurrentPreferences.mainWindow.enableToolBarAutoDragDock = false;
   // With the preference off, even an area the bar fits refuses it.
   EXPECT_FALSE( main->ControlBarDockOver( Qt::LeftToolBarArea, &bar ) );
}
