/*
 * Edits the settings of an SCNR process. The window owns a parameters struct that its controls
 * mirror. Each handler writes one field back, and UpdateControls refills every control under the
 * update guard so that programmatic changes are not taken as user edits. The combo box indexes are
 * stored directly as colorToRemove and cast to ProtectionMethod, so the item order fixes what each
 * value means. The amount controls are enabled only while the protection method is a mask method.
 */
#include "windows/processing/SCNRWindow.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QSlider>
#include <QVBoxLayout>

#include "platform/PlainText.h"
#include "process/ProcessWindowService.h"
#include "support/Utils.h"
#include "windows/main/MainWindow.h"
#include "windows/processing/FilterWindowParts.h"

namespace
{

// Builds a solid 12x12 swatch that marks each color choice in the combo box.
QIcon ColorIcon( Qt::GlobalColor color )
{
   QPixmap pixmap( 12, 12 );
   pixmap.fill( color );
   return QIcon( pixmap );
}

} // namespace

TSCNRWindow::TSCNRWindow( QWidget* owner ) : TProcessingWindow( owner )
{
   setObjectName( "SCNRWindow" );
   setWindowTitle( "SCNR" );

   Color_ComboBox = new QComboBox( this );
   Color_ComboBox->setObjectName( "Color_ComboBox" );
   Color_ComboBox->addItem( ColorIcon( Qt::red ), "Red" );
   Color_ComboBox->addItem( ColorIcon( Qt::green ), "Green" );
   Color_ComboBox->addItem( ColorIcon( Qt::blue ), "Blue" );
   Protection_ComboBox = new QComboBox( this );
   Protection_ComboBox->setObjectName( "Protection_ComboBox" );
   Protection_ComboBox->addItems( { "Maximum Mask", "Additive Mask", "Average Neutral", "Maximum Neutral" } );
   Amount_Label = new platform::PlainLabel( "Amount:", this );
   Amount_Label->setObjectName( "Amount_Label" );
   // MakeAmountControls creates the amount edit and slider and returns them through the two
   // reference arguments.
   MakeAmountControls( this, Amount_Edit, Amount_TrackBar );

   auto* grid = new QGridLayout;
   grid->addWidget( new platform::PlainLabel( "Color to remove:", this ), 0, 0 );
   grid->addWidget( Color_ComboBox, 0, 1, 1, 2 );
   grid->addWidget( new platform::PlainLabel( "Protection method:", this ), 1, 0 );
   grid->addWidget( Protection_ComboBox, 1, 1, 1, 2 );
   grid->addWidget( Amount_Label, 2, 0 );
   grid->addWidget( Amount_Edit, 2, 1 );
   grid->addWidget( Amount_TrackBar, 2, 2 );
   auto* layout = new QVBoxLayout( this );
   layout->addLayout( grid );
   layout->addLayout( MakeStandardButtons( this ) );

   // QComboBox::activated fires only when the user picks an item, not when setCurrentIndex is
   // called, so refilling the boxes does not reach these handlers.
   connect( Color_ComboBox, &QComboBox::activated, this, [this] { Color_ComboBoxSelect(); } );
   connect( Protection_ComboBox, &QComboBox::activated, this, [this] { Protection_ComboBoxSelect(); } );
   // valueChanged also fires when ShowAmount moves the slider, which is why Amount_TrackBarChange
   // checks UpdatingControls.
   connect( Amount_TrackBar, &QSlider::valueChanged, this, [this] { Amount_TrackBarChange(); } );
   SetEditExitHandler( Amount_Edit, [this] { Amount_EditExit(); } );
   UpdateControls();
}

std::unique_ptr<Process> TSCNRWindow::NewInstance()
{
   return std::make_unique<SCNR>( parameters );
}

void TSCNRWindow::ImportInstance( const Process& instance )
{
   if ( const auto* scnr = dynamic_cast<const SCNR*>( &instance ) )
   {
      parameters.Assign( *scnr->parameters );
      UpdateControls();
   }
}

void TSCNRWindow::UpdateControls()
{
   TMainWindow::ControlUpdateGuard guard;
   // The index is the stored value itself: 0 red, 1 green, 2 blue, in the order the items were
   // added.
   Color_ComboBox->setCurrentIndex( parameters.colorToRemove );
   Protection_ComboBox->setCurrentIndex( parameters.protectionMethod );
   ShowAmount( Amount_Edit, Amount_TrackBar, parameters.amount );
   // IsMaskMethod decides whether amount has any effect; for the other methods the amount stays
   // stored but cannot be edited.
   const bool mask = parameters.IsMaskMethod();
   Amount_Label->setEnabled( mask );
   Amount_Edit->setEnabled( mask );
   Amount_TrackBar->setEnabled( mask );
}

void TSCNRWindow::Color_ComboBoxSelect()
{
   if ( !UpdatingControls() )
      parameters.colorToRemove = Color_ComboBox->currentIndex();
}

void TSCNRWindow::Protection_ComboBoxSelect()
{
   if ( UpdatingControls() )
      return;
   parameters.protectionMethod = SCNR::ProtectionMethod( Protection_ComboBox->currentIndex() );
   // Refreshing everything after a method change enables or disables the amount controls.
   UpdateControls();
}

void TSCNRWindow::Amount_EditExit()
{
   // CommitAmountEdit reports a rejected entry by returning false; the window then records an
   // input error.
   if ( !CommitAmountEdit( Amount_Edit, Amount_TrackBar, parameters.amount ) )
      inputError = true;
}

void TSCNRWindow::Amount_TrackBarChange()
{
   if ( !UpdatingControls() )
      TakeAmountFromTrackBar( Amount_Edit, Amount_TrackBar, parameters.amount );
}

// Creates the window on first use with MainWindow as its parent, and again if the earlier one has
// been destroyed.
TSCNRWindow& SCNRWindow()
{
   static QPointer<TSCNRWindow> window;
   if ( window.isNull() )
      window = new TSCNRWindow( MainWindow );
   return *window;
}
