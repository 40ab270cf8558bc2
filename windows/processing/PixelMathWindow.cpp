/*
 * Edits the parameters of a PixelMathTransform: an ordered list of source items, where row 0 is
 * the target and each later row adds an operator, an operand image and per-channel factors, plus
 * result factors, an added constant, a rescale range and a destination mode. The list view stores
 * nothing itself: SourceListModel asks SourceCellText for every cell, so parameters.sources is the
 * single store. A change to one row is followed by RefreshRow, and adding, removing or reordering
 * rows by RefreshSourceList. currentItem is the selected row and is clamped before use. View
 * notifications keep each item's view pointer and identifier matched to the open images.
 */
#include "windows/processing/PixelMathWindow.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "classlib/Exception.h"
#include "classlib/Image.h"
#include "classlib/PixelMath.h"
#include "platform/PlainText.h"
#include "support/Utils.h"
#include "windows/frames/ViewsListFrame.h"
#include "windows/main/MainWindow.h"
#include "windows/processing/ColorSpaceControls.h"
#include "windows/processing/FilterWindowParts.h"

namespace
{

using SourceItem = PixelMathTransform::SourceItem;
using qor::PixelMathOperator;

// Must match the seven entries of ColumnCaptions and the seven cases 0 to 6 in SourceCellText.
constexpr int32_t ColumnCount = 7;
// The image id column: it is left-aligned like column 0 and is the stretch column passed to both
// column-fitting helpers.
constexpr int32_t StretchColumn = 2;
constexpr int32_t FirstColumnExtra = 8;
// Bounds every source factor, result factor and the added constant to [-100, 100] when they are
// read from their edits.
constexpr double FactorLimit = 100;
// Six decimals in both the list cells and the edits, so a factor typed as 0.5 reads back as
// 0.500000 in both places.
constexpr int FactorDecimals = 6;

// Indexed by column number; headerData checks the section against ColumnCount before it reads this
// array.
const char* const ColumnCaptions[ColumnCount] = { "#", "Op", "Image Id", "R/K", "G", "B", "Inv" };

// The '+' flag always prints a sign and '*' takes the precision from FactorDecimals. For example,
// 1.0f gives "+1.000000" and -0.25f gives "-0.250000".
QString SignedFactor( float value )
{
   return QString::asprintf( "%+.*f", FactorDecimals, double( value ) );
}

QPushButton* MakeButton( QWidget* parent, const char* name, const char* caption )
{
   // All four Make helpers set the object name they are given, so each control carries the name of
   // the member that holds it.
   auto* button = new QPushButton( caption, parent );
   button->setObjectName( name );
   // With auto-default off, the button does not become a default button that Enter presses when it
   // takes focus.
   button->setAutoDefault( false );
   return button;
}

QLabel* MakeLabel( QWidget* parent, const char* name, const char* caption )
{
   auto* label = new platform::PlainLabel( caption, parent );
   label->setObjectName( name );
   return label;
}

QLineEdit* MakeEdit( QWidget* parent, const char* name )
{
   auto* edit = new QLineEdit( parent );
   edit->setObjectName( name );
   // The fixed 80-pixel width keeps the three channel edits and the result edits the same size in
   // their grids.
   edit->setFixedWidth( 80 );
   return edit;
}

QFrame* MakePanel( QWidget* parent, const char* name )
{
   auto* panel = new QFrame( parent );
   panel->setObjectName( name );
   panel->setFrameShape( QFrame::StyledPanel );
   return panel;
}

// Reads a real number in [minimum, maximum] from an edit into value; false (value unchanged) when the reader
// refused the text, which it has said.
bool ReadReal( QLineEdit* edit, double minimum, double maximum, float& value )
{
   try
   {
      // The assignment happens only after ReadNumberFromEdit returns, so a throw leaves the
      // caller's field as it was. The double result is narrowed to float, the type of every field
      // this helper writes.
      value = float( ReadNumberFromEdit( edit, minimum, maximum, true ) );
      return true;
   }
   catch ( const qor::CatchedException& )
   {
      return false;
   }
}

} // namespace

// ---- The source list ----------------------------------------------------------------------------------------------

// The rows of the source list, drawn from the window's items on demand.
class TPixelMathWindow::SourceListModel : public QAbstractTableModel
{
public:
   // window is a non-owning back-pointer. The model's Qt parent is the window, so the window
   // deletes the model.
   explicit SourceListModel( TPixelMathWindow* window ) : QAbstractTableModel( window ), window( window ) {}

   int rowCount( const QModelIndex& parent = QModelIndex() ) const override
   {
      // A flat table: only the invisible root has rows, one per entry of parameters.sources, and
      // row i always shows sources[i].
      return parent.isValid() ? 0 : int( window->parameters.sources.size() );
   }

   int columnCount( const QModelIndex& parent = QModelIndex() ) const override
   {
      return parent.isValid() ? 0 : ColumnCount;
   }

   QVariant data( const QModelIndex& index, int role ) const override
   {
      if ( !index.isValid() )
         return {};
      if ( role == Qt::DisplayRole )
         return window->SourceCellText( index.row(), index.column() );
      if ( role == Qt::TextAlignmentRole )
         return Alignment( index.column() );
      return {};
   }

