// The main window's command surface beyond File and Edit: the actions of the Image, Mask, Preview, Tools, Window
// and Help menus, the mouse modes and the channel selector, the menus that show them and the tool bars' buttons.

#include "windows/main/MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <memory>

#include "classlib/Image.h"
#include "platform/ColorManagementSettings.h"
#include "platform/DialogRunner.h"
#include "platform/PlainText.h"
#include "platform/Prompter.h"
#include "process/AssignICCProfile.h"
#include "process/ConvertToGrayscale.h"
#include "process/ConvertToRGBColor.h"
#include "process/ProcessRegistry.h"
#include "support/Utils.h"
#include "windows/dialogs/AboutDialog.h"
#include "windows/dialogs/ImageIdentifierDialog.h"
#include "windows/dialogs/NewImageFromPreviewDialog.h"
#include "windows/dialogs/PreviewPropertiesDialog.h"
#include "windows/dialogs/ProcessingReportDialogs.h"
#include "windows/dialogs/SelectViewsDialogs.h"
#include "windows/image/ImageWindow.h"
#include "windows/main/ActionIcons.h"
#include "windows/main/Application.h"
#include "windows/processing/ATrousWaveletsWindow.h"
#include "windows/processing/AssignICCProfileWindow.h"
#include "windows/processing/CurvesWindow.h"
#include "windows/processing/ExtractChannelsWindow.h"
#include "windows/processing/FITSHeaderWindow.h"
#include "windows/processing/IPTCPhotoInfoWindow.h"
#include "windows/processing/PreferencesWindow.h"
#include "windows/processing/ReadoutOptionsWindow.h"
#include "windows/processing/ImageIdentifierWindow.h"
#include "windows/processing/HistogramWindow.h"
#include "windows/processing/ImportChannelsWindow.h"
#include "windows/processing/MedianFilterWindow.h"
#include "windows/processing/MinMaxFiltersWindow.h"
#include "windows/processing/PixelMathWindow.h"
#include "windows/processing/NewImageWindow.h"
#include "windows/processing/ProcessContainerWindow.h"
#include "windows/processing/ProcessingHistoryWindow.h"
#include "windows/processing/ProcessingWindow.h"
#include "windows/processing/RGBSpaceParametersWindow.h"
#include "windows/processing/SCNRWindow.h"
#include "windows/processing/SGBNRWindow.h"
#include "windows/tools/AdjustMonitorBrightnessWindow.h"
#include "windows/tools/ImageInformationWindow.h"
#include "windows/tools/MemoryWatchWindow.h"
#include "windows/tools/RealTimePreviewWindow.h"
#include "windows/tools/StatisticsWindow.h"

namespace
{

// An image window's frame back from the minimised state before it is worked on.
void RestoreWindow( TImageWindow& window )
{
   // Only a minimised frame is restored; a maximised one stays maximised.
   if ( window.Frame()->isMinimized() )
      window.Frame()->showNormal();
}

// The target preview: the current view when it is a preview, else the main view's selected preview.
TImageWindow::Preview* TargetPreview( TImageWindow* window )
{
   // A missing window or current view yields null, which every caller takes as "nothing to do".
   if ( window == nullptr || window->currentView == nullptr )
      return nullptr;
   // A preview being looked at wins over any preview selected on the main view.
   if ( window->currentView->IsPreview() )
      return static_cast<TImageWindow::Preview*>( window->currentView );
   // This may be null when the main view has no selected preview.
   return window->selectedPreview;
}

// Whether display colour management can be used at all; says why not when it cannot.
bool ColorManagementAvailable()
{
   // The flag is read from the shared settings each time, so a change there counts from the next
   // command.
   if ( ColorManagementSettings.displayAvailable )
      return true;
   platform::ShowMessage( platform::Icon::Error, ApplicationTitle(),
                          "Lumenforge was unable to initialize a valid color management on this system.\n"
                          "The Color Management interface is not available." );
   // The caller only gets false and returns at once.
   return false;
}

// Runs an operation on the target preview of a window, restored first; nothing without one.
template <class Operation>
void OnTargetPreview( TImageWindow* window, Operation operation )
{
   TImageWindow::Preview* preview = TargetPreview( window );
   if ( preview == nullptr )
      return;
   // Restoring comes before the operation, so dialogs and redraws it causes happen on a visible
   // window.
   RestoreWindow( *window );
   operation( *window, *preview );
}

// Runs an operation on every preview of a window, in order.
template <class Operation>
void OnEveryPreview( TImageWindow* window, Operation operation )
{
   // The loop walks a copy of the previews list, so adding or removing previews does not disturb
   // it. A null window does nothing, and the window is not restored.
   if ( window != nullptr )
      for ( TImageWindow::Preview* preview : std::vector<TImageWindow::Preview*>( window->previews ) )
         operation( *preview );
}

// The properties dialog of the preview given, or of a new preview of the window when there is none.
void RunPreviewPropertiesDialog( TImageWindow& window, TImageWindow::Preview* preview )
{
   // One shared dialog object is reused; both target fields are set before every run, so values
   // from an earlier run do not carry over.
   TPreviewPropertiesDialog& dialog = PreviewPropertiesDialog();
   dialog.targetWindow = &window;
   dialog.preview = preview;
   platform::DialogRunner::exec( dialog );
}

// Fresh pixels from the main image under the preview's own rectangle.
void ResetPreview( TImageWindow::Preview& preview )
{
   // The preview's own image gives width and height, so the reset keeps size and position and only
   // takes the pixels again.
   const qor::Image& image = preview.GetImage();
   preview.Reset( preview.left, preview.top, image.Width(), image.Height() );
}

// Calls select with the active image's current view, when there is one.
template <class Select>
void SelectActiveView( const TMainWindow& main, Select select )
{
   // Nothing happens without an active window and a current view.
   TImageWindow* window = main.ActiveImageWindow();
   if ( window != nullptr && window->currentView != nullptr )
      select( window->currentView );
}

// Shows a view tool; one without a view of its own takes the active image's current view.
template <class Form>
void ShowViewTool( const TMainWindow& main, Form& form, const TImageWindow::View* shown )
{
   // The form is shown first, and a tool that already has a view keeps it.
   ShowForm( &form );
   if ( shown == nullptr )
      SelectActiveView( main, [&form]( TImageWindow::View* v ) { form.SelectView( v ); } );
}

// Gives a tool bar's button for an action an object name so it can be found by that name.
// widgetForAction returns null when the action is not on that bar, and then nothing is named, so
// this must follow addAction.
void SetToolButtonName( QToolBar* toolBar, QAction* action, const char* name )
{
   if ( QWidget* button = toolBar->widgetForAction( action ) )
      button->setObjectName( name );
}

} // namespace

// ---- Construction ------------------------------------------------------------------------------------------------

