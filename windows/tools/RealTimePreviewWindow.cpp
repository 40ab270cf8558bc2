/*
 * Shows a live preview of an image window's view through transfer tables, optionally blended
 * through the window's mask, next to the control that owns it. BuildSourceBitmap renders the
 * view's image reduced to fit the paint box and keeps float samples of the same size.
 * BuildMaskBitmap renders the mask at the same zoom. RenderPreview runs RenderRows in parallel
 * into the preview bitmap, which the paint box draws at its aspect. During a render, rebuild, mask
 * and render requests only set pending flags, which RunDeferredWork serves afterwards: a rebuild
 * first, then the mask, then a render.
 */
#include "windows/tools/RealTimePreviewWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMargins>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "classlib/Exception.h"
#include "classlib/Parallel.h"
#include "classlib/RGBColorSystem.h"
#include "platform/ColorManagementSettings.h"
#include "platform/PlainText.h"
#include "support/Utils.h"
#include "windows/frames/ViewsListFrame.h"
#include "windows/image/Bitmaps.h"
#include "windows/image/Cursors.h"
#include "windows/main/MainWindow.h"

namespace
{

// Grey fill behind the paint box and around the drawn bitmap.
const QColor PanelColor( 80, 80, 80 );

// True while the main window updates controls itself, so change handlers such as
// Lossy_ComboBoxChange can ignore those changes.
bool UpdatingControls()
{
   return MainWindow != nullptr && MainWindow->UpdatingControls();
}

// The paint box of the preview: its painting and mouse go to the window's handlers.
class PreviewPaintBox : public QWidget
{
public:
   PreviewPaintBox( TRealTimePreviewWindow* window, QWidget* parent ) : QWidget( parent ), window( window )
   {
      // Moves are reported without a button held, which the position and colour readout needs.
      setMouseTracking( true );
      // The paint handler fills every pixel of the box, with the bitmap or the panel colour, so Qt
      // need not clear it first.
      setAttribute( Qt::WA_OpaquePaintEvent );
   }

protected:
   void paintEvent( QPaintEvent* ) override
   {
      QPainter painter( this );
      window->Image_PaintBoxPaint( painter );
   }
   void mousePressEvent( QMouseEvent* e ) override
   {
      // Positions are rounded to whole pixels before they reach the window's handlers.
      window->Image_PaintBoxMouseDown( e->button(), e->position().toPoint().x(), e->position().toPoint().y() );
   }
   void mouseMoveEvent( QMouseEvent* e ) override
   {
      window->Image_PaintBoxMouseMove( e->position().toPoint().x(), e->position().toPoint().y() );
   }
   void mouseReleaseEvent( QMouseEvent* e ) override
   {
      window->Image_PaintBoxMouseUp( e->button(), e->position().toPoint().x(), e->position().toPoint().y() );
   }

private:
   TRealTimePreviewWindow* window;
};

// An index into a 256-entry float table for a component in [0, 1]: the display byte of v.
inline int32_t TableIndex( float v )
{
   return DisplayByte( v );
}

// Clamps a component to [0, 1], e.g. 1.2 -> 1 and -0.1 -> 0.
inline float Unit( float v )
{
   return v > 0.0f ? ( v < 1.0f ? v : 1.0f ) : 0.0f; // NaN -> 0
}

// The display byte of a component c in [0, 1] blended through a mask byte m with a source byte s:
// (m c + (255 - m) s / 255) rounded once, in double (m c is exact there), ties to even.
inline uint8_t BlendedByte( float c, uint32_t m, uint32_t s )
{
   // Example: c 0.5, m 128, s 200 gives 64 + 127 * 200 / 255 = 163.6, written as 164.
   return uint8_t( std::nearbyint( double( m ) * double( c ) + double( 255 - m ) * double( s ) / 255.0 ) );
}

// A byte blended through a mask byte: the processed value where the mask is 255, the source where it is 0.
inline uint8_t Blend( uint32_t processed, uint32_t mask, uint32_t source )
{
   // (o m + (255 - m) s) / 255 rounded to nearest; with an odd divisor there are no ties.
   return uint8_t( ( processed * mask + ( 255 - mask ) * source + 127 ) / 255 );
}

// What one rendering reads: the bitmaps' rows (bytes blue, green, red, unused per pixel), copies of the tables and
// of the working space, so that nothing the rendering uses can change under it.
struct RenderInputs
{
   const uchar* source = nullptr;
   qsizetype sourceStride = 0;
   const uchar* mask = nullptr; // nullptr: no masking
   qsizetype maskStride = 0;
   // The rows written, four bytes per pixel like the source.
   uchar* preview = nullptr;
   qsizetype previewStride = 0;
   // The samples behind the source bitmap's pixels (rows of `width`), one plane per channel, and the fine tables
   // that map them; a channel whose table is nullptr maps its byte.
   const float* samples[3] = {};
   // Indices 0 to 2 are the red, green and blue tables; index 3 is the grey table.
   const uint8_t* fine[4] = {};
   int32_t width = 0;
   // One channel: table 3 (or the byte table 3) gives one value, written to blue, green and red
   // alike.
   bool grey = false;
   TRealTimePreviewWindow::TransferTables tables;
   // Which float tables apply: 0 lightness, 1 hue, 2 saturation.
   std::array<bool, 3> active{};
   // The working space used for the Lab conversions, copied from the window.
   qor::RGBColorSystem rgbws;
};

// The preview pixels of rows [y0, y1).
void RenderRows( const RenderInputs& in, int64_t y0, int64_t y1 )
{
   // Byte tables are indexed by channel (0 red, 1 green, 2 blue, 3 grey); float tables by 0
   // lightness, 1 hue, 2 saturation.
   const auto& t = in.tables.bytes;
   const auto& f = in.tables.floats;
   const bool lightness = in.active[0];
   const bool hueSaturation = in.active[1] || in.active[2];
   // The common case of a stretch, unmasked: straight from the samples through the fine tables to the words.
   if ( in.mask == nullptr && !lightness && !hueSaturation &&
        ( in.grey ? in.fine[3] != nullptr : in.fine[0] != nullptr && in.fine[1] != nullptr && in.fine[2] != nullptr ) )
   {
      auto index = []( float v ) { return TRealTimePreviewWindow::FineIndex( v ); };
      for ( int64_t y = y0; y < y1; ++y )
      {
         auto* out = reinterpret_cast<uint32_t*>( in.preview + y * in.previewStride );
         // Sample planes hold rows of exactly `width` floats with no padding, so row y starts at y
         // * width.
         const int64_t at = y * in.width;
         if ( in.grey )
            for ( int32_t x = 0; x < in.width; ++x )
            {
               const uint32_t v = in.fine[3][index( in.samples[0][at + x] )];
               // Opaque alpha in the top byte, then the grey value in red, green and blue.
               out[x] = 0xFF000000u | v << 16 | v << 8 | v;
            }
         else
            for ( int32_t x = 0; x < in.width; ++x )
               out[x] = 0xFF000000u | uint32_t( in.fine[0][index( in.samples[0][at + x] )] ) << 16 |
                        uint32_t( in.fine[1][index( in.samples[1][at + x] )] ) << 8 |
                        uint32_t( in.fine[2][index( in.samples[2][at + x] )] );
      }
      return;
   }
   for ( int64_t y = y0; y < y1; ++y )
   {
      const uchar* s = in.source + y * in.sourceStride;
      const uchar* m = in.mask != nullptr ? in.mask + y * in.maskStride : nullptr;
      uchar* p = in.preview + y * in.previewStride;
      // A plane is only read through `mapped` when its channel's fine table is set, and
      // RenderPreview sets the plane together with the table.
      const float* sr = in.samples[0] != nullptr ? in.samples[0] + y * in.width : nullptr;
      const float* sg = in.samples[1] != nullptr ? in.samples[1] + y * in.width : nullptr;
      const float* sb = in.samples[2] != nullptr ? in.samples[2] + y * in.width : nullptr;
      // Display value of channel q (table q) at x: from the sample where a fine table maps it, else from the byte.
      auto mapped = [&]( int32_t q, const float* samples, int32_t x, uint8_t byte ) -> uint8_t
      {
         return in.fine[q] != nullptr ? in.fine[q][TRealTimePreviewWindow::FineIndex( samples[x] )] : t[q][byte];
      };
      // Source, mask and preview all step four bytes per pixel; the mask pointer stays null when
      // there is no mask.
      for ( int32_t x = 0; x < in.width; ++x, s += 4, p += 4, m = m != nullptr ? m + 4 : nullptr )
      {
         p[3] = 255;
         if ( in.grey )
         {
            uint8_t v = mapped( 3, sr, x, s[0] );
            if ( m != nullptr )
               v = Blend( v, m[0], s[0] );
            p[0] = p[1] = p[2] = v;
            continue;
         }
         // Blue, green, red in memory.
         const uint8_t ob = mapped( 2, sb, x, s[0] ), og = mapped( 1, sg, x, s[1] ), orr = mapped( 0, sr, x, s[2] );
         if ( !lightness && !hueSaturation )
         {
            if ( m != nullptr )
            {
               p[0] = Blend( ob, m[0], s[0] );
               p[1] = Blend( og, m[1], s[1] );
               p[2] = Blend( orr, m[2], s[2] );
            }
            else
            {
               p[0] = ob;
               p[1] = og;
               p[2] = orr;
            }
            continue;
         }

         // The mapped bytes become components in [0, 1] for the colour conversions.
         float r = orr / 255.0f, g = og / 255.0f, b = ob / 255.0f;
         if ( lightness )
         {
            float L, a, bb;
            in.rgbws.RGBToCIELab( L, a, bb, r, g, b );
            // Only lightness goes through table 0, looked up at its display byte; a and b are
            // kept.
            L = f[0][size_t( TableIndex( L ) )];
            in.rgbws.CIELabToRGB( r, g, b, L, a, bb );
         }
         if ( hueSaturation )
         {
            if ( lightness )
            {
               // A lightness change can push components outside [0, 1], so they are clamped before
               // the HSV conversion.
               r = Unit( r );
               g = Unit( g );
               b = Unit( b );
            }
            float h, sat, v;
            qor::RGBToHSV( h, sat, v, r, g, b );
            // The lightness before the hue and saturation change, restored after it. Only those
            // tables then alter the colour, not how light it is.
            const float L0 = in.rgbws.RGBToCIEL( r, g, b );
            if ( in.active[1] )
               h = f[1][size_t( TableIndex( h ) )];
            if ( in.active[2] )
               sat = f[2][size_t( TableIndex( sat ) )];
            qor::HSVToRGB( r, g, b, h, sat, v );
            float L, a, bb;
            in.rgbws.RGBToCIELab( L, a, bb, r, g, b );
            in.rgbws.CIELabToRGB( r, g, b, L0, a, bb );
         }
         // Clamped components in memory order: blue, green, red.
         const float c[3] = { Unit( b ), Unit( g ), Unit( r ) };
         for ( int k = 0; k < 3; ++k )
            p[k] = m != nullptr ? BlendedByte( c[k], m[k], s[k] ) : DisplayByte( c[k] );
      }
   }
}

// The samples of channels 0 .. channels-1 of a rectangle as the renderer reduces them for its bitmap at a zoom of
// 1 or a reduction 1:n: each n x n block summed in floats, rows outer and columns inner, times 1/n^2; the blocks
// past the last whole one are left out like the bitmap's. Empty for a magnifying zoom.
qor::Image ReducedSamples( const qor::Image& image, int32_t left, int32_t top, int32_t width, int32_t height,
                           int32_t zoom, int32_t channels )
{
   if ( zoom > 1 )
      return qor::Image();
   // The reduction factor is capped by width and height so at least one block fits, e.g. zoom -4
   // on 1000 x 600 gives n 4 and a 250 x 150 result. Zoom 1 gives n 1.
   const int32_t n = std::max( 1, std::min( { zoom < 0 ? -zoom : 1, width, height } ) );
   // Partial blocks are dropped: a width of 1002 at n 4 still gives 250.
   const int32_t w = width / n, h = height / n;
   if ( w < 1 || h < 1 )
      return qor::Image();
   qor::Image samples( w, h, channels, channels == 3 ? qor::ColorSpace::RGB : qor::ColorSpace::Gray );
   const float scale = 1.0f / float( n * n );
   // Each work item is one row of one channel (channel i / h, row i % h). Each chunk of work items
   // keeps its own row of sums.
   qor::ParallelFor(
       int64_t( h ) * channels,
       [&]( int64_t i0, int64_t i1 )
       {
          std::vector<float> sums( static_cast<size_t>( w ) );
          for ( int64_t i = i0; i < i1; ++i )
          {
             const int32_t c = int32_t( i / h ), y = int32_t( i % h );
             float* out = samples.ScanLine( c, y );
             if ( n == 1 )
             {
                // At n 1 the row is copied as it is.
                std::copy_n( image.ScanLine( c, top + y ) + left, w, out );
                continue;
             }
             std::fill( sums.begin(), sums.end(), 0.0f );
             for ( int32_t r = 0; r < n; ++r )
             {
                const float* row = image.ScanLine( c, top + y * n + r ) + left;
                for ( int32_t x = 0; x < w; ++x )
                   for ( int32_t k = 0; k < n; ++k )
                      sums[size_t( x )] += row[x * n + k];
             }
             for ( int32_t x = 0; x < w; ++x )
                out[x] = sums[size_t( x )] * scale;
          }
       },
       nullptr, 1, 16 );
   return samples;
}

} // namespace

