/*
 * Provides the window that edits one process container of its own, shown as a list in the view
 * frame. The view holds a raw pointer to that container, which the window owns and replaces on
 * import. The helpers in the unnamed namespace move ownership between containers: Detach takes an
 * instance out, and InsertInto gives it back at a clamped position. Mouse, key and drag events on
 * the list reach the window through eventFilter. Each change to the tree ends with a Refresh of
 * the view, which rebuilds its rows, and then any row selection.
 */
#include "windows/processing/ProcessContainerWindow.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/Prompter.h"
#include "process/ProcessContainer.h"
#include "windows/frames/ProcessContainerViewFrame.h"
#include "windows/processing/ColorSpaceControls.h"
#include "windows/dialogs/ProcessingReportDialogs.h"

namespace
{

// Removes an instance from its owner container and hands it over (nullptr when it has no owner).
std::unique_ptr<Process> Detach( Process* instance )
{
   // An instance without an owner is left as it is and yields nullptr, so callers that reset the
   // result delete nothing in that case.
   ProcessContainer* owner = instance->owner;
   if ( owner == nullptr )
      return nullptr;
   // Ownership leaves the container's array here and passes to the returned unique_ptr.
   owner->instances.Remove( instance );
   instance->owner = nullptr;
   return std::unique_ptr<Process>( instance );
}

// The place of an instance in its owner container.
size_t IndexIn( const ProcessContainer& c, const Process* instance )
{
   for ( size_t i = 0; i < c.instances.Length(); ++i )
      if ( c.instances[i] == instance )
         return i;
   // Not found gives Length(), and InsertInto turns that into an append.
   return c.instances.Length();
}

// Inserts before the instance now at index and makes c the new owner; the container's array takes
// the released pointer.
void InsertInto( ProcessContainer& c, size_t index, std::unique_ptr<Process> instance )
{
   // With 3 instances, an index of 7 becomes 3, which appends.
   index = std::min( index, c.instances.Length() );
   instance->owner = &c;
   c.instances.Insert( c.instances.Begin() + index, instance.release() );
}

// A nested container left without instances goes too (the top-level one stays).
void RemoveIfEmptyNested( ProcessContainer* c, const ProcessContainer* top )
{
   // The top-level container has no owner, so the owner check also keeps Detach from returning
   // nullptr for it.
   if ( c != nullptr && c != top && c->instances.Length() == 0 && c->owner != nullptr )
      Detach( c ).reset();
}

} // namespace

TProcessContainerWindow::TProcessContainerWindow( QWidget* owner )
   : TProcessingWindow( owner ), container( std::make_unique<ProcessContainer>() )
{
   setObjectName( "ProcessContainerWindow" );
   setWindowTitle( "  Process Container" );

   ProcessContainer_Panel = new QWidget( this );
   ProcessContainer_Panel->setObjectName( "ProcessContainer_Panel" );
   ProcessContainerView = new TProcessContainerViewFrame( ProcessContainer_Panel );
   Clear_Button = new QPushButton( "Clear", ProcessContainer_Panel );
   Clear_Button->setObjectName( "Clear_Button" );
   Report_Button = new QPushButton( "Report", ProcessContainer_Panel );
   Report_Button->setObjectName( "Report_Button" );
   auto* panel = new QVBoxLayout( ProcessContainer_Panel );
   panel->setContentsMargins( 0, 0, 0, 0 );
   panel->addWidget( ProcessContainerView, 1 );
   auto* panelButtons = new QHBoxLayout;
   panelButtons->addWidget( Clear_Button );
   panelButtons->addWidget( Report_Button );
   panelButtons->addStretch( 1 );
   panel->addLayout( panelButtons );

   ButtonRow buttons =
      MakeButtonRow( this, { "Preview_SpeedButton", "Apply_SpeedButton", "SelectPreviews_SpeedButton",
                             "SelectImages_SpeedButton" } );
   SpeedButtons_Panel = buttons.row;
   SpeedButtons_Panel->setObjectName( "SpeedButtons_Panel" );

   auto* layout = new QVBoxLayout( this );
   layout->setContentsMargins( 4, 4, 4, 4 );
   layout->addWidget( ProcessContainer_Panel, 1 );
   layout->addWidget( SpeedButtons_Panel, 0, Qt::AlignRight );
   resize( 560, 320 );

   connect( Clear_Button, &QPushButton::clicked, this, [this] { Clear_ButtonClick(); } );
   connect( Report_Button, &QPushButton::clicked, this, [this] { Report_ButtonClick(); } );

   // The header length at this point is the sum of the column widths before any rows exist.
   QTreeWidget* list = ProcessContainerView->Processing_ListView;
   // The window opens wide enough for every column of the list at its first width, the scroll bar beside them;
   // FormCreated lets the list go narrower once the window has taken that width.
   list->setMinimumWidth( list->header()->length() + 2 * list->frameWidth() +
                          list->verticalScrollBar()->sizeHint().width() );
   // The viewport receives the drops and mouse events that eventFilter handles; the list itself is
   // watched only for the Delete key.
   list->viewport()->setAcceptDrops( true );
   list->viewport()->installEventFilter( this );
   list->installEventFilter( this );
   setAcceptDrops( true );

   // The view reads the container through this pointer, so every replacement of the container must
   // update it.
   ProcessContainerView->container = container.get();
   ProcessContainerView->Refresh();
}

