/*
 * Edits the CurvesTransform parameters: for each channel curve, a list of (input, output) points
 * kept sorted by input, plus a linear flag. The plot is a CurvePaintBox inside a scroll area, and
 * it hands painting and mouse events back to the window. What a click does depends on the mouse
 * mode, which the buttons set, or FormKey sets from the modifier keys and Space. currentPoint
 * holds each curve's selected point; UpdateEdits shows it and clamps it to the curve. With
 * real-time preview on, changes rebuild lookup tables in the real-time preview window, at once for
 * discrete edits and through a restartable timer while dragging.
 */
#include "windows/processing/CurvesWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "classlib/Exception.h"
#include "classlib/Parallel.h"
#include "classlib/TransferCurveEvaluator.h"
#include "platform/KeyTracker.h"
#include "platform/PlainText.h"
#include "platform/Prompter.h"
#include "platform/Registry.h"
#include "support/RegistryReaders.h"
#include "support/Utils.h"
#include "windows/image/Bitmaps.h"
#include "windows/image/Cursors.h"
#include "windows/main/MainWindow.h"
#include "windows/processing/ColorSpaceControls.h"
#include "windows/processing/FilterWindowParts.h"
#include "windows/tools/RealTimePreviewWindow.h"

namespace
{

// Two inputs closer than this are one abscissa.
constexpr double IdenticalAbscissae = 0.00001;

// The plot: its painting and mouse go to the window's handlers. It tracks the mouse for the crosshair.
class CurvePaintBox : public QWidget
{
public:
   // Mouse tracking delivers moves with no button held, which the crosshair needs.
   // WA_OpaquePaintEvent skips erasing the background, so the paint handler has to cover the rect
   // it is given.
   CurvePaintBox( TCurvesWindow* window, QWidget* parent ) : QWidget( parent ), window( window )
   {
      setMouseTracking( true );
      setAttribute( Qt::WA_OpaquePaintEvent );
   }

protected:
   void paintEvent( QPaintEvent* event ) override
   {
      QPainter painter( this );
      window->Curve_PaintBoxPaint( painter, event->rect() );
   }
   void mousePressEvent( QMouseEvent* e ) override
   {
      const QPoint p = e->position().toPoint();
      window->Curve_PaintBoxMouseDown( e->button(), p.x(), p.y() );
   }
   void mouseMoveEvent( QMouseEvent* e ) override
   {
      const QPoint p = e->position().toPoint();
      window->Curve_PaintBoxMouseMove( p.x(), p.y() );
   }
   void mouseReleaseEvent( QMouseEvent* e ) override
   {
      const QPoint p = e->position().toPoint();
      window->Curve_PaintBoxMouseUp( e->button(), p.x(), p.y() );
   }
   void leaveEvent( QEvent* ) override { window->Curve_PaintBoxLeave(); }

private:
   TCurvesWindow* window;
};

// Keyboard focus stays where it was when the button is clicked; the button takes its text, tooltip
// and checked state from the action.
QToolButton* SpeedButton( QWidget* parent, const char* name, QAction* action )
{
   auto* button = new QToolButton( parent );
   button->setObjectName( name );
   button->setDefaultAction( action );
   button->setFocusPolicy( Qt::NoFocus );
   return button;
}

} // namespace

// ---- Construction ---------------------------------------------------------------------------------------------------