   QVariant headerData( int section, Qt::Orientation orientation, int role ) const override
   {
      // Only horizontal sections 0 to 6 have captions; vertical headers and out-of-range sections
      // get an empty variant.
      if ( orientation != Qt::Horizontal || section < 0 || section >= ColumnCount )
         return {};
      if ( role == Qt::DisplayRole )
         return QString( ColumnCaptions[section] );
      if ( role == Qt::TextAlignmentRole )
         return Alignment( section );
      return {};
   }

   Qt::ItemFlags flags( const QModelIndex& index ) const override
   {
      // Rows can be selected but not edited (there is no ItemIsEditable), which matches the view's
      // NoEditTriggers: every edit goes through the controls below the list.
      return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
   }

   void Reload()
   {
      // An empty reset pair makes views re-read row count and cells from parameters.sources. It is
      // needed after any insert, erase, swap or import. Views lose their current index on reset,
      // which is why RefreshSourceList reselects afterwards.
      beginResetModel();
      endResetModel();
   }

   // Repaints all seven cells of one row without a reset, so the selection and current index are
   // kept. It is used only when the row count stays the same.
   void RowChanged( int32_t row ) { Q_EMIT dataChanged( index( row, 0 ), index( row, ColumnCount - 1 ) ); }

private:
   static QVariant Alignment( int column )
   {
      // Column 0 (#) and column 2 (image id) are left-aligned; the others are centred. Every
      // column is vertically centred.
      const bool left = column == 0 || column == StretchColumn;
      return QVariant::fromValue( Qt::Alignment( ( left ? Qt::AlignLeft : Qt::AlignHCenter ) | Qt::AlignVCenter ) );
   }

   TPixelMathWindow* window;
};

// ---- Construction -------------------------------------------------------------------------------------------------

