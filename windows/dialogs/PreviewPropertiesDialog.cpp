/*
 * Edits the identifier and rectangle of one preview: either an existing preview or a new one to be
 * created on a target image window. On each show, FormShow picks the active image window when
 * neither a preview nor a target is set, and Init loads the values from the preview, the target
 * window or defaults. Each edit's exit handler checks its field against the image bounds before
 * storing it, and the stored values are written back to the edit. Apply then modifies the preview
 * or creates a new one, making the identifier unique when it is new or has changed.
 */
#include "windows/dialogs/PreviewPropertiesDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

#include "classlib/Exception.h"
#include "platform/PlainText.h"
#include "support/Utils.h"
#include "windows/main/MainWindow.h"

TPreviewPropertiesDialog::TPreviewPropertiesDialog( QWidget* owner ) : TProcessingDialog( owner )
{
   setObjectName( "PreviewPropertiesDialog" );
   setWindowTitle( "Preview Properties" );
   auto* layout = new QGridLayout( this );
   // Puts a label in column 0 and an edit spanning columns 1 and 2 on the given row, and binds the
   // edit's exit handler through the member pointer.
   auto edit = [&]( const char* label, const char* name, int row, void ( TPreviewPropertiesDialog::*exit )() )
   {
      layout->addWidget( new platform::PlainLabel( label, this ), row, 0 );
      auto* e = new QLineEdit( this );
      e->setObjectName( name );
      layout->addWidget( e, row, 1, 1, 2 );
      SetEditExitHandler( e, [this, exit] { ( this->*exit )(); } );
      return e;
   };
   Identifier_Edit = edit( "Identifier:", "Identifier_Edit", 0, &TPreviewPropertiesDialog::Identifier_EditExit );
   Left_Edit = edit( "Left:", "Left_Edit", 1, &TPreviewPropertiesDialog::Left_EditExit );
   Top_Edit = edit( "Top:", "Top_Edit", 2, &TPreviewPropertiesDialog::Top_EditExit );
   Width_Edit = edit( "Width:", "Width_Edit", 3, &TPreviewPropertiesDialog::Width_EditExit );
   Height_Edit = edit( "Height:", "Height_Edit", 4, &TPreviewPropertiesDialog::Height_EditExit );
   SizeInfo_StaticText = new platform::PlainLabel( this );
   SizeInfo_StaticText->setObjectName( "SizeInfo_StaticText" );
   SizeInfo_StaticText->setFrameStyle( QFrame::Panel | QFrame::Sunken );
   layout->addWidget( SizeInfo_StaticText, 5, 0, 1, 3 );
   MakeOKCancelButtons( OK_SpeedButton, Cancel_SpeedButton );
   layout->addWidget( OK_SpeedButton, 6, 1 );
   layout->addWidget( Cancel_SpeedButton, 6, 2 );
   Init();
}

TPreviewPropertiesDialog& PreviewPropertiesDialog()
{
   // Built on the first call with no owner widget and kept for the rest of the run.
   static TPreviewPropertiesDialog* dialog = new TPreviewPropertiesDialog( nullptr );
   return *dialog;
}

TImageWindow* TPreviewPropertiesDialog::Window() const
{
   // A preview being edited takes precedence over targetWindow, so the bounds always come from the
   // preview's own window.
   return preview != nullptr ? preview->Window() : targetWindow;
}

int32_t TPreviewPropertiesDialog::ImageWidth() const
{
   const TImageWindow* w = Window();
   // With no window, DefaultPreviewSize still gives the edit handlers a finite range.
   return w != nullptr ? w->image->Width() : DefaultPreviewSize;
}

int32_t TPreviewPropertiesDialog::ImageHeight() const
{
   const TImageWindow* w = Window();
   return w != nullptr ? w->image->Height() : DefaultPreviewSize;
}

void TPreviewPropertiesDialog::Init()
{
   if ( preview != nullptr )
   {
      setWindowTitle( "Preview Properties" );
      identifier = preview->Identifier();
      left = preview->left;
      top = preview->top;
      width = preview->GetImage().Width();
      height = preview->GetImage().Height();
   }
   else if ( targetWindow != nullptr )
   {
      setWindowTitle( "New Preview" );
      identifier = targetWindow->DefaultPreviewIdentifier();
      left = top = 0;
      // A new preview is clipped to the image: on a 300-pixel-wide image, a larger default becomes
      // 300.
      width = std::min( DefaultPreviewSize, targetWindow->image->Width() );
      height = std::min( DefaultPreviewSize, targetWindow->image->Height() );
   }
   else
   {
      identifier.clear();
      left = top = 0;
      width = height = DefaultPreviewSize;
   }
}

void TPreviewPropertiesDialog::showEvent( QShowEvent* event )
{
   FormShow();
   TProcessingDialog::showEvent( event );
}