TCurvesWindow::TCurvesWindow( QWidget* owner ) : TProcessingWindow( owner )
{
   // The actions are built first, because the speed buttons made later take their text, tooltip
   // and checked state from them. Then come the plot, the channel row, the point row and the
   // bottom buttons, and finally zoom, mode, info and edits are brought to a consistent start.
   setObjectName( "CurvesWindow" );
   setWindowTitle( "Curves" );

   // Helper for every action. The tooltip defaults to the caption, and adding the action to the
   // window lets shortcuts such as Insert fire while focus is in any child.
   auto action = [this]( const char* name, const QString& caption, const QString& hint = QString() )
   {
      auto* a = new QAction( caption, this );
      a->setObjectName( name );
      a->setToolTip( hint.isEmpty() ? caption : hint );
      addAction( a );
      return a;
   };

   // Channels.
   const char* channelActions[] = { "R_Action", "G_Action", "B_Action", "RGBK_Action", "L_Action", "H_Action", "S_Action" };
   // The three name tables are indexed by curve number c, so their order follows the curves' order
   // in CurvesTransform.
   const char* channelCaptions[] = { "R", "G", "B", "RGB/K", "L", "H", "S" };
   const char* channelButtons[] = { "R_SpeedButton", "G_SpeedButton", "B_SpeedButton", "RGBK_SpeedButton",
                                    "L_SpeedButton", "H_SpeedButton", "S_SpeedButton" };
   channelGroup = new QActionGroup( this );
   channelGroup->setExclusive( true );
   for ( int32_t c = 0; c < CurvesTransform::NumberOfCurves; ++c )
   {
      QAction* a = action( channelActions[c], channelCaptions[c] );
      a->setCheckable( true );
      channelGroup->addAction( a );
      // Triggering a channel action selects its curve, and the exclusive group keeps exactly one
      // channel checked.
      connect( a, &QAction::triggered, this, [this, c] { SelectCurve( c ); } );
      Channel_Actions[size_t( c )] = a;
   }

   Reset_Action = action( "Reset_Action", "Reset" );
   // Reset reads Ctrl at the moment it fires; if Ctrl is held, it resets every curve as Reset All
   // does.
   connect( Reset_Action, &QAction::triggered, this,
            [this] { ResetCurves( platform::KeyTracker::Instance().IsControlDown() ); } );
   ResetAll_Action = action( "ResetAll_Action", "Reset All" );
   connect( ResetAll_Action, &QAction::triggered, this, [this] { ResetCurves( true ); } );
   PrevPoint_Action = action( "PrevPoint_Action", "<", "Previous Point" );
   connect( PrevPoint_Action, &QAction::triggered, this, [this] {
      // Nothing happens at the first point; the Next action likewise stops at the last point.
      if ( currentPoint[size_t( currentCurve )] > 0 )
         SelectPoint( currentPoint[size_t( currentCurve )] - 1 );
   } );
   NextPoint_Action = action( "NextPoint_Action", ">", "Next Point" );
   connect( NextPoint_Action, &QAction::triggered, this, [this] {
      if ( currentPoint[size_t( currentCurve )] < parameters.Length( currentCurve ) - 1 )
         SelectPoint( currentPoint[size_t( currentCurve )] + 1 );
   } );
   FirstPoint_Action = action( "FirstPoint_Action", "|<", "First Point" );
   connect( FirstPoint_Action, &QAction::triggered, this, [this] { SelectPoint( 0 ); } );
   LastPoint_Action = action( "LastPoint_Action", ">|", "Last Point" );
   connect( LastPoint_Action, &QAction::triggered, this,
            [this] { SelectPoint( parameters.Length( currentCurve ) - 1 ); } );
   NewPoint_Action = action( "NewPoint_Action", "New Point" );
   // Insert adds a point through NewPoint_ActionExecute while focus is anywhere in this window.
   NewPoint_Action->setShortcut( QKeySequence( Qt::Key_Insert ) );
   NewPoint_Action->setShortcutContext( Qt::WidgetWithChildrenShortcut );
   connect( NewPoint_Action, &QAction::triggered, this, [this] { NewPoint_ActionExecute(); } );

   modeGroup = new QActionGroup( this );
   // ExclusiveOptional allows no mode button to be checked, which SetMode needs for the zoom and
   // pan modes.
   modeGroup->setExclusionPolicy( QActionGroup::ExclusionPolicy::ExclusiveOptional );
   struct ModeAction
   {
      // A reference to the member pointer, so the loop below stores each new action in its field.
      QAction*& member;
      const char* name;
      const char* caption;
      const char* hint;
      int32_t mode;
   };
   for ( const ModeAction& m : { ModeAction{ AddEditMode_Action, "AddEditMode_Action", "Add/Edit", "Add/Edit Point Mode", AddEditMode },
                                 ModeAction{ SelectMode_Action, "SelectMode_Action", "Select", "Select Point Mode", SelectMode },
                                 ModeAction{ DeleteMode_Action, "DeleteMode_Action", "Delete", "Delete Point Mode", DeleteMode },
                                 ModeAction{ ZoomInMode_Action, "ZoomInMode_Action", "Zoom In", "Zoom In Mode", ZoomInMode },
                                 ModeAction{ ZoomOutMode_Action, "ZoomOutMode_Action", "Zoom Out", "Zoom Out Mode", ZoomOutMode } } )
   {
      m.member = action( m.name, m.caption, m.hint );
      m.member->setCheckable( true );
      modeGroup->addAction( m.member );
      // Copied out so the lambda captures the mode by value rather than the temporary list entry.
      const int32_t value = m.mode;
      // A mode button pressed again stays down.
      connect( m.member, &QAction::triggered, this, [this, value] { SetMode( value ); } );
   }

   // The plot.
   Curve_Panel = new QWidget( this );
   Curve_Panel->setObjectName( "Curve_Panel" );
   Curve_ScrollBox = new QScrollArea( Curve_Panel );
   Curve_ScrollBox->setObjectName( "Curve_ScrollBox" );
   Curve_ScrollBox->setFrameShape( QFrame::NoFrame );
   // The viewport is fixed at 385×385; SetZoom resizes the paint box to a multiple of it, and the
   // scroll bars reach the rest.
   Curve_ScrollBox->setFixedSize( 385, 385 );
   Curve_ScrollBox->setWidgetResizable( false );
   Curve_ScrollBox->setHorizontalScrollBarPolicy( Qt::ScrollBarAsNeeded );
   Curve_ScrollBox->setVerticalScrollBarPolicy( Qt::ScrollBarAsNeeded );
   // The viewport is filled black wherever the paint box does not cover it.
   QPalette black = Curve_ScrollBox->palette();
   black.setColor( QPalette::Window, Qt::black );
   Curve_ScrollBox->setPalette( black );
   Curve_ScrollBox->viewport()->setPalette( black );
   Curve_ScrollBox->viewport()->setAutoFillBackground( true );
   // Created without a parent; setWidget reparents it into the scroll area's viewport.
   Curve_PaintBox = new CurvePaintBox( this, nullptr );
   Curve_PaintBox->setObjectName( "Curve_PaintBox" );
   Curve_PaintBox->resize( 385, 385 );
   Curve_ScrollBox->setWidget( Curve_PaintBox );
   Info_Panel = new platform::PlainLabel( Curve_Panel );
   Info_Panel->setObjectName( "Info_Panel" );
   Info_Panel->setFrameShape( QFrame::Panel );
   Info_Panel->setFrameShadow( QFrame::Sunken );
   Info_Panel->setAlignment( Qt::AlignLeft | Qt::AlignVCenter );
   Info_Panel->setMinimumWidth( 100 );
   ResetZoom_SpeedButton = new QToolButton( Curve_Panel );
   ResetZoom_SpeedButton->setObjectName( "ResetZoom_SpeedButton" );
   ResetZoom_SpeedButton->setText( "1:1" );
   ResetZoom_SpeedButton->setToolTip( "Zoom" );
   ResetZoom_SpeedButton->setFocusPolicy( Qt::NoFocus );
   HorizontalZoom_Edit = new QLineEdit( Curve_Panel );
   HorizontalZoom_Edit->setObjectName( "HorizontalZoom_Edit" );
   HorizontalZoom_Edit->setToolTip( "Horizontal Zoom" );
   HorizontalZoom_Edit->setFixedWidth( 32 );
   VerticalZoom_Edit = new QLineEdit( Curve_Panel );
   VerticalZoom_Edit->setObjectName( "VerticalZoom_Edit" );
   VerticalZoom_Edit->setToolTip( "Vertical Zoom" );
   VerticalZoom_Edit->setFixedWidth( 32 );
   auto* plotBar = new QHBoxLayout;
   plotBar->addWidget( Info_Panel, 1 );
   plotBar->addWidget( ResetZoom_SpeedButton );
   plotBar->addWidget( HorizontalZoom_Edit );
   plotBar->addWidget( VerticalZoom_Edit );
   auto* panelLayout = new QVBoxLayout( Curve_Panel );
   panelLayout->setContentsMargins( 0, 0, 0, 0 );
   panelLayout->addWidget( Curve_ScrollBox );
   panelLayout->addLayout( plotBar );

   // Channels and the two plot options.
   ModeSelector_Panel = new QWidget( this );
   ModeSelector_Panel->setObjectName( "ModeSelector_Panel" );
   auto* channels = new QHBoxLayout( ModeSelector_Panel );
   channels->setContentsMargins( 0, 0, 0, 0 );
   for ( int32_t c = 0; c < CurvesTransform::NumberOfCurves; ++c )
   {
      Channel_SpeedButtons[size_t( c )] = SpeedButton( ModeSelector_Panel, channelButtons[c], Channel_Actions[size_t( c )] );
      channels->addWidget( Channel_SpeedButtons[size_t( c )] );
   }
   channels->addStretch();
   ShowAll_CheckBox = new QCheckBox( "All", ModeSelector_Panel );
   ShowAll_CheckBox->setObjectName( "ShowAll_CheckBox" );
   ShowGrid_CheckBox = new QCheckBox( "Grid", ModeSelector_Panel );
   ShowGrid_CheckBox->setObjectName( "ShowGrid_CheckBox" );
   channels->addWidget( ShowAll_CheckBox );
   channels->addWidget( ShowGrid_CheckBox );

   // The point.
   Input_Label = new platform::PlainLabel( "Input:", this );
   Input_Label->setObjectName( "Input_Label" );
   Input_Edit = new QLineEdit( this );
   Input_Edit->setObjectName( "Input_Edit" );
   Input_Edit->setFixedWidth( 70 );
   Output_Label = new platform::PlainLabel( "Output:", this );
   Output_Label->setObjectName( "Output_Label" );
   Output_Edit = new QLineEdit( this );
   Output_Edit->setObjectName( "Output_Edit" );
   Output_Edit->setFixedWidth( 70 );
   Prev_SpeedButton = SpeedButton( this, "Prev_SpeedButton", PrevPoint_Action );
   Next_SpeedButton = SpeedButton( this, "Next_SpeedButton", NextPoint_Action );
   First_SpeedButton = SpeedButton( this, "First_SpeedButton", FirstPoint_Action );
   Last_SpeedButton = SpeedButton( this, "Last_SpeedButton", LastPoint_Action );
   AddEditMode_SpeedButton = SpeedButton( this, "AddEditMode_SpeedButton", AddEditMode_Action );
   SelectMode_SpeedButton = SpeedButton( this, "SelectMode_SpeedButton", SelectMode_Action );
   DeleteMode_SpeedButton = SpeedButton( this, "DeleteMode_SpeedButton", DeleteMode_Action );
   Linear_CheckBox = new QCheckBox( "Linear", this );
   Linear_CheckBox->setObjectName( "Linear_CheckBox" );
   RealTimePreview_CheckBox = new QCheckBox( "R-T", this );
   RealTimePreview_CheckBox->setObjectName( "RealTimePreview_CheckBox" );
   RealTimePreview_CheckBox->setToolTip( "Real-Time Preview" );
   // The live preview's switch, not a button that applies the process to the previews.
   RealTimePreview_CheckBox->setProperty( "lf_hooked", true );
   Reset_Button = new QPushButton( "Reset", this );
   Reset_Button->setObjectName( "Reset_Button" );
   Reset_Button->setAutoDefault( false );
   // Wired to the action rather than to ResetCurves, so the button also honours Ctrl.
   connect( Reset_Button, &QPushButton::clicked, Reset_Action, &QAction::trigger );

   auto* point = new QGridLayout;
   point->addWidget( Input_Label, 0, 0 );
   point->addWidget( Input_Edit, 0, 1 );
   point->addWidget( First_SpeedButton, 0, 2 );
   point->addWidget( Prev_SpeedButton, 0, 3 );
   point->addWidget( Next_SpeedButton, 0, 4 );
   point->addWidget( Last_SpeedButton, 0, 5 );
   point->addWidget( Linear_CheckBox, 0, 6 );
   point->addWidget( Output_Label, 1, 0 );
   point->addWidget( Output_Edit, 1, 1 );
   point->addWidget( AddEditMode_SpeedButton, 1, 2 );
   point->addWidget( SelectMode_SpeedButton, 1, 3 );
   point->addWidget( DeleteMode_SpeedButton, 1, 4 );
   point->addWidget( RealTimePreview_CheckBox, 1, 6 );
   point->addWidget( Reset_Button, 1, 7 );

   ButtonRow bottom = MakeButtonRow(
       this, { "Preview_SpeedButton", "Apply_SpeedButton", "SelectPreviews_SpeedButton", "SelectImages_SpeedButton" } );
   bottom.row->setObjectName( "Bottom_Panel" );
   bottom.buttons[0]->setText( "Preview" );
   bottom.buttons[1]->setText( "Apply" );
   bottom.buttons[2]->setToolTip( "Select previews (Ctrl+F5)" );
   bottom.buttons[3]->setToolTip( "Select images (Ctrl+F9)" );

   auto* layout = new QVBoxLayout( this );
   layout->setContentsMargins( 5, 5, 5, 5 );
   layout->addWidget( Curve_Panel );
   layout->addWidget( ModeSelector_Panel );
   layout->addLayout( point );
   layout->addWidget( bottom.row );

   // Render timer for the live preview: drags restart it, and its handler renders and then sets
   // the next interval.
   RealTimePreview_Timer = TRealTimePreviewWindow::MakeRenderTimer( this, [this] { RealTimePreview_TimerTimer(); } );

   connect( ResetZoom_SpeedButton, &QToolButton::clicked, this, [this] { ResetZoom_SpeedButtonClick(); } );
   SetEditExitHandler( HorizontalZoom_Edit, [this] { HorizontalZoom_EditExit(); } );
   SetEditExitHandler( VerticalZoom_Edit, [this] { VerticalZoom_EditExit(); } );
   SetEditExitHandler( Input_Edit, [this] { Input_EditExit(); } );
   SetEditExitHandler( Output_Edit, [this] { Output_EditExit(); } );
   connect( ShowAll_CheckBox, &QCheckBox::clicked, this, [this] { ShowAll_CheckBoxClick(); } );
   connect( ShowGrid_CheckBox, &QCheckBox::clicked, this, [this] { ShowGrid_CheckBoxClick(); } );
   connect( Linear_CheckBox, &QCheckBox::clicked, this, [this] { Linear_CheckBoxClick(); } );
   connect( RealTimePreview_CheckBox, &QCheckBox::clicked, this, [this] { RealTimePreview_CheckBoxClick(); } );

   // SetZoom runs first: it sizes the paint box, which the plot coordinates depend on, and fills
   // the zoom edits.
   SetZoom( 1, 1 );
   SetMode( AddEditMode );
   UpdateInfo();
   UpdateControls();
   UpdateEdits();
   // The captions follow keys pressed and released anywhere, also where no window of the program saw the release.
   connect( &platform::KeyTracker::Instance(), &platform::KeyTracker::Changed, this, [this] { FormKey(); } );
}

