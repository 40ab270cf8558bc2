/*
 * Keeps the desktop's process icons. Each tile owns one process instance or none, shows that
 * process action's picture beside an identifier, and registers itself in the global ProcessIcons
 * list on construction and removes itself on destruction. Shared counters track the icons made,
 * the selected icons, and a modification count that changes on every identifier change, instance
 * change or removal, and is reset to zero when the last icon goes. Selection changes recolour a
 * tile through UpdateLayout. A mouse press selects, then starts an envelope drag or opens the main
 * window's popup menu. A drop from another icon of the same process class replaces this icon's
 * instance after an optional confirmation, and a drop on itself moves it on the desktop.
 */
#include "windows/processing/ProcessIcon.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QLabel>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <typeinfo>

#include "platform/DialogRunner.h"
#include "platform/KeyTracker.h"
#include "platform/PlainText.h"
#include "platform/Prompter.h"
#include "process/Preferences.h"
#include "process/Process.h"
#include "windows/dialogs/SetIdentifierDialog.h"
#include "windows/dialogs/WarningMessageWithDontAskAgainDialog.h"
#include "windows/image/Bitmaps.h"
#include "windows/main/Application.h"
#include "windows/main/MainWindow.h"

// Every live icon in creation order: constructors append and destructors erase, so each loop here
// visits exactly the icons present.
std::vector<TProcessIcon*> ProcessIcons;
// Counts the icons made since the set was last empty; the next default identifier uses this value
// plus one, so after 3 icons it ends in "04".
int32_t ProcessIconCounter = 0;
// Bumped when an icon is built with an instance, changes identifier or instance, or is destroyed
// while others remain; zeroed when the set empties.
int32_t ProcessIconSetModificationCount = 0;
// Number of icons whose selected flag is true, kept in step by Select, Deselect and the
// destructor; AcceptsDrop refuses replacements while it exceeds 1.
int32_t SelectedProcessIconCount = 0;
// Program-wide: while true, a drop that replaces an icon's instance asks first; the dialog's
// "Don't ask again" box clears it through the pointer it is given.
bool AskBeforeProcessIconReplacement = true;

namespace
{

// Palettes are copied, changed and set back because each widget holds its own; the tile gets the
// background colour and the label the text colour.
void SetTileColors( QWidget* tile, QLabel* label, uint32_t background, uint32_t text )
{
   QPalette p = tile->palette();
   p.setColor( QPalette::Window, PreferenceColor( background ) );
   tile->setPalette( p );
   QPalette lp = label->palette();
   lp.setColor( QPalette::WindowText, PreferenceColor( text ) );
   label->setPalette( lp );
}

} // namespace

// ---- Free functions -----------------------------------------------------------------------------------------------

int32_t SnapToProcessIconGrid( int32_t coordinate )
{
   // Integer division truncates toward zero, so with a grid size of 8, 21 snaps to 16, but -5
   // snaps to 0 rather than -8.
   return coordinate / ProcessIconGridSize * ProcessIconGridSize;
}

// Linear search by exact identifier; the first match wins, and nullptr means no icon holds it.
TProcessIcon* FindProcessIcon( const std::string& identifier )
{
   for ( TProcessIcon* icon : ProcessIcons )
      if ( icon->identifier == identifier )
         return icon;
   return nullptr;
}

std::string UniqueProcessIconIdentifier()
{
   // A fresh set is built on each call, so the default name is checked against every current icon
   // and its suffixes start again from 1.
   return ProcessIconIdentifiers().Claim( std::string() );
}

ProcessIconIdentifiers::ProcessIconIdentifiers()
{
   // A snapshot taken now: icons created later are not seen unless their names are claimed through
   // this same object.
   used.reserve( ProcessIcons.size() );
   for ( const TProcessIcon* icon : ProcessIcons )
      used.insert( icon->identifier );
}

std::string ProcessIconIdentifiers::Claim( const std::string& identifier )
{
   // Returns the identifier itself when free, otherwise the first free name made by appending 1,
   // 2, ... to it; with "P01" and "P011" taken, asking for "P01" gives "P012".
   std::string first = identifier;
   if ( first.empty() )
   {
      char number[16];
      // At least two digits from the counter plus one: a counter of 0 gives "01", 9 gives "10" and
      // 123 gives "124"; 16 bytes hold any int32 value.
      std::snprintf( number, sizeof( number ), "%02d", ProcessIconCounter + 1 );
      first = CurrentPreferences.identifiers.processIconPrefix + number;
   }
   // The insert reports false when the name was already in the set; a name returned here stays
   // claimed, so two claims never return the same name.
   if ( used.insert( first ).second )
      return first;
   // Names only join the set, so the suffixes tried for this identifier before are still taken.
   int32_t& n = nextSuffix.try_emplace( first, 1 ).first->second;
   std::string candidate;
   do
      candidate = first + std::to_string( n++ );
   while ( !used.insert( candidate ).second );
   return candidate;
}

