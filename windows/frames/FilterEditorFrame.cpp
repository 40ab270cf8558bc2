/*
 * An editor for a square kernel whose size changes in steps of two, shown as a grid of line edits
 * in a scroll area, together with a combo box of the named filters in module. The kernel being
 * edited lives in filter. Cell k of cells is filter.coefficients[k] in row-major order. currentRow
 * and currentColumn are offsets from the centre cell. Leaving a cell reads and rounds its number,
 * buttons fill, normalize or mirror the kernel, and after each change the selected combo item is
 * marked when the kernel no longer equals its filter. Reset sets the ranges, builds the grid and
 * fills the names, and the other calls rely on it having run.
 */
#include "windows/frames/FilterEditorFrame.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

#include "classlib/Exception.h"
#include "classlib/Math.h"
#include "platform/DialogRunner.h"
#include "platform/PlainText.h"
#include "platform/Prompter.h"
#include "support/Utils.h"
#include "windows/dialogs/FilterManagerDialog.h"
#include "windows/main/Application.h"
#include "windows/main/MainWindow.h"
#include "windows/processing/ProcessingInterface.h"

namespace
{

const char* const NewFilterItem = "<* New Filter *>";
const char* const ModifiedMark = "<* Modified *> ";

// Handlers test this to ignore signals raised while the main window refills controls itself.
bool Updating()
{
   return MainWindow != nullptr && MainWindow->UpdatingControls();
}

QPushButton* MakeButton( QWidget* parent, const char* name, const char* caption, const char* hint = nullptr )
{
   auto* button = new QPushButton( caption, parent );
   button->setObjectName( name );
   if ( hint != nullptr )
      button->setToolTip( hint );
   // Without auto-default, Return pressed in a cell does not click a button of this frame.
   button->setAutoDefault( false );
   return button;
}

QLabel* MakePanel( QWidget* parent, const char* name, const char* hint )
{
   auto* panel = new platform::PlainLabel( parent );
   panel->setObjectName( name );
   panel->setToolTip( hint );
   panel->setFrameShape( QFrame::Panel );
   panel->setFrameShadow( QFrame::Sunken );
   panel->setAlignment( Qt::AlignCenter );
   panel->setMinimumWidth( 56 );
   return panel;
}

} // namespace