// ---- Construction ---------------------------------------------------------------------------------------------------

TRealTimePreviewWindow::TRealTimePreviewWindow( QWidget* owner ) : TLFToolWindow( owner )
{
   setObjectName( "RealTimePreviewWindow" );
   setWindowTitle( "Real Time Preview" );

   Image_Panel = new QFrame( this );
   Image_Panel->setObjectName( "Image_Panel" );
   Image_Panel->setMinimumSize( 64, 64 );
   Image_Panel->setAutoFillBackground( true );
   QPalette palette = Image_Panel->palette();
   palette.setColor( QPalette::Window, PanelColor );
   Image_Panel->setPalette( palette );
   Image_Panel->setSizePolicy( QSizePolicy::Expanding, QSizePolicy::Expanding );
   Image_PaintBox = new PreviewPaintBox( this, Image_Panel );
   Image_PaintBox->setObjectName( "Image_PaintBox" );
   // The readout cursor, since clicks and moves over the box read pixel values.
   Image_PaintBox->setCursor( ScreenCursor( CursorReadout ) );
   auto* panelLayout = new QVBoxLayout( Image_Panel );
   panelLayout->setContentsMargins( 0, 0, 0, 0 );
   panelLayout->addWidget( Image_PaintBox );
   // The panel is watched so that a resize rebuilds the bitmaps at the new size (see eventFilter).
   Image_Panel->installEventFilter( this );

   auto* bottom = new QWidget( this );
   bottom->setObjectName( "Bottom_Panel" );
   auto* bottomLayout = new QHBoxLayout( bottom );
   bottomLayout->setContentsMargins( 0, 0, 0, 0 );
   ViewsList = new TViewsListFrame( bottom );
   ViewsList->setObjectName( "ViewsList" );
   bottomLayout->addWidget( ViewsList, 1 );
   bottomLayout->addWidget( new platform::PlainLabel( "Lossy:  ", bottom ) );
   Lossy_ComboBox = new QComboBox( bottom );
   Lossy_ComboBox->setObjectName( "Lossy_ComboBox" );
   bottomLayout->addWidget( Lossy_ComboBox );
   GoToOwner_Button = new QPushButton( "-> Owner", bottom );
   GoToOwner_Button->setObjectName( "GoToOwner_Button" );
   bottomLayout->addWidget( GoToOwner_Button );

   auto* layout = new QVBoxLayout( this );
   layout->setContentsMargins( 4, 4, 4, 4 );
   layout->addWidget( Image_Panel, 1 );
   layout->addWidget( bottom );

   ShowInfo_Timer = new QTimer( this );
   ShowInfo_Timer->setObjectName( "ShowInfo_Timer" );
   // Started as a render begins and stopped as it ends; if it fires in between, the main window
   // says a preview is being generated.
   ShowInfo_Timer->setInterval( 50 );

   // Identity tables, so that a first render shows the source unchanged.
   ResetTransferTables();
   {
      TMainWindow::ControlUpdateGuard guard;
      // Lossy levels 0 to 8, each subtracted from the zoom in PreviewZoom; the item index is the
      // level.
      for ( int i = 0; i <= 8; ++i )
         Lossy_ComboBox->addItem( QString::number( i ) );
      Lossy_ComboBox->setCurrentIndex( lossy );
   }
   ViewsList->Rebuild();
   GoToOwner_Button->setEnabled( false );
   resize( 320, 320 );

   // Handlers are connected only after the controls are set up.
   connect( ViewsList, &TViewsListFrame::ViewSelected, this, [this]( TImageWindow::View* view ) { SelectView( view ); } );
   connect( Lossy_ComboBox, &QComboBox::currentIndexChanged, this, [this] { Lossy_ComboBoxChange(); } );
   connect( GoToOwner_Button, &QPushButton::clicked, this, [this] { GoToOwner_ButtonClick(); } );
   connect( ShowInfo_Timer, &QTimer::timeout, this, [this] { ShowInfo_TimerTimer(); } );
}