void TMainWindow::BuildCommandActions()
{
   // make builds one action, stores it into the member passed by reference and returns it. An
   // empty hint makes the tooltip the caption: "Duplicate Image" with hint {} gets the tooltip
   // "Duplicate Image", while "Set Identifier..." gets "Set Image Identifier". The status tip
   // always copies the tooltip, an icon is made only from a non-empty glyph, and the handler runs
   // on triggered with the main window as the connection's context.
   auto make = [this]( QAction*& member, const char* name, const QString& text, const QString& hint,
                       const QKeySequence& shortcut, const QString& glyph, std::function<void()> handler )
   {
      member = new QAction( text, this );
      member->setObjectName( name );
      member->setShortcut( shortcut );
      member->setToolTip( hint.isEmpty() ? text : hint );
      member->setStatusTip( member->toolTip() );
      if ( !glyph.isEmpty() )
         member->setIcon( GlyphIcon( glyph ) );
      connect( member, &QAction::triggered, this, std::move( handler ) );
      // Adding the action to the main window itself keeps its shortcut working while the main
      // window is active, even for actions that sit in no visible menu or tool bar.
      addAction( member );
      return member;
   };
   // An empty key sequence gives an action no shortcut; it is passed wherever a command has none.
   const QKeySequence none;

   // Image
   make( ImageDuplicate_Action, "ImageDuplicate_Action", "Duplicate Image", {}, none, "Dup",
         [this] { ImageDuplicate_ActionExecute(); } );
   // The hint differs from the caption here, so the tooltip and status tip read "Set Image
   // Identifier" while the menu shows the shorter caption with its ellipsis.
   make( ImageSetIdentifier_Action, "ImageSetIdentifier_Action", "Set Identifier...", "Set Image Identifier", none,
         "Id", [this] { ImageSetIdentifier_ActionExecute(); } );
   // F11 toggles display colour management of the active image; the handler checks availability
   // first.
   make( ImageEnableColorManagement_Action, "ImageEnableColorManagement_Action", "Color Management Enabled", {},
         QKeySequence( "F11" ), "CM", [this] { ImageEnableColorManagement_ActionExecute(); } );
   make( ImageAssignICCProfile_Action, "ImageAssignICCProfile_Action", "Assign ICC Profile...", "Assign ICC Profile",
         none, "ICC", [this] { ImageAssignICCProfile_ActionExecute(); } );
   make( ImageTransformToDefaultICCProfile_Action, "ImageTransformToDefaultICCProfile_Action",
         "Transform to Default ICC Profile", {}, none, "ICC>", [this] { ImageTransformToDefaultICCProfile_ActionExecute(); } );
   // An empty glyph gives this action no icon, so it is shown as text in the Color Management
   // submenu of the Process menu.
   make( ProcessAssignICCProfile_Action, "ProcessAssignICCProfile_Action", "Assign ICC Profile", {}, none, "",
         [this] { ProcessAssignICCProfile_ActionExecute(); } );

   // Mask
   make( MaskSelectMask_Action, "MaskSelectMask_Action", "Select Mask...", "Select Mask", QKeySequence( "Ctrl+M" ),
         "M", [this] { MaskSelectMask_ActionExecute(); } );
   // The mask shortcuts share the letter M and differ by modifiers: Ctrl selects, Ctrl+Alt removes
   // and Ctrl+Shift enables or disables.
   make( MaskRemoveMask_Action, "MaskRemoveMask_Action", "Remove Mask", {}, QKeySequence( "Ctrl+Alt+M" ), "M-",
         [this] { MaskRemoveMask_ActionExecute(); } );
   make( MaskEnableMask_Action, "MaskEnableMask_Action", "Enable Mask", "Mask Enabled", QKeySequence( "Ctrl+Shift+M" ),
         "E", [this] { MaskEnableMask_ActionExecute(); } );
   make( MaskShowMask_Action, "MaskShowMask_Action", "Show Mask", "Mask Shown", none, "S",
         [this] { MaskShowMask_ActionExecute(); } );
   // Both mask toggles are checkable. Their handlers decide from the window's maskEnabled and
   // maskShown flags, not from the action's checked state.
   MaskEnableMask_Action->setCheckable( true );
   MaskShowMask_Action->setCheckable( true );

   // Preview
   make( PreviewNew_Action, "PreviewNew_Action", "New Preview...", "New Preview", QKeySequence( "Ctrl+P" ), "P+",
         [this] { PreviewNew_ActionExecute(); } );
   // Actions whose caption ends in an ellipsis open a dialog; their hints drop the ellipsis.
   make( PreviewProperties_Action, "PreviewProperties_Action", "Preview Properties...", "Preview Properties", none,
         "P?", [this] { PreviewProperties_ActionExecute(); } );
   make( PreviewClone_Action, "PreviewClone_Action", "Clone Preview", {}, none, "PP",
         [this] { PreviewClone_ActionExecute(); } );
   make( PreviewMakeImage_Action, "PreviewMakeImage_Action", "Make Image...", "Make Image from Preview", none,
         "P\u2192I", [this] { PreviewMakeImage_ActionExecute(); } );
   make( PreviewNext_Action, "PreviewNext_Action", "Next Preview", {}, QKeySequence( "Ctrl+Right" ), "\u25B6",
         [this] { PreviewNext_ActionExecute(); } );
   make( PreviewPrev_Action, "PreviewPrev_Action", "Previous Preview", {}, QKeySequence( "Ctrl+Left" ), "\u25C0",
         [this] { PreviewPrev_ActionExecute(); } );
   make( PreviewUndo_Action, "PreviewUndo_Action", "Undo Preview", {}, QKeySequence( "Ctrl+Shift+Z" ), "\u21B6",
         [this] { PreviewUndo_ActionExecute(); } );
   make( PreviewStore_Action, "PreviewStore_Action", "Store Preview", {}, QKeySequence( "Ctrl+Alt+S" ), "St",
         [this] { PreviewStore_ActionExecute(); } );
   // The "All" variants pass {} as glyph, so they have no icon and appear in the Preview menu only
   // as text.
   make( PreviewStoreAll_Action, "PreviewStoreAll_Action", "Store All Previews", {}, none, {},
         [this] { PreviewStoreAll_ActionExecute(); } );
   make( PreviewRestore_Action, "PreviewRestore_Action", "Restore Preview", {}, QKeySequence( "Ctrl+Alt+R" ), "Rs",
         [this] { PreviewRestore_ActionExecute(); } );
   make( PreviewRestoreAll_Action, "PreviewRestoreAll_Action", "Restore All Previews", {}, none, {},
         [this] { PreviewRestoreAll_ActionExecute(); } );
   make( PreviewReset_Action, "PreviewReset_Action", "Reset Preview", {}, QKeySequence( "Ctrl+R" ), "Rt",
         [this] { PreviewReset_ActionExecute(); } );
   make( PreviewResetAll_Action, "PreviewResetAll_Action", "Reset All Previews", {}, none, {},
         [this] { PreviewResetAll_ActionExecute(); } );
   make( PreviewDelete_Action, "PreviewDelete_Action", "Delete Preview", {}, none, "P\u00D7",
         [this] { PreviewDelete_ActionExecute(); } );
   make( PreviewDeleteAll_Action, "PreviewDeleteAll_Action", "Delete All Previews", {}, none, {},
         [this] { PreviewDeleteAll_ActionExecute(); } );

   // Colour spaces and the view tools
   make( ImageViewStatistics_Action, "ImageViewStatistics_Action", "Statistics", "View Statistics", none, "\u03A3",
         [this] { ImageViewStatistics_ActionExecute(); } );
   make( ImageViewInformation_Action, "ImageViewInformation_Action", "Information", {}, none, "i",
         [this] { ImageViewInformation_ActionExecute(); } );
   make( ImageViewHistogram_Action, "ImageViewHistogram_Action", "Histogram", "View Histogram", none, "Hg",
         [this] { ImageViewHistogram_ActionExecute(); } );
   make( ColorSpaceRGBSpaceParameters_Action, "ColorSpaceRGBSpaceParameters_Action", "RGB Working Space Parameters",
         {}, none, "WS", [this] { ColorSpaceRGBSpaceParameters_ActionExecute(); } );
   // The long caption is for the menu; the shorter hint becomes the tooltip and status tip.
   make( ColorSpaceResetToGlobalRGBSpace_Action, "ColorSpaceResetToGlobalRGBSpace_Action",
         "Reset to Global RGB Working Space", "Reset to Global RGBWS", none, {},
         [this] { ColorSpaceResetToGlobalRGBSpace_ActionExecute(); } );
   // Each trigger builds a fresh temporary process and moves it into LaunchOnMainView, which
   // checks that it can run on the active main view before launching.
   make( ColorSpaceConvertToGrayscale_Action, "ColorSpaceConvertToGrayscale_Action", "Convert to Grayscale", {}, none,
         "Gy", [this] { LaunchOnMainView( ConvertToGrayscale() ); } );
   make( ColorSpaceConvertToRGBColor_Action, "ColorSpaceConvertToRGBColor_Action", "Convert to RGB Color", {}, none,
         "RGB", [this] { LaunchOnMainView( ConvertToRGBColor() ); } );

   // The show family: no image window needed.
   make( ProcessRGBSpaceParameters_Action, "ProcessRGBSpaceParameters_Action", "RGB Working Space Parameters", {},
         none, "WS", [] { ShowForm( &RGBSpaceParametersWindow() ); } );
   // These handlers capture nothing and need no image: each only shows its processing form,
   // whether or not an image window is open.
   make( ProcessExtractChannels_Action, "ProcessExtractChannels_Action", "Extract Channels", {}, none, "Ex",
         [] { ShowForm( &ExtractChannelsWindow() ); } );
   make( ProcessImportChannels_Action, "ProcessImportChannels_Action", "Import Channels", {}, none, "Im",
         [] { ShowForm( &ImportChannelsWindow() ); } );
   make( ProcessMedianFilter_Action, "ProcessMedianFilter_Action", "Median Filter", {}, none, "Md",
         [] { ShowForm( &MedianFilterWindow() ); } );
   make( ProcessMinMaxFilter_Action, "ProcessMinMaxFilter_Action", "Minimum/Maximum Filters", {}, none, "Mx",
         [] { ShowForm( &MinMaxFiltersWindow() ); } );
   make( ProcessSCNR_Action, "ProcessSCNR_Action", "SCNR", {}, none, "Sc", [] { ShowForm( &SCNRWindow() ); } );
   // A view tool keeps the view it already shows; only when CurrentView() is null does
   // ShowViewTool give it the active image's current view.
   make( ProcessHistograms_Action, "ProcessHistograms_Action", "Histograms", {}, none, "Hg",
         [this] { ShowViewTool( *this, HistogramWindow(), HistogramWindow().CurrentView() ); } );
   make( ProcessSGBNR_Action, "ProcessSGBNR_Action", "SGBNR", {}, none, "Sg", [] { ShowForm( &SGBNRWindow() ); } );
   make( ProcessPixelMath_Action, "ProcessPixelMath_Action", "Pixel Math", {}, none, "PM",
         [] { ShowForm( &PixelMathWindow() ); } );
   // The view tools opened from the tool bars look at the active image, as they do from the Image menu.
   make( ToolsStatistics_Action, "ToolsStatistics_Action", "Statistics", {}, none, "\u03A3",
         [this] { ShowViewTool( *this, StatisticsWindow(), StatisticsWindow().currentView ); } );
   // Real Time Preview is shown as a plain form, with no view chosen for it here.
   make( ToolsRealTimePreview_Action, "ToolsRealTimePreview_Action", "Real Time Preview", {}, none, "RT",
         [] { ShowForm( &RealTimePreviewWindow() ); } );
   make( ProcessCurves_Action, "ProcessCurves_Action", "Curves", {}, none, "Cv", [] { ShowForm( &CurvesWindow() ); } );
   // The Image menu's View entries go through member handlers, which always select the active
   // image's current view, unlike the Tools entries that keep a view already shown.
   make( ImageViewProcessingHistory_Action, "ImageViewProcessingHistory_Action", "Processing History",
         "View Processing History", none, "H", [this] { ImageViewProcessingHistory_ActionExecute(); } );
   make( ImageViewProcessingReport_Action, "ImageViewProcessingReport_Action", "Processing Report",
         "View Processing Report", none, "R", [this] { ImageViewProcessingReport_ActionExecute(); } );
   make( ProcessProcessContainer_Action, "ProcessProcessContainer_Action", "Process Container", {}, none, "PC",
         [] { ShowForm( &ProcessContainerWindow() ); } );
   // Same rule as the Statistics tool above: the active image's current view is used only when the
   // tool shows no view yet.
   make( ToolsProcessingHistory_Action, "ToolsProcessingHistory_Action", "Processing History", {}, none, "H",
         [this] { ShowViewTool( *this, ProcessingHistoryWindow(), ProcessingHistoryWindow().CurrentView() ); } );
   make( ProcessNewImage_Action, "ProcessNewImage_Action", "New Image", {}, none, "New",
         [] { ShowForm( &NewImageWindow() ); } );
   make( ProcessImageIdentifier_Action, "ProcessImageIdentifier_Action", "Image Identifier", {}, none, "Id",
         [] { ShowForm( &ImageIdentifierWindow() ); } );
   // Image Information follows the same rule through ShowViewTool.
   make( ToolsImageInformation_Action, "ToolsImageInformation_Action", "Image Information", {}, none, "i",
         [this] { ShowViewTool( *this, ImageInformationWindow(), ImageInformationWindow().CurrentView() ); } );
   make( ProcessPreferences_Action, "ProcessPreferences_Action", "Preferences", {}, none, "Pf",
         [] { ShowForm( &PreferencesWindow() ); } );
   make( ProcessReadoutOptions_Action, "ProcessReadoutOptions_Action", "Readout Options", {}, none, "RO",
         [] { ShowForm( &ReadoutOptionsWindow() ); } );
   make( ProcessFITSKeywords_Action, "ProcessFITSKeywords_Action", "FITS Keywords", {}, none, "FK",
         [] { ShowForm( &FITSHeaderWindow() ); } );
   make( ProcessIPTCPhotoInfo_Action, "ProcessIPTCPhotoInfo_Action", "IPTC Photo Info", {}, none, "IP",
         [] { ShowForm( &IPTCPhotoInfoWindow() ); } );

   // Process
   make( ProcessATrousWavelets_Action, "ProcessATrousWavelets_Action", QString::fromUtf8( "À Trous Wavelet Transform" ),
         "Wavelets", none, "W", [this] { ProcessATrousWavelets_ActionExecute(); } );

   // Tools
   make( ToolsMemoryWatch_Action, "ToolsMemoryWatch_Action", "Memory Watch", {}, none, "MB",
         [this] { ToolsMemoryWatch_ActionExecute(); } );
   // The Tools actions have member handlers that only show their windows.
   make( ToolsAdjustMonitorBrightness_Action, "ToolsAdjustMonitorBrightness_Action", "Adjust Monitor Brightness", {},
         none, "\u263C", [this] { ToolsAdjustMonitorBrightness_ActionExecute(); } );

   // Window
   make( WindowCascade_Action, "WindowCascade_Action", "Cascade", {}, none, {}, [this] { WindowCascade_ActionExecute(); } );
   // The three arrangement commands below work on the desktop's subwindows, not on a single image.
   make( WindowTileHorizontal_Action, "WindowTileHorizontal_Action", "Tile Horizontal", {}, none, {},
         [this] { WindowTileHorizontal_ActionExecute(); } );
   make( WindowTileVertical_Action, "WindowTileVertical_Action", "Tile Vertical", {}, none, {},
         [this] { WindowTileVertical_ActionExecute(); } );
   make( WindowArrangeIcons_Action, "WindowArrangeIcons_Action", "Arrange Icons", {}, none, {},
         [this] { WindowArrangeIcons_ActionExecute(); } );
   // Zoom In and Zoom Out step from the current view's zoom; the fixed ratios follow in the table
   // below.
   make( WindowZoomIn_Action, "WindowZoomIn_Action", "Zoom In", {}, QKeySequence( "Ctrl+Up" ), "+",
         [this] { WindowZoomIn_ActionExecute(); } );
   make( WindowZoomOut_Action, "WindowZoomOut_Action", "Zoom Out", {}, QKeySequence( "Ctrl+Down" ), "\u2212",
         [this] { WindowZoomOut_ActionExecute(); } );
   // One row per fixed zoom. The reference member binds each row to the main window's action
   // member, so make writes the new action straight into that member.
   struct Zoom
   {
      QAction*& member;
      const char* name;
      const char* caption;
      const char* shortcut;
      // Positive n means n:1 and negative n means 1:n: the table maps "1:4" to -4 and "4:1" to 4,
      // and 1 is 1:1.
      int32_t zoom;
   };
   for ( const Zoom& z : { Zoom{ WindowZoom11_Action, "WindowZoom11_Action", "1:1", "Ctrl+1", 1 },
                           Zoom{ WindowZoom12_Action, "WindowZoom12_Action", "1:2", "Ctrl+Shift+2", -2 },
                           Zoom{ WindowZoom13_Action, "WindowZoom13_Action", "1:3", "Ctrl+Shift+3", -3 },
                           Zoom{ WindowZoom14_Action, "WindowZoom14_Action", "1:4", "Ctrl+Shift+4", -4 },
                           Zoom{ WindowZoom16_Action, "WindowZoom16_Action", "1:6", "Ctrl+Shift+6", -6 },
                           Zoom{ WindowZoom18_Action, "WindowZoom18_Action", "1:8", "Ctrl+Shift+8", -8 },
                           Zoom{ WindowZoom21_Action, "WindowZoom21_Action", "2:1", "Ctrl+2", 2 },
                           Zoom{ WindowZoom31_Action, "WindowZoom31_Action", "3:1", "Ctrl+3", 3 },
                           Zoom{ WindowZoom41_Action, "WindowZoom41_Action", "4:1", "Ctrl+4", 4 },
                           Zoom{ WindowZoom61_Action, "WindowZoom61_Action", "6:1", "Ctrl+6", 6 },
                           Zoom{ WindowZoom81_Action, "WindowZoom81_Action", "8:1", "Ctrl+8", 8 } } )
   {
      // The ratio is copied out of the row because the lambda outlives the loop's temporary
      // initializer list.
      const int32_t value = z.zoom;
      // The caption gives both the menu text and the glyph. For example, row "1:4" becomes "Zoom
      // 1:4" with icon text "1:4" and shortcut Ctrl+Shift+4.
      make( z.member, z.name, QString( "Zoom " ) + z.caption, {}, QKeySequence( z.shortcut ), z.caption,
            [this, value] { WindowZoom_ActionExecute( value ); } );
   }
   make( WindowZoomToFit_Action, "WindowZoomToFit_Action", "Zoom to Fit", {}, QKeySequence( "Ctrl+0" ), "Fit",
         [this] { WindowZoomToFit_ActionExecute(); } );
   make( WindowFitWindow_Action, "WindowFitWindow_Action", "Fit Window", {}, QKeySequence( "Ctrl+W" ), "\u25A3",
         [this] { WindowFitWindow_ActionExecute(); } );
   // Inside the Processing Windows submenu the short captions say enough; the hints keep the whole names.
   make( WindowStayOnTopProcessingWindows_Action, "WindowStayOnTopProcessingWindows_Action", "Stay On Top",
         "Stay On Top Processing Windows", none, {}, [this] { WindowStayOnTopProcessingWindows_ActionExecute(); } );
   // The check mark reflects the stay-on-top state that the handler toggles through
   // SetProcessingWindowsStayOnTop.
   WindowStayOnTopProcessingWindows_Action->setCheckable( true );
   // Ctrl+H hides every processing window at once.
   make( WindowHideAllProcessingWindows_Action, "WindowHideAllProcessingWindows_Action", "Hide All",
         "Hide All Processing Windows", QKeySequence( "Ctrl+H" ), {},
         [this] { WindowHideAllProcessingWindows_ActionExecute(); } );
   make( WindowMinimizeAllProcessingWindows_Action, "WindowMinimizeAllProcessingWindows_Action", "Minimize All",
         "Minimize All Processing Windows", none, {}, [this] { WindowMinimizeAllProcessingWindows_ActionExecute(); } );
   // One row per tool bar toggle. The tool bar pointers are read when this runs, so every tool bar
   // in the list must already exist.
   struct ToolBarToggle
   {
      QAction*& member;
      const char* name;
      const char* caption;
      QToolBar* toolBar;
   };
   for ( const ToolBarToggle& t :
         { ToolBarToggle{ WindowToolBarFile_Action, "WindowToolBarFile_Action", "File", File_ToolBar },
           ToolBarToggle{ WindowToolBarEdit_Action, "WindowToolBarEdit_Action", "Edit", Edit_ToolBar },
           ToolBarToggle{ WindowToolBarFastRotate_Action, "WindowToolBarFastRotate_Action", "Fast Rotate",
                          FastRotate_ToolBar },
           ToolBarToggle{ WindowToolBarImageView_Action, "WindowToolBarImageView_Action", "Image View",
                          ImageView_ToolBar },
           ToolBarToggle{ WindowToolBarZoom_Action, "WindowToolBarZoom_Action", "Zoom", Zoom_ToolBar },
           ToolBarToggle{ WindowToolBarPreview_Action, "WindowToolBarPreview_Action", "Preview", Preview_ToolBar },
           ToolBarToggle{ WindowToolBarMask_Action, "WindowToolBarMask_Action", "Mask", Mask_ToolBar },
           ToolBarToggle{ WindowToolBarGeometry_Action, "WindowToolBarGeometry_Action", "Geometry", Geometry_ToolBar },
           ToolBarToggle{ WindowToolBarColorSpaces_Action, "WindowToolBarColorSpaces_Action", "Color Spaces",
                          ColorSpaces_ToolBar },
           ToolBarToggle{ WindowToolBarTransferCurves_Action, "WindowToolBarTransferCurves_Action", "Transfer Curves",
                          TransferCurves_ToolBar },
           ToolBarToggle{ WindowToolBarAdvancedProcessing_Action, "WindowToolBarAdvancedProcessing_Action",
                          "Advanced Processing", AdvancedProcessing_ToolBar },
           ToolBarToggle{ WindowToolBarProcessIcons_Action, "WindowToolBarProcessIcons_Action",
                          "Process Icon Management", ProcessIcons_ToolBar },
           ToolBarToggle{ WindowToolBarTools_Action, "WindowToolBarTools_Action", "Tools", Tools_ToolBar },
           ToolBarToggle{ WindowToolBarReadout_Action, "WindowToolBarReadout_Action", "Readout", Readout_ToolBar },
           ToolBarToggle{ WindowToolBarInformation_Action, "WindowToolBarInformation_Action", "Information",
                          Info_ToolBar },
           ToolBarToggle{ WindowToolBarColorSamples_Action, "WindowToolBarColorSamples_Action", "Color Samples",
                          ColorSamples_ToolBar } } )
   {
      // The pointer is copied so each lambda keeps its own tool bar after the loop's initializer
      // list is gone.
      QToolBar* toolBar = t.toolBar;
      make( t.member, t.name, t.caption, {}, none, {}, [this, toolBar] { WindowToolBar_ActionExecute( toolBar ); } );
      // Checkable so the menu can show a check beside each tool bar.
      t.member->setCheckable( true );
   }
   // Ctrl+B flips every control-bar site at once, as WindowShowControlBars_ActionExecute shows.
   make( WindowShowControlBars_Action, "WindowShowControlBars_Action", "Show Control Bars", {}, QKeySequence( "Ctrl+B" ),
         {}, [this] { WindowShowControlBars_ActionExecute(); } );

   // Help
   make( HelpIndex_Action, "HelpIndex_Action", "Help Index", {}, QKeySequence( "F1" ), {},
         [this] { HelpIndex_ActionExecute(); } );
   // Online Help is also the fallback of Help Index when no local help file exists.
   make( HelpOnlineHelp_Action, "HelpOnlineHelp_Action", "Online Help", {}, QKeySequence( "Shift+F1" ), {},
         [this] { HelpOnlineHelp_ActionExecute(); } );
   // Each home page action opens its address, a named constant, in the web browser.
   make( HelpLumenforgeHomePage_Action, "HelpLumenforgeHomePage_Action", "Lumenforge Home Page", {}, none, {},
         [this] { HelpLumenforgeHomePage_ActionExecute(); } );
   make( HelpCorvantaHomePage_Action, "HelpCorvantaHomePage_Action", "Corvanta Home Page", {}, none, {},
         [this] { HelpCorvantaHomePage_ActionExecute(); } );
   make( HelpAbout_Action, "HelpAbout_Action", "About Lumenforge...", "About Lumenforge", none, {},
         [this] { HelpAbout_ActionExecute(); } );
   // With these menu roles Qt can move About and Quit into the application menu on macOS.
   HelpAbout_Action->setMenuRole( QAction::AboutRole );
   // FileExit_Action is dereferenced here, so it must already be built before BuildCommandActions
   // runs.
   FileExit_Action->setMenuRole( QAction::QuitRole );

   // Mouse modes: grouped check buttons, one pressed at a time.
   struct Mode
   {
      // The reference member again binds each row to its action member, as in the zoom table.
      QAction*& member;
      const char* name;
      const char* caption;
      const char* shortcut;
      const char* glyph;
   };
   // The group belongs to the main window. Being exclusive, checking one mode action unchecks the
   // one checked before.
   auto* modes = new QActionGroup( this );
   modes->setExclusive( true );
   // Counts the rows, so each mode number is its position in the list below.
   uint8_t mode = 0;
   // The list's order fixes the mode numbers: Readout 0, Zoom In 1, Zoom Out 2, Pan 3, Center 4,
   // Dynamic Crop/Rotate 5, Dynamic Background Extraction 6, New Preview 7, Edit Preview 8.
   // ImageWindowMode_ActionExecute and ModeActions rely on this order.
   for ( const Mode& m : { Mode{ ReadoutMode_Action, "ReadoutMode_Action", "Readout", "Alt+R", "\u271A" },
                           Mode{ ZoomInMode_Action, "ZoomInMode_Action", "Zoom In", "Alt+Z", "Z+" },
                           Mode{ ZoomOutMode_Action, "ZoomOutMode_Action", "Zoom Out", "Alt+Shift+Z", "Z\u2212" },
                           Mode{ PanMode_Action, "PanMode_Action", "Pan", "Alt+P", "\u2725" },
                           Mode{ CenterMode_Action, "CenterMode_Action", "Center", "Alt+C", "\u25CE" },
                           Mode{ DynamicCropMode_Action, "DynamicCropMode_Action", "Dynamic Crop/Rotate", "Alt+D", "DC" },
                           Mode{ DynamicBackgroundExtractionMode_Action, "DynamicBackgroundExtractionMode_Action",
                                 "Dynamic Background Extraction", "Alt+B", "DBE" },
                           Mode{ NewPreviewMode_Action, "NewPreviewMode_Action", "New Preview", "Alt+N", "NP" },
                           Mode{ EditPreviewMode_Action, "EditPreviewMode_Action", "Edit Preview", "Alt+E", "EP" } } )
   {
      const uint8_t value = mode++;
      // The hint adds " Mode" to the caption, so the Pan action's tooltip reads "Pan Mode".
      make( m.member, m.name, m.caption, QString( m.caption ) + " Mode", QKeySequence( m.shortcut ), m.glyph,
            [this, value] { ImageWindowMode_ActionExecute( value ); } );
      m.member->setCheckable( true );
      // Only actions in the group are mutually exclusive; other checkable actions are independent.
      modes->addAction( m.member );
   }

   // activated fires when the user chooses an entry; the handler still ignores it while controls
   // are being updated.
   connect( SelectChannel_ComboBox, &QComboBox::activated, this, [this] { SelectChannel_ComboBoxClick(); } );
   SelectChannel_ComboBox->setToolTip( "Channel Selector" );

   // ---- Menus ----
   Image_Menu->addAction( ImageDuplicate_Action );
   // The Image menu lists duplicate and identifier first, then the three colour-management
   // commands after a separator.
   Image_Menu->addAction( ImageSetIdentifier_Action );
   Image_Menu->addSeparator();
   Image_Menu->addAction( ImageEnableColorManagement_Action );
   Image_Menu->addAction( ImageAssignICCProfile_Action );
   Image_Menu->addAction( ImageTransformToDefaultICCProfile_Action );
   // The Color Management submenu is created inline and holds only the form-showing Assign ICC
   // Profile action.
   Process_Menu->addMenu( "Color Management" )->addAction( ProcessAssignICCProfile_Action );

   // The ampersands mark keyboard mnemonics; the Color Spaces title is used both under Image and
   // under Process.
   QMenu* colorSpaces = Image_Menu->addMenu( "&Color Spaces" );
   colorSpaces->addAction( ColorSpaceRGBSpaceParameters_Action );
   colorSpaces->addAction( ColorSpaceResetToGlobalRGBSpace_Action );
   colorSpaces->addSeparator();
   colorSpaces->addAction( ColorSpaceConvertToGrayscale_Action );
   colorSpaces->addAction( ColorSpaceConvertToRGBColor_Action );
   QMenu* imageView = Image_Menu->addMenu( "&View" );
   imageView->addAction( ImageViewHistogram_Action );
   imageView->addAction( ImageViewStatistics_Action );
   imageView->addAction( ImageViewInformation_Action );
   imageView->addAction( ImageViewProcessingHistory_Action );
   imageView->addAction( ImageViewProcessingReport_Action );
   // Process-menu entries that open forms are added in between the Image submenus, so order here
   // is the order shown.
   Process_Menu->addAction( ProcessProcessContainer_Action );
   Process_Menu->addAction( ProcessNewImage_Action );
   Process_Menu->addAction( ProcessImageIdentifier_Action );
   Tools_Menu->addAction( ToolsImageInformation_Action );
   Tools_Menu->addAction( ToolsProcessingHistory_Action );

   QMenu* colorSpaceProcesses = Process_Menu->addMenu( "&Color Spaces" );
   colorSpaceProcesses->addAction( ProcessRGBSpaceParameters_Action );
   colorSpaceProcesses->addAction( ProcessExtractChannels_Action );
   colorSpaceProcesses->addAction( ProcessImportChannels_Action );
   QMenu* transferCurves = Process_Menu->addMenu( "&Transfer Curves" );
   // Several submenus get object names so they can be looked up by name elsewhere; the others stay
   // unnamed.
   transferCurves->setObjectName( "ProcessTransferCurves_MenuItem" );
   transferCurves->addAction( ProcessHistograms_Action );
   transferCurves->addAction( ProcessCurves_Action );
   QMenu* filters = Process_Menu->addMenu( "&Filters" );
   filters->addAction( ProcessATrousWavelets_Action );
   filters->addSeparator();
   filters->addAction( ProcessMedianFilter_Action );
   filters->addAction( ProcessMinMaxFilter_Action );
   filters->addAction( ProcessSCNR_Action );
   filters->addAction( ProcessSGBNR_Action );
   Process_Menu->addAction( ProcessPixelMath_Action );
   // The Global submenu carries the Preferences and Readout Options forms.
   QMenu* global = Process_Menu->addMenu( "G&lobal" );
   global->setObjectName( "ProcessGlobal_MenuItem" );
   global->addAction( ProcessPreferences_Action );
   global->addAction( ProcessReadoutOptions_Action );
   QMenu* formats = Process_Menu->addMenu( "File F&ormats" );
   formats->setObjectName( "ProcessFileFormats_MenuItem" );
   formats->addAction( ProcessFITSKeywords_Action );
   formats->addAction( ProcessIPTCPhotoInfo_Action );
   Tools_Menu->addAction( ToolsStatistics_Action );
   Tools_Menu->addAction( ToolsRealTimePreview_Action );

   // The mask toggles sit below a separator, apart from select and remove.
   Mask_Menu->addAction( MaskSelectMask_Action );
   Mask_Menu->addAction( MaskRemoveMask_Action );
   Mask_Menu->addSeparator();
   Mask_Menu->addAction( MaskEnableMask_Action );
   Mask_Menu->addAction( MaskShowMask_Action );

   // The Preview menu groups, between separators: create and inspect, navigate, undo,
   // store/restore/reset, and delete.
   Preview_Menu->addAction( PreviewNew_Action );
   Preview_Menu->addAction( PreviewProperties_Action );
   Preview_Menu->addAction( PreviewClone_Action );
   Preview_Menu->addAction( PreviewMakeImage_Action );
   Preview_Menu->addSeparator();
   Preview_Menu->addAction( PreviewNext_Action );
   Preview_Menu->addAction( PreviewPrev_Action );
   Preview_Menu->addSeparator();
   Preview_Menu->addAction( PreviewUndo_Action );
   Preview_Menu->addSeparator();
   Preview_Menu->addAction( PreviewStore_Action );
   Preview_Menu->addAction( PreviewStoreAll_Action );
   Preview_Menu->addAction( PreviewRestore_Action );
   Preview_Menu->addAction( PreviewRestoreAll_Action );
   Preview_Menu->addAction( PreviewReset_Action );
   Preview_Menu->addAction( PreviewResetAll_Action );
   Preview_Menu->addSeparator();
   Preview_Menu->addAction( PreviewDelete_Action );
   Preview_Menu->addAction( PreviewDeleteAll_Action );

   // Tools ends with the two tool windows that need no image.
   Tools_Menu->addAction( ToolsMemoryWatch_Action );
   Tools_Menu->addAction( ToolsAdjustMonitorBrightness_Action );

   // Window starts with the desktop arrangements, then zoom, fitting, processing windows and tool
   // bars.
   Window_Menu->addAction( WindowCascade_Action );
   Window_Menu->addAction( WindowTileHorizontal_Action );
   Window_Menu->addAction( WindowTileVertical_Action );
   Window_Menu->addAction( WindowArrangeIcons_Action );
   Window_Menu->addSeparator();
   // Reductions (1:1 to 1:8) come first, then after a separator the enlargements (2:1 to 8:1).
   QMenu* zoom = Window_Menu->addMenu( "&Zoom" );
   zoom->setObjectName( "WindowZoom_MenuItem" );
   zoom->addAction( WindowZoomIn_Action );
   zoom->addAction( WindowZoomOut_Action );
   zoom->addSeparator();
   for ( QAction* a : { WindowZoom11_Action, WindowZoom12_Action, WindowZoom13_Action, WindowZoom14_Action,
                        WindowZoom16_Action, WindowZoom18_Action } )
      zoom->addAction( a );
   zoom->addSeparator();
   for ( QAction* a : { WindowZoom21_Action, WindowZoom31_Action, WindowZoom41_Action, WindowZoom61_Action,
                        WindowZoom81_Action } )
      zoom->addAction( a );
   Window_Menu->addAction( WindowZoomToFit_Action );
   Window_Menu->addAction( WindowFitWindow_Action );
   Window_Menu->addSeparator();
   // The Processing Windows submenu uses the short captions built above.
   QMenu* processingWindows = Window_Menu->addMenu( "&Processing Windows" );
   processingWindows->setObjectName( "WindowProcessingWindows_MenuItem" );
   processingWindows->addAction( WindowStayOnTopProcessingWindows_Action );
   processingWindows->addAction( WindowHideAllProcessingWindows_Action );
   processingWindows->addAction( WindowMinimizeAllProcessingWindows_Action );
   // The Tool Bars submenu is kept in a member, and its entries follow ToolBarActions() order.
   WindowToolBars_MenuItem = Window_Menu->addMenu( "&Tool Bars" );
   WindowToolBars_MenuItem->setObjectName( "WindowToolBars_MenuItem" );
   // Only the action of each pair is used here; the tool bar half serves other callers.
   for ( const auto& [toolBar, action] : ToolBarActions() )
      WindowToolBars_MenuItem->addAction( action );
   Window_Menu->addAction( WindowShowControlBars_Action );
   Window_Menu->addSeparator();
   // Below: the open image windows, each activating its window.
   connect( Window_Menu, &QMenu::aboutToShow, this,
            [this]
            {
               // Entries from an earlier opening carry the lf_documentChild property and are
               // deleted first. actions() returns a list taken before the loop, so deleting items
               // does not disturb it.
               for ( QAction* item : Window_Menu->actions() )
                  if ( item->property( "lf_documentChild" ).isValid() )
                     delete item;
               // Entries are numbered from 1 with a mnemonic: the third window's entry reads "&3 "
               // plus its title.
               int n = 1;
               // Windows are listed in creation order, hidden and minimised ones included.
               for ( QMdiSubWindow* child : desktop->subWindowList( QMdiArea::CreationOrder ) )
               {
                  // The caption holds the file's name, shown as written.
                  QAction* item = Window_Menu->addAction(
                      QString( "&%1 " ).arg( n++ ) +
                      platform::PlainMenuText( platform::ShownWindowTitle( child->windowTitle() ) ) );
                  // The tag lets the next opening find and delete this entry while keeping the
                  // fixed actions above.
                  item->setProperty( "lf_documentChild", true );
                  item->setCheckable( true );
                  // Only the desktop's current subwindow gets the check mark.
                  item->setChecked( child == desktop->currentSubWindow() );
                  // The desktop is the connection's context. The entries are rebuilt each time the
                  // menu opens, so the captured child is one listed at that moment.
                  connect( item, &QAction::triggered, desktop,
                           [this, child] { desktop->setActiveSubWindow( child ); } );
               }
            } );

   // Help Index first tries local help, then the online help.
   Help_Menu->addAction( HelpIndex_Action );
   Help_Menu->addAction( HelpOnlineHelp_Action );
   Help_Menu->addSeparator();
   Help_Menu->addAction( HelpLumenforgeHomePage_Action );
   Help_Menu->addAction( HelpCorvantaHomePage_Action );
   Help_Menu->addSeparator();
   Help_Menu->addAction( HelpAbout_Action );

   // The geometry actions are built by their own method, after the menus above exist.
   BuildGeometryActions();

   // The New Process submenu is created empty here; BuildNewProcessMenu fills it, so it must run
   // after this method.
   NewProcess_MenuItem = Desktop_PopupMenu->addMenu( "New Process" );
   NewProcess_MenuItem->setObjectName( "NewProcess_MenuItem" );
}

