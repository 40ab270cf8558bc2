// The scriptable platform services: message boxes, modal dialogs, file pickers and the key tracker.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

#include "TestSupport.h"
#include "classlib/Exception.h"
#include "platform/DialogRunner.h"
#include "platform/FileDialogs.h"
#include "platform/KeyTracker.h"
#include "platform/Prompter.h"
#include "platform/ScriptedPrompter.h"

using platform::Answer;
using platform::Buttons;
using platform::Icon;

namespace
{

// The script, not the default passed to Ask, gives each matched box its answer: the first box gets
// Yes though its default is No, and the second gets No though its default is Yes. Expectations are
// used up in the order they were queued.
TEST( ScriptedPrompterTest, AnswersExpectationsInOrderAndRecordsEveryBox )
{
   platform::ScriptedPrompter p;
   platform::PrompterScope scope( p );
   // Expect returns the prompter, so calls chain. The second expectation matches by regular
   // expression, so "Undo has been disabled for this image window." is met through its leading
   // "Undo has been disabled".
   p.Expect( "Abort process?", Answer::Yes ).Expect( QRegularExpression( "^Undo has been disabled" ), Answer::No );

   EXPECT_EQ( platform::Ask( Icon::Question, "Lumenforge", "Abort process?", Buttons::YesNo, Answer::No ),
              Answer::Yes );
   EXPECT_EQ( platform::Ask( Icon::Warning, "Lumenforge", "Undo has been disabled for this image window.",
                             Buttons::YesNo, Answer::Yes ),
              Answer::No );

   // Each box is recorded, whether it matched or not, with the icon, caption, buttons and answer
   // it was shown with. A matched box has expected set, and it leaves nothing pending and nothing
   // among the unexpected records.
   ASSERT_EQ( p.Records().size(), 2u );
   EXPECT_TRUE( p.Records()[0].expected );
   EXPECT_EQ( p.Records()[0].icon, Icon::Question );
   EXPECT_EQ( p.Records()[0].caption, "Lumenforge" );
   EXPECT_EQ( p.Records()[0].buttons, Buttons::YesNo );
   EXPECT_EQ( p.Records()[1].answer, Answer::No );
   EXPECT_EQ( p.PendingCount(), 0u );
   EXPECT_TRUE( p.UnexpectedRecords().empty() );
}

TEST( ScriptedPrompterTest, UnexpectedBoxTakesItsDefaultAndKeepsTheQueue )
{
   platform::ScriptedPrompter p;
   platform::PrompterScope scope( p );
   int reported = 0;
   p.SetUnexpectedHandler( [&reported]( const platform::ScriptedPrompter::Record& ) { ++reported; } );
   // An expectation built field by field: text, caption and icon must all match before it is
   // consumed.
   platform::ScriptedPrompter::Expectation e;
   e.text = "Out of memory";
   e.caption = "Lumenforge";
   e.icon = Icon::Error;
   // The handler runs once for each box that matches no expectation. Counting its calls shows that
   // the matching box at the end never reaches it.
   p.Expect( e );

   // Wrong text, wrong icon, wrong caption: none consumes the expectation.
   EXPECT_EQ( platform::Ask( Icon::Error, "Lumenforge", "Something else", Buttons::YesNoCancel, Answer::Cancel ),
              Answer::Cancel );
   // The text is right but the icon is Warning, not Error, so the box is unexpected and gets its
   // default, Ok. The call below fails on its caption in the same way.
   EXPECT_EQ( platform::Ask( Icon::Warning, "Lumenforge", "Out of memory", Buttons::OkCancel, Answer::Ok ),
              Answer::Ok );
   EXPECT_EQ( platform::Ask( Icon::Error, "Other", "Out of memory", Buttons::YesNo, Answer::No ), Answer::No );
   EXPECT_EQ( reported, 3 );
   EXPECT_EQ( p.PendingCount(), 1u );
   EXPECT_EQ( p.UnexpectedRecords().size(), 3u );

   // ShowMessage goes through the same queue as Ask. Only this box, with the right text, caption
   // and icon, consumes the expectation: nothing is left pending and the handler count stays at 3.
   platform::ShowMessage( Icon::Error, "Lumenforge", "Out of memory" );
   EXPECT_EQ( p.PendingCount(), 0u );
   EXPECT_EQ( reported, 3 );
}

TEST( ScriptedPrompterTest, ScopesRestoreThePreviousPrompter )
{
   // Installed() is read rather than Current(), so the pointer can be compared as it was, even if
   // nothing was installed before the scopes.
   platform::Prompter* before = platform::Prompter::Installed();
   {
      platform::ScriptedPrompter outer;
      platform::PrompterScope a( outer );
      {
         platform::ScriptedPrompter inner;
         // Scopes nest like a stack. Destroying b puts outer back, and destroying a puts back what
         // was installed before either scope.
         platform::PrompterScope b( inner );
         EXPECT_EQ( &platform::Prompter::Current(), &inner );
      }
      EXPECT_EQ( &platform::Prompter::Current(), &outer );
   }
   EXPECT_EQ( platform::Prompter::Installed(), before );
}

// The prompter, dialogs and files members used by the tests below come from test::ScriptedUiTest;
// this fixture adds nothing of its own.
class ScriptedServicesTest : public test::ScriptedUiTest
{
};

TEST_F( ScriptedServicesTest, ExceptionShowEndsInAWarningBox )
{
   prompter.Expect( "went wrong" );
   // Show() is expected to end in exactly one box: a Warning with only an Ok button, the fixed
   // caption "QOR Exception", and the exception's message as its text.
   qor::GenericException( "Something went wrong" ).Show();
   ASSERT_EQ( prompter.Records().size(), 1u );
   EXPECT_EQ( prompter.Records()[0].icon, Icon::Warning );
   EXPECT_EQ( prompter.Records()[0].buttons, Buttons::Ok );
   EXPECT_EQ( prompter.Records()[0].caption, "QOR Exception" );
   EXPECT_EQ( prompter.Records()[0].text, "Something went wrong" );
}

// The window a box goes over: the modal dialog that asks; the active window; but for an active tool window the
// window that owns it (a tool window floats over it and may be active only because the window manager chose it);
// with no window active, a dialog that takes input or the main window. The scripted prompter records the same window.
TEST_F( ScriptedServicesTest, BoxesGoOverTheOwnerOfAnActiveToolWindow )
{
   QWidget main;
   main.setWindowTitle( "main" );
   main.show();
   QWidget tool( &main, Qt::Tool );
   tool.show();
   QWidget loose( nullptr, Qt::Tool );
   loose.show();
   QWidget nested( &tool, Qt::Tool );
   nested.show();
   // Worked cases: tool and nested both resolve to main, nested by climbing through two tool
   // windows. loose has no owner, so the box goes over loose itself.
   struct Case
   {
      QWidget* active;
      QWidget* parent;
   } cases[] = { { &main, &main }, { &tool, &main }, { &nested, &main }, { &loose, &loose } };
   for ( const Case& c : cases )
   {
      QApplication::setActiveWindow( c.active );
      // The test is asserted to stop if activation did not take, since every expectation below
      // depends on which window is active.
      ASSERT_EQ( QApplication::activeWindow(), c.active );
      EXPECT_EQ( platform::MessageBoxParent(), c.parent ) << c.active->windowTitle().toStdString();
      prompter.Expect( "asked" );
      platform::ShowMessage( Icon::Error, "Caption", "asked" );
      // Records().back() is the box just shown, so this checks that the scripted prompter records
      // the same parent MessageBoxParent chose.
      EXPECT_EQ( prompter.Records().back().parent, c.parent );
   }

   // No window active: a dialog that takes input, else the main window; never a tool window.
   QApplication::setActiveWindow( nullptr );
   ASSERT_EQ( QApplication::activeWindow(), nullptr );
   EXPECT_EQ( platform::MessageBoxParent(), &main );
   QDialog running( &main );
   running.show();
   // Showing the dialog may activate it, so activation is cleared again to test the case where no
   // window is active.
   QApplication::setActiveWindow( nullptr );
   EXPECT_EQ( platform::MessageBoxParent(), &running );
   // Hidden so that the modal dialog below is the only dialog up.
   running.hide();

   // A modal dialog asked from a tool window keeps its box.
   QDialog dialog( &tool );
   // exec blocks, so the check is posted on a zero-delay timer. The timer fires inside the
   // dialog's own event loop while the dialog is modal, and reject() ends exec so the test can go
   // on.
   QTimer::singleShot( 0,
                       [&]
                       {
                          EXPECT_EQ( platform::MessageBoxParent(), &dialog );
                          dialog.reject();
                       } );
   dialog.exec();
}

// A small dialog with named controls, in the way the program's dialogs are built.
class NameDialog : public QDialog
{
public:
   NameDialog()
   {
      // Handlers find controls by these object names through findChild, and the runner matches
      // this dialog by the name "NameDialog".
      setObjectName( "NameDialog" );
      setWindowTitle( "Identifier" );
      auto* layout = new QVBoxLayout( this );
      Name_Edit = new QLineEdit( this );
      Name_Edit->setObjectName( "Name_Edit" );
      Keep_CheckBox = new QCheckBox( "Keep", this );
      Keep_CheckBox->setObjectName( "Keep_CheckBox" );
      OK_Button = new QPushButton( "OK", this );
      OK_Button->setObjectName( "OK_Button" );
      layout->addWidget( Name_Edit );
      layout->addWidget( Keep_CheckBox );
      layout->addWidget( OK_Button );
      connect( OK_Button, &QPushButton::clicked, this, &QDialog::accept );
   }