TFilterEditorFrame::TFilterEditorFrame( QWidget* owner ) : QFrame( owner )
{
   setObjectName( "FilterEditorFrame" );
   FilterNames_ComboBox = new QComboBox( this );
   FilterNames_ComboBox->setObjectName( "FilterNames_ComboBox" );
   FilterNames_ComboBox->setMaxVisibleItems( 20 );
   Filter_ScrollBox = new QScrollArea( this );
   Filter_ScrollBox->setObjectName( "Filter_ScrollBox" );
   Filter_ScrollBox->setWidgetResizable( false );
   Filter_ScrollBox->setMinimumSize( 300, 160 );
   FilterSize_Panel = MakePanel( this, "FilterSize_Panel", "Kernel Size" );
   FilterSize_UpDown = new QSpinBox( this );
   FilterSize_UpDown->setObjectName( "FilterSize_UpDown" );
   // The spin box is only 20 pixels wide and takes no focus, so it acts as a pair of arrows beside
   // FilterSize_Panel.
   FilterSize_UpDown->setSingleStep( 2 );
   FilterSize_UpDown->setFixedWidth( 20 );
   FilterSize_UpDown->setFocusPolicy( Qt::NoFocus );
   Position_Panel = MakePanel( this, "Position_Panel", "Current Coordinates (x : y)" );
   FilterWeight_Panel = MakePanel( this, "FilterWeight_Panel", "Filter Weight" );
   AllZero_Button = MakeButton( this, "AllZero_Button", "0", "All Elements = 0" );
   AllOnes_Button = MakeButton( this, "AllOnes_Button", "1", "All Elements = 1" );
   AllMinusOne_Button = MakeButton( this, "AllMinusOne_Button", "-1", "All Elements = -1" );
   Symmetric_Button = MakeButton( this, "Symmetric_Button", "Symmetric" );
   Normalize_Button = MakeButton( this, "Normalize_Button", "Normalize" );
   Manage_Button = MakeButton( this, "Manage_Button", "Manage" );
   // The button stays disabled until a cell gets focus, because mirroring needs a current cell.
   // CellEnter enables it.
   Symmetric_Button->setEnabled( false );
   for ( QPushButton* b : { AllZero_Button, AllOnes_Button, AllMinusOne_Button } )
      b->setFixedWidth( 28 );

   auto* panels = new QHBoxLayout;
   panels->addWidget( FilterSize_Panel );
   panels->addWidget( FilterSize_UpDown );
   panels->addWidget( Position_Panel );
   panels->addWidget( FilterWeight_Panel );
   panels->addStretch();
   auto* buttons = new QHBoxLayout;
   for ( QPushButton* b :
         { AllZero_Button, AllOnes_Button, AllMinusOne_Button, Symmetric_Button, Normalize_Button, Manage_Button } )
      buttons->addWidget( b );
   buttons->addStretch();
   auto* layout = new QVBoxLayout( this );
   layout->setContentsMargins( 0, 0, 0, 0 );
   layout->addWidget( FilterNames_ComboBox );
   layout->addWidget( Filter_ScrollBox, 1 );
   layout->addLayout( panels );
   layout->addLayout( buttons );

   // activated fires only on a user choice, not on setCurrentIndex.
   connect( FilterNames_ComboBox, &QComboBox::activated, this, [this] { FilterNames_ComboBoxSelect(); } );
   connect( FilterSize_UpDown, &QSpinBox::valueChanged, this,
            [this]( int value )
            {
               // The direction comes from comparing the new value with filter.size, and the new
               // size is recomputed from filter.size. For example, with size 5, an up click gives
               // value 7, which is greater than 5, so FilterSize_UpDownClick( true ) asks for 7.
               if ( !Updating() )
                  FilterSize_UpDownClick( value > filter.size );
            } );
   connect( AllZero_Button, &QPushButton::clicked, this, [this] { AllZero_ButtonClick(); } );
   connect( AllOnes_Button, &QPushButton::clicked, this, [this] { AllOnes_ButtonClick(); } );
   connect( AllMinusOne_Button, &QPushButton::clicked, this, [this] { AllMinusOne_ButtonClick(); } );
   connect( Symmetric_Button, &QPushButton::clicked, this, [this] { Symmetric_ButtonClick(); } );
   connect( Normalize_Button, &QPushButton::clicked, this, [this] { Normalize_ButtonClick(); } );
   connect( Manage_Button, &QPushButton::clicked, this, [this] { Manage_ButtonClick(); } );
}

float TFilterEditorFrame::RoundCoefficient( float value, int32_t decimals )
{
   // Scales by 10^decimals, rounds with qor::Round and scales back. For example, 0.1234 with 3
   // decimals becomes 123.4, rounds to 123 and returns 0.123.
   const float scale = static_cast<float>( qor::Pow10I( decimals ) );
   const float rounded = qor::Round( value * scale ) / scale;
   // -0.0 compares equal to 0, so a negative value that rounds to zero comes back as +0.
   return rounded == 0 ? 0.0f : rounded;
}

QString TFilterEditorFrame::CellText( float value, int32_t decimals )
{
   // Zero shows as an empty cell. Whole values are formatted without decimals.
   if ( value == 0 )
      return QString();
   if ( value == std::trunc( value ) )
      return QString::fromStdString( FormatReal( value, 0 ) );
   return QString::fromStdString( FormatReal( value, decimals ) );
}

QLineEdit* TFilterEditorFrame::Cell( int32_t row, int32_t column ) const
{
   // Row and column must lie in 0..filter.size-1 and the grid must match filter.size.
   return cells[size_t( row ) * size_t( filter.size ) + size_t( column )];
}

KernelFilter* TFilterEditorFrame::SelectedFilter() const
{
   // Item 0 is the new-filter entry, so item k stands for module.filters[k-1]. Index 0, no
   // selection (-1) or an index past the end gives nullptr.
   const int index = FilterNames_ComboBox->currentIndex();
   if ( index < 1 || size_t( index ) > module.filters.size() )
      return nullptr;
   return module.filters[size_t( index - 1 )].get();
}

// ---- Grid ---------------------------------------------------------------------------------------------------------

