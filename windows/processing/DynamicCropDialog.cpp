/*
 * Shows a tool window that mirrors and edits the DynamicCropData given to Attach. The fields
 * cropWidth, cropHeight, anchorX, anchorY, displayAngle, centerX and centerY cache what the edits
 * show. Refresh copies them from cropData, and UpdateControls writes them into the controls. Each
 * edit-exit handler reads the typed value and compares it with the cached one. On a change it
 * pushes the value into cropData through GrowEdges, MoveDrag, SetAngle or SetRotationCenter, then
 * rewrites every control. NewInstance turns the crop into a DynamicCrop process, DoImportInstance
 * feeds one back, and a single dialog is kept behind Instance and created on demand by
 * DynamicCropDialog.
 */
#include "windows/processing/DynamicCropDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QToolButton>

#include <cmath>

#include "classlib/Exception.h"
#include "classlib/Math.h"
#include "platform/PlainText.h"
#include "platform/Prompter.h"
#include "process/DynamicCrop.h"
#include "support/Utils.h"
#include "windows/image/ImageWindow.h"
#include "windows/main/MainWindow.h"
#include "windows/processing/AngleDial.h"
#include "windows/processing/ColorSpaceControls.h"
#include "windows/processing/FilterWindowParts.h"

namespace
{

// Radians times this give degrees; for example, 1.5708 rad gives about 90.
constexpr float DegreesPerRadian = 57.29578f;

// A function-local static QPointer holds the one dialog, and it turns null when that dialog is
// deleted, so DynamicCropDialog then builds a new one.
QPointer<TDynamicCropDialog>& Instance()
{
   static QPointer<TDynamicCropDialog> dialog;
   return dialog;
}

QPointF Midpoint( const DynamicCropData::Point& a, const DynamicCropData::Point& b )
{
   // Sums in double before halving; for example, (0, 0) and (100, 50) give (50, 25).
   return { ( double( a.x ) + b.x ) * 0.5, ( double( a.y ) + b.y ) * 0.5 };
}

// The nearest integer of a size as the dialog shows it (halves to even), within the edits' range.
int32_t Shown( float v )
{
   const float r = qor::Round( v );
   // The upper bound 2147483648 is 2^31 and is excluded. Values outside the int32 range, and NaN
   // (every comparison false), show as 0.
   return r >= -2147483648.0f && r < 2147483648.0f ? int32_t( r ) : 0;
}

QLineEdit* MakeEdit( QWidget* parent, const char* name )
{
   auto* edit = new QLineEdit( parent );
   edit->setObjectName( name );
   edit->setFixedWidth( 72 );
   return edit;
}

} // namespace

