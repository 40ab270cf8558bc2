// The process icons of the desktop: creating them (New Process menu, instances dropped on the desktop, set files),
// their pop-up menu, rubber-band selection, moving, deleting and arranging them, and loading, merging and saving
// the whole set.

#include "windows/main/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QRubberBand>
#include <QScreen>
#include <QToolBar>

#include <algorithm>
#include <tuple>
#include <utility>

#include "classlib/Math.h"
#include "platform/FileDialogs.h"
#include "platform/KeyTracker.h"
#include "process/Preferences.h"
#include "process/Process.h"
#include "support/FailureReport.h"
#include "windows/dialogs/ModifiedProcessIconSetModuleDialog.h"
#include "windows/processing/ProcessIcon.h"
#include "windows/processing/ProcessingStatusDialog.h"

namespace
{

const char* const SourceName = "windows/main/MainWindowProcessIcons";
const QString SetFilter = "Process Icon Set Modules (*.lf-psm)";

QSize ScreenSize()
{
   QScreen* screen = QGuiApplication::primaryScreen();
   return screen != nullptr ? screen->geometry().size() : QSize( 1024, 768 );
}

// A name without extension gets the set files' own.
QString WithSetExtension( const QString& name )
{
   // Only the file name's suffix is checked: "icons" becomes "icons." plus the set extension,
   // while "icons.old" keeps its own suffix and is opened as it stands.
   return QFileInfo( name ).suffix().isEmpty() ? name + "." + ProcessIconSetModule::FileExtension : name;
}

// Whether a desktop point lies on an icon other than the dragged envelope.
bool OverOtherIcon( const TProcessEnvelope* envelope, QPoint point )
{
   // The dragged envelope is skipped so that an icon dropped partly over its own old place still
   // counts as free space.
   for ( const TProcessIcon* icon : ProcessIcons )
      if ( icon != envelope && icon->geometry().contains( point ) )
         return true;
   return false;
}

bool ShiftHeld()
{
   // Either source counts as Shift: Qt's modifier query or the platform key tracker.
   return QGuiApplication::queryKeyboardModifiers().testFlag( Qt::ShiftModifier ) ||
          platform::KeyTracker::Instance().IsShiftDown();
}

} // namespace

