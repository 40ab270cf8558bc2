// TImageWindow: zoom, scrolling, displayed channel, view selection, painting of the image area and the view tabs.

#include "windows/image/ImageWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "process/Preferences.h"
#include "support/Utils.h"
#include "windows/image/Bitmaps.h"
#include "windows/image/ImageWindow_ICM.h"
#include "windows/main/MainWindow.h"
#include "windows/processing/ProcessEnvelope.h"

namespace
{

// Shared view-tab font, built on first use from the colour-and-font preferences by
// CreateViewTabFont; every tab measurement and tab drawing reads it through ViewTabFont and
// ViewTabFontHeight.
QFont viewTabFont;
// Pixel height given to the font, which also sets the width of the tab strip (ViewTabsWidth adds
// 4).
int32_t viewTabFontHeight = 0;
// Set once the font exists, so EnsureViewTabFont builds it only once unless CreateViewTabFont is
// called again.
bool viewTabFontMade = false;

// Image coordinate of a paint-box coordinate at the view's zoom, for a centre: magnified coordinates are divided
// and rounded (ties to even), reduced ones multiplied.
int32_t CentreToImage( int32_t c, int32_t zoom )
{
   // At 1:1 the coordinate passes through unchanged; a reduction multiplies, so c = 50 at zoom -3
   // gives 150.
   if ( zoom == 1 )
      return c;
   if ( zoom <= 0 )
      return c * -zoom;
   // Magnified: c = 7 at zoom 2 is 3.5, which rounds to 4, while c = 5 gives 2.5, which rounds to
   // 2.
   return int32_t( std::nearbyint( double( c ) / double( zoom ) ) );
}

// The strip of view tabs at the left edge of the window.
class ViewTabsStrip : public QWidget
{
public:
   // The strip is a child of the window, so Qt deletes it with the window; the pointer is not
   // owned.
   explicit ViewTabsStrip( TImageWindow* window ) : QWidget( window ), window( window )
   {
      // Opaque paint: Qt does not erase the strip first, because ViewTabs_PaintBoxPaint draws a
      // bitmap the strip's size over it.
      setAttribute( Qt::WA_OpaquePaintEvent );
      setAcceptDrops( true );
   }

protected:
   void paintEvent( QPaintEvent* ) override
   {
      QPainter painter( this );
      window->ViewTabs_PaintBoxPaint( painter );
   }

   void mousePressEvent( QMouseEvent* event ) override
   {
      // Only the left button selects a tab; the position is truncated to whole pixels.
      if ( event->button() == Qt::LeftButton )
         window->ViewTabs_PaintBoxMouseDown( int32_t( event->position().x() ), int32_t( event->position().y() ) );
   }

   // A process dragged over a tab switches to that view; the drop itself belongs on the image, never here, so the
   // enter is accepted only to go on hearing the moves.
   void dragEnterEvent( QDragEnterEvent* event ) override
   {
      // Drags that do not carry a process envelope are refused at entry, so no move events follow
      // for them.
      if ( DraggedEnvelope( event->mimeData() ) == nullptr )
      {
         event->ignore();
         return;
      }
      event->accept();
      // Entry is handled like a move, so the tab under the cursor is selected at once.
      DragOver( event );
   }
   void dragMoveEvent( QDragMoveEvent* event ) override { DragOver( event ); }
   // Leaving reports no data, no position and the leave flag to the window.
   void dragLeaveEvent( QDragLeaveEvent* ) override { window->ViewTabs_PaintBoxDragOver( nullptr, 0, 0, true ); }
   // A drop on the strip is never taken.
   void dropEvent( QDropEvent* event ) override { event->ignore(); }

private:
   void DragOver( QDragMoveEvent* event )
   {
      const QPoint p = event->position().toPoint();
      window->ViewTabs_PaintBoxDragOver( event->mimeData(), p.x(), p.y(), false );
      if ( TProcessEnvelope::DragObject* object = TProcessEnvelope::DragObject::Current() )
         object->ShowDragCursor( false, this );
      // The drop is refused here, but only for this 1×1 rectangle, so Qt keeps reporting moves to
      // other points and the tab under the cursor can follow them.
      event->ignore( QRect( p, QSize( 1, 1 ) ) );
   }

public:

private:
   // Owning window; tab painting, hit testing and view selection are all delegated to it.
   TImageWindow* window;
};

} // namespace

