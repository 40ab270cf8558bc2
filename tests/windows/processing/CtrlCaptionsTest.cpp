// The buttons whose captions change with Ctrl (Histograms' Reset, Auto Clip and zoom; Curves' Reset and zoom) show
// and do what the keys actually held say, also after releases that never reached the program: a shortcut of the main
// window whose modal dialog blocks the window the releases are addressed to, or keys let go while no window of the
// program had the keyboard. The mouse modes that Space and Ctrl choose follow only keys typed in the window itself.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/FileDialogs.h"
#include "platform/KeyTracker.h"
#include "windows/image/ImageWindowTestSupport.h"
#include "windows/main/MainWindow.h"
#include "windows/processing/CurvesWindow.h"
#include "windows/processing/HistogramWindow.h"

namespace
{

using Kind = platform::FileDialogs::Kind;

// A window with Ctrl captions: how it is made, what its captions read, and its zoom reset.
struct CaptionWindow
{
   const char* name;
   std::function<std::unique_ptr<TProcessingWindow>()> make;
   std::function<std::string( TProcessingWindow& )> captions;
   const char* plain;
   const char* ctrl;
   const char* ctrlShift;
   // Zooms to 3:3, clicks the zoom reset and returns the zoom it set.
   std::function<int32_t( TProcessingWindow& )> resetZoom;
   // The mouse mode, and the modes chosen with no key, Space, Space+Ctrl and Ctrl held.
   std::function<int32_t( TProcessingWindow& )> mouseMode;
   std::array<int32_t, 4> keyModes;
};

std::string Captions( std::initializer_list<const QAbstractButton*> buttons )
{
   QStringList texts;
   for ( const QAbstractButton* b : buttons )
      texts << b->text();
   return texts.join( '|' ).toStdString();
}

const CaptionWindow captionWindows[] = {
    { "Histograms", [] { return std::make_unique<THistogramWindow>(); },
      []( TProcessingWindow& w )
      {
         auto& h = static_cast<THistogramWindow&>( w );
         return Captions( { h.Reset_Button, h.AutoClip_Button, h.ResetZoom_SpeedButton } );
      },
      "Reset|Auto Clip|1:1", "Reset All|Setup|2:1", "Reset All|Setup|4:1",
      []( TProcessingWindow& w )
      {
         auto& h = static_cast<THistogramWindow&>( w );
         h.SetZoom( 3, 3 );
         h.ResetZoom_SpeedButton->click();
         return h.horizontalZoom;
      },
      []( TProcessingWindow& w ) { return static_cast<THistogramWindow&>( w ).mouseMode; },
      { 0, 3, 1, 0 } },
    { "Curves", [] { return std::make_unique<TCurvesWindow>(); },
      []( TProcessingWindow& w )
      {
         auto& c = static_cast<TCurvesWindow&>( w );
         return Captions( { c.Reset_Button, c.ResetZoom_SpeedButton } );
      },
      "Reset|1:1", "Reset All|2:1", "Reset All|4:1",
      []( TProcessingWindow& w )
      {
         auto& c = static_cast<TCurvesWindow&>( w );
         c.SetZoom( 3, 3 );
         c.ResetZoom_SpeedButton->click();
         return c.horizontalZoom;
      },
      []( TProcessingWindow& w ) { return static_cast<TCurvesWindow&>( w ).mode; },
      { TCurvesWindow::AddEditMode, TCurvesWindow::PanMode, TCurvesWindow::ZoomInMode, TCurvesWindow::DeleteMode } },
};

class CtrlCaptionsTest : public test::ImageWindowProcessTest
{
protected:
   void SetUp() override
   {
      test::ImageWindowProcessTest::SetUp();
      previousQuery = platform::KeyTracker::SetModifierQuery( [this] { return keyboard; } );
      main = std::make_unique<TMainWindow>();
      main->show();
   }

   void TearDown() override
   {
      main.reset();
      platform::KeyTracker::SetModifierQuery( previousQuery );
      test::ImageWindowProcessTest::TearDown();
   }

   static void ShowActive( QWidget& window ) { ASSERT_TRUE( test::ShowActive( window ) ); }