void TProcessContainerWindow::FormCreated()
{
   TProcessingWindow::FormCreated();
   // The opening width is set: from now on the width is the user's, whatever the rows of later refreshes need.
   ProcessContainerView->Processing_ListView->setMinimumWidth( 0 );
}

TProcessContainerWindow::~TProcessContainerWindow()
{
   // The view frame is a child widget and outlives the container member, which is freed before
   // QWidget deletes its children; clearing the pointer keeps the view from reaching the freed
   // container.
   ProcessContainerView->container = nullptr;
}

std::unique_ptr<Process> TProcessContainerWindow::NewInstance()
{
   // Each new instance is a copy, so later edits in the window do not change it.
   return container->Clone();
}

std::unique_ptr<Process> TProcessContainerWindow::NewProbeInstance()
{
   return container->ProbeInstance();
}

void TProcessContainerWindow::ImportInstance( const Process& instance )
{
   if ( const auto* other = dynamic_cast<const ProcessContainer*>( &instance ) )
   {
      std::unique_ptr<Process> copy = other->Clone();
      // The clone of a ProcessContainer is cast back, and ownership moves into the container
      // member.
      container.reset( static_cast<ProcessContainer*>( copy.release() ) );
      // The copy becomes top-level: RemoveIfEmptyNested and MoveInstance treat a container with no
      // owner as the root.
      container->owner = nullptr;
      ProcessContainerView->container = container.get();
      ProcessContainerView->Refresh();
      return;
   }
   AppendInstance( instance.Clone() );
}

void TProcessContainerWindow::ProcessUpdated( Process& instance )
{
   // Only instances held directly by the top-level container trigger a refresh; updates to
   // instances inside nested containers do not.
   if ( instance.owner == container.get() )
      ProcessContainerView->Refresh();
}

void TProcessContainerWindow::AppendInstance( std::unique_ptr<Process> instance )
{
   container->AddInstance( std::move( instance ) );
   ProcessContainerView->Refresh();
   // The last row is the appended instance when the top level is listed last.
   ProcessContainerView->SelectRow( ProcessContainerView->RowCount() - 1 );
}

void TProcessContainerWindow::InsertInstance( std::unique_ptr<Process> instance )
{
   Process* before = ProcessContainerView->InstanceAtRow( ProcessContainerView->SelectedRow() );
   // No row selected, or a row whose instance has no owner, makes the call append instead.
   if ( before == nullptr || before->owner == nullptr )
   {
      AppendInstance( std::move( instance ) );
      return;
   }
   ProcessContainer& into = *before->owner;
   // The new instance takes the place of the selected one, which moves down by one position in the
   // same container.
   InsertInto( into, IndexIn( into, before ), std::move( instance ) );
   ProcessContainerView->Refresh();
}

void TProcessContainerWindow::RemoveSelected()
{
   Process* instance = ProcessContainerView->InstanceAtRow( ProcessContainerView->SelectedRow() );
   if ( instance == nullptr )
      return;
   // The owner is read before Detach clears it, so the emptied nested container can still be
   // found.
   ProcessContainer* owner = instance->owner;
   Detach( instance ).reset();
   RemoveIfEmptyNested( owner, container.get() );
   ProcessContainerView->Refresh();
}