// ---- View-tab font ----------------------------------------------------------------------------------------------

void CreateViewTabFont()
{
   // A reference, so an automatic size is written back into the preferences.
   ColorsFontsPreferences& prefs = CurrentPreferences.colorsFonts;
   // An automatic or non-positive size is replaced by AutoFontHeight.
   if ( prefs.viewTabAutoFontSize || prefs.viewTabFontSize <= 0 )
      prefs.viewTabFontSize = AutoFontHeight();
   // The family name is cut to at most 31 characters and read as Latin-1.
   viewTabFont = QFont( QString::fromLatin1( prefs.viewTabFont.substr( 0, 31 ) ) );
   viewTabFont.setPixelSize( prefs.viewTabFontSize );
   viewTabFontHeight = prefs.viewTabFontSize;
   viewTabFontMade = true;
}

// Called by both accessors, so the font exists before any measurement.
void EnsureViewTabFont()
{
   if ( !viewTabFontMade )
      CreateViewTabFont();
}

const QFont& ViewTabFont()
{
   EnsureViewTabFont();
   return viewTabFont;
}

int32_t ViewTabFontHeight()
{
   EnsureViewTabFont();
   return viewTabFontHeight;
}

QWidget* TImageWindow::MakeViewTabsStrip( TImageWindow* window )
{
   // The returned strip is parented to the window, which frees it.
   return new ViewTabsStrip( window );
}

// ---- Zoom and coordinates ---------------------------------------------------------------------------------------

int32_t TImageWindow::NormalizedZoom( int32_t zoom )
{
   // 0 and -1 both mean 1:1; other values are limited to a 16× reduction and a 32× magnification,
   // so 40 becomes 32 and -20 becomes -16.
   if ( zoom == 0 || zoom == -1 )
      return 1;
   return std::clamp( zoom, -16, 32 );
}

int32_t TImageWindow::ImageCoordinate( int32_t x, int32_t zoom )
{
   // Magnified coordinates round toward minus infinity: x = -3 at zoom 2 gives -((3 + 1) / 2) =
   // -2, that is floor(-1.5), where plain division would give -1.
   if ( zoom > 0 )
      return x >= 0 ? x / zoom : -( ( -x + zoom - 1 ) / zoom ); // floor
   // Zoom 0 or -1 cannot reach this in normalised use; a reduction multiplies by its factor.
   return x * -zoom;
}

int32_t TImageWindow::ScrollX() const
{
   return horizontalScrollBar()->value();
}

int32_t TImageWindow::ScrollY() const
{
   return verticalScrollBar()->value();
}

QSize TImageWindow::PredictedClientSize( int32_t w, int32_t h ) const
{
   // The largest viewport, with no scroll bars shown.
   const QSize full = maximumViewportSize();
   const int32_t vext = verticalScrollBar()->sizeHint().width();
   const int32_t hext = horizontalScrollBar()->sizeHint().height();
   // A scroll bar is needed when the scaled image exceeds the full size; one bar takes room from
   // the other direction, so that direction is checked again. With full 800×600, bars 15 px, and
   // an image of 790×700, the vertical bar is needed, which leaves 785, so the horizontal is
   // needed too, giving 785×585.
   bool needH = w > full.width();
   bool needV = h > full.height();
   if ( needV && !needH )
      needH = w > full.width() - vext;
   if ( needH && !needV )
      needV = h > full.height() - hext;
   return { std::max( 0, full.width() - ( needV ? vext : 0 ) ), std::max( 0, full.height() - ( needH ? hext : 0 ) ) };
}

QSize TImageWindow::ClientSize() const
{
   // Without a view the full viewport size is returned, as if no bars were shown.
   if ( currentView == nullptr )
      return maximumViewportSize();
   const qor::Image& img = currentView->GetImage();
   return PredictedClientSize( Scaled( img.Width(), currentView->zoom ), Scaled( img.Height(), currentView->zoom ) );
}