void TFilterEditorFrame::RebuildGrid( int32_t size )
{
   // Updates are held off while the old grid is torn down and the new one is built, and turned
   // back on at the end.
   Filter_ScrollBox->setUpdatesEnabled( false );
   for ( QLineEdit* cell : cells )
      delete cell;
   cells.clear();
   delete grid;
   // The coefficient vector is reallocated only on a size change or when empty. Either way, the
   // Fill( 0 ) that follows leaves every coefficient at zero, so a rebuild always starts from an
   // empty kernel.
   if ( size != filter.size || filter.coefficients.empty() )
      filter.coefficients.assign( size_t( size ) * size_t( size ), 0.0f );
   filter.size = size;
   filter.Fill( 0 );
   {
      // Blocking stops setValue from re-entering FilterSize_UpDownClick through valueChanged.
      const QSignalBlocker blocker( FilterSize_UpDown );
      FilterSize_UpDown->setValue( size );
   }

   const int clientWidth = Filter_ScrollBox->viewport()->width();
   // The viewport width is split into cellsPerRow columns after the gaps, with at least 8 pixels.
   // For example, a 300-pixel viewport with cellsPerRow 5 and cellGap 2 gives (300 - 12) / 5 = 57
   // pixels per cell.
   const int width = std::max( 8, ( clientWidth - ( cellsPerRow + 1 ) * cellGap ) / cellsPerRow );
   const int height = std::abs( fontMetrics().height() ) + 8;
   const int gridWidth = size * ( width + cellGap ) + cellGap;
   const int gridHeight = size * ( height + cellGap ) + cellGap;
   grid = new QWidget;
   grid->setObjectName( "FilterGrid" );
   // The grid is at least as large as the viewport, and the cells are centred in it when they need
   // less room.
   grid->resize( std::max( gridWidth, clientWidth ), std::max( gridHeight, Filter_ScrollBox->viewport()->height() ) );
   const int left = std::max( 0, ( grid->width() - gridWidth ) / 2 ) + cellGap;
   const int top = std::max( 0, ( grid->height() - gridHeight ) / 2 ) + cellGap;
   const int h = size / 2;
   for ( int32_t i = 0; i < size; ++i )
      for ( int32_t j = 0; j < size; ++j )
      {
         auto* cell = new QLineEdit( grid );
         cell->setObjectName( QString( "Cell%1_%2_Edit" ).arg( i ).arg( j ) );
         cell->setFrame( false );
         cell->setAlignment( Qt::AlignRight );
         cell->setGeometry( left + j * ( width + cellGap ), top + i * ( height + cellGap ), width, height );
         // The centre row and column are shaded grey to mark the zero offsets.
         if ( i == h || j == h )
         {
            QPalette palette = cell->palette();
            palette.setColor( QPalette::Base, QColor( 0xE0, 0xE0, 0xE0 ) );
            cell->setPalette( palette );
         }
         cell->installEventFilter( this );
         SetEditExitHandler( cell, [this, i, j] { CellExit( i, j ); } );
         cells.push_back( cell );
      }
   Filter_ScrollBox->setWidget( grid );
   Filter_ScrollBox->setUpdatesEnabled( true );
   // Offset 0,0 is the centre cell.
   currentRow = currentColumn = 0;
   if ( isVisible() )
      FocusCurrentCell();
}

void TFilterEditorFrame::FocusCurrentCell()
{
   const int32_t h = filter.size / 2;
   // Offsets are converted back to indices. Focus is set only when they fall inside the grid and
   // the frame is visible and enabled.
   const int32_t row = currentRow + h, column = currentColumn + h;
   if ( filter.size > 0 && row >= 0 && row < filter.size && column >= 0 && column < filter.size &&
        isVisible() && isEnabled() )
      Cell( row, column )->setFocus();
}

bool TFilterEditorFrame::eventFilter( QObject* watched, QEvent* event )
{
   if ( event->type() == QEvent::FocusIn )
      for ( size_t k = 0; k < cells.size(); ++k )
         if ( cells[k] == watched )
         {
            // A linear search maps the focused edit to its index, and the index to row and column.
            // For example, with size 5, k = 7 gives row 1 and column 2.
            CellEnter( int32_t( k ) / filter.size, int32_t( k ) % filter.size );
            break;
         }
   return QFrame::eventFilter( watched, event );
}

void TFilterEditorFrame::CellEnter( int32_t row, int32_t column )
{
   const int32_t h = filter.size / 2;
   currentRow = row - h;
   currentColumn = column - h;
   // Shows column before row, as x : y from the centre. For example, with size 5, row 0 and column
   // 4 show "2 : -2".
   Position_Panel->setText( QString( "%1 : %2" ).arg( currentColumn ).arg( currentRow ) );
   if ( TProcessingInterface* form = InterfaceOf( this ) )
      form->EditEnter();
   Symmetric_Button->setEnabled( true );
}

