/*
 * Builds a borderless, fixed-size about box: a dark panel holding the splash frame beside a column
 * of coloured labels and a read-only acknowledgement memo. Any mouse press or key press closes it
 * through FormClick, which ends the dialog with result 1. MakeLink turns labels into links by
 * storing their address in the lf_link property and routing them through the dialog's event
 * filter. The filter also watches the panel, so presses on it close the dialog, while link labels
 * are highlighted on hover and open their address on a press instead of closing.
 */
#include "windows/dialogs/AboutDialog.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/PlainText.h"
#include "support/Utils.h"
#include "windows/frames/SplashFrame.h"
#include "windows/main/Application.h"

namespace
{

const QColor LinkColor( 255, 255, 255 );
const QColor LinkHoverColor( 166, 202, 240 );
const QColor SectionColor( 255, 128, 0 );

// Sets WindowText in a copy of the label's palette, the role a label draws its text with. Used
// both for the fixed colours and for the hover change of links.
void SetTextColor( QLabel* label, const QColor& colour )
{
   QPalette palette = label->palette();
   palette.setColor( QPalette::WindowText, colour );
   label->setPalette( palette );
}

// Creates a plain-text label owned by parent, colours it, optionally bolds it and appends it to
// layout. It returns the label so callers can name it or make it a link.
QLabel* AddLabel( QVBoxLayout* layout, QWidget* parent, const QString& text, const QColor& colour, bool bold = false )
{
   auto* label = new platform::PlainLabel( text, parent );
   SetTextColor( label, colour );
   if ( bold )
   {
      QFont font = label->font();
      font.setBold( true );
      label->setFont( font );
   }
   layout->addWidget( label );
   return label;
}

} // namespace

// Frameless, so there is no title bar or close button: the only ways out are the presses handled
// below.
TAboutDialog::TAboutDialog( QWidget* owner ) : QDialog( owner, Qt::Dialog | Qt::FramelessWindowHint )
{
   setObjectName( "AboutDialog" );
   setWindowTitle( "About Lumenforge" );

   // Zero margins let the dark panel cover the whole dialog.
   auto* outer = new QVBoxLayout( this );
   outer->setContentsMargins( 0, 0, 0, 0 );
   About_Panel = new QWidget( this );
   About_Panel->setObjectName( "About_Panel" );
   // Auto-fill is what paints the panel's Window colour; without it the dark background would not
   // show.
   About_Panel->setAutoFillBackground( true );
   QPalette dark = About_Panel->palette();
   dark.setColor( QPalette::Window, QColor( 32, 32, 32 ) );
   About_Panel->setPalette( dark );
   // The filter is how presses on the panel reach FormClick.
   About_Panel->installEventFilter( this );
   outer->addWidget( About_Panel );

   // The splash picture at the left, the texts to its right.
   auto* row = new QHBoxLayout( About_Panel );
   row->setContentsMargins( 0, 0, 0, 0 );
   Splash_Frame = new TSplashFrame( About_Panel );
   row->addWidget( Splash_Frame );
   auto* layout = new QVBoxLayout();
   layout->setContentsMargins( 16, 16, 16, 16 );
   row->addLayout( layout );
   // Each label's parent is the panel; the layout only positions it.
   Version_Label = AddLabel( layout, About_Panel, ApplicationTitle(), Qt::white, true );
   Version_Label->setObjectName( "Version_Label" );
   Special_Label = AddLabel( layout, About_Panel, "Astronomical image processing", Qt::white );
   Special_Label->setObjectName( "Special_Label" );
   URL_Label = AddLabel( layout, About_Panel, ProductAddress, LinkColor );
   URL_Label->setObjectName( "URL_Label" );
   MakeLink( URL_Label, ProductAddress );
   layout->addSpacing( 12 );
   AddLabel( layout, About_Panel, "Program Design and Development", SectionColor, true );
   AddLabel( layout, About_Panel, "Corvanta Lumenforge Team", Qt::white );
   AddLabel( layout, About_Panel, "Beta Test / Development Team", SectionColor, true );
   AddLabel( layout, About_Panel, "Corvanta Lumenforge Testers", Qt::white );
   AddLabel( layout, About_Panel, "Project Management", SectionColor, true );
   // This label keeps no member pointer: the filter recognises it only by its lf_link property.
   MakeLink( AddLabel( layout, About_Panel, "Corvanta", LinkColor ), "https://www.corvanta.com/" );
   layout->addSpacing( 12 );

   Ack_Memo = new QPlainTextEdit( About_Panel );
   Ack_Memo->setObjectName( "Ack_Memo" );
   Ack_Memo->setReadOnly( true );
   Ack_Memo->setFrameShape( QFrame::NoFrame );
   // Unfocusable, so key presses go to the dialog and close it rather than being taken by the
   // memo.
   Ack_Memo->setFocusPolicy( Qt::NoFocus );
   Ack_Memo->setVerticalScrollBarPolicy( Qt::ScrollBarAlwaysOn );
   Ack_Memo->setPlainText( "Lumenforge is built with:\n"
                           "- Qt, the cross-platform application toolkit.\n"
                           "- CFITSIO, the FITS file library of NASA's HEASARC.\n"
                           "- LibTIFF, the TIFF library and tools.\n"
                           "- libjpeg-turbo, which is based in part on the work of the Independent JPEG Group.\n"
                           "- Little CMS, the colour management engine.\n" );
   layout->addWidget( Ack_Memo );

   // The size must be fixed before centring, since move uses rect(). Example: on a 1920×1080
   // primary screen at the origin, screen centre (959, 539) minus dialog centre (407, 224) moves
   // the dialog to (552, 315). With no primary screen the dialog is left where Qt places it.
   setFixedSize( 816, 450 );
   if ( QScreen* screen = QGuiApplication::primaryScreen() )
      move( screen->geometry().center() - rect().center() );
}