const qor::Image& TImageWindow::DisplayedImage() const
{
   // With no current view the window's own image is used, so image must not be null then.
   return currentView != nullptr ? currentView->GetImage() : *image;
}

void TImageWindow::SetDisplayChannel( int32_t channel )
{
   // The channels are those of the image shown: a preview has no alpha channels and may be grey in a colour window.
   const qor::Image& shown = DisplayedImage();
   // Channel 0 is the composite; a colour image adds 5 more display channels, and alpha channels
   // follow. A colour image with 2 alphas accepts 0 to 7.
   const int32_t highest = shown.NumberOfAlphaChannels() + ( shown.IsColor() ? 5 : 0 );
   if ( channel < 0 || channel > highest )
      return;
   if ( channel != displayChannel )
   {
      displayChannel = channel;
      // The image is redrawn only on a real change, but the caption is updated on every accepted
      // call.
      RedrawImage();
   }
   UpdateCaption();
}

int32_t TImageWindow::CurrentRenderMode() const
{
   // Display channels 0 to 5 of a colour image map through this table; later ones are alpha
   // channels, shifted by 3, so display channel 6 renders channel 3. A grey image uses the display
   // channel as is.
   static const int32_t colorModes[] = { -3, 0, 1, 2, -1, -2 };
   if ( DisplayedImage().IsColor() )
      return displayChannel <= 5 ? colorModes[std::max( displayChannel, 0 )] : displayChannel - 3;
   return displayChannel;
}

void TImageWindow::SetZoomAndCenter( int32_t x, int32_t y, int32_t zoom )
{
   if ( currentView == nullptr )
      return;
   zoom = NormalizedZoom( zoom );
   const qor::Image& img = currentView->GetImage();

   bool captionChanged = false;
   if ( zoom != currentView->zoom )
   {
      currentView->zoom = zoom;
      captionChanged = true;
   }
   // A render mode past the image's channels (mode 3 on a 3-channel image with no alpha) falls
   // back to the composite.
   if ( CurrentRenderMode() >= img.NumberOfChannels() )
   {
      displayChannel = 0;
      captionChanged = true;
   }
   if ( captionChanged )
      UpdateCaption();

   // Updates are off while the scroll bars change, so intermediate positions are not painted; one
   // update follows.
   viewport()->setUpdatesEnabled( false );
   // The centre is given in image pixels and is scaled to paint-box coordinates at the new zoom.
   LayoutScrollBox( true, Scaled( x, zoom ), Scaled( y, zoom ) );
   viewport()->setUpdatesEnabled( true );
   viewport()->update();
   // While a status dialog holds paints back, RedrawImage repaints at once through its permission
   // counter.
   if ( statusDialogNestingCount > 0 && statusDialogPaintPermission == 0 )
      RedrawImage();
}

void TImageWindow::LayoutScrollBox( bool centre, int32_t x, int32_t y )
{
   if ( currentView == nullptr )
      return;
   const qor::Image& img = currentView->GetImage();
   const int32_t zoom = currentView->zoom;
   const int32_t w = Scaled( img.Width(), zoom );
   const int32_t h = Scaled( img.Height(), zoom );
   const QSize client = PredictedClientSize( w, h );

   // An image smaller than the client is centred: a client 800 wide with an image 500 wide gives
   // an offset of 150.
   imageOffsetX = client.width() > w ? ( client.width() - w ) >> 1 : 0;
   imageOffsetY = client.height() > h ? ( client.height() - h ) >> 1 : 0;
   // The paint box is at least the client, so the whole viewport is painted even around a small
   // image.
   paintBoxWidth = std::max( w, client.width() );
   paintBoxHeight = std::max( h, client.height() );

   int32_t hpos = ScrollX();
   int32_t vpos = ScrollY();
   if ( centre )
   {
      // The point is placed at the middle of the client, within the scroll range: w = 2000, client
      // = 800 and x = 1900 give 1500, limited to 1200. A centred (offset) image keeps scroll
      // position 0.
      hpos = imageOffsetX != 0 ? 0 : std::clamp( x - client.width() / 2, 0, std::max( 0, w - client.width() ) );
      vpos = imageOffsetY != 0 ? 0 : std::clamp( y - client.height() / 2, 0, std::max( 0, h - client.height() ) );
   }

   // The scroll bars follow the ranges (shown exactly when the range is not empty); the resize events that their
   // showing or hiding causes must not lay out again meanwhile.
   layingOut = true;
   QScrollBar* hbar = horizontalScrollBar();
   QScrollBar* vbar = verticalScrollBar();
   // The range is empty when the paint box fits the client.
   hbar->setRange( 0, paintBoxWidth - client.width() );
   // The page step is kept at least 1 for an empty client.
   hbar->setPageStep( std::max( 1, client.width() ) );
   vbar->setRange( 0, paintBoxHeight - client.height() );
   vbar->setPageStep( std::max( 1, client.height() ) );
   hbar->setValue( hpos );
   vbar->setValue( vpos );
   layingOut = false;
}

