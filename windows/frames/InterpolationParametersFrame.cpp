/*
 * Builds a captioned panel with two combo boxes that edit the frame's algorithm and blockSize
 * fields, and keeps the controls in step with those fields. The constructor fills the algorithm
 * list from InterpolationParameters and the block size list with 5 through 9, then calls
 * UpdateControls so both boxes show the current values. A user choice in either box writes back to
 * its field. The block size controls are enabled only while the bicubic spline algorithm is
 * selected.
 */
#include "windows/frames/InterpolationParametersFrame.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/PlainText.h"
#include "process/InterpolationParameters.h"

TInterpolationParameters_Frame::TInterpolationParameters_Frame( QWidget* owner ) : QFrame( owner )
{
   setObjectName( "InterpolationParameters_Frame" );
   auto* outer = new QVBoxLayout( this );
   outer->setContentsMargins( 0, 0, 0, 0 );
   Interpolation_Panel = new QFrame( this );
   Interpolation_Panel->setObjectName( "Interpolation_Panel" );
   Interpolation_Panel->setFrameShape( QFrame::StyledPanel );
   outer->addWidget( Interpolation_Panel );

   auto* grid = new QGridLayout( Interpolation_Panel );
   InterpolationCaption_Panel = new platform::PlainLabel( "  Interpolation", Interpolation_Panel );
   InterpolationCaption_Panel->setObjectName( "InterpolationCaption_Panel" );
   InterpolationCaption_Panel->setAutoFillBackground( true );
   InterpolationCaption_Panel->setBackgroundRole( QPalette::Dark );
   InterpolationCaption_Panel->setSizePolicy( QSizePolicy::Preferred, QSizePolicy::Fixed ); // one line, always
   grid->addWidget( InterpolationCaption_Panel, 0, 0, 1, 2 );
   Label1 = new platform::PlainLabel( "Algorithm:", Interpolation_Panel );
   Label1->setObjectName( "Label1" );
   InterpolationAlgorithm_ComboBox = new QComboBox( Interpolation_Panel );
   InterpolationAlgorithm_ComboBox->setObjectName( "InterpolationAlgorithm_ComboBox" );
   // One entry per algorithm, in index order, so a combo index is the same number that is stored
   // in algorithm.
   for ( int32_t a = 0; a < InterpolationParameters::NumberOfAlgorithms; ++a )
      InterpolationAlgorithm_ComboBox->addItem( QString::fromStdString( InterpolationParameters::AlgorithmName( a ) ) );
   BlockSize_Label = new platform::PlainLabel( "Block size:", Interpolation_Panel );
   BlockSize_Label->setObjectName( "BlockSize_Label" );
   BlockSize_ComboBox = new QComboBox( Interpolation_Panel );
   BlockSize_ComboBox->setObjectName( "BlockSize_ComboBox" );
   // Entry index is block size minus 5: entry 2 stands for a block size of 7, a mapping that
   // UpdateControls and BlockSize_ComboBoxSelect both rely on.
   for ( int32_t n = 5; n <= 9; ++n )
      BlockSize_ComboBox->addItem( QString::number( n ) );
   grid->addWidget( Label1, 1, 0 );
   grid->addWidget( InterpolationAlgorithm_ComboBox, 1, 1 );
   grid->addWidget( BlockSize_Label, 2, 0 );
   grid->addWidget( BlockSize_ComboBox, 2, 1 );

   // activated fires only on user choices, not on the setCurrentIndex calls in UpdateControls, so
   // refreshing the boxes never re-enters these handlers.
   connect( InterpolationAlgorithm_ComboBox, &QComboBox::activated, this,
            [this] { InterpolationAlgorithm_ComboBoxSelect(); } );
   connect( BlockSize_ComboBox, &QComboBox::activated, this, [this] { BlockSize_ComboBoxSelect(); } );
   UpdateControls();
}

void TInterpolationParameters_Frame::UpdateControls()
{
   InterpolationAlgorithm_ComboBox->setCurrentIndex( algorithm );
   // A block size outside 5 .. 9 (from a stream) shows no entry rather than a wrong one.
   BlockSize_ComboBox->setCurrentIndex( blockSize >= 5 && blockSize <= 9 ? blockSize - 5 : -1 );
   const bool spline = algorithm == InterpolationParameters::BicubicSpline;
   BlockSize_Label->setEnabled( spline );
   BlockSize_ComboBox->setEnabled( spline );
}

void TInterpolationParameters_Frame::InterpolationAlgorithm_ComboBoxSelect()
{
   const int index = InterpolationAlgorithm_ComboBox->currentIndex();
   // An index of -1 (no entry selected) leaves algorithm unchanged.
   if ( index >= 0 && index != algorithm )
      algorithm = index;
   // Refreshing after the change enables or disables the block size controls for the new
   // algorithm.
   UpdateControls();
}

void TInterpolationParameters_Frame::BlockSize_ComboBoxSelect()
{
   const int index = BlockSize_ComboBox->currentIndex();
   // Inverse of the mapping in UpdateControls: entry 4 gives 9.
   if ( index >= 0 )
      blockSize = index + 5;
}