TRealTimePreviewWindow::~TRealTimePreviewWindow() = default;

// ---- Tables and owners ---------------------------------------------------------------------------------------------

void TRealTimePreviewWindow::ResetTransferTables()
{
   // Byte tables map each byte to itself.
   for ( auto& table : transferTables.bytes )
      for ( int i = 0; i < 256; ++i )
         table[size_t( i )] = uint8_t( i );
   // Float tables give i / 255, computed in long double and stored as float.
   for ( auto& table : transferTables.floats )
      for ( int i = 0; i < 256; ++i )
         table[size_t( i )] = float( i * ( 1.0L / 255 ) );
   // Empty fine tables make RenderPreview use the byte tables instead.
   for ( auto& table : transferTables.fine )
      table.clear();
   floatTableActive = { false, false, false };
}

void TRealTimePreviewWindow::UpdatePreview( bool keepResponsive )
{
   RenderPreview( keepResponsive );
   Image_PaintBox->update();
}

void TRealTimePreviewWindow::SetOwner( QWidget* control )
{
   // Event filters move with the owner only when it changes; the button state below is refreshed
   // on every call.
   if ( control != owner.data() )
   {
      // The owner is watched for its closing.
      if ( owner != nullptr )
         owner->removeEventFilter( this );
      owner = control;
      if ( control != nullptr )
         control->installEventFilter( this );
      NotifyRealTimePreviewOwner( control );
      QString caption = "Real Time Preview";
      if ( control != nullptr )
         caption += ": " + control->windowTitle().trimmed();
      setWindowTitle( caption );
   }
   GoToOwner_Button->setEnabled( owner != nullptr );
   // The tooltip names the owner's window.
   GoToOwner_Button->setToolTip( owner != nullptr ? platform::PlainToolTip( owner->windowTitle().trimmed() )
                                                  : QString() );
}