TPixelMathWindow::TPixelMathWindow( QWidget* owner ) : TProcessingWindow( owner )
{
   setObjectName( "PixelMathWindow" );
   setWindowTitle( "Pixel Math" );

   // ---- Source
   Source_Panel = MakePanel( this, "Source_Panel" );
   QLabel* sourceCaption = MakeCaptionPanel( Source_Panel, "SourceCaption_Panel", "  Source" );
   // The model is created before the view that borrows it. Its parent is the window, not the
   // panel.
   sourceModel = new SourceListModel( this );
   Source_ListView = new QTreeView( Source_Panel );
   Source_ListView->setObjectName( "Source_ListView" );
   // A selection model exists only after setModel. The connect on currentRowChanged and
   // SelectCurrentRow both rely on it.
   Source_ListView->setModel( sourceModel );
   // The tree view is used as a flat table: no root decoration or expansion, whole rows selected
   // one at a time.
   Source_ListView->setRootIsDecorated( false );
   Source_ListView->setItemsExpandable( false );
   Source_ListView->setUniformRowHeights( true );
   Source_ListView->setAllColumnsShowFocus( true );
   Source_ListView->setSelectionBehavior( QAbstractItemView::SelectRows );
   Source_ListView->setSelectionMode( QAbstractItemView::SingleSelection );
   Source_ListView->setEditTriggers( QAbstractItemView::NoEditTriggers );
   // No section stretches by default; column widths are set by FitListViewColumns and
   // FitListViewColumnsToItem with StretchColumn.
   Source_ListView->header()->setStretchLastSection( false );
   Source_ListView->header()->setSectionsMovable( false );
   QFont listFont = Source_ListView->font();
   // The list takes the point size of the menu font but keeps its own family.
   listFont.setPointSize( QApplication::font( "QMenu" ).pointSize() );
   Source_ListView->setFont( listFont );
   Source_ListView->setMinimumSize( 420, 140 );

   Operator_Label = MakeLabel( Source_Panel, "Operator_Label", "Operator:" );
   Operator_ComboBox = new QComboBox( Source_Panel );
   Operator_ComboBox->setObjectName( "Operator_ComboBox" );
   Operator_ComboBox->setEditable( false );
   // Entries are added in operator order 0 to Count-1, so a combo index equals an operator code.
   // Operator_ComboBoxSelect stores the index as the op, and RefreshItemControls selects by op.
   for ( int32_t op = 0; op < PixelMathOperator::Count; ++op )
      Operator_ComboBox->addItem( QString( PixelMathOperator::Token( op ) ) + " : " + PixelMathOperator::Name( op ) );
   Operand_Label = MakeLabel( Source_Panel, "Operand_Label", "Operand:" );
   ViewsList = new TViewsListFrame( Source_Panel );
   ViewsList->setObjectName( "ViewsList" );
   ViewsList->includePreviews = false;
   ViewsList->allowNone = true;

   SrcR_Label = MakeLabel( Source_Panel, "SrcR_Label", "R/K:" );
   SrcR_Edit = MakeEdit( Source_Panel, "SrcR_Edit" );
   SrcG_Label = MakeLabel( Source_Panel, "SrcG_Label", "G:" );
   SrcG_Edit = MakeEdit( Source_Panel, "SrcG_Edit" );
   SrcB_Label = MakeLabel( Source_Panel, "SrcB_Label", "B:" );
   SrcB_Edit = MakeEdit( Source_Panel, "SrcB_Edit" );
   SrcInvert_CheckBox = new QCheckBox( "Invert", Source_Panel );
   SrcInvert_CheckBox->setObjectName( "SrcInvert_CheckBox" );
   ResetSourceFactors_Button = MakeButton( Source_Panel, "ResetSourceFactors_Button", "< Reset" );
   Up_SpeedButton = new QToolButton( Source_Panel );
   Up_SpeedButton->setObjectName( "Up_SpeedButton" );
   Up_SpeedButton->setArrowType( Qt::UpArrow );
   Up_SpeedButton->setToolTip( "Move up" );
   Down_SpeedButton = new QToolButton( Source_Panel );
   Down_SpeedButton->setObjectName( "Down_SpeedButton" );
   Down_SpeedButton->setArrowType( Qt::DownArrow );
   Down_SpeedButton->setToolTip( "Move down" );
   New_Button = MakeButton( Source_Panel, "New_Button", "New" );
   Delete_Button = MakeButton( Source_Panel, "Delete_Button", "Delete" );
   Clear_Button = MakeButton( Source_Panel, "Clear_Button", "Clear" );
   // Indexed by channel (0 R/K, 1 G, 2 B), the same indices as channelFactors.factors. The
   // edit-exit loop and RefreshItemControls depend on this.
   srcEdits[0] = SrcR_Edit;
   srcEdits[1] = SrcG_Edit;
   srcEdits[2] = SrcB_Edit;

   auto* itemGrid = new QGridLayout;
   itemGrid->addWidget( Operator_Label, 0, 0 );
   // Row 0 of a seven-column grid: a label in column 0, and the combo spans columns 1 to 6 under
   // the R/K..Reset row.
   itemGrid->addWidget( Operator_ComboBox, 0, 1, 1, 6 );
   itemGrid->addWidget( Operand_Label, 1, 0 );
   itemGrid->addWidget( ViewsList, 1, 1, 1, 6 );
   itemGrid->addWidget( SrcR_Label, 2, 0 );
   itemGrid->addWidget( SrcR_Edit, 2, 1 );
   itemGrid->addWidget( SrcG_Label, 2, 2 );
   itemGrid->addWidget( SrcG_Edit, 2, 3 );
   itemGrid->addWidget( SrcB_Label, 2, 4 );
   itemGrid->addWidget( SrcB_Edit, 2, 5 );
   itemGrid->addWidget( ResetSourceFactors_Button, 2, 6 );
   auto* listButtons = new QHBoxLayout;
   listButtons->addWidget( SrcInvert_CheckBox );
   listButtons->addStretch();
   listButtons->addWidget( Up_SpeedButton );
   listButtons->addWidget( Down_SpeedButton );
   listButtons->addWidget( New_Button );
   listButtons->addWidget( Delete_Button );
   listButtons->addWidget( Clear_Button );
   auto* sourceLayout = new QVBoxLayout( Source_Panel );
   sourceLayout->addWidget( sourceCaption );
   // Stretch factor 1 gives the list all extra height; the grid and button row keep their natural
   // size.
   sourceLayout->addWidget( Source_ListView, 1 );
   sourceLayout->addLayout( itemGrid );
   sourceLayout->addLayout( listButtons );

   // ---- Result
   Result_Panel = MakePanel( this, "Result_Panel" );
   QLabel* resultCaption = MakeCaptionPanel( Result_Panel, "ResultCaption_Panel", "  Result" );
   ResetResultData_Button = MakeButton( Result_Panel, "ResetResultData_Button", "Reset" );
   ResR_Label = MakeLabel( Result_Panel, "ResR_Label", "R/K:" );
   ResR_Edit = MakeEdit( Result_Panel, "ResR_Edit" );
   ResG_Label = MakeLabel( Result_Panel, "ResG_Label", "G:" );
   ResG_Edit = MakeEdit( Result_Panel, "ResG_Edit" );
   ResB_Label = MakeLabel( Result_Panel, "ResB_Label", "B:" );
   ResB_Edit = MakeEdit( Result_Panel, "ResB_Edit" );
   ResInvert_CheckBox = new QCheckBox( "Invert", Result_Panel );
   ResInvert_CheckBox->setObjectName( "ResInvert_CheckBox" );
   AddConstant_Label = MakeLabel( Result_Panel, "AddConstant_Label", "Add constant:" );
   AddConstant_Edit = MakeEdit( Result_Panel, "AddConstant_Edit" );
   Rescale_CheckBox = new QCheckBox( "Rescale:", Result_Panel );
   Rescale_CheckBox->setObjectName( "Rescale_CheckBox" );
   RescaleLower_Edit = MakeEdit( Result_Panel, "RescaleLower_Edit" );
   RescaleUpper_Edit = MakeEdit( Result_Panel, "RescaleUpper_Edit" );
   // Same channel order as srcEdits, matching resultFactors.factors.
   resEdits[0] = ResR_Edit;
   resEdits[1] = ResG_Edit;
   resEdits[2] = ResB_Edit;

   auto* resultGrid = new QGridLayout( Result_Panel );
   resultGrid->addWidget( resultCaption, 0, 0, 1, 6 );
   resultGrid->addWidget( ResetResultData_Button, 0, 6 );
   resultGrid->addWidget( ResR_Label, 1, 0 );
   resultGrid->addWidget( ResR_Edit, 1, 1 );
   resultGrid->addWidget( ResG_Label, 1, 2 );
   resultGrid->addWidget( ResG_Edit, 1, 3 );
   resultGrid->addWidget( ResB_Label, 1, 4 );
   resultGrid->addWidget( ResB_Edit, 1, 5 );
   resultGrid->addWidget( ResInvert_CheckBox, 1, 6 );
   resultGrid->addWidget( AddConstant_Label, 2, 0, 1, 2 );
   resultGrid->addWidget( AddConstant_Edit, 2, 2, 1, 2 );
   resultGrid->addWidget( Rescale_CheckBox, 3, 0, 1, 2 );
   resultGrid->addWidget( RescaleLower_Edit, 3, 2, 1, 2 );
   resultGrid->addWidget( RescaleUpper_Edit, 3, 4, 1, 2 );

   // ---- Destination
   Destination_Panel = MakePanel( this, "Destination_Panel" );
   QLabel* destinationCaption = MakeCaptionPanel( Destination_Panel, "DestinationCaption_Panel", "  Destination" );
   // Both radio buttons share Destination_Panel as parent, so Qt's default auto-exclusivity makes
   // them one group.
   Replace_RadioButton = new QRadioButton( "Replace target", Destination_Panel );
   Replace_RadioButton->setObjectName( "Replace_RadioButton" );
   CreateNew_RadioButton = new QRadioButton( "Create new image", Destination_Panel );
   CreateNew_RadioButton->setObjectName( "CreateNew_RadioButton" );
   auto* destinationLayout = new QHBoxLayout;
   destinationLayout->addWidget( Replace_RadioButton );
   destinationLayout->addWidget( CreateNew_RadioButton );
   destinationLayout->addStretch();
   auto* destination = new QVBoxLayout( Destination_Panel );
   destination->addWidget( destinationCaption );
   destination->addLayout( destinationLayout );

   // ---- Standard buttons
   ButtonRow buttons = MakeButtonRow(
       this, { "Preview_SpeedButton", "SelectPreviews_SpeedButton", "Apply_SpeedButton", "SelectImages_SpeedButton" } );
   // MakeButtonRow returns the buttons in the order their names were given, so index 0 is Preview
   // and index 3 is SelectImages.
   Preview_SpeedButton = buttons.buttons[0];
   Preview_SpeedButton->setText( "Preview" );
   SelectPreviews_SpeedButton = buttons.buttons[1];
   Apply_SpeedButton = buttons.buttons[2];
   Apply_SpeedButton->setText( "Apply" );
   SelectImages_SpeedButton = buttons.buttons[3];

   auto* layout = new QVBoxLayout( this );
   // Only the source panel stretches; the other panels and the right-aligned button row keep their
   // natural height.
   layout->addWidget( Source_Panel, 1 );
   layout->addWidget( Result_Panel );
   layout->addWidget( Destination_Panel );
   layout->addWidget( buttons.row, 0, Qt::AlignRight );

   // ---- Events
   connect( Source_ListView, &QTreeView::pressed, this,
            [this]( const QModelIndex& index ) { Source_ListViewMouseDown( index.row() ); } );
   // Handles keyboard moves. An invalid index, as after a model reset, is ignored rather than
   // taken as row -1.
   connect( Source_ListView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this]( const QModelIndex& current )
            {
               if ( current.isValid() )
                  Source_ListViewSelectItem( current.row() );
            } );
   // activated is emitted only for a choice made by the user, never for setCurrentIndex in
   // RefreshItemControls, so refreshing does not write the op back.
   connect( Operator_ComboBox, &QComboBox::activated, this, [this] { Operator_ComboBoxSelect(); } );
   connect( ViewsList, &TViewsListFrame::ViewSelected, this,
            [this]( TImageWindow::View* view ) { ViewsList_ViewSelected( view ); } );
   // i is captured by value, so each edit's handler keeps its own channel number.
   for ( int32_t i = 0; i < 3; ++i )
   {
      SetEditExitHandler( srcEdits[i], [this, i] { SrcFactor_EditExit( i ); } );
      SetEditExitHandler( resEdits[i], [this, i] { ResFactor_EditExit( i ); } );
   }
   // clicked is not emitted by setChecked, so RefreshItemControls does not reach this handler; the
   // handler still tests UpdatingControls().
   connect( SrcInvert_CheckBox, &QCheckBox::clicked, this, [this] { SrcInvert_CheckBoxClick(); } );
   connect( ResetSourceFactors_Button, &QPushButton::clicked, this, [this] { ResetSourceFactors_ButtonClick(); } );
   connect( Up_SpeedButton, &QToolButton::clicked, this, [this] { Up_SpeedButtonClick(); } );
   connect( Down_SpeedButton, &QToolButton::clicked, this, [this] { Down_SpeedButtonClick(); } );
   connect( New_Button, &QPushButton::clicked, this, [this] { New_ButtonClick(); } );
   connect( Delete_Button, &QPushButton::clicked, this, [this] { Delete_ButtonClick(); } );
   connect( Clear_Button, &QPushButton::clicked, this, [this] { Clear_ButtonClick(); } );
   connect( ResetResultData_Button, &QPushButton::clicked, this, [this] { ResetResultData_ButtonClick(); } );
   SetEditExitHandler( AddConstant_Edit, [this] { AddConstant_EditExit(); } );
   connect( ResInvert_CheckBox, &QCheckBox::clicked, this, [this] { ResInvert_CheckBoxClick(); } );
   connect( Rescale_CheckBox, &QCheckBox::clicked, this, [this] { Rescale_CheckBoxClick(); } );
   SetEditExitHandler( RescaleLower_Edit, [this] { RescaleLower_EditExit(); } );
   SetEditExitHandler( RescaleUpper_Edit, [this] { RescaleUpper_EditExit(); } );
   connect( Replace_RadioButton, &QRadioButton::clicked, this, [this] { Replace_RadioButtonClick(); } );
   connect( CreateNew_RadioButton, &QRadioButton::clicked, this, [this] { CreateNew_RadioButtonClick(); } );

   // The views list is filled before RefreshItemControls asks it to select the current item's
   // view. The list refresh reselects currentItem before the item controls read it.
   ViewsList->Rebuild();
   RefreshSourceList();
   RefreshItemControls();
   RefreshResultControls();
   RefreshDestination();
}

