#include "platform/Prompter.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>

#include <cstdio>
#include <string>

#include "classlib/Exception.h"
#include "platform/DialogRunner.h"
#include "platform/PlainText.h"

namespace platform
{

namespace
{

// The production prompter: a modal QMessageBox over the window that takes input.
class MessageBoxPrompter : public Prompter
{
public:
   Answer Ask( Icon icon, const QString& caption, const QString& text, Buttons buttons,
               Answer defaultAnswer ) override
   {
      if ( qobject_cast<QApplication*>( QCoreApplication::instance() ) == nullptr )
      {
         // No GUI (a command-line tool, a test without QApplication): say it, take the default.
         std::fprintf( stderr, "%s: %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData() );
         return defaultAnswer;
      }

      QMessageBox box( MessageBoxParent() );
      // A caption, too, may hold a file's name: its "[*]" is no modified mark.
      box.setWindowTitle( PlainWindowTitle( caption ) );
      // Messages often hold what a file or another user wrote (a profile's description, a FITS keyword, a path):
      // plain, so that none of it is read as HTML (which would load images from paths it names). The format goes
      // first: a text set before it would already have been read as rich.
      box.setTextFormat( Qt::PlainText );
      box.setText( text );
      WidenForCaption( box );
      switch ( icon )
      {
      case Icon::None: box.setIcon( QMessageBox::NoIcon ); break;
      case Icon::Information: box.setIcon( QMessageBox::Information ); break;
      case Icon::Warning: box.setIcon( QMessageBox::Warning ); break;
      case Icon::Error: box.setIcon( QMessageBox::Critical ); break;
      case Icon::Question: box.setIcon( QMessageBox::Question ); break;
      }

      QMessageBox::StandardButtons standard;
      switch ( buttons )
      {
      case Buttons::Ok: standard = QMessageBox::Ok; break;
      case Buttons::OkCancel: standard = QMessageBox::Ok | QMessageBox::Cancel; break;
      case Buttons::YesNo: standard = QMessageBox::Yes | QMessageBox::No; break;
      case Buttons::YesNoCancel: standard = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
      }
      box.setStandardButtons( standard );
      QMessageBox::StandardButton preferred = ToStandard( defaultAnswer );
      if ( standard.testFlag( preferred ) )
         box.setDefaultButton( preferred );

      // Above every window of the program, stay-on-top tool windows included.
      const ModalScope scope( box );
      switch ( static_cast<QMessageBox::StandardButton>( box.exec() ) )
      {
      case QMessageBox::Ok: return Answer::Ok;
      case QMessageBox::Cancel: return Answer::Cancel;
      case QMessageBox::Yes: return Answer::Yes;
      case QMessageBox::No: return Answer::No;
      default: break;
      }
      // Closed without a button (Esc on a box without Cancel, the window manager's close).
      if ( buttons == Buttons::Ok )
         return Answer::Ok;
      if ( buttons == Buttons::YesNo )
         return Answer::No;
      return Answer::Cancel;
   }

private:
   static QMessageBox::StandardButton ToStandard( Answer answer )
   {
      switch ( answer )
      {
      case Answer::Ok: return QMessageBox::Ok;
      case Answer::Cancel: return QMessageBox::Cancel;
      case Answer::Yes: return QMessageBox::Yes;
      case Answer::No: return QMessageBox::No;
      }
      return QMessageBox::NoButton;
   }
};

void ShowException( const std::string& caption, const std::string& message )
{
   if ( Prompter::Installed() == nullptr && qobject_cast<QApplication*>( QCoreApplication::instance() ) == nullptr )
   {
      std::fprintf( stderr, "%s: %s\n", caption.c_str(), message.c_str() );
      return;
   }
   ShowMessage( Icon::Warning, QString::fromStdString( caption ), QString::fromStdString( message ) );
}

} // namespace

Prompter::~Prompter() = default;

Prompter& Prompter::Current()
{
   static MessageBoxPrompter production;
   return *InstalledOr( production );
}

void Prompter::Install( Prompter* prompter )
{
   ServiceSlot<Prompter>::Install( prompter );
   InstallExceptionShowHandler();
}

Answer Ask( Icon icon, const QString& caption, const QString& text, Buttons buttons, Answer defaultAnswer )
{
   return Prompter::Current().Ask( icon, caption, text, buttons, defaultAnswer );
}

void ShowMessage( Icon icon, const QString& caption, const QString& text )
{
   Prompter::Current().Ask( icon, caption, text, Buttons::Ok, Answer::Ok );
}

void InstallExceptionShowHandler()
{
   qor::Exception::SetShowHandler( &ShowException );
}

QWidget* MessageBoxParent()
{
   auto takesInput = []( QWidget* w ) { return w != nullptr && w->isVisible() && w->isEnabled(); };
   if ( QWidget* modal = QApplication::activeModalWidget(); takesInput( modal ) )
      return modal;
   QWidget* active = QApplication::activeWindow();
   // A tool window (a processing or tool window floating over the main window) may be the active one only because
   // the window manager activated it after a dialog closed: the box goes over the window that owns it.
   QWidget* owner = active;
   while ( owner != nullptr && owner->windowType() == Qt::Tool && owner->parentWidget() != nullptr )
      owner = owner->parentWidget()->window();
   if ( owner != active && takesInput( owner ) )
      return owner;
   if ( takesInput( active ) )
      return active;
   const QWidgetList windows = QApplication::topLevelWidgets();
   for ( QWidget* w : windows )
      if ( w->windowType() == Qt::Dialog && takesInput( w ) )
         return w;
   // No window is active (one closed and the window manager has not activated another yet): the main window, not
   // whatever window the window manager would centre a box without a parent over.
   for ( QWidget* w : windows )
      if ( w->windowType() == Qt::Window && takesInput( w ) )
         return w;
   return nullptr;
}

namespace
{

// Gives a message box, as it is shown, a spacer as wide as its caption needs. A box lays itself out anew whenever
// its icon or its buttons change, dropping whatever was added to its layout; its size is set from that layout when
// it is shown, so the spacer goes in at that moment, into the layout then in place.
class CaptionRoom : public QObject
{
public:
   explicit CaptionRoom( QMessageBox& box ) : QObject( &box ) { box.installEventFilter( this ); }

protected:
   bool eventFilter( QObject* watched, QEvent* event ) override
   {
      auto* box = qobject_cast<QMessageBox*>( watched );
      auto* grid = box != nullptr ? qobject_cast<QGridLayout*>( box->layout() ) : nullptr;
      if ( event->type() == QEvent::Show && grid != nullptr && grid != widened )
      {
         QFont title = box->font();
         title.setBold( true );
         title.setPointSizeF( title.pointSizeF() > 0 ? title.pointSizeF() * 1.25 : 12 );
         // The icon and the buttons at the ends of a title bar, and the frame around it.
         constexpr int TitleBarButtons = 160;
         const int wanted =
             QFontMetrics( title ).horizontalAdvance( ShownWindowTitle( box->windowTitle() ) ) + TitleBarButtons;
         grid->addItem( new QSpacerItem( wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum ), grid->rowCount(),
                        0, 1, grid->columnCount() );
         widened = grid;
      }
      return false;
   }

private:
   QPointer<QGridLayout> widened;
};

} // namespace

void WidenForCaption( QMessageBox& box )
{
   if ( box.property( "lf_captionRoom" ).toBool() )
      return;
   box.setProperty( "lf_captionRoom", true );
   new CaptionRoom( box );
}

QString AnswerText( Answer answer )
{
   switch ( answer )
   {
   case Answer::Ok: return QStringLiteral( "Ok" );
   case Answer::Cancel: return QStringLiteral( "Cancel" );
   case Answer::Yes: return QStringLiteral( "Yes" );
   case Answer::No: return QStringLiteral( "No" );
   }
   return QString();
}

} // namespace platform