TCurvesWindow::~TCurvesWindow()
{
   // Its own destruction sends events that change the key record.
   disconnect( &platform::KeyTracker::Instance(), nullptr, this, nullptr );
}

// ---- Instances and settings --------------------------------------------------------------------------------------

std::unique_ptr<Process> TCurvesWindow::NewInstance()
{
   // The process is built from the current curves; NewProbeInstance builds one with no parameters
   // given.
   return std::make_unique<CurvesTransform>( parameters );
}

std::unique_ptr<Process> TCurvesWindow::NewProbeInstance()
{
   return std::make_unique<CurvesTransform>();
}

void TCurvesWindow::ImportInstance( const Process& instance )
{
   const auto* curves = dynamic_cast<const CurvesTransform*>( &instance );
   if ( curves == nullptr )
      return;
   parameters.Assign( curves->Params() );
   // Imported curves may have other point counts, so every curve's selection goes back to its
   // first point.
   currentPoint.fill( 0 );
   RepaintPlot();
   UpdateInfo();
   UpdateEdits();
   UpdateControls();
   if ( realTimePreview )
      UpdateRealTimePreview();
}

void TCurvesWindow::LoadSettings( platform::Registry& registry )
{
   ReadRegistryBool( showAllCurves, registry, "CurvesWindow_ShowAllCurves" );
   ReadRegistryBool( showGrid, registry, "CurvesWindow_ShowGrid" );
   UpdateControls();
   RepaintPlot();
}

void TCurvesWindow::SaveSettings( platform::Registry& registry )
{
   registry.WriteBool( "CurvesWindow_ShowAllCurves", showAllCurves );
   registry.WriteBool( "CurvesWindow_ShowGrid", showGrid );
}

// ---- Readout and owner notifications -----------------------------------------------------------------------------

void TCurvesWindow::BeginReadout( TImageWindow::View& view, float r, float g, float b )
{
   readoutValues[0] = r;
   readoutValues[1] = g;
   readoutValues[2] = b;
   // A view without an RGB working space keeps the space read last.
   if ( view.RGBWorkingSpace() != nullptr )
      readoutSpace = *view.RGBWorkingSpace();
   readoutShown = true;
   RepaintPlot();
}

void TCurvesWindow::UpdateReadout( TImageWindow::View& view, float r, float g, float b )
{
   // A moving readout repaints exactly as a new one does.
   BeginReadout( view, r, g, b );
}

void TCurvesWindow::EndReadout( TImageWindow::View& )
{
   readoutShown = false;
   RepaintPlot();
}

