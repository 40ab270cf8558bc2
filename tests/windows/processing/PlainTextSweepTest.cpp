// No label of the program's windows and dialogs is left to guess whether its text is HTML, whatever it comes to show
// (a profile's description, a path, an identifier from a file): each takes its text as plain text. A tooltip guesses
// too, and has no format to set: one that looks like rich text must be one made to show its text as written.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "formats/FITSOptions.h"
#include "formats/RAWOptions.h"
#include "platform/PlainText.h"
#include "process/ProcessRegistry.h"
#include "windows/dialogs/AboutDialog.h"
#include "windows/dialogs/AutoClippingSetupDialog.h"
#include "windows/dialogs/ColorManagementSetupDialog.h"
#include "windows/dialogs/FITSOptionsDialog.h"
#include "windows/dialogs/FilterManagerDialog.h"
#include "windows/dialogs/ImageIdentifierDialog.h"
#include "windows/dialogs/MissingProfileDialog.h"
#include "windows/dialogs/ModifiedImageDialog.h"
#include "windows/dialogs/ModifiedProcessIconSetModuleDialog.h"
#include "windows/dialogs/NewImageFromPreviewDialog.h"
#include "windows/dialogs/PreviewPropertiesDialog.h"
#include "windows/dialogs/ProcessingReportDialogs.h"
#include "windows/dialogs/ProfileMismatchDialog.h"
#include "windows/dialogs/RAWOptionsDialog.h"
#include "windows/dialogs/SetIdentifierDialog.h"
#include "windows/dialogs/UnsavedImagesDialog.h"
#include "windows/dialogs/WarningMessageWithDontAskAgainDialog.h"
#include "windows/frames/FilterEditorFrame.h"
#include "windows/frames/InterpolationParametersFrame.h"
#include "windows/frames/ProcessContainerViewFrame.h"
#include "windows/frames/ProcessingReportFrame.h"
#include "windows/frames/SelectColorFrame.h"
#include "windows/frames/SplashFrame.h"
#include "windows/frames/ViewsListFrame.h"
#include "windows/processing/ProcessIcon.h"
#include "windows/processing/ProcessWindowsTestSupport.h"
#include "windows/processing/ProcessingStatusDialog.h"
#include "windows/tools/AdjustMonitorBrightnessWindow.h"
#include "windows/tools/ImageInformationWindow.h"
#include "windows/tools/MemoryWatchWindow.h"
#include "windows/tools/RealTimePreviewWindow.h"
#include "windows/tools/StatisticsWindow.h"

