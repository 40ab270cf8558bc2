/*
 * Resamples by a whole factor and encodes the mode in the sign of the factor passed to
 * IntegerResample: subsampling by 3 becomes -3, oversampling by 3 stays 3. TakeView records the
 * chosen view's size and channel count, or a 100 x 100 single-channel default without a view, and
 * derives one factor limit per mode. ResamplingFactor_EditExit reads the factor against the limit
 * of the mode checked at that moment. UpdateInfo writes the factor back and shows the size that
 * ResultSize computes. ImportInstance reverses the sign encoding.
 */
#include "windows/processing/IntegerResampleWindow.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>

#include "classlib/Exception.h"
#include "platform/PlainText.h"
#include "process/IntegerResample.h"
#include "support/Utils.h"
#include "windows/frames/ViewsListFrame.h"
#include "windows/main/MainWindow.h"
#include "windows/processing/ColorSpaceControls.h"
#include "windows/processing/FilterWindowParts.h"

TIntegerResampleWindow::TIntegerResampleWindow( QWidget* owner ) : TGeometryWindow( owner )
{
   setObjectName( "IntegerResampleWindow" );
   setWindowTitle( "Integer Resample" );

   auto* parameters = new QFrame( this );
   parameters->setObjectName( "ResampleParameters_Panel" );
   parameters->setFrameShape( QFrame::StyledPanel );
   auto* grid = new QGridLayout( parameters );
   grid->addWidget( new platform::PlainLabel( "Resampling factor:", parameters ), 0, 0 );
   ResamplingFactor_Edit = new QLineEdit( parameters );
   ResamplingFactor_Edit->setObjectName( "ResamplingFactor_Edit" );
   SetEditExitHandler( ResamplingFactor_Edit, [this] { ResamplingFactor_EditExit(); } );
   grid->addWidget( ResamplingFactor_Edit, 0, 1 );
   Subsample_RadioButton = new QRadioButton( "Subsample", parameters );
   Subsample_RadioButton->setObjectName( "Subsample_RadioButton" );
   Oversample_RadioButton = new QRadioButton( "Oversample", parameters );
   Oversample_RadioButton->setObjectName( "Oversample_RadioButton" );
   // Not exclusive: an imported factor of 0 leaves both unchecked.
   for ( QRadioButton* b : { Subsample_RadioButton, Oversample_RadioButton } )
   {
      b->setAutoExclusive( false );
      // Exclusivity is done by hand: the clicked button is checked and the other cleared under the
      // guard.
      connect( b, &QRadioButton::clicked, this,
               [this, b]
               {
                  if ( UpdatingControls() )
                     return;
                  TMainWindow::ControlUpdateGuard guard;
                  b->setChecked( true );
                  ( b == Subsample_RadioButton ? Oversample_RadioButton : Subsample_RadioButton )->setChecked( false );
               } );
      // Qt calls slots of one signal in connection order, so this runs after the lambda above and
      // sees the final check states.
      connect( b, &QRadioButton::clicked, this, [this] { Mode_RadioButtonClick(); } );
   }
   grid->addWidget( Subsample_RadioButton, 1, 0 );
   grid->addWidget( Oversample_RadioButton, 1, 1 );

   auto* layout = new QGridLayout( this );
   layout->addWidget( ViewsList, 0, 0 );
   layout->addWidget( parameters, 1, 0 );
   layout->addWidget( Info_Panel, 2, 0 );
   layout->addWidget( Buttons_Panel, 3, 0, Qt::AlignRight );

   {
      // Subsampling is the initial mode; the guard keeps the mode handlers from reacting to this
      // setup.
      TMainWindow::ControlUpdateGuard guard;
      Subsample_RadioButton->setChecked( true );
   }
   SelectView( nullptr );
}

