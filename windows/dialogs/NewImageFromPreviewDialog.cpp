/*
 * Creates a new image window from a preview's image, copying the preview's history, the source's
 * ICC profile and its colour-management state. Each showing resets the identifier to
 * DefaultImageIdentifier, and leaving the edit validates it. Apply calls CreateImage, and
 * CloseAfterApply reports whether that succeeded. NewInstance returns null, so the dialog yields
 * no process instance. The preview field must be set before Apply; CreateImage clears it.
 */
#include "windows/dialogs/NewImageFromPreviewDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QToolButton>

#include "classlib/Exception.h"
#include "platform/ICCProfile.h"
#include "platform/PlainText.h"
#include "process/ProcessContainer.h"
#include "support/FailureReport.h"
#include "support/Utils.h"
#include "windows/image/ImageIdentifiers.h"
#include "windows/main/MainWindow.h"

TNewImageFromPreviewDialog::TNewImageFromPreviewDialog( QWidget* owner ) : TProcessingDialog( owner )
{
   setObjectName( "NewImageFromPreviewDialog" );
   setWindowTitle( "New Image from Preview" );
   auto* layout = new QGridLayout( this );
   layout->addWidget( new platform::PlainLabel( "Image Identifier:", this ), 0, 0 );
   ImageIdentifier_Edit = new QLineEdit( this );
   ImageIdentifier_Edit->setObjectName( "ImageIdentifier_Edit" );
   ImageIdentifier_Edit->setMinimumWidth( 200 );
   SetEditExitHandler( ImageIdentifier_Edit, [this] { ImageIdentifier_EditExit(); } );
   layout->addWidget( ImageIdentifier_Edit, 0, 1, 1, 2 );
   DeletePreview_CheckBox = new QCheckBox( "Delete preview", this );
   DeletePreview_CheckBox->setObjectName( "DeletePreview_CheckBox" );
   connect( DeletePreview_CheckBox, &QCheckBox::clicked, this, [this] { DeletePreview_CheckBoxClick(); } );
   layout->addWidget( DeletePreview_CheckBox, 1, 1, 1, 2 );
   MakeOKCancelButtons( OK_SpeedButton, Cancel_SpeedButton );
   layout->addWidget( OK_SpeedButton, 2, 1 );
   layout->addWidget( Cancel_SpeedButton, 2, 2 );
}

void TNewImageFromPreviewDialog::showEvent( QShowEvent* event )
{
   FormShow();
   TProcessingDialog::showEvent( event );
}

void TNewImageFromPreviewDialog::FormShow()
{
   // created is reset on each showing, so CloseAfterApply reflects only the latest Apply.
   identifier = DefaultImageIdentifier();
   created = false;
   // The guard keeps setChecked from running DeletePreview_CheckBoxClick.
   TMainWindow::ControlUpdateGuard guard;
   ImageIdentifier_Edit->setText( QString::fromStdString( identifier ) );
   DeletePreview_CheckBox->setChecked( deletePreview );
}

void TNewImageFromPreviewDialog::ImageIdentifier_EditExit()
{
   try
   {
      ReadIdentifierFromEdit( identifier, ImageIdentifier_Edit, true, true );
   }
   catch ( const qor::CatchedException& )
   {
      // On failure, identifier keeps its previous value, and the edit is reset to it.
      inputError = true;
   }
   ImageIdentifier_Edit->setText( QString::fromStdString( identifier ) );
}

void TNewImageFromPreviewDialog::DeletePreview_CheckBoxClick()
{
   // deletePreview persists across showings, since FormShow reads it back into the box.
   if ( MainWindow == nullptr || !MainWindow->UpdatingControls() )
      deletePreview = DeletePreview_CheckBox->isChecked();
}

std::string TNewImageFromPreviewDialog::NewIdentifier() const
{
   // For an image "M31" with preview "P1", the source for macro expansion is "M31_P1".
   const std::string source = preview->Window()->mainView->Identifier() + "_" + preview->Identifier();
   std::string checked;
   // The identifier is parsed with both flags true, expanded against the source, made unique, and
   // parsed again with both flags false.
   ParseIdentifier( checked, identifier, true, true );
   std::string result = UniqueImageIdentifier( ExpandIdentifierMacros( checked, source, false ) );
   ParseIdentifier( result, result, false, false );
   return result;
}

TImageWindow* TNewImageFromPreviewDialog::CreateImage()
{
   if ( preview == nullptr )
      return nullptr;
   try
   {
      TImageWindow& source = *preview->Window();
      const std::string id = NewIdentifier();
      std::unique_ptr<ProcessContainer> history;
      // The history is copied only when it has instances; otherwise the window gets a null
      // history.
      if ( !preview->History().instances.IsEmpty() )
         history = std::make_unique<ProcessContainer>( preview->History() );
      // The new window gets a copy, and the preview goes only once the window stands: a failure on the way (an
      // exhausted memory) leaves the preview and its pixels where they were.
      auto image = std::make_unique<qor::Image>();
      image->Assign( preview->GetImage() );
      std::unique_ptr<std::vector<uint8_t>> profile;
      if ( source.iccProfile != nullptr )
         profile = CopyICCProfileData( *source.iccProfile );

      // image and history are released to the new window; the profile is moved in afterwards.
      TImageWindow* window = CreateImageWindow( MainWindow, image.release(), id, history.release() );
      window->rgbWorkingSpace = source.rgbWorkingSpace;
      if ( profile != nullptr )
         window->SetICCProfile( std::move( profile ), true );
      if ( source.colorManagementEnabled )
         window->EnableColorManagement();
      else
         window->DisableColorManagement();
      // The switches change nothing while display colour management is unavailable; the state is kept all the same.
      window->colorManagementEnabled = source.colorManagementEnabled;
      // The preview is deleted only when deletePreview is set, but it is cleared either way, so a
      // second Apply returns null until a new preview is set.
      if ( deletePreview )
         source.DeletePreview( preview );
      preview = nullptr;
      window->mainView->Modified( true );
      window->Frame()->raise();
      return window;
   }
   catch ( ... )
   {
      // Any exception is reported with this file's name and line, and returning null leaves
      // created false.
      ReportCaughtFailure( "windows/dialogs/NewImageFromPreviewDialog", __LINE__ );
      return nullptr;
   }
}

void TNewImageFromPreviewDialog::Apply()
{
   created = CreateImage() != nullptr;
}

bool TNewImageFromPreviewDialog::CloseAfterApply() const
{
   return created;
}

std::unique_ptr<Process> TNewImageFromPreviewDialog::NewInstance()
{
   return nullptr;
}

TNewImageFromPreviewDialog& NewImageFromPreviewDialog()
{
   // The function-local static is created on the first call, has no owner and is never deleted.
   static TNewImageFromPreviewDialog* dialog = new TNewImageFromPreviewDialog( nullptr );
   return *dialog;
}
