#include "platform/KeyTracker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

namespace platform
{

namespace
{

// Enter of the keypad and Return of the main block are one key for the program.
int Normalised( int key )
{
   if ( key == Qt::Key_Enter )
      return Qt::Key_Return;
   return key;
}

KeyTracker::ModifierQuery& CurrentQuery()
{
   static KeyTracker::ModifierQuery query = []
   {
      if ( qobject_cast<QGuiApplication*>( QCoreApplication::instance() ) == nullptr )
         return KeyTracker::Instance().Modifiers(); // no keyboard to ask
      return QGuiApplication::queryKeyboardModifiers();
   };
   return query;
}

// A window of the program (not a tool tip) that shows, is activated or is no longer blocked by a modal window.
bool IsWindowEvent( QObject* watched )
{
   auto* widget = qobject_cast<QWidget*>( watched );
   return widget != nullptr && widget->isWindow() && widget->windowType() != Qt::ToolTip;
}

} // namespace

KeyTracker::KeyTracker() = default;

KeyTracker& KeyTracker::Instance()
{
   static KeyTracker* tracker = new KeyTracker; // lives as long as the program: the filter may outlive main()
   tracker->AttachToApplication();
   return *tracker;
}

void KeyTracker::AttachToApplication()
{
   if ( attached )
      return;
   QCoreApplication* app = QCoreApplication::instance();
   if ( app == nullptr )
      return;
   app->installEventFilter( this );
   connect( app, &QObject::destroyed, this, [this] { attached = false; } );
   attached = true;
}

bool KeyTracker::IsKeyDown( Qt::Key key ) const
{
   return down.contains( Normalised( key ) );
}

Qt::KeyboardModifiers KeyTracker::Modifiers() const
{
   Qt::KeyboardModifiers m;
   if ( IsShiftDown() )
      m |= Qt::ShiftModifier;
   if ( IsControlDown() )
      m |= Qt::ControlModifier;
   if ( IsAltDown() )
      m |= Qt::AltModifier;
   if ( IsKeyDown( Qt::Key_Meta ) )
      m |= Qt::MetaModifier;
   return m;
}

void KeyTracker::Set( int key, bool held )
{
   key = Normalised( key );
   if ( down.contains( key ) == held )
      return;
   if ( held )
      down.insert( key );
   else
      down.remove( key );
   Q_EMIT Changed();
}

void KeyTracker::Press( Qt::Key key )
{
   Set( key, true );
}

void KeyTracker::Release( Qt::Key key )
{
   Set( key, false );
}

void KeyTracker::ReleaseAll()
{
   if ( down.isEmpty() )
      return;
   down.clear();
   Q_EMIT Changed();
}

KeyTracker::ModifierQuery KeyTracker::SetModifierQuery( ModifierQuery query )
{
   ModifierQuery previous = std::move( CurrentQuery() );
   CurrentQuery() = std::move( query );
   return previous;
}

void KeyTracker::Synchronise()
{
   const ModifierQuery& query = CurrentQuery();
   if ( !query )
      return;
   const Qt::KeyboardModifiers held = query();
   Set( Qt::Key_Shift, held.testFlag( Qt::ShiftModifier ) );
   Set( Qt::Key_Control, held.testFlag( Qt::ControlModifier ) );
   Set( Qt::Key_Alt, held.testFlag( Qt::AltModifier ) );
   Set( Qt::Key_Meta, held.testFlag( Qt::MetaModifier ) );
}

bool KeyTracker::eventFilter( QObject* watched, QEvent* event )
{
   // A key event is offered to the focus widget and then to its parents; recording it each time is harmless.
   // A key that may trigger a shortcut is first offered as ShortcutOverride; when a shortcut takes it no
   // KeyPress follows (its release still comes), so that offer counts as the press.
   switch ( event->type() )
   {
   case QEvent::KeyPress:
   case QEvent::ShortcutOverride:
   {
      auto* key = static_cast<QKeyEvent*>( event );
      if ( key->key() != 0 && key->key() != Qt::Key_unknown )
         Set( key->key(), true );
      break;
   }
   case QEvent::KeyRelease:
   {
      auto* key = static_cast<QKeyEvent*>( event );
      if ( !key->isAutoRepeat() )
         Set( key->key(), false );
      break;
   }
   case QEvent::Show:
   case QEvent::WindowActivate:
   case QEvent::WindowUnblocked:
      if ( IsWindowEvent( watched ) )
         Synchronise();
      break;
   case QEvent::ApplicationStateChange:
      if ( static_cast<QApplicationStateChangeEvent*>( event )->applicationState() == Qt::ApplicationActive )
         Synchronise();
      else
         ReleaseAll();
      break;
   default:
      break;
   }
   return QObject::eventFilter( watched, event );
}

} // namespace platform
