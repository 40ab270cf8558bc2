/*
 * A dialog that edits one set of RGB working space parameters: luminance coefficients Y,
 * chromaticity coordinates x and y, gamma, the sRGB flag and a mode that either applies these
 * values or applies the global working space. Values enter `parameters` from a selected view's
 * image window, from `GlobalRGBWorkingSpace` or from a default `qor::RGBColorSystem`. Edits and
 * track bars write single fields back into `parameters`, and `UpdateControls` rewrites every
 * widget from it under an update guard. `NewInstance` copies `parameters` into an
 * `RGBSpaceParameters` process. `ImportInstance` sets `instanceImported`, so the following show
 * keeps the imported values instead of reloading them from the active view.
 */
#include "windows/processing/RGBSpaceParametersWindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <cmath>

#include "classlib/Exception.h"
#include "classlib/RGBColorSystem.h"
#include "platform/PlainText.h"
#include "platform/Prompter.h"
#include "support/Utils.h"
#include "windows/frames/ViewsListFrame.h"
#include "windows/main/MainWindow.h"
#include "windows/processing/ColorSpaceControls.h"

namespace
{

// Lower bound for each Y and chromaticity value, which keeps them above zero; a track bar moved to
// its left end is lifted to this value.
constexpr float minimumValue = 0.000001f;
constexpr const char* const singularText = "Singular matrix found in RGBSpaceParameters";

// True while the main window is writing controls from code; handlers return early so those writes
// do not feed back into `parameters`. It is false when `MainWindow` is null.
bool UpdatingControls()
{
   return MainWindow != nullptr && MainWindow->UpdatingControls();
}

QLineEdit* MakeEdit( QWidget* parent, const QString& name )
{
   auto* edit = new QLineEdit( parent );
   edit->setObjectName( name );
   return edit;
}

// The slider works in integer steps, and callers map its range onto real values through
// SetTrackBarValue and GetTrackBarValue.
QSlider* MakeTrackBar( QWidget* parent, const QString& name, int minimum, int maximum, int ticks )
{
   auto* slider = new QSlider( Qt::Horizontal, parent );
   slider->setObjectName( name );
   slider->setRange( minimum, maximum );
   slider->setPageStep( 5 );
   slider->setTickInterval( ticks );
   slider->setTickPosition( QSlider::TicksBelow );
   slider->setFocusPolicy( Qt::ClickFocus );
   return slider;
}

// Example: 0.2125 at 6 decimals scales to 212500, rounds to 212500 and divides back to 0.2125.
// Rounding follows the current floating point rounding mode.
float Rounded( long double value, int decimals )
{
   const long double scale = std::pow( 10.0L, decimals );
   return float( std::nearbyint( value * scale ) / scale );
}

} // namespace