TPixelMathWindow::~TPixelMathWindow()
{
   // The toolkit hides and deletes the list after this window's own data are gone, and a list asks its model for
   // cell texts while it is hidden: from now on it shows no model of ours.
   Source_ListView->setModel( nullptr );
}

// ---- Instances ----------------------------------------------------------------------------------------------------

std::unique_ptr<Process> TPixelMathWindow::NewInstance()
{
   return std::make_unique<PixelMathTransform>( parameters );
}

std::unique_ptr<Process> TPixelMathWindow::NewProbeInstance()
{
   // A default-constructed transform that carries none of the window's settings, unlike
   // NewInstance.
   return std::make_unique<PixelMathTransform>();
}

void TPixelMathWindow::ImportInstance( const Process& instance )
{
   // An instance of any other process type is ignored and the window keeps its parameters.
   const auto* pixelMath = dynamic_cast<const PixelMathTransform*>( &instance );
   if ( pixelMath == nullptr )
      return;
   parameters.Assign( pixelMath->Values() );
   // A set without its target item (none is ever read from a stream) gets one back.
   if ( parameters.sources.empty() )
      parameters.sources.resize( 1 );
   // Called once the source list is final, including a restored target row.
   parameters.UpdateViews();
   // Keeps the selection on a real row when the imported list is shorter: with currentItem 4 and
   // two imported items it becomes 1.
   currentItem = std::clamp<int32_t>( currentItem, 0, int32_t( parameters.sources.size() ) - 1 );
   // All four refreshes run because an import can change every part of parameters.
   RefreshSourceList();
   RefreshItemControls();
   RefreshResultControls();
   RefreshDestination();
}