TDynamicCropDialog::TDynamicCropDialog( QWidget* owner ) : TProcessingDialog( owner )
{
   setObjectName( "DynamicCropDialog" );
   setWindowTitle( " Dynamic Crop/Rotate" );
   setWindowFlags( Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint );

   auto* size = new QFrame( this );
   size->setObjectName( "SizePosition_Panel" );
   size->setFrameShape( QFrame::StyledPanel );
   auto* sizeGrid = new QGridLayout( size );
   sizeGrid->addWidget( MakeCaptionPanel( size, "SizePositionCaption_Panel", "  Size/Position" ), 0, 0, 1, 3 );
   Width_Edit = MakeEdit( size, "Width_Edit" );
   Height_Edit = MakeEdit( size, "Height_Edit" );
   AnchorX_Edit = MakeEdit( size, "AnchorX_Edit" );
   AnchorY_Edit = MakeEdit( size, "AnchorY_Edit" );
   const char* labels[4] = { "Width:", "Height:", "Anchor X:", "Anchor Y:" };
   QLineEdit* edits[4] = { Width_Edit, Height_Edit, AnchorX_Edit, AnchorY_Edit };
   for ( int i = 0; i < 4; ++i )
   {
      sizeGrid->addWidget( new platform::PlainLabel( labels[i], size ), 1 + i, 0 );
      sizeGrid->addWidget( edits[i], 1 + i, 1 );
   }
   // Size and anchor values are applied only when an edit is left, through SetEditExitHandler, not
   // on every keystroke.
   SetEditExitHandler( Width_Edit, [this] { Width_EditExit(); } );
   SetEditExitHandler( Height_Edit, [this] { Height_EditExit(); } );
   SetEditExitHandler( AnchorX_Edit, [this] { AnchorX_EditExit(); } );
   SetEditExitHandler( AnchorY_Edit, [this] { AnchorY_EditExit(); } );

   // The anchor buttons in a 3 x 3 grid over a hatched rectangle that stands for the crop rectangle.
   auto* anchors = new QFrame( size );
   anchors->setObjectName( "Anchors_Shape" );
   anchors->setFrameShape( QFrame::Box );
   anchors->setAutoFillBackground( true );
   QPalette hatched = anchors->palette();
   hatched.setBrush( QPalette::Window, QBrush( Qt::gray, Qt::BDiagPattern ) );
   anchors->setPalette( hatched );
   auto* anchorGrid = new QGridLayout( anchors );
   anchorGrid->setSpacing( 2 );
   const char* anchorNames[9] = { "TL_SpeedButton", "TM_SpeedButton", "TR_SpeedButton",
                                  "ML_SpeedButton", "MM_SpeedButton", "MR_SpeedButton",
                                  "BL_SpeedButton", "BM_SpeedButton", "BR_SpeedButton" };
   auto* group = new QButtonGroup( this );
   group->setExclusive( true );
   // Buttons are numbered 0 to 8 row by row, and anchor uses the same numbers, so anchor % 3 is
   // the column (0 left, 2 right) and anchor / 3 is the row.
   for ( int32_t i = 0; i < 9; ++i )
   {
      auto* b = new QToolButton( anchors );
      b->setObjectName( anchorNames[i] );
      b->setCheckable( true );
      b->setFixedSize( 16, 16 );
      group->addButton( b, i );
      connect( b, &QToolButton::clicked, this, [this, i] { Anchor_SpeedButtonClick( i ); } );
      anchorButtons[i] = b;
      anchorGrid->addWidget( b, i / 3, i % 3 );
   }
   // Starts with the middle button (index 4) checked; UpdateControls later checks
   // anchorButtons[anchor] instead.
   anchorButtons[4]->setChecked( true );
   sizeGrid->addWidget( anchors, 1, 2, 4, 1 );

   auto* rotation = new QFrame( this );
   rotation->setObjectName( "Rotation_Panel" );
   rotation->setFrameShape( QFrame::StyledPanel );
   auto* rotationGrid = new QGridLayout( rotation );
   rotationGrid->addWidget( MakeCaptionPanel( rotation, "RotationCaption_Panel", "  Rotation" ), 0, 0, 1, 3 );
   Angle_Edit = MakeEdit( rotation, "Angle_Edit" );
   SetEditExitHandler( Angle_Edit, [this] { Angle_EditExit(); } );
   Clockwise_CheckBox = new QCheckBox( "Clockwise:", rotation );
   Clockwise_CheckBox->setObjectName( "Clockwise_CheckBox" );
   // Right-to-left layout puts the box after the "Clockwise:" caption.
   Clockwise_CheckBox->setLayoutDirection( Qt::RightToLeft );
   connect( Clockwise_CheckBox, &QCheckBox::clicked, this, [this] { Clockwise_CheckBoxClick(); } );
   CenterX_Edit = MakeEdit( rotation, "CenterX_Edit" );
   CenterY_Edit = MakeEdit( rotation, "CenterY_Edit" );
   SetEditExitHandler( CenterX_Edit, [this] { CenterX_EditExit(); } );
   SetEditExitHandler( CenterY_Edit, [this] { CenterY_EditExit(); } );
   rotationGrid->addWidget( new platform::PlainLabel( "Angle (deg):", rotation ), 1, 0 );
   rotationGrid->addWidget( Angle_Edit, 1, 1 );
   rotationGrid->addWidget( Clockwise_CheckBox, 2, 0, 1, 2 );
   rotationGrid->addWidget( new platform::PlainLabel( "Center X:", rotation ), 3, 0 );
   rotationGrid->addWidget( CenterX_Edit, 3, 1 );
   rotationGrid->addWidget( new platform::PlainLabel( "Center Y:", rotation ), 4, 0 );
   rotationGrid->addWidget( CenterY_Edit, 4, 1 );
   auto* dialPanel = new QFrame( rotation );
   dialPanel->setObjectName( "Angle_Panel" );
   dialPanel->setStyleSheet( "background: black" );
   auto* dialLayout = new QGridLayout( dialPanel );
   dialLayout->setContentsMargins( 0, 0, 0, 0 );
   // The dial reads displayAngle to paint, sends drag positions to Angle_PaintBoxDrag, and stores
   // whether the mouse is held in dialDragging.
   Angle_PaintBox = new TAngleDial(
       dialPanel, [this] { return displayAngle; }, [this]( int x, int y ) { Angle_PaintBoxDrag( x, y ); },
       [this]( bool held ) { dialDragging = held; } );
   dialLayout->addWidget( Angle_PaintBox );
   rotationGrid->addWidget( dialPanel, 1, 2, 4, 1 );
   OptimizeFast_CheckBox = new QCheckBox( "Optimize fast rotations", rotation );
   OptimizeFast_CheckBox->setObjectName( "OptimizeFast_CheckBox" );
   OptimizeFast_CheckBox->setChecked( true );
   rotationGrid->addWidget( OptimizeFast_CheckBox, 5, 0, 1, 3 );

   OK_SpeedButton = new QToolButton( this );
   OK_SpeedButton->setObjectName( "OK_SpeedButton" );
   OK_SpeedButton->setText( "OK" );
   Cancel_SpeedButton = new QToolButton( this );
   Cancel_SpeedButton->setObjectName( "Cancel_SpeedButton" );
   Cancel_SpeedButton->setText( "Cancel" );

   auto* layout = new QGridLayout( this );
   layout->addWidget( size, 0, 0, 1, 3 );
   layout->addWidget( rotation, 1, 0, 1, 3 );
   layout->addWidget( OK_SpeedButton, 2, 1 );
   layout->addWidget( Cancel_SpeedButton, 2, 2 );
   layout->setColumnStretch( 0, 1 );
   layout->setContentsMargins( 4, 4, 4, 26 );

   CreateProcessDragObject( 18 );
   Width_Edit->setFocus();
   // Fills the edits from the cached fields before any crop is attached.
   UpdateControls();
}