   // The OK button is wired to this override. Clicking OK with an empty name therefore leaves the
   // dialog open and visible.
   void accept() override
   {
      // Refuses an empty name, as the program's dialogs validate before closing.
      if ( !Name_Edit->text().isEmpty() )
         QDialog::accept();
   }

   bool shownBeforeHandler = false;
   QLineEdit* Name_Edit;
   QCheckBox* Keep_CheckBox;
   QPushButton* OK_Button;

protected:
   // The text is set on every show. A handler that finds "Image01" proves the runner showed the
   // dialog before calling it.
   void showEvent( QShowEvent* e ) override
   {
      Name_Edit->setText( "Image01" );
      QDialog::showEvent( e );
   }
};

TEST_F( ScriptedServicesTest, DialogHandlerFillsTheLiveDialogByName )
{
   // The handler works on the live dialog and returns the result that exec reports. The edits it
   // makes are read back from d after exec, while the dialog is hidden.
   dialogs.Expect( "NameDialog", []( QDialog& d ) {
      auto* edit = d.findChild<QLineEdit*>( "Name_Edit" );
      EXPECT_EQ( edit->text(), "Image01" ); // the show event has run
      edit->setText( "M31" );
      d.findChild<QCheckBox*>( "Keep_CheckBox" )->setChecked( true );
      return static_cast<int>( QDialog::Accepted );
   } );
   NameDialog d;
   EXPECT_EQ( platform::DialogRunner::exec( d ), QDialog::Accepted );
   EXPECT_FALSE( d.isVisible() );
   EXPECT_EQ( d.Name_Edit->text(), "M31" );
   EXPECT_TRUE( d.Keep_CheckBox->isChecked() );
}

TEST_F( ScriptedServicesTest, DialogClosedByItsOwnButtonReportsItsOwnResult )
{
   // The handler clicks OK: the dialog's own accept() decides. With an empty name it refuses to close, so the
   // runner closes it with the handler's answer.
   dialogs.Expect( "NameDialog", []( QDialog& d ) {
      // Because of the show event the name is "Image01", so accept() succeeds. The dialog's own
      // Accepted is reported, not the handler's 7.
      QTest::mouseClick( d.findChild<QPushButton*>( "OK_Button" ), Qt::LeftButton );
      return 7;
   } );
   // Dialog b, the second NameDialog run, is met by this expectation with an empty name.
   dialogs.Expect( "", []( QDialog& d ) {
      // With the name cleared, accept() refuses and the dialog stays visible. The runner then
      // closes it with the handler's Rejected.
      d.findChild<QLineEdit*>( "Name_Edit" )->clear();
      QTest::mouseClick( d.findChild<QPushButton*>( "OK_Button" ), Qt::LeftButton );
      EXPECT_TRUE( d.isVisible() );
      return static_cast<int>( QDialog::Rejected );
   } );
   NameDialog a;
   EXPECT_EQ( platform::DialogRunner::exec( a ), QDialog::Accepted );
   NameDialog b;
   EXPECT_EQ( platform::DialogRunner::exec( b ), QDialog::Rejected );
   EXPECT_FALSE( b.isVisible() );
}

TEST( ScriptedDialogRunnerTest, UnexpectedDialogIsRejectedUnshown )
{
   platform::ScriptedDialogRunner runner;
   platform::DialogRunnerScope scope( runner );
   // The only expectation names "OtherDialog", so NameDialog is rejected without being shown. It
   // is recorded as unexpected, and the expectation stays pending.
   runner.ExpectResult( "OtherDialog", QDialog::Accepted );
   NameDialog d;
   EXPECT_EQ( platform::DialogRunner::exec( d ), QDialog::Rejected );
   EXPECT_FALSE( d.isVisible() );
   ASSERT_EQ( runner.UnexpectedRecords().size(), 1u );
   EXPECT_EQ( runner.UnexpectedRecords()[0].objectName, "NameDialog" );
   EXPECT_EQ( runner.PendingCount(), 1u );
}

TEST_F( ScriptedServicesTest, FilePickersAnswerFromTheScript )
{
   using Kind = platform::FileDialogs::Kind;
   // One expectation per picker kind, consumed in order. The save picker returns "/tmp/a.fit" and
   // reports "FITS (*.fit)" as the chosen filter; ExpectCancel makes the next picker return an
   // empty string; the directory picker is answered by a function of the request.
   files.Expect( Kind::SaveFile, { "/tmp/a.fit" }, "FITS (*.fit)" )
      .ExpectCancel( Kind::OpenFile )
      .Expect( Kind::OpenFiles, { "/tmp/a.tif", "/tmp/b.tif" } )
      .Expect( Kind::Directory, []( const platform::FileDialogs::Request& r ) {
         EXPECT_EQ( r.caption, "Swap folder" );
         return platform::FileDialogs::Choice{ { r.directory + "/swap" }, {} };
      } );

   QString filter = "TIFF (*.tif)";
   EXPECT_EQ( platform::FileDialogs::getSaveFileName( nullptr, "Save", "/tmp", "TIFF (*.tif);;FITS (*.fit)",
                                                      &filter ),
              "/tmp/a.fit" );
   // The filter argument passed in is overwritten with the scripted filter.
   EXPECT_EQ( filter, "FITS (*.fit)" );
   EXPECT_EQ( platform::FileDialogs::getOpenFileName( nullptr, "Open" ), QString() );
   EXPECT_EQ( platform::FileDialogs::getOpenFileNames( nullptr, "Open" ),
              QStringList( { "/tmp/a.tif", "/tmp/b.tif" } ) );
   // "/var" becomes r.directory, so the handler answers "/var/swap".
   EXPECT_EQ( platform::FileDialogs::getExistingDirectory( nullptr, "Swap folder", "/var" ), "/var/swap" );
   EXPECT_EQ( files.Records().size(), 4u );
   // The record keeps the whole filter list as the caller passed it, not the chosen filter.
   EXPECT_EQ( files.Records()[0].request.filter, "TIFF (*.tif);;FITS (*.fit)" );
}

TEST( ScriptedFileDialogsTest, PickerOfAnotherKindIsUnexpectedAndCancelled )
{
   using Kind = platform::FileDialogs::Kind;
   platform::ScriptedFileDialogs files;
   platform::FileDialogsScope scope( files );
   files.Expect( Kind::OpenFile, { "/tmp/x.jpg" } );
   // A save picker, when an open picker is queued, is unexpected and cancelled. The OpenFile
   // expectation survives for the next call.
   EXPECT_EQ( platform::FileDialogs::getSaveFileName( nullptr, "Save" ), QString() );
   EXPECT_EQ( files.UnexpectedRecords().size(), 1u );
   EXPECT_EQ( platform::FileDialogs::getOpenFileName( nullptr, "Open" ), "/tmp/x.jpg" );
}

TEST_F( ScriptedServicesTest, KeyTrackerFollowsRealKeyEventsAndTestDriving )
{
   // One tracker serves the whole program. It follows key events sent to widgets by QTest, and
   // Modifiers() reports only the modifier keys currently held.
   platform::KeyTracker& keys = platform::KeyTracker::Instance();
   QLineEdit edit;
   edit.show();
   edit.setFocus();

   QTest::keyPress( &edit, Qt::Key_Space );
   QTest::keyPress( &edit, Qt::Key_Shift );
   EXPECT_TRUE( keys.IsKeyDown( Qt::Key_Space ) );
   EXPECT_TRUE( keys.IsShiftDown() );
   EXPECT_EQ( keys.Modifiers(), Qt::ShiftModifier );
   QTest::keyRelease( &edit, Qt::Key_Space );
   EXPECT_FALSE( keys.IsKeyDown( Qt::Key_Space ) );
   EXPECT_TRUE( keys.IsShiftDown() );
   QTest::keyRelease( &edit, Qt::Key_Shift );
   EXPECT_FALSE( keys.IsShiftDown() );

   // Keypad Enter and Return are one key.
   QTest::keyPress( &edit, Qt::Key_Enter );
   // Pressing Key_Enter reports Key_Return as down.
   EXPECT_TRUE( keys.IsKeyDown( Qt::Key_Return ) );
   QTest::keyRelease( &edit, Qt::Key_Enter );

   // Press and Release drive the tracker directly, without events. ReleaseAll then clears every
   // held key, modifiers included; the tracker is the single instance shared by every test.
   keys.Press( Qt::Key_F9 );
   keys.Press( Qt::Key_Control );
   keys.Press( Qt::Key_Alt );
   EXPECT_TRUE( keys.IsKeyDown( Qt::Key_F9 ) );
   EXPECT_EQ( keys.Modifiers(), Qt::ControlModifier | Qt::AltModifier );
   keys.Release( Qt::Key_F9 );
   EXPECT_FALSE( keys.IsKeyDown( Qt::Key_F9 ) );
   keys.ReleaseAll();
   EXPECT_FALSE( keys.IsControlDown() );
   EXPECT_FALSE( keys.IsAltDown() );
}

} // namespace

