// The histogram window's plots and control bar: painting, zoom and layout, the crosshair and its information text,
// dragging the clipping and midtones markers, zooming and panning with the mouse, and the captions and mouse
// modes that follow the keyboard.
//
// A paint draws its clip rectangle into an off-screen bitmap and copies it in one operation. The curve, the
// readout markers and the crosshair are state, drawn over the histograms at every paint with the raster operations
// the screen drawings used (XOR; NOT (pen AND screen) for the control bar's markers), each pixel once.

#include "windows/processing/HistogramWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>

#include "classlib/Math.h"
#include "classlib/TransferCurve.h"
#include "platform/KeyTracker.h"
#include "support/Utils.h"
#include "windows/image/Cursors.h"
#include "windows/main/MainWindow.h"

namespace
{

// Red, green and blue channels, grey images and the RGB/K set, the grid.
const QColor PlotColors[5] = { QColor( 255, 32, 32 ), QColor( 0, 255, 0 ), QColor( 0, 160, 255 ),
                               QColor( 224, 224, 224 ), QColor( 80, 80, 80 ) };
// XOR-ed with this grey, a black pixel shows as (128, 128, 128) and a component of 224 becomes 96,
// so the crosshair stands apart from whatever lies under it.
const QColor CrosshairColor( 128, 128, 128 );

// Round( (size - 1) x v ) for a value that may lie anywhere (a NaN gives 0): far-off values stay far off the plot
// without overflowing.
int32_t PixelOf( float v, int32_t size )
{
   // A NaN has to be caught before the clamp, since std::clamp passes a NaN through and converting
   // a NaN to an integer is undefined.
   if ( std::isnan( v ) )
      return 0;
   // For a 401-pixel plot, 0.25 gives pixel 100, while 10 is clamped to 3 and gives 1200, well
   // beyond the last pixel 400.
   return int32_t( qor::Round( double( size - 1 ) * std::clamp( double( v ), -2.0, 3.0 ) ) );
}

// Applies op to every pixel of the bitmap that `draw` paints, each pixel once (`draw` works in the coordinates of
// the whole paint box; the bitmap holds the part that begins at origin).
template <class Op>
void RasterDraw( QImage& bitmap, const QPoint& origin, const std::function<void( QPainter& )>& draw, Op op )
{
   // The figure is first drawn white on a black mask of the bitmap's size. Then op is applied once
   // to each marked pixel, so a polyline that crosses itself, or lines that meet, do not XOR a
   // pixel twice and undo it.
   QImage mask( bitmap.size(), QImage::Format_RGB32 );
   mask.fill( Qt::black );
   {
      QPainter p( &mask );
      // `draw` uses paint-box coordinates, while the mask holds only the clip rectangle that
      // begins at origin.
      p.translate( -origin );
      // A width-0 pen is cosmetic: lines are one pixel wide whatever the transform.
      p.setPen( QPen( Qt::white, 0 ) );
      draw( p );
   }
   // Only pixels whose mask RGB is non-zero are changed. The alpha byte is set back to 0xFF
   // afterwards, because an op such as NOT would clear it in a Format_RGB32 image.
   for ( int y = 0; y < bitmap.height(); ++y )
   {
      const QRgb* m = reinterpret_cast<const QRgb*>( mask.constScanLine( y ) );
      QRgb* b = reinterpret_cast<QRgb*>( bitmap.scanLine( y ) );
      for ( int x = 0; x < bitmap.width(); ++x )
         if ( ( m[x] & 0xFFFFFF ) != 0 )
            b[x] = op( b[x] ) | 0xFF000000u;
   }
}

void XorDraw( QImage& bitmap, const QPoint& origin, const QColor& colour, const std::function<void( QPainter& )>& draw )
{
   // The alpha bits are left out of the pen, so XOR changes only the colour. Applying the same pen
   // again restores the pixel.
   const QRgb pen = colour.rgb() & 0xFFFFFF;
   RasterDraw( bitmap, origin, draw, [pen]( QRgb pixel ) { return pixel ^ pen; } );
}

void NotMaskDraw( QImage& bitmap, const QPoint& origin, const QColor& colour,
                  const std::function<void( QPainter& )>& draw )
{
   // Example: a pen of (255, 0, 0) over a pixel of (200, 0, 0) gives AND (200, 0, 0), and NOT of
   // that is (55, 255, 255). The alpha byte, cleared by the NOT, is restored by RasterDraw.
   const QRgb pen = colour.rgb();
   RasterDraw( bitmap, origin, draw, [pen]( QRgb pixel ) { return ~( pen & pixel ); } );
}

// The control bar's colour of a value in set i.
QColor RampColor( int32_t set, float v )
{
   // The value is clamped to 0..1 and scaled to a byte, so 0.2 gives 51 and anything above 1 gives
   // 255.
   const int b = int( qor::Round( 255 * std::clamp( v, 0.0f, 1.0f ) ) );
   // Sets 0, 1 and 2 get a pure red, green or blue ramp; any other set, RGB/K included, gets grey.
   switch ( set )
   {
   case 0:
      return QColor( b, 0, 0 );
   case 1:
      return QColor( 0, b, 0 );
   case 2:
      return QColor( 0, 0, b );
   default:
      return QColor( b, b, b );
   }
}

} // namespace