bool TProcessContainerWindow::MoveInstance( Process* moved, Process* target )
{
   // These cases are a silent no-op that still counts as success.
   if ( moved == nullptr || moved == target || moved->owner == nullptr )
      return true;
   // Walks up from the target's container to the root. If the moved instance appears on the way,
   // the target sits inside it, and moving it there would make a container its own descendant.
   if ( target != nullptr )
      for ( const ProcessContainer* c = target->owner; c != nullptr; c = c->owner )
         if ( c == moved )
         {
            platform::ShowMessage( platform::Icon::Error, "ProcessContainer",
                                   "The target instance is a descendant of the container being moved" );
            return false;
         }

   ProcessContainer* from = moved->owner;
   std::unique_ptr<Process> taken = Detach( moved );
   if ( target == nullptr )
      InsertInto( *from, from->instances.Length(), std::move( taken ) );
   else
   {
      ProcessContainer& into = *target->owner;
      InsertInto( into, IndexIn( into, target ), std::move( taken ) );
      // An emptied source is dropped only after the insert, because the target's container can be
      // the source itself.
      RemoveIfEmptyNested( from, container.get() );
   }
   ProcessContainerView->Refresh();
   // The moved pointer is still valid, since ownership went back into a container.
   ProcessContainerView->SelectRow( ProcessContainerView->RowOfInstance( moved ) );
   return true;
}

void TProcessContainerWindow::Clear_ButtonClick()
{
   container->DeleteInstances();
   ProcessContainerView->Refresh();
}

void TProcessContainerWindow::Report_ButtonClick()
{
   ShowContainerReport( "Processing Report: Process Container", nullptr, container.get() );
}

// ---- Drops --------------------------------------------------------------------------------------------------------

bool TProcessContainerWindow::AcceptsEnvelope( TProcessEnvelope* envelope )
{
   // The envelope stored in processDragObject is refused.
   if ( envelope == nullptr || envelope == processDragObject )
      return false;
   Process* instance = envelope->Instance();
   if ( instance == nullptr )
      return false;
   // Instance() is paired with ReleaseInstance; this function only checks that an instance is
   // offered.
   envelope->ReleaseInstance( instance );
   return true;
}

int32_t TProcessContainerWindow::RowAt( QPoint point ) const
{
   QTreeWidget* list = ProcessContainerView->Processing_ListView;
   QTreeWidgetItem* item = list->itemAt( point );
   // Empty space and items that are not top-level both give -1.
   return item != nullptr ? list->indexOfTopLevelItem( item ) : -1;
}

bool TProcessContainerWindow::ListDragOver( TProcessEnvelope* envelope, QPoint point )
{
   if ( !AcceptsEnvelope( envelope ) )
      return false;
   const int32_t row = RowAt( point );
   // Over empty space the last row is selected, so a drop there usually appends.
   ProcessContainerView->SelectRow( row >= 0 ? row : ProcessContainerView->RowCount() - 1 );
   return true;
}

void TProcessContainerWindow::ListDragDrop( TProcessEnvelope* envelope, QPoint point )
{
   if ( !AcceptsEnvelope( envelope ) )
      return;
   Process* offered = envelope->Instance();
   std::unique_ptr<Process> clone;
   try
   {
      // The envelope is released on both paths, including when Clone throws, before the exception
      // goes on.
      clone = offered->Clone();
   }
   catch ( ... )
   {
      envelope->ReleaseInstance( offered );
      throw;
   }
   envelope->ReleaseInstance( offered );
   const int32_t row = RowAt( point );
   if ( row >= 0 )
   {
      ProcessContainerView->SelectRow( row );
      InsertInstance( std::move( clone ) );
      return;
   }
   const int32_t selected = ProcessContainerView->SelectedRow();
   // A drop below the rows appends when no row is selected or the last row is selected; otherwise
   // it inserts before the selected row.
   if ( selected < 0 || selected == ProcessContainerView->RowCount() - 1 )
      AppendInstance( std::move( clone ) );
   else
      InsertInstance( std::move( clone ) );
}