namespace
{

TEST( ExpectNothingServicesTest, StrayBoxOrDialogFailsTheTestInsteadOfBlocking )
{
   // Outside the fixture, a stray box or picker is expected to record a nonfatal failure with this
   // message instead of blocking. EXPECT_NONFATAL_FAILURE looks for the message as a substring of
   // the failure.
   EXPECT_NONFATAL_FAILURE( platform::ShowMessage( Icon::Error, "Lumenforge", "stray box" ),
                            "Unexpected message box" );
   EXPECT_NONFATAL_FAILURE( platform::FileDialogs::getOpenFileName( nullptr, "Open" ), "Unexpected file picker" );
}

} // namespace

// ---- Modal windows above every window of the program ---------------------------------------------------------------

namespace
{

// A tool window that floats above the program's others, like a processing window or the extraction dialog.
std::unique_ptr<QWidget> PinnedToolWindow()
{
   // A tool window with no parent and the stay-on-top hint floats above the program's other
   // windows.
   auto pinned = std::make_unique<QWidget>( nullptr, Qt::Tool | Qt::WindowStaysOnTopHint );
   pinned->setObjectName( "Pinned" );
   pinned->resize( 200, 100 );
   pinned->show();
   pinned->activateWindow();
   (void)QTest::qWaitForWindowActive( pinned.get(), 1000 );
   return pinned;
}

} // namespace

