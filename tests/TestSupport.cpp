/*
 * Builds GUI tests on scripted platform services. A global environment installs scripted services
 * that expect nothing, so a stray box, dialog or picker fails whichever test caused it.
 * ScriptedUiTest puts its own scripted services in place for each test, restores the earlier ones
 * afterwards and reports what went unexpected or unconsumed. RealBoxOf and DriveFileDialog drive
 * real Qt windows: a 10 ms QTimer fires inside the modal loop that the code under test runs and
 * reads or answers whatever modal widget is active. FileOpenWatch uses inotify to tell whether a
 * path was opened.
 */
#include "TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

#include <sys/inotify.h>
#include <unistd.h>

#include "platform/KeyTracker.h"

namespace test
{

namespace
{

// Scripted services with empty scripts, installed for the whole run: anything they are asked fails the test that
// asked.
class ExpectNothingEnvironment : public ::testing::Environment
{
public:
   // Each handler adds a non-fatal failure to the test that is running when the service is asked.
   void SetUp() override
   {
      prompter.SetUnexpectedHandler( []( const platform::ScriptedPrompter::Record& r ) {
         ADD_FAILURE() << "Unexpected message box: " << r.Describe().toStdString();
      } );
      dialogs.SetUnexpectedHandler( []( const platform::ScriptedDialogRunner::Record& r ) {
         ADD_FAILURE() << "Unexpected modal " << r.Describe().toStdString();
      } );
      files.SetUnexpectedHandler( []( const platform::ScriptedFileDialogs::Record& r ) {
         ADD_FAILURE() << "Unexpected file picker: " << r.Describe().toStdString();
      } );
      colors.SetUnexpectedHandler( []( const platform::ScriptedColorPicker::Record& r ) {
         ADD_FAILURE() << "Unexpected " << r.Describe().toStdString();
      } );
      platform::Prompter::Install( &prompter );
      platform::DialogRunner::Install( &dialogs );
      platform::FileDialogs::Install( &files );
      platform::ColorPicker::Install( &colors );
   }