// ---- Paint boxes ----------------------------------------------------------------------------------------------------

THistogramWindow::PaintBox::PaintBox( THistogramWindow* window, Role role, QWidget* parent )
    : QWidget( parent ), role( role ), window( window )
{
   // Every paint covers its whole clip rectangle with the rendered bitmap, so Qt need not clear
   // the background first.
   setAttribute( Qt::WA_OpaquePaintEvent );
   // The plots track the mouse without a button held, so the crosshair follows hovering. The
   // control bar only receives moves while a button is down, that is, during a marker drag.
   setMouseTracking( role != ControlBar );
}

void THistogramWindow::PaintBox::paintEvent( QPaintEvent* event )
{
   // Only the exposed rectangle is rendered, and the bitmap's top left corner is drawn back at
   // that rectangle's top left corner.
   const QRect clip = event->rect();
   const QImage bitmap =
       role == ControlBar ? window->RenderControlBar( clip ) : window->RenderPlot( role == OutputPlot, clip );
   QPainter( this ).drawImage( clip.topLeft(), bitmap );
}

void THistogramWindow::PaintBox::mousePressEvent( QMouseEvent* event )
{
   // In Qt 6 the position is floating point; toPoint rounds it to the paint-box pixel grid.
   const QPoint at = event->position().toPoint();
   if ( role == ControlBar )
      window->HistogramControls_PaintBoxMouseDown( event->button(), at.x(), at.y() );
   else
      window->Plot_MouseDown( role == OutputPlot, event->button(), at.x(), at.y() );
}

void THistogramWindow::PaintBox::mouseMoveEvent( QMouseEvent* event )
{
   const QPoint at = event->position().toPoint();
   if ( role == ControlBar )
      window->HistogramControls_PaintBoxMouseMove( at.x(), at.y() );
   else
      window->Plot_MouseMove( role == OutputPlot, at.x(), at.y() );
}

void THistogramWindow::PaintBox::leaveEvent( QEvent* )
{
   // Only the plots keep a crosshair, so leaving the control bar needs nothing.
   if ( role != ControlBar )
      window->Plot_MouseLeave();
}

void THistogramWindow::PaintBox::mouseReleaseEvent( QMouseEvent* event )
{
   const QPoint at = event->position().toPoint();
   if ( role == ControlBar )
      window->HistogramControls_PaintBoxMouseUp( at.x(), at.y() );
   else
      window->Plot_MouseUp( role == OutputPlot, at.x(), at.y() );
}

// ---- Painting
// --------------------------------------------------------------------------------------------------------

void THistogramWindow::RepaintPlots()
{
   // While the real-time preview timer runs, as during a marker drag, the output plot is not
   // repainted. This saves rebuilding the output histograms at every mouse move.
   Histogram_PaintBox->update();
   if ( showOutput && !RealTimePreview_Timer->isActive() )
      OutputHistogram_PaintBox->update();
}

void THistogramWindow::DrawChannel( QImage& bitmap, const QRect& clip, int32_t H,
                                    const TImageWindow::HistogramData& data, int32_t c, float peak,
                                    const QColor& colour ) const
{
   // A channel with no counts, or a peak that is zero or NaN, draws nothing; this also keeps the
   // division by peak below safe.
   const int32_t* counts = data.counts[c].get();
   if ( counts == nullptr || !( peak > 0 ) )
      return;
   QPainter p( &bitmap );
   // The painter works in paint-box coordinates; the bitmap holds only the clip rectangle.
   p.translate( -clip.topLeft() );
   // Channels are OR-ed onto what is already drawn. Where red (255, 32, 32) meets green (0, 255,
   // 0), the overlap shows as (255, 255, 32).
   p.setCompositionMode( QPainter::RasterOp_SourceOrDestination );
   p.setPen( QPen( colour, 0 ) );
   QPolygon line;
   // These start values differ from any real pixel, so the first bin is always drawn.
   int32_t lastX = INT32_MIN, lastY = INT32_MIN;
   for ( int32_t i = 0; i < data.bins; ++i )
   {
      // plotXScale is set by RenderPlot before this is called. With 256 bins on a 511-pixel plot
      // it is 2, so bin 10 lands at x = 20.
      const int32_t x = int32_t( qor::Round( float( i ) * plotXScale ) );
      // The peak count maps to row 0 and a zero count to row H - 1. With H = 101, half the peak
      // maps to row 50.
      const int32_t y = int32_t( qor::Round( ( 1 - float( counts[i] ) / peak ) * float( H - 1 ) ) );
      // When there are more bins than pixels, as with 65536 bins on a few hundred pixels,
      // consecutive bins that fall on the same point are drawn once.
      if ( x == lastX && y == lastY )
         continue;
      lastX = x;
      lastY = y;
      switch ( graphStyle )
      {
      case 0:
         line << QPoint( x, y );
         break;
      case 1:
         // Bars run to row H, one past the last row, so they reach the bottom; the painter clips
         // the excess.
         p.drawLine( x, y, x, H );
         break;
      default:
         p.drawPoint( x, y );
         break;
      }
   }
   // A polyline of a single point may draw nothing, so a lone point is drawn as a point.
   if ( line.size() == 1 )
      p.drawPoint( line[0] );
   else if ( line.size() > 1 )
      p.drawPolyline( line );
}