void TCurvesWindow::RealTimePreviewOwnerChanged( QWidget* newOwner )
{
   // Another window has taken the live preview, so this one passes its flag, timer and checkbox to
   // SwitchedOff.
   if ( realTimePreview && newOwner != this )
      TRealTimePreviewWindow::SwitchedOff( realTimePreview, RealTimePreview_Timer, RealTimePreview_CheckBox );
}

// ---- Geometry -------------------------------------------------------------------------------------------------------

int32_t TCurvesWindow::PlotWidth() const
{
   return Curve_PaintBox->width();
}

int32_t TCurvesWindow::PlotHeight() const
{
   return Curve_PaintBox->height();
}

double TCurvesWindow::RoundToDecimals( double v )
{
   // Rounds to five decimals: 0.1234567 becomes 0.12346.
   return std::nearbyint( v * 100000 ) / 100000;
}

double TCurvesWindow::InputAt( int32_t X ) const
{
   // Column 0 is input 0 and the last column is input 1; at width 385, X = 192 gives 192 / 384 =
   // 0.5. The max keeps a one-pixel plot from dividing by zero.
   return RoundToDecimals( double( X ) / std::max( 1, PlotWidth() - 1 ) );
}

double TCurvesWindow::OutputAt( int32_t Y ) const
{
   // Rows run downward, so row 0 is output 1 and the last row is output 0.
   return RoundToDecimals( 1 - double( Y ) / std::max( 1, PlotHeight() - 1 ) );
}

int32_t TCurvesWindow::ColumnOf( double x ) const
{
   // Inverse of InputAt: x = 0.5 at width 385 gives column 192.
   return int32_t( std::nearbyint( ( PlotWidth() - 1 ) * x ) );
}

int32_t TCurvesWindow::RowOf( double y ) const
{
   return int32_t( std::nearbyint( ( PlotHeight() - 1 ) * ( 1 - y ) ) );
}

double TCurvesWindow::Tolerance( int32_t pixels ) const
{
   // A pixel radius in input units, scaled by width alone, so tolerances shrink as the plot is
   // zoomed: 3 pixels at width 770 is 3 / 769, about 0.0039.
   return double( pixels ) / std::max( 1, PlotWidth() - 1 );
}

QRect TCurvesWindow::VisibleRect() const
{
   // The part of the paint box now in view, in paint box coordinates, built from the scroll
   // offsets and the viewport size.
   const QSize client = Curve_ScrollBox->viewport()->size();
   return QRect( Curve_ScrollBox->horizontalScrollBar()->value(), Curve_ScrollBox->verticalScrollBar()->value(),
                 client.width(), client.height() );
}

// ---- Points -----------------------------------------------------------------------------------------------------------

int32_t TCurvesWindow::FindPoint( double x, double y, double tolerance ) const
{
   // Returns the first point of the current curve within a square of half-side tolerance around
   // (x, y), or −1 if there is none.
   const std::vector<float>& cx = parameters.x[size_t( currentCurve )];
   const std::vector<float>& cy = parameters.y[size_t( currentCurve )];
   for ( size_t i = 0; i < cx.size(); ++i )
      if ( std::abs( x - cx[i] ) <= tolerance && std::abs( y - cy[i] ) <= tolerance )
         return int32_t( i );
   return -1;
}

void TCurvesWindow::AddPoint( double x, double y, double tolerance )
{
   // Needs the inputs sorted in ascending order. A point whose input lies within tolerance of x
   // only takes the new output and becomes current, and the scan stops once the inputs pass x.
   // Otherwise a new point goes in at its sorted place: with inputs 0, 0.5, 1, x = 0.25 is
   // inserted at index 1, which becomes current.
   std::vector<float>& cx = parameters.x[size_t( currentCurve )];
   std::vector<float>& cy = parameters.y[size_t( currentCurve )];
   for ( size_t i = 0; i < cx.size(); ++i )
   {
      if ( std::abs( x - cx[i] ) <= tolerance )
      {
         cy[i] = float( y );
         currentPoint[size_t( currentCurve )] = int32_t( i );
         return;
      }
      if ( cx[i] > x )
         break;
   }
   const size_t at = size_t( std::upper_bound( cx.begin(), cx.end(), float( x ) ) - cx.begin() );
   cx.insert( cx.begin() + ptrdiff_t( at ), float( x ) );
   cy.insert( cy.begin() + ptrdiff_t( at ), float( y ) );
   currentPoint[size_t( currentCurve )] = int32_t( at );
}

void TCurvesWindow::MovePoint( double x, double y )
{
   std::vector<float>& cx = parameters.x[size_t( currentCurve )];
   std::vector<float>& cy = parameters.y[size_t( currentCurve )];
   const int32_t k = currentPoint[size_t( currentCurve )];
   if ( k < 0 || size_t( k ) >= cx.size() )
      return;
   // The output always follows the mouse, whatever happens to the input.
   cy[size_t( k )] = float( y );
   // The end points keep their inputs; an interior point moves only between its neighbours.
   if ( k > 0 && size_t( k ) + 1 < cx.size() && cx[size_t( k ) - 1] < float( x ) && float( x ) < cx[size_t( k ) + 1] )
      cx[size_t( k )] = float( x );
}

void TCurvesWindow::DeletePoint( double x, double y, double tolerance )
{
   // Only a point within tolerance of the click is affected.
   const int32_t k = FindPoint( x, y, tolerance );
   if ( k < 0 )
      return;
   std::vector<float>& cx = parameters.x[size_t( currentCurve )];
   std::vector<float>& cy = parameters.y[size_t( currentCurve )];
   int32_t& current = currentPoint[size_t( currentCurve )];
   const int32_t last = int32_t( cx.size() ) - 1;
   if ( k == 0 || k == last )
   {
      // The end points stay: they only go back to their end of the input range.
      cx[size_t( k )] = k == 0 ? 0.0f : 1.0f;
      current = k;
      return;
   }
   // The selection follows the list: deleting the current point selects the one before it.
   cx.erase( cx.begin() + k );
   cy.erase( cy.begin() + k );
   if ( current == k )
      current = k - 1;
   else if ( current > k )
      --current; // the same point, one place down
}

void TCurvesWindow::SelectPoint( int32_t index )
{
   if ( index < 0 || index >= parameters.Length( currentCurve ) )
      return;
   currentPoint[size_t( currentCurve )] = index;
   RepaintPlot();
   UpdateEdits();
}

void TCurvesWindow::NewPoint_ActionExecute()
{
   // A point halfway between the current point and the next one (the previous one for the last point), on the
   // curve as it is drawn.
   const std::vector<float>& cx = parameters.x[size_t( currentCurve )];
   const int32_t k = currentPoint[size_t( currentCurve )];
   // A curve needs two points to have a segment to split.
   if ( cx.size() < 2 )
      return;
   // a is the segment's left end. With inputs 0, 0.4, 1 and the last point current, a = 1 and x =
   // 0.7.
   const int32_t a = size_t( k ) + 1 < cx.size() ? k : k - 1;
   const double x = RoundToDecimals( ( double( cx[size_t( a )] ) + cx[size_t( a ) + 1] ) / 2 );
   // No point is added when the halfway input would sit within 0.00001 of either end.
   if ( x - cx[size_t( a )] < IdenticalAbscissae || cx[size_t( a ) + 1] - x < IdenticalAbscissae )
      return;
   const qor::TransferCurveEvaluator curve( parameters.x[size_t( currentCurve )], parameters.y[size_t( currentCurve )],
                                            parameters.linear[size_t( currentCurve )] );
   // The output is read off the curve as it stands, linear or not, so the shape stays the same.
   // With x already kept apart from both ends, tolerance 0 makes AddPoint insert rather than edit.
   AddPoint( x, RoundToDecimals( curve.Clamped( float( x ) ) ), 0 );
   CurveChanged( true );
}

