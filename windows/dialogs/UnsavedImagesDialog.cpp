/*
 * A modal Yes/No question that asks whether to exit while images are unsaved. One shared instance,
 * held in UnsavedImagesDialog, is reached through GetUnsavedImagesDialog. Ask maps every outcome
 * to YesResult or NoResult, and Esc or closing the window goes through reject to NoResult.
 */
#include "windows/dialogs/UnsavedImagesDialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/DialogRunner.h"
#include "platform/PlainText.h"
#include "windows/dialogs/DialogButtons.h"
#include "windows/main/Application.h"

// Starts null and is handed to SharedDialog by GetUnsavedImagesDialog.
TUnsavedImagesDialog* UnsavedImagesDialog = nullptr;

TUnsavedImagesDialog::TUnsavedImagesDialog( QWidget* parent ) : QDialog( parent )
{
   setObjectName( "UnsavedImagesDialog" );
   setWindowTitle( ApplicationTitle() );
   setModal( true );

   Message_Panel = new platform::PlainLabel( "There are unsaved images. Exit anyway?", this );
   Message_Panel->setObjectName( "Message_Panel" );
   Message_Panel->setAlignment( Qt::AlignCenter );
   Message_Panel->setMargin( 12 );
   Message_Panel->setStyleSheet( "background-color: red; color: white;" );
   QFont bold = Message_Panel->font();
   bold.setBold( true );
   Message_Panel->setFont( bold );

   Buttons_Panel = new QWidget( this );
   Buttons_Panel->setObjectName( "Buttons_Panel" );
   auto* buttons = new QHBoxLayout( Buttons_Panel );
   buttons->setContentsMargins( 0, 0, 0, 0 );
   No_SpeedButton = AddAnswerButton( *this, Buttons_Panel, "No_SpeedButton", "No", NoResult );
   Yes_SpeedButton = AddAnswerButton( *this, Buttons_Panel, "Yes_SpeedButton", "Yes", YesResult );

   // The buttons sit centred under the message, 4 pixels above the bottom edge.
   auto* layout = new QVBoxLayout( this );
   layout->setContentsMargins( 4, 4, 4, 4 );
   layout->addWidget( Message_Panel );
   layout->addWidget( Buttons_Panel, 0, Qt::AlignHCenter );
   layout->setSizeConstraint( QLayout::SetFixedSize );
}

int TUnsavedImagesDialog::Ask()
{
   const int result = platform::DialogRunner::exec( *this );
   // Any code other than YesResult counts as No, whatever closed the dialog.
   return result == YesResult ? YesResult : NoResult;
}

void TUnsavedImagesDialog::keyPressEvent( QKeyEvent* event )
{
   if ( !AnswerYesNoKey( *this, event, YesResult, NoResult ) )
      QDialog::keyPressEvent( event ); // Esc comes to reject()
}

void TUnsavedImagesDialog::reject()
{
   // Esc and the title-bar close both end here, so they answer No rather than give QDialog's
   // Rejected code.
   done( NoResult );
}

TUnsavedImagesDialog& GetUnsavedImagesDialog()
{
   return SharedDialog( UnsavedImagesDialog );
}