// This method is not const: it sets plotXScale, and it may build output histograms that were
// dropped.
QImage THistogramWindow::RenderPlot( bool output, const QRect& clip )
{
   const PaintBox* box = output ? OutputHistogram_PaintBox : Histogram_PaintBox;
   const int32_t W = box->width();
   const int32_t H = box->height();
   QImage bitmap( clip.size(), QImage::Format_RGB32 );
   bitmap.fill( Qt::black );
   // Sizes below 2 would give a zero divisor in the W - 1 and H - 1 scalings below.
   if ( W < 2 || H < 2 || clip.isEmpty() )
      return bitmap;
   const QPoint origin = clip.topLeft();

   if ( showGrid )
   {
      QPainter p( &bitmap );
      p.translate( -origin );
      // There are 8 divisions per unit of the smaller zoom. At zoom 1 there are 7 interior lines;
      // odd-numbered lines are dotted, so the quarter lines (2, 4, 6) are solid.
      const int32_t g = 8 * std::min( horizontalZoom, verticalZoom );
      const float xs = float( W - 1 ) / float( g );
      const float ys = float( H - 1 ) / float( g );
      for ( int32_t i = 1; i < g; ++i )
      {
         const int32_t x = int32_t( qor::Round( float( i ) * xs ) );
         const int32_t y = int32_t( qor::Round( float( i ) * ys ) );
         // x and y grow with i, so once both lie past the clip, no later line can reach it.
         if ( x > clip.right() && y > clip.bottom() )
            break;
         p.setPen( QPen( PlotColors[4], 0, ( i & 1 ) ? Qt::DotLine : Qt::SolidLine ) );
         // Each line is drawn only where it crosses the clip rectangle.
         if ( x >= clip.left() && x <= clip.right() )
            p.drawLine( x, clip.top(), x, clip.bottom() );
         if ( y >= clip.top() && y <= clip.bottom() )
            p.drawLine( clip.left(), y, clip.right(), y );
      }
   }

   // A resolution of 1 would divide by zero in plotXScale.
   if ( CurrentView() != nullptr && plotResolution > 1 )
   {
      // With this scale, bin 0 lands at x = 0 and the last bin at x = W - 1.
      plotXScale = float( W - 1 ) / float( plotResolution - 1 );
      const bool colour = IsColorView();
      const TImageWindow::HistogramData* data = nullptr;
      // The output plot shows outputHistograms. The input plot shows channelOutputHistograms when
      // RGB/K of a colour image is edited and raw RGB is off; otherwise it shows the rebinned
      // input.
      if ( output || ( !showRawRGB && channel == HistogramsTransform::RGBK && colour ) )
      {
         // Output histograms are built lazily, after being dropped. ComputeOutputHistograms can
         // leave them null when there is no view or no histograms, which is why data is checked
         // below.
         if ( ( output ? outputHistograms : channelOutputHistograms ) == nullptr )
            ComputeOutputHistograms();
         data = output ? outputHistograms.get() : channelOutputHistograms.get();
      }
      else
         data = inputHistograms.get();
      if ( data != nullptr )
      {
         // In RGB/K, or in a locked output plot, every channel present is drawn against one common
         // peak so their heights compare. A grey image draws its channels in the grey colour.
         if ( channel == HistogramsTransform::RGBK || ( output && lockOutput ) )
         {
            // Example: peaks of 1000, 4000 and 2000 give 4000, so the red curve rises only a
            // quarter of the height.
            const float peak = float( std::max( { data->peaks[0], data->peaks[1], data->peaks[2] } ) );
            for ( int32_t c = 0; c < 3; ++c )
               if ( data->counts[c] != nullptr )
                  DrawChannel( bitmap, clip, H, *data, c, peak, PlotColors[colour ? c : 3] );
         }
         else if ( colour && data->counts[channel] != nullptr )
            DrawChannel( bitmap, clip, H, *data, channel, float( data->peaks[channel] ), PlotColors[channel] );
      }
   }

   // The curve: clipping and midtones of the set being edited (not the range expansion).
   if ( !output && showCurve )
   {
      const float c0 = parameters.c0[channel], c1 = parameters.c1[channel], m = parameters.m[channel];
      // The curve's horizontal span runs between the pixels of the shadows and highlights points
      // of the current set.
      const int32_t x0 = PixelOf( c0, W ), x1 = PixelOf( c1, W );
      XorDraw( bitmap, origin, PlotColors[channel],
               [&]( QPainter& p )
               {
                  // When both points fall on one pixel the curve is a vertical step; drawing it as
                  // a line also avoids the zero divisor in t.
                  if ( x0 == x1 )
                  {
                     p.drawLine( x0, 0, x0, H - 1 );
                     return;
                  }
                  QPolygon curve;
                  // Only columns between the clipping points are traced, limited to the clip plus
                  // one column on each side, so segments that leave the clip are still drawn up to
                  // its edge.
                  const int32_t from = std::max( x0, clip.left() - 1 ), to = std::min( x1, clip.right() + 1 );
                  for ( int32_t x = from; x <= to; ++x )
                  {
                     // t runs from 0 at the shadows pixel to 1 at the highlights pixel. The result
                     // is flipped because rows grow downward: with H = 101, a function value of
                     // 0.75 lands on row 25.
                     const float t = float( x - x0 ) / float( x1 - x0 );
                     const float y = 1 - qor::MidtonesTransferFunction( t, m );
                     curve << QPoint( x, int32_t( qor::Round( y * float( H - 1 ) ) ) );
                  }
                  if ( curve.size() > 1 )
                     p.drawPolyline( curve );
                  else if ( curve.size() == 1 )
                     p.drawPoint( curve[0] );
               } );
   }

   // Readout markers always appear on the input plot, but on the output plot only when it is
   // shown.
   if ( readoutMarkersShown && ( !output || showOutput ) )
   {
      auto marker = [&]( int32_t i, const QColor& colour )
      {
         const int32_t x = PixelOf( readoutValues[i], W );
         XorDraw( bitmap, origin, colour, [&]( QPainter& p ) { p.drawLine( x, 0, x, H - 1 ); } );
      };
      // In RGB/K, all three readout values are marked, each in its channel's colour; otherwise
      // only the current channel's value is.
      if ( channel == HistogramsTransform::RGBK )
         for ( int32_t i = 0; i < 3; ++i )
            marker( i, PlotColors[i] );
      else
         marker( channel, PlotColors[channel] );
   }

   // The crosshair appears only in readout mode; the other mouse modes show a cursor instead (see
   // SetMouseMode).
   if ( crosshairShown > 0 && mouseMode == 0 )
   {
      // crosshairY is 0 at the top row and 1 at the bottom row.
      const int32_t x = PixelOf( crosshairX, W ), y = PixelOf( crosshairY, H );
      XorDraw( bitmap, origin, CrosshairColor,
               [&]( QPainter& p )
               {
                  p.drawLine( x, 0, x, H - 1 );
                  p.drawLine( 0, y, W - 1, y );
               } );
   }
   return bitmap;
}