void TFilterEditorFrame::CellExit( int32_t row, int32_t column )
{
   QLineEdit* cell = Cell( row, column );
   // stored is a reference into the coefficients, so assigning it updates filter directly.
   float& stored = filter.coefficients[size_t( row ) * size_t( filter.size ) + size_t( column )];
   try
   {
      float value = 0;
      // A blank cell means zero and is not parsed.
      if ( !cell->text().trimmed().isEmpty() )
      {
         const double scale = double( qor::Pow10I( decimals ) );
         // Values outside minCoefficient..maxCoefficient fail the read, and the catch below keeps
         // the old value.
         const long double read = ReadNumberFromEdit( cell, minCoefficient, maxCoefficient, true );
         value = float( qor::Round( double( read ) * scale ) / scale );
         // Assigning 0 turns -0.0 into +0, so the bitwise comparison below does not see a sign
         // flip as a change.
         if ( value == 0 )
            value = 0;
      }
      // The comparison is bitwise, so only a real change in the stored float marks the kernel
      // modified and refreshes the weight.
      if ( std::memcmp( &value, &stored, sizeof value ) != 0 )
      {
         stored = value;
         MarkModified();
         RefreshWeight();
      }
   }
   catch ( const qor::CatchedException& )
   {
      MarkInputError( this );
   }
   // The cell is always rewritten from the stored value, so text that failed to read reverts to
   // the last good number.
   cell->setText( CellText( stored, decimals ) );
   Position_Panel->clear();
   // The button stays enabled only when focus has moved onto it, so a click on Symmetric still
   // finds a current cell.
   Symmetric_Button->setEnabled( Symmetric_Button->hasFocus() );
}

void TFilterEditorFrame::LoadKernel( int32_t size, const std::vector<float>& coefficients )
{
   // The rebuild zeroes the kernel, and then the entries that exist in both vectors are copied and
   // rounded. A shorter vector leaves the remaining cells at zero.
   RebuildGrid( size );
   for ( size_t k = 0; k < filter.coefficients.size() && k < coefficients.size(); ++k )
      filter.coefficients[k] = RoundCoefficient( coefficients[k], decimals );
   RefreshCells();
   RefreshWeight();
}

void TFilterEditorFrame::RefreshCells()
{
   for ( size_t k = 0; k < cells.size(); ++k )
      cells[k]->setText( CellText( filter.coefficients[k], decimals ) );
   // Shows the size as, for example, "5x5".
   FilterSize_Panel->setText( QString( "%1x%1" ).arg( filter.size ) );
}

void TFilterEditorFrame::RefreshWeight()
{
   FilterWeight_Panel->setText( QString::fromStdString( FormatReal( filter.Weight(), decimals ) ) );
}

// ---- Names --------------------------------------------------------------------------------------------------------

void TFilterEditorFrame::RefillNames()
{
   TMainWindow::ControlUpdateGuard guard;
   const int index = FilterNames_ComboBox->currentIndex();
   // The old index is kept when it still exists after the refill, and otherwise falls back to the
   // new-filter item.
   FilterNames_ComboBox->clear();
   FilterNames_ComboBox->addItem( NewFilterItem );
   for ( const auto& f : module.filters )
      FilterNames_ComboBox->addItem( QString::fromLatin1( f->name.c_str() ) );
   FilterNames_ComboBox->setCurrentIndex( index >= 0 && index < FilterNames_ComboBox->count() ? index : 0 );
}

void TFilterEditorFrame::SelectItem( int index )
{
   // A mark belongs to the selection it was made on: a new selection starts from the plain names.
   RestoreNames();
   TMainWindow::ControlUpdateGuard guard;
   const QSignalBlocker blocker( FilterNames_ComboBox );
   FilterNames_ComboBox->setCurrentIndex( index );
}

void TFilterEditorFrame::RestoreNames()
{
   const QSignalBlocker blocker( FilterNames_ComboBox );
   // Removes any modified mark by rewriting every named item with its plain name.
   for ( size_t k = 0; k < module.filters.size() && int( k + 1 ) < FilterNames_ComboBox->count(); ++k )
      FilterNames_ComboBox->setItemText( int( k + 1 ), QString::fromLatin1( module.filters[k]->name.c_str() ) );
}