void TMainWindow::BuildProcessIconActions()
{
   // Each action is parented to the window, which owns it, and its object name is set to the
   // member's name.
   auto make = [this]( QAction*& member, const char* name, const QString& caption, auto handler )
   {
      member = new QAction( caption, this );
      member->setObjectName( name );
      connect( member, &QAction::triggered, this, handler );
   };
   make( ProcessLoadProcessIcons_Action, "ProcessLoadProcessIcons_Action", "Load Process Icons...",
         [this] { ProcessLoadProcessIcons_ActionExecute(); } );
   make( ProcessSaveProcessIcons_Action, "ProcessSaveProcessIcons_Action", "Save Process Icons...",
         [this] { ProcessSaveProcessIcons_ActionExecute(); } );
   make( ProcessArrangeProcessIcons_Action, "ProcessArrangeProcessIcons_Action", "Arrange Process Icons",
         [this] { ArrangeProcessIcons(); } );
   make( ProcessRemoveProcessIcons_Action, "ProcessRemoveProcessIcons_Action", "Remove Process Icons",
         [this] { ProcessRemoveProcessIcons_ActionExecute(); } );
   make( LaunchInterface_MenuItem, "LaunchInterface_MenuItem", "Launch Interface",
         [this] { LaunchInterface_MenuItemClick(); } );
   make( ExecuteGlobal_MenuItem, "ExecuteGlobal_MenuItem", "Execute Global", [this] { ExecuteGlobal_MenuItemClick(); } );
   make( RenameProcessIcon_MenuItem, "RenameProcessIcon_MenuItem", "Set Icon Identifier",
         [this] { RenameProcessIcon_MenuItemClick(); } );
   make( DeleteSelectedIcons_MenuItem, "DeleteSelectedIcons_MenuItem", "Delete Selected Icons",
         [this] { DeleteSelectedIcons_MenuItemClick(); } );

   // A null entry stands for a separator, added at the same place in the submenu, the desktop
   // pop-up and the toolbar.
   const std::initializer_list<QAction*> setActions = { ProcessLoadProcessIcons_Action, ProcessSaveProcessIcons_Action,
                                                        nullptr, ProcessArrangeProcessIcons_Action, nullptr,
                                                        ProcessRemoveProcessIcons_Action };
   QMenu* submenu = Process_Menu->addMenu( "Process &Icons" );
   submenu->setObjectName( "ProcessProcessIcons_MenuItem" );
   // Separates the set actions from the entries already in the desktop pop-up.
   Desktop_PopupMenu->addSeparator();
   for ( QAction* action : setActions )
   {
      if ( action == nullptr )
      {
         submenu->addSeparator();
         Desktop_PopupMenu->addSeparator();
         ProcessIcons_ToolBar->addSeparator();
         continue;
      }
      submenu->addAction( action );
      Desktop_PopupMenu->addAction( action );
      ProcessIcons_ToolBar->addAction( action );
   }

   ProcessIcon_PopupMenu->addAction( LaunchInterface_MenuItem );
   ProcessIcon_PopupMenu->addAction( ExecuteGlobal_MenuItem );
   ProcessIcon_PopupMenu->addSeparator();
   ProcessIcon_PopupMenu->addAction( RenameProcessIcon_MenuItem );
   ProcessIcon_PopupMenu->addSeparator();
   ProcessIcon_PopupMenu->addAction( DeleteSelectedIcons_MenuItem );

   // Starts with an empty module; a completed load replaces it with the module that was read.
   processIconSetModule = std::make_unique<ProcessIconSetModule>();
   // The rubber band is a child of the viewport, so its geometry uses the same coordinates as the
   // mouse positions handled in DesktopEvent.
   rubberBand = new QRubberBand( QRubberBand::Rectangle, desktop->viewport() );
   rubberBand->setObjectName( "RubberBand" );
   desktop->viewport()->setAcceptDrops( true );

   // std::exchange reads and clears the flag in one step. Only the first set loaded after
   // ProcessLoadProcessIcons_ActionExecute sets it replaces the icons, without asking again; later
   // calls use the merge flag they are given.
   processIconSetLoader = [this]( const QString& path, bool merge )
   {
      const bool replace = std::exchange( replaceIconsWithNextSet, false );
      return replace ? LoadProcessIcons( path, false, false ) : LoadProcessIcons( path, merge );
   };
   // The prototype is cloned, so the new icon gets an instance of its own, with an empty
   // identifier.
   newProcessIconCreator = [this]( const Process& prototype, QPoint at )
   { CreateProcessIcon( at.x(), at.y(), prototype.Clone(), std::string(), true ); };
}

// ---- Creating, removing, arranging --------------------------------------------------------------------------------

TProcessIcon* TMainWindow::CreateProcessIcon( int32_t x, int32_t y, std::unique_ptr<Process> instance,
                                              const std::string& identifier, bool refresh )
{
   auto* icon = new TProcessIcon( desktop->viewport(), std::move( instance ), identifier, x, y );
   icon->show();
   // Above the desktop, under the image windows.
   icon->lower();
   // LoadProcessIcons passes false and updates the viewport once after all icons exist.
   if ( refresh )
      desktop->viewport()->update();
   return icon;
}