TEST_F( ScriptedServicesTest, AModalDialogComesUpAboveAStayOnTopWindowWhoeverOpensIt )
{
   std::unique_ptr<QWidget> pinned = PinnedToolWindow();
   QDialog dialog; // opened without a parent, as the format option dialogs are
   dialog.setObjectName( "FITSOptionsDialog" );
   bool layered = false;
   QWindow* transient = nullptr;
   // The flags and the transient parent are captured while the runner has the dialog shown,
   // because afterwards the dialog has its own style back.
   dialogs.Expect( "FITSOptionsDialog",
                   [&]( QDialog& d )
                   {
                      layered = d.windowFlags().testFlag( Qt::WindowStaysOnTopHint );
                      // windowHandle() is null until a native window exists, hence the check
                      // before reading the transient parent.
                      transient = d.windowHandle() != nullptr ? d.windowHandle()->transientParent() : nullptr;
                      return QDialog::Accepted;
                   } );
   EXPECT_EQ( QDialog::Accepted, platform::DialogRunner::exec( dialog ) );
   // In the stay-on-top layer, over the pinned window, while shown; its own style back afterwards.
   EXPECT_TRUE( layered );
   EXPECT_EQ( pinned->windowHandle(), transient );
   EXPECT_FALSE( dialog.windowFlags().testFlag( Qt::WindowStaysOnTopHint ) );

   // Without a stay-on-top window nothing changes the dialog's layer.
   pinned->hide();
   dialogs.Expect( "FITSOptionsDialog",
                   [&]( QDialog& d )
                   {
                      layered = d.windowFlags().testFlag( Qt::WindowStaysOnTopHint );
                      return QDialog::Accepted;
                   } );
   platform::DialogRunner::exec( dialog );
   EXPECT_FALSE( layered );
}