void TRealTimePreviewWindow::Reset()
{
   SetOwner( nullptr );
   ResetTransferTables();
   UpdatePreview( false );
}

int32_t TRealTimePreviewWindow::NextRenderInterval( double milliseconds )
{
   // 1.25 times the last render's time, never under 25 ms; e.g. 100 ms gives 125, while 10 ms
   // gives 25.
   return std::max( 25, int32_t( std::nearbyint( 1.25 * milliseconds ) ) );
}

QTimer* TRealTimePreviewWindow::MakeRenderTimer( QWidget* owner, const std::function<void()>& timeout )
{
   auto* timer = new QTimer( owner );
   timer->setObjectName( "RealTimePreview_Timer" );
   // Single-shot, starting at InitialRenderInterval; the timeout runs in the owner's context, so
   // Qt drops the connection when the owner is destroyed.
   timer->setSingleShot( true );
   timer->setInterval( InitialRenderInterval );
   QObject::connect( timer, &QTimer::timeout, owner, timeout );
   return timer;
}

void TRealTimePreviewWindow::Switch( QWidget* control, bool on, QTimer* timer, const std::function<void()>& render )
{
   if ( on )
   {
      // Read before ShowForm, which makes the window visible.
      const bool opening = !isVisible();
      if ( opening )
         ShowForm( this );
      SetOwner( control );
      // Never over the owner's controls: placed beside it as it opens, and moved aside when it lies over the owner.
      if ( opening || ( control != nullptr && frameGeometry().intersects( control->frameGeometry() ) ) )
         PlaceBesideOwner();
      // Turning on always renders at once, after the window is shown and the owner set.
      render();
   }
   else
   {
      timer->stop();
      // Turning off stops the owner's timer and resets the window: no owner, identity tables, and
      // a render with them.
      Reset();
   }
}

void TRealTimePreviewWindow::SwitchedOff( bool& on, QTimer* timer, QCheckBox* box )
{
   on = false;
   timer->stop();
   // Both the guard and the signal blocker keep this unchecking from reaching the box's own
   // handlers, which would switch the preview again.
   TMainWindow::ControlUpdateGuard guard;
   const QSignalBlocker blocker( box );
   box->setChecked( false );
}

void TRealTimePreviewWindow::PlaceBesideOwner()
{
   QWidget* control = owner.data();
   // Nothing to place against without a visible owner.
   if ( control == nullptr || !control->isVisible() )
      return;
   QScreen* screen = control->screen() != nullptr ? control->screen() : QGuiApplication::primaryScreen();
   if ( screen == nullptr )
      return;
   const QRect area = screen->availableGeometry();
   const QRect beside = control->frameGeometry();
   // The frame the window manager puts around the client area: this window's once it has one, else the owner's
   // (both are tool windows).
   auto marginsOf = []( const QWidget& w )
   {
      const QRect f = w.frameGeometry(), g = w.geometry();
      return QMargins( g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom() );
   };
   // A window not yet framed by the window manager has equal frame and client geometry, so null
   // margins; the owner's margins stand in.
   const QMargins margins = marginsOf( *this ).isNull() ? marginsOf( *control ) : marginsOf( *this );
   const QSize wanted = size().grownBy( margins );
   // The smallest frame the layout allows, used when no side holds the wanted size.
   const QSize smallest = minimumSizeHint().expandedTo( minimumSize() ).grownBy( margins );

   enum Side { Right, Left, Below, Above };
   // Strips of the screen right of, left of, below and above the owner, in that order of
   // preference. A strip is invalid when the owner reaches that screen edge.
   const QRect rooms[4] = { QRect( QPoint( beside.right() + 1, area.top() ), area.bottomRight() ),
                            QRect( area.topLeft(), QPoint( beside.left() - 1, area.bottom() ) ),
                            QRect( QPoint( area.left(), beside.bottom() + 1 ), area.bottomRight() ),
                            QRect( area.topLeft(), QPoint( area.right(), beside.top() - 1 ) ) };
   auto holds = []( const QRect& r, QSize s ) { return r.width() >= s.width() && r.height() >= s.height(); };
   // A side that takes the window made smaller comes before one that does not take it at all.
   auto roomOf = [&]( const QRect& r )
   { return r.isValid() ? int64_t( r.width() ) * r.height() + ( holds( r, smallest ) ? int64_t( 1 ) << 40 : 0 ) : 0; };
   int side = -1;
   // The first side in preference order that holds the full wanted size wins.
   for ( int i = 0; i < 4 && side < 0; ++i )
      if ( holds( rooms[i], wanted ) )
         side = i;
   if ( side < 0 )
      side = int( std::max_element( std::begin( rooms ), std::end( rooms ),
                                    [&]( const QRect& a, const QRect& b ) { return roomOf( a ) < roomOf( b ); } ) -
                  std::begin( rooms ) );
   const QRect room = rooms[side];
   // Shrunk to fit the chosen room, but never below the smallest size.
   const QSize frame = wanted.boundedTo( room.size() ).expandedTo( smallest );
   // Along the owner's edge, from its top (or left) corner, kept in the room.
   auto along = []( int from, int low, int high ) { return std::max( low, std::min( from, high ) ); };
   QPoint at;
   switch ( side )
   {
   // Right of the owner: flush with the room's left edge, top aligned with the owner's top where
   // the room allows.
   case Right: at = { room.left(), along( beside.top(), room.top(), room.bottom() + 1 - frame.height() ) }; break;
   case Left:
      at = { room.right() + 1 - frame.width(), along( beside.top(), room.top(), room.bottom() + 1 - frame.height() ) };
      break;
   case Below: at = { along( beside.left(), room.left(), room.right() + 1 - frame.width() ), room.top() }; break;
   default:
      at = { along( beside.left(), room.left(), room.right() + 1 - frame.width() ), room.bottom() + 1 - frame.height() };
      break;
   }
   // Where not even its smallest size has room, it stays on the screen, as little over the owner as it must.
   at.setX( std::max( area.left(), std::min( at.x(), area.right() + 1 - frame.width() ) ) );
   at.setY( std::max( area.top(), std::min( at.y(), area.bottom() + 1 - frame.height() ) ) );
   // setGeometry takes client geometry, so the frame margins are taken off the chosen frame.
   setGeometry( QRect( at + QPoint( margins.left(), margins.top() ), frame.shrunkBy( margins ) ) );
   placed = true;
}