// ---- Commands ---------------------------------------------------------------------------------------------------------

void TCurvesWindow::SelectCurve( int32_t curve )
{
   // Out-of-range curves are ignored; the controls are refreshed even when the curve is the same
   // one.
   if ( curve < 0 || curve >= CurvesTransform::NumberOfCurves )
      return;
   // Switching curves keeps each curve's own current point.
   if ( curve != currentCurve )
   {
      currentCurve = curve;
      RepaintPlot();
   }
   UpdateInfo();
   UpdateControls();
   UpdateEdits();
}

void TCurvesWindow::SetMode( int32_t newMode )
{
   mode = newMode;
   UpdateInfo();
   // The Add/Edit, Select and Delete buttons show modes 0 to 2; in the other modes none is down.
   AddEditMode_Action->setChecked( mode == AddEditMode );
   SelectMode_Action->setChecked( mode == SelectMode );
   DeleteMode_Action->setChecked( mode == DeleteMode );
   // The zoom actions are always unchecked, so clicking Zoom In or Zoom Out sets the mode without
   // leaving its button down.
   ZoomInMode_Action->setChecked( false );
   ZoomOutMode_Action->setChecked( false );
   switch ( mode )
   {
   case ZoomInMode:
      Curve_PaintBox->setCursor( ScreenCursor( CursorZoomIn ) );
      break;
   case ZoomOutMode:
      Curve_PaintBox->setCursor( ScreenCursor( CursorZoomOut ) );
      break;
   case PanMode:
      Curve_PaintBox->setCursor( ScreenCursor( CursorPan ) );
      break;
   default:
      Curve_PaintBox->setCursor( Qt::BlankCursor ); // the crosshair stands in for the cursor
      break;
   }
   if ( crosshairShown )
      RepaintPlot();
}

void TCurvesWindow::SetZoom( int32_t horizontal, int32_t vertical )
{
   const int32_t W0 = PlotWidth();
   const int32_t H0 = PlotHeight();
   const QRect visible = VisibleRect();
   // The point to hold in place is the crosshair, or the centre of the visible part when the mouse
   // is off the plot; it is kept as a fraction of the old size.
   int32_t cx = crosshairShown ? mouseX : visible.left() + visible.width() / 2;
   int32_t cy = crosshairShown ? mouseY : visible.top() + visible.height() / 2;
   cx = std::clamp( cx, 0, std::max( 0, W0 - 1 ) );
   cy = std::clamp( cy, 0, std::max( 0, H0 - 1 ) );
   const double fx = W0 > 1 ? double( cx ) / ( W0 - 1 ) : 0.5;
   const double fy = H0 > 1 ? double( cy ) / ( H0 - 1 ) : 0.5;

   // Each axis zooms on its own, from 1 to MaximumZoom.
   horizontalZoom = std::clamp( horizontal, 1, MaximumZoom );
   verticalZoom = std::clamp( vertical, 1, MaximumZoom );
   // The client area without scroll bars; an axis at zoom 1 loses the width of the other axis's bar.
   const QSize full = Curve_ScrollBox->size();
   const int32_t bar = Curve_ScrollBox->style()->pixelMetric( QStyle::PM_ScrollBarExtent, nullptr, Curve_ScrollBox );
   // At zoom 1 the paint box fits the viewport, less a bar's width when the other axis is zoomed
   // and shows its bar. When zoomed, it is the scroll area's size times the zoom.
   const int32_t W = horizontalZoom > 1 ? full.width() * horizontalZoom
                                        : ( verticalZoom > 1 ? full.width() - bar : full.width() );
   const int32_t H = verticalZoom > 1 ? full.height() * verticalZoom
                                      : ( horizontalZoom > 1 ? full.height() - bar : full.height() );
   Curve_PaintBox->resize( W, H );

   // The client area once the bars of the zoomed axes are shown.
   const int32_t clientWidth = full.width() - ( verticalZoom > 1 ? bar : 0 );
   const int32_t clientHeight = full.height() - ( horizontalZoom > 1 ? bar : 0 );
   // Scroll offset that centres the kept fraction in the client area. With a 16-pixel bar, zoom 2
   // on both axes gives W = 770 and a client width of 369, and fraction 0.5 gives round(769·0.5 −
   // 184.5) = 200, so columns 200 to 568 are shown.
   auto position = [&]( int32_t zoom, int32_t size, double fraction, int32_t clientSize )
   {
      if ( zoom < 2 )
         return 0;
      const int32_t p = int32_t( std::nearbyint( ( size - 1 ) * fraction - clientSize / 2.0 ) );
      return std::clamp( p, 0, size - 1 );
   };
   Curve_ScrollBox->horizontalScrollBar()->setValue( position( horizontalZoom, W, fx, clientWidth ) );
   Curve_ScrollBox->verticalScrollBar()->setValue( position( verticalZoom, H, fy, clientHeight ) );
   {
      // Written under the guard so handlers that check UpdatingControls ignore these changes.
      TMainWindow::ControlUpdateGuard guard;
      HorizontalZoom_Edit->setText( QString::number( horizontalZoom ) );
      VerticalZoom_Edit->setText( QString::number( verticalZoom ) );
   }
   RepaintPlot();
}

void TCurvesWindow::ResetCurves( bool all )
{
   // Each curve that is reset selects its point 0 again.
   for ( int32_t c = 0; c < CurvesTransform::NumberOfCurves; ++c )
      if ( all || c == currentCurve )
      {
         parameters.ResetCurve( c );
         currentPoint[size_t( c )] = 0;
      }
   RepaintPlot();
   UpdateInfo();
   UpdateEdits();
   if ( realTimePreview )
      UpdateRealTimePreview();
   // The timer is stopped with its interval back at the initial value, so the next drag starts at
   // the initial render rate.
   RealTimePreview_Timer->setInterval( TRealTimePreviewWindow::InitialRenderInterval );
   RealTimePreview_Timer->stop();
}

