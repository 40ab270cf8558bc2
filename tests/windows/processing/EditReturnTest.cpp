// Enter on a rejected value in an edit of a processing window: the edit's check runs once and says so in one message
// box, although the box takes the activation from the window (a window that is deactivated commits its active edit);
// after it the edit shows its last valid value, selected.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QPointer>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

#include "process/ProcessContainer.h"
#include "process/ProcessRegistry.h"
#include "windows/dialogs/ImageIdentifierDialog.h"
#include "windows/frames/SelectColorFrame.h"
#include "windows/image/ImageWindow.h"
#include "windows/main/MainWindowTestSupport.h"
#include "windows/processing/HistogramWindow.h"
#include "windows/processing/ImageIdentifierWindow.h"
#include "windows/processing/NewImageWindow.h"
#include "windows/processing/ProcessWindowsTestSupport.h"
#include "windows/processing/ResampleWindow.h"

namespace
{

// Answers as the scripted prompter does, while a window of its own is up and active as a real message box is: the
// window that was active is deactivated for the time of the box and activated again after it, and the key that
// brought the box up is let go while the box is up (a person reads the box before answering it).
//
// With afterBox set, the box's closing activates that window instead, as a window manager does that gives the
// activation back to the last normal window and never to a tool window (a non-modal processing window).
class ActivatingPrompter : public platform::ScriptedPrompter
{
public:
   QPointer<QWidget> afterBox;

   platform::Answer Ask( platform::Icon icon, const QString& caption, const QString& text, platform::Buttons buttons,
                         platform::Answer defaultAnswer ) override
   {
      QWidget* previous = afterBox != nullptr ? afterBox.data() : QApplication::activeWindow();
      QWidget box;
      box.setWindowTitle( caption );
      box.resize( 300, 100 );
      EXPECT_TRUE( test::ShowActive( box ) );
      QTest::keyRelease( &box, Qt::Key_Return );
      const platform::Answer answer = ScriptedPrompter::Ask( icon, caption, text, buttons, defaultAnswer );
      box.hide();
      if ( previous != nullptr )
      {
         EXPECT_TRUE( test::ShowActive( *previous ) );
      }
      return answer;
   }
};

class EditReturnTest : public test::ProcessWindowsTest
{
protected:
   void SetUp() override
   {
      test::ProcessWindowsTest::SetUp();
      platform::Prompter::Install( &boxes ); // the fixture puts the previous one back
   }

   // Types the text over the edit's whole text and presses the key; returns the texts of the boxes that came after
   // the edit was entered (leaving the edit that had the focus runs its own check).
   QStringList Type( QLineEdit* edit, const QString& text, Qt::Key key = Qt::Key_Return )
   {
      edit->setFocus( Qt::TabFocusReason );
      const size_t before = boxes.Records().size();
      QTest::keyClick( edit, Qt::Key_A, Qt::ControlModifier );
      QTest::keyClicks( edit, text );
      QTest::keyClick( edit, key );
      QCoreApplication::processEvents();
      QStringList texts;
      for ( size_t i = before; i < boxes.Records().size(); ++i )
         texts << boxes.Records()[i].text;
      return texts;
   }

   // Runs the check for every field of the table (its name, make and edit), by Enter and by Tab, each time on a window
   // made anew and shown active.
   template <class Case, size_t N, class Check> static void ByEnterAndByTab( const Case ( &cases )[N], Check check )
   {
      for ( const Case& c : cases )
         for ( const Qt::Key key : { Qt::Key_Return, Qt::Key_Tab } )
         {
            SCOPED_TRACE( std::string( c.name ) + ( key == Qt::Key_Tab ? ", Tab" : ", Enter" ) );
            std::unique_ptr<TProcessingWindow> window = c.make();
            ASSERT_TRUE( test::ShowActive( *window ) );
            check( c, *window, c.edit( *window ), key );
         }
   }

