/*
 * Gathers an identifier, width, height, color mode and initial color, and runs a NewImage process
 * with them. Picking a view in the list copies that image's size and color mode into the fields
 * but keeps the identifier. Showing the window does the same from the active image window.
 * ImportInstance loads stored parameters and sets importing so the next showEvent leaves them
 * alone. UpdateControls writes all state into the controls under a guard, then refreshes the size
 * text and the color frame, which is gray-only in grayscale mode. View notifications keep the list
 * current and clear the selection when its image changes or is deleted.
 */
#include "windows/processing/NewImageWindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QToolButton>

#include "classlib/Exception.h"
#include "platform/PlainText.h"
#include "process/NewImage.h"
#include "support/FailureReport.h"
#include "support/Utils.h"
#include "windows/frames/SelectColorFrame.h"
#include "windows/frames/ViewsListFrame.h"
#include "windows/main/MainWindow.h"
#include "windows/processing/ColorSpaceControls.h"
#include "windows/processing/FilterWindowParts.h"

TNewImageWindow::TNewImageWindow( QWidget* owner ) : TProcessingWindow( owner )
{
   setObjectName( "NewImageWindow" );
   setWindowTitle( "New Image" );

   ViewsList = new TViewsListFrame( this );
   ViewsList->setObjectName( "ViewsList" );
   // Only real views are listed; previews are left out.
   ViewsList->includePreviews = false;
   connect( ViewsList, &TViewsListFrame::ViewSelected, this,
            [this]( TImageWindow::View* view ) { SelectView( view ); } );

   auto* parametersPanel = new QFrame( this );
   parametersPanel->setObjectName( "ImageParameters_Panel" );
   parametersPanel->setFrameShape( QFrame::StyledPanel );
   auto* grid = new QGridLayout( parametersPanel );
   ImageParametersCaption_Panel =
       MakeCaptionPanel( parametersPanel, "ImageParametersCaption_Panel", "  Image Parameters" );
   grid->addWidget( ImageParametersCaption_Panel, 0, 0, 1, 3 );
   // Builds a labelled line edit in the given grid row, spanning two columns. It binds the edit's
   // exit handler through a member-function pointer.
   auto edit = [&]( const char* label, const char* name, int row, void ( TNewImageWindow::*exit )() )
   {
      grid->addWidget( new platform::PlainLabel( label, parametersPanel ), row, 0 );
      auto* e = new QLineEdit( parametersPanel );
      e->setObjectName( name );
      grid->addWidget( e, row, 1, 1, 2 );
      // exit is captured by value because the handler outlives this constructor's locals.
      SetEditExitHandler( e, [this, exit] { ( this->*exit )(); } );
      return e;
   };
   Identifier_Edit = edit( "Identifier:", "Identifier_Edit", 1, &TNewImageWindow::Identifier_EditExit );
   Width_Edit = edit( "Width:", "Width_Edit", 2, &TNewImageWindow::Width_EditExit );
   Height_Edit = edit( "Height:", "Height_Edit", 3, &TNewImageWindow::Height_EditExit );
   Grayscale_RadioButton = new QRadioButton( "Grayscale", parametersPanel );
   Grayscale_RadioButton->setObjectName( "Grayscale_RadioButton" );
   RGBColor_RadioButton = new QRadioButton( "RGB Color", parametersPanel );
   RGBColor_RadioButton->setObjectName( "RGBColor_RadioButton" );
   grid->addWidget( Grayscale_RadioButton, 4, 1 );
   grid->addWidget( RGBColor_RadioButton, 4, 2 );
   connect( Grayscale_RadioButton, &QRadioButton::clicked, this, [this] { Grayscale_RadioButtonClick(); } );
   connect( RGBColor_RadioButton, &QRadioButton::clicked, this, [this] { RGBColor_RadioButtonClick(); } );
   SizeInfo_StaticText = new platform::PlainLabel( parametersPanel );
   SizeInfo_StaticText->setObjectName( "SizeInfo_StaticText" );
   SizeInfo_StaticText->setFrameStyle( QFrame::Panel | QFrame::Sunken );
   grid->addWidget( SizeInfo_StaticText, 5, 0, 1, 3 );

   InitialColor_Frame = new TSelectColor_Frame( this );
   InitialColor_Frame->setObjectName( "InitialColor_Frame" );
   InitialColor_Frame->Caption_Panel->setText( "  Initial Value" );

   ButtonRow row = MakeButtonRow( this, { "Apply_SpeedButton" } );
   Apply_SpeedButton = row.buttons[0];
   Apply_SpeedButton->setText( "Apply" );

   auto* layout = new QGridLayout( this );
   layout->addWidget( ViewsList, 0, 0, 1, 2 );
   layout->addWidget( parametersPanel, 1, 0 );
   layout->addWidget( InitialColor_Frame, 1, 1 );
   layout->addWidget( row.row, 2, 1, Qt::AlignRight );

   ViewsList->Rebuild();
   UpdateControls();
}