void TFilterEditorFrame::MarkModified()
{
   KernelFilter* selected = SelectedFilter();
   // The new-filter item is never marked.
   if ( selected == nullptr )
      return;
   const QString name = QString::fromLatin1( selected->name.c_str() );
   // The mark is added only while the kernel differs from the selected filter, so editing back to
   // the stored kernel clears it.
   const QString text = selected->SameKernel( filter ) ? name : ModifiedMark + name;
   const QSignalBlocker blocker( FilterNames_ComboBox );
   FilterNames_ComboBox->setItemText( FilterNames_ComboBox->currentIndex(), text );
}

void TFilterEditorFrame::FilterNames_ComboBoxSelect()
{
   // Marks are cleared even during a control refill, while the kernel is loaded only for a user
   // choice of a named filter.
   RestoreNames();
   if ( Updating() )
      return;
   if ( const KernelFilter* selected = SelectedFilter() )
      LoadKernel( selected->size, selected->coefficients );
}

bool TFilterEditorFrame::SelectFilter( const std::string& name )
{
   if ( name.empty() )
      return false;
   // The first filter with this name wins, so with duplicate names the earlier entry is selected.
   for ( size_t k = 0; k < module.filters.size(); ++k )
      if ( module.filters[k]->name == name )
      {
         SelectItem( int( k + 1 ) );
         const KernelFilter copy = *module.filters[k];
         LoadKernel( copy.size, copy.coefficients );
         return true;
      }
   return false;
}

void TFilterEditorFrame::SelectMatchingFilter()
{
   // Selects the first filter whose kernel equals the current one, or the new-filter item when
   // none matches.
   for ( size_t k = 0; k < module.filters.size(); ++k )
      if ( module.filters[k]->SameKernel( filter ) )
      {
         SelectItem( int( k + 1 ) );
         return;
      }
   SelectItem( 0 );
}

void TFilterEditorFrame::SyncSelection()
{
   const KernelFilter* selected = SelectedFilter();
   // A selection whose kernel still matches is kept, even when a later filter matches too.
   if ( selected == nullptr || !selected->SameKernel( filter ) )
      SelectMatchingFilter();
}

void TFilterEditorFrame::SetFilter( int32_t size, const std::vector<float>& coefficients )
{
   LoadKernel( size, coefficients );
   SelectMatchingFilter();
}

void TFilterEditorFrame::NewFilter()
{
   // The size is kept and only the values are cleared.
   filter.Fill( 0 );
   SelectItem( 0 );
   RefreshCells();
   RefreshWeight();
}

void TFilterEditorFrame::Reset()
{
   {
      // The guard and the blocker keep the range and size changes from reaching the handlers.
      // NewFilter runs after both are released.
      TMainWindow::ControlUpdateGuard guard;
      const QSignalBlocker blocker( FilterSize_UpDown );
      FilterSize_UpDown->setRange( minSize, maxSize );
      FilterSize_UpDown->setSingleStep( 2 );
      // The -1 button is enabled only when negative coefficients are allowed.
      AllMinusOne_Button->setEnabled( minCoefficient < 0 );
      RebuildGrid( defaultSize );
      RefillNames();
   }
   NewFilter();
}

// ---- Library ------------------------------------------------------------------------------------------------------

template <class Operation>
void TFilterEditorFrame::Guarded( Operation operation, int line )
{
   // Failures are shown as warning messages instead of propagating. Unknown exception types are
   // reported with the caller's line number.
   try
   {
      operation();
   }
   catch ( const qor::Exception& x )
   {
      platform::ShowMessage( platform::Icon::Warning, QString::fromStdString( x.Caption() ),
                             QString::fromStdString( x.Message() ) );
   }
   catch ( const std::exception& x )
   {
      platform::ShowMessage( platform::Icon::Warning, ApplicationTitle(), QString::fromLocal8Bit( x.what() ) );
   }
   catch ( ... )
   {
      ReportUnexpectedException( "windows/frames/FilterEditorFrame_", line );
   }
}

void TFilterEditorFrame::LoadFilterSetModule( const std::string& path )
{
   Guarded( [&] { module.Read( path ); }, __LINE__ );
   // The names are refilled even after a failed read, from whatever module then holds.
   RefillNames();
   SyncSelection();
}

void TFilterEditorFrame::SaveFilterSetModule( const std::string& path )
{
   Guarded( [&] { module.Write( path ); }, __LINE__ );
}