void TImageWindow::Image_ScrollBoxResize()
{
   // Resizes caused by LayoutScrollBox's own scroll-bar changes are ignored.
   if ( layingOut )
      return;
   // Not centred: the current scroll position is kept within the new ranges.
   LayoutScrollBox( false, 0, 0 );
   viewport()->update();
}

void TImageWindow::SetZoom( int32_t zoom )
{
   if ( currentView == nullptr )
      return;
   const QSize client = ClientSize();
   const int32_t n = currentView->zoom;
   // Client centre in image-relative paint-box coordinates at the old zoom, turned into image
   // pixels and centred again at the new zoom. With client 800, scroll 0, offset 0 and zoom 2, cx
   // = 400 gives image x 200, which zoom 4 scales to 800.
   const int32_t cx = client.width() / 2 + ScrollX() - imageOffsetX;
   const int32_t cy = client.height() / 2 + ScrollY() - imageOffsetY;
   SetZoomAndCenter( CentreToImage( cx, n ), CentreToImage( cy, n ), zoom );
}

QSize TImageWindow::FreeArea() const
{
   // The free area is the MDI viewport when the window sits in one, else the available area of its
   // screen or the primary screen; with neither it stays empty.
   QSize area;
   if ( QMdiSubWindow* frame = SubWindow(); frame != nullptr && frame->mdiArea() != nullptr )
      area = frame->mdiArea()->viewport()->size();
   else if ( QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen() )
      area = screen->availableGeometry().size();
   // A margin of 4 pixels is kept, and the result never goes below 0.
   return { std::max( 0, area.width() - 4 ), std::max( 0, area.height() - 4 ) };
}

void TImageWindow::FitWindow()
{
   QWidget* frame = Frame();
   // A maximised or minimised frame is restored first, so the new geometry takes effect.
   if ( frame->isMaximized() || frame->isMinimized() )
      frame->showNormal();
   if ( currentView == nullptr )
      return;

   const QSize free = FreeArea();
   const qor::Image& img = currentView->GetImage();
   const int32_t zoom = currentView->zoom;
   // The frame, the tab strip and the separators are kept: what the frame has beyond the bare client area.
   const QSize client = maximumViewportSize();
   // Scaled image plus the frame's overhead, limited to the free area: an image 1000 wide with a
   // frame 1040 wide around a client 1000 wide asks 1040, cut to 900 when only 900 is free.
   const int32_t width = std::min( Scaled( img.Width(), zoom ) + frame->width() - client.width(), free.width() );
   const int32_t height = std::min( Scaled( img.Height(), zoom ) + frame->height() - client.height(), free.height() );
   // The frame keeps its position unless it would overrun the free area; then it moves left or up,
   // never past 0.
   const int32_t left = std::max( 0, std::min( frame->x(), free.width() - width ) );
   const int32_t top = std::max( 0, std::min( frame->y(), free.height() - height ) );
   frame->setGeometry( left, top, width, height );
   // Lays out the scroll bars again for the new frame size.
   Image_ScrollBoxResize();
}

