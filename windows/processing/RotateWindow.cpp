/*
 * Configures a rotation process. The window keeps the angle as an unsigned value in degrees from 0
 * to 180, plus a clockwise flag. SignedAngle turns them into signed radians, negative for
 * clockwise, and the dial, the rotated-size info and NewInstance all read that one value. The
 * angle edit, the direction buttons and dial drags each write angle and clockwise, then refresh
 * the controls and the info. ImportInstance goes the other way, from a Rotate instance back into
 * the fields. TakeView records the selected image's size and channel count so the info panel can
 * show the rotated size.
 */
#include "windows/processing/RotateWindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QToolButton>

#include <cmath>

#include "classlib/Exception.h"
#include "classlib/Math.h"
#include "platform/PlainText.h"
#include "process/Rotate.h"
#include "support/Utils.h"
#include "windows/frames/InterpolationParametersFrame.h"
#include "windows/frames/SelectColorFrame.h"
#include "windows/frames/ViewsListFrame.h"
#include "windows/main/MainWindow.h"
#include "windows/processing/AngleDial.h"
#include "windows/processing/ColorSpaceControls.h"
#include "windows/processing/FilterWindowParts.h"

namespace
{

constexpr float RadiansPerDegree = 0.017453292f;

} // namespace

TRotateWindow::TRotateWindow( QWidget* owner ) : TGeometryWindow( owner )
{
   setObjectName( "RotateWindow" );
   setWindowTitle( "Rotate" );
   followUpdatedView = false;

   auto* parameters = new QFrame( this );
   parameters->setObjectName( "RotationParameters_Panel" );
   parameters->setFrameShape( QFrame::StyledPanel );
   auto* grid = new QGridLayout( parameters );
   grid->addWidget( MakeCaptionPanel( parameters, "RotationParametersCaption_Panel", "  Rotation Parameters" ), 0, 0,
                    1, 3 );
   auto* label = new platform::PlainLabel( "Angle:", parameters );
   label->setObjectName( "Angle_Label" );
   Angle_Edit = new QLineEdit( parameters );
   Angle_Edit->setObjectName( "Angle_Edit" );
   SetEditExitHandler( Angle_Edit, [this] { Angle_EditExit(); } );
   Clockwise_RadioButton = new QRadioButton( "Clockwise", parameters );
   Clockwise_RadioButton->setObjectName( "Clockwise_RadioButton" );
   CounterClockwise_RadioButton = new QRadioButton( "Counter-clockwise", parameters );
   CounterClockwise_RadioButton->setObjectName( "CounterClockwise_RadioButton" );
   for ( QRadioButton* b : { Clockwise_RadioButton, CounterClockwise_RadioButton } )
      connect( b, &QRadioButton::clicked, this, [this] { Direction_RadioButtonClick(); } );
   // The dial gets three callbacks: one that reads the current signed angle for painting, one that
   // turns a drag position into a new angle, and one that records whether the dial is held in
   // dialDragging.
   Angle_PaintBox = new TAngleDial(
       this, [this] { return SignedAngle(); }, [this]( int x, int y ) { Angle_PaintBoxDrag( x, y ); },
       [this]( bool held ) { dialDragging = held; } );
   OptimizeFast_CheckBox = new QCheckBox( "Optimize fast rotations", parameters );
   OptimizeFast_CheckBox->setObjectName( "OptimizeFast_CheckBox" );
   grid->addWidget( label, 1, 0 );
   grid->addWidget( Angle_Edit, 1, 1 );
   grid->addWidget( Clockwise_RadioButton, 2, 1 );
   grid->addWidget( CounterClockwise_RadioButton, 3, 1 );
   grid->addWidget( Angle_PaintBox, 1, 2, 3, 1 );
   grid->addWidget( OptimizeFast_CheckBox, 4, 0, 1, 3 );

   InterpolationParameters_Frame = new TInterpolationParameters_Frame( this );
   FillColor_Frame = MakeFillColorFrame( "  Fill Color" );

   auto* layout = new QGridLayout( this );
   layout->addWidget( ViewsList, 0, 0, 1, 2 );
   layout->addWidget( parameters, 1, 0 );
   layout->addWidget( InterpolationParameters_Frame, 2, 0 );
   layout->addWidget( FillColor_Frame, 1, 1, 2, 1 );
   layout->addWidget( Info_Panel, 3, 0, 1, 2 );
   layout->addWidget( Buttons_Panel, 4, 1, Qt::AlignRight );

   {
      // The initial check is set under the update guard, like the other programmatic control
      // changes in this window.
      TMainWindow::ControlUpdateGuard guard;
      OptimizeFast_CheckBox->setChecked( true );
   }
   SelectView( nullptr );
}

void TRotateWindow::TakeView( TImageWindow::View* view )
{
   // A null view leaves the stored size, channel count and grayOnly flag as they were.
   if ( view == nullptr )
      return;
   const qor::Image& image = view->GetImage();
   imageWidth = image.Width();
   imageHeight = image.Height();
   channelCount = image.NumberOfNominalChannels();
   FillColor_Frame->grayOnly = !image.IsColor();
}