void TMainWindow::ArrangeProcessIcons()
{
   const int32_t cell = ProcessIconCellSize;
   const int32_t grid = ProcessIconGridSize;
   // Sorting by row, then column, then identifier gives a fixed order even when icons share a
   // position.
   std::vector<TProcessIcon*> icons = ProcessIcons;
   std::sort( icons.begin(), icons.end(), []( const TProcessIcon* a, const TProcessIcon* b ) {
      return std::make_tuple( a->y(), a->x(), a->identifier ) < std::make_tuple( b->y(), b->x(), b->identifier );
   } );
   // One row step is the cell size rounded down to the grid plus two grid units. With cell 64 and
   // grid 8 that is 64 + 16 = 80, and a 800-pixel viewport then holds (800 - 16) / 80 = 9 rows.
   const int32_t pitch = cell / grid * grid + 2 * grid;
   const int32_t W = desktop->viewport()->width();
   const int32_t H = desktop->viewport()->height();
   const int32_t rows = std::max( 1, ( H - 2 * grid ) / pitch );

   int32_t r = 0;
   // Starting one pixel past the right edge makes the first column's x equal to W + 1 - w.
   int32_t x = W + 1;
   int32_t s = 0;
   const int32_t n = int32_t( icons.size() );
   // Icons are placed from the end of the sorted list, so the lowest icons fill the bottom-right
   // corner first and columns grow leftwards.
   for ( int32_t i = n - 1; i >= 0; --i )
   {
      TProcessIcon* icon = icons[i];
      if ( r == 0 )
      {
         // A new column, as wide as the widest icon that goes into it.
         int32_t widest = 0;
         // Looks ahead over at most rows icons, which are the ones this column will hold.
         for ( int32_t j = i; j >= 0 && j > i - rows; --j )
            widest = std::max( widest, icons[j]->width() );
         // For example, a widest icon of 70 with grid 8 gives a column 64 + 16 = 80 wide.
         const int32_t w = widest / grid * grid + 2 * grid;
         x -= w;
         // When a column would cross the left margin, placement wraps back to the right edge. Each
         // wrap shifts the next pass one grid unit right and up, so overlapping icons stay partly
         // visible.
         if ( x < 2 * grid )
         {
            s += grid;
            x = W - w + 1;
         }
         x += s;
      }
      // Rows stack upwards from the bottom. With H 800, grid 8, r 0, s 0 and icon height 60, the
      // icon's top is 800 - 16 - 60 - 1 = 723.
      icon->move( x, H - ( r * pitch + 2 * grid + s ) - icon->height() - 1 );
      if ( ++r == rows )
         r = 0;
   }
   // Lets the moved icons repaint before the action returns.
   QCoreApplication::processEvents();
}

bool TMainWindow::ConfirmProcessIconSetLoss()
{
   if ( ProcessIconSetModificationCount == 0 )
      return true;
   TModifiedProcessIconSetModuleDialog& dialog = GetModifiedProcessIconSetModuleDialog();
   // Only yes or no is offered. The caller goes on only when the answer is YesResult.
   dialog.cancelAllowed = false;
   return dialog.Ask( QString::fromStdString( processIconSetModule->FilePath() ) ) ==
          TModifiedProcessIconSetModuleDialog::YesResult;
}

bool TMainWindow::LoadProcessIcons( const QString& path, bool merge, bool ask )
{
   // Merging never asks, because it loses no icons.
   if ( !merge && ask && !ConfirmProcessIconSetLoss() )
      return false;

   // The file is read aside: only a set read to its end changes the desktop, its icons and its file.
   auto module = std::make_unique<ProcessIconSetModule>();
   // An empty path reads nothing, so the code below only clears the desktop.
   if ( !path.isEmpty() )
      try
      {
         module->Read( path.toStdString() );
      }
      catch ( ... )
      {
         // On a read failure the desktop, its icons and the bound set module are left as they
         // were.
         ReportCaughtFailure( SourceName, __LINE__ );
         return false;
      }

   if ( !merge )
   {
      // A copy is iterated so the loop stays valid if deleting an icon changes ProcessIcons.
      for ( TProcessIcon* icon : std::vector<TProcessIcon*>( ProcessIcons ) )
         delete icon;
      processIconSetModule->Close();
      ProcessIconSetModificationCount = 0;
   }
   // Only the clearing case ends here: no icons, no bound file, nothing unsaved.
   if ( path.isEmpty() )
      return true;

   const bool wasEmpty = ProcessIcons.empty();
   const QSize screen = ScreenSize();
   ProcessIconIdentifiers identifiers;
   for ( ProcessIconSetModule::Record& record : module->records )
   {
      // Stored positions are fractions of the screen. They are clamped to 0..1, scaled to the
      // current screen and snapped to the grid, so a left of 0.5 on a 1920-wide screen gives 960
      // before snapping.
      const int32_t left = SnapToProcessIconGrid(
         int32_t( qor::Round( double( std::clamp( record.left, 0.0f, 1.0f ) ) * screen.width() ) ) );
      const int32_t top = SnapToProcessIconGrid(
         int32_t( qor::Round( double( std::clamp( record.top, 0.0f, 1.0f ) ) * screen.height() ) ) );
      // An identifier in use gets the first free one made by appending 1, 2, 3, ...
      CreateProcessIcon( left, top, std::move( record.instance ), identifiers.Claim( record.identifier ), false );
   }
   // The instances have been moved into the icons. The module keeps only its file binding and
   // replaces the previous module.
   module->records.clear();
   processIconSetModule = std::move( module );
   desktop->viewport()->update();
   // A desktop that held no icon is clean after the read; icons it held before stay unsaved.
   if ( wasEmpty )
      ProcessIconSetModificationCount = 0;
   return true;
}