// ---- Notifications ------------------------------------------------------------------------------------------------

void TPixelMathWindow::ViewCreated( TImageWindow::View& view )
{
   // Previews are never offered as operands (the views list excludes them), so their events are
   // ignored.
   if ( view.IsPreview() )
      return;
   ViewsList->Rebuild();
   // The new image may bear the identifier of a broken link: that item is linked again at once.
   RefreshSourceList();
   RefreshItemControls();
}

void TPixelMathWindow::ViewUpdated( TImageWindow::View& view )
{
   if ( view.IsPreview() )
      return;
   // Every row is refreshed because several items may use the same image. The item controls change
   // only when the current item uses it, for example when a colour image becomes grey and the R/K
   // label and G/B edits change.
   RefreshSourceList();
   if ( Current().view == &view )
      RefreshItemControls();
}

void TPixelMathWindow::ViewRenamed( TImageWindow::View& view )
{
   if ( view.IsPreview() )
      return;
   // The view is not changed by the loop below, so this test can come before the identifiers are
   // renamed.
   const bool current = Current().view == &view;
   for ( SourceItem& item : parameters.sources )
      if ( item.view == &view )
         item.imageId = view.FullIdentifier();
   ViewsList->Rebuild();
   RefreshSourceList();
   if ( current )
      RefreshItemControls();
}

void TPixelMathWindow::ViewDeleted( TImageWindow::View& view )
{
   if ( view.IsPreview() )
      return;
   // Must be taken before the loop below clears the pointers; after it, Current().view no longer
   // matches the deleted view.
   const bool current = Current().view == &view;
   // The identifiers stay: the items show as broken until an image bears them again.
   for ( SourceItem& item : parameters.sources )
      if ( item.view == &view )
         item.view = nullptr;
   // The views list's current pointer is cleared before the view is removed, so the list does not
   // keep the address of a deleted view.
   if ( ViewsList->currentView == &view )
      ViewsList->currentView = nullptr;
   ViewsList->RemoveView( &view );
   RefreshSourceList();
   if ( current )
      RefreshItemControls();
}

// ---- Refreshes ----------------------------------------------------------------------------------------------------

const qor::Image* TPixelMathWindow::ItemImage( SourceItem& item )
{
   // The item is relinked first, then its image is read. The result is nullptr whenever the item
   // has no view, as with a broken identifier or an operand never chosen.
   item.UpdateView();
   return item.view != nullptr ? item.view->TargetImage() : nullptr;
}