void TRealTimePreviewWindow::GoToOwner_ButtonClick()
{
   ShowForm( owner.data() );
}

// ---- The view ------------------------------------------------------------------------------------------------------

TImageWindow::View* TRealTimePreviewWindow::CurrentView() const
{
   return ViewsList->currentView;
}

TImageWindow* TRealTimePreviewWindow::CurrentWindow() const
{
   TImageWindow::View* view = CurrentView();
   return view != nullptr ? view->Window() : nullptr;
}

bool TRealTimePreviewWindow::ConcernsCurrentWindow( const TImageWindow::View& view ) const
{
   // True for any view of the current view's window, not only the current view itself.
   return CurrentView() != nullptr && view.Window() == CurrentWindow();
}

void TRealTimePreviewWindow::SelectView( TImageWindow::View* view )
{
   ViewsList->currentView = view;
   ViewsList->SelectCurrentView();
   // The bitmaps are rebuilt for the new view; with no view they are only freed.
   Rebuild();
   if ( view != nullptr )
   {
      const qor::Image& image = view->GetImage();
      QRect bounds = geometry();
      QSize size = bounds.size();
      const bool landscapeImage = image.Height() < image.Width();
      const bool landscapeWindow = size.height() < size.width();
      // Width and height swap when the image and the window differ in orientation, so a portrait
      // image gets a portrait window.
      if ( landscapeImage != landscapeWindow )
         size.transpose();
      size = FitToImageAspect( size );
      // Without a primary screen, the bound is 32768 pixels each way.
      QSize screen( 1 << 15, 1 << 15 );
      if ( QScreen* s = QGuiApplication::primaryScreen() )
         screen = s->geometry().size();
      // The room the window takes around the image panel, added to the panel's minimum size.
      const QSize extra = this->size() - Image_Panel->size();
      const int minimumWidth = Image_Panel->minimumWidth() + extra.width();
      const int minimumHeight = Image_Panel->minimumHeight() + extra.height();
      // The upper bound is raised to the minimum when the screen is smaller, as std::clamp needs
      // low <= high.
      const int w = std::clamp( size.width(), minimumWidth, std::max( minimumWidth, screen.width() ) );
      const int h = std::clamp( size.height(), minimumHeight, std::max( minimumHeight, screen.height() ) );
      // The window is moved back so that it fits on the screen where it can.
      const int left = std::clamp( bounds.left(), 0, std::max( 0, screen.width() - w ) );
      const int top = std::clamp( bounds.top(), 0, std::max( 0, screen.height() - h ) );
      setGeometry( left, top, w, h );
   }
   Image_PaintBox->update();
}

QSize TRealTimePreviewWindow::FitToImageAspect( QSize proposed ) const
{
   TImageWindow::View* view = CurrentView();
   if ( view == nullptr || view->GetImage().IsEmpty() )
      return proposed;
   const qor::Image& image = view->GetImage();
   // The aspect fit applies to the panel only, so the window's own chrome is taken off first and
   // added back at the end.
   const int dw = width() - Image_Panel->width();
   const int dh = height() - Image_Panel->height();
   int w = proposed.width() - dw;
   int h = proposed.height() - dh;
   const double rw = double( w ) / image.Width();
   const double rh = double( h ) / image.Height();
   // A landscape image keeps the width and derives the height; otherwise the height is kept. E.g.
   // a 400 x 400 panel on an 800 x 400 image becomes 400 x 200.
   if ( rw != rh )
   {
      if ( image.Height() < image.Width() )
         h = int( std::nearbyint( image.Height() * rw ) );
      else
         w = int( std::nearbyint( image.Width() * rh ) );
   }
   return QSize( w + dw, h + dh );
}

int32_t TRealTimePreviewWindow::PreviewZoom( double fitRatio, int32_t lossy )
{
   // A ratio that is zero, negative or NaN gives the largest reduction, -16; an infinite ratio
   // gives 1.
   if ( !( fitRatio > 0 ) || !std::isfinite( fitRatio ) )
      return fitRatio > 0 ? 1 : -16;
   // A ratio below 1 becomes a negative reduction, e.g. 0.25 -> -4.
   const double z = fitRatio >= 1 ? fitRatio : -1 / fitRatio;
   // Example: ratio 0.3 gives -3.33, floored to -4; lossy 2 makes -6. Ratio 2.5 floors to 2 and is
   // capped at 1, so the preview never magnifies.
   const double n = std::clamp( std::floor( z ) - lossy, -16.0, 1.0 );
   // Zero is read as 1, e.g. ratio 1.0 with lossy 1.
   return n == 0 ? 1 : int32_t( n );
}

// ---- Bitmaps ---------------------------------------------------------------------------------------------------------

void TRealTimePreviewWindow::FreeBitmaps()
{
   // RenderRows reads these bitmaps through raw pointers while rendering, so freeing them then is
   // turned into a pending rebuild.
   if ( rendering )
   {
      rebuildPending = true;
      return;
   }
   sourceBitmap = QImage();
   sourceSamples = qor::Image();
   maskBitmap = QImage();
   previewBitmap = QImage();
}

void TRealTimePreviewWindow::Rebuild()
{
   if ( rendering )
   {
      rebuildPending = true;
      return;
   }
   BuildSourceBitmap();
   BuildMaskBitmap();
   RenderPreview( false );
}

