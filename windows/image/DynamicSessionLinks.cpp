// The dynamic processes' view of the interactive edits (process/DynamicSessionService.h).

#include "process/DynamicSessionService.h"

#include <QAction>

#include "windows/image/DynamicSessions.h"
#include "windows/image/ImageWindow.h"
#include "windows/main/MainWindow.h"

namespace
{

// Answers the dynamic-session questions from the image windows: a session exists when a window
// holds the data object of that process, and the dialogs and mode actions come from the two data
// classes and the main window.
class ImageWindowSessions final : public DynamicSessionService
{
public:
   bool HasSession( const ProcessView& view, const std::string& processId ) override
   {
      // A view that is not an image window's view (AsImageView gives null) never has a session.
      const TImageWindow::View* target = AsImageView( const_cast<ProcessView&>( view ) );
      if ( target == nullptr )
         return false;
      const TImageWindow* window = target->Window();
      // Only the two dynamic processes can have a session; any other process id answers false.
      if ( processId == DynamicCropProcessId )
         return window->dynamicCropData != nullptr;
      if ( processId == DynamicBackgroundExtractionProcessId )
         return window->dbeData != nullptr;
      return false;
   }

   const ProcessSessionDialog* SessionDialog( const std::string& processId ) override
   {
      if ( processId == DynamicCropProcessId )
         return DynamicCropData::SessionDialog();
      if ( processId == DynamicBackgroundExtractionProcessId )
         return DynamicBackgroundExtractionData::SessionDialog();
      return nullptr;
   }

   QAction* ModeAction( const std::string& processId ) override
   {
      // Without a main window there is no mode action to give, so every id gives null.
      if ( MainWindow == nullptr )
         return nullptr;
      if ( processId == DynamicCropProcessId )
         return MainWindow->DynamicCropMode_Action;
      if ( processId == DynamicBackgroundExtractionProcessId )
         return MainWindow->DynamicBackgroundExtractionMode_Action;
      return nullptr;
   }

   bool StartFromInstance( const Process& instance ) override
   {
      TImageWindow* window = MainWindow != nullptr ? MainWindow->ActiveImageWindow() : nullptr;
      // Starting is refused unless the active image window shows its main view, so a session never
      // begins on a secondary view.
      if ( window == nullptr || window->currentView == nullptr || window->currentView != window->mainView )
         return false;
      const std::string id = instance.Id();
      if ( id != DynamicCropProcessId && id != DynamicBackgroundExtractionProcessId )
         return false;
      // The mode of the edit, as its action would choose it (the action's enabled state may not be up to date yet).
      SetImageWindowMode( id == DynamicCropProcessId ? 5 : 6 );
      // The mode is set before the session starts, so the window is already in the edit's mode
      // when the instance's parameters are applied.
      if ( id == DynamicCropProcessId )
         window->StartDynamicCropFromInstance( instance );
      else
         window->StartDBEFromInstance( instance );
      return true;
   }
};

} // namespace

void InstallDynamicSessionLinks()
{
   // A function-local static is built on the first call and lives until exit, so the pointer
   // handed to SetDynamicSessionService stays valid and repeated calls install the same object.
   static ImageWindowSessions sessions;
   SetDynamicSessionService( &sessions );
}