// FillToolBars places actions that already exist, so it must follow BuildCommandActions and the
// building of the File and Edit actions. A button is named right after its addAction because
// SetToolButtonName can find the button only once the action is on the bar.
void TMainWindow::FillToolBars()
{
   File_ToolBar->addAction( FileNew_Action );
   File_ToolBar->addSeparator();
   File_ToolBar->addAction( FileOpen_Action );
   File_ToolBar->addAction( FileOpenACopy_Action );
   File_ToolBar->addSeparator();
   File_ToolBar->addAction( FileSave_Action );
   File_ToolBar->addAction( FileSaveAs_Action );
   File_ToolBar->addSeparator();
   File_ToolBar->addAction( FileClose_Action );

   Edit_ToolBar->addAction( EditUndo_Action );
   // Only some buttons get object names, so they can be found by name later.
   SetToolButtonName( Edit_ToolBar, EditUndo_Action, "EditUndo_ToolButton" );
   Edit_ToolBar->addSeparator();
   Edit_ToolBar->addAction( EditPreferences_Action );
   Edit_ToolBar->addAction( EditReadoutOptions_Action );

   ImageView_ToolBar->addSeparator();
   // Names pair by index with ModeActions(): name i belongs to mode i, so both lists must keep the
   // same order and the count of nine.
   const char* buttons[] = { "ReadoutMode_ToolButton",     "ZoomInMode_ToolButton",
                             "ZoomOutMode_ToolButton",     "PanMode_ToolButton",
                             "CenterMode_ToolButton",      "DynamicCropMode_ToolButton",
                             "DynamicBackgroundExtractionMode_ToolButton", "NewPreviewMode_ToolButton",
                             "EditPreviewMode_ToolButton" };
   // Iterating with the array's size keeps the loop within the nine names, as long as both stay
   // nine long.
   const std::array<QAction*, 9> modes = ModeActions();
   for ( size_t i = 0; i < modes.size(); ++i )
   {
      ImageView_ToolBar->addAction( modes[i] );
      SetToolButtonName( ImageView_ToolBar, modes[i], buttons[i] );
   }

   // The Zoom bar carries only three fixed ratios, 1:1, 2:1 and 1:2, out of the eleven in the Zoom
   // menu.
   Zoom_ToolBar->addAction( WindowZoomToFit_Action );
   Zoom_ToolBar->addAction( WindowFitWindow_Action );
   Zoom_ToolBar->addSeparator();
   Zoom_ToolBar->addAction( WindowZoom11_Action );
   Zoom_ToolBar->addAction( WindowZoom21_Action );
   Zoom_ToolBar->addAction( WindowZoom12_Action );
   Zoom_ToolBar->addSeparator();
   Zoom_ToolBar->addAction( WindowZoomIn_Action );
   Zoom_ToolBar->addAction( WindowZoomOut_Action );

   // Preview Undo comes first and is named like Edit Undo.
   Preview_ToolBar->addAction( PreviewUndo_Action );
   SetToolButtonName( Preview_ToolBar, PreviewUndo_Action, "PreviewUndo_ToolButton" );
   Preview_ToolBar->addSeparator();
   Preview_ToolBar->addAction( PreviewNew_Action );
   Preview_ToolBar->addAction( PreviewProperties_Action );
   Preview_ToolBar->addAction( PreviewMakeImage_Action );
   Preview_ToolBar->addSeparator();
   Preview_ToolBar->addAction( PreviewStore_Action );
   Preview_ToolBar->addAction( PreviewRestore_Action );
   Preview_ToolBar->addAction( PreviewReset_Action );
   Preview_ToolBar->addSeparator();
   Preview_ToolBar->addAction( PreviewDelete_Action );

   // Only Select Mask is on the bar; removing a mask stays in the menu and its shortcut.
   Mask_ToolBar->addAction( MaskSelectMask_Action );
   Mask_ToolBar->addSeparator();
   Mask_ToolBar->addAction( MaskEnableMask_Action );
   Mask_ToolBar->addAction( MaskShowMask_Action );

   // The colour-space bar uses the form-showing Process actions, not the Image-menu actions that
   // need an active image.
   ColorSpaces_ToolBar->addAction( ProcessRGBSpaceParameters_Action );
   ColorSpaces_ToolBar->addAction( ProcessExtractChannels_Action );
   ColorSpaces_ToolBar->addAction( ProcessImportChannels_Action );

   TransferCurves_ToolBar->addAction( ProcessHistograms_Action );
   TransferCurves_ToolBar->addAction( ProcessCurves_Action );

   AdvancedProcessing_ToolBar->addAction( ProcessATrousWavelets_Action );
   AdvancedProcessing_ToolBar->addSeparator();
   AdvancedProcessing_ToolBar->addAction( ProcessMedianFilter_Action );
   AdvancedProcessing_ToolBar->addAction( ProcessMinMaxFilter_Action );
   AdvancedProcessing_ToolBar->addSeparator();
   AdvancedProcessing_ToolBar->addAction( ProcessSCNR_Action );
   AdvancedProcessing_ToolBar->addAction( ProcessSGBNR_Action );
   AdvancedProcessing_ToolBar->addSeparator();
   AdvancedProcessing_ToolBar->addAction( ProcessPixelMath_Action );

   // The view tools on this bar keep a view they already show, through ShowViewTool.
   Tools_ToolBar->addAction( ToolsImageInformation_Action );
   Tools_ToolBar->addAction( ToolsProcessingHistory_Action );
   Tools_ToolBar->addAction( ToolsStatistics_Action );
   Tools_ToolBar->addAction( ToolsRealTimePreview_Action );
   Tools_ToolBar->addSeparator();
   Tools_ToolBar->addAction( ToolsMemoryWatch_Action );
   Tools_ToolBar->addAction( ToolsAdjustMonitorBrightness_Action );

   // The geometry bars are filled by their own method before the icon size is set, so the size
   // loop below reaches their bars too.
   FillGeometryToolBars();

   // The readout panels do not wrap: they keep one row.
   for ( QToolBar* t : findChildren<QToolBar*>() )
      t->setIconSize( QSize( 20, 20 ) );
}