TDynamicCropDialog::~TDynamicCropDialog()
{
   // An edit that outlives the dialog (the program is closing) must not reach it.
   cropData = nullptr;
}

// ---- The edit ------------------------------------------------------------------------------------------------------

void TDynamicCropDialog::Attach( DynamicCropData* data )
{
   // A null data hides the dialog; Refresh then returns at once, so the controls keep their last
   // values.
   cropData = data;
   if ( data != nullptr )
      show();
   else
      hide();
   Refresh();
   // Focus is handed back to the crop's image window after the dialog is shown.
   if ( data != nullptr && data->Window() != nullptr )
      data->Window()->setFocus( Qt::OtherFocusReason );
}

void TDynamicCropDialog::Refresh()
{
   if ( cropData == nullptr )
      return;
   cropWidth = Shown( cropData->width );
   cropHeight = Shown( cropData->height );
   // The nine points are laid out row by row like the anchor buttons. The middle one is the
   // midpoint of the TL–BR diagonal, so on a rotated rectangle every anchor still follows the real
   // corners in image coordinates.
   const auto corners = cropData->GetCorners(); // TL, TR, BL, BR
   const DynamicCropData::Point& TL = corners[0];
   const DynamicCropData::Point& TR = corners[1];
   const DynamicCropData::Point& BL = corners[2];
   const DynamicCropData::Point& BR = corners[3];
   const QPointF points[9] = { { TL.x, TL.y },        Midpoint( TL, TR ), { TR.x, TR.y },
                               Midpoint( TL, BL ),    Midpoint( TL, BR ), Midpoint( TR, BR ),
                               { BL.x, BL.y },        Midpoint( BL, BR ), { BR.x, BR.y } };
   anchorX = float( points[anchor].x() );
   anchorY = float( points[anchor].y() );
   // displayAngle is in radians; UpdateControls converts it to degrees for the edit.
   displayAngle = cropData->ReferenceAngle();
   centerX = cropData->rotationCenterX;
   centerY = cropData->rotationCenterY;
   UpdateControls();
}