TEST_F( ScriptedServicesTest, AFilePickerOpensOverTheModalWindowOnTop )
{
   std::unique_ptr<QWidget> pinned = PinnedToolWindow();
   QDialog report; // a modal report whose Save asks for a file without naming a parent
   report.setObjectName( "ProcessingReportDialog" );
   report.setModal( true );
   QWidget* parent = nullptr;
   files.Expect( platform::FileDialogs::Kind::SaveFile,
                 [&]( const platform::FileDialogs::Request& r )
                 {
                    parent = r.parent;
                    return platform::FileDialogs::Choice{};
                 } );
   // From inside the modal report, the handler asks for a file without naming a parent. The
   // request records the report as the picker's parent.
   dialogs.Expect( "ProcessingReportDialog",
                   []( QDialog& )
                   {
                      platform::FileDialogs::getSaveFileName( nullptr, "Save Report", "", "Text Files (*.txt)" );
                      return QDialog::Rejected;
                   } );
   platform::DialogRunner::exec( report );
   EXPECT_EQ( &report, parent );
   // Outside any modal window, the pinned window is on top.
   EXPECT_EQ( pinned.get(), platform::TopmostWindow() );
}

TEST( MessageBoxTest, ABoxIsWideEnoughForItsWholeCaption )
{
   const QString caption = "Corvanta Lumenforge 1.0.0";
   QFont title = QApplication::font();
   title.setBold( true );
   // The caption is measured in the bold application font; this width is the bound both boxes are
   // checked against.
   const int captionWidth = QFontMetrics( title ).horizontalAdvance( caption );
   QMessageBox plain;
   plain.setWindowTitle( caption );
   plain.setText( "Abort process?" );
   plain.show();
   QMessageBox widened;
   widened.setWindowTitle( caption );
   widened.setText( "Abort process?" );
   // Only this box is widened. The other box, plain, is the baseline it must beat.
   platform::WidenForCaption( widened );
   widened.show();
   // Room for the caption and a title bar's buttons, which the box alone does not leave.
   EXPECT_GE( widened.width(), captionWidth + 160 );
   EXPECT_LT( plain.width(), widened.width() );
}