// The order is the mode numbering made in BuildCommandActions, so element i is the action for mode
// i, from Readout at 0 to Edit Preview at 8.
std::array<QAction*, 9> TMainWindow::ModeActions() const
{
   return { ReadoutMode_Action,     ZoomInMode_Action,
            ZoomOutMode_Action,     PanMode_Action,
            CenterMode_Action,      DynamicCropMode_Action,
            DynamicBackgroundExtractionMode_Action, NewPreviewMode_Action,
            EditPreviewMode_Action };
}

// One pair per tool bar toggle, in the order the Tool Bars menu shows them; the pairs match the
// rows of the toggle table in BuildCommandActions.
std::vector<std::pair<QToolBar*, QAction*>> TMainWindow::ToolBarActions() const
{
   return { { File_ToolBar, WindowToolBarFile_Action },
            { Edit_ToolBar, WindowToolBarEdit_Action },
            { FastRotate_ToolBar, WindowToolBarFastRotate_Action },
            { ImageView_ToolBar, WindowToolBarImageView_Action },
            { Zoom_ToolBar, WindowToolBarZoom_Action },
            { Preview_ToolBar, WindowToolBarPreview_Action },
            { Mask_ToolBar, WindowToolBarMask_Action },
            { Geometry_ToolBar, WindowToolBarGeometry_Action },
            { ColorSpaces_ToolBar, WindowToolBarColorSpaces_Action },
            { TransferCurves_ToolBar, WindowToolBarTransferCurves_Action },
            { AdvancedProcessing_ToolBar, WindowToolBarAdvancedProcessing_Action },
            { ProcessIcons_ToolBar, WindowToolBarProcessIcons_Action },
            { Tools_ToolBar, WindowToolBarTools_Action },
            { Readout_ToolBar, WindowToolBarReadout_Action },
            { Info_ToolBar, WindowToolBarInformation_Action },
            { ColorSamples_ToolBar, WindowToolBarColorSamples_Action } };
}

