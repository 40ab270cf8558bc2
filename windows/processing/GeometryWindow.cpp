/*
 * Creates the pieces a geometry window works with: a views list without previews that picks the
 * view to transform, an information panel comparing the result's size and memory with the
 * original's, and the Apply/select button row. Every selection goes through SelectView, which
 * records the view in the list, hands it to TakeView and calls UpdateControls. A selection can
 * come from the list, from showing the window, or from a change to the current view. Creating or
 * renaming a view rebuilds the list. Deleting the current view leaves no view selected, as does
 * updating it while followUpdatedView is off.
 */
#include "windows/processing/GeometryWindow.h"

#include <QFrame>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/PlainText.h"
#include "windows/frames/SelectColorFrame.h"
#include "windows/frames/ViewsListFrame.h"
#include "windows/main/MainWindow.h"
#include "windows/processing/ColorSpaceControls.h"

TGeometryWindow::TGeometryWindow( QWidget* owner ) : TProcessingWindow( owner )
{
   ViewsList = new TViewsListFrame( this );
   ViewsList->setObjectName( "ViewsList" );
   // Previews are not offered as targets.
   ViewsList->includePreviews = false;
   connect( ViewsList, &TViewsListFrame::ViewSelected, this, [this]( TImageWindow::View* view ) { SelectView( view ); } );

   Info_Panel = new QFrame( this );
   Info_Panel->setObjectName( "Info_Panel" );
   Info_Panel->setFrameShape( QFrame::StyledPanel );
   auto* info = new QVBoxLayout( Info_Panel );
   ResultInfo_Panel = new platform::PlainLabel( Info_Panel );
   ResultInfo_Panel->setObjectName( "ResultInfo_Panel" );
   OriginalInfo_Panel = new platform::PlainLabel( Info_Panel );
   OriginalInfo_Panel->setObjectName( "OriginalInfo_Panel" );
   info->addWidget( ResultInfo_Panel );
   info->addWidget( OriginalInfo_Panel );

   ButtonRow row = MakeButtonRow( this, { "Apply_SpeedButton", "SelectImages_SpeedButton" } );
   Buttons_Panel = row.row;
   Apply_SpeedButton = row.buttons[0];
   Apply_SpeedButton->setText( "Apply" );
   SelectImages_SpeedButton = row.buttons[1];

   ViewsList->Rebuild();
}

TSelectColor_Frame* TGeometryWindow::MakeFillColorFrame( const char* title )
{
   auto* frame = new TSelectColor_Frame( this );
   frame->setObjectName( "FillColor_Frame" );
   frame->Caption_Panel->setText( title );
   return frame;
}

void TGeometryWindow::SelectView( TImageWindow::View* view )
{
   // The view is stored before TakeView runs, so CurrentView already returns it there.
   ViewsList->currentView = view;
   TakeView( view );
   ViewsList->SelectCurrentView();
   UpdateControls();
}

TImageWindow::View* TGeometryWindow::CurrentView() const
{
   return ViewsList->currentView;
}

void TGeometryWindow::ViewCreated( TImageWindow::View& )
{
   ViewsList->Rebuild();
}

void TGeometryWindow::ViewRenamed( TImageWindow::View& )
{
   ViewsList->Rebuild();
}

void TGeometryWindow::ViewUpdated( TImageWindow::View& view )
{
   // While followUpdatedView is off, a change to the current view deselects it.
   if ( &view == CurrentView() )
      SelectView( followUpdatedView ? &view : nullptr );
}

void TGeometryWindow::ViewDeleted( TImageWindow::View& view )
{
   // Whether the view is current is decided before the list drops it.
   const bool current = &view == CurrentView();
   ViewsList->RemoveView( &view );
   if ( current )
      SelectView( nullptr );
}

double TGeometryWindow::MegaBytes( int32_t channels, int32_t width, int32_t height )
{
   // Four bytes per sample: 3 channels at 1000x1000 give 12,000,000 bytes, shown as 11.444 MB.
   return double( channels ) * double( width ) * double( height ) * 4.0 / 1048576.0;
}

QString TGeometryWindow::ResultInfoText( int32_t channels, int32_t width, int32_t height )
{
   return QString::asprintf( "%dx%d, 32-bits memory size: %.3f MB", width, height,
                             MegaBytes( channels, width, height ) );
}

QString TGeometryWindow::OriginalInfoText( int32_t channels, int32_t width, int32_t height )
{
   return QString::asprintf( "Original: %dx%d, %.3f MB", width, height, MegaBytes( channels, width, height ) );
}

void TGeometryWindow::ShowInfo( int32_t newWidth, int32_t newHeight )
{
   // Only the result line varies with the new size; the original line uses the stored channel
   // count and image size.
   ResultInfo_Panel->setText( ResultInfoText( channelCount, newWidth, newHeight ) );
   OriginalInfo_Panel->setText( OriginalInfoText( channelCount, imageWidth, imageHeight ) );
}

void TGeometryWindow::FormShow()
{
   if ( TImageWindow* active = ActiveImageWindowOfMainWindow() )
      SelectView( active->mainView );
}

void TGeometryWindow::showEvent( QShowEvent* event )
{
   TProcessingWindow::showEvent( event );
   // Each time the window is shown, the active image's main view is selected, if there is one.
   FormShow();
}

TImageWindow* ActiveImageWindowOfMainWindow()
{
   // Yields null when there is no main window.
   return MainWindow != nullptr ? MainWindow->ActiveImageWindow() : nullptr;
}