void TDynamicCropDialog::UpdateControls()
{
   // While the guard lives, UpdatingControls() is true, and the click handlers, which check it,
   // return without acting on these writes.
   TMainWindow::ControlUpdateGuard guard;
   WriteIntegerToEdit( Width_Edit, cropWidth );
   WriteIntegerToEdit( Height_Edit, cropHeight );
   WriteRealToEdit( AnchorX_Edit, anchorX, 2 );
   WriteRealToEdit( AnchorY_Edit, anchorY, 2 );
   anchorButtons[anchor]->setChecked( true );
   // The edit holds only the magnitude in degrees, and the sign goes to the check box: -0.5236 rad
   // shows as 30.000 with Clockwise checked.
   WriteRealToEdit( Angle_Edit, std::abs( displayAngle * DegreesPerRadian ), 3 );
   Clockwise_CheckBox->setChecked( displayAngle < 0 );
   WriteRealToEdit( CenterX_Edit, centerX, 2 );
   WriteRealToEdit( CenterY_Edit, centerY, 2 );
   Angle_PaintBox->update();
}

std::unique_ptr<Process> TDynamicCropDialog::NewInstance()
{
   // Returns null when there is no crop, no window or no image, so there is nothing to build from.
   if ( cropData == nullptr || cropData->Window() == nullptr || cropData->Window()->image == nullptr )
      return nullptr;
   const qor::Image& image = *cropData->Window()->image;
   const float W = float( image.Width() ), H = float( image.Height() );
   auto instance = std::make_unique<DynamicCrop>();
   DynamicCrop::Parameters& p = instance->Params();
   // Center and size become fractions of the image: in a 2000 px wide image, centerX 500 gives
   // 0.25 and width 1000 gives 0.5. The angle is passed as it is.
   p.centerX = cropData->centerX / W;
   p.centerY = cropData->centerY / H;
   p.width = cropData->width / W;
   p.height = cropData->height / H;
   p.rotationAngle = cropData->angle;
   p.optimizeFastRotations = OptimizeFast_CheckBox->isChecked();
   return instance;
}

void TDynamicCropDialog::DoImportInstance( const Process& instance )
{
   // Instances that are not DynamicCrop are ignored, as is any import while no crop is attached.
   const auto* crop = dynamic_cast<const DynamicCrop*>( &instance );
   if ( cropData == nullptr || crop == nullptr )
      return;
   {
      TMainWindow::ControlUpdateGuard guard;
      OptimizeFast_CheckBox->setChecked( crop->Params().optimizeFastRotations );
   }
   cropData->StartFromInstance( instance );
}

bool TDynamicCropDialog::EditReturnHandled() const
{
   return true;
}

TImageWindow* TDynamicCropDialog::TargetWindow() const
{
   // Falls back to the base class choice while no crop is attached.
   return cropData != nullptr ? cropData->Window() : TProcessingDialog::TargetWindow();
}

// ---- Handlers -------------------------------------------------------------------------------------------------------

bool TDynamicCropDialog::ReadEdit( QLineEdit* edit, double minimum, double maximum, bool real, double& value )
{
   // ReadNumberFromEdit throws on bad or out-of-range text. value is then left as it was,
   // inputError is set, and UpdateControls puts back the last good value.
   try
   {
      value = double( ReadNumberFromEdit( edit, minimum, maximum, real ) );
      return true;
   }
   catch ( const qor::CatchedException& )
   {
      inputError = true;
      UpdateControls();
      return false;
   }
}