void TRealTimePreviewWindow::BuildSourceBitmap()
{
   if ( rendering )
   {
      rebuildPending = true;
      return;
   }
   FreeBitmaps();
   TImageWindow::View* view = CurrentView();
   if ( view == nullptr || view->Window() == nullptr || view->Window()->image == nullptr )
      return;
   TImageWindow* window = view->Window();
   const qor::Image& image = view->GetImage();
   if ( image.IsEmpty() )
      return;
   const int32_t w = image.Width();
   const int32_t h = image.Height();
   const int32_t W = Image_PaintBox->width();
   const int32_t H = Image_PaintBox->height();
   // Fit ratio along the paint box's shorter side, e.g. a 300 x 200 box on a 3000 x 2000 image
   // gives 0.1, so zoom -10 minus lossy.
   const double r = H < W ? double( H ) / h : double( W ) / w;
   zoom = PreviewZoom( r, lossy );

   // A preview is shown as every run on it starts: its stored state, else the main image under it.
   const qor::Image* rendered = window->image;
   int32_t left = 0, top = 0;
   if ( view->IsPreview() )
   {
      auto* preview = static_cast<TImageWindow::Preview*>( view );
      if ( preview->storedImage != nullptr )
         rendered = preview->storedImage.get();
      else
      {
         left = preview->left;
         top = preview->top;
      }
   }
   try
   {
      sourceBitmap = RenderImageBitmap( *rendered, window->rgbWorkingSpace, left, top, w, h, zoom,
                                        rendered->IsColor() ? RenderModeRGB : 0, nullptr, -1, -1 );
      sourceSamples = ReducedSamples( *rendered, left, top, w, h, zoom, rendered->IsColor() ? 3 : 1 );
      // Samples that do not match the bitmap's size are dropped; the render then uses the byte
      // tables.
      if ( sourceSamples.Width() != sourceBitmap.width() || sourceSamples.Height() != sourceBitmap.height() )
         sourceSamples = qor::Image();
   }
   catch ( const qor::Exception& )
   {
      sourceBitmap = QImage(); // nothing to show (a stored state that no longer fits the view)
      sourceSamples = qor::Image();
   }
}

void TRealTimePreviewWindow::BuildMaskBitmap()
{
   if ( rendering )
   {
      // Only the mask is waiting, so only it needs rebuilding after the render.
      maskPending = true;
      return;
   }
   maskBitmap = QImage();
   TImageWindow* window = CurrentWindow();
   // Needs the source bitmap and the zoom that BuildSourceBitmap set, so it must run after it.
   if ( sourceBitmap.isNull() || window == nullptr || window->maskWindow == nullptr ||
        window->maskWindow->image == nullptr )
      return;
   TImageWindow::View* view = CurrentView();
   const qor::Image& mask = *window->maskWindow->image;
   int32_t left = 0, top = 0;
   view->PreviewOrigin( left, top );
   try
   {
      maskBitmap = RenderImageBitmap( mask, window->maskWindow->rgbWorkingSpace, left, top, view->GetImage().Width(),
                                      view->GetImage().Height(), zoom, mask.IsColor() ? RenderModeRGB : 0, nullptr,
                                      -1, -1 );
   }
   catch ( const qor::Exception& )
   {
      maskBitmap = QImage();
   }
   // A mask of another size is dropped, and the preview renders unmasked.
   if ( maskBitmap.size() != sourceBitmap.size() )
      maskBitmap = QImage();
}

// ---- Rendering -------------------------------------------------------------------------------------------------------

void TRealTimePreviewWindow::RenderPreview( bool keepResponsive )
{
   if ( rendering )
   {
      renderPending = true;
      // Once a pending render asks to stay responsive, it stays so until it runs.
      renderPendingResponsive = renderPendingResponsive || keepResponsive;
      return;
   }
   if ( sourceBitmap.isNull() )
   {
      previewBitmap = QImage();
      return;
   }
   ShowInfo_Timer->start();
   // The preview bitmap is reused while its size and format match the source.
   if ( previewBitmap.size() != sourceBitmap.size() || previewBitmap.format() != QImage::Format_RGB32 )
      previewBitmap = QImage( sourceBitmap.size(), QImage::Format_RGB32 );

   TImageWindow::View* view = CurrentView();
   // Held through a QPointer because the window can be destroyed while events are handled during a
   // responsive render.
   QPointer<TImageWindow> window = CurrentWindow();
   RenderInputs in;
   in.source = sourceBitmap.constBits();
   in.sourceStride = sourceBitmap.bytesPerLine();
   if ( !maskBitmap.isNull() && window != nullptr && window->maskEnabled )
   {
      in.mask = maskBitmap.constBits();
      in.maskStride = maskBitmap.bytesPerLine();
   }
   in.preview = previewBitmap.bits();
   in.previewStride = previewBitmap.bytesPerLine();
   in.width = sourceBitmap.width();
   in.grey = view != nullptr && !view->GetImage().IsColor();
   // The tables are copied, so changes made while events are handled do not affect this render.
   in.tables = transferTables;
   const int32_t planes = in.grey ? 1 : 3;
   // Fine tables are used only when the samples match the bitmap in size and plane count. Grey
   // uses table 3 with plane 0; colour uses tables 0 to 2 with planes 0 to 2. A table counts only
   // at exactly FineTableSize entries.
   if ( sourceSamples.Width() == in.width && sourceSamples.Height() == sourceBitmap.height() &&
        sourceSamples.NumberOfChannels() == planes )
      for ( int32_t q = 0; q < 4; ++q )
         if ( ( q == 3 ) == in.grey && in.tables.fine[size_t( q )].size() == size_t( FineTableSize ) )
         {
            in.fine[q] = in.tables.fine[size_t( q )].data();
            in.samples[in.grey ? 0 : q] = sourceSamples[in.grey ? 0 : q];
         }
   in.active = floatTableActive;
   if ( window != nullptr )
      in.rgbws = window->rgbWorkingSpace;

   const int64_t height = sourceBitmap.height();
   auto body = [&in]( int64_t y0, int64_t y1 ) { RenderRows( in, y0, y1 ); };
   // The flag that turns requests into pending work; it is cleared again on an exception before
   // the exception is rethrown.
   rendering = true;
   try
   {
      if ( !keepResponsive )
         qor::ParallelFor( height, body, nullptr, 1, 16 );
      else
      {
         // Events are handled between blocks; whatever they ask of this window waits for the end (see the header).
         // A block for every thread, so that the rounds of events do not cost the threads their work.
         const int64_t rows = std::max<int64_t>(
             1, std::max<int64_t>( 1, responsiveBlockPixels ) * qor::MaxThreads() / std::max( 1, in.width ) );
         for ( int64_t y = 0; y < height; y += rows )
         {
            const int64_t end = std::min( height, y + rows );
            qor::ParallelFor( end - y, [&]( int64_t a, int64_t b ) { RenderRows( in, y + a, y + b ); }, nullptr, 1, 16 );
            QCoreApplication::processEvents();
         }
      }
   }
   catch ( ... )
   {
      rendering = false;
      ShowInfo_Timer->stop();
      throw;
   }
   rendering = false;

   // The view may have gone while events were handled: then a new selection is pending and nothing of the old
   // window is touched.
   if ( !rebuildPending && view == CurrentView() && window != nullptr &&
        ColorManagementSettings.EnableGlobalColorManagement && window->colorManagementEnabled )
      window->ColorManageBitmap( previewBitmap, view );
   ShowInfo_Timer->stop();
   RunDeferredWork();
}