// Validator for the identifier dialog: any identifier held by an icon, this icon included, fails
// with the message filled in; on success the message is left untouched.
bool ValidateProcessIconIdentifier( const std::string& identifier, std::string& message )
{
   if ( FindProcessIcon( identifier ) == nullptr )
      return true;
   message = "Process Icon identifier already in use: " + identifier;
   return false;
}

void UpdateProcessIconLayouts()
{
   // Makes each icon re-read the current font and colour preferences and resize to fit.
   for ( TProcessIcon* icon : ProcessIcons )
      icon->UpdateLayout();
}

void DeselectAllProcessIcons()
{
   for ( TProcessIcon* icon : ProcessIcons )
      icon->Deselect();
}

void MoveSelectedProcessIcons( int32_t dx, int32_t dy )
{
   // Each selected icon is moved by the offset and then snapped, so an offset smaller than a grid
   // cell can leave an icon where it was.
   for ( TProcessIcon* icon : ProcessIcons )
      if ( icon->selected )
         icon->move( SnapToProcessIconGrid( icon->x() + dx ), SnapToProcessIconGrid( icon->y() + dy ) );
}

// ---- TProcessIcon -------------------------------------------------------------------------------------------------

TProcessIcon::TProcessIcon( QWidget* owner, std::unique_ptr<Process> newInstance, const std::string& text,
                            int32_t left, int32_t top )
   : TProcessEnvelope( owner ), instance( std::move( newInstance ) )
{
   setObjectName( "ProcessIcon" );
   setFrameStyle( QFrame::NoFrame );
   setAutoFillBackground( true );
   setAcceptDrops( true );

   // The picture and the label let the mouse through: the whole tile behaves as one.
   Image_Label = new platform::PlainLabel( this );
   Image_Label->setObjectName( "Image_Label" );
   // The picture sits in a square cell inset by 4 pixels on the tile's left; the identifier label
   // is placed to its right by UpdateLayout.
   Image_Label->setGeometry( 4, 4, ProcessIconCellSize - 4, ProcessIconCellSize - 4 );
   Image_Label->setAttribute( Qt::WA_TransparentForMouseEvents );
   Identifier_Label = new platform::PlainLabel( this );
   Identifier_Label->setObjectName( "Identifier_Label" );
   Identifier_Label->setAttribute( Qt::WA_TransparentForMouseEvents );

   // Without an instance the tile gets no identifier, tooltip or picture and counts as no
   // modification, yet it still joins the list and raises the counter.
   if ( instance != nullptr )
   {
      // An empty text gets a default identifier; a given text is used as is, with no check for
      // duplicates.
      identifier = text.empty() ? UniqueProcessIconIdentifier() : text;
      UpdateHint();
      UpdateImage();
      ++ProcessIconSetModificationCount;
   }
   move( SnapToProcessIconGrid( left ), SnapToProcessIconGrid( top ) );
   UpdateLayout();

   // Raised only after the identifier is chosen, so the default name uses the current count plus
   // one and the next icon gets the next number.
   ++ProcessIconCounter;
   ProcessIcons.push_back( this );
}

TProcessIcon::~TProcessIcon()
{
   // Keeps the selected count exact when a selected icon is destroyed.
   if ( selected )
      --SelectedProcessIconCount;
   std::erase( ProcessIcons, this );
   instance.reset();
   // When the last icon goes, numbering restarts, so the next default identifier ends in "01"
   // again.
   if ( ProcessIcons.empty() )
      ProcessIconCounter = ProcessIconSetModificationCount = 0;
   else
      ++ProcessIconSetModificationCount;
}

Process* TProcessIcon::Instance()
{
   // Borrowed pointer: the icon keeps ownership, and it is nullptr when the icon holds no
   // instance.
   return instance.get();
}

void TProcessIcon::SetIdentifier( const std::string& text )
{
   // Layout is redone before the tooltip because the tile's width follows the label text; an empty
   // text again means a default identifier.
   identifier = text.empty() ? UniqueProcessIconIdentifier() : text;
   UpdateLayout();
   UpdateHint();
   ++ProcessIconSetModificationCount;
}

void TProcessIcon::SetInstance( std::unique_ptr<Process> newInstance )
{
   // The previous instance, if any, is destroyed by this assignment.
   instance = std::move( newInstance );
   UpdateHint();
   UpdateImage();
   ++ProcessIconSetModificationCount;
}

