/*
 * Builds and runs the program's main window, which registers itself in the global MainWindow as
 * construction begins and clears that pointer again in its destructor. The constructor creates, in
 * order, the MDI desktop, menus, actions and tool bars with their readout panels, then installs
 * process-wide libtiff message handlers and starts display colour management. It then restores the
 * tool-bar layout from the registry, or docks a default one, and wires up docking, activation and
 * idle updates. DockToolBar keeps its own per-area rows in dockedRows. Closing goes through
 * closeEvent and FormClose, which ask their questions, close every image window and emit Closed.
 */
#include "windows/main/MainWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QToolBar>

#include <tiffio.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "platform/PlainText.h"
#include "platform/Prompter.h"
#include "platform/Registry.h"
#include "process/Preferences.h"
#include "windows/dialogs/UnsavedImagesDialog.h"
#include "windows/image/Bitmaps.h"
#include "windows/image/Cursors.h"
#include "windows/image/ImageWindow.h"
#include "windows/image/ImageWindow_ICM.h"
#include "windows/main/Application.h"
#include "windows/main/ProcessPictures.h"
#include "windows/main/WindowIcons.h"
#include "windows/processing/ProcessIcon.h"
#include "windows/processing/ProcessingWindow.h"

// Set as the constructor begins; the destructor resets it only while it still points at that
// window.
TMainWindow* MainWindow = nullptr;

