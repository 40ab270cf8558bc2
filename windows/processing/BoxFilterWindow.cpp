/*
 * Builds the box filter dialog: combo boxes for an odd box size from 3 to 25 and for 1 to 10
 * iterations, an amount edit paired with a slider, and two options, all written straight into the
 * window's fields record. UpdateCommonControls copies that record into the controls. Each change
 * handler copies one control back and skips signals raised while controls are being updated.
 */
#include "windows/processing/BoxFilterWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/PlainText.h"
#include "windows/main/MainWindow.h"
#include "windows/processing/FilterWindowParts.h"

namespace
{

// Sets the object name and returns the control, so creation and naming fit in one expression.
template <class T> T* Named( T* control, const char* name )
{
   control->setObjectName( name );
   return control;
}

} // namespace

TBoxFilterWindow::TBoxFilterWindow( QWidget* owner ) : TProcessingWindow( owner )
{
   BoxSize_ComboBox = Named( new QComboBox( this ), "BoxSize_ComboBox" );
   // Item i holds size 2i + 3, giving twelve items: 3, 5, ..., 25.
   for ( int n = 3; n <= 25; n += 2 )
      BoxSize_ComboBox->addItem( QString( " %1 " ).arg( n ) );
   Iterations_ComboBox = Named( new QComboBox( this ), "Iterations_ComboBox" );
   for ( int n = 1; n <= 10; ++n )
      Iterations_ComboBox->addItem( QString( " %1 " ).arg( n ) );
   // The shared helper creates the amount edit and its slider and sets both pointers.
   MakeAmountControls( this, Amount_Edit, Amount_TrackBar );
   CircularKernel_CheckBox = Named( new QCheckBox( "Circular Kernel", this ), "CircularKernel_CheckBox" );
   UseLuminance_CheckBox = Named( new QCheckBox( "Use Luminance", this ), "UseLuminance_CheckBox" );

   auto* grid = new QGridLayout;
   grid->addWidget( new platform::PlainLabel( "Box size:", this ), 0, 0 );
   grid->addWidget( BoxSize_ComboBox, 0, 1 );
   grid->addWidget( new platform::PlainLabel( "Iterations:", this ), 1, 0 );
   grid->addWidget( Iterations_ComboBox, 1, 1 );
   grid->addWidget( new platform::PlainLabel( "Amount:", this ), 2, 0 );
   grid->addWidget( Amount_Edit, 2, 1 );
   grid->addWidget( Amount_TrackBar, 2, 2 );
   Options_Layout = new QGridLayout;
   Options_Layout->addWidget( CircularKernel_CheckBox, 0, 0 );
   Options_Layout->addWidget( UseLuminance_CheckBox, 1, 0 );

   QHBoxLayout* buttons = MakeStandardButtons( this );

   auto* layout = new QVBoxLayout( this );
   layout->addLayout( grid );
   layout->addLayout( Options_Layout );
   layout->addLayout( buttons );

   connect( BoxSize_ComboBox, &QComboBox::currentIndexChanged, this, [this] { BoxSize_ComboBoxChange(); } );
   connect( Iterations_ComboBox, &QComboBox::currentIndexChanged, this, [this] { Iterations_ComboBoxChange(); } );
   connect( CircularKernel_CheckBox, &QCheckBox::clicked, this, [this] { CircularKernel_CheckBoxClick(); } );
   connect( UseLuminance_CheckBox, &QCheckBox::clicked, this, [this] { UseLuminance_CheckBoxClick(); } );
   connect( Amount_TrackBar, &QSlider::valueChanged, this, [this] { Amount_TrackBarChange(); } );
   SetEditExitHandler( Amount_Edit, [this] { Amount_EditExit(); } );
}

void TBoxFilterWindow::UpdateCommonControls()
{
   // This inverts the mapping in BoxSize_ComboBoxChange: size 7 gives index 7 / 2 − 1 = 2.
   BoxSize_ComboBox->setCurrentIndex( fields->boxSize / 2 - 1 );
   Iterations_ComboBox->setCurrentIndex( fields->numberOfIterations - 1 );
   ShowAmount( Amount_Edit, Amount_TrackBar, fields->amount );
   CircularKernel_CheckBox->setChecked( fields->circularKernel );
   UseLuminance_CheckBox->setChecked( fields->useLuminance );
}

void TBoxFilterWindow::BoxSize_ComboBoxChange()
{
   // Index −1, meaning no item, is ignored.
   if ( UpdatingControls() || BoxSize_ComboBox->currentIndex() < 0 )
      return;
   // Index 2 gives 2·2 + 3 = 7.
   fields->boxSize = 2 * BoxSize_ComboBox->currentIndex() + 3;
}

void TBoxFilterWindow::Iterations_ComboBoxChange()
{
   if ( UpdatingControls() || Iterations_ComboBox->currentIndex() < 0 )
      return;
   // Index 0 means one iteration.
   fields->numberOfIterations = Iterations_ComboBox->currentIndex() + 1;
}

void TBoxFilterWindow::CircularKernel_CheckBoxClick()
{
   if ( UpdatingControls() )
      return;
   fields->circularKernel = CircularKernel_CheckBox->isChecked();
}

void TBoxFilterWindow::UseLuminance_CheckBoxClick()
{
   if ( UpdatingControls() )
      return;
   fields->useLuminance = UseLuminance_CheckBox->isChecked();
}

void TBoxFilterWindow::Amount_EditExit()
{
   // A failed commit raises inputError.
   if ( !CommitAmountEdit( Amount_Edit, Amount_TrackBar, fields->amount ) )
      inputError = true;
}

void TBoxFilterWindow::Amount_TrackBarChange()
{
   // Slider changes made while controls are being updated are not copied back.
   if ( !UpdatingControls() )
      TakeAmountFromTrackBar( Amount_Edit, Amount_TrackBar, fields->amount );
}