void TProcessIcon::UpdateHint()
{
   // The tooltip reads "identifier: process id", or just the identifier without an instance.
   QString hint = QString::fromStdString( identifier );
   if ( instance != nullptr )
      hint += QString::fromStdString( ": " + instance->Id() );
   // The identifier is what the icon file says.
   hint = platform::PlainToolTip( hint );
   setToolTip( hint );
   Image_Label->setToolTip( hint );
   Identifier_Label->setToolTip( hint );
}

void TProcessIcon::UpdateImage()
{
   const QAction* action = instance != nullptr ? instance->Action() : nullptr;
   // Without an action or an action icon the label keeps the picture it already had, so a
   // replacing instance with no icon leaves the old picture in place.
   if ( action == nullptr || action->icon().isNull() )
      return;
   Image_Label->setPixmap( action->icon().pixmap( ProcessIconCellSize - 4, ProcessIconCellSize - 4 ) );
}

void TProcessIcon::UpdateLayout()
{
   const ColorsFontsPreferences& prefs = CurrentPreferences.colorsFonts;
   QFont font( QString::fromStdString( prefs.processIconFont ) );
   // A font size below 1 is clamped to 1 pixel.
   font.setPixelSize( std::max( 1, prefs.processIconFontSize ) );
   Identifier_Label->setFont( font );
   Identifier_Label->setText( QString::fromStdString( identifier ) );
   Identifier_Label->adjustSize();
   Identifier_Label->move( ProcessIconCellSize + 4, 4 );
   SetTileColors( this, Identifier_Label, selected ? prefs.processIconSelectedColor : prefs.processIconColor,
                  selected ? prefs.processIconSelectedTextColor : prefs.processIconTextColor );
   // Width is the cell plus the label plus 8 pixels of margin; height is the larger of the cell
   // and the label height plus 8.
   resize( ProcessIconCellSize + Identifier_Label->width() + 8,
           std::max( ProcessIconCellSize, Identifier_Label->height() + 8 ) );
}

void TProcessIcon::Select()
{
   // The count only changes on a real transition, but the tile is always re-laid out and raised
   // above its siblings.
   if ( !selected )
   {
      selected = true;
      ++SelectedProcessIconCount;
   }
   UpdateLayout();
   raise();
}

void TProcessIcon::Deselect()
{
   if ( selected )
   {
      selected = false;
      --SelectedProcessIconCount;
   }
   UpdateLayout();
}

void TProcessIcon::LaunchInterface()
{
   // An instance whose interface is unavailable gets an error box; with no instance nothing is
   // shown.
   if ( instance != nullptr && instance->IsInterfaceAvailable() )
      instance->LaunchInterface();
   else if ( instance != nullptr )
      platform::ShowMessage( platform::Icon::Error, ApplicationTitle(),
                             QString::fromStdString( instance->Id() + ": Cannot launch interface." ) );
   dragState = -1;
}

void TProcessIcon::ExecuteGlobal()
{
   if ( instance == nullptr )
      return;
   // A process that can run globally goes through its own LaunchGlobal; any other gets an error
   // box.
   if ( instance->CanExecuteGlobal() )
      instance->LaunchGlobal();
   else
      platform::ShowMessage( platform::Icon::Error, ApplicationTitle(),
                             QString::fromStdString( instance->Id() + ": Process cannot be executed globally." ) );
}

void TProcessIcon::EditIdentifier()
{
   TSetIdentifierDialog dialog( QApplication::activeWindow(), ValidateProcessIconIdentifier );
   dialog.setWindowTitle( "Set Process Icon Identifier" );
   dialog.currentIdentifier = identifier;
   // A new name is applied only when the dialog is accepted without input error and the name
   // differs; SetIdentifier turns an empty name into a default one.
   if ( platform::DialogRunner::exec( dialog ) == QDialog::Accepted && !dialog.inputError &&
        dialog.newIdentifier != identifier )
      SetIdentifier( dialog.newIdentifier );
}

