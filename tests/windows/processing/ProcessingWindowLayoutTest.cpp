// What every processing window shows of the framework: each standard button has its picture, and the new-instance
// handle is visible, lies over every other control (the mouse finds it at its centre) and starts a drag there; every
// caption strip is one line high; and what two windows must show whole when they open.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDrag>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <string>

#include "TestSupport.h"
#include "platform/DragRunner.h"
#include "process/ExtractChannels.h"
#include "process/ProcessContainer.h"
#include "process/ProcessRegistry.h"
#include "process/ProcessWindowService.h"
#include "windows/frames/ProcessContainerViewFrame.h"
#include "windows/main/MainWindow.h"
#include "windows/main/MainWindowTestSupport.h"
#include "windows/processing/ExtractChannelsWindow.h"
#include "windows/processing/ProcessContainerWindow.h"
#include "windows/processing/ProcessWindowsTestSupport.h"
#include "windows/processing/ProcessingWindow.h"

namespace
{

bool IsStandardButton( const QAbstractButton* button )
{
   if ( qobject_cast<const QCheckBox*>( button ) != nullptr || qobject_cast<const QRadioButton*>( button ) != nullptr )
      return false;
   for ( const char* prefix : { "Preview_", "Apply_", "SelectPreviews_", "SelectImages_", "Reset_" } )
      if ( button->objectName().startsWith( prefix ) )
         return true;
   return false;
}

// Whether the picture has a pixel of another colour than its middle row's first one: not an empty square.
bool DrawsSomething( const QImage& image )
{
   if ( image.isNull() )
      return false;
   const QRgb ground = image.pixel( 0, image.height() / 2 );
   for ( int y = 0; y < image.height(); ++y )
      for ( int x = 0; x < image.width(); ++x )
         if ( image.pixel( x, y ) != ground )
            return true;
   return false;
}

class ProcessingWindowLayoutTest : public test::ProcessWindowsTest
{
protected:
   void SetUp() override
   {
      test::ProcessWindowsTest::SetUp();
      drags.SetUnexpectedHandler( []( const platform::DragRecord& ) { ADD_FAILURE() << "unexpected drag"; } );
   }

   platform::ScriptedDragRunner drags;
   platform::DragRunnerScope dragScope{ drags };
};

} // namespace

// As each window first opens, besides: every caption strip is one line high, however high its panel is made beside
// a higher one (Resample's "Resolution" and Rotate's "Fill Color" were large empty boxes).
TEST_F( ProcessingWindowLayoutTest, EveryWindowShowsItsButtonsItsCaptionsAndAHandleThatCanBeDragged )
{
   ASSERT_NE( main, nullptr );
   const ProcessRegistry::ByCategoryList& list = TheProcessRegistry().ByCategory();
   int windows = 0;
   int captions = 0;
   for ( size_t k = 0; k < list.Length(); ++k )
   {
      const Process& prototype = list[k]->Prototype();
      const std::string id = prototype.Id();
      if ( !IsProcessWindowAvailable( id ) )
         continue;
      SCOPED_TRACE( id );
      TProcessingWindow* window = OpenWindowOf( prototype );
      ASSERT_NE( window, nullptr );
      ++windows;
      ASSERT_TRUE( QTest::qWaitForWindowExposed( window ) );

      for ( QLabel* caption : window->findChildren<QLabel*>() )
         if ( caption->objectName().endsWith( "Caption_Panel" ) && caption->isVisible() )
         {
            ++captions;
            EXPECT_LE( caption->height(), caption->sizeHint().height() )
                << caption->objectName().toStdString() << " \"" << caption->text().toStdString() << "\"";
         }

      int standard = 0;
      for ( QAbstractButton* button : window->findChildren<QAbstractButton*>() )
         if ( IsStandardButton( button ) && button->isVisible() )
         {
            ++standard;
            EXPECT_TRUE( DrawsSomething( button->icon().pixmap( 18, 18 ).toImage() ) )
                << button->objectName().toStdString();
         }
      EXPECT_GT( standard, 0 );

      TProcessingInterface::ProcessDragObject* handle = window->processDragObject;
      ASSERT_NE( handle, nullptr );
      ASSERT_TRUE( handle->isVisible() );
      const auto* picture = handle->findChild<QLabel*>();
      ASSERT_NE( picture, nullptr );
      EXPECT_TRUE( DrawsSomething( picture->pixmap().toImage() ) );

      // Nothing lies over the handle: the mouse at its centre reaches it, and a press and a move there drag.
      const QPoint centre = handle->mapTo( window, handle->rect().center() );
      QWidget* hit = window->childAt( centre );
      EXPECT_EQ( hit, handle ) << ( hit != nullptr ? hit->objectName().toStdString() : "nothing" );
      if ( hit == nullptr )
         continue;
      bool started = false;
      drags.Expect(
          [&]( QDrag& )
          {
             started = true;
             return Qt::IgnoreAction;
          } );
      const QPoint at = hit->mapFrom( window, centre );
      QTest::mousePress( hit, Qt::LeftButton, Qt::NoModifier, at );
      QTest::mouseMove( hit, at + QPoint( 3, 2 ) );
      QTest::mouseRelease( hit, Qt::LeftButton, Qt::NoModifier, at + QPoint( 3, 2 ) );
      EXPECT_TRUE( started );
      if ( !started )
         drags.Clear();
      window->hide();
   }
   EXPECT_GE( windows, 20 );
   EXPECT_GE( captions, 20 );
}