// BuildNewProcessMenu rebuilds the desktop's New Process submenu from the registry's by-category
// list: one submenu per category, one entry per process. It needs NewProcess_MenuItem from
// BuildCommandActions and can run again whenever the list changes.
void TMainWindow::BuildNewProcessMenu()
{
   // Starting from an empty menu keeps a rebuild from duplicating entries.
   NewProcess_MenuItem->clear();
   const ProcessRegistry::ByCategoryList& list = TheProcessRegistry().ByCategory();
   for ( size_t k = 0; k < list.Length(); ++k )
   {
      const Process& prototype = list[k]->Prototype();
      // The category is read from each entry's prototype, in list order.
      const QString category = QString::fromStdString( prototype.Category() );
      QMenu* submenu = nullptr;
      // Ampersands are stripped and case is ignored on both sides. A category "Color & Tone" is
      // titled "Color && Tone", and both reduce to "Color  Tone", so later entries find the
      // submenu again.
      for ( QAction* item : NewProcess_MenuItem->actions() )
         if ( item->menu() != nullptr &&
              item->text().remove( '&' ).compare( QString( category ).remove( '&' ), Qt::CaseInsensitive ) == 0 )
            submenu = item->menu();
      if ( submenu == nullptr )
         submenu = NewProcess_MenuItem->addMenu( QString( category ).replace( "&", "&&" ) );
      QAction* item = submenu->addAction( QString::fromStdString( prototype.Id() ) );
      // The entry's index in the list is stored as data; the click handler below captures the same
      // index.
      item->setData( qulonglong( k ) );
      // The entry borrows the icon of the prototype's own action only when there is an action with
      // a non-null icon.
      if ( const QAction* action = prototype.Action(); action != nullptr && !action->icon().isNull() )
         item->setIcon( action->icon() );
      connect( item, &QAction::triggered, this,
               [this, k]
               {
                  const ProcessRegistry::ByCategoryList& entries = TheProcessRegistry().ByCategory();
                  // The registry is read again when clicked. An index past the current list, or no
                  // icon creator installed, makes the click do nothing.
                  if ( k >= entries.Length() || !newProcessIconCreator )
                     return;
                  // The popup menu's global position is mapped into desktop viewport coordinates,
                  // so the new icon lands where the context menu was opened.
                  const QPoint at = desktop->viewport()->mapFromGlobal( Desktop_PopupMenu->pos() );
                  newProcessIconCreator( entries[k]->Prototype(), at );
               } );
   }
}