bool TMainWindow::SaveProcessIcons( const QString& path )
{
   // Positions are saved as fractions of the current screen, so x 512 on a 1024-wide screen is
   // written as 0.5.
   const QSize screen = ScreenSize();
   processIconSetModule->records.clear();
   try
   {
      for ( const TProcessIcon* icon : ProcessIcons )
      {
         // An icon without an instance has nothing to save and is left out of the set.
         if ( icon->instance == nullptr )
            continue;
         ProcessIconSetModule::Record record;
         record.left = float( icon->x() ) / float( screen.width() );
         record.top = float( icon->y() ) / float( screen.height() );
         record.identifier = icon->identifier;
         // Records hold clones, so the icons keep their own instances.
         record.instance = icon->instance->Clone();
         processIconSetModule->records.push_back( std::move( record ) );
      }
      processIconSetModule->Write( path.toStdString() );
   }
   catch ( ... )
   {
      // Records are also dropped on failure. The modification count is untouched, so the set stays
      // unsaved.
      processIconSetModule->records.clear();
      ReportCaughtFailure( SourceName, __LINE__ );
      return false;
   }
   // Records exist only for the length of a save.
   processIconSetModule->records.clear();
   ProcessIconSetModificationCount = 0;
   return true;
}

void TMainWindow::ProcessLoadProcessIcons_ActionExecute()
{
   // The Shift state is read before the dialog opens, so it reflects the key at the moment the
   // action was triggered.
   const bool merge = ShiftHeld();
   QStringList names = platform::FileDialogs::getOpenFileNames( this, "Load Process Icons",
                                                                processIconsOpenDialogInitialDirectory, SetFilter );
   if ( names.isEmpty() )
      return;
   // The next open dialog starts in the folder of the first chosen file.
   processIconsOpenDialogInitialDirectory = QFileInfo( names.front() ).absolutePath();
   for ( QString& name : names )
      name = WithSetExtension( name );
   // Replacing asks once; the first set read then replaces the icons and the others merge, so a set that
   // cannot be read leaves the icons as they were.
   if ( !merge && !ConfirmProcessIconSetLoss() )
      return;
   // OpenFiles reaches the set loader, which consumes this flag. The flag is reset afterwards so a
   // flag no set consumed cannot affect a later open.
   replaceIconsWithNextSet = !merge;
   OpenFiles( names, false );
   replaceIconsWithNextSet = false;
}

void TMainWindow::ProcessSaveProcessIcons_ActionExecute()
{
   QString proposed;
   // The dialog proposes the bound file's folder and base name. The proposal is empty when the set
   // has no file yet.
   const std::string bound = processIconSetModule->FilePath();
   if ( !bound.empty() )
   {
      const QFileInfo info( QString::fromStdString( bound ) );
      proposed = info.absolutePath() + "/" + info.completeBaseName();
   }
   const QString name = platform::FileDialogs::getSaveFileName( this, "Save Process Icons", proposed, SetFilter,
                                                                nullptr, { ProcessIconSetModule::FileExtension } );
   if ( name.isEmpty() )
      return;
   // The status dialog shows a heading task and then one task for the file name while the save
   // runs.
   TProcessingStatusDialog& status = StatusDialog();
   status.BeginTasks();
   status.AddTask( "Save Process Icons:", 0, 0 );
   status.NextTask();
   EndProcessing(); // the save cannot be aborted
   status.AddTask( name.toStdString(), 1, 0 );
   status.NextTask();
   SaveProcessIcons( name );
   status.EndTasks();
}