bool TCurvesWindow::FormKey()
{
   // Reads the key state from the shared tracker rather than from an event, so it also works when
   // the tracker's Changed signal calls it.
   const platform::KeyTracker& keys = platform::KeyTracker::Instance();
   const bool ctrl = keys.IsControlDown();
   const bool shift = keys.IsShiftDown();
   const bool alt = keys.IsAltDown();
   const bool space = keys.IsKeyDown( Qt::Key_Space );
   // The captions show what Reset and the zoom button will do: Ctrl means Reset All and 2:1, and
   // Ctrl+Shift means 4:1.
   Reset_Button->setText( ctrl ? "Reset All" : "Reset" );
   ResetZoom_SpeedButton->setText( ctrl ? ( shift ? "4:1" : "2:1" ) : "1:1" );
   // The captions follow keys held anywhere; the mouse mode only keys typed here, since Space or Ctrl typed in
   // another window's edit is meant for that window.
   if ( QApplication::activeWindow() != this )
      return ctrl || space;

   // Mode by keys, first match wins: Space+Ctrl+Alt zooms out, Space+Ctrl zooms in, Space alone
   // pans, Ctrl alone deletes, Shift alone selects, and anything else is add/edit. Ctrl+Shift
   // without Space therefore gives add/edit.
   int32_t wanted = AddEditMode;
   if ( space && ctrl && alt )
      wanted = ZoomOutMode;
   else if ( space && ctrl )
      wanted = ZoomInMode;
   else if ( space && !shift && !alt )
      wanted = PanMode;
   else if ( ctrl && !shift && !alt )
      wanted = DeleteMode;
   else if ( shift && !ctrl && !alt )
      wanted = SelectMode;
   // SetMode runs only on a change, so repeated key events do not repaint.
   if ( wanted != mode )
      SetMode( wanted );
   // True while Ctrl or Space is held; WantChildKey returns this.
   return ctrl || space;
}

bool TCurvesWindow::WantChildKey( QWidget* child, QKeyEvent* key )
{
   // The base class decides first; otherwise the window wants keys while Ctrl or Space is down.
   if ( TProcessingWindow::WantChildKey( child, key ) )
      return true;
   return FormKey();
}

void TCurvesWindow::keyPressEvent( QKeyEvent* event )
{
   // Mode and captions are updated before the base class handles the key.
   FormKey();
   TProcessingWindow::keyPressEvent( event );
}

void TCurvesWindow::keyReleaseEvent( QKeyEvent* event )
{
   FormKey();
   TProcessingWindow::keyReleaseEvent( event );
}

void TCurvesWindow::FormActivate()
{
   TProcessingWindow::FormActivate();
   // The captions follow the keys held on activation, but the mode always starts at add/edit.
   const bool ctrl = platform::KeyTracker::Instance().IsControlDown();
   const bool shift = platform::KeyTracker::Instance().IsShiftDown();
   Reset_Button->setText( ctrl ? "Reset All" : "Reset" );
   ResetZoom_SpeedButton->setText( ctrl ? ( shift ? "4:1" : "2:1" ) : "1:1" );
   SetMode( AddEditMode );
}

void TCurvesWindow::hideEvent( QHideEvent* event )
{
   TProcessingWindow::hideEvent( event );
   // Only a hide made by the program turns the live preview off; one made by the window system,
   // such as minimising, does not.
   if ( !event->spontaneous() && realTimePreview )
   {
      {
         TMainWindow::ControlUpdateGuard guard;
         RealTimePreview_CheckBox->setChecked( false );
      }
      // The checkbox was changed under the guard, so its handler is called directly afterwards to
      // switch the preview off.
      RealTimePreview_CheckBoxClick();
   }
}

// ---- Mouse ----------------------------------------------------------------------------------------------------------

void TCurvesWindow::Curve_PaintBoxMouseDown( Qt::MouseButton button, int32_t X, int32_t Y )
{
   // Only the left button acts; the crosshair position comes from mouse moves.
   if ( button != Qt::LeftButton )
      return;
   const double x = InputAt( X );
   const double y = OutputAt( Y );
   switch ( mode )
   {
   case AddEditMode:
      // dragState is 0 when idle, 1 while dragging a point and 2 while panning; later moves branch
      // on it.
      dragState = 1;
      // The preview renders when the timer fires, not on each mouse event.
      if ( realTimePreview )
         RestartTimer();
      // A click near an existing input edits that point; anywhere else adds a new one.
      AddPoint( x, y, Tolerance( AddTolerance ) );
      RepaintPlot();
      UpdateEdits();
      break;
   case SelectMode:
   {
      const int32_t k = FindPoint( x, y, Tolerance( SelectTolerance ) );
      if ( k >= 0 )
         currentPoint[size_t( currentCurve )] = k;
      RepaintPlot();
      UpdateEdits();
      break;
   }
   case DeleteMode:
      DeletePoint( x, y, Tolerance( DeleteTolerance ) );
      RepaintPlot();
      UpdateEdits();
      if ( realTimePreview )
         UpdateRealTimePreview();
      break;
   case ZoomInMode:
      // One step per click on both axes, each capped at MaximumZoom, so 2 by 1 becomes 3 by 2.
      if ( horizontalZoom < MaximumZoom || verticalZoom < MaximumZoom )
         SetZoom( std::min( horizontalZoom + 1, MaximumZoom ), std::min( verticalZoom + 1, MaximumZoom ) );
      break;
   case ZoomOutMode:
      if ( horizontalZoom > 1 || verticalZoom > 1 )
         SetZoom( std::max( horizontalZoom - 1, 1 ), std::max( verticalZoom - 1, 1 ) );
      break;
   case PanMode:
      dragState = 2;
      // panOrigin holds the mouse in viewport coordinates in 0 and 1, and the starting scroll
      // offsets in 2 and 3, with 0 for an axis that is not zoomed.
      panOrigin[0] = X - Curve_ScrollBox->horizontalScrollBar()->value();
      panOrigin[1] = Y - Curve_ScrollBox->verticalScrollBar()->value();
      panOrigin[2] = horizontalZoom > 1 ? Curve_ScrollBox->horizontalScrollBar()->value() : 0;
      panOrigin[3] = verticalZoom > 1 ? Curve_ScrollBox->verticalScrollBar()->value() : 0;
      break;
   default:
      break;
   }
   UpdateInfo();
}

void TCurvesWindow::Curve_PaintBoxMouseMove( int32_t X, int32_t Y )
{
   // Repeated positions are skipped once the crosshair shows.
   if ( X == mouseX && Y == mouseY && crosshairShown )
      return;
   const bool wasShown = crosshairShown;
   crosshairShown = false;
   // Outside the visible part with no drag, the crosshair is hidden and any pending render is
   // dropped. During a drag the mouse may leave the visible part and still steer.
   if ( dragState == 0 && !VisibleRect().contains( X, Y ) )
   {
      RealTimePreview_Timer->stop();
      UpdateInfo();
      if ( wasShown )
         RepaintPlot();
      return;
   }
   mouseX = X;
   mouseY = Y;
   crosshairShown = true;
   if ( dragState == 1 )
   {
      // Clamped, since a drag may run past the plot's edges.
      const double x = std::clamp( InputAt( X ), 0.0, 1.0 );
      const double y = std::clamp( OutputAt( Y ), 0.0, 1.0 );
      if ( realTimePreview )
         RestartTimer();
      MovePoint( x, y );
      UpdateEdits();
   }
   else if ( dragState == 2 )
   {
      // Plot coordinates move with the scroll position: the drag is measured in viewport coordinates.
      QScrollBar* h = Curve_ScrollBox->horizontalScrollBar();
      QScrollBar* v = Curve_ScrollBox->verticalScrollBar();
      const int32_t vx = X - h->value();
      const int32_t vy = Y - v->value();
      if ( horizontalZoom > 1 )
      {
         // Scrolling runs against the drag: moving the mouse 10 viewport pixels right lowers the
         // offset by 10, so the plot follows the hand.
         panOrigin[2] = std::clamp( panOrigin[2] + panOrigin[0] - vx, 0, PlotWidth() - 1 );
         panOrigin[0] = vx;
         h->setValue( panOrigin[2] );
      }
      if ( verticalZoom > 1 )
      {
         panOrigin[3] = std::clamp( panOrigin[3] + panOrigin[1] - vy, 0, PlotHeight() - 1 );
         panOrigin[1] = vy;
         v->setValue( panOrigin[3] );
      }
   }
   RepaintPlot();
   UpdateInfo();
}