QString TPixelMathWindow::SourceCellText( int32_t row, int32_t column )
{
   // Rows outside the list yield empty text instead of indexing past the vector.
   if ( row < 0 || size_t( row ) >= parameters.sources.size() )
      return {};
   SourceItem& item = parameters.sources[size_t( row )];
   const qor::Image* image = ItemImage( item );
   // Grey only when an image exists and is not colour; with no image, the G and B cells still show
   // numbers.
   const bool grey = image != nullptr && !image->IsColor();
   switch ( column )
   {
   case 0:
      return QString::number( row );
   case 1:
      // The target row has no operator, so its Op cell stays empty.
      if ( row == 0 )
         return {};
      // An op outside the operator table shows as its number, for example "42", instead of a
      // token.
      return ( item.op >= 0 && item.op < PixelMathOperator::Count ) ? QString( PixelMathOperator::Token( item.op ) )
                                                                    : QString::number( item.op );
   case 2:
      // Checked in order: a linked image's full id; for row 0 without an image the target
      // placeholder; a remembered identifier marked broken; otherwise an empty cell for an operand
      // never chosen.
      if ( item.view != nullptr )
         return QString::fromStdString( item.view->FullId() );
      if ( row == 0 )
         return "<* target *>";
      if ( !item.imageId.empty() )
         return QString::fromStdString( item.imageId + " <*broken*>" );
      return {};
   case 3:
      return SignedFactor( item.channelFactors.factors[0] );
   case 4:
   case 5:
      // column - 3 maps column 4 to factors[1] (G) and column 5 to factors[2] (B).
      return grey ? QString( "n/a" ) : SignedFactor( item.channelFactors.factors[column - 3] );
   case 6:
      return item.channelFactors.invert ? "x" : "";
   default:
      return {};
   }
}

void TPixelMathWindow::SelectCurrentRow()
{
   // Clamped here too, because the callers pass a raw row from a click or an index left over after
   // a delete.
   currentItem = std::clamp<int32_t>( currentItem, 0, int32_t( parameters.sources.size() ) - 1 );
   // The selection made here is not the user's: the list's own signals stay quiet.
   const QSignalBlocker blocker( Source_ListView->selectionModel() );
   const QModelIndex index = sourceModel->index( currentItem, 0 );
   // ClearAndSelect with Rows replaces any previous selection with the whole row and makes it
   // current.
   Source_ListView->selectionModel()->setCurrentIndex( index, QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows );
   // With the selection model's signals blocked, the view receives no selection notice to repaint
   // the highlight, so the viewport is repainted directly.
   Source_ListView->viewport()->update();
}

void TPixelMathWindow::RefreshSourceList()
{
   TMainWindow::ControlUpdateGuard guard;
   {
      // The list's reset moves its current row by itself: not the user's choice.
      const QSignalBlocker blocker( Source_ListView->selectionModel() );
      // Row count and all cells are re-read from parameters.sources.
      sourceModel->Reload();
   }
   // Selection is restored after the reset and before the columns are fitted to the new texts.
   SelectCurrentRow();
   FitListViewColumns( Source_ListView, StretchColumn, FirstColumnExtra );
}

void TPixelMathWindow::RefreshRow( int32_t row )
{
   // Rows outside the list are ignored; no cell is repainted and no column is fitted.
   if ( row < 0 || size_t( row ) >= parameters.sources.size() )
      return;
   TMainWindow::ControlUpdateGuard guard;
   sourceModel->RowChanged( row );
   // Only this row's texts are measured, which is cheaper than refitting to every row after a
   // single-cell change.
   FitListViewColumnsToItem( Source_ListView, row, StretchColumn, FirstColumnExtra );
}

void TPixelMathWindow::RefreshItemControls()
{
   TMainWindow::ControlUpdateGuard guard;
   // A delete can leave currentItem one past the end: with three items and row 2 deleted, it
   // becomes 1.
   currentItem = std::clamp<int32_t>( currentItem, 0, int32_t( parameters.sources.size() ) - 1 );
   SourceItem& item = Current();
   const qor::Image* image = ItemImage( item );
   const bool target = currentItem == 0;
   const bool grey = image != nullptr && !image->IsColor();
   const int32_t count = int32_t( parameters.sources.size() );

   // An op outside the operator table shows the nearest entry in the combo. The item keeps its
   // stored op until the user picks one.
   Operator_ComboBox->setCurrentIndex( std::clamp<int32_t>( item.op, 0, PixelMathOperator::Count - 1 ) );
   // These controls are disabled on the target row, which has no operator or operand of its own.
   for ( QWidget* w : std::initializer_list<QWidget*>{ Operator_ComboBox, Operator_Label, Operand_Label, ViewsList } )
      w->setEnabled( !target );
   ViewsList->currentView = item.view != nullptr ? AsImageView( *item.view ) : nullptr;
   ViewsList->SelectCurrentView();

   for ( int32_t i = 0; i < 3; ++i )
      WriteRealToEdit( srcEdits[i], item.channelFactors.factors[i], FactorDecimals, true );
   // "R/K:" when the item has no image to tell grey from colour, "K:" for a grey image, "R:" for a
   // colour one.
   SrcR_Label->setText( item.view == nullptr ? "R/K:" : ( grey ? "K:" : "R:" ) );
   // For a grey operand, G and B are disabled but their stored factors are kept and come back if
   // the image becomes colour.
   for ( QWidget* w : std::initializer_list<QWidget*>{ SrcG_Edit, SrcG_Label, SrcB_Edit, SrcB_Label } )
      w->setEnabled( !grey );
   // A broken or unset operand shows Invert unchecked and disabled, even when its stored invert
   // flag is set. The flag itself is not changed.
   const bool invertible = target || item.view != nullptr;
   SrcInvert_CheckBox->setEnabled( invertible );
   SrcInvert_CheckBox->setChecked( invertible && item.channelFactors.invert );

   // Row 1 cannot move above the target and the last row cannot move down. With four items, Up is
   // enabled on rows 2 and 3, Down on rows 1 and 2, and Delete on every row but 0.
   Up_SpeedButton->setEnabled( currentItem >= 2 );
   Down_SpeedButton->setEnabled( currentItem >= 1 && currentItem <= count - 2 );
   Delete_Button->setEnabled( currentItem >= 1 );
}