QString TNewImageWindow::SizeInfoText( int32_t width, int32_t height, bool colorMode )
{
   // The byte count from NewImage::ImageBytes is divided by 1048576 to give megabytes with three
   // decimals.
   return QString::asprintf( " 32-bits size: %.3f MB",
                             double( NewImage::ImageBytes( width, height, colorMode ) ) / 1048576.0 );
}

void TNewImageWindow::UpdateSizeInfo()
{
   SizeInfo_StaticText->setText( SizeInfoText( width, height, colorMode ) );
}

void TNewImageWindow::UpdateControls()
{
   {
      TMainWindow::ControlUpdateGuard guard;
      Identifier_Edit->setText( QString::fromStdString( identifier ) );
      WriteIntegerToEdit( Width_Edit, width );
      WriteIntegerToEdit( Height_Edit, height );
      RGBColor_RadioButton->setChecked( colorMode );
      Grayscale_RadioButton->setChecked( !colorMode );
   }
   // The size text and the color frame are refreshed after the guard ends, from the same fields
   // just written.
   UpdateSizeInfo();
   InitialColor_Frame->grayOnly = !colorMode;
   InitialColor_Frame->UpdateControls();
}

void TNewImageWindow::SelectView( TImageWindow::View* view )
{
   // The selection is stored before SelectCurrentView so the list highlights it. A null view
   // leaves width, height and colorMode untouched.
   ViewsList->currentView = view;
   if ( view != nullptr )
   {
      const qor::Image& image = view->GetImage();
      width = image.Width();
      height = image.Height();
      colorMode = image.IsColor();
   }
   ViewsList->SelectCurrentView();
   UpdateControls();
   // Focus is moved only when visible; showEvent sets it itself on the first show.
   if ( isVisible() )
      Identifier_Edit->setFocus();
}

void TNewImageWindow::showEvent( QShowEvent* event )
{
   TProcessingWindow::showEvent( event );
   // The first show after an import keeps the imported values instead of copying the active
   // image's size and mode.
   if ( importing )
      importing = false;
   else if ( MainWindow != nullptr && MainWindow->ActiveImageWindow() != nullptr )
      SelectView( MainWindow->ActiveImageWindow()->mainView );
   Identifier_Edit->setFocus();
}

void TNewImageWindow::Identifier_EditExit()
{
   try
   {
      ReadIdentifierFromEdit( identifier, Identifier_Edit, true, true );
   }
   catch ( const qor::CatchedException& )
   {
      inputError = true;
   }
   // The edit is rewritten from identifier whether or not the read succeeded.
   Identifier_Edit->setText( QString::fromStdString( identifier ) );
}

void TNewImageWindow::ReadSize( QLineEdit* edit, int32_t& size )
{
   try
   {
      // Sizes must be between 1 and NewImage::MaxImageSize. On a throw the assignment is skipped,
      // so size keeps its old value, and the edit below shows it.
      size = int32_t( ReadNumberFromEdit( edit, 1, NewImage::MaxImageSize, false ) );
   }
   catch ( const qor::CatchedException& )
   {
      inputError = true;
   }
   WriteIntegerToEdit( edit, size );
   UpdateSizeInfo();
}