void TRealTimePreviewWindow::RunDeferredWork()
{
   // A rebuild covers the mask and the render, and a mask rebuild is followed by a render. Flags
   // are cleared before the call because that call may set them again.
   if ( rebuildPending )
   {
      rebuildPending = maskPending = renderPending = renderPendingResponsive = false;
      Rebuild();
   }
   else if ( maskPending )
   {
      maskPending = renderPending = renderPendingResponsive = false;
      BuildMaskBitmap();
      RenderPreview( false );
   }
   else if ( renderPending )
   {
      const bool responsive = renderPendingResponsive;
      renderPending = renderPendingResponsive = false;
      RenderPreview( responsive );
   }
   else
      return;
   // The box repaints only if deferred work ran.
   Image_PaintBox->update();
}

void TRealTimePreviewWindow::RenderAndRepaint()
{
   RenderPreview( false );
   Image_PaintBox->update();
}

void TRealTimePreviewWindow::ShowInfo_TimerTimer()
{
   if ( MainWindow != nullptr && MainWindow->Info_Panel != nullptr )
   {
      MainWindow->Info_Panel->setText( "Generating real-time preview..." );
      // repaint rather than update, so the message is drawn at once while the render keeps the
      // main thread busy.
      MainWindow->Info_Panel->repaint();
   }
}

// ---- Painting and readout ------------------------------------------------------------------------------------------

void TRealTimePreviewWindow::Image_PaintBoxPaint( QPainter& painter )
{
   const QRect client = Image_PaintBox->rect();
   // Until a bitmap is drawn, the whole box counts as the drawn area.
   paintRect = client;
   if ( previewBitmap.isNull() )
   {
      painter.fillRect( client, PanelColor );
      return;
   }
   const double bw = previewBitmap.width();
   const double bh = previewBitmap.height();
   int right = client.width();
   int bottom = client.height();
   // In a wide box the height is filled first and the width follows the bitmap's aspect. Example:
   // box 400 x 300, bitmap 200 x 100 gives 600, too wide, so 400 x 200.
   if ( bottom < right )
   {
      right = int( std::nearbyint( bottom / bh * bw ) );
      if ( right > client.width() )
      {
         right = client.width();
         bottom = int( std::nearbyint( right / bw * bh ) );
      }
   }
   else
   {
      bottom = int( std::nearbyint( right / bw * bh ) );
      if ( bottom > client.height() )
      {
         bottom = client.height();
         right = int( std::nearbyint( bottom / bh * bw ) );
      }
   }
   paintRect = QRect( 0, 0, right, bottom );
   painter.drawImage( paintRect, previewBitmap );
   // The strips below and right of the drawn bitmap get the panel colour.
   painter.fillRect( QRect( 0, bottom, right, client.height() - bottom ), PanelColor );
   painter.fillRect( QRect( right, 0, client.width() - right, client.height() ), PanelColor );
}

bool TRealTimePreviewWindow::SamplePixel( int32_t x, int32_t y, uint32_t& source, uint32_t& preview ) const
{
   if ( CurrentView() == nullptr || sourceBitmap.isNull() || previewBitmap.isNull() )
      return false;
   const int32_t right = paintRect.left() + paintRect.width();
   const int32_t bottom = paintRect.top() + paintRect.height();
   // Points outside the drawn bitmap give no sample.
   if ( x < 0 || y < 0 || x >= right || y >= bottom || paintRect.width() <= 0 || paintRect.height() <= 0 )
      return false;
   // Box coordinates scale to bitmap pixels, clamped to the last one, e.g. x 399 over a drawn
   // width of 400 on a 200-wide bitmap gives 199.
   const int32_t bx = std::min( previewBitmap.width() - 1,
                                int32_t( previewBitmap.width() * ( double( x ) / paintRect.width() ) ) );
   const int32_t by = std::min( previewBitmap.height() - 1,
                                int32_t( previewBitmap.height() * ( double( y ) / paintRect.height() ) ) );
   // Alpha is masked off, leaving 0x00RRGGBB.
   source = sourceBitmap.pixel( bx, by ) & 0x00ffffffu;
   preview = previewBitmap.pixel( bx, by ) & 0x00ffffffu;
   return true;
}

void TRealTimePreviewWindow::Image_PaintBoxMouseDown( Qt::MouseButton, int32_t x, int32_t y )
{
   uint32_t source = 0, preview = 0;
   if ( !SamplePixel( x, y, source, preview ) )
      return;
   TImageWindow* window = CurrentWindow();
   TImageWindow::View* view = CurrentView();
   // Any readout already running is ended before a new one starts with the preview's colour in [0,
   // 1].
   if ( window->readoutActive )
      window->EndReadout( *view );
   window->BeginReadout( *view, qRed( preview ) / 255.0f, qGreen( preview ) / 255.0f, qBlue( preview ) / 255.0f );
}