// The program's own boxes, whatever their icon and buttons: each is as wide as its caption needs. The box is
// answered as soon as it is up.
TEST( MessageBoxTest, EveryBoxOfTheProgramIsWideEnoughForItsWholeCaption )
{
   platform::Prompter* installed = platform::Prompter::Installed();
   // With no prompter installed, Ask shows a real QMessageBox. The previous prompter is put back
   // at the end, and the checks in between are nonfatal, so that line always runs.
   platform::Prompter::Install( nullptr );
   const QString caption = "Corvanta Lumenforge 1.0.0 - a caption longer than its text";
   QFont title = QApplication::font();
   title.setBold( true );
   const int captionWidth = QFontMetrics( title ).horizontalAdvance( caption );
   const struct
   {
      platform::Icon icon;
      platform::Buttons buttons;
   } cases[] = { { platform::Icon::Warning, platform::Buttons::Ok },
                 { platform::Icon::Question, platform::Buttons::YesNoCancel },
                 { platform::Icon::None, platform::Buttons::OkCancel },
                 { platform::Icon::Error, platform::Buttons::YesNo } };
   for ( const auto& c : cases )
   {
      int width = 0;
      // The timer is posted before Ask blocks, so it fires inside the box's event loop. It reads
      // the width of the active modal widget and closes the box with Cancel. If no message box is
      // modal, width stays 0 and the check fails.
      QTimer::singleShot( 0,
                          [&width]
                          {
                             if ( auto* box = qobject_cast<QMessageBox*>( QApplication::activeModalWidget() ) )
                             {
                                width = box->width();
                                box->done( QMessageBox::Cancel );
                             }
                          } );
      platform::Ask( c.icon, caption, "Abort?", c.buttons, platform::Answer::Cancel );
      // A title bar also holds the window's icon and its buttons.
      EXPECT_GE( width, captionWidth + 100 ) << int( c.icon );
   }
   platform::Prompter::Install( installed );
}