// The cursor hints at a link, the property holds the address the filter opens, and the filter does
// the hover and press handling.
void TAboutDialog::MakeLink( QLabel* label, const QString& address )
{
   label->setCursor( Qt::PointingHandCursor );
   label->setProperty( "lf_link", address );
   label->installEventFilter( this );
}

void TAboutDialog::FormClick()
{
   // done(1) closes the dialog and makes exec return 1.
   done( 1 );
}

void TAboutDialog::mousePressEvent( QMouseEvent* event )
{
   FormClick();
   event->accept();
}

void TAboutDialog::keyPressEvent( QKeyEvent* event )
{
   FormClick();
   event->accept();
}

bool TAboutDialog::eventFilter( QObject* watched, QEvent* event )
{
   // Only labels with a non-empty lf_link are treated as links. Of everything else, only a press
   // on the panel closes the dialog, and the rest goes to the base filter.
   auto* label = qobject_cast<QLabel*>( watched );
   const QString address = label != nullptr ? label->property( "lf_link" ).toString() : QString();
   if ( address.isEmpty() )
   {
      if ( watched == About_Panel && event->type() == QEvent::MouseButtonPress )
      {
         FormClick();
         return true;
      }
      return QDialog::eventFilter( watched, event );
   }
   switch ( event->type() )
   {
   case QEvent::Enter:
   case QEvent::Leave:
   {
      const bool inside = event->type() == QEvent::Enter;
      SetTextColor( label, inside ? LinkHoverColor : LinkColor );
      QFont font = label->font();
      font.setUnderline( inside );
      label->setFont( font );
      // Returning false lets the label still process Enter and Leave normally.
      return false;
   }
   case QEvent::MouseButtonPress:
      OpenInWebBrowser( address.toStdString(), false );
      // Returning true consumes the press, so it does not go on to close the dialog.
      return true;
   default:
      return false;
   }
}