QImage THistogramWindow::RenderControlBar( const QRect& clip ) const
{
   const int32_t W = HistogramControls_PaintBox->width();
   const int32_t H = HistogramControls_PaintBox->height();
   QImage bitmap( clip.size(), QImage::Format_RGB32 );
   bitmap.fill( Qt::black );
   // A width below 2 would give a zero divisor for the ramp and marker positions.
   if ( W < 2 || clip.isEmpty() )
      return bitmap;
   for ( int32_t x = clip.left(); x <= clip.right() && x < W; ++x )
   {
      // Each column takes the colour of its own value. On a 256-pixel bar, column 51 is 0.2, which
      // gives byte 51.
      const QRgb colour = RampColor( channel, float( x ) / float( W - 1 ) ).rgb();
      for ( int32_t y = 0; y < bitmap.height(); ++y )
         reinterpret_cast<QRgb*>( bitmap.scanLine( y ) )[x - clip.left()] = colour;
   }
   const float c0 = parameters.c0[channel], c1 = parameters.c1[channel];
   // There are three markers: shadows, highlights, and midtones placed at c0 + (c1 - c0) m. For
   // example, c0 0.1, c1 0.5 and m 0.5 put the midtones marker at 0.3.
   for ( float v : { c0, c1, c0 + ( c1 - c0 ) * parameters.m[channel] } )
   {
      const int32_t x = PixelOf( v, W );
      // Under NOT (pen AND pixel), a grey pen over a matching mid grey would give mid grey again
      // and vanish. A black pen gives white there instead, while a red pen of 128 over red 128
      // gives (127, 255, 255).
      const QColor pen = channel == HistogramsTransform::RGBK && v > 0.25f && v < 0.75f ? QColor( Qt::black )
                                                                                        : RampColor( channel, v );
      NotMaskDraw( bitmap, clip.topLeft(), pen,
                   [&]( QPainter& p )
                   {
                      // The outline is a triangle with its apex on the value at the top and a base
                      // 2 × MarkerHalfWidth wide on the bottom row, closed back at the apex. The
                      // same half width is the mouse's grab tolerance.
                      const QPoint outline[] = {
                          { x, 0 }, { x - MarkerHalfWidth, H - 1 }, { x + MarkerHalfWidth, H - 1 }, { x, 0 } };
                      p.drawPolyline( outline, 4 );
                   } );
   }
   return bitmap;
}

// ---- Zoom and layout ----------------------------------------------------------------------------------------------

int32_t THistogramWindow::ScrollX( bool output ) const
{
   // Scroll bar values are paint-box pixels: the paint-box coordinate at the viewport's left or
   // top edge.
   return ( output ? OutputHistogram_ScrollBox : Histogram_ScrollBox )->horizontalScrollBar()->value();
}

int32_t THistogramWindow::ScrollY( bool output ) const
{
   return ( output ? OutputHistogram_ScrollBox : Histogram_ScrollBox )->verticalScrollBar()->value();
}