QPixmap TProcessIcon::CreateDragBitmap( int32_t& left, int32_t& top )
{
   // The drag picture covers this tile and every selected tile plus a 2-pixel margin; left and top
   // give its origin in the parent's coordinates.
   QRect bounds = geometry();
   for ( TProcessIcon* icon : ProcessIcons )
      if ( icon->selected )
         bounds |= icon->geometry();
   bounds.adjust( -2, -2, 2, 2 );
   left = bounds.left();
   top = bounds.top();

   const QWidget* main = MainWindow;
   QPixmap picture( bounds.size() );
   // The background takes the main window's palette when there is one, otherwise the
   // application's.
   picture.fill( ( main != nullptr ? main->palette() : QApplication::palette() ).color( QPalette::Window ) );
   QPainter painter( &picture );
   painter.setPen( PreferenceColor( CurrentPreferences.colorsFonts.processIconSelectedColor ) );
   for ( TProcessIcon* icon : ProcessIcons )
      if ( icon->selected && icon != this )
         painter.drawRect( icon->geometry().translated( -left, -top ).adjusted( 0, 0, -1, -1 ) );
   painter.end();
   // The tile itself, on top of the frames of the others.
   QPainter tile( &picture );
   // The tile is rendered at its offset inside the picture, after the frames, so it is painted
   // over them.
   render( &tile, QPoint( x() - left, y() - top ), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren );
   return picture;
}

// ---- Mouse and drops ----------------------------------------------------------------------------------------------

void TProcessIcon::IconMouseDown( QPoint point, Qt::MouseButton button, bool shift )
{
   // Clicking an unselected icon selects it alone, or adds it with Shift; Shift on a selected icon
   // removes it, and a plain click keeps the selection so a group can be dragged.
   if ( !selected )
   {
      if ( !shift )
         DeselectAllProcessIcons();
      Select();
   }
   else if ( shift )
      Deselect();

   // The left button starts the envelope drag and the right button opens the popup menu at the
   // global point; other buttons only change the selection.
   if ( button == Qt::LeftButton )
      EnvelopeMouseDown( this, point, button );
   else if ( button == Qt::RightButton && MainWindow != nullptr )
      MainWindow->ShowProcessIconPopupMenu( this, mapToGlobal( point ) );
}

void TProcessIcon::mousePressEvent( QMouseEvent* event )
{
   // Shift counts if either the event's modifiers or the key tracker report it.
   IconMouseDown( event->position().toPoint(), event->button(),
                  event->modifiers().testFlag( Qt::ShiftModifier ) ||
                     platform::KeyTracker::Instance().IsShiftDown() );
}

void TProcessIcon::mouseDoubleClickEvent( QMouseEvent* )
{
   dragState = -1;
   LaunchInterface();
}

bool TProcessIcon::AcceptsDrop( TProcessEnvelope* envelope )
{
   if ( envelope == nullptr )
      return false;
   // A drop of the icon on itself is always accepted, as a move.
   if ( envelope == this )
      return true;
   // A replacement needs at most one selected icon and an instance here to compare with.
   if ( SelectedProcessIconCount > 1 || instance == nullptr )
      return false;
   Process* offered = envelope->Instance();
   if ( offered == nullptr )
      return false;
   // Only an instance of the same dynamic class is accepted; the borrowed instance is handed back
   // through ReleaseInstance before returning.
   const bool same = typeid( *offered ) == typeid( *instance );
   envelope->ReleaseInstance( offered );
   return same;
}

void TProcessIcon::dragEnterEvent( QDragEnterEvent* event )
{
   // Entering is answered like a move, so acceptance is decided before the first move event.
   dragMoveEvent( event );
}

void TProcessIcon::dragMoveEvent( QDragMoveEvent* event )
{
   TProcessEnvelope* envelope = DraggedEnvelope( event->mimeData() );
   AnswerEnvelopeDrag( event, envelope != nullptr && AcceptsDrop( envelope ), this );
}

void TProcessIcon::dropEvent( QDropEvent* event )
{
   TProcessEnvelope* envelope = DraggedEnvelope( event->mimeData() );
   if ( envelope == nullptr || !AcceptsDrop( envelope ) )
   {
      event->ignore();
      return;
   }
   event->acceptProposedAction();
   if ( envelope == this )
   {
      // A drop of the icon on itself is a move on the desktop.
      if ( MainWindow != nullptr )
         MainWindow->DesktopDragDrop( envelope, mapTo( parentWidget(), event->position().toPoint() ) );
      return;
   }
   Process* offered = envelope->Instance();
   if ( offered == nullptr )
      return;
   if ( AskBeforeProcessIconReplacement )
   {
      TWarningMessageWithDontAskAgainDialog question( QApplication::activeWindow(), &AskBeforeProcessIconReplacement );
      question.Warning1_Label->setText( "Process icon replacement cannot be undone." );
      question.Warning2_Label->setText( QString::fromStdString( "Replace " + offered->Id() + " instance?" ) );
      if ( !question.Ask() )
      {
         // The borrowed instance is released on every path before KeepInstance is called.
         envelope->ReleaseInstance( offered );
         return;
      }
   }
   envelope->ReleaseInstance( offered );
   // KeepInstance hands over an owned instance, which replaces and destroys this icon's current
   // one.
   SetInstance( envelope->KeepInstance() );
}