void TImageWindow::ZoomToFit( bool allowZoomIn )
{
   if ( currentView == nullptr )
      return;
   const qor::Image& img = currentView->GetImage();
   // An empty image is skipped, which also avoids dividing by a zero width or height.
   if ( img.IsEmpty() )
      return;
   const QSize free = FreeArea();
   const QWidget* frame = Frame();
   const QSize client = maximumViewportSize();
   // Ratio of the largest possible client (free area minus the frame's overhead) to the image
   // size.
   double rx = double( client.width() + free.width() - frame->width() ) / img.Width();
   double ry = double( client.height() + free.height() - frame->height() ) / img.Height();
   if ( !allowZoomIn )
   {
      rx = std::min( rx, 1.0 );
      ry = std::min( ry, 1.0 );
   }
   // Ratios below 1 become reductions: 0.4 gives -2.5, whose floor -3 reduces enough to fit.
   // Ratios of 0 or below give the largest reduction, -16.
   auto ratio = []( double r ) { return r < 1 ? ( r > 0 ? -1 / r : -16.0 ) : r; };
   rx = ratio( rx );
   ry = ratio( ry );
   QWidget* f = Frame();
   if ( f->isMaximized() || f->isMinimized() )
      f->showNormal();
   // The smaller zoom of the two directions, so both fit; with rx = -2.5 and ry = 1, -3 is chosen.
   const double z = std::min( std::floor( rx ), std::floor( ry ) );
   SetZoom( int32_t( std::clamp( z, -16.0, 32.0 ) ) );
   // SetZoom keeps the current centre; FitWindow then sizes the frame around the new zoom.
   FitWindow();
}

// ---- Views ------------------------------------------------------------------------------------------------------

void TImageWindow::SelectView( View* view )
{
   if ( view == nullptr )
      return;
   if ( currentView != nullptr )
   {
      // The view being left keeps its centre in image pixels, taken at its own zoom, for when it
      // is selected again.
      const QSize client = ClientSize();
      currentView->centerX = CentreToImage( client.width() / 2 + ScrollX() - imageOffsetX, currentView->zoom );
      currentView->centerY = CentreToImage( client.height() / 2 + ScrollY() - imageOffsetY, currentView->zoom );
   }
   currentView = view;
   // A grey view has only the composite to display.
   if ( !view->GetImage().IsColor() )
      displayChannel = 0;
   // The new view's saved centre and zoom are restored.
   SetZoomAndCenter( view->centerX, view->centerY, view->zoom );
   // The modes that work on the main view only end when a preview is selected.
   if ( view->IsPreview() && CurrentImageWindowMode >= 5 && CurrentImageWindowMode <= 8 )
      SetImageWindowMode( 0 );
   // Previews and the main view have different context menus.
   paintBoxPopupMenu = view->IsPreview() ? Preview_PopupMenu : Image_PopupMenu;
   if ( MainWindow != nullptr )
   {
      // The readout panels are cleared, since they describe the view being left.
      for ( QLabel* panel : { MainWindow->Position_Panel, MainWindow->Readout_Panel, MainWindow->Info_Panel } )
         if ( panel != nullptr )
            panel->clear();
   }
   RepaintViewTabs();
   UpdateCaption();
   UpdateCursor();
}

void TImageWindow::SelectNextView()
{
   // With no previews the main view is the only view, so there is nothing to cycle.
   if ( previews.empty() )
      return;
   if ( currentView == mainView )
      SelectView( previews.front() );
   else
   {
      // Cycles main view, first preview, …, last preview, main view; a current view not in the
      // list goes back to the main view.
      auto i = std::find( previews.begin(), previews.end(), currentView );
      SelectView( i == previews.end() || i + 1 == previews.end() ? mainView : *( i + 1 ) );
   }
}

void TImageWindow::SelectPreviousView()
{
   if ( previews.empty() )
      return;
   // The reverse cycle: from the main view to the last preview, and from the first preview back to
   // the main view.
   if ( currentView == mainView )
      SelectView( previews.back() );
   else
   {
      auto i = std::find( previews.begin(), previews.end(), currentView );
      SelectView( i == previews.end() || i == previews.begin() ? mainView : *( i - 1 ) );
   }
}

// ---- Redrawing --------------------------------------------------------------------------------------------------