void THistogramWindow::LayoutPlot( bool output )
{
   QScrollArea* S = output ? OutputHistogram_ScrollBox : Histogram_ScrollBox;
   QWidget* P = output ? OutputHistogram_PaintBox : Histogram_PaintBox;
   // The input plot shares its scroll box with the control bar below it; the output plot has no
   // bar.
   const int32_t Qh = output ? 0 : ControlBarHeight;

   // The point kept in the middle: the crosshair's, or the centre of the present view.
   float fx = crosshairX, fy = crosshairY;
   // Without a crosshair, the kept point is the visible centre. A 300-pixel viewport scrolled to
   // 450 on a 901-pixel plot gives (150 + 450) / 900, about 0.667.
   if ( crosshairShown <= 0 )
   {
      const QSize client = S->viewport()->size();
      fx = P->width() > 1
               ? float( ( client.width() >> 1 ) + S->horizontalScrollBar()->value() ) / float( P->width() - 1 )
               : 0.5f;
      fy = P->height() > 1
               ? float( ( client.height() >> 1 ) + S->verticalScrollBar()->value() ) / float( P->height() - 1 )
               : 0.5f;
   }
   fx = std::clamp( std::isnan( fx ) ? 0.5f : fx, 0.0f, 1.0f );
   fy = std::clamp( std::isnan( fy ) ? 0.5f : fy, 0.0f, 1.0f );

   // Resizing and changing scroll bar policies resize the scroll box, and eventFilter would then
   // call LayoutPlot again; the flag stops that recursion.
   layingOut = true;
   // Scroll bars exist only when zoomed. The policies are set before the viewport size is read, so
   // that size already leaves out bars that are always on.
   S->setHorizontalScrollBarPolicy( horizontalZoom >= 2 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff );
   S->setVerticalScrollBarPolicy( verticalZoom >= 2 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff );
   const QSize client = S->maximumViewportSize();
   const int32_t cw = std::max( client.width(), 2 ), ch = std::max( client.height(), Qh + 2 );
   // Example: a 400 × 200 viewport at zoom 2 × 3 with an 11-pixel control bar gives an 800 × 589
   // plot, so plot and bar together are 600, three viewport heights.
   const int32_t Pw = horizontalZoom * cw;
   const int32_t Ph = std::max( verticalZoom * ch - Qh, 2 );
   if ( output )
      P->resize( Pw, Ph );
   else
   {
      // The control bar spans the full zoomed width under the plot, so it scrolls horizontally
      // together with it.
      HistogramContents_Panel->resize( Pw, Ph + Qh );
      P->setGeometry( 0, 0, Pw, Ph );
      HistogramControls_PaintBox->setGeometry( 0, Ph, Pw, Qh );
   }
   // This places the kept fraction in the middle of the viewport. With Pw 800, cw 400 and fx 0.75,
   // round(599.25 - 200) = 399. Without zoom the scroll is 0.
   const int32_t sx = horizontalZoom >= 2
                          ? std::clamp( int32_t( qor::Round( float( Pw - 1 ) * fx - float( cw / 2 ) ) ), 0, Pw - 1 )
                          : 0;
   const int32_t sy =
       verticalZoom >= 2 ? std::clamp( int32_t( qor::Round( float( Ph - 1 ) * fy - float( ch / 2 ) ) ), 0, Ph - 1 ) : 0;
   S->horizontalScrollBar()->setValue( sx );
   S->verticalScrollBar()->setValue( sy );
   layingOut = false;
   P->update();
   if ( !output )
      HistogramControls_PaintBox->update();
}

void THistogramWindow::SetZoom( int32_t h, int32_t v )
{
   // Zooms below 2, zero and negative included, become 1; zooms above MaxZoom become 999.
   horizontalZoom = h < 2 ? 1 : std::min( h, MaxZoom );
   verticalZoom = v < 2 ? 1 : std::min( v, MaxZoom );
   // Both plots are relaid out, each keeping its crosshair point or its visible centre in the
   // middle.
   LayoutPlot( false );
   LayoutPlot( true );
   TMainWindow::ControlUpdateGuard guard;
   WriteIntegerToEdit( HorizontalZoom_Edit, horizontalZoom );
   WriteIntegerToEdit( VerticalZoom_Edit, verticalZoom );
}

void THistogramWindow::ResetZoom_SpeedButtonClick()
{
   UpdateKeyboardState();
   // Ctrl gives 2:1, Ctrl+Shift gives 4:1, and no Ctrl gives 1:1, matching the caption set in
   // UpdateKeyboardState.
   const int32_t zoom = ctrlShown ? ( shiftShown ? 4 : 2 ) : 1;
   SetZoom( zoom, zoom );
}

bool THistogramWindow::eventFilter( QObject* watched, QEvent* event )
{
   // A resize of either scroll box relays out its plot, except while LayoutPlot itself causes the
   // resize.
   if ( event->type() == QEvent::Resize && !layingOut )
   {
      if ( watched == Histogram_ScrollBox )
         LayoutPlot( false );
      else if ( watched == OutputHistogram_ScrollBox )
         LayoutPlot( true );
   }
   // The event is always passed on and never consumed here.
   return TProcessingWindow::eventFilter( watched, event );
}

// ---- Mouse modes, crosshair and information text -----------------------------------------------------------------