void TNewImageWindow::Width_EditExit()
{
   ReadSize( Width_Edit, width );
}

void TNewImageWindow::Height_EditExit()
{
   ReadSize( Height_Edit, height );
}

void TNewImageWindow::SetColorMode( bool rgb )
{
   colorMode = rgb;
   UpdateSizeInfo();
   InitialColor_Frame->grayOnly = !rgb;
   InitialColor_Frame->UpdateControls();
}

void TNewImageWindow::RGBColor_RadioButtonClick()
{
   // The handler acts only when the click actually changes the mode.
   if ( !UpdatingControls() && RGBColor_RadioButton->isChecked() != colorMode )
      SetColorMode( RGBColor_RadioButton->isChecked() );
}

void TNewImageWindow::Grayscale_RadioButtonClick()
{
   // This mirrors the RGB handler: Grayscale checked means colorMode must be false.
   if ( !UpdatingControls() && Grayscale_RadioButton->isChecked() != !colorMode )
      SetColorMode( !Grayscale_RadioButton->isChecked() );
}

std::unique_ptr<Process> TNewImageWindow::NewInstance()
{
   NewImage::Parameters p;
   p.id = identifier;
   p.width = width;
   p.height = height;
   p.colorMode = colorMode;
   // All three components are passed even in grayscale mode.
   const std::array<float, 3>& c = InitialColor_Frame->color;
   p.initialColor = RGBColorParameters( c[0], c[1], c[2] );
   return std::make_unique<NewImage>( p );
}

void TNewImageWindow::ImportInstance( const Process& instance )
{
   const auto* newImage = dynamic_cast<const NewImage*>( &instance );
   if ( newImage == nullptr )
      return;
   const NewImage::Parameters& p = newImage->Params();
   identifier = p.id;
   width = p.width;
   height = p.height;
   colorMode = p.colorMode;
   // For a color import, the frame's gray box is cleared without firing its handlers so the frame
   // can show three components.
   if ( colorMode )
   {
      TMainWindow::ControlUpdateGuard guard;
      InitialColor_Frame->Gray_CheckBox->setChecked( false );
   }
   InitialColor_Frame->color = { p.initialColor.red, p.initialColor.green, p.initialColor.blue };
   importing = true;
   // A null view keeps the imported fields and runs UpdateControls to show them.
   SelectView( nullptr );
}

void TNewImageWindow::Apply()
{
   std::unique_ptr<Process> instance = NewInstance();
   try
   {
      // Any exception is reported with this file and line; the window and its values stay as they
      // were.
      instance->ExecuteGlobal();
   }
   catch ( ... )
   {
      ReportCaughtFailure( "windows/processing/NewImageWindow", __LINE__ );
   }
}

void TNewImageWindow::ViewCreated( TImageWindow::View& )
{
   ViewsList->Rebuild();
}

void TNewImageWindow::ViewUpdated( TImageWindow::View& view )
{
   // The image may have another size now: the list lets it go, and the values stay.
   if ( &view == ViewsList->currentView )
   {
      ViewsList->currentView = nullptr;
      ViewsList->SelectCurrentView();
   }
}

void TNewImageWindow::ViewRenamed( TImageWindow::View& )
{
   ViewsList->Rebuild();
}

void TNewImageWindow::ViewDeleted( TImageWindow::View& view )
{
   // This is tested before RemoveView, which takes the view out of the list.
   const bool current = &view == ViewsList->currentView;
   ViewsList->RemoveView( &view );
   if ( current )
      SelectView( nullptr );
}

TNewImageWindow& NewImageWindow()
{
   static QPointer<TNewImageWindow> window;
   // One window per run, rebuilt if Qt has deleted it.
   if ( window.isNull() )
      window = new TNewImageWindow( MainWindow );
   return *window;
}
