/*
 * Keeps one wanted image identifier, lets the user edit it and builds an ImageIdentifier process
 * from it. The identifier string is the window's only state. The edit's exit handler and
 * ImportInstance both write it, and UpdateControls copies it back into the edit. UpdateControls
 * also shows whether a main view already has that identifier. The view create, rename and delete
 * notifications rerun UpdateControls, so the in-use label follows changes made elsewhere.
 */
#include "windows/processing/ImageIdentifierWindow.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

#include "classlib/Exception.h"
#include "platform/PlainText.h"
#include "process/ImageIdentifier.h"
#include "support/Utils.h"
#include "windows/image/ImageIdentifiers.h"
#include "windows/main/MainWindow.h"
#include "windows/processing/ColorSpaceControls.h"

TImageIdentifierWindow::TImageIdentifierWindow( QWidget* owner ) : TProcessingWindow( owner )
{
   setObjectName( "ImageIdentifierWindow" );
   setWindowTitle( "Image Identifier" );

   auto* layout = new QGridLayout( this );
   layout->addWidget( new platform::PlainLabel( "Identifier:", this ), 0, 0 );
   Identifier_Edit = new QLineEdit( this );
   Identifier_Edit->setObjectName( "Identifier_Edit" );
   Identifier_Edit->setMinimumWidth( 200 );
   SetEditExitHandler( Identifier_Edit, [this] { Identifier_EditExit(); } );
   layout->addWidget( Identifier_Edit, 0, 1 );
   Info_StaticText = new platform::PlainLabel( this );
   Info_StaticText->setObjectName( "Info_StaticText" );
   layout->addWidget( Info_StaticText, 1, 1 );
   ButtonRow row = MakeButtonRow( this, { "Apply_SpeedButton", "SelectImages_SpeedButton" } );
   Apply_SpeedButton = row.buttons[0];
   Apply_SpeedButton->setText( "Apply" );
   SelectImages_SpeedButton = row.buttons[1];
   layout->addWidget( row.row, 2, 1, Qt::AlignRight );

   UpdateControls();
}

void TImageIdentifierWindow::UpdateControls()
{
   // The guard is held while controls are rewritten from state; handlers in this code skip their
   // work while UpdatingControls() is set.
   TMainWindow::ControlUpdateGuard guard;
   Identifier_Edit->setText( QString::fromStdString( identifier ) );
   // FindMainViewByIdentifier returning a view means the identifier is taken, so InUseText is
   // shown.
   Info_StaticText->setText( FindMainViewByIdentifier( identifier ) != nullptr ? InUseText : NotUsedText );
}

void TImageIdentifierWindow::Identifier_EditExit()
{
   try
   {
      // A failed read only flags inputError; the edit is then rewritten from identifier either
      // way.
      ReadIdentifierFromEdit( identifier, Identifier_Edit, true, true );
   }
   catch ( const qor::CatchedException& )
   {
      inputError = true;
   }
   UpdateControls();
}

std::unique_ptr<Process> TImageIdentifierWindow::NewInstance()
{
   // The process gets a copy of whatever identifier currently holds.
   return std::make_unique<ImageIdentifier>( identifier );
}

void TImageIdentifierWindow::ImportInstance( const Process& instance )
{
   // Instances of any other process type are ignored and leave the window unchanged.
   if ( const auto* rename = dynamic_cast<const ImageIdentifier*>( &instance ) )
   {
      identifier = rename->WantedId();
      UpdateControls();
   }
}

void TImageIdentifierWindow::ViewCreated( TImageWindow::View& )
{
   UpdateControls();
}

void TImageIdentifierWindow::ViewRenamed( TImageWindow::View& )
{
   UpdateControls();
}

void TImageIdentifierWindow::ViewDeleted( TImageWindow::View& )
{
   UpdateControls();
}

TImageIdentifierWindow& ImageIdentifierWindow()
{
   // QPointer turns null once Qt deletes the window, so the next call builds a fresh one parented
   // to MainWindow.
   static QPointer<TImageIdentifierWindow> window;
   if ( window.isNull() )
      window = new TImageIdentifierWindow( MainWindow );
   return *window;
}