void TPixelMathWindow::RefreshResultControls()
{
   TMainWindow::ControlUpdateGuard guard;
   const PixelMathTransform::ResultParameters& r = parameters.result;
   for ( int32_t i = 0; i < 3; ++i )
      WriteRealToEdit( resEdits[i], r.resultFactors.factors[i], FactorDecimals, true );
   ResInvert_CheckBox->setChecked( r.resultFactors.invert );
   WriteRealToEdit( AddConstant_Edit, r.addConstant, FactorDecimals, true );
   Rescale_CheckBox->setChecked( r.rescale );
   WriteRealToEdit( RescaleLower_Edit, r.rescaleLower, FactorDecimals );
   WriteRealToEdit( RescaleUpper_Edit, r.rescaleUpper, FactorDecimals );
   // The bounds edits are enabled only while rescaling is on; Rescale_CheckBoxClick sets the same
   // state on a click.
   RescaleLower_Edit->setEnabled( r.rescale );
   RescaleUpper_Edit->setEnabled( r.rescale );
}

void TPixelMathWindow::RefreshDestination()
{
   TMainWindow::ControlUpdateGuard guard;
   // Each button is checked only when its mode matches. A destination that is neither mode leaves
   // both unchecked.
   Replace_RadioButton->setChecked( parameters.destination == PixelMathTransform::Replace );
   CreateNew_RadioButton->setChecked( parameters.destination == PixelMathTransform::CreateNew );
}

// ---- Handlers -----------------------------------------------------------------------------------------------------

void TPixelMathWindow::Source_ListViewMouseDown( int32_t row )
{
   // The row comes straight from the pressed index; SelectCurrentRow clamps it and marks it
   // without raising currentRowChanged again.
   currentItem = row;
   SelectCurrentRow();
   RefreshItemControls();
}

void TPixelMathWindow::Source_ListViewSelectItem( int32_t row )
{
   // Same path as a mouse press. Because SelectCurrentRow blocks the list's signals, re-marking
   // the row does not call this handler again.
   currentItem = row;
   SelectCurrentRow();
   RefreshItemControls();
}

void TPixelMathWindow::Operator_ComboBoxSelect()
{
   // The target row has no operator. The combo is disabled there, and this test also covers a
   // change arriving while row 0 is current.
   if ( UpdatingControls() || currentItem == 0 )
      return;
   // The combo index is the operator code, as the constructor filled it, narrowed to the op
   // field's int8_t.
   Current().op = int8_t( Operator_ComboBox->currentIndex() );
   RefreshRow( currentItem );
}

void TPixelMathWindow::ViewsList_ViewSelected( TImageWindow::View* view )
{
   if ( UpdatingControls() || currentItem == 0 )
      return;
   SourceItem& item = Current();
   item.view = view;
   // The identifier is kept with the pointer so that the item can show as broken and be relinked.
   // Choosing no view clears both, and the Image Id cell becomes empty.
   item.imageId = view != nullptr ? view->FullIdentifier() : std::string();
   {
      // If reselecting raises ViewSelected again, UpdatingControls() makes this handler return at
      // its first test.
      TMainWindow::ControlUpdateGuard guard;
      ViewsList->currentView = view;
      ViewsList->SelectCurrentView();
   }
   RefreshRow( currentItem );
   // A new operand can switch between grey and colour, or make the item invertible, so the item
   // controls are rebuilt as well as the row.
   RefreshItemControls();
}

void TPixelMathWindow::SrcFactor_EditExit( int32_t channel )
{
   float& factor = Current().channelFactors.factors[channel];
   // There is no UpdatingControls test: the exit handler runs on leaving the edit. Refused text
   // raises inputError and leaves the factor unchanged.
   if ( !ReadReal( srcEdits[channel], -FactorLimit, FactorLimit, factor ) )
      inputError = true;
   // The edit is rewritten from the stored factor, so refused text is replaced by the previous
   // value and accepted text by its six-decimal form.
   WriteRealToEdit( srcEdits[channel], factor, FactorDecimals, true );
   RefreshRow( currentItem );
}

void TPixelMathWindow::SrcInvert_CheckBoxClick()
{
   if ( UpdatingControls() )
      return;
   Current().channelFactors.invert = SrcInvert_CheckBox->isChecked();
   RefreshRow( currentItem );
}

void TPixelMathWindow::ResetSourceFactors_ButtonClick()
{
   // All of the item's factors and its invert flag go back to ChannelFactors' defaults at once.
   Current().channelFactors = ChannelFactors();
   RefreshSourceList();
   RefreshItemControls();
}

void TPixelMathWindow::Up_SpeedButtonClick()
{
   MoveCurrentItem( -1 );
}

void TPixelMathWindow::Down_SpeedButtonClick()
{
   MoveCurrentItem( +1 );
}

void TPixelMathWindow::MoveCurrentItem( int32_t step )
{
   // The target never moves, and nothing moves into its place.
   const int32_t other = currentItem + step;
   if ( currentItem < 1 || other < 1 || other >= int32_t( parameters.sources.size() ) )
      return;
   std::swap( parameters.sources[size_t( currentItem )], parameters.sources[size_t( other )] );
   // The selection follows the moved item, so pressing Up repeatedly moves the same item.
   currentItem = other;
   RefreshSourceList();
   RefreshItemControls();
}