void TImageWindow::RedrawImage()
{
   // The caption names the image's colour space, which a process may have changed.
   UpdateCaption();
   // repaint paints synchronously, so the raised permission lets Image_PaintBoxPaint pass while
   // the status dialog holds other paints back, and the count is restored before returning.
   if ( statusDialogNestingCount > 0 )
   {
      // The status dialog holds paints back; this one is wanted now.
      ++statusDialogPaintPermission;
      viewport()->repaint();
      --statusDialogPaintPermission;
   }
   else
      viewport()->update();
}

void TImageWindow::RepaintViewTabs()
{
   // The strip may not exist yet.
   if ( ViewTabs_PaintBox != nullptr )
      ViewTabs_PaintBox->update();
}

void TImageWindow::paintEvent( QPaintEvent* event )
{
   QPainter painter( viewport() );
   const int32_t sx = ScrollX();
   const int32_t sy = ScrollY();
   // Painting then uses paint-box coordinates; the exposed rectangle is shifted by the same scroll
   // amounts.
   painter.translate( -sx, -sy );
   const QRect clip = event->rect().translated( sx, sy );
   // An exception must not leave the event loop, and a paint must not open a box (the box would expose the window
   // again): whatever could not be drawn (a mask the renderer refuses, memory) shows as background.
   try
   {
      Image_PaintBoxPaint( painter, clip );
   }
   catch ( ... )
   {
      painter.fillRect( clip, backgroundColor );
   }
}

void TImageWindow::Image_PaintBoxPaint( QPainter& painter, const QRect& clip )
{
   // Nothing is drawn while painting is off, the window is closing or no view is selected.
   if ( !paintingAllowed || closingCount > 0 || currentView == nullptr )
      return;
   if ( statusDialogNestingCount > 0 && statusDialogPaintPermission == 0 )
   {
      // A held-back paint is recorded as pending.
      paintPending = true;
      return;
   }
   paintPending = false;

   const qor::Image& img = currentView->GetImage();
   // The image can have lost the displayed plane since the channel was chosen (a failed run left a grey
   // placeholder): the composite is shown instead, as a zoom change would choose.
   if ( CurrentRenderMode() >= img.NumberOfChannels() )
   {
      displayChannel = 0;
      UpdateCaption();
   }
   const int32_t zoom = currentView->zoom;
   // Where the scaled image lies in the paint box; a clip outside it, or an empty image, gets only
   // background.
   const QRect imageRect( imageOffsetX, imageOffsetY, Scaled( img.Width(), zoom ), Scaled( img.Height(), zoom ) );
   if ( img.IsEmpty() || !clip.intersects( imageRect ) )
   {
      painter.fillRect( clip, backgroundColor );
      return;
   }

   // The clip in image pixels (truncated toward zero, clamped to the image), right and bottom exclusive on screen.
   auto toImage = [zoom]( int32_t v, int32_t offset ) { return Unscaled( v - offset, zoom ); };
   // Each clip edge is turned into an image pixel and limited to the image; the right and bottom
   // edges use the exclusive side, so the range is inclusive. At zoom 2 with offset 0, a clip from
   // 10 to 29 gives columns 5 to 15, 11 columns covering screen 10 to 31.
   const int32_t c0 = std::clamp( toImage( clip.left(), imageOffsetX ), 0, img.Width() - 1 );
   const int32_t c1 = std::clamp( toImage( clip.right() + 1, imageOffsetX ), 0, img.Width() - 1 );
   const int32_t r0 = std::clamp( toImage( clip.top(), imageOffsetY ), 0, img.Height() - 1 );
   const int32_t r1 = std::clamp( toImage( clip.bottom() + 1, imageOffsetY ), 0, img.Height() - 1 );

   // A display channel past the composite and colour channels is an alpha channel, and no mask is
   // laid over it.
   const bool alphaShown = displayChannel > ( img.IsColor() ? 5 : 0 );
   const qor::Image* mask = nullptr;
   int32_t maskX = -1, maskY = -1;
   if ( maskWindow != nullptr && maskShown && !alphaShown && !maskWindow->image->IsEmpty() )
   {
      mask = maskWindow->image;
      // The mask is read from the rendered region's top-left; a preview adds its position within
      // the main image.
      maskX = c0;
      maskY = r0;
      if ( const auto* p = dynamic_cast<const Preview*>( currentView ) )
      {
         maskX += p->left;
         maskY += p->top;
      }
   }

   // A colour-managed paint translates the pixels as the renderer makes them (ColorManageBitmap's translation,
   // without a second pass over the bitmap).
   QImage& bitmap = paintBitmap;
   // Colour management needs both the window's and the global switch.
   const bool managed = colorManagementEnabled && ColorManagementSettings.EnableGlobalColorManagement;
   RenderImageBitmap( bitmap, img, rgbWorkingSpace, c0, r0, c1 - c0 + 1, r1 - r0 + 1, zoom, CurrentRenderMode(), mask,
                      maskX, maskY, managed ? DisplayPixelMap( DisplayTransformFor( currentView ) ) : PixelMap() );

   // Where the rendered bitmap lands; it can extend past the clip because whole image pixels are
   // rendered.
   const QRect drawn( Scaled( c0, zoom ) + imageOffsetX, Scaled( r0, zoom ) + imageOffsetY, bitmap.width(),
                      bitmap.height() );
   painter.drawImage( drawn.topLeft(), bitmap );
   // Parts of the clip the bitmap does not cover, such as the margins around a centred image, are
   // filled with background.
   for ( const QRect& r : QRegion( clip ).subtracted( QRegion( drawn ) ) )
      painter.fillRect( r, backgroundColor );
   // Overlays are drawn after the image, so they lie on top of it, in this order.
   DrawPreviewOutlines( painter );
   DrawDynamicSessionOverlays( painter );
   DrawRubberBand( painter );
}