void THistogramWindow::SetMouseMode( int32_t mode )
{
   // Modes outside 0..3 are clamped, so the cursor table below is always indexed in range.
   mouseMode = std::clamp( mode, 0, 3 );
   UpdateInfoText();
   // Entry 0 is never used, because readout mode hides the cursor.
   static const int32_t cursors[] = { 0, CursorZoomIn, CursorZoomOut, CursorPan };
   for ( PaintBox* box : { Histogram_PaintBox, OutputHistogram_PaintBox } )
   {
      if ( mouseMode == 0 )
         box->setCursor( Qt::BlankCursor ); // the window draws its own crosshair
      else
         box->setCursor( ScreenCursor( cursors[mouseMode] ) );
      // A repaint is needed because the crosshair is drawn only in readout mode.
      box->update();
   }
}

void THistogramWindow::UpdateInfoText()
{
   // A negative crosshair coordinate leaves the information text empty.
   if ( crosshairX < 0 || crosshairY < 0 )
   {
      Info_Panel->clear();
      return;
   }
   const int p = 5;
   const float x = crosshairX;
   // The text's y counts upward, 0 at the bottom and 1 at the top, unlike crosshairY.
   const float y = 1 - crosshairY;
   // k is the bin at the plot resolution: x 0.2 at 256 bins gives bin 51.
   const int k = int( qor::Round( float( plotResolution - 1 ) * std::clamp( x, 0.0f, 1.0f ) ) );
   char text[256];
   const TImageWindow::HistogramData* source = SourceHistograms();
   // With no histograms, or in a zoom or pan mode, only the coordinates are shown, prefixed by the
   // mode.
   if ( source == nullptr || mouseMode != 0 )
   {
      static const char* const prefixes[] = { "", "Zoom In | ", "Zoom Out | ", "Pan | " };
      std::snprintf( text, sizeof( text ), " %sx = %.*f(%d) | y = %.*f", prefixes[mouseMode], p, double( x ), k, p,
                     double( y ) );
   }
   else
   {
      // Counts come from the source histograms, not the rebinned plot. i is x's source bin, and
      // step is the number of source bins one pixel spans: 65536 bins on 513 pixels give 128.
      const int32_t B = source->bins;
      const int32_t W = Histogram_PaintBox->width();
      const int32_t i = std::clamp( int32_t( qor::Round( float( B - 1 ) * x ) ), 0, B - 1 );
      const int32_t step = W > 1 ? std::max( int32_t( qor::Round( float( B ) / float( W - 1 ) ) ), 1 ) : 1;
      // The range is cut at the last bin, so a crosshair at the right edge sums fewer bins.
      const int32_t e = std::min( B, i + step );
      const bool colour = IsColorView();
      int64_t count = 0;
      for ( int32_t c = 0; c < 3; ++c )
      {
         // A grey image has channel 0 alone, whatever set is being edited.
         const bool counted = channel == HistogramsTransform::RGBK || c == ( colour ? channel : 0 );
         if ( counted && source->counts[c] != nullptr )
            for ( int32_t j = i; j < e; ++j )
               count += source->counts[c][j];
      }
      // percentPerPixel turns the pixel count into a percentage. The count is cast to long long to
      // match %lld.
      std::snprintf( text, sizeof( text ), " x = %.*f(%d): %lld, %.2f%% | y = %.*f", p, double( x ), k,
                     static_cast<long long>( count ), double( count ) * double( percentPerPixel ), p, double( y ) );
   }
   Info_Panel->setText( text );
}

void THistogramWindow::UpdateKeyboardState()
{
   const platform::KeyTracker& keys = platform::KeyTracker::Instance();
   // The key tracker's record is read rather than any one event's modifiers, so keys pressed while
   // another widget had focus still count.
   const bool alt = keys.IsAltDown(), ctrl = keys.IsControlDown(), shift = keys.IsShiftDown();
   const bool space = keys.IsKeyDown( Qt::Key_Space );
   ctrlShown = ctrl;
   shiftShown = shift;
   Reset_Button->setText( ctrl ? "Reset All" : "Reset" );
   AutoClip_Button->setText( ctrl ? "Setup" : "Auto Clip" );
   ResetZoom_SpeedButton->setText( !ctrl ? "1:1" : ( shift ? "4:1" : "2:1" ) );
   // The captions follow keys held anywhere; the mouse mode only keys typed here, since Space or Ctrl typed in
   // another window's edit is meant for that window.
   if ( QApplication::activeWindow() != this )
      return;
   int32_t mode = 0;
   // Space+Ctrl zooms in, Space+Ctrl+Alt zooms out, and Space alone pans; Space with Shift or Alt
   // but no Ctrl, or no Space, gives readout mode.
   if ( space && ctrl )
      mode = alt ? 2 : 1;
   else if ( space && !alt && !shift )
      mode = 3;
   // SetMouseMode is called only on a change, since it resets both plots' cursors and repaints
   // them.
   if ( mode != mouseMode )
      SetMouseMode( mode );
}