// Grid rows: 0 to 3 luminance, 4 to 8 chromaticity, 9 and 10 gamma, 11 to 13 check boxes and
// buttons, 14 the Apply row, 15 the views list. `editableControls` collects every widget disabled
// in global mode, and `gammaControls` also go disabled while sRGB is on.
TRGBSpaceParametersWindow::TRGBSpaceParametersWindow( QWidget* owner ) : TProcessingWindow( owner )
{
   setObjectName( "RGBSpaceParametersWindow" );
   setWindowTitle( "RGB Working Space Parameters" );
   auto* layout = new QGridLayout( this );
   ViewsList = new TViewsListFrame( this );
   ViewsList->setObjectName( "ViewsList" );
   ViewsList->includePreviews = false;
   connect( ViewsList, &TViewsListFrame::ViewSelected, this, [this]( TImageWindow::View* view ) { SelectView( view ); } );
   layout->addWidget( ViewsList, 15, 0, 1, 3 );

   static const char* const colours[] = { "Red", "Green", "Blue" };
   layout->addWidget( MakeCaptionPanel( this, "Luminance_Panel", "  Luminance Coefficients (D50)" ), 0, 0, 1, 3 );
   for ( int i = 0; i < 3; ++i )
   {
      auto* label = new platform::PlainLabel( colours[i], this );
      Y_Edit[i] = MakeEdit( this, QString( colours[i] ) + "_Edit" );
      // Range 0..200 stands for Y from 0 to 1, as the 0 and 1 bounds given to SetTrackBarValue
      // show.
      Y_TrackBar[i] = MakeTrackBar( this, QString( colours[i] ) + "_TrackBar", 0, 200, 10 );
      SetEditExitHandler( Y_Edit[i], [this, i] { Y_EditExit( i ); } );
      connect( Y_TrackBar[i], &QSlider::valueChanged, this, [this, i] { Y_TrackBarChange( i ); } );
      layout->addWidget( label, 1 + i, 0 );
      layout->addWidget( Y_Edit[i], 1 + i, 1 );
      layout->addWidget( Y_TrackBar[i], 1 + i, 2 );
      editableControls.insert( editableControls.end(), { label, Y_Edit[i], Y_TrackBar[i] } );
   }

   layout->addWidget( MakeCaptionPanel( this, "Chromaticity_Panel", "  Chromaticity Coordinates (D50)" ), 4, 0, 1, 3 );
   auto* xLabel = new platform::PlainLabel( "x", this );
   auto* yLabel = new platform::PlainLabel( "y", this );
   layout->addWidget( xLabel, 5, 1 );
   layout->addWidget( yLabel, 5, 2 );
   editableControls.insert( editableControls.end(), { xLabel, yLabel } );
   for ( int i = 0; i < 3; ++i )
   {
      auto* label = new platform::PlainLabel( colours[i], this );
      x_Edit[i] = MakeEdit( this, QString( "x%1_Edit" ).arg( i ) );
      y_Edit[i] = MakeEdit( this, QString( "y%1_Edit" ).arg( i ) );
      SetEditExitHandler( x_Edit[i], [this, i] { x_EditExit( i ); } );
      // The y coordinate edits go to aY_EditExit.
      SetEditExitHandler( y_Edit[i], [this, i] { aY_EditExit( i ); } );
      layout->addWidget( label, 6 + i, 0 );
      layout->addWidget( x_Edit[i], 6 + i, 1 );
      layout->addWidget( y_Edit[i], 6 + i, 2 );
      editableControls.insert( editableControls.end(), { label, x_Edit[i], y_Edit[i] } );
   }

   layout->addWidget( MakeCaptionPanel( this, "Gamma_Panel", "  Gamma" ), 9, 0, 1, 3 );
   auto* gammaLabel = new platform::PlainLabel( "Gamma", this );
   Gamma_Edit = MakeEdit( this, "Gamma_Edit" );
   // Range 10..100 stands for gamma from 1 to 10.
   Gamma_TrackBar = MakeTrackBar( this, "Gamma_TrackBar", 10, 100, 5 );
   SetEditExitHandler( Gamma_Edit, [this] { Gamma_EditExit(); } );
   connect( Gamma_TrackBar, &QSlider::valueChanged, this, [this] { Gamma_TrackBarChange(); } );
   layout->addWidget( gammaLabel, 10, 0 );
   layout->addWidget( Gamma_Edit, 10, 1 );
   layout->addWidget( Gamma_TrackBar, 10, 2 );
   gammaControls = { gammaLabel, Gamma_Edit, Gamma_TrackBar };

   sRGBGamma_CheckBox = new QCheckBox( "Use sRGB Gamma Function", this );
   sRGBGamma_CheckBox->setObjectName( "sRGBGamma_CheckBox" );
   connect( sRGBGamma_CheckBox, &QCheckBox::clicked, this, [this] { sRGBGamma_CheckBoxClick(); } );
   ApplyGlobal_CheckBox = new QCheckBox( "Apply Global RGBWS", this );
   ApplyGlobal_CheckBox->setObjectName( "ApplyGlobal_CheckBox" );
   connect( ApplyGlobal_CheckBox, &QCheckBox::clicked, this, [this] { ApplyGlobal_CheckBoxClick(); } );
   LoadGlobal_Button = new QPushButton( "Load Global RGBWS", this );
   LoadGlobal_Button->setObjectName( "LoadGlobal_Button" );
   connect( LoadGlobal_Button, &QPushButton::clicked, this, [this] { LoadGlobal_ButtonClick(); } );
   LoadDefault_Button = new QPushButton( "Load Default RGBWS", this );
   LoadDefault_Button->setObjectName( "LoadDefault_Button" );
   connect( LoadDefault_Button, &QPushButton::clicked, this, [this] { LoadDefault_ButtonClick(); } );
   // `ApplyGlobal_CheckBox` is left out, so it stays enabled in global mode and the user can
   // switch back.
   editableControls.insert( editableControls.end(),
                            { sRGBGamma_CheckBox, LoadGlobal_Button, LoadDefault_Button, ViewsList } );
   layout->addWidget( sRGBGamma_CheckBox, 11, 0, 1, 3 );
   layout->addWidget( ApplyGlobal_CheckBox, 12, 0, 1, 3 );
   layout->addWidget( LoadGlobal_Button, 13, 1 );
   layout->addWidget( LoadDefault_Button, 13, 2 );

   ButtonRow buttons = MakeButtonRow( this, { "Apply_SpeedButton", "SelectImages_SpeedButton" } );
   Apply_SpeedButton = buttons.buttons[0];
   Apply_SpeedButton->setText( "Apply" );
   SelectImages_SpeedButton = buttons.buttons[1];
   layout->addWidget( buttons.row, 14, 2, Qt::AlignRight );

   // The list is filled first; a null view then shows whatever `parameters` holds after
   // construction.
   ViewsList->Rebuild();
   SelectView( nullptr );
}