void TPixelMathWindow::New_ButtonClick()
{
   // A default item is appended and becomes current; its Image Id cell stays empty until an
   // operand is chosen.
   parameters.sources.emplace_back();
   currentItem = int32_t( parameters.sources.size() ) - 1;
   RefreshSourceList();
   RefreshItemControls();
}

void TPixelMathWindow::Delete_ButtonClick()
{
   if ( currentItem < 1 || size_t( currentItem ) >= parameters.sources.size() )
      return;
   // currentItem is left as it is: the row that moves up into its place becomes current, or after
   // deleting the last row the refreshes clamp it to the new last row.
   parameters.sources.erase( parameters.sources.begin() + currentItem );
   RefreshSourceList();
   RefreshItemControls();
}

void TPixelMathWindow::Clear_ButtonClick()
{
   // Only a default target item remains. Delete never removes row 0 and import restores one, so
   // the list is never left empty here.
   parameters.sources.assign( 1, SourceItem() );
   currentItem = 0;
   RefreshSourceList();
   RefreshItemControls();
}

void TPixelMathWindow::ResetResultData_ButtonClick()
{
   // Every result field returns to its default at once; source items and destination are
   // untouched.
   parameters.result = PixelMathTransform::ResultParameters();
   RefreshResultControls();
}

void TPixelMathWindow::ResFactor_EditExit( int32_t channel )
{
   float& factor = parameters.result.resultFactors.factors[channel];
   // Same read, fallback and rewrite as the source factors, but into the shared result factors. No
   // list row shows these, so nothing is repainted.
   if ( !ReadReal( resEdits[channel], -FactorLimit, FactorLimit, factor ) )
      inputError = true;
   WriteRealToEdit( resEdits[channel], factor, FactorDecimals, true );
}

void TPixelMathWindow::AddConstant_EditExit()
{
   float& constant = parameters.result.addConstant;
   if ( !ReadReal( AddConstant_Edit, -FactorLimit, FactorLimit, constant ) )
      inputError = true;
   WriteRealToEdit( AddConstant_Edit, constant, FactorDecimals, true );
}

void TPixelMathWindow::ResInvert_CheckBoxClick()
{
   if ( !UpdatingControls() )
      parameters.result.resultFactors.invert = ResInvert_CheckBox->isChecked();
}

void TPixelMathWindow::Rescale_CheckBoxClick()
{
   if ( UpdatingControls() )
      return;
   parameters.result.rescale = Rescale_CheckBox->isChecked();
   // Enabling follows the new flag at once, without a full RefreshResultControls.
   RescaleLower_Edit->setEnabled( parameters.result.rescale );
   RescaleUpper_Edit->setEnabled( parameters.result.rescale );
}

void TPixelMathWindow::RescaleLower_EditExit()
{
   PixelMathTransform::ResultParameters& r = parameters.result;
   // The lower bound is read within [0, 1]. If it passes the upper bound, the two are swapped:
   // lower 0.8 with upper 0.5 becomes lower 0.5 and upper 0.8, and the upper edit is rewritten
   // too.
   if ( !ReadReal( RescaleLower_Edit, 0, 1, r.rescaleLower ) )
      inputError = true;
   else if ( r.rescaleLower > r.rescaleUpper )
   {
      std::swap( r.rescaleLower, r.rescaleUpper );
      WriteRealToEdit( RescaleUpper_Edit, r.rescaleUpper, FactorDecimals );
   }
   WriteRealToEdit( RescaleLower_Edit, r.rescaleLower, FactorDecimals );
}

void TPixelMathWindow::RescaleUpper_EditExit()
{
   PixelMathTransform::ResultParameters& r = parameters.result;
   // Mirror of the lower bound: an upper bound of 0.2 with lower 0.6 becomes lower 0.2 and upper
   // 0.6, and the lower edit is rewritten.
   if ( !ReadReal( RescaleUpper_Edit, 0, 1, r.rescaleUpper ) )
      inputError = true;
   else if ( r.rescaleUpper < r.rescaleLower )
   {
      std::swap( r.rescaleLower, r.rescaleUpper );
      WriteRealToEdit( RescaleLower_Edit, r.rescaleLower, FactorDecimals );
   }
   WriteRealToEdit( RescaleUpper_Edit, r.rescaleUpper, FactorDecimals );
}

void TPixelMathWindow::Replace_RadioButtonClick()
{
   // The checked state is tested as well, so the mode changes only when this button ends up
   // checked.
   if ( !UpdatingControls() && Replace_RadioButton->isChecked() )
      parameters.destination = PixelMathTransform::Replace;
}

void TPixelMathWindow::CreateNew_RadioButtonClick()
{
   if ( !UpdatingControls() && CreateNew_RadioButton->isChecked() )
      parameters.destination = PixelMathTransform::CreateNew;
}

TPixelMathWindow& PixelMathWindow()
{
   // The QPointer becomes null when the window is deleted, so the next call builds a fresh window
   // owned by MainWindow instead of returning a dangling reference.
   static QPointer<TPixelMathWindow> window;
   if ( window.isNull() )
      window = new TPixelMathWindow( MainWindow );
   return *window;
}