void TProcessContainerWindow::dragEnterEvent( QDragEnterEvent* event )
{
   dragMoveEvent( event );
}

void TProcessContainerWindow::dragMoveEvent( QDragMoveEvent* event )
{
   TProcessEnvelope* envelope = DraggedEnvelope( event->mimeData() );
   const bool accept = AcceptsEnvelope( envelope );
   // The window is raised only when it would accept the envelope.
   if ( accept && !isActiveWindow() )
      raise();
   AnswerEnvelopeDrag( event, accept, this );
}

void TProcessContainerWindow::dropEvent( QDropEvent* event )
{
   TProcessEnvelope* envelope = DraggedEnvelope( event->mimeData() );
   if ( !AcceptsEnvelope( envelope ) )
   {
      event->ignore();
      return;
   }
   event->acceptProposedAction();
   if ( !isActiveWindow() )
      raise();
   Process* offered = envelope->Instance();
   try
   {
      // The offered instance imports itself into this window; for this window that path ends in
      // ImportInstance.
      offered->ImportToInterface( *this );
   }
   catch ( ... )
   {
      envelope->ReleaseInstance( offered );
      throw;
   }
   envelope->ReleaseInstance( offered );
}

bool TProcessContainerWindow::eventFilter( QObject* watched, QEvent* event )
{
   QTreeWidget* list = ProcessContainerView->Processing_ListView;
   // The Delete key on the list is consumed, so the list does not handle it as well.
   if ( watched == list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>( event )->key() == Qt::Key_Delete )
   {
      RemoveSelected();
      return true;
   }
   if ( watched != list->viewport() )
      return TProcessingWindow::eventFilter( watched, event );

   switch ( event->type() )
   {
   case QEvent::MouseButtonPress:
   {
      auto* e = static_cast<QMouseEvent*>( event );
      const int32_t row = RowAt( e->position().toPoint() );
      if ( row >= 0 )
         ProcessContainerView->SelectRow( row );
      // Only a left press on a row starts a move; the press is still passed on, so the list also
      // handles it.
      if ( e->button() == Qt::LeftButton && row >= 0 )
      {
         moving = true;
         movedInstance = ProcessContainerView->InstanceAtRow( row );
      }
      return false;
   }
   case QEvent::MouseMove:
      if ( moving )
      {
         const int32_t row = RowAt( static_cast<QMouseEvent*>( event )->position().toPoint() );
         if ( row >= 0 )
            ProcessContainerView->SelectRow( row );
         // Mouse moves during a move are consumed, so the list's own dragging and selection do not
         // interfere; only the selected row follows the mouse.
         return true;
      }
      return false;
   case QEvent::MouseButtonRelease:
      if ( moving )
      {
         moving = false;
         const int32_t row = RowAt( static_cast<QMouseEvent*>( event )->position().toPoint() );
         // A release off the rows gives a null target, which sends the instance to the end of its
         // own container.
         MoveInstance( movedInstance, ProcessContainerView->InstanceAtRow( row ) );
         movedInstance = nullptr;
      }
      return false;
   case QEvent::DragEnter:
   case QEvent::DragMove:
   {
      auto* e = static_cast<QDragMoveEvent*>( event );
      AnswerEnvelopeDrag( e, ListDragOver( DraggedEnvelope( e->mimeData() ), e->position().toPoint() ), list );
      // Drag events on the viewport are always consumed, so they do not also reach the window's
      // dragMoveEvent.
      return true;
   }
   case QEvent::Drop:
   {
      auto* e = static_cast<QDropEvent*>( event );
      TProcessEnvelope* envelope = DraggedEnvelope( e->mimeData() );
      // The check is repeated because ListDragDrop returns without a result; the drop event must
      // be accepted or ignored here.
      if ( !AcceptsEnvelope( envelope ) )
      {
         e->ignore();
         return true;
      }
      e->acceptProposedAction();
      ListDragDrop( envelope, e->position().toPoint() );
      return true;
   }
   default:
      return false;
   }
}

TProcessContainerWindow& ProcessContainerWindow()
{
   // QPointer goes null when the window is deleted, so the next call builds a new one.
   static QPointer<TProcessContainerWindow> window;
   if ( window == nullptr )
      window = new TProcessContainerWindow;
   return *window;
}