void TImageWindow::resizeEvent( QResizeEvent* event )
{
   // The base class resizes first; the strip then takes the new height.
   QAbstractScrollArea::resizeEvent( event );
   UpdateViewTabsLayout();
}

void TImageWindow::UpdateViewTabsLayout()
{
   // The strip at the left edge, then a separator of 2 pixels left of the image and one above it.
   setViewportMargins( ViewTabsWidth() + 2, 2, 0, 0 );
   // The strip fills the left edge over the full window height.
   if ( ViewTabs_PaintBox != nullptr )
      ViewTabs_PaintBox->setGeometry( 0, 0, ViewTabsWidth(), height() );
}

bool TImageWindow::viewportEvent( QEvent* event )
{
   switch ( event->type() )
   {
   case QEvent::Resize:
      // Viewport resizes lay out the scroll bars again, unless the layout itself caused them.
      Image_ScrollBoxResize();
      break;
   case QEvent::DragEnter:
   case QEvent::DragMove:
   {
      // A drag-enter event is also a drag-move event, so both are handled the same way.
      auto* drag = static_cast<QDragMoveEvent*>( event );
      const bool accept = Image_PaintBoxDragOver( drag->mimeData() );
      if ( TProcessEnvelope::DragObject* object = TProcessEnvelope::DragObject::Current() )
         object->ShowDragCursor( accept, viewport() );
      if ( accept )
         drag->acceptProposedAction();
      else
         drag->ignore();
      // Drag events are consumed here and not passed to the base class.
      return true;
   }
   case QEvent::Drop:
   {
      auto* drop = static_cast<QDropEvent*>( event );
      // Only process envelopes can be dropped on the image.
      if ( DraggedEnvelope( drop->mimeData() ) == nullptr )
      {
         drop->ignore();
         return true;
      }
      // The action is accepted before the drop is carried out.
      drop->acceptProposedAction();
      Image_PaintBoxDragDrop( drop->mimeData() );
      return true;
   }
   default:
      break;
   }
   return QAbstractScrollArea::viewportEvent( event );
}

void TImageWindow::scrollContentsBy( int dx, int dy )
{
   // Moves the viewport's pixels; only the uncovered strip is painted again.
   viewport()->scroll( dx, dy );
}

void TImageWindow::showEvent( QShowEvent* event )
{
   QAbstractScrollArea::showEvent( event );
   // Only on the first show is the image fitted, without magnifying it.
   if ( !shownOnce )
   {
      shownOnce = true;
      ZoomToFit( false );
   }
}

