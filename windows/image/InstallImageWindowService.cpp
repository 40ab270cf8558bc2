// The image windows' side of the face through which processes reach them (process/ImageWindowService.h).

#include "process/ImageWindowService.h"

#include "process/ExecutionRoad.h"
#include "windows/image/ImageIdentifiers.h"
#include "windows/image/ImageWindow.h"
#include "windows/main/MainWindow.h"
#include "windows/processing/ProcessExecution.h"

namespace
{

// The window of a main view (previews have no geometry of their own), or nullptr.
TImageWindow* MainViewWindow( const ProcessView& view )
{
   // AsImageView takes a non-const reference; the view is only read here.
   TImageWindow::View* target = AsImageView( const_cast<ProcessView&>( view ) );
   return ( target != nullptr && target->IsMainView() ) ? target->Window() : nullptr;
}

// Adapts the image window service to TImageWindow: each view-taking method resolves the view
// through MainViewWindow, so a preview or a non-image view makes queries return empty or default
// results and makes setters do nothing.
class WindowsService final : public ImageWindowService
{
public:
   std::vector<PreviewRect> Previews( const ProcessView& view ) override
   {
      std::vector<PreviewRect> rects;
      // Each entry pairs a preview's identifier and left/top origin with the width and height of
      // that preview's image; the vector stays empty when the view has no main window.
      if ( TImageWindow* window = MainViewWindow( view ) )
         for ( const TImageWindow::Preview* p : window->previews )
            rects.push_back( { p->Identifier(), p->left, p->top, p->GetImage().Width(), p->GetImage().Height() } );
      return rects;
   }

   void DeleteAllPreviews( ProcessView& view ) override
   {
      if ( TImageWindow* window = MainViewWindow( view ) )
         window->DeleteAllPreviews();
   }

   void CreatePreview( ProcessView& view, const PreviewRect& r ) override
   {
      if ( TImageWindow* window = MainViewWindow( view ) )
         window->CreatePreview( r.identifier, r.left, r.top, r.width, r.height );
   }

   void GetResolution( const ProcessView& view, float& resolution, bool& metric ) override
   {
      // The base version fills both outputs first, so callers get defined values even when the
      // view has no main window; a main window then overwrites them.
      ImageWindowService::GetResolution( view, resolution, metric );
      if ( TImageWindow* window = MainViewWindow( view ) )
      {
         resolution = window->resolution;
         metric = window->metricResolution;
      }
   }

   void SetResolution( ProcessView& view, float resolution, bool metric ) override
   {
      if ( TImageWindow* window = MainViewWindow( view ) )
      {
         window->resolution = resolution;
         window->metricResolution = metric;
      }
   }

   void ImageSizeChanged( ProcessView& view, bool fit ) override
   {
      TImageWindow* window = MainViewWindow( view );
      if ( window == nullptr )
         return;
      const QWidget* frame = window->Frame();
      // Fitting happens only for a frame that is neither minimized nor maximized; otherwise, or
      // when fit is false, the current view's own zoom is applied again, so the window adjusts to
      // the new image size at an unchanged zoom.
      if ( fit && !frame->isMinimized() && !frame->isMaximized() )
         window->ZoomToFit( false );
      else if ( window->currentView != nullptr )
         window->SetZoom( window->currentView->zoom );
   }

   qor::RGBColorSystem& GlobalRGBWorkingSpace() override { return ::GlobalRGBWorkingSpace; }

   std::string ExpandIdentifierMacros( const std::string& templ, const std::string& imageId,
                                       bool wantExisting ) override
   {
      return ::ExpandIdentifierMacros( templ, imageId, wantExisting );
   }

   std::string UniqueImageIdentifier( const std::string& wish ) override { return ::UniqueImageIdentifier( wish ); }

   ProcessView* FindMainView( const std::string& identifier ) override
   {
      return FindMainViewByIdentifier( identifier );
   }

   ProcessView& CreateImageWindow( std::unique_ptr<qor::Image> image, const std::string& identifier,
                                   const qor::RGBColorSystem& rgbws ) override
   {
      // The image leaves the unique_ptr here, so this method no longer frees it; the returned
      // reference is the new window's main view.
      TImageWindow* window = ::CreateImageWindow( MainWindow, image.release(), identifier );
      window->rgbWorkingSpace = rgbws;
      return *window->mainView;
   }

   bool ApplyMask( ProcessView& view, const qor::Image& unprocessed, MaskTarget& mask ) override
   {
      // Only a mask that is an image window can be applied; any other MaskTarget gives false
      // without calling MaskFromCopy.
      const auto* maskWindow = dynamic_cast<const TImageWindow*>( &mask );
      return maskWindow != nullptr && MaskFromCopy( view, unprocessed, *maskWindow );
   }

   void RGBWorkingSpaceChanged( const qor::RGBColorSystem& rgbws ) override
   {
      constexpr int32_t luminanceDisplay = 4;
      constexpr int32_t chrominanceDisplay = 5;
      // The loop walks a copy of MainViewList taken at this point, so changes to the list during
      // redraws do not alter which views are visited.
      for ( TImageWindow::View* view : std::vector<TImageWindow::View*>( MainViewList ) )
      {
         TImageWindow* window = view->Window();
         // A window is redrawn only if it is visible, its working space shares data with the
         // changed one, and it shows one of the two display channels named above.
         if ( window->rgbWorkingSpace.SharesDataWith( rgbws ) && window->isVisible() &&
              ( window->displayChannel == luminanceDisplay || window->displayChannel == chrominanceDisplay ) )
            window->RedrawImage();
      }
   }
};

} // namespace

void InstallImageWindowService()
{
   // One function-local static instance serves the program's lifetime; calling this again
   // registers the same object again.
   static WindowsService service;
   SetDefaultImageWindowService( &service );
}