void TDynamicCropDialog::Width_EditExit()
{
   double value;
   if ( !ReadEdit( Width_Edit, 1, 32000, false, value ) )
      return;
   // Compares with the shown integer, so retyping the number already shown does nothing.
   if ( int32_t( value ) != cropWidth )
   {
      if ( cropData != nullptr )
      {
         // d is measured from the real width, not the shown one: with width 639.6 shown as 640,
         // typing 641 gives d = 1.4.
         const float d = float( value ) - cropData->width;
         // A left-column anchor puts all of d in the third argument. The middle column splits it,
         // giving 5 and 5 for d = 10 in the first and third arguments. A right-column anchor puts
         // it all in the first.
         switch ( anchor % 3 )
         {
         case 0: cropData->GrowEdges( 0, 0, d, 0 ); break;
         case 1: cropData->GrowEdges( d / 2, 0, d / 2, 0 ); break;
         default: cropData->GrowEdges( d, 0, 0, 0 ); break;
         }
      }
      else
         cropWidth = int32_t( value );
   }
   UpdateControls();
}

void TDynamicCropDialog::Height_EditExit()
{
   double value;
   if ( !ReadEdit( Height_Edit, 1, 32000, false, value ) )
      return;
   if ( int32_t( value ) != cropHeight )
   {
      if ( cropData != nullptr )
      {
         const float d = float( value ) - cropData->height;
         // The same split as for width, chosen by anchor row and applied to the second and fourth
         // arguments.
         switch ( anchor / 3 )
         {
         case 0: cropData->GrowEdges( 0, 0, 0, d ); break;
         case 1: cropData->GrowEdges( 0, d / 2, 0, d / 2 ); break;
         default: cropData->GrowEdges( 0, d, 0, 0 ); break;
         }
      }
      else
         cropHeight = int32_t( value );
   }
   UpdateControls();
}

void TDynamicCropDialog::AnchorX_EditExit()
{
   double value;
   if ( !ReadEdit( AnchorX_Edit, -2147483648.0, 2147483647.0, true, value ) )
      return;
   if ( float( value ) != anchorX )
   {
      if ( cropData != nullptr )
      {
         // Moves the rectangle along x by the difference.
         cropData->lastX = anchorX;
         // lastX is set to the shown anchor, and lastY is passed back as the new y, so the step is
         // new minus old in x alone; for example, anchor 100 changed to 120 moves by 20.
         cropData->MoveDrag( float( value ), cropData->lastY );
      }
      // The cached anchor is updated even when no crop is attached.
      anchorX = float( value );
   }
   UpdateControls();
}

void TDynamicCropDialog::AnchorY_EditExit()
{
   double value;
   if ( !ReadEdit( AnchorY_Edit, -2147483648.0, 2147483647.0, true, value ) )
      return;
   if ( float( value ) != anchorY )
   {
      if ( cropData != nullptr )
      {
         cropData->lastY = anchorY;
         cropData->MoveDrag( cropData->lastX, float( value ) );
      }
      anchorY = float( value );
   }
   UpdateControls();
}

void TDynamicCropDialog::Anchor_SpeedButtonClick( int32_t index )
{
   // Ignores checks made by UpdateControls and clicks on the anchor already chosen. Refresh then
   // recomputes anchorX and anchorY for the new point.
   if ( UpdatingControls() || index == anchor )
      return;
   anchor = index;
   Refresh();
}

void TDynamicCropDialog::Angle_EditExit()
{
   double value;
   if ( !ReadEdit( Angle_Edit, 0, 180, true, value ) )
      return;
   // Degrees to radians; 90 gives 1.5708. The 0 to 180 range holds only the magnitude, and the
   // sign comes from the check box.
   const float r = float( value * 0.017453292519943295 );
   // Only the magnitude is compared; a sign change goes through Clockwise_CheckBoxClick. With no
   // crop attached, UpdateControls restores the old text.
   if ( std::abs( displayAngle ) != r && cropData != nullptr )
   {
      const float a = Clockwise_CheckBox->isChecked() ? -r : r;
      displayAngle = a;
      cropData->SetAngle( a );
   }
   UpdateControls();
}

void TDynamicCropDialog::Clockwise_CheckBoxClick()
{
   // Stops when the box already matches the sign. At angle 0, checking it sets -0.0, which is not
   // < 0, so UpdateControls unchecks the box again.
   if ( UpdatingControls() || Clockwise_CheckBox->isChecked() == ( displayAngle < 0 ) )
      return;
   if ( cropData != nullptr )
   {
      displayAngle = -displayAngle;
      cropData->SetAngle( displayAngle );
   }
   UpdateControls();
}