void TFilterEditorFrame::AddFilter( const std::string& name )
{
   // The new entry copies the current kernel. Selecting it by name picks the first match, so an
   // existing filter with the same name is the one selected.
   module.filters.push_back( std::make_unique<KernelFilter>( name, filter.size, filter.coefficients, false ) );
   RefillNames();
   SelectFilter( name );
}

void TFilterEditorFrame::ReplaceFilter( const std::string& name )
{
   KernelFilter* selected = SelectedFilter();
   // Does nothing while the new-filter item is selected.
   if ( selected == nullptr )
      return;
   selected->size = filter.size;
   selected->coefficients = filter.coefficients;
   selected->name = name;
   RefillNames();
   SelectFilter( name );
}

void TFilterEditorFrame::RemoveFilter()
{
   // The index is read before anything changes, because it locates the entry to erase.
   const int index = FilterNames_ComboBox->currentIndex();
   if ( SelectedFilter() == nullptr )
      return;
   module.filters.erase( module.filters.begin() + ( index - 1 ) );
   // Selecting item 0 before the refill makes RefillNames keep index 0, since the old index may no
   // longer exist.
   SelectItem( 0 );
   RefillNames();
   NewFilter();
}

// ---- Buttons ------------------------------------------------------------------------------------------------------

void TFilterEditorFrame::AfterButton()
{
   MarkModified();
   RefreshCells();
   RefreshWeight();
   FocusCurrentCell();
}

void TFilterEditorFrame::AllZero_ButtonClick()
{
   filter.Fill( 0 );
   AfterButton();
}

void TFilterEditorFrame::AllOnes_ButtonClick()
{
   filter.Fill( 1 );
   AfterButton();
}

void TFilterEditorFrame::AllMinusOne_ButtonClick()
{
   filter.Fill( -1 );
   AfterButton();
}

void TFilterEditorFrame::Normalize_ButtonClick()
{
   filter.Normalize();
   AfterButton();
}

void TFilterEditorFrame::Symmetric_ButtonClick()
{
   const int32_t n = filter.size;
   const int32_t h = n / 2;
   auto at = [&]( int32_t i, int32_t j ) -> float& { return filter.coefficients[size_t( i * n + j )]; };
   // Picks the quadrant that holds the current cell, including the centre row, and mirrors it into
   // the other three. For example, with n = 5 and the current cell at offset -1 : -1, rows 0..2
   // and columns 0..1 are the source, and cell (0,0) is copied to (0,4), (4,0) and (4,4).
   const int32_t r0 = currentRow <= 0 ? 0 : h, r1 = currentRow <= 0 ? h : n - 1;
   const int32_t c0 = currentColumn <= 0 ? 0 : h + 1, c1 = currentColumn <= 0 ? h - 1 : n - 1;
   for ( int32_t c = r0; c <= r1; ++c )
   {
      for ( int32_t j = c0; j <= c1; ++j )
      {
         const float v = at( c, j );
         at( c, n - 1 - j ) = v;
         // The centre row is mirrored only across the columns, because it is its own vertical
         // mirror.
         if ( c != h )
         {
            at( n - 1 - c, j ) = v;
            at( n - 1 - c, n - 1 - j ) = v;
         }
      }
      // The centre column is mirrored from the source rows onto the opposite rows.
      at( n - 1 - c, h ) = at( c, h );
   }
   AfterButton();
}

void TFilterEditorFrame::FilterSize_UpDownClick( bool up )
{
   const int32_t size = filter.size + ( up ? 2 : -2 );
   // An in-range size rebuilds a zeroed grid and selects the new-filter item. Outside the range,
   // the spin box is set back to the current size.
   if ( size >= minSize && size <= maxSize )
   {
      RebuildGrid( size );
      NewFilter();
   }
   else
   {
      const QSignalBlocker blocker( FilterSize_UpDown );
      FilterSize_UpDown->setValue( filter.size );
   }
   FocusCurrentCell();
}

void TFilterEditorFrame::Manage_ButtonClick()
{
   TFilterManagerDialog dialog( this );
   const KernelFilter* selected = SelectedFilter();
   dialog.frame = this;
   dialog.currentName = selected != nullptr ? selected->name : std::string();
   // The new-filter item and read-only filters are passed as protected.
   dialog.protectedFilter = selected == nullptr || selected->readOnly;
   platform::DialogRunner::exec( dialog );
   // After the dialog closes, the combo is pointed again at a filter matching the kernel if the
   // selection no longer matches.
   SyncSelection();
   FocusCurrentCell();
}