void TPreviewPropertiesDialog::FormShow()
{
   // The active window is taken only when nothing else is set, so a preview or target given
   // beforehand is kept.
   if ( targetWindow == nullptr && preview == nullptr && MainWindow != nullptr )
      targetWindow = MainWindow->ActiveImageWindow();
   Init();
   Identifier_Edit->setText( QString::fromStdString( identifier ) );
   WriteIntegerToEdit( Left_Edit, left );
   WriteIntegerToEdit( Top_Edit, top );
   WriteIntegerToEdit( Width_Edit, width );
   WriteIntegerToEdit( Height_Edit, height );
   UpdateSizeInfo();
}

void TPreviewPropertiesDialog::UpdateSizeInfo()
{
   const TImageWindow* w = Window();
   const bool grey = w != nullptr && !w->image->IsColor();
   // Four bytes per 32-bit sample for a grey image and twelve for colour; with no window, colour
   // is assumed. Example: 1000×1000 colour gives 12,000,000 bytes, shown as 11.444 MB.
   const double bytes = ( grey ? 4.0 : 12.0 ) * width * height;
   SizeInfo_StaticText->setText( QString::asprintf( "32-bits size: %.3f MB", bytes / 1048576 ) );
}

bool TPreviewPropertiesDialog::ReadInteger( QLineEdit* edit, int32_t minimum, int32_t maximum, int32_t& value )
{
   try
   {
      value = int32_t( ReadNumberFromEdit( edit, minimum, maximum, false ) );
      return true;
   }
   catch ( const qor::CatchedException& )
   {
      // value still holds the caller's previous value here, so the edit is restored to it.
      inputError = true;
      WriteIntegerToEdit( edit, value );
      return false;
   }
}

void TPreviewPropertiesDialog::Identifier_EditExit()
{
   try
   {
      // On failure identifier keeps its old value, and the edit is rewritten with it below.
      ReadIdentifierFromEdit( identifier, Identifier_Edit, true, true, identifier );
   }
   catch ( const qor::CatchedException& )
   {
      inputError = true;
   }
   Identifier_Edit->setText( QString::fromStdString( identifier ) );
}

void TPreviewPropertiesDialog::Left_EditExit()
{
   int32_t value = left;
   if ( ReadInteger( Left_Edit, 0, ImageWidth() - 1, value ) )
      left = std::max( 0, std::min( value, ImageWidth() - width ) );
   WriteIntegerToEdit( Left_Edit, left );
}

void TPreviewPropertiesDialog::Top_EditExit()
{
   int32_t value = top;
   if ( ReadInteger( Top_Edit, 0, ImageHeight() - 1, value ) )
      top = std::max( 0, std::min( value, ImageHeight() - height ) );
   WriteIntegerToEdit( Top_Edit, top );
}

void TPreviewPropertiesDialog::Width_EditExit()
{
   int32_t value = width;
   // The minimum is MinimumPreviewSize unless the image is smaller. The stored width is cut so
   // that it ends at the right edge from the current left.
   if ( ReadInteger( Width_Edit, std::min( ImageWidth(), MinimumPreviewSize ), ImageWidth(), value ) )
      width = std::min( value, ImageWidth() - left );
   WriteIntegerToEdit( Width_Edit, width );
   UpdateSizeInfo();
}

void TPreviewPropertiesDialog::Height_EditExit()
{
   int32_t value = height;
   if ( ReadInteger( Height_Edit, std::min( ImageHeight(), MinimumPreviewSize ), ImageHeight(), value ) )
      height = std::min( value, ImageHeight() - top );
   WriteIntegerToEdit( Height_Edit, height );
   UpdateSizeInfo();
}

std::unique_ptr<Process> TPreviewPropertiesDialog::NewInstance()
{
   // Returns no process instance.
   return nullptr;
}

void TPreviewPropertiesDialog::Apply()
{
   TImageWindow* window = Window();
   if ( window == nullptr )
      return;
   std::string id = identifier;
   // Only a new preview or a changed identifier goes through checking. An unchanged identifier is
   // passed to ModifyPreview as it is.
   if ( preview == nullptr || id != preview->Identifier() )
   {
      std::string checked;
      // The identifier is parsed with both flags set, its macros are expanded, it is made unique
      // within the window, and it is parsed again with both flags cleared.
      ParseIdentifier( checked, id, true, true );
      id = window->UniquePreviewIdentifier( window->ExpandPreviewIdentifierMacros( checked, false ) );
      ParseIdentifier( checked, id, false, false );
      id = checked;
   }
   if ( preview != nullptr )
      window->ModifyPreview( preview, id, left, top, width, height );
   else
      window->CreatePreview( id, left, top, width, height );
}