// The view is recorded both here and in the list. A non-null view replaces `parameters` with its
// image window's working space and forces ApplyThis; a null view keeps `parameters` and only
// refreshes the controls.
void TRGBSpaceParametersWindow::SelectView( TImageWindow::View* view )
{
   currentView = view;
   ViewsList->currentView = view;
   ViewsList->SelectCurrentView();
   if ( view != nullptr )
   {
      parameters.LoadFrom( view->Window()->rgbWorkingSpace );
      parameters.mode = RGBSpaceParameters::ApplyThis;
   }
   UpdateControls();
}

std::unique_ptr<Process> TRGBSpaceParametersWindow::NewInstance()
{
   std::unique_ptr<Process> instance = NewProbeInstance();
   if ( instance == nullptr )
      platform::ShowMessage( platform::Icon::Warning, "RGBSpaceParameters", singularText );
   return instance;
}

std::unique_ptr<Process> TRGBSpaceParametersWindow::NewProbeInstance()
{
   // In global mode the edited values are not checked, since that mode applies the global working
   // space; otherwise values rejected by IsValid give no instance.
   if ( parameters.mode != RGBSpaceParameters::ApplyGlobal && !parameters.IsValid() )
      return nullptr;
   auto instance = std::make_unique<RGBSpaceParameters>();
   instance->Values() = parameters;
   return instance;
}

void TRGBSpaceParametersWindow::ImportInstance( const Process& instance )
{
   const auto* process = dynamic_cast<const RGBSpaceParameters*>( &instance );
   if ( process == nullptr )
      return;
   // A global instance carries no values of its own, so the mode is set first and the values are
   // then reloaded from the global working space.
   if ( process->Values().mode == RGBSpaceParameters::ApplyGlobal )
   {
      parameters.mode = RGBSpaceParameters::ApplyGlobal;
      LoadGlobal_ButtonClick();
   }
   else
   {
      parameters = process->Values();
      SelectView( nullptr );
   }
   // Consumed by FormShow on the next show.
   instanceImported = true;
}

