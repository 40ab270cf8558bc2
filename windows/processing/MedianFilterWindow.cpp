/*
 * Adds a two-way hybrid option to the shared box filter window and produces MedianFilter processes
 * from the window's own parameters. Hybrid mode and the circular kernel are kept mutually
 * exclusive: turning either on clears the other, both in the parameters and in the check box.
 * UpdateControls also drops hybrid when imported parameters arrive with a circular kernel. The
 * hybrid check box is enabled only for box sizes above 3.
 */
#include "windows/processing/MedianFilterWindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QPointer>

#include "support/Utils.h"
#include "process/ProcessWindowService.h"
#include "windows/main/MainWindow.h"

TMedianFilterWindow::TMedianFilterWindow( QWidget* owner ) : TBoxFilterWindow( owner )
{
   setObjectName( "MedianFilterWindow" );
   setWindowTitle( "  Median Filter" );
   HybridFilter_CheckBox = new QCheckBox( "Two-Way Hybrid Filter", this );
   HybridFilter_CheckBox->setObjectName( "HybridFilter_CheckBox" );
   Options_Layout->addWidget( HybridFilter_CheckBox, 0, 1 );
   connect( HybridFilter_CheckBox, &QCheckBox::clicked, this, [this] { HybridFilter_CheckBoxClick(); } );

   Bind( parameters );
   UpdateControls();
}

std::unique_ptr<Process> TMedianFilterWindow::NewInstance()
{
   return std::make_unique<MedianFilter>( parameters );
}

void TMedianFilterWindow::ImportInstance( const Process& instance )
{
   if ( const auto* filter = dynamic_cast<const MedianFilter*>( &instance ) )
   {
      // The imported parameters are copied into the window's own set, and the controls are
      // refreshed from it.
      parameters.Assign( *filter->parameters );
      UpdateControls();
   }
}

void TMedianFilterWindow::UpdateControls()
{
   TMainWindow::ControlUpdateGuard guard;
   // If an imported set has both flags, the circular kernel wins.
   if ( parameters.circularKernel )
      parameters.hybridFilter = false;
   UpdateCommonControls();
   HybridFilter_CheckBox->setChecked( parameters.hybridFilter );
   HybridFilter_CheckBox->setEnabled( parameters.boxSize > 3 );
}

void TMedianFilterWindow::BoxSize_ComboBoxChange()
{
   // The enable test below reads boxSize after the base handler has run.
   TBoxFilterWindow::BoxSize_ComboBoxChange();
   // The check mark and the parameter stay: a 3 x 3 run is a plain median whatever the flag says.
   HybridFilter_CheckBox->setEnabled( parameters.boxSize > 3 );
}

void TMedianFilterWindow::CircularKernel_CheckBoxClick()
{
   // Programmatic changes during UpdateControls must not rewrite parameters.
   if ( UpdatingControls() )
      return;
   TBoxFilterWindow::CircularKernel_CheckBoxClick();
   // The circular kernel only clears hybrid when it is turned on; turning it off leaves hybrid
   // unchanged.
   if ( parameters.circularKernel )
   {
      parameters.hybridFilter = false;
      HybridFilter_CheckBox->setChecked( false );
   }
}

void TMedianFilterWindow::HybridFilter_CheckBoxClick()
{
   if ( UpdatingControls() )
      return;
   parameters.hybridFilter = HybridFilter_CheckBox->isChecked();
   if ( parameters.hybridFilter )
   {
      // Turning hybrid on also clears the circular kernel in both the parameters and the check
      // box.
      parameters.circularKernel = false;
      CircularKernel_CheckBox->setChecked( false );
   }
}

TMedianFilterWindow& MedianFilterWindow()
{
   static QPointer<TMedianFilterWindow> window;
   if ( window.isNull() )
      window = new TMedianFilterWindow( MainWindow );
   return *window;
}