// ---- View tabs --------------------------------------------------------------------------------------------------

int32_t TImageWindow::ViewTabsWidth() const
{
   return ViewTabFontHeight() + 4;
}

int32_t TImageWindow::ViewTabLength( const View* view ) const
{
   QFontMetrics metrics( ViewTabFont() );
   // Tab length along the strip: the strip width, for the slanted corner, plus the advance of the
   // view's identifier.
   return ViewTabsWidth() + metrics.horizontalAdvance( QString::fromStdString( view->Identifier() ) );
}

void TImageWindow::DrawViewTab( QPainter& painter, View* view, int32_t p, bool current ) const
{
   const ColorsFontsPreferences& prefs = CurrentPreferences.colorsFonts;
   const int32_t w = ViewTabsWidth();
   // t is the text advance; the polygon is cut diagonally from (w, p) to (0, p + w) and ends 4
   // pixels past w + t, so it overlaps the next tab by 4.
   const int32_t t = ViewTabLength( view ) - w;
   QPolygon polygon;
   polygon << QPoint( w, p + w + t + 4 ) << QPoint( 0, p + w + t + 4 ) << QPoint( 0, p + w ) << QPoint( w, p );
   painter.setPen( QPen( Qt::black, 1 ) );
   painter.setBrush( PreferenceColor( current ? prefs.selectedViewTabColor : prefs.viewTabColor ) );
   painter.drawPolygon( polygon );

   painter.save();
   painter.setFont( ViewTabFont() );
   painter.setPen( PreferenceColor( current ? prefs.selectedViewTabTextColor : prefs.viewTabTextColor ) );
   // Moves to the bottom of the text area and rotates so the identifier reads upward; the ascent
   // as y moves the baseline inward from the edge.
   painter.translate( 1, p + w + t );
   painter.rotate( -90 );
   painter.drawText( 0, QFontMetrics( ViewTabFont() ).ascent(), QString::fromStdString( view->Identifier() ) );
   painter.restore();
}

QImage TImageWindow::ViewTabsBitmap() const
{
   const QSize size = ViewTabs_PaintBox != nullptr ? ViewTabs_PaintBox->size() : QSize( ViewTabsWidth(), height() );
   // At least 1×1, so a strip not yet sized still gives a valid image.
   QImage bitmap( size.expandedTo( QSize( 1, 1 ) ), QImage::Format_RGB888 );
   bitmap.fill( backgroundColor );
   QPainter painter( &bitmap );
   std::vector<View*> views{ mainView };
   views.insert( views.end(), previews.begin(), previews.end() );
   // The current tab is drawn after all others, so it lies over its neighbours' overlap.
   int32_t p = 0, currentP = 0;
   for ( View* v : views )
   {
      if ( v != currentView )
         DrawViewTab( painter, v, p, false );
      else
         currentP = p;
      p += ViewTabLength( v );
   }
   if ( currentView != nullptr )
      DrawViewTab( painter, currentView, currentP, true );
   return bitmap;
}

void TImageWindow::ViewTabs_PaintBoxPaint( QPainter& painter )
{
   // The whole tab bitmap is rebuilt on each paint.
   painter.drawImage( 0, 0, ViewTabsBitmap() );
}

TImageWindow::View* TImageWindow::ViewTabHitTest( int32_t x, int32_t y ) const
{
   const int32_t w = ViewTabsWidth();
   // Points past the strip's width hit no tab.
   if ( x < 0 || x > w )
      return nullptr;
   std::vector<View*> views{ mainView };
   views.insert( views.end(), previews.begin(), previews.end() );
   int32_t p = 0;
   for ( View* v : views )
   {
      const int32_t length = ViewTabLength( v );
      // Inside the slanted corner only on or below the slant.
      if ( y >= p && y <= p + length && ( y >= p + w || x + y >= p + w ) )
         return v;
      p += length;
   }
   return nullptr;
}

void TImageWindow::ViewTabs_PaintBoxMouseDown( int32_t x, int32_t y )
{
   View* view = ViewTabHitTest( x, y );
   // Clicking the current tab does nothing.
   if ( view != nullptr && view != currentView )
      SelectView( view );
}