void TDynamicCropDialog::CenterX_EditExit()
{
   double value;
   if ( !ReadEdit( CenterX_Edit, -2147483648.0, 2147483647.0, true, value ) )
      return;
   // Applied only with a crop attached; otherwise UpdateControls restores the old text.
   if ( float( value ) != centerX && cropData != nullptr )
   {
      centerX = float( value );
      cropData->SetRotationCenter( centerX, cropData->rotationCenterY );
   }
   UpdateControls();
}

void TDynamicCropDialog::CenterY_EditExit()
{
   double value;
   if ( !ReadEdit( CenterY_Edit, -2147483648.0, 2147483647.0, true, value ) )
      return;
   if ( float( value ) != centerY && cropData != nullptr )
   {
      centerY = float( value );
      cropData->SetRotationCenter( cropData->rotationCenterX, centerY );
   }
   UpdateControls();
}

void TDynamicCropDialog::Angle_PaintBoxDrag( int x, int y )
{
   const int w = Angle_PaintBox->width(), h = Angle_PaintBox->height();
   // Screen y grows downward, so it is flipped. A point right of the center gives 0, a point
   // straight above gives +90°, and counterclockwise is positive.
   float a = std::atan2( float( h / 2 - y ), float( x - w / 2 ) );
   if ( cropData != nullptr )
   {
      // Whole tenths of a degree.
      const float degrees = qor::Round( a * DegreesPerRadian * 10.0f ) / 10.0f;
      // Snapped to whole tenths only while a crop is attached; for example, 0.78541 rad gives
      // 45.0° and is then stored back in radians.
      a = degrees * 0.017453292f;
      displayAngle = a;
      cropData->SetAngle( a );
   }
   else
      displayAngle = a;
   UpdateControls();
}

// ---- Form events ----------------------------------------------------------------------------------------------------

void TDynamicCropDialog::FormActivate()
{
   // Brings the crop's image window forward: its MDI subwindow is activated if it has one in an
   // area, otherwise its top-level window is raised.
   if ( cropData == nullptr || cropData->Window() == nullptr )
      return;
   if ( QMdiSubWindow* frame = cropData->Window()->SubWindow(); frame != nullptr && frame->mdiArea() != nullptr )
   {
      if ( frame->mdiArea()->activeSubWindow() != frame )
         frame->mdiArea()->setActiveSubWindow( frame );
   }
   else
      cropData->Window()->window()->raise();
}

void TDynamicCropDialog::hideEvent( QHideEvent* event )
{
   TProcessingDialog::hideEvent( event );
   // Hides from the window system, such as minimizing, are ignored; only hides made by the program
   // end the crop.
   if ( event->spontaneous() )
      return;
   if ( cropData == nullptr )
      setResult( QDialog::Rejected );
   else if ( TImageWindow* window = cropData->Window() )
      window->StopDynamicCrop(); // the edit's Stop detaches this dialog
}

void TDynamicCropDialog::closeEvent( QCloseEvent* event )
{
   // Any answer but Yes, with No as the default, keeps the dialog open by ignoring the close.
   if ( platform::Ask( platform::Icon::Question, "Lumenforge", "Cancel Dynamic Crop/Rotate?",
                       platform::Buttons::YesNo, platform::Answer::No ) != platform::Answer::Yes )
   {
      event->ignore();
      return;
   }
   TProcessingDialog::closeEvent( event );
}

TDynamicCropDialog& DynamicCropDialog()
{
   QPointer<TDynamicCropDialog>& dialog = Instance();
   // Built on first use, owned by MainWindow, and rebuilt if it has been deleted.
   if ( dialog.isNull() )
      dialog = new TDynamicCropDialog( MainWindow );
   return *dialog;
}

TDynamicCropDialog* ExistingDynamicCropDialog()
{
   // Returns null when no dialog exists, without creating one.
   return Instance().data();
}