void TIntegerResampleWindow::TakeView( TImageWindow::View* view )
{
   if ( view != nullptr )
   {
      const qor::Image& image = view->GetImage();
      imageWidth = image.Width();
      imageHeight = image.Height();
      channelCount = image.NumberOfNominalChannels();
   }
   else
   {
      imageWidth = imageHeight = 100;
      channelCount = 1;
   }
   // The smallest side caps subsampling, so neither result side drops below 1: a 100 x 60 image
   // allows factor 60 and gives 1 x 1.
   subsamplingLimit = std::min( imageWidth, imageHeight );
   // Integer division keeps the longer side at most 32000 after oversampling: 4000 x 3000 gives a
   // limit of 8, and 4000 * 8 = 32000.
   oversamplingLimit = 32000 / std::max( imageWidth, imageHeight );
}

void TIntegerResampleWindow::FormShow()
{
   TImageWindow* active = ActiveImageWindowOfMainWindow();
   if ( active != nullptr && active->image != nullptr && active->image->IsColor() )
      SelectView( active->mainView );
}

void TIntegerResampleWindow::ResultSize( int32_t& width, int32_t& height ) const
{
   // A zero factor cannot be divided by, so it falls to the multiply branch and yields 0 x 0.
   // Subsampling truncates: 1000 x 600 by 3 gives 333 x 200.
   if ( Subsample_RadioButton->isChecked() && factor != 0 )
   {
      width = imageWidth / factor;
      height = imageHeight / factor;
   }
   else
   {
      // The product is taken in 64 bits and clamped to INT32_MAX, so a large imported factor
      // cannot wrap.
      const int64_t w = int64_t( factor ) * imageWidth, h = int64_t( factor ) * imageHeight;
      width = int32_t( std::min<int64_t>( w, INT32_MAX ) );
      height = int32_t( std::min<int64_t>( h, INT32_MAX ) );
   }
}

void TIntegerResampleWindow::UpdateInfo()
{
   WriteIntegerToEdit( ResamplingFactor_Edit, factor );
   int32_t width, height;
   ResultSize( width, height );
   ShowInfo( width, height );
}

void TIntegerResampleWindow::ResamplingFactor_EditExit()
{
   const int32_t limit = Subsample_RadioButton->isChecked() ? subsamplingLimit : oversamplingLimit;
   try
   {
      // The lower bound is 2. If the read throws, the assignment never happens and factor keeps
      // its previous value.
      factor = int32_t( ReadNumberFromEdit( ResamplingFactor_Edit, 2, limit, false ) );
   }
   catch ( const qor::CatchedException& )
   {
      inputError = true;
   }
   UpdateInfo();
}

void TIntegerResampleWindow::Mode_RadioButtonClick()
{
   if ( !UpdatingControls() )
      UpdateInfo();
}

std::unique_ptr<Process> TIntegerResampleWindow::NewInstance()
{
   // The sign tells IntegerResample the mode; an unchecked Subsample button sends the factor
   // positive.
   return std::make_unique<IntegerResample>( Subsample_RadioButton->isChecked() ? -factor : factor );
}

void TIntegerResampleWindow::ImportInstance( const Process& instance )
{
   const auto* resample = dynamic_cast<const IntegerResample*>( &instance );
   if ( resample == nullptr )
      return;
   SelectView( CurrentView() );
   {
      TMainWindow::ControlUpdateGuard guard;
      const int32_t f = resample->Params().resampleFactor;
      // INT32_MIN has no positive int32 counterpart, so it maps to INT32_MAX instead of
      // overflowing in abs. A value of -4 gives factor 4 with Subsample checked.
      factor = f == INT32_MIN ? INT32_MAX : std::abs( f );
      Subsample_RadioButton->setChecked( f < 0 );
      Oversample_RadioButton->setChecked( f > 0 );
   }
   // UpdateInfo runs after the guard is released so the edit and the size info reflect the
   // imported factor.
   UpdateInfo();
}

TIntegerResampleWindow& IntegerResampleWindow()
{
   // One window per run, rebuilt on demand if Qt has deleted it.
   static QPointer<TIntegerResampleWindow> window;
   if ( window.isNull() )
      window = new TIntegerResampleWindow( MainWindow );
   return *window;
}