void THistogramWindow::WatchKeyboardState()
{
   // Every change in the tracker's record updates the captions, and, while the window is active,
   // the mouse mode.
   connect( &platform::KeyTracker::Instance(), &platform::KeyTracker::Changed, this, [this] { UpdateKeyboardState(); } );
}

bool THistogramWindow::WantChildKey( QWidget* child, QKeyEvent* key )
{
   // A key with Ctrl, or Space, is claimed from a focused child even when the base window would
   // leave it there, since these keys drive the mouse modes and captions.
   const bool wanted = TProcessingWindow::WantChildKey( child, key );
   // The refresh is deferred to the event loop, so it reads the keyboard state after this key
   // event has been handled.
   QTimer::singleShot( 0, this, [this] { UpdateKeyboardState(); } );
   const platform::KeyTracker& keys = platform::KeyTracker::Instance();
   // The event's own modifiers or the tracker's record are enough, so Ctrl held since before this
   // key still counts.
   const bool ctrl = ( key->modifiers() & Qt::ControlModifier ) != 0 || keys.IsControlDown();
   const bool space = key->key() == Qt::Key_Space || keys.IsKeyDown( Qt::Key_Space );
   return wanted || ctrl || space;
}

void THistogramWindow::FormActivate()
{
   TProcessingWindow::FormActivate();
   UpdateKeyboardState();
}

void THistogramWindow::keyPressEvent( QKeyEvent* event )
{
   TProcessingWindow::keyPressEvent( event );
   // The refresh is deferred so it sees the state after this press; the same applies to releases
   // below.
   QTimer::singleShot( 0, this, [this] { UpdateKeyboardState(); } );
}

void THistogramWindow::keyReleaseEvent( QKeyEvent* event )
{
   TProcessingWindow::keyReleaseEvent( event );
   QTimer::singleShot( 0, this, [this] { UpdateKeyboardState(); } );
}

// ---- The control bar's markers ------------------------------------------------------------------------------------

void THistogramWindow::HistogramControls_PaintBoxMouseDown( Qt::MouseButton, int32_t X, int32_t )
{
   // A click on an inactive window only brings it forward and activates it; it never starts a
   // drag.
   if ( !isActiveWindow() )
   {
      raise();
      activateWindow();
      return;
   }
   const int32_t W = HistogramControls_PaintBox->width();
   const float c0 = parameters.c0[channel], c1 = parameters.c1[channel];
   // The markers are tried in this order: shadows, highlights, midtones. When they overlap,
   // shadows wins. On a 401-pixel bar, c0 = 0.1 is pixel 40, grabbed from X 34 to 46.
   if ( std::abs( X - PixelOf( c0, W ) ) <= MarkerHalfWidth )
   {
      dragState = 1;
      // Focus moves to the matching edit, so the keyboard then edits the value being dragged.
      Shadows_Edit->setFocus();
   }
   else if ( std::abs( X - PixelOf( c1, W ) ) <= MarkerHalfWidth )
   {
      dragState = 2;
      Highlights_Edit->setFocus();
   }
   else if ( std::abs( X - PixelOf( c0 + ( c1 - c0 ) * parameters.m[channel], W ) ) <= MarkerHalfWidth )
   {
      dragState = 3;
      Midtones_Edit->setFocus();
   }
}

void THistogramWindow::HistogramControls_PaintBoxMouseMove( int32_t X, int32_t )
{
   const int32_t W = HistogramControls_PaintBox->width();
   // Only marker drags (1..3) act here. Positions off the bar are ignored rather than clamped, so
   // the last value inside stays.
   if ( dragState == 0 || dragState == 4 || X < 0 || X >= W || W < 2 )
      return;
   // Each move restarts the timer; while it runs, RepaintPlots leaves the output plot alone.
   if ( showOutput || realTimePreview )
      RealTimePreview_Timer->start(); // restarted: the expensive work waits until the mouse rests
   // On a 401-pixel bar, X = 100 gives 0.25.
   const float v = float( X ) / float( W - 1 );
   switch ( dragState )
   {
   case 1:
      SetShadows( v );
      break;
   case 2:
      SetHighlights( v );
      break;
   default:
   {
      // This inverts the midtones marker position. c0 0.1, c1 0.5 and v 0.3 give 0.5. When c1
      // equals c0 the quotient is infinite or NaN and fails the range test.
      const float m = ( v - parameters.c0[channel] ) / ( parameters.c1[channel] - parameters.c0[channel] );
      if ( m >= 0 && m <= 1 )
         SetMidtones( m );
      break;
   }
   }
}

void THistogramWindow::HistogramControls_PaintBoxMouseUp( int32_t, int32_t )
{
   // Releasing the button ends any marker drag. The preview work waiting on the timer is done at
   // once instead of when the timer fires.
   dragState = 0;
   if ( RealTimePreview_Timer->isActive() )
      RealTimePreview_TimerTimer();
}

// ---- The plots' mouse -------------------------------------------------------------------------------------------