namespace
{

// Formats a libtiff message into a buffer of bounded size; a message that does not fit is cut and marked.
QString FormatTIFFMessage( const char* format, va_list arguments )
{
   // The buffer's size is fixed, so a long libtiff message is cut to fit rather than allocated
   // for.
   char buffer[TMainWindow::TIFFMessageBufferSize];
   va_list copy;
   // vsnprintf consumes the va_list it is given: working on a copy leaves the caller's list as it
   // was.
   va_copy( copy, arguments );
   // vsnprintf returns the length the whole message needs, not what was written. For a 256-byte
   // buffer and a 300-character message, length is 300, the buffer holds the first 255 characters
   // plus the terminator, and "..." is appended below. A null format is treated as an empty one.
   int length = std::vsnprintf( buffer, sizeof( buffer ), format != nullptr ? format : "", copy );
   va_end( copy );
   // A negative length means formatting failed: the message becomes empty text.
   if ( length < 0 )
      return QString();
   QString text = QString::fromLocal8Bit( buffer );
   if ( length >= static_cast<int>( sizeof( buffer ) ) )
      text += "...";
   return text;
}

// libtiff's handlers from before the main window existed, put back when it goes.
::TIFFErrorHandler previousTIFFErrorHandler = nullptr;
::TIFFErrorHandler previousTIFFWarningHandler = nullptr;

// True when the image of some window has changes not yet saved.
bool AnyImageUnsaved()
{
   // False when MainViewList is empty; otherwise true as soon as any view reports a modification.
   return std::any_of( MainViewList.begin(), MainViewList.end(),
                       []( const TImageWindow::View* view ) { return view->IsModified(); } );
}

// Gives 0 when there is no primary screen: DockDefaultToolBars then takes the narrow layout, and
// DockToolBar falls back on the window's own width.
int ScreenWidth()
{
   QScreen* screen = QGuiApplication::primaryScreen();
   return screen != nullptr ? screen->geometry().width() : 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

TMainWindow::TMainWindow( QWidget* parent ) : QMainWindow( parent )
{
   // Reachable through the global from here on, so that anything built below may already use it.
   MainWindow = this;
   setObjectName( "MainWindow" );

   // The MDI area is the central widget that holds every image window; ActiveDocumentChild and
   // FormClose read their children from it.
   desktop = new QMdiArea( this );
   desktop->setObjectName( "Desktop" );
   desktop->setHorizontalScrollBarPolicy( Qt::ScrollBarAsNeeded );
   desktop->setVerticalScrollBarPolicy( Qt::ScrollBarAsNeeded );
   setCentralWidget( desktop );
   // The tool bars and panels must exist before the loop below sets their cursors and before
   // HideAllToolBars and the layout loading reach them.
   BuildMenus();
   BuildFileAndEditActions();
   BuildToolBars();
   BuildCommandActions();
   FillToolBars();
   BuildReadoutActions();

   // The geometry is set to the primary screen's available area before the maximized state is
   // added; without a primary screen only the state is set.
   if ( CurrentPreferences.mainWindow.maximizeAtStartup )
   {
      if ( QScreen* screen = QGuiApplication::primaryScreen() )
         setGeometry( screen->availableGeometry() );
      setWindowState( windowState() | Qt::WindowMaximized );
   }

   // No repaint yet: the window has not been shown.
   UpdateDesktopBrush( false );
   setWindowTitle( Caption );
   setWindowIcon( ApplicationIcon() );

   // libtiff's handlers are global to the process; the previous ones are kept so that the
   // destructor can put them back.
   previousTIFFErrorHandler = TIFFSetErrorHandler( &TMainWindow::TIFFErrorHandler );
   previousTIFFWarningHandler = TIFFSetWarningHandler( &TMainWindow::TIFFWarningHandler );

   SetProcessActionPictures();
   BuildNewProcessMenu();
   BuildProcessIconActions();

   // Over the tool bars the mouse shows the tool-selection cursor.
   for ( QWidget* w : std::initializer_list<QWidget*>{
             File_ToolBar, Edit_ToolBar, FastRotate_ToolBar, ImageView_ToolBar, SelectChannel_ComboBox, Zoom_ToolBar,
             Preview_ToolBar, Mask_ToolBar, Geometry_ToolBar, ColorSpaces_ToolBar, TransferCurves_ToolBar,
             AdvancedProcessing_ToolBar, ProcessIcons_ToolBar, Tools_ToolBar } )
      w->setCursor( ScreenCursor( CursorSelectTool ) );

   // Runs before the tool-bar layout is restored; a missing monitor profile or an unusable system
   // CMS is reported here, in a message box.
   StartDisplayColorManagement();

   // Every tool bar is hidden first. When LoadToolBarLayout returns 0, the default docking is
   // applied instead. The registry object lives only inside this block.
   HideAllToolBars();
   {
      platform::Registry registry;
      if ( LoadToolBarLayout( registry ) == 0 )
         DockDefaultToolBars();
   }

   // Tool bars dock by the docking rule: the areas a tool bar may dock into are decided as its drag begins, and
   // the preference decides whether it can be dragged at all.
   for ( const auto& [toolBar, action] : ToolBarActions() )
   {
      QToolBar* t = toolBar;
      connect( t, &QToolBar::topLevelChanged, this,
               [this, t]( bool floating )
               {
                  // A tool bar that has just floated off may be dragged regardless of the
                  // preference; a docked one may be dragged only while enableToolBarAutoDragDock
                  // is on.
                  if ( floating )
                     AllowDockingAreas( t );
                  t->setMovable( CurrentPreferences.mainWindow.enableToolBarAutoDragDock || floating );
               } );
   }
   // Called again from ApplyPreferences, so changing the docking preference takes effect without a
   // restart.
   ApplyToolBarDocking();

   // Stay-on-top windows float above other programs only while this one is active.
   connect( qApp, &QGuiApplication::applicationStateChanged, this,
            [this]( Qt::ApplicationState state )
            {
               if ( state == Qt::ApplicationActive )
                  ApplicationEvents1Activate();
               else
                  ApplicationEvents1Deactivate();
            } );

   // New image windows are placed (cascaded, never collapsed) as they appear on the desktop.
   desktop->viewport()->installEventFilter( this );
   ConnectIdleUpdate();
   // The default readout forwards to the image window itself. RefreshReadout checks the function
   // is set before it calls it.
   showPixelReadout = []( TImageWindow& window, int32_t x, int32_t y ) { window.ShowPixelReadout( x, y ); };

   // ApplyPreferences sets this again, so the preference can change while the program runs.
   setAcceptDrops( CurrentPreferences.mainWindow.acceptDroppedFiles );
}

TMainWindow::~TMainWindow()
{
   // Drops are refused first, before the handlers go and the window is torn down.
   setAcceptDrops( false );
   TIFFSetErrorHandler( previousTIFFErrorHandler );
   TIFFSetWarningHandler( previousTIFFWarningHandler );
   // Another window may have taken the global since this one was made: only this window's own
   // entry is cleared.
   if ( MainWindow == this )
      MainWindow = nullptr;
}

// ---------------------------------------------------------------------------------------------------------------

void TMainWindow::BeginProcessing()
{
   // A stale abort request from before this run is discarded, so RequestAbort only affects the run
   // that is now starting.
   processing = true;
   abortRequested = false;
   Q_EMIT ProcessingStateChanged( true );
}

void TMainWindow::EndProcessing()
{
   abortRequested = false;
   processing = false;
   Q_EMIT ProcessingStateChanged( false );
}

// Outside processing a request is ignored, so it cannot cancel the next run before it starts.
void TMainWindow::RequestAbort()
{
   if ( processing )
      abortRequested = true;
}

// The counter is nested: each guard adds one and its destructor removes one. With a null window
// the guard does nothing at all.
TMainWindow::ControlUpdateGuard::ControlUpdateGuard( TMainWindow* window ) : window( window )
{
   if ( window != nullptr )
      ++window->controlUpdateCount;
}

// Uses the global MainWindow as it is at construction; the destructor decrements that same window,
// even if the global has changed in the meantime.
TMainWindow::ControlUpdateGuard::ControlUpdateGuard() : ControlUpdateGuard( MainWindow )
{
}

TMainWindow::ControlUpdateGuard::~ControlUpdateGuard()
{
   if ( window != nullptr )
      --window->controlUpdateCount;
}

QMdiSubWindow* TMainWindow::ActiveDocumentChild() const
{
   return desktop->currentSubWindow();
}

// While the main window is disabled, the child is only remembered, and the latest request replaces
// any earlier one. changeEvent activates it when the window is enabled again. A child of another
// area, or a hidden one, is not activated.
void TMainWindow::ActivateDocumentChild( QMdiSubWindow* child )
{
   pendingActiveChild = child;
   if ( !isEnabled() )
      return;
   pendingActiveChild = nullptr;
   if ( child != nullptr && child->mdiArea() == desktop && !child->isHidden() )
      desktop->setActiveSubWindow( child );
}

void TMainWindow::changeEvent( QEvent* event )
{
   QMainWindow::changeEvent( event );
   if ( event->type() == QEvent::WindowStateChange )
      minimized = isMinimized();
   // Re-enabling replays the deferred activation; ActivateDocumentChild then clears the pending
   // child.
   if ( event->type() == QEvent::EnabledChange && isEnabled() && pendingActiveChild != nullptr )
      ActivateDocumentChild( pendingActiveChild );
}

// ---------------------------------------------------------------------------------------------------------------

void TMainWindow::UpdateDesktopBrush( bool repaint )
{
   const ColorsFontsPreferences& colours = CurrentPreferences.colorsFonts;
   const QColor background = PreferenceColor( colours.mainWindowBackgroundColor );
   // The patterned bitmap is rebuilt on every call, but it is used only when
   // mainWindowBackgroundBrush is set; otherwise the desktop is painted in the plain background
   // colour.
   desktopBitmap = CreateBackgroundBrushBitmap( colours.mainWindowBackgroundColor, colours.mainWindowForegroundColor );
   desktopBrush = QBrush( desktopBitmap );
   desktop->setBackground( colours.mainWindowBackgroundBrush ? desktopBrush : QBrush( background ) );
   if ( repaint )
      desktop->viewport()->update();
}

void TMainWindow::ApplyPreferences()
{
   setAcceptDrops( CurrentPreferences.mainWindow.acceptDroppedFiles );
   ApplyToolBarDocking();
   UpdateDesktopBrush( true );
   // The icons on the desktop take the new fonts and colours now, not when next clicked.
   UpdateProcessIconLayouts();
}

// ---------------------------------------------------------------------------------------------------------------

void TMainWindow::RefreshReadout()
{
   // With no active image the readout is cleared. An image without a current view, or an unset
   // readout function, leaves the readout as it was.
   TImageWindow* window = ActiveImageWindow();
   if ( window == nullptr )
   {
      Readout_Panel->clear();
      return;
   }
   if ( window->currentView == nullptr || !showPixelReadout )
      return;
   const QPoint p = ReadoutPoint( *window, QCursor::pos() );
   showPixelReadout( *window, p.x(), p.y() );
}

QPoint TMainWindow::ReadoutPoint( const TImageWindow& window, QPoint screenPosition )
{
   // The image point is the viewport position plus the scroll offset, less the image offset, then
   // scaled by the zoom. For example, client (100,50), scroll (200,0) and offset (10,10) give
   // (290,40), which is passed to ImageCoordinate with the view's zoom, or with 1 when there is no
   // view.
   const QPoint client = window.viewport()->mapFromGlobal( screenPosition );
   const int32_t zoom = window.currentView != nullptr ? window.currentView->zoom : 1;
   return { TImageWindow::ImageCoordinate( client.x() + window.ScrollX() - window.imageOffsetX, zoom ),
            TImageWindow::ImageCoordinate( client.y() + window.ScrollY() - window.imageOffsetY, zoom ) };
}

// ---------------------------------------------------------------------------------------------------------------

bool TMainWindow::FormClose()
{
   // Only an explicit Yes continues; any other answer keeps the program running.
   if ( CurrentPreferences.mainWindow.confirmProgramTermination &&
        platform::Ask( platform::Icon::Warning, "Close", "Exit Lumenforge?", platform::Buttons::YesNo,
                       platform::Answer::Yes ) != platform::Answer::Yes )
      return false;

   // Once terminating is set the image windows close without asking, so their unsaved changes are asked about
   // here, once for all of them.
   if ( AnyImageUnsaved() && GetUnsavedImagesDialog().Ask() != TUnsavedImagesDialog::YesResult )
      return false;

   // Changes to the process icon set must be confirmed as lost, or closing stops here.
   if ( ProcessIconSetModificationCount != 0 && !ConfirmProcessIconSetLoss() )
      return false;

   const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
   if ( clipboard != nullptr && clipboard->hasFormat( rawImageClipboardFormat ) )
   {
      // Cancel stops the close, Yes purges the raw image data first, and No leaves it on the
      // clipboard.
      switch ( platform::Ask( platform::Icon::None, ApplicationTitle(), "Purge clipboard raw image data before exit?",
                              platform::Buttons::YesNoCancel, platform::Answer::Yes ) )
      {
      case platform::Answer::Cancel:
         return false;
      case platform::Answer::Yes:
         EditPurgeClipboard_ActionExecute();
         break;
      default:
         break;
      }
   }

   // The image windows are closed newest first, in reverse creation order, after terminating is
   // set so that none of them asks again.
   terminating = true;
   QList<QMdiSubWindow*> children = desktop->subWindowList( QMdiArea::CreationOrder );
   for ( auto i = children.rbegin(); i != children.rend(); ++i )
      ( *i )->close();
   return true;
}

void TMainWindow::closeEvent( QCloseEvent* event )
{
   // Once terminating is set, a later close event skips every question and closes at once.
   if ( terminating || FormClose() )
   {
      // Taken while they are still shown: they are hidden with this window, before the settings are saved.
      if ( isVisible() )
      {
         // emplace replaces any earlier record with an empty list. Only processing windows visible
         // at this moment are recorded.
         windowsOpenAtClose.emplace();
         for ( const TProcessingWindow* w : ProcessingWindows )
            if ( w->isVisible() )
               windowsOpenAtClose->push_back( w );
      }
      event->accept();
      // RunApplication connects this signal, queued, to quitting the event loop.
      Q_EMIT Closed();
   }
   else
      event->ignore();
}

// ---------------------------------------------------------------------------------------------------------------

void TMainWindow::TIFFErrorHandler( const char* /*module*/, const char* format, va_list arguments )
{
   // Every libtiff error is shown; the module name is ignored.
   platform::ShowMessage( platform::Icon::Error, ApplicationTitle() + ": TIFF Error",
                          FormatTIFFMessage( format, arguments ) );
}

void TMainWindow::TIFFWarningHandler( const char* /*module*/, const char* format, va_list arguments )
{
   // Warnings are shown only while showStrictTIFFWarnings is on; otherwise they are dropped
   // silently.
   if ( !CurrentPreferences.mainWindow.showStrictTIFFWarnings )
      return;
   platform::ShowMessage( platform::Icon::Warning, ApplicationTitle() + ": TIFF Warning",
                          FormatTIFFMessage( format, arguments ) );
}

// ---------------------------------------------------------------------------------------------------------------

void TMainWindow::BuildMenus()
{
   // Menus appear on the menu bar in the order of these calls.
   auto makeMenu = [this]( const char* name, const QString& title )
   {
      QMenu* menu = menuBar()->addMenu( title );
      menu->setObjectName( name );
      return menu;
   };
   File_Menu = makeMenu( "File_Menu", "&File" );
   // The mouse modes own Alt+R, Z, P, C, D, B, N and E: the menus' mnemonics keep clear of them.
   Edit_Menu = makeMenu( "Edit_Menu", "Edi&t" );
   Image_Menu = makeMenu( "Image_Menu", "&Image" );
   Preview_Menu = makeMenu( "Preview_Menu", "Pre&view" );
   Mask_Menu = makeMenu( "Mask_Menu", "&Mask" );
   Process_Menu = makeMenu( "Process_Menu", "Proce&ss" );
   Tools_Menu = makeMenu( "Tools_Menu", "T&ools" );
   Window_Menu = makeMenu( "Window_Menu", "&Window" );
   Help_Menu = makeMenu( "Help_Menu", "&Help" );

   // Context menus owned by the window, never added to the menu bar.
   Desktop_PopupMenu = new QMenu( this );
   Desktop_PopupMenu->setObjectName( "Desktop_PopupMenu" );
   ProcessIcon_PopupMenu = new QMenu( this );
   ProcessIcon_PopupMenu->setObjectName( "ProcessIcon_PopupMenu" );
}

QToolBar* TMainWindow::MakeToolBar( const char* name, const QString& title )
{
   QToolBar* toolBar = new QToolBar( title, this );
   toolBar->setObjectName( name );
   return toolBar;
}

QLabel* TMainWindow::MakePanel( QToolBar* toolBar, const char* name, int width )
{
   // A sunken panel that fills its own background and is added at the end of the given tool bar.
   QLabel* panel = new platform::PlainLabel( toolBar );
   panel->setObjectName( name );
   panel->setFrameStyle( QFrame::Panel | QFrame::Sunken );
   panel->setMinimumWidth( width );
   panel->setAutoFillBackground( true );
   toolBar->addWidget( panel );
   return panel;
}

void TMainWindow::BuildToolBars()
{
   File_ToolBar = MakeToolBar( "File_ToolBar", "File" );
   Edit_ToolBar = MakeToolBar( "Edit_ToolBar", "Edit" );
   ImageView_ToolBar = MakeToolBar( "ImageView_ToolBar", "Image View" );
   Zoom_ToolBar = MakeToolBar( "Zoom_ToolBar", "Zoom" );
   FastRotate_ToolBar = MakeToolBar( "FastRotate_ToolBar", "Fast Rotate" );
   Preview_ToolBar = MakeToolBar( "Preview_ToolBar", "Preview" );
   Mask_ToolBar = MakeToolBar( "Mask_ToolBar", "Mask" );
   Geometry_ToolBar = MakeToolBar( "Geometry_ToolBar", "Geometry" );
   ColorSpaces_ToolBar = MakeToolBar( "ColorSpaces_ToolBar", "Color Spaces" );
   TransferCurves_ToolBar = MakeToolBar( "TransferCurves_ToolBar", "Transfer Curves" );
   AdvancedProcessing_ToolBar = MakeToolBar( "AdvancedProcessing_ToolBar", "Advanced Processing" );
   ProcessIcons_ToolBar = MakeToolBar( "ProcessIcons_ToolBar", "Process Icons" );
   Tools_ToolBar = MakeToolBar( "Tools_ToolBar", "Tools" );
   Readout_ToolBar = MakeToolBar( "Readout_ToolBar", "Readout" );
   ColorSamples_ToolBar = MakeToolBar( "ColorSamples_ToolBar", "Color Samples" );
   Info_ToolBar = MakeToolBar( "Info_ToolBar", "Information" );

   SelectChannel_ComboBox = new QComboBox( ImageView_ToolBar );
   SelectChannel_ComboBox->setObjectName( "SelectChannel_ComboBox" );
   // A fixed width, so the combo box keeps its size as its channel list changes.
   SelectChannel_ComboBox->setFixedWidth( 128 );
   ImageView_ToolBar->addWidget( SelectChannel_ComboBox );

   Position_Panel = MakePanel( Readout_ToolBar, "Position_Panel", 155 );
   Readout_Panel = MakePanel( Readout_ToolBar, "Readout_Panel", 300 );
   RGB_Panel = MakePanel( ColorSamples_ToolBar, "RGB_Panel", 23 );
   R_Panel = MakePanel( ColorSamples_ToolBar, "R_Panel", 23 );
   G_Panel = MakePanel( ColorSamples_ToolBar, "G_Panel", 23 );
   B_Panel = MakePanel( ColorSamples_ToolBar, "B_Panel", 23 );
   L_Panel = MakePanel( ColorSamples_ToolBar, "L_Panel", 23 );
   Info_Panel = MakePanel( Info_ToolBar, "Info_Panel", 500 );
}

// Every tool bar starts hidden and untagged (tag 1 marks a docked or placed one).
void TMainWindow::HideAllToolBars()
{
   // Every QToolBar child of the window is reset, including any that are not among the named
   // members.
   for ( QToolBar* toolBar : findChildren<QToolBar*>() )
   {
      toolBar->hide();
      toolBar->setProperty( "Tag", 0 );
   }
}

void TMainWindow::DockDefaultToolBars()
{
   // Strictly wider than 1024: at exactly 1024 pixels the Geometry, Tools and Color Samples tool
   // bars are not docked and stay hidden.
   const bool wide = ScreenWidth() > 1024;
   DockToolBar( Qt::TopToolBarArea, Qt::NoToolBarArea, ImageView_ToolBar );
   DockToolBar( Qt::TopToolBarArea, Qt::NoToolBarArea, Zoom_ToolBar );
   DockToolBar( Qt::TopToolBarArea, Qt::NoToolBarArea, Preview_ToolBar );
   DockToolBar( Qt::TopToolBarArea, Qt::NoToolBarArea, Mask_ToolBar );
   if ( wide )
      DockToolBar( Qt::TopToolBarArea, Qt::LeftToolBarArea, Geometry_ToolBar );
   DockToolBar( Qt::TopToolBarArea, Qt::LeftToolBarArea, ColorSpaces_ToolBar );
   DockToolBar( Qt::TopToolBarArea, Qt::LeftToolBarArea, TransferCurves_ToolBar );
   DockToolBar( Qt::TopToolBarArea, Qt::LeftToolBarArea, AdvancedProcessing_ToolBar );
   if ( wide )
      DockToolBar( Qt::TopToolBarArea, Qt::LeftToolBarArea, Tools_ToolBar );
   DockToolBar( Qt::BottomToolBarArea, Qt::NoToolBarArea, Readout_ToolBar );
   if ( wide )
      DockToolBar( Qt::BottomToolBarArea, Qt::NoToolBarArea, ColorSamples_ToolBar );
   DockToolBar( Qt::BottomToolBarArea, Qt::NoToolBarArea, Info_ToolBar );
   // File, Edit, Fast Rotate and Process Icons stay hidden until the user shows them.
}

void TMainWindow::DockToolBar( Qt::ToolBarArea site, Qt::ToolBarArea overflow, QToolBar* toolBar )
{
   toolBar->setProperty( "Tag", 1 );
   // The window's width or the screen's, whichever is larger: a window not yet shown at full size
   // still lays out for the whole screen.
   const int siteWidth = std::max( width(), ScreenWidth() );
   const int wanted = toolBar->sizeHint().width();
   std::vector<ToolBarRow>& rows = dockedRows[site];
   int right = 0; // the right edge of the widest row
   for ( const ToolBarRow& row : rows )
      right = std::max( right, row.width );

   // The tool bar fits on the top row when the widest row plus its width plus an 8-pixel margin
   // fits the site. For a 1280-pixel site with rows [700] and a 500-pixel bar, 1208 fits, so the
   // top row becomes 1200 wide. A following 300-pixel bar needs 1508 and does not fit: it goes to
   // the overflow area if there is one, otherwise into a new row.
   if ( siteWidth >= right + wanted + 8 )
   {
      // On the top row, right of everything docked (also of a wider row under it).
      if ( rows.empty() )
         rows.emplace_back();
      rows.front().width = right + wanted;
      rows.front().toolBars.push_back( toolBar );
   }
   else if ( overflow != Qt::NoToolBarArea )
   {
      // The overflow path returns at once: the site's rows are not rebuilt.
      addToolBar( overflow, toolBar ); // the area lays it out vertically, under those already there
      toolBar->show();
      return;
   }
   else
      rows.push_back( { wanted, { toolBar } } );

   // Qt appends a tool bar only to an area's last row: the area's tool bars are docked again, row by row.
   // A tool bar deleted meanwhile has left its row; one the user hid stays hidden.
   for ( ToolBarRow& row : rows )
      std::erase_if( row.toolBars, []( const QPointer<QToolBar>& t ) { return t.isNull(); } );
   // Rows left empty by deleted tool bars are dropped, so no empty break row is docked.
   std::erase_if( rows, []( const ToolBarRow& row ) { return row.toolBars.empty(); } );
   // Recorded before removeToolBar, since removal hides every tool bar and would lose what the
   // user chose.
   std::vector<QToolBar*> hidden; // removing a tool bar hides it: note first which ones the user hid
   for ( const ToolBarRow& row : rows )
      for ( QToolBar* t : row.toolBars )
      {
         if ( t != toolBar && t->isHidden() )
            hidden.push_back( t );
         removeToolBar( t );
      }
   for ( std::size_t i = 0; i < rows.size(); ++i )
   {
      // A break goes before each row but the first, so each row starts on its own line.
      if ( i > 0 )
         addToolBarBreak( site );
      for ( QToolBar* t : rows[i].toolBars )
      {
         addToolBar( site, t );
         // Every tool bar is shown unless it was hidden by the user before; the one being docked
         // is never counted as hidden, so it is always shown.
         t->setVisible( std::find( hidden.begin(), hidden.end(), t ) == hidden.end() );
      }
   }
}

void TMainWindow::StartDisplayColorManagement()
{
   // The monitor profile is loaded first. Without it the display transforms are never built, and
   // the message names the file when there is a path, or reports that no profile was found when
   // there is none.
   LoadMonitorProfile();
   const ColorManagementSettingsRecord& s = ColorManagementSettings;
   const QString file = QString::fromStdString( s.monitorProfilePath );
   if ( s.monitorProfile == nullptr )
   {
      platform::ShowMessage( platform::Icon::Error, ToolkitApplicationTitle(),
                             file.isEmpty() ? "Failed to find the monitor ICC profile.\nColor management will be disabled."
                                            : "Failed to load the monitor ICC profile:\n" + file +
                                                  "\nColor management will be disabled." );
      return;
   }
   // After the transforms are built, displayAvailable tells whether the system CMS started; if
   // not, the message lists the monitor, default RGB and default gray profile paths.
   UpdateDefaultDisplayTransforms( false );
   if ( !s.displayAvailable )
      platform::ShowMessage( platform::Icon::Error, ToolkitApplicationTitle(),
                             "Unable to initialize the system CMS.\nColor management will be disabled.\n"
                             "Monitor profile: " + file + "\nDefault RGB profile: " +
                                 QString::fromStdString( s.DefaultRGBProfilePath ) + "\nDefault gray profile: " +
                                 QString::fromStdString( s.DefaultGrayProfilePath ) );
}