// ---- Image ----------------------------------------------------------------------------------------------------------

void TMainWindow::ImageDuplicate_ActionExecute()
{
   // Nothing happens without an active window holding an image.
   TImageWindow* window = ActiveImageWindow();
   if ( window == nullptr || window->image == nullptr )
      return;
   // A fresh image is filled from the active one by Assign, and the window it came from is left
   // unchanged.
   auto copy = std::make_unique<qor::Image>();
   copy->Assign( *window->image );
   // release() hands the raw pointer to CreateImageWindow. The identifier passed is an empty
   // string.
   TImageWindow* duplicate = CreateImageWindow( this, copy.release(), std::string() );
   if ( duplicate != nullptr )
   {
      // The duplicate is shown, made the desktop's active subwindow and raised, so it ends up in
      // front with focus.
      duplicate->Frame()->show();
      desktop->setActiveSubWindow( duplicate->SubWindow() );
      duplicate->Frame()->raise();
   }
}

// The identifier dialog opens only while an image window is active; it is built without a parent
// and run modally.
void TMainWindow::ImageSetIdentifier_ActionExecute()
{
   if ( ActiveImageWindow() == nullptr )
      return;
   TImageIdentifierDialog dialog( nullptr );
   dialog.ShowModal();
}

// Availability is checked before the window, so the error message appears even when no image is
// open.
void TMainWindow::ImageEnableColorManagement_ActionExecute()
{
   if ( !ColorManagementAvailable() )
      return;
   TImageWindow* window = ActiveImageWindow();
   if ( window == nullptr )
      return;
   RestoreWindow( *window );
   // The command toggles from the window's own colorManagementEnabled flag.
   if ( window->colorManagementEnabled )
      window->DisableColorManagement();
   else
      window->EnableColorManagement();
}

// The form is shown even with no active image. With one, its main view is preselected, never a
// preview.
void TMainWindow::ImageAssignICCProfile_ActionExecute()
{
   if ( !ColorManagementAvailable() )
      return;
   TAssignICCProfileWindow& form = AssignICCProfileWindow();
   TImageWindow* window = ActiveImageWindow();
   if ( window != nullptr )
      form.SelectView( window->mainView );
   ShowForm( &form );
}

// Transforms the active image's main view to the default profile held in the colour-management
// settings.
void TMainWindow::ImageTransformToDefaultICCProfile_ActionExecute()
{
   if ( !ColorManagementAvailable() )
      return;
   TImageWindow* window = ActiveImageWindow();
   if ( window == nullptr )
      return;
   RestoreWindow( *window );
   const ColorManagementSettingsRecord& s = ColorManagementSettings;
   AssignICCProfile::Parameters p;
   // Colour images get the default RGB profile and the others the default grey profile.
   p.profilePath = window->image->IsColor() ? s.DefaultRGBProfilePath : s.DefaultGrayProfilePath;
   p.convert = true;
   // The rendering intent comes from the same settings record, cast to the parameter's int32_t.
   p.renderingIntent = int32_t( s.DefaultRenderingIntent );
   // The process is launched on the main view, so a preview being looked at is not the target.
   AssignICCProfile( p ).LaunchOn( *window->mainView );
}

// Unlike the Image-menu variant, no view is preselected in the form.
void TMainWindow::ProcessAssignICCProfile_ActionExecute()
{
   if ( ColorManagementAvailable() )
      ShowForm( &AssignICCProfileWindow() );
}

// Statistics restores the window, shows the form, then selects the current view, which may be a
// preview.
void TMainWindow::ImageViewStatistics_ActionExecute()
{
   TImageWindow* window = ActiveImageWindow();
   if ( window == nullptr )
      return;
   RestoreWindow( *window );
   ShowForm( &StatisticsWindow() );
   StatisticsWindow().SelectView( window->currentView );
}

// Histogram works like Statistics: restore, show, then select the current view.
void TMainWindow::ImageViewHistogram_ActionExecute()
{
   TImageWindow* window = ActiveImageWindow();
   if ( window == nullptr )
      return;
   RestoreWindow( *window );
   ShowForm( &HistogramWindow() );
   HistogramWindow().SelectView( window->currentView );
}

// Processing History does not restore a minimised window before showing its form.
void TMainWindow::ImageViewProcessingHistory_ActionExecute()
{
   TImageWindow* window = ActiveImageWindow();
   if ( window == nullptr )
      return;
   ShowForm( &ProcessingHistoryWindow() );
   ProcessingHistoryWindow().SelectView( window->currentView );
}

// Information, like Processing History, leaves a minimised window as it is.
void TMainWindow::ImageViewInformation_ActionExecute()
{
   TImageWindow* window = ActiveImageWindow();
   if ( window == nullptr )
      return;
   ShowForm( &ImageInformationWindow() );
   ImageInformationWindow().SelectView( window->currentView );
}

// The report dialog runs modally after the window is restored; it is not handed the window here.
void TMainWindow::ImageViewProcessingReport_ActionExecute()
{
   TImageWindow* window = ActiveImageWindow();
   if ( window == nullptr )
      return;
   RestoreWindow( *window );
   platform::DialogRunner::exec( ProcessingReportDialog() );
}

// ---- Colour spaces --------------------------------------------------------------------------------------------------

void TMainWindow::ColorSpaceRGBSpaceParameters_ActionExecute()
{
   // The RGB working-space form works on the main view and selects it before the form is shown.
   TImageWindow* window = ActiveImageWindow();
   if ( window == nullptr )
      return;
   RGBSpaceParametersWindow().SelectView( window->mainView );
   ShowForm( &RGBSpaceParametersWindow() );
}