void TRealTimePreviewWindow::Image_PaintBoxMouseMove( int32_t x, int32_t y )
{
   uint32_t source = 0, preview = 0;
   if ( !SamplePixel( x, y, source, preview ) )
   {
      // Outside the picture, the main window's position and readout panels are cleared.
      if ( MainWindow != nullptr )
      {
         SetPanelText( MainWindow->Position_Panel, QString() );
         SetPanelText( MainWindow->Readout_Panel, QString() );
      }
      return;
   }
   TImageWindow* window = CurrentWindow();
   TImageWindow::View* view = CurrentView();
   const qor::Image& image = view->GetImage();
   if ( MainWindow != nullptr )
   {
      // The position is given in the view's image pixels, not the reduced bitmap's.
      const int32_t ix = int32_t( double( x ) / paintRect.width() * image.Width() );
      const int32_t iy = int32_t( double( y ) / paintRect.height() * image.Height() );
      SetPanelText( MainWindow->Position_Panel,
                    QString::asprintf( " x:%d", ix ) + QString::fromLatin1( " \xB7 " ) + QString::asprintf( "y:%d", iy ) );
   }
   if ( window->readoutActive )
      window->UpdateReadout( *view, qRed( preview ) / 255.0f, qGreen( preview ) / 255.0f, qBlue( preview ) / 255.0f );
   if ( MainWindow != nullptr )
   {
      // Source and preview bytes; a grey image shows only the red component, as all three are
      // equal.
      SetPanelText( MainWindow->Readout_Panel,
                    image.IsColor() ? QString::asprintf( " %03d,%03d,%03d -> %03d,%03d,%03d", qRed( source ),
                                                         qGreen( source ), qBlue( source ), qRed( preview ),
                                                         qGreen( preview ), qBlue( preview ) )
                                    : QString::asprintf( " %03d -> %03d", qRed( source ), qRed( preview ) ) );
      SetPanelColor( MainWindow->R_Panel, QColor( qRed( preview ), 0, 0 ) );
      SetPanelColor( MainWindow->G_Panel, QColor( 0, qGreen( preview ), 0 ) );
      SetPanelColor( MainWindow->B_Panel, QColor( 0, 0, qBlue( preview ) ) );
      SetPanelColor( MainWindow->RGB_Panel, QColor( qRed( preview ), qGreen( preview ), qBlue( preview ) ) );
      // No lightness is read out here, so the L panel is black.
      SetPanelColor( MainWindow->L_Panel, Qt::black );
   }
}

void TRealTimePreviewWindow::Image_PaintBoxMouseUp( Qt::MouseButton, int32_t, int32_t )
{
   TImageWindow* window = CurrentWindow();
   if ( window != nullptr && window->readoutActive )
      window->EndReadout( *CurrentView() );
}

// ---- Controls and form ---------------------------------------------------------------------------------------------

void TRealTimePreviewWindow::Lossy_ComboBoxChange()
{
   // Changes made under the control-update guard, and an index of -1, are ignored.
   if ( UpdatingControls() || Lossy_ComboBox->currentIndex() < 0 )
      return;
   lossy = Lossy_ComboBox->currentIndex();
   Rebuild();
   Image_PaintBox->update();
}

void TRealTimePreviewWindow::FormShow()
{
   // An existing view is rebuilt for the current size; otherwise the active image window's current
   // view is taken.
   if ( CurrentView() != nullptr )
   {
      Rebuild();
      Image_PaintBox->update();
   }
   else if ( MainWindow != nullptr )
      if ( TImageWindow* active = MainWindow->ActiveImageWindow() )
         SelectView( active->currentView );
}

void TRealTimePreviewWindow::FormHide()
{
   // Hiding drops the tables, the view and the owner, so the next showing starts plain.
   ResetTransferTables();
   SelectView( nullptr );
   SetOwner( nullptr );
}

void TRealTimePreviewWindow::showEvent( QShowEvent* event )
{
   TLFToolWindow::showEvent( event );
   // Show and hide events that come from the window system are passed on but do not run FormShow
   // or FormHide.
   if ( !event->spontaneous() )
      FormShow();
}

void TRealTimePreviewWindow::hideEvent( QHideEvent* event )
{
   TLFToolWindow::hideEvent( event );
   if ( !event->spontaneous() )
      FormHide();
}

bool TRealTimePreviewWindow::eventFilter( QObject* watched, QEvent* event )
{
   // A resize of the image panel changes the paint box, and so the zoom; the bitmaps are rebuilt.
   if ( watched == Image_Panel && event->type() == QEvent::Resize )
      Rebuild();
   // The window that fed the preview closed (minimising it is no closing): the picture would stay as it was left.
   else if ( watched == owner.data() && event->type() == QEvent::Hide && !event->spontaneous() )
      hide();
   // Every event is still passed on to the base filter.
   return TLFToolWindow::eventFilter( watched, event );
}

// ---- Notifications -------------------------------------------------------------------------------------------------

void TRealTimePreviewWindow::ViewCreated( TImageWindow::View& )
{
   ViewsList->Rebuild();
}

void TRealTimePreviewWindow::ViewRenamed( TImageWindow::View& )
{
   ViewsList->Rebuild();
}

void TRealTimePreviewWindow::ViewUpdated( TImageWindow::View& view )
{
   // Reselecting rebuilds the bitmaps and refits the window to the changed view.
   if ( &view == CurrentView() )
      SelectView( &view );
}

void TRealTimePreviewWindow::PreviewStored( TImageWindow::View& view )
{
   if ( &view == CurrentView() )
      SelectView( &view );
}

void TRealTimePreviewWindow::ViewDeleted( TImageWindow::View& view )
{
   // Asked first: the list forgets its current view when the entry goes.
   const bool current = &view == CurrentView();
   ViewsList->RemoveView( &view );
   if ( current )
      SelectView( nullptr );
}

void TRealTimePreviewWindow::ColorManagementChanged( TImageWindow::View& view )
{
   // The bitmaps still hold, so only a render with the current state is needed.
   if ( ConcernsCurrentWindow( view ) )
      RenderAndRepaint();
}

void TRealTimePreviewWindow::MaskEnabled( TImageWindow::View& view )
{
   if ( ConcernsCurrentWindow( view ) )
      RenderAndRepaint();
}

void TRealTimePreviewWindow::MaskDisabled( TImageWindow::View& view )
{
   if ( ConcernsCurrentWindow( view ) )
      RenderAndRepaint();
}

void TRealTimePreviewWindow::MaskChanged( TImageWindow::View& view )
{
   if ( !ConcernsCurrentWindow( view ) )
      return;
   // The mask bitmap is rebuilt before the render that uses it.
   BuildMaskBitmap();
   RenderAndRepaint();
}

void TRealTimePreviewWindow::GlobalColorManagementChanged()
{
   RenderAndRepaint();
}

TRealTimePreviewWindow& RealTimePreviewWindow()
{
   // Created on first use with the main window as parent; the QPointer reads null once the window
   // is destroyed, so the next call makes a new one.
   static QPointer<TRealTimePreviewWindow> window;
   if ( window.isNull() )
      window = new TRealTimePreviewWindow( MainWindow );
   return *window;
}