void THistogramWindow::Plot_MouseDown( bool output, Qt::MouseButton button, int32_t X, int32_t Y )
{
   // A click on an inactive window only activates it.
   if ( !isActiveWindow() )
   {
      raise();
      activateWindow();
      return;
   }
   if ( button != Qt::LeftButton )
      return;
   const PaintBox* box = output ? OutputHistogram_PaintBox : Histogram_PaintBox;
   const int32_t W = box->width(), H = box->height();
   // The crosshair is set at the click, so LayoutPlot keeps the clicked point centred when the
   // zoom changes.
   crosshairX = W > 1 ? float( X ) / float( W - 1 ) : 0.0f;
   crosshairY = H > 1 ? float( Y ) / float( H - 1 ) : 0.0f;
   switch ( mouseMode )
   {
   case 1:
   {
      // Zooming in steps each axis by one, capped at MaxZoom. SetZoom runs only when something
      // changes, so a click at 999 × 999 does nothing.
      const int32_t h = std::min( horizontalZoom + 1, MaxZoom ), v = std::min( verticalZoom + 1, MaxZoom );
      if ( h != horizontalZoom || v != verticalZoom )
         SetZoom( h, v );
      break;
   }
   case 2:
   {
      const int32_t h = std::max( horizontalZoom - 1, 1 ), v = std::max( verticalZoom - 1, 1 );
      if ( h != horizontalZoom || v != verticalZoom )
         SetZoom( h, v );
      break;
   }
   case 3:
      // Pan mode records the press point and the scroll positions; an axis that is not zoomed
      // starts at 0.
      dragState = 4;
      panStartX = X;
      panStartY = Y;
      panScrollX = horizontalZoom < 2 ? 0 : ScrollX( output );
      panScrollY = verticalZoom < 2 ? 0 : ScrollY( output );
      break;
   default:
      break;
   }
}

void THistogramWindow::Plot_MouseMove( bool output, int32_t X, int32_t Y )
{
   const PaintBox* box = output ? OutputHistogram_PaintBox : Histogram_PaintBox;
   const QScrollArea* S = output ? OutputHistogram_ScrollBox : Histogram_ScrollBox;
   const int32_t W = box->width(), H = box->height();
   if ( W < 2 || H < 2 )
      return;
   // A move to the pixel where the crosshair already lies needs no repaint.
   if ( crosshairShown > 0 && X == PixelOf( crosshairX, W ) && Y == PixelOf( crosshairY, H ) )
      return;
   // crosshairShown is a count: each move takes one away and a move that lands inside gives it
   // back. A move outside the visible part therefore lowers it.
   if ( crosshairShown > 0 )
      --crosshairShown;
   const int32_t sx = ScrollX( output ), sy = ScrollY( output );
   const QSize client = S->viewport()->size();
   // While dragging, every position counts as inside. Otherwise the point must lie in the visible
   // part of the scroll box and above the plot's bottom.
   const bool inside =
       dragState != 0 || ( X >= sx && Y >= sy && X - sx < client.width() && Y - sy < client.height() && Y < H );
   if ( inside )
   {
      crosshairX = float( X ) / float( W - 1 );
      crosshairY = float( Y ) / float( H - 1 );
      ++crosshairShown;
      if ( dragState == 4 && mouseMode == 3 )
      {
         QScrollArea* scroll = output ? OutputHistogram_ScrollBox : Histogram_ScrollBox;
         if ( horizontalZoom > 1 )
         {
            // The scroll is offset by the distance from the press point and clamped to 0..W - 1.
            // The scroll bar is set only when the position changes.
            panScrollX = std::clamp( panScrollX + panStartX - X, 0, W - 1 );
            if ( panScrollX != sx )
               scroll->horizontalScrollBar()->setValue( panScrollX );
         }
         if ( verticalZoom > 1 )
         {
            panScrollY = std::clamp( panScrollY + panStartY - Y, 0, H - 1 );
            if ( panScrollY != sy )
               scroll->verticalScrollBar()->setValue( panScrollY );
         }
      }
   }
   // Both plots are repainted, because the crosshair and the information text follow the mouse on
   // either plot.
   Histogram_PaintBox->update();
   OutputHistogram_PaintBox->update();
   UpdateInfoText();
}

void THistogramWindow::Plot_MouseLeave()
{
   // A drag keeps the crosshair even when the mouse leaves the plot.
   if ( dragState != 0 || crosshairShown <= 0 )
      return;
   crosshairShown = 0;
   Histogram_PaintBox->update();
   OutputHistogram_PaintBox->update();
   UpdateInfoText();
}

void THistogramWindow::Plot_MouseUp( bool output, int32_t X, int32_t Y )
{
   const QScrollArea* S = output ? OutputHistogram_ScrollBox : Histogram_ScrollBox;
   const int32_t sx = ScrollX( output ), sy = ScrollY( output );
   const QSize client = S->viewport()->size();
   // A release outside the visible part of the plot lowers the crosshair count, so the crosshair
   // can go.
   const bool overScrollBox = X >= sx && Y >= sy && X - sx < client.width() && Y - sy < client.height();
   if ( crosshairShown > 0 && !overScrollBox )
   {
      --crosshairShown;
      Histogram_PaintBox->update();
      OutputHistogram_PaintBox->update();
   }
   // Releasing the button ends any drag, a pan included, and does the pending preview work at
   // once.
   dragState = 0;
   if ( RealTimePreview_Timer->isActive() )
      RealTimePreview_TimerTimer();
   UpdateInfoText();
}