void TMainWindow::ProcessRemoveProcessIcons_ActionExecute()
{
   // An empty path with merge off deletes every icon and closes the bound file without reading
   // anything.
   LoadProcessIcons( QString(), false );
}

// ---- The icon's pop-up menu ---------------------------------------------------------------------------------------

void TMainWindow::ShowProcessIconPopupMenu( TProcessIcon* icon, QPoint globalPos )
{
   // The pop-up opens asynchronously, so the icon is remembered for the item handlers. Each item
   // is enabled only when the icon has an instance that supports it.
   popupProcessIcon = icon;
   const Process* instance = icon->instance.get();
   LaunchInterface_MenuItem->setEnabled( instance != nullptr && instance->IsInterfaceAvailable() );
   ExecuteGlobal_MenuItem->setEnabled( instance != nullptr && instance->CanExecuteGlobal() );
   ProcessIcon_PopupMenu->popup( globalPos );
}

void TMainWindow::LaunchInterface_MenuItemClick()
{
   // Does nothing if no icon pop-up has been shown yet.
   if ( popupProcessIcon != nullptr )
      popupProcessIcon->LaunchInterface();
}

void TMainWindow::ExecuteGlobal_MenuItemClick()
{
   if ( popupProcessIcon != nullptr )
      popupProcessIcon->ExecuteGlobal();
}

void TMainWindow::RenameProcessIcon_MenuItemClick()
{
   if ( popupProcessIcon != nullptr )
      popupProcessIcon->EditIdentifier();
}

void TMainWindow::DeleteSelectedIcons_MenuItemClick()
{
   // Only selected icons are deleted; a copy is iterated for the same reason as in
   // LoadProcessIcons.
   for ( TProcessIcon* icon : std::vector<TProcessIcon*>( ProcessIcons ) )
      if ( icon->selected )
         delete icon;
   // When no icon remains, the next save proposes no file name.
   if ( ProcessIcons.empty() )
   {
      // The desktop forgets its file.
      ProcessIconSetModificationCount = 0;
      processIconSetModule->Close();
   }
   desktop->viewport()->update();
}

// ---- The desktop's mouse: selection and drops ---------------------------------------------------------------------

void TMainWindow::DesktopMouseDown( QPoint point, Qt::MouseButton button )
{
   // Every press clears the selection. A non-left press, or a press while a band is active or
   // after a double click, ends the band instead of starting one.
   DeselectAllProcessIcons();
   if ( button != Qt::LeftButton || rubberBandState != 0 )
   {
      rubberBandState = 0;
      rubberBand->hide();
      return;
   }
   rubberBandState = 1;
   // Anchor and corner start at the press point, so the band is empty until the mouse moves.
   rubberBandRect.anchorX = rubberBandRect.cornerX = point.x();
   rubberBandRect.anchorY = rubberBandRect.cornerY = point.y();
}

void TMainWindow::DesktopMouseMove( QPoint point )
{
   if ( rubberBandState != 1 )
      return;
   rubberBandRect.cornerX = point.x();
   rubberBandRect.cornerY = point.y();
   // Ordering the corners makes the band work in any drag direction.
   const int32_t L = std::min( rubberBandRect.anchorX, rubberBandRect.cornerX );
   const int32_t R = std::max( rubberBandRect.anchorX, rubberBandRect.cornerX );
   const int32_t T = std::min( rubberBandRect.anchorY, rubberBandRect.cornerY );
   const int32_t B = std::max( rubberBandRect.anchorY, rubberBandRect.cornerY );
   rubberBand->setGeometry( QRect( QPoint( L, T ), QPoint( R, B ) ) );
   rubberBand->show();
   for ( TProcessIcon* icon : ProcessIcons )
   {
      const int32_t left = icon->x();
      const int32_t top = icon->y();
      // Overlap uses strict tests against the band's right and bottom edges but inclusive ones for
      // the icon's edges. An icon at x 100, 50 wide, is still inside when L is 150.
      const bool inside = left < R && top < B && left + icon->width() >= L && top + icon->height() >= T;
      // Select and Deselect are called only when an icon's state changes.
      if ( inside && !icon->selected )
         icon->Select();
      else if ( !inside && icon->selected )
         icon->Deselect();
   }
}