   Qt::KeyboardModifiers keyboard; // what the keyboard itself says is held
   std::unique_ptr<TMainWindow> main;

private:
   platform::KeyTracker::ModifierQuery previousQuery;
};

// Ctrl+O (Ctrl+Shift+O) in the main window, the file dialog comes up modal, the keys come up while it is there and
// Esc closes it. The system addresses the releases to the window that had the keyboard when the keys went down, and
// the toolkit drops them there since the dialog blocks that window; or, the dialog having the keyboard already, they
// reach the dialog. Either way the window shows its plain captions once the dialog is gone, whether it was open all
// the while or opens afterwards, and its zoom reset does what it shows.
TEST_F( CtrlCaptionsTest, AShortcutOpeningAModalDialogLeavesThePlainCaptions )
{
   for ( const CaptionWindow& kind : captionWindows )
      for ( const bool shift : { false, true } )
         for ( const bool releaseLost : { true, false } )
            for ( const bool openBefore : { true, false } )
            {
               SCOPED_TRACE( std::string( kind.name ) + ( shift ? ", Ctrl+Shift+O" : ", Ctrl+O" ) +
                             ( releaseLost ? ", released to the blocked main window" : ", released in the dialog" ) +
                             ( openBefore ? ", open before" : ", opened after" ) );
               std::unique_ptr<TProcessingWindow> window = kind.make();
               if ( openBefore )
                  ShowActive( *window );
               ShowActive( *main );
               QWindow* mainKeys = main->windowHandle();
               const Qt::KeyboardModifiers mods = shift ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier;

               keyboard = mods;
               QTest::keyPress( mainKeys, Qt::Key_Control, Qt::ControlModifier );
               if ( shift )
                  QTest::keyPress( mainKeys, Qt::Key_Shift, mods );
               if ( openBefore )
               {
                  EXPECT_EQ( kind.captions( *window ), shift ? kind.ctrlShift : kind.ctrl );
               }

               bool dialogClosed = false;
               files.Expect( Kind::OpenFiles,
                             [&]( const platform::FileDialogs::Request& ) -> platform::FileDialogs::Choice
                             {
                                QDialog dialog( main.get() );
                                dialog.setWindowModality( Qt::ApplicationModal );
                                ShowActive( dialog );
                                keyboard = Qt::NoModifier;
                                QWindow* to = releaseLost ? mainKeys : dialog.windowHandle();
                                QTest::keyRelease( to, Qt::Key_O, mods );
                                if ( shift )
                                   QTest::keyRelease( to, Qt::Key_Shift, mods );
                                QTest::keyRelease( to, Qt::Key_Control, Qt::ControlModifier );
                                QTest::keyClick( dialog.windowHandle(), Qt::Key_Escape );
                                dialogClosed = !dialog.isVisible();
                                return {};
                             } );
               QTest::keyPress( mainKeys, Qt::Key_O, mods );
               ASSERT_EQ( files.PendingCount(), 0u ) << "the shortcut opened no file dialog";
               EXPECT_TRUE( dialogClosed );

               if ( !openBefore )
                  ShowActive( *window );
               QCoreApplication::processEvents();
               EXPECT_EQ( kind.captions( *window ), kind.plain );
               EXPECT_EQ( kind.resetZoom( *window ), 1 );
            }
}

// Ctrl went down in the program and came up where no window of it saw the release (another application had the
// keyboard): the keyboard is read again when the window shows, when it is activated and when the program becomes the
// active application again.
TEST_F( CtrlCaptionsTest, TheKeyboardIsReadWhenTheWindowShowsIsActivatedAndTheProgramComesBack )
{
   struct Moment
   {
      const char* name;
      std::function<void( TProcessingWindow& )> prepare; // before the keys change
      std::function<void( TProcessingWindow& )> happen;
   };
   const Moment moments[] = {
       { "the window shows", []( TProcessingWindow& w ) { w.hide(); }, []( TProcessingWindow& w ) { w.show(); } },
       { "the window is activated", [this]( TProcessingWindow& ) { ShowActive( *main ); },
         [this]( TProcessingWindow& w ) { ShowActive( w ); } },
       { "the program is the active application again", []( TProcessingWindow& ) {},
         []( TProcessingWindow& )
         {
            QApplicationStateChangeEvent active( Qt::ApplicationActive );
            QCoreApplication::sendEvent( QCoreApplication::instance(), &active );
         } },
   };
   for ( const CaptionWindow& kind : captionWindows )
      for ( const Moment& moment : moments )
      {
         SCOPED_TRACE( std::string( kind.name ) + ", " + moment.name );
         std::unique_ptr<TProcessingWindow> window = kind.make();
         ShowActive( *window );
         keyboard = Qt::ControlModifier;
         QTest::keyPress( window.get(), Qt::Key_Control, Qt::ControlModifier );
         EXPECT_EQ( kind.captions( *window ), kind.ctrl );
         moment.prepare( *window );
         keyboard = Qt::NoModifier; // released unseen
         moment.happen( *window );
         QCoreApplication::processEvents();
         EXPECT_EQ( kind.captions( *window ), kind.plain );
         EXPECT_EQ( kind.resetZoom( *window ), 1 );
      }
}

// Space and Ctrl typed in another window's edit leave the window's mouse mode as it is, while its captions follow
// Ctrl; typed in the window itself, the same keys choose the mode.
TEST_F( CtrlCaptionsTest, OnlyKeysTypedInTheWindowItselfChooseItsMouseMode )
{
   for ( const CaptionWindow& kind : captionWindows )
      for ( const bool inWindow : { false, true } )
      {
         SCOPED_TRACE( std::string( kind.name ) +
                       ( inWindow ? ", typed in the window" : ", typed in another window" ) );
         std::unique_ptr<TProcessingWindow> window = kind.make();
         ShowActive( *window );
         QWidget other;
         auto* edit = new QLineEdit( &other );
         ShowActive( other );
         edit->setFocus();
         if ( inWindow )
            ShowActive( *window );
         ASSERT_EQ( kind.mouseMode( *window ), kind.keyModes[0] );
         QWindow* keys = inWindow ? window->windowHandle() : other.windowHandle();

         // Space; Ctrl with it; Space up; Ctrl up.
         struct Step
         {
            Qt::Key key;
            bool press;
            Qt::KeyboardModifiers held;
            size_t mode;
            bool ctrlCaptions;
         };
         const Step steps[] = { { Qt::Key_Space, true, Qt::NoModifier, 1, false },
                                { Qt::Key_Control, true, Qt::ControlModifier, 2, true },
                                { Qt::Key_Space, false, Qt::ControlModifier, 3, true },
                                { Qt::Key_Control, false, Qt::NoModifier, 0, false } };
         for ( const Step& step : steps )
         {
            keyboard = step.held;
            // A release named with modifiers would release them too.
            if ( step.press )
               QTest::keyPress( keys, step.key, step.held );
            else
               QTest::keyRelease( keys, step.key );
            QCoreApplication::processEvents();
            EXPECT_EQ( kind.mouseMode( *window ), inWindow ? kind.keyModes[step.mode] : kind.keyModes[0] )
                << "after step " << ( &step - steps );
            EXPECT_EQ( kind.captions( *window ), step.ctrlCaptions ? kind.ctrl : kind.plain )
                << "after step " << ( &step - steps );
         }
      }
}

// Space held in the window and let go in another window leaves no pan mode behind once the window has the keyboard
// again.
TEST_F( CtrlCaptionsTest, AKeyLetGoInAnotherWindowLeavesNoModeBehind )
{
   for ( const CaptionWindow& kind : captionWindows )
   {
      SCOPED_TRACE( kind.name );
      std::unique_ptr<TProcessingWindow> window = kind.make();
      QWidget other;
      auto* edit = new QLineEdit( &other );
      ShowActive( other );
      edit->setFocus();
      ShowActive( *window );
      QTest::keyPress( window->windowHandle(), Qt::Key_Space );
      QCoreApplication::processEvents();
      ASSERT_EQ( kind.mouseMode( *window ), kind.keyModes[1] );
      ShowActive( other );
      QTest::keyRelease( other.windowHandle(), Qt::Key_Space );
      ShowActive( *window );
      QCoreApplication::processEvents();
      EXPECT_EQ( kind.mouseMode( *window ), kind.keyModes[0] );
   }
}

} // namespace