// Resets the active window's RGB working space to the global one.
void TMainWindow::ColorSpaceResetToGlobalRGBSpace_ActionExecute()
{
   TImageWindow* window = ActiveImageWindow();
   // A window that already shares data with the global working space is left alone: no restore and
   // no redraw.
   if ( window == nullptr || window->rgbWorkingSpace.SharesDataWith( GlobalRGBWorkingSpace ) )
      return;
   RestoreWindow( *window );
   window->rgbWorkingSpace = GlobalRGBWorkingSpace;
   // Only the luminance display depends on the working space.
   if ( window->displayChannel == 4 )
      window->RedrawImage();
}

// A process that CanExecuteOn rejects for the main view is dropped with no message.
void TMainWindow::LaunchOnMainView( Process&& instance )
{
   TImageWindow* window = ActiveImageWindow();
   if ( window == nullptr || !instance.CanExecuteOn( *window->mainView ) )
      return;
   RestoreWindow( *window );
   // LaunchOn reports every failure itself.
   instance.LaunchOn( *window->mainView );
}

// ---- Mask -----------------------------------------------------------------------------------------------------------

void TMainWindow::MaskSelectMask_ActionExecute()
{
   // Runs the mask selection dialog for the active window, restored first.
   TImageWindow* window = ActiveImageWindow();
   if ( window == nullptr )
      return;
   RestoreWindow( *window );
   // The dialog is parented to the main window and told which window the mask is for.
   TSelectMaskDialog dialog( this, window );
   // Only an accepted dialog sets the mask, using the dialog's maskWindow; cancelling leaves any
   // current mask in place.
   if ( platform::DialogRunner::exec( dialog ) == QDialog::Accepted )
      window->SetMask( dialog.maskWindow );
}

void TMainWindow::MaskRemoveMask_ActionExecute()
{
   TImageWindow* window = ActiveImageWindow();
   // Remove, enable and show all require a mask; without one they do nothing.
   if ( window == nullptr || window->maskWindow == nullptr )
      return;
   RestoreWindow( *window );
   window->SetMask( nullptr );
}

void TMainWindow::MaskEnableMask_ActionExecute()
{
   TImageWindow* window = ActiveImageWindow();
   if ( window == nullptr || window->maskWindow == nullptr )
      return;
   RestoreWindow( *window );
   // Toggles from the window's maskEnabled flag.
   if ( window->maskEnabled )
      window->DisableMask();
   else
      window->EnableMask();
}

void TMainWindow::MaskShowMask_ActionExecute()
{
   TImageWindow* window = ActiveImageWindow();
   if ( window == nullptr || window->maskWindow == nullptr )
      return;
   RestoreWindow( *window );
   // Toggles from the window's maskShown flag.
   if ( window->maskShown )
      window->HideMask();
   else
      window->ShowMask();
}

// ---- Preview --------------------------------------------------------------------------------------------------------

void TMainWindow::PreviewNew_ActionExecute()
{
   // Opens the preview properties dialog for a new preview of the active window.
   TImageWindow* window = ActiveImageWindow();
   if ( window == nullptr )
      return;
   RestoreWindow( *window );
   RunPreviewPropertiesDialog( *window, nullptr );
}

// Without a target preview, as TargetPreview picks it, nothing opens.
void TMainWindow::PreviewProperties_ActionExecute()
{
   OnTargetPreview( ActiveImageWindow(), []( TImageWindow& w, TImageWindow::Preview& p )
                    { RunPreviewPropertiesDialog( w, &p ); } );
}

// Undo and redo of one preview, passed true in both calls.
void TMainWindow::PreviewUndo_ActionExecute()
{
   OnTargetPreview( ActiveImageWindow(),
                    []( TImageWindow& window, TImageWindow::Preview& preview )
                    {
                       // Redo is tried before undo, so the command alternates: after an undo a
                       // redo becomes possible and the next press brings the change back. A
                       // preview that is neither modified nor redoable is left as it is.
                       if ( preview.IsRedoPossible() )
                          preview.Redo( true );
                       else if ( preview.IsModified() )
                          preview.Undo( true );
                       else
                          return;
                       // The window switches to the preview so its changed pixels are on screen.
                       if ( window.currentView != &preview )
                          window.SelectView( &preview );
                    } );
}

void TMainWindow::PreviewStore_ActionExecute()
{
   // Store acts on the target preview only, after the window is restored.
   OnTargetPreview( ActiveImageWindow(), []( TImageWindow&, TImageWindow::Preview& p ) { p.Store(); } );
}

void TMainWindow::PreviewStoreAll_ActionExecute()
{
   // Storing changes no pixels: the window is left as it is, even when minimised.
   OnEveryPreview( ActiveImageWindow(), []( TImageWindow::Preview& p ) { p.Store(); } );
}

// Clones the target preview at its position and size.
void TMainWindow::PreviewClone_ActionExecute()
{
   OnTargetPreview( ActiveImageWindow(),
                    []( TImageWindow& window, TImageWindow::Preview& preview )
                    {
                       const qor::Image& image = preview.GetImage();
                       // The clone takes the source's left and top and the size of its image, with
                       // an empty identifier.
                       TImageWindow::Preview* clone = window.CreatePreview( std::string(), preview.left, preview.top,
                                                                             image.Width(), image.Height() );
                       // A failed creation leaves everything unchanged.
                       if ( clone == nullptr )
                          return;
                       // When the user is on a preview, the clone becomes the current view.
                       // Otherwise the main view stays current, the clone becomes its selected
                       // preview and the image is redrawn.
                       if ( window.currentView != nullptr && window.currentView->IsPreview() )
                          window.SelectView( clone );
                       else
                       {
                          window.selectedPreview = clone;
                          window.RedrawImage();
                       }
                    } );
}

void TMainWindow::PreviewMakeImage_ActionExecute()
{
   OnTargetPreview( ActiveImageWindow(),
                    []( TImageWindow&, TImageWindow::Preview& preview )
                    {
                       // The dialog is shared, so its preview is set before each modal run.
                       TNewImageFromPreviewDialog& dialog = NewImageFromPreviewDialog();
                       dialog.preview = &preview;
                       dialog.ShowModal();
                    } );
}

// Stepping between views does not restore a minimised window.
void TMainWindow::PreviewNext_ActionExecute()
{
   if ( TImageWindow* window = ActiveImageWindow() )
      window->SelectNextView();
}

void TMainWindow::PreviewPrev_ActionExecute()
{
   if ( TImageWindow* window = ActiveImageWindow() )
      window->SelectPreviousView();
}

// Restore is passed true, as in the all-previews variant below.
void TMainWindow::PreviewRestore_ActionExecute()
{
   OnTargetPreview( ActiveImageWindow(), []( TImageWindow&, TImageWindow::Preview& p ) { p.Restore( true ); } );
}

// Like Store All, this leaves a minimised window minimised.
void TMainWindow::PreviewRestoreAll_ActionExecute()
{
   OnEveryPreview( ActiveImageWindow(), []( TImageWindow::Preview& p ) { p.Restore( true ); } );
}

// Reset takes fresh pixels at the preview's own rectangle, as ResetPreview does.
void TMainWindow::PreviewReset_ActionExecute()
{
   OnTargetPreview( ActiveImageWindow(), []( TImageWindow&, TImageWindow::Preview& p ) { ResetPreview( p ); } );
}

void TMainWindow::PreviewResetAll_ActionExecute()
{
   // The helper is passed as is, and each preview is reset at its own rectangle.
   OnEveryPreview( ActiveImageWindow(), ResetPreview );
}

// Deletes only the target preview; the window decides which view becomes current.
void TMainWindow::PreviewDelete_ActionExecute()
{
   OnTargetPreview( ActiveImageWindow(),
                    []( TImageWindow& w, TImageWindow::Preview& p ) { w.DeletePreview( &p ); } );
}

// Deletes every preview of the active window, with no target needed.
void TMainWindow::PreviewDeleteAll_ActionExecute()
{
   if ( TImageWindow* window = ActiveImageWindow() )
      window->DeleteAllPreviews();
}

// ---- Process --------------------------------------------------------------------------------------------------------

void TMainWindow::ProcessATrousWavelets_ActionExecute()
{
   // Shows the wavelets form; no image window is needed.
   ShowForm( &ATrousWaveletsWindow() );
}

// ---- Tools ----------------------------------------------------------------------------------------------------------

void TMainWindow::ToolsMemoryWatch_ActionExecute()
{
   // The memory watch window is passed as it stands, unlike the forms reached through accessor
   // calls.
   ShowForm( MemoryWatchWindow );
}

void TMainWindow::ToolsAdjustMonitorBrightness_ActionExecute()
{
   ShowForm( AdjustMonitorBrightnessWindow );
}

// ---- Window ---------------------------------------------------------------------------------------------------------

void TMainWindow::WindowCascade_ActionExecute()
{
   // Each window one title-bar height right of and below the previous one, keeping its own size as far as the
   // desktop allows from there (the toolkit's own cascade shrinks every window to its smallest useful size).
   QPoint at( 0, 0 );
   // Hidden and minimised windows are skipped and keep their places. The first window placed
   // starts at the desktop's top left corner.
   for ( QMdiSubWindow* child : desktop->subWindowList( QMdiArea::CreationOrder ) )
   {
      if ( !child->isVisible() || child->isMinimized() )
         continue;
      // A maximised window is returned to normal first, so setGeometry sizes a normal frame.
      if ( child->isMaximized() )
         child->showNormal();
      // CascadedRect decides this window's place from the origin at.
      const QRect place = CascadedRect( child, at );
      child->setGeometry( place );
      // Raising each in turn leaves the last window placed in front.
      child->raise();
      // The next origin steps from where this window actually landed, by the same amount right and
      // down.
      at = place.topLeft() + QPoint( CascadeStep( child ), CascadeStep( child ) );
   }
}