   // The scripted members are destroyed together with the environment, so they are uninstalled
   // first to leave no pointer to them installed.
   void TearDown() override
   {
      platform::Prompter::Install( nullptr );
      platform::DialogRunner::Install( nullptr );
      platform::FileDialogs::Install( nullptr );
      platform::ColorPicker::Install( nullptr );
   }

private:
   platform::ScriptedPrompter prompter;
   platform::ScriptedDialogRunner dialogs;
   platform::ScriptedFileDialogs files;
   platform::ScriptedColorPicker colors;
};

// AddGlobalTestEnvironment runs during static initialisation and gtest takes ownership of the
// environment; the variable exists only to force that call.
[[maybe_unused]] ::testing::Environment* const expectNothing =
   ::testing::AddGlobalTestEnvironment( new ExpectNothingEnvironment );

template <typename Script>
void ReportLeftovers( const Script& script, const char* what )
{
   for ( const auto& r : script.UnexpectedRecords() )
      ADD_FAILURE() << "Unexpected " << what << ": " << r.Describe().toStdString();
   for ( const QString& d : script.PendingDescriptions() )
      ADD_FAILURE() << "Expected " << what << " never came: " << d.toStdString();
}

} // namespace

void ScriptedUiTest::SetUp()
{
   // Normally these are the environment's expect-nothing services, which TearDown puts back.
   previousPrompter = platform::Prompter::Installed();
   previousDialogs = platform::DialogRunner::Installed();
   previousFiles = platform::FileDialogs::Installed();
   previousColors = platform::ColorPicker::Installed();
   platform::Prompter::Install( &prompter );
   platform::DialogRunner::Install( &dialogs );
   platform::FileDialogs::Install( &files );
   platform::ColorPicker::Install( &colors );
   // Keys held by an earlier test would otherwise be seen as still pressed.
   platform::KeyTracker::Instance().ReleaseAll();
}

void ScriptedUiTest::TearDown()
{
   // The services are restored before reporting because the fixture's scripted objects die with
   // the fixture.
   platform::Prompter::Install( previousPrompter );
   platform::DialogRunner::Install( previousDialogs );
   platform::FileDialogs::Install( previousFiles );
   platform::ColorPicker::Install( previousColors );
   platform::KeyTracker::Instance().ReleaseAll();
   ReportLeftovers( prompter, "message box" );
   ReportLeftovers( dialogs, "dialog" );
   ReportLeftovers( files, "file picker" );
   ReportLeftovers( colors, "colour picker" );
}

void ScriptedUiTest::ForgetAll()
{
   // After this, TearDown's ReportLeftovers finds nothing to report.
   prompter.Clear();
   dialogs.Clear();
   files.Clear();
   colors.Clear();
}

QStringList BoxTexts( const platform::ScriptedPrompter& prompter )
{
   QStringList texts;
   for ( const auto& r : prompter.Records() )
      texts << r.text;
   return texts;
}

int PressKeyOn( QDialog& dialog, Qt::Key key, Qt::KeyboardModifiers modifiers )
{
   // Resetting the result keeps a result left from an earlier run from being read as the effect of
   // this key.
   dialog.setResult( 0 );
   dialog.show();
   QTest::keyClick( &dialog, key, modifiers );
   // A dialog that is still visible did not close on the key, so the result is 0 whatever result()
   // holds.
   const int result = dialog.isVisible() ? 0 : dialog.result();
   dialog.hide();
   return result;
}

bool ShowActive( QWidget& window )
{
   window.show();
   window.activateWindow();
   // qWaitFor processes events until the predicate holds or its default timeout passes, and
   // returns false on timeout.
   return QTest::qWaitFor( [&] { return QApplication::activeWindow() == &window; } );
}

RealBox RealBoxOf( const std::function<void()>& show )
{
   RealBox seen;
   platform::Prompter* installed = platform::Prompter::Installed();
   // The scripted prompter is set aside so the call brings up a real box. The prompter that was
   // installed is put back once show returns.
   platform::Prompter::Install( nullptr );
   QTimer poll;
   QObject::connect( &poll, &QTimer::timeout,
                     [&]
                     {
                        auto* box = qobject_cast<QMessageBox*>( QApplication::activeModalWidget() );
                        // Only the first box is read. A later box is ignored and left open.
                        if ( box == nullptr || seen.shown )
                           return;
                        seen.shown = true;
                        if ( const QWindow* window = box->windowHandle() )
                           seen.caption = window->title();
                        if ( const auto* label = box->findChild<QLabel*>( "qt_msgbox_label" ) )
                        {
                           seen.text = label->text();
                           seen.format = label->textFormat();
                        }
                        // Closing the box ends its event loop, so show can return.
                        box->done( QMessageBox::Cancel );
                     } );
   // The timer fires inside the event loop that show runs, so the poll sees the box while the call
   // is still blocked.
   poll.start( 10 );
   show();
   platform::Prompter::Install( installed );
   return seen;
}

RealBox AskRealBox( platform::Icon icon, const QString& caption, const QString& text )
{
   return RealBoxOf( [&] { platform::ShowMessage( icon, caption, text ); } );
}

FileDialogRun DriveFileDialog( const std::function<QString()>& open,
                               std::vector<std::function<bool( QFileDialog& )>> steps,
                               QMessageBox::StandardButton answer )
{
   FileDialogRun run;
   // next indexes the step to run; stepping stays true while a step is queued, so the poll does
   // not queue it twice.
   size_t next = 0;
   bool stepping = false;
   QTimer poll;
   QObject::connect( &poll, &QTimer::timeout,
                     [&]
                     {
                        QWidget* modal = QApplication::activeModalWidget();
                        if ( auto* box = qobject_cast<QMessageBox*>( modal ) )
                        {
                           RealBox seen;
                           seen.shown = true;
                           if ( const auto* label = box->findChild<QLabel*>( "qt_msgbox_label" ) )
                           {
                              seen.text = label->text();
                              seen.format = label->textFormat();
                           }
                           run.boxes.push_back( seen );
                           // If the box lacks the requested button, its first button is clicked.
                           // For example, asking for No on a box that has only OK clicks OK.
                           QAbstractButton* button = box->button( answer );
                           ( button != nullptr ? button : box->buttons().front() )->click();
                           return;
                        }
                        auto* dialog = qobject_cast<QFileDialog*>( modal );
                        if ( dialog == nullptr || stepping )
                           return;
                        // Once every step has succeeded, rejecting the dialog ends its loop so
                        // that open returns.
                        if ( next == steps.size() )
                        {
                           dialog->reject();
                           return;
                        }
                        // Off the timer, which does not fire again while its own slot runs a box's event loop.
                        stepping = true;
                        // With the dialog as context, the queued step is dropped if the dialog is
                        // destroyed first. A step that returns false leaves next unchanged, so the
                        // next tick retries it.
                        QTimer::singleShot( 0, dialog,
                                            [&, dialog]
                                            {
                                               if ( steps[next]( *dialog ) )
                                                  ++next;
                                               stepping = false;
                                            } );
                     } );
   poll.start( 10 );
   // open runs the dialog's modal loop, and every tick of the poll happens inside it; run is
   // filled by reference meanwhile.
   run.result = open();
   return run;
}

bool TypeAndAccept( QFileDialog& dialog, const QString& name )
{
   // These object names belong to the widgets of Qt's own file dialog. A missing widget records a
   // failure and the step goes on.
   auto* edit = dialog.findChild<QLineEdit*>( "fileNameEdit" );
   EXPECT_NE( edit, nullptr );
   if ( edit != nullptr )
      edit->setText( name );
   auto* buttons = dialog.findChild<QDialogButtonBox*>( "buttonBox" );
   QPushButton* button =
       buttons == nullptr ? nullptr
                          : buttons->button( dialog.acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                            : QDialogButtonBox::Open );
   EXPECT_NE( button, nullptr );
   if ( button != nullptr )
      button->click();
   // The step always reports success, so DriveFileDialog never retries it.
   return true;
}

QString ShownToolTip( const QString& tip )
{
   // mightBeRichText is Qt's own guess; text that looks like markup is converted, for example
   // "<b>Gain</b>" becomes "Gain".
   if ( !Qt::mightBeRichText( tip ) )
      return tip;
   QTextDocument document;
   document.setHtml( tip );
   return document.toPlainText();
}

// IN_NONBLOCK makes Opened return at once when no event is queued, instead of blocking.
FileOpenWatch::FileOpenWatch( const std::string& path ) : descriptor( ::inotify_init1( IN_NONBLOCK | IN_CLOEXEC ) )
{
   if ( descriptor < 0 || ::inotify_add_watch( descriptor, path.c_str(), IN_OPEN ) < 0 )
      ADD_FAILURE() << "cannot watch " << path;
}

FileOpenWatch::~FileOpenWatch()
{
   if ( descriptor >= 0 )
      ::close( descriptor );
}

bool FileOpenWatch::Opened() const
{
   alignas( inotify_event ) char events[4096];
   // Any event counts, since only IN_OPEN is watched. The read consumes the queued events, so a
   // second call is true only if the file was opened again.
   return descriptor >= 0 && ::read( descriptor, events, sizeof events ) > 0;
}

} // namespace test