void TMainWindow::DesktopMouseUp()
{
   if ( rubberBandState != 0 )
   {
      rubberBandState = 0;
      rubberBand->hide();
   }
}

void TMainWindow::DesktopDoubleClick( bool shift )
{
   rubberBand->hide();
   // State 2 stops the presses and moves that follow a double click from starting a band until the
   // release resets it.
   rubberBandState = 2;
   if ( CurrentPreferences.mainWindow.doubleClickLaunchesOpenDialog )
      ( shift ? FileOpenACopy_Action : FileOpen_Action )->trigger();
}

void TMainWindow::DesktopDragDrop( TProcessEnvelope* envelope, QPoint point )
{
   if ( envelope == nullptr )
      return;
   // Subtracting the press offset inside the envelope puts its top-left where it was grabbed. A
   // press at (10, 5) dropped at (200, 100) gives (190, 95).
   const QPoint target = point - QPoint( envelope->pressX, envelope->pressY );
   if ( auto* icon = qobject_cast<TProcessIcon*>( envelope ) )
   {
      // Dragging an icon moves the whole selection by the icon's displacement.
      MoveSelectedProcessIcons( target.x() - icon->x(), target.y() - icon->y() );
      return;
   }
   // Other envelopes hand over their instance. When none comes back, nothing is created.
   std::unique_ptr<Process> instance = envelope->KeepInstance();
   if ( instance != nullptr )
      CreateProcessIcon( target.x(), target.y(), std::move( instance ), std::string(), true );
}

bool TMainWindow::DesktopEvent( QEvent* event )
{
   switch ( event->type() )
   {
   case QEvent::MouseButtonPress:
   {
      auto* e = static_cast<QMouseEvent*>( event );
      DesktopMouseDown( e->position().toPoint(), e->button() );
      // A right press also opens the desktop pop-up. Returning false lets the event continue to
      // the viewport.
      if ( e->button() == Qt::RightButton )
         Desktop_PopupMenu->popup( e->globalPosition().toPoint() );
      return false;
   }
   case QEvent::MouseMove:
      DesktopMouseMove( static_cast<QMouseEvent*>( event )->position().toPoint() );
      return false;
   case QEvent::MouseButtonRelease:
      DesktopMouseUp();
      return false;
   case QEvent::MouseButtonDblClick:
      DesktopDoubleClick( static_cast<QMouseEvent*>( event )->modifiers().testFlag( Qt::ShiftModifier ) );
      return true;
   case QEvent::DragEnter:
   case QEvent::DragMove:
   {
      auto* e = static_cast<QDragMoveEvent*>( event );
      TProcessEnvelope* envelope = DraggedEnvelope( e->mimeData() );
      if ( envelope == nullptr )
         return false;
      const QPoint p = e->position().toPoint();
      // A drag refused by an icon comes here too: over another icon nothing is dropped on the desktop.
      const bool accepted = p.x() >= 0 && p.y() >= 0 && !OverOtherIcon( envelope, p );
      AnswerEnvelopeDrag( e, accepted, desktop->viewport() );
      return true;
   }
   case QEvent::Drop:
   {
      auto* e = static_cast<QDropEvent*>( event );
      TProcessEnvelope* envelope = DraggedEnvelope( e->mimeData() );
      if ( envelope == nullptr )
         return false;
      // A drop over another icon is ignored but still consumed here.
      if ( OverOtherIcon( envelope, e->position().toPoint() ) )
      {
         e->ignore();
         return true;
      }
      e->acceptProposedAction();
      DesktopDragDrop( envelope, e->position().toPoint() );
      return true;
   }
   default:
      return false;
   }
}