namespace
{

// The room a line edit gives its text: its contents rectangle as the style lays it out, less the text margins and
// the two pixels the edit keeps free on each side.
int TextRoom( const QLineEdit* edit )
{
   QStyleOptionFrame option;
   option.initFrom( edit );
   option.rect = edit->rect();
   option.lineWidth = edit->style()->pixelMetric( QStyle::PM_DefaultFrameWidth, &option, edit );
   const QRect contents = edit->style()->subElementRect( QStyle::SE_LineEditContents, &option, edit );
   return contents.width() - edit->textMargins().left() - edit->textMargins().right() - 2 * 2;
}

} // namespace

// Extract Channels' identifier fields show their whole default text in every colour space; the Process Container
// opens wide enough for every column of its list.
TEST_F( ProcessingWindowLayoutTest, IdentifierFieldsAndContainerColumnsFitWhenTheWindowsOpen )
{
   ASSERT_NE( main, nullptr );
   auto* extract = dynamic_cast<TExtractChannelsWindow*>( OpenWindowOf( ExtractChannels() ) );
   ASSERT_NE( extract, nullptr );
   ASSERT_TRUE( QTest::qWaitForWindowExposed( extract ) );
   for ( QRadioButton* space : { extract->RGB_RadioButton, extract->HSV_RadioButton, extract->CIEXYZ_RadioButton,
                                 extract->CIELab_RadioButton, extract->CIELch_RadioButton } )
   {
      space->click();
      for ( QLineEdit* edit : extract->CH_Edit )
      {
         ASSERT_TRUE( edit->isVisible() );
         EXPECT_LE( edit->fontMetrics().horizontalAdvance( edit->text() ), TextRoom( edit ) )
             << space->text().toStdString() << ": " << edit->text().toStdString();
      }
   }

   auto* container = dynamic_cast<TProcessContainerWindow*>( OpenWindowOf( ProcessContainer() ) );
   ASSERT_NE( container, nullptr );
   ASSERT_TRUE( QTest::qWaitForWindowExposed( container ) );
   QTreeWidget* columns = container->ProcessContainerView->Processing_ListView;
   ASSERT_EQ( columns->headerItem()->text( 2 ), "Start Time" );
   EXPECT_GE( columns->viewport()->width(), columns->header()->length() );
}