void TRGBSpaceParametersWindow::UpdateControls()
{
   // The guard makes UpdatingControls true so the click handlers ignore these writes, and each
   // QSignalBlocker also stops valueChanged from reaching the track bar handlers.
   TMainWindow::ControlUpdateGuard guard;
   for ( int i = 0; i < 3; ++i )
   {
      WriteRealToEdit( Y_Edit[i], parameters.Y[i], 6 );
      const QSignalBlocker blocker( Y_TrackBar[i] );
      SetTrackBarValue( Y_TrackBar[i], parameters.Y[i], 0, 1 );
      WriteRealToEdit( x_Edit[i], parameters.x[i], 6 );
      WriteRealToEdit( y_Edit[i], parameters.y[i], 6 );
   }
   WriteRealToEdit( Gamma_Edit, parameters.gamma, 2 );
   {
      const QSignalBlocker blocker( Gamma_TrackBar );
      SetTrackBarValue( Gamma_TrackBar, parameters.gamma, 1, 10 );
   }
   sRGBGamma_CheckBox->setChecked( parameters.sRGB );
   const bool global = parameters.mode == RGBSpaceParameters::ApplyGlobal;
   ApplyGlobal_CheckBox->setChecked( global );
   // Global mode disables everything except the Apply Global box; gamma stays disabled while sRGB
   // is on.
   for ( QWidget* control : editableControls )
      control->setEnabled( !global );
   for ( QWidget* control : gammaControls )
      control->setEnabled( !global && !parameters.sRGB );
}

void TRGBSpaceParametersWindow::FormShow()
{
   // A show right after an import keeps the imported values once, then clears the flag.
   if ( instanceImported )
   {
      instanceImported = false;
      return;
   }
   // Without an active image window the global working space is shown.
   TImageWindow* active = MainWindow != nullptr ? MainWindow->ActiveImageWindow() : nullptr;
   if ( active != nullptr )
      SelectView( active->mainView );
   else
      LoadGlobal_ButtonClick();
}

void TRGBSpaceParametersWindow::showEvent( QShowEvent* event )
{
   TProcessingWindow::showEvent( event );
   FormShow();
}

void TRGBSpaceParametersWindow::ViewCreated( TImageWindow::View& )
{
   ViewsList->Rebuild();
}

void TRGBSpaceParametersWindow::ViewRenamed( TImageWindow::View& )
{
   ViewsList->Rebuild();
}

void TRGBSpaceParametersWindow::ViewUpdated( TImageWindow::View& view )
{
   // An update to the current view reloads its working space, discarding unapplied edits.
   if ( &view == currentView )
      SelectView( &view );
}

void TRGBSpaceParametersWindow::ViewDeleted( TImageWindow::View& view )
{
   ViewsList->RemoveView( &view );
   if ( &view == currentView )
      SelectView( nullptr );
}

// A failed read leaves `value` unchanged and sets `inputError`. The edit is always rewritten from
// `value`, so rejected text reverts to the previous number and accepted text is reformatted to
// `decimals`.
void TRGBSpaceParametersWindow::ReadReal( QLineEdit* edit, float& value, double minimum, double maximum,
                                          int decimals )
{
   try
   {
      value = float( ReadNumberFromEdit( edit, minimum, maximum, true ) );
   }
   catch ( const qor::CatchedException& )
   {
      inputError = true;
   }
   WriteRealToEdit( edit, value, decimals );
}

void TRGBSpaceParametersWindow::Y_EditExit( int i )
{
   const float before = parameters.Y[i];
   ReadReal( Y_Edit[i], parameters.Y[i], minimumValue, 1, 6 );
   // The slider moves only when the value changed; the guard and blocker stop Y_TrackBarChange
   // from overwriting the typed value with the slider's coarser one.
   if ( parameters.Y[i] != before )
   {
      TMainWindow::ControlUpdateGuard guard;
      const QSignalBlocker blocker( Y_TrackBar[i] );
      SetTrackBarValue( Y_TrackBar[i], parameters.Y[i], 0, 1 );
   }
}