void TRotateWindow::UpdateControls()
{
   UpdateAngleControls();
   UpdateInfo();
   FillColor_Frame->UpdateControls();
   InterpolationParameters_Frame->UpdateControls();
}

// Example: angle 30 with clockwise set gives about -0.5236; with clockwise clear it gives +0.5236.
float TRotateWindow::SignedAngle() const
{
   const float a = angle * RadiansPerDegree;
   return clockwise ? -a : a;
}

void TRotateWindow::UpdateAngleControls()
{
   TMainWindow::ControlUpdateGuard guard;
   WriteRealToEdit( Angle_Edit, angle, 3 );
   ( clockwise ? Clockwise_RadioButton : CounterClockwise_RadioButton )->setChecked( true );
   Angle_PaintBox->update();
}

void TRotateWindow::UpdateInfo()
{
   int32_t w = imageWidth, h = imageHeight;
   // RotatedSize takes the source size in w and h and leaves the rotated bounding size in the same
   // variables for ShowInfo.
   Rotate::RotatedSize( w, h, SignedAngle() );
   ShowInfo( w, h );
}

void TRotateWindow::Angle_EditExit()
{
   try
   {
      // Input outside 0..180, or text that cannot be parsed, throws and sets inputError. In every
      // path except an accepted change, the edit is rewritten from the stored angle, which
      // restores the last valid text.
      const float value = float( ReadNumberFromEdit( Angle_Edit, 0, 180, true ) );
      if ( value != angle )
      {
         angle = value;
         UpdateAngleControls();
         UpdateInfo();
         return;
      }
   }
   catch ( const qor::CatchedException& )
   {
      inputError = true;
   }
   WriteRealToEdit( Angle_Edit, angle, 3 );
}

void TRotateWindow::Direction_RadioButtonClick()
{
   // Ignores clicks caused by UpdateAngleControls and clicks that leave the direction as it was.
   if ( UpdatingControls() || Clockwise_RadioButton->isChecked() == clockwise )
      return;
   clockwise = Clockwise_RadioButton->isChecked();
   Angle_PaintBox->update();
   UpdateInfo();
}

void TRotateWindow::Angle_PaintBoxDrag( int x, int y )
{
   const int w = Angle_PaintBox->width(), h = Angle_PaintBox->height();
   // Coordinates are taken relative to the dial centre with y flipped, so up is positive. Example
   // on a 100x100 dial: (100,50) gives 0; (50,0) gives +pi/2, which is 90 counter-clockwise;
   // (50,100) gives -pi/2, which is 90 clockwise.
   const float a = std::atan2( float( h / 2 - y ), float( x - w / 2 ) );
   // 57.29578 is the inverse of RadiansPerDegree. Scaling by 10, rounding and dividing again keeps
   // one decimal, so 45.67 becomes 45.7. Because atan2 stays within +-pi, the angle stays within
   // 0..180.
   angle = qor::Round( std::abs( a ) * 57.29578f * 10.0f ) / 10.0f;
   clockwise = a < 0;
   UpdateAngleControls();
   UpdateInfo();
}

std::unique_ptr<Process> TRotateWindow::NewInstance()
{
   auto instance = std::make_unique<Rotate>();
   Rotate::Parameters& p = instance->Params();
   p.rotationAngle = SignedAngle();
   p.optimizeFastRotations = OptimizeFast_CheckBox->isChecked();
   p.fillColor = RGBColorParameters( FillColor_Frame->color[0], FillColor_Frame->color[1], FillColor_Frame->color[2] );
   p.interpolation.algorithm = InterpolationParameters_Frame->algorithm;
   p.interpolation.blockSize = InterpolationParameters_Frame->blockSize;
   return instance;
}

void TRotateWindow::ImportInstance( const Process& instance )
{
   const auto* rotate = dynamic_cast<const Rotate*>( &instance );
   if ( rotate == nullptr )
      return;
   const Rotate::Parameters& p = rotate->Params();
   // The imported angle is converted back to degrees without rounding or clamping, and its sign
   // chooses the direction.
   angle = std::abs( p.rotationAngle ) * 57.29578f;
   clockwise = p.rotationAngle < 0;
   {
      TMainWindow::ControlUpdateGuard guard;
      OptimizeFast_CheckBox->setChecked( p.optimizeFastRotations );
   }
   FillColor_Frame->color = { p.fillColor.red, p.fillColor.green, p.fillColor.blue };
   InterpolationParameters_Frame->algorithm = p.interpolation.algorithm;
   InterpolationParameters_Frame->blockSize = p.interpolation.blockSize;
   UpdateControls();
}

// Creates the window on first use with MainWindow as its parent. QPointer goes null if that window
// is destroyed, so the next call builds a new one.
TRotateWindow& RotateWindow()
{
   static QPointer<TRotateWindow> window;
   if ( window.isNull() )
      window = new TRotateWindow( MainWindow );
   return *window;
}