void TMainWindow::WindowTileHorizontal_ActionExecute()
{
   // Windows as wide as the desktop, one above the other; when the desktop is not high enough for every window's
   // least height (its caption and its scroll bars), in as few columns as give each window that height, the first
   // columns taking one window more than the others. Every window stays inside the visible desktop: one that cannot
   // be made as small as its place (more windows than the desktop can hold) is moved back inside.
   const QList<QMdiSubWindow*> children = desktop->subWindowList( QMdiArea::CreationOrder );
   // Only windows that are visible and not minimised take part in tiling.
   QList<QMdiSubWindow*> shown;
   for ( QMdiSubWindow* child : children )
      if ( child->isVisible() && !child->isMinimized() )
         shown << child;
   // With nothing to tile, no window is touched.
   if ( shown.isEmpty() )
      return;
   // least grows to the largest minimum size hint or minimum size over all shown windows, so one
   // size serves every slot.
   QSize least( 1, 1 );
   for ( QMdiSubWindow* child : shown )
   {
      // Each window is shown normal first, so no window stays maximised over the tiles.
      child->showNormal();
      least = least.expandedTo( child->minimumSizeHint() ).expandedTo( child->minimumSize() );
   }
   // The viewport rectangle starts at 0,0, so positions below are viewport coordinates.
   const QRect area = desktop->viewport()->rect();
   const int n = int( shown.size() );
   int columns = 1;
   // Columns are added while the tallest column's rows are too short and one more column would
   // still be wide enough. For an 800 by 600 area, 5 windows, least height 150 and least width
   // 200: one column gives 600/5 = 120 < 150 and 800/2 = 400 >= 200, so two columns; then 600/3 =
   // 200 stops the loop.
   while ( columns < n && area.height() / ( ( n + columns - 1 ) / columns ) < least.height() &&
           area.width() / ( columns + 1 ) >= least.width() )
      ++columns;
   int i = 0;
   for ( int c = 0; c < columns; ++c )
   {
      // Boundaries come from integer products, so columns abut with no gaps: 800 wide in 3 columns
      // gives 0, 266, 533 and 800.
      const int left = area.width() * c / columns, right = area.width() * ( c + 1 ) / columns;
      // The first n % columns columns take one extra row: 5 windows in 2 columns give 3 rows, then
      // 2.
      const int rows = n / columns + ( c < n % columns ? 1 : 0 );
      for ( int r = 0; r < rows; ++r, ++i )
      {
         // Row edges are split the same way within each column's own row count.
         const int top = area.height() * r / rows, bottom = area.height() * ( r + 1 ) / rows;
         QMdiSubWindow* child = shown[i];
         // A window whose minimum is larger than its slot ends up larger than the slot.
         child->setGeometry( left, top, right - left, bottom - top );
         const QSize size = child->size();
         // Such a window is moved back so its right and bottom edges lie inside the area, never
         // past the top left. For example, a window 300 high with top 400 in a 600-high area moves
         // to top 300.
         child->move( std::max( 0, std::min( left, area.width() - size.width() ) ),
                      std::max( 0, std::min( top, area.height() - size.height() ) ) );
      }
   }
}

void TMainWindow::WindowTileVertical_ActionExecute()
{
   // Vertical tiling is left to the toolkit's own subwindow tiling.
   desktop->tileSubWindows();
}

void TMainWindow::WindowArrangeIcons_ActionExecute()
{
   // Minimised windows line up along the bottom of the desktop.
   const QRect area = desktop->viewport()->rect();
   // Icons are laid from the left edge, one after another.
   int x = 0;
   for ( QMdiSubWindow* child : desktop->subWindowList( QMdiArea::CreationOrder ) )
      if ( child->isMinimized() )
      {
         // Each minimised window sits with its bottom on the viewport's bottom edge.
         child->move( x, area.height() - child->height() );
         // x grows by each width with no wrapping: three windows 160 wide land at 0, 160 and 320.
         x += child->width();
      }
}

// Zoom In needs a current view, whose zoom is stepped.
void TMainWindow::WindowZoomIn_ActionExecute()
{
   TImageWindow* window = ActiveImageWindow();
   if ( window == nullptr || window->currentView == nullptr )
      return;
   RestoreWindow( *window );
   // The new zoom comes from the current view's zoom and is set on the window.
   window->SetZoom( TImageWindow::ZoomStepIn( window->currentView->zoom ) );
}

void TMainWindow::WindowZoomOut_ActionExecute()
{
   TImageWindow* window = ActiveImageWindow();
   if ( window == nullptr || window->currentView == nullptr )
      return;
   RestoreWindow( *window );
   // Zoom Out is the mirror of Zoom In, through ZoomStepOut.
   window->SetZoom( TImageWindow::ZoomStepOut( window->currentView->zoom ) );
}

// The zoom comes from the table in BuildCommandActions, for example 4 for 4:1 and -4 for 1:4, and
// is set on the restored window.
void TMainWindow::WindowZoom_ActionExecute( int32_t zoom )
{
   TImageWindow* window = ActiveImageWindow();
   if ( window == nullptr )
      return;
   RestoreWindow( *window );
   window->SetZoom( zoom );
}

// Zoom to Fit passes true and does not restore a minimised window first.
void TMainWindow::WindowZoomToFit_ActionExecute()
{
   if ( TImageWindow* window = ActiveImageWindow() )
      window->ZoomToFit( true );
}

// Fit Window also works without restoring a minimised window.
void TMainWindow::WindowFitWindow_ActionExecute()
{
   if ( TImageWindow* window = ActiveImageWindow() )
      window->FitWindow();
}

// Toggles the shared stay-on-top state by reading it and setting its negation.
void TMainWindow::WindowStayOnTopProcessingWindows_ActionExecute()
{
   // Windows made later follow the new state too.
   SetProcessingWindowsStayOnTop( !ProcessingWindowsStayOnTop() );
}

void TMainWindow::WindowHideAllProcessingWindows_ActionExecute()
{
   // Walks a copy of the processing window list, so the loop is not disturbed if the list changes
   // while windows hide.
   for ( TProcessingWindow* w : std::vector<TProcessingWindow*>( ProcessingWindows ) )
      w->hide();
}

void TMainWindow::WindowMinimizeAllProcessingWindows_ActionExecute()
{
   // Only visible windows are collapsed; hidden ones stay hidden.
   for ( TProcessingWindow* w : std::vector<TProcessingWindow*>( ProcessingWindows ) )
      if ( w->isVisible() )
         w->Collapse();
}

// Toggles one tool bar, or docks it the first time.
void TMainWindow::WindowToolBar_ActionExecute( QToolBar* toolBar )
{
   // A non-zero "Tag" property marks a tool bar that was placed before: it is only shown or
   // hidden. A missing property reads as 0 and takes the docking path.
   if ( toolBar->property( "Tag" ).toInt() != 0 )
   {
      toolBar->setVisible( !toolBar->isVisible() );
      return;
   }
   // Never placed: it docks at the top, beside the others when it fits there, else on a row of its own (where it
   // covers neither the menus nor the desktop). From there it can be dragged elsewhere.
   DockToolBar( Qt::TopToolBarArea, Qt::NoToolBarArea, toolBar );
   // The tool bar is shown after docking, so it appears at its new place.
   toolBar->show();
}

// Each control-bar site flips on its own.
void TMainWindow::WindowShowControlBars_ActionExecute()
{
   for ( size_t site = 0; site < ControlBars.size(); ++site )
   {
      // The new state flips the stored flag, not the bars' current visibility.
      const bool show = !controlBarVisible[site];
      // Only the main window's direct-child tool bars docked in that site's area and already
      // placed (non-zero Tag) are affected; floating bars keep their state.
      for ( QToolBar* t : findChildren<QToolBar*>( Qt::FindDirectChildrenOnly ) )
         if ( !t->isFloating() && toolBarArea( t ) == ControlBars[site] && t->property( "Tag" ).toInt() != 0 )
            t->setVisible( show );
      // The flag is stored so the next press flips it back.
      controlBarVisible[site] = show;
   }
}

// ---- Help -----------------------------------------------------------------------------------------------------------

QString TMainWindow::LocalHelpIndexPath()
{
   // The local help index is looked for in a help folder next to the executable.
   return QDir( QCoreApplication::applicationDirPath() ).filePath( "help/index.html" );
}

void TMainWindow::HelpIndex_ActionExecute()
{
   const QString path = LocalHelpIndexPath();
   // An existing local file opens with true; otherwise the online help opens instead.
   if ( QFileInfo::exists( path ) )
      OpenInWebBrowser( path.toStdString(), true );
   else
      HelpOnlineHelp_ActionExecute();
}

void TMainWindow::HelpOnlineHelp_ActionExecute()
{
   // The online help address opens with false, as the home pages do.
   OpenInWebBrowser( OnlineHelpAddress, false );
}

void TMainWindow::HelpLumenforgeHomePage_ActionExecute()
{
   OpenInWebBrowser( LumenforgeHomePageAddress, false );
}

void TMainWindow::HelpCorvantaHomePage_ActionExecute()
{
   OpenInWebBrowser( CorvantaHomePageAddress, false );
}

void TMainWindow::HelpAbout_ActionExecute()
{
   // The About dialog is parented to the main window and run modally.
   TAboutDialog dialog( this );
   platform::DialogRunner::exec( dialog );
}

// ---- Image view -----------------------------------------------------------------------------------------------------

void TMainWindow::ImageWindowMode_ActionExecute( uint8_t mode )
{
   // The modes of the dynamic sessions and of preview editing work on a main view only.
   if ( mode >= 5 )
   {
      // Modes 5 to 8 (Dynamic Crop/Rotate, Dynamic Background Extraction, New Preview, Edit
      // Preview, by the order set in BuildCommandActions) need an active window whose current view
      // is a main view. Modes 0 to 4 always pass.
      TImageWindow* window = ActiveImageWindow();
      if ( window == nullptr || window->currentView == nullptr || !window->currentView->IsMainView() )
         return;
   }
   // Reached for modes 0 to 4, and for higher modes when the main view is current.
   SetImageWindowMode( mode );
}

void TMainWindow::SelectChannel_ComboBoxClick()
{
   // The choice is ignored with no active image or while UpdatingControls() reports that the
   // controls are being refreshed.
   TImageWindow* window = ActiveImageWindow();
   if ( window == nullptr || UpdatingControls() )
      return;
   // The combo box's index becomes the display channel, so the entry order must match the channel
   // numbers SetDisplayChannel expects.
   window->SetDisplayChannel( SelectChannel_ComboBox->currentIndex() );
   // Keyboard focus returns to the image's viewport instead of staying on the combo box.
   window->viewport()->setFocus();
}