namespace
{

using PlainTextSweepTest = test::ProcessWindowsTest;

// Names an object for failure messages by its class name and object name; widgets with no object
// name show only their class.
std::string Where( const QObject* o )
{
   return std::string( o->metaObject()->className() ) + " " + o->objectName().toStdString();
}

// The windows are the main window, the status dialog, a window for every registered process that
// has one, and a set of dialogs, frames and tools made here. Every QLabel in them must use
// Qt::PlainText, and every tooltip that Qt would take as rich text must start the way
// platform::PlainToolTip output starts.
TEST_F( PlainTextSweepTest, NoLabelOrTooltipOfAnyWindowOrDialogReadsItsTextAsHTML )
{
   ASSERT_NE( main, nullptr );
   std::vector<QWidget*> windows{ main.get(), &StatusDialog() };
   const ProcessRegistry::ByCategoryList& list = TheProcessRegistry().ByCategory();
   for ( size_t k = 0; k < list.Length(); ++k )
   {
      const Process& prototype = list[k]->Prototype();
      // Processes with no window available are skipped rather than counted.
      TProcessingWindow* window = IsProcessWindowAvailable( prototype.Id() ) ? OpenWindowOf( prototype ) : nullptr;
      if ( window != nullptr )
         windows.push_back( window );
   }
   // A floor on the count, so a sweep that quietly reaches far fewer windows fails instead of
   // passing on little.
   EXPECT_GE( windows.size(), 22u );

   // What a file could have written, where a dialog shows such a text from the start.
   const std::string outside = "<img src=/nonexistent/x.png><b>x</b>";
   FITSOptions fits;
   RAWOptions raw;
   bool ask = true;
   // The unique_ptrs delete these widgets when the test ends; each is made with a null parent
   // wherever its constructor takes one.
   std::vector<std::unique_ptr<QWidget>> owned;
   owned.emplace_back( new TAboutDialog );
   owned.emplace_back( new TAutoClippingSetupDialog );
   owned.emplace_back( new TColorManagementSetupDialog );
   // The markup-like text goes in as the header text the dialog shows from the start, so its
   // labels already hold it when they are checked.
   owned.emplace_back( new TFITSFileOptionsDialog( nullptr, fits, { true, true, QString::fromStdString( outside ) } ) );
   owned.emplace_back( new TFilterManagerDialog );
   owned.emplace_back( new TImageIdentifierDialog );
   owned.emplace_back( new TMissingProfileDialog( nullptr, outside, outside, 0 ) );
   owned.emplace_back( new TModifiedImageDialog );
   owned.emplace_back( new TModifiedProcessIconSetModuleDialog );
   owned.emplace_back( new TNewImageFromPreviewDialog );
   owned.emplace_back( new TPreviewPropertiesDialog( nullptr ) );
   owned.emplace_back( new TProcessContainerReportDialog );
   owned.emplace_back( new TProcessingReportDialog );
   owned.emplace_back( new TProfileMismatchDialog( nullptr, outside, outside, outside ) );
   owned.emplace_back( new TRAWFileOptionsDialog( nullptr, outside, raw ) );
   owned.emplace_back( new TSetIdentifierDialog( nullptr ) );
   owned.emplace_back( new TUnsavedImagesDialog );
   owned.emplace_back( new TWarningMessageWithDontAskAgainDialog( nullptr, &ask ) );
   owned.emplace_back( new TFilterEditorFrame );
   owned.emplace_back( new TInterpolationParameters_Frame );
   owned.emplace_back( new TProcessContainerViewFrame );
   owned.emplace_back( new TProcessingReportFrame );
   owned.emplace_back( new TSelectColor_Frame );
   owned.emplace_back( new TSplashFrame );
   owned.emplace_back( new TViewsListFrame );
   owned.emplace_back( new TAdjustMonitorBrightnessWindow );
   owned.emplace_back( new TImageInformationWindow );
   owned.emplace_back( new TMemoryWatchWindow );
   owned.emplace_back( new TRealTimePreviewWindow );
   owned.emplace_back( new TStatisticsWindow );
   // Relies on the registry's category list holding at least one entry; the icon is named with the
   // same markup-like text.
   owned.emplace_back( new TProcessIcon( nullptr, list[0]->Prototype().Clone(), outside, 0, 0 ) );
   for ( const std::unique_ptr<QWidget>& w : owned )
   {
      // Shown like any open window before the sweep reads its labels and tooltips.
      w->show();
      windows.push_back( w.get() );
   }

   // How a tooltip made to show its text as written begins.
   const QString plainTip = platform::PlainToolTip( "<b>" );
   // PlainToolTip escapes "<b>" to "&lt;b", so whatever comes before that is the fixed opening
   // that every tooltip made through it shares.
   const QString plainTipStart = plainTip.left( plainTip.indexOf( "&lt;b" ) );
   // An empty opening would let startsWith succeed for any tip, so the check below would prove
   // nothing.
   ASSERT_FALSE( plainTipStart.isEmpty() );
   int labels = 0;
   for ( QWidget* window : windows )
   {
      SCOPED_TRACE( Where( window ) );
      QList<QLabel*> found = window->findChildren<QLabel*>();
      // findChildren never returns the object itself, so a window that is itself a QLabel is added
      // by hand.
      if ( auto* label = qobject_cast<QLabel*>( window ) )
         found.push_back( label );
      for ( const QLabel* label : found )
      {
         ++labels;
         EXPECT_EQ( label->textFormat(), Qt::PlainText )
             << Where( label ) << " \"" << label->text().toStdString() << "\"";
      }
      // QWidgets and QActions both carry tooltips, so both are gathered into one list of QObjects.
      QList<QObject*> tipped;
      for ( QWidget* w : window->findChildren<QWidget*>() )
         tipped.push_back( w );
      for ( QAction* a : window->findChildren<QAction*>() )
         tipped.push_back( a );
      // The window's own tooltip is checked too, since findChildren leaves it out.
      tipped.push_back( window );
      for ( const QObject* o : tipped )
      {
         // Reading the property by name works the same for widgets and actions, because both
         // declare toolTip.
         const QString tip = o->property( "toolTip" ).toString();
         // Tooltips that Qt would show as written anyway are left alone; only those its guess
         // would render as HTML must come from PlainToolTip.
         if ( Qt::mightBeRichText( tip ) )
         {
            EXPECT_TRUE( tip.startsWith( plainTipStart ) ) << Where( o ) << " \"" << tip.toStdString() << "\"";
         }
      }
   }
   // Like the window floor, this keeps a sweep that finds almost no labels from passing.
   EXPECT_GT( labels, 200 );
}

} // namespace