void TRGBSpaceParametersWindow::Y_TrackBarChange( int i )
{
   if ( UpdatingControls() )
      return;
   // The slider value is rounded to the edit's 6 decimals, so comparing it with the stored value
   // does not fail on float noise.
   const float value = std::max( Rounded( GetTrackBarValue( Y_TrackBar[i], 0, 1 ), 6 ), minimumValue );
   if ( value != parameters.Y[i] )
   {
      parameters.Y[i] = value;
      WriteRealToEdit( Y_Edit[i], value, 6 );
   }
}

void TRGBSpaceParametersWindow::x_EditExit( int i )
{
   // Chromaticity values have no track bar, so only the edit is read.
   ReadReal( x_Edit[i], parameters.x[i], minimumValue, 1, 6 );
}

void TRGBSpaceParametersWindow::aY_EditExit( int i )
{
   ReadReal( y_Edit[i], parameters.y[i], minimumValue, 1, 6 );
}

void TRGBSpaceParametersWindow::Gamma_EditExit()
{
   const float before = parameters.gamma;
   ReadReal( Gamma_Edit, parameters.gamma, 1, 10, 2 );
   if ( parameters.gamma != before )
   {
      TMainWindow::ControlUpdateGuard guard;
      const QSignalBlocker blocker( Gamma_TrackBar );
      SetTrackBarValue( Gamma_TrackBar, parameters.gamma, 1, 10 );
   }
}

void TRGBSpaceParametersWindow::Gamma_TrackBarChange()
{
   if ( UpdatingControls() )
      return;
   // Rounded to the 2 decimals the gamma edit shows.
   const float value = Rounded( GetTrackBarValue( Gamma_TrackBar, 1, 10 ), 2 );
   if ( value != parameters.gamma )
   {
      parameters.gamma = value;
      WriteRealToEdit( Gamma_Edit, value, 2 );
   }
}

void TRGBSpaceParametersWindow::sRGBGamma_CheckBoxClick()
{
   if ( UpdatingControls() )
      return;
   parameters.sRGB = sRGBGamma_CheckBox->isChecked();
   // Turning sRGB on sets gamma to the default system's gamma; UpdateControls then shows it with
   // the gamma controls disabled.
   if ( parameters.sRGB )
      parameters.gamma = qor::RGBColorSystem().Gamma();
   UpdateControls();
}

void TRGBSpaceParametersWindow::LoadGlobal_ButtonClick()
{
   parameters.LoadFrom( GlobalRGBWorkingSpace );
   // Loading any stored working space detaches the window from the current view.
   SelectView( nullptr );
}

void TRGBSpaceParametersWindow::LoadDefault_ButtonClick()
{
   parameters.LoadFrom( qor::RGBColorSystem() );
   SelectView( nullptr );
}

void TRGBSpaceParametersWindow::ApplyGlobal_CheckBoxClick()
{
   if ( UpdatingControls() )
      return;
   // Entering global mode reloads the global values; leaving it keeps the current values and only
   // re-enables the controls.
   parameters.mode = ApplyGlobal_CheckBox->isChecked() ? RGBSpaceParameters::ApplyGlobal : RGBSpaceParameters::ApplyThis;
   if ( parameters.mode == RGBSpaceParameters::ApplyGlobal )
      LoadGlobal_ButtonClick();
   else
      UpdateControls();
}

TRGBSpaceParametersWindow& RGBSpaceParametersWindow()
{
   // The QPointer becomes null once the window is destroyed, so the next call creates a new one.
   static QPointer<TRGBSpaceParametersWindow> window;
   if ( window == nullptr )
      window = new TRGBSpaceParametersWindow;
   return *window;
}