   ActivatingPrompter boxes;
};

// Every edit with a check in every processing window: a number that no reader takes, and Enter.
TEST_F( EditReturnTest, EveryCheckedEditOfEveryWindowShowsOneBoxForARejectedValue )
{
   ASSERT_NE( main, nullptr );
   const ProcessRegistry::ByCategoryList& list = TheProcessRegistry().ByCategory();
   int refused = 0;
   for ( size_t k = 0; k < list.Length(); ++k )
   {
      const Process& prototype = list[k]->Prototype();
      if ( !IsProcessWindowAvailable( prototype.Id() ) )
         continue;
      SCOPED_TRACE( prototype.Id() );
      TProcessingWindow* window = OpenWindowOf( prototype );
      ASSERT_NE( window, nullptr );
      ASSERT_TRUE( test::ShowActive( *window ) );
      for ( QLineEdit* edit : window->findChildren<QLineEdit*>() )
      {
         if ( edit->findChild<QObject*>( "EditExitHook", Qt::FindDirectChildrenOnly ) == nullptr ||
              !edit->isVisible() || !edit->isEnabled() || edit->isReadOnly() )
            continue;
         SCOPED_TRACE( edit->objectName().toStdString() );
         const QString valid = edit->text();
         const QStringList texts = Type( edit, "0..1" );
         ASSERT_LE( texts.size(), 1 ) << texts.join( " / " ).toStdString();
         if ( texts.size() == 1 )
         {
            ++refused;
            EXPECT_EQ( edit->text(), valid );
            EXPECT_TRUE( edit->hasFocus() );
            EXPECT_EQ( edit->selectedText(), edit->text() );
         }
      }
      window->hide();
   }
   EXPECT_GT( refused, 0 );
}

// The two fields met first, by Enter and by Tab: the box names the fault, and the field holds its last valid value,
// selected, with the keyboard in it.
TEST_F( EditReturnTest, HistogramsMidtonesAndNewImagesKShowOneBoxByEnterAndByTab )
{
   struct Case
   {
      const char* name;
      std::function<std::unique_ptr<TProcessingWindow>()> make;
      std::function<QLineEdit*( TProcessingWindow& )> edit;
      const char* text;
   };
   const Case cases[] = {
       { "Histograms, Midtones", [] { return std::make_unique<THistogramWindow>(); },
         []( TProcessingWindow& w ) { return static_cast<THistogramWindow&>( w ).Midtones_Edit; }, "0..1" },
       { "New Image, K", [] { return std::make_unique<TNewImageWindow>(); },
         []( TProcessingWindow& w )
         {
            auto& newImage = static_cast<TNewImageWindow&>( w );
            newImage.Grayscale_RadioButton->click();
            return newImage.InitialColor_Frame->R_Edit;
         },
         "0.5.5" },
   };
   ByEnterAndByTab( cases,
                    [this]( const Case& c, TProcessingWindow&, QLineEdit* edit, Qt::Key key )
                    {
                       const QString valid = edit->text();
                       EXPECT_EQ( Type( edit, c.text, key ), QStringList{ "Too many decimal points." } );
                       EXPECT_EQ( edit->text(), valid );
                       EXPECT_TRUE( edit->hasFocus() );
                       EXPECT_EQ( edit->selectedText(), valid );
                    } );
}

// A modal dialog whose Enter is OK: the Enter that brought the box up is not taken as OK once the box is answered
// (the dialog, activated again, gives its edit the focus back); it stays open with the keyboard in its edit.
TEST_F( EditReturnTest, TheImageIdentifierDialogStaysOpenAfterTheBoxOfARefusedIdentifier )
{
   ASSERT_NE( main, nullptr );
   TImageWindow* window = CreateImageWindow( main.get(), new qor::Image( 16, 12, 1 ), "M31" );
   window->Frame()->show();
   main->Desktop()->setActiveSubWindow( window->SubWindow() );
   dialogs.Expect( "ImageIdentifierDialog",
                   [this]( QDialog& d )
                   {
                      auto& dialog = static_cast<TImageIdentifierDialog&>( d );
                      EXPECT_TRUE( test::ShowActive( dialog ) );
                      EXPECT_EQ( Type( dialog.NewIdentifier_Edit, "M 31" ),
                                 QStringList{ "Whitespace not allowed in identifiers." } );
                      EXPECT_TRUE( dialog.isVisible() );
                      EXPECT_EQ( QApplication::activeWindow(), &dialog );
                      EXPECT_TRUE( dialog.NewIdentifier_Edit->hasFocus() );
                      EXPECT_EQ( dialog.NewIdentifier_Edit->selectedText(), "M31" );
                      // Enter on a valid identifier is OK.
                      EXPECT_TRUE( Type( dialog.NewIdentifier_Edit, "M32" ).isEmpty() );
                      EXPECT_FALSE( dialog.isVisible() );
                      return dialog.result();
                   } );
   main->ImageSetIdentifier_Action->trigger();
   EXPECT_EQ( window->mainView->Identifier(), "M32" );
   EXPECT_EQ( window->mainView->History().instances.Length(), 1u );
   test::DiscardAllImageWindows();
}

// A non-modal processing window, under a window manager that gives the activation to the main window when the box
// closes: the window is activated again after the box, with the keyboard in the edit and its last valid value
// selected, by Enter and by Tab; the selection holds while the activation goes to and fro before the user acts.
TEST_F( EditReturnTest, TheKeyboardComesBackToTheEditOfAProcessWindowAfterTheBox )
{
   ASSERT_NE( main, nullptr );
   struct Case
   {
      const char* name;
      std::function<std::unique_ptr<TProcessingWindow>()> make;
      std::function<QLineEdit*( TProcessingWindow& )> edit;
      const char* valid;
      const char* refused;
      const char* box;
   };
   const Case cases[] = {
       { "Resample, Width", [] { return std::make_unique<TResampleWindow>(); },
         []( TProcessingWindow& w ) { return static_cast<TResampleWindow&>( w ).WidthInPixels_Edit; }, "250", "0..1",
         "Decimal point not allowed for integer value." },
       { "Image Identifier", [] { return std::make_unique<TImageIdentifierWindow>(); },
         []( TProcessingWindow& w ) { return static_cast<TImageIdentifierWindow&>( w ).Identifier_Edit; }, "M31",
         "M 31", "Whitespace not allowed in identifiers." },
   };
   boxes.afterBox = main.get();
   ByEnterAndByTab( cases,
                    [this]( const Case& c, TProcessingWindow& window, QLineEdit* edit, Qt::Key key )
                    {
                       ASSERT_TRUE( Type( edit, c.valid ).isEmpty() );
                       ASSERT_TRUE( test::ShowActive( window ) );
                       const size_t before = boxes.Records().size();
                       EXPECT_EQ( Type( edit, c.refused, key ), QStringList{ c.box } );
                       EXPECT_TRUE( QTest::qWaitFor( [&] { return QApplication::activeWindow() == &window; } ) );
                       EXPECT_EQ( QApplication::focusWidget(), edit );
                       EXPECT_EQ( edit->text(), c.valid );
                       EXPECT_EQ( edit->selectedText(), c.valid );
                       // The window manager hands the activation about once more: the window commits its edit as
                       // it goes.
                       ASSERT_TRUE( test::ShowActive( *main ) );
                       ASSERT_TRUE( test::ShowActive( window ) );
                       EXPECT_EQ( QApplication::focusWidget(), edit );
                       EXPECT_EQ( edit->selectedText(), c.valid );
                       EXPECT_EQ( boxes.Records().size() - before, 1u ); // one box, whatever the activation did
                    } );
}

} // namespace