void TCurvesWindow::Curve_PaintBoxMouseUp( Qt::MouseButton, int32_t X, int32_t Y )
{
   // A release outside the visible part hides the crosshair.
   if ( crosshairShown && !VisibleRect().contains( X, Y ) )
   {
      crosshairShown = false;
      RepaintPlot();
   }
   dragState = 0;
   // A render still pending from the drag happens now, so the preview shows the final position.
   if ( RealTimePreview_Timer->isActive() )
   {
      RealTimePreview_Timer->stop();
      RealTimePreview_TimerTimer();
   }
   UpdateInfo();
}

void TCurvesWindow::Curve_PaintBoxLeave()
{
   // During a drag the crosshair stays, since the paint box still receives the moves.
   if ( dragState != 0 || !crosshairShown )
      return;
   crosshairShown = false;
   RepaintPlot();
   UpdateInfo();
}

// ---- Controls -------------------------------------------------------------------------------------------------------

void TCurvesWindow::ResetZoom_SpeedButtonClick()
{
   const platform::KeyTracker& keys = platform::KeyTracker::Instance();
   // Gives 1, 2 or 4, matching the caption FormKey shows.
   const int32_t zoom = keys.IsControlDown() ? ( keys.IsShiftDown() ? 4 : 2 ) : 1;
   SetZoom( zoom, zoom );
}

void TCurvesWindow::HorizontalZoom_EditExit()
{
   try
   {
      // Text outside 1 to MaximumZoom is rejected. A valid value returns here, so only a rejected
      // one reaches the rewrite below, which shows the current zoom again.
      const int32_t zoom = int32_t( ReadNumberFromEdit( HorizontalZoom_Edit, 1, MaximumZoom, false ) );
      if ( zoom != horizontalZoom )
         SetZoom( zoom, verticalZoom );
      return;
   }
   catch ( const qor::CatchedException& )
   {
      inputError = true;
   }
   TMainWindow::ControlUpdateGuard guard;
   HorizontalZoom_Edit->setText( QString::number( horizontalZoom ) );
}

void TCurvesWindow::VerticalZoom_EditExit()
{
   try
   {
      const int32_t zoom = int32_t( ReadNumberFromEdit( VerticalZoom_Edit, 1, MaximumZoom, false ) );
      if ( zoom != verticalZoom )
         SetZoom( horizontalZoom, zoom );
      return;
   }
   catch ( const qor::CatchedException& )
   {
      inputError = true;
   }
   TMainWindow::ControlUpdateGuard guard;
   VerticalZoom_Edit->setText( QString::number( verticalZoom ) );
}

void TCurvesWindow::Input_EditExit()
{
   std::vector<float>& cx = parameters.x[size_t( currentCurve )];
   std::vector<float>& cy = parameters.y[size_t( currentCurve )];
   int32_t& k = currentPoint[size_t( currentCurve )];
   // End points keep their inputs, so their edit is only refreshed.
   if ( k <= 0 || size_t( k ) + 1 >= cx.size() )
   {
      UpdateEdits(); // the end points keep their inputs
      return;
   }
   try
   {
      // The typed input is rounded to five decimals, as points placed by the mouse are.
      const float value = float( RoundToDecimals( double( ReadNumberFromEdit( Input_Edit, 0, 1, true ) ) ) );
      if ( value != cx[size_t( k )] )
      {
         // An input within 0.00001 of any point, the edited one included, is refused with a
         // message, and UpdateEdits below shows the old value again.
         if ( std::any_of( cx.begin(), cx.end(),
                           [value]( float xi ) { return std::abs( double( xi ) - value ) < IdenticalAbscissae; } ) )
            platform::ShowMessage( platform::Icon::Error, "Curves",
                                   "Cannot have two points with identical abscissae - previous value inserted." );
         else
         {
            // The point moves with its output to the new input's place, and stays the current point.
            const float output = cy[size_t( k )];
            // Removed and reinserted at its sorted place, so typing past a neighbour reorders the
            // points. With inputs 0, 0.3, 0.6, 1, setting point 1 to 0.8 gives 0, 0.6, 0.8, 1, and
            // the point becomes index 2.
            cx.erase( cx.begin() + k );
            cy.erase( cy.begin() + k );
            const size_t at = size_t( std::upper_bound( cx.begin(), cx.end(), value ) - cx.begin() );
            cx.insert( cx.begin() + ptrdiff_t( at ), value );
            cy.insert( cy.begin() + ptrdiff_t( at ), output );
            k = int32_t( at );
            RepaintPlot();
            if ( realTimePreview )
               UpdateRealTimePreview();
         }
      }
   }
   catch ( const qor::CatchedException& )
   {
      inputError = true;
   }
   // Rewrites both edits from the stored point, whether or not the value was taken.
   UpdateEdits();
}

void TCurvesWindow::Output_EditExit()
{
   std::vector<float>& cy = parameters.y[size_t( currentCurve )];
   const int32_t k = currentPoint[size_t( currentCurve )];
   try
   {
      // Outputs have no ordering rule, so no neighbour check is needed.
      const float value = float( RoundToDecimals( double( ReadNumberFromEdit( Output_Edit, 0, 1, true ) ) ) );
      if ( value != cy[size_t( k )] )
      {
         cy[size_t( k )] = value;
         RepaintPlot();
         if ( realTimePreview )
            UpdateRealTimePreview();
      }
   }
   catch ( const qor::CatchedException& )
   {
      inputError = true;
   }
   // The edit always ends up showing the stored output, formatted to Decimals.
   TMainWindow::ControlUpdateGuard guard;
   Output_Edit->setText( QString::fromStdString( FormatReal( cy[size_t( k )], Decimals ) ) );
}

void TCurvesWindow::ShowAll_CheckBoxClick()
{
   if ( UpdatingControls() )
      return;
   // A display option only; SaveSettings stores it.
   showAllCurves = ShowAll_CheckBox->isChecked();
   RepaintPlot();
}

void TCurvesWindow::ShowGrid_CheckBoxClick()
{
   if ( UpdatingControls() )
      return;
   showGrid = ShowGrid_CheckBox->isChecked();
   RepaintPlot();
}

void TCurvesWindow::Linear_CheckBoxClick()
{
   if ( UpdatingControls() )
      return;
   // Each curve has its own linear flag, and the preview is rebuilt at once.
   parameters.linear[size_t( currentCurve )] = Linear_CheckBox->isChecked();
   RepaintPlot();
   if ( realTimePreview )
      UpdateRealTimePreview();
}

void TCurvesWindow::RealTimePreview_CheckBoxClick()
{
   if ( UpdatingControls() )
      return;
   realTimePreview = RealTimePreview_CheckBox->isChecked();
   // The preview window receives this window, the flag, the timer and the render callback.
   RealTimePreviewWindow().Switch( this, realTimePreview, RealTimePreview_Timer, [this] { UpdateRealTimePreview(); } );
}

// ---- Real-time preview ------------------------------------------------------------------------------------------------

void TCurvesWindow::BuildTransferTables()
{
   TRealTimePreviewWindow& preview = RealTimePreviewWindow();
   // The tables start from their reset state; only curves that differ from identity get an
   // evaluator and write to them.
   preview.ResetTransferTables();
   std::array<std::unique_ptr<qor::TransferCurveEvaluator>, CurvesTransform::NumberOfCurves> curves;
   for ( int32_t c = 0; c < CurvesTransform::NumberOfCurves; ++c )
      if ( !parameters.IsIdentity( c ) )
         curves[size_t( c )] = std::make_unique<qor::TransferCurveEvaluator>(
             parameters.x[size_t( c )], parameters.y[size_t( c )], parameters.linear[size_t( c )] );

   // Colour tables: the channel's curve, then RGB/K, in the order of execution; table 3 (grey) RGB/K alone.
   const qor::TransferCurveEvaluator* combined = curves[CurvesTransform::RGBK].get();
   // Tables 0 to RGBK each apply the channel's curve and then the RGB/K curve. With only R edited,
   // table 0 is filled and the others stay as reset.
   for ( int32_t q = 0; q <= CurvesTransform::RGBK; ++q )
   {
      const qor::TransferCurveEvaluator* channel = q < CurvesTransform::RGBK ? curves[size_t( q )].get() : nullptr;
      // A table with neither curve active is left as reset.
      if ( channel == nullptr && combined == nullptr )
         continue;
      auto fill = [channel, combined]( uint8_t* table, int64_t size, int64_t i0, int64_t i1 )
      {
         // One cursor per curve, since the two curves are evaluated at different inputs. Each fill
         // call makes its own pair, so parallel chunks share none.
         qor::SplineCursor first, second;
         for ( int64_t i = i0; i < i1; ++i )
         {
            // Entry i maps the input i / (size − 1), so the first entry maps 0 and the last maps
            // 1.
            float v = float( i ) / float( size - 1 );
            if ( channel != nullptr )
               v = channel->Clamped( v, first );
            if ( combined != nullptr )
               v = combined->Clamped( v, second );
            table[i] = DisplayByte( v );
         }
      };
      // The 256-entry byte table is filled first, then the FineTableSize table in parallel chunks.
      fill( preview.transferTables.bytes[size_t( q )].data(), 256, 0, 256 );
      // And at the samples' resolution, so that the preview maps the samples themselves.
      auto& fine = preview.transferTables.fine[size_t( q )];
      fine.resize( size_t( TRealTimePreviewWindow::FineTableSize ) );
      qor::ParallelFor( TRealTimePreviewWindow::FineTableSize,
                        [&]( int64_t i0, int64_t i1 )
                        { fill( fine.data(), TRealTimePreviewWindow::FineTableSize, i0, i1 ); } );
   }
   // L, H and S each get 256 float entries, indexed from L.
   for ( int32_t c = CurvesTransform::L; c <= CurvesTransform::S; ++c )
   {
      const qor::TransferCurveEvaluator* curve = curves[size_t( c )].get();
      if ( curve == nullptr )
         continue;
      auto& table = preview.transferTables.floats[size_t( c - CurvesTransform::L )];
      bool active = false;
      qor::SplineCursor cursor;
      for ( int j = 0; j < 256; ++j )
      {
         table[size_t( j )] = curve->Clamped( float( j ) / 255.0f, cursor );
         // The table counts as active once any entry differs from its identity value j / 255.
         active = active || (long double)table[size_t( j )] != j / 255.0L;
      }
      preview.floatTableActive[size_t( c - CurvesTransform::L )] = active;
   }
}

void TCurvesWindow::UpdateRealTimePreview()
{
   BuildTransferTables();
   TRealTimePreviewWindow& preview = RealTimePreviewWindow();
   // The tables are rebuilt even while the preview is hidden; only the redraw waits.
   if ( preview.isVisible() )
      preview.UpdatePreview( true );
}

void TCurvesWindow::RestartTimer()
{
   // Stopping and then starting restarts the countdown, so during a drag the render waits until
   // the mouse pauses for one interval.
   RealTimePreview_Timer->stop();
   RealTimePreview_Timer->start();
}

void TCurvesWindow::RealTimePreview_TimerTimer()
{
   // Stopped first so it does not fire again until it is restarted.
   RealTimePreview_Timer->stop();
   if ( !realTimePreview )
      return;
   QElapsedTimer clock;
   clock.start();
   UpdateRealTimePreview();
   // The next interval is derived from how long this render took, in milliseconds.
   RealTimePreview_Timer->setInterval(
      TRealTimePreviewWindow::NextRenderInterval( double( clock.nsecsElapsed() ) / 1e6 ) );
}

// ---- Refreshing controls ---------------------------------------------------------------------------------------------

void TCurvesWindow::UpdateEdits()
{
   const std::vector<float>& cx = parameters.x[size_t( currentCurve )];
   const std::vector<float>& cy = parameters.y[size_t( currentCurve )];
   int32_t& k = currentPoint[size_t( currentCurve )];
   // The current point is clamped to the curve, for example after deletions or an import with
   // fewer points. An empty curve gives 0 and blank edits.
   k = std::clamp( k, 0, std::max( 0, int32_t( cx.size() ) - 1 ) );
   TMainWindow::ControlUpdateGuard guard;
   if ( cx.empty() )
   {
      Input_Edit->clear();
      Output_Edit->clear();
      return;
   }
   Input_Edit->setText( QString::fromStdString( FormatReal( cx[size_t( k )], Decimals ) ) );
   Output_Edit->setText( QString::fromStdString( FormatReal( cy[size_t( k )], Decimals ) ) );
   // Only interior points have an editable input.
   const bool interior = k > 0 && size_t( k ) + 1 < cx.size();
   Input_Edit->setEnabled( interior );
   Input_Label->setEnabled( interior );
}

void TCurvesWindow::UpdateControls()
{
   TMainWindow::ControlUpdateGuard guard;
   // Pushes the window's state into the controls under the guard, so their handlers ignore the
   // changes.
   Channel_Actions[size_t( currentCurve )]->setChecked( true );
   ShowAll_CheckBox->setChecked( showAllCurves );
   ShowGrid_CheckBox->setChecked( showGrid );
   Linear_CheckBox->setChecked( parameters.linear[size_t( currentCurve )] );
   RealTimePreview_CheckBox->setChecked( realTimePreview );
   HorizontalZoom_Edit->setText( QString::number( horizontalZoom ) );
   VerticalZoom_Edit->setText( QString::number( verticalZoom ) );
}

void TCurvesWindow::RepaintPlot()
{
   // Only schedules a repaint; the painting happens later, in Curve_PaintBoxPaint.
   Curve_PaintBox->update();
}

void TCurvesWindow::CurveChanged( bool rebuildPreview )
{
   RepaintPlot();
   UpdateEdits();
   UpdateInfo();
   // Callers pass false when the preview needs no rebuild.
   if ( rebuildPreview && realTimePreview )
      UpdateRealTimePreview();
}

TCurvesWindow& CurvesWindow()
{
   // The QPointer turns null once the window is destroyed, so the next call creates a fresh window
   // parented to the main window.
   static QPointer<TCurvesWindow> window;
   if ( window.isNull() )
      window = new TCurvesWindow( MainWindow );
   return *window;
}
