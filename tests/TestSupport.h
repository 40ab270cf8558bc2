#ifndef LF_TEST_SUPPORT_H
#define LF_TEST_SUPPORT_H

// Test fixture for code that shows boxes, runs dialogs or asks for file names.
//
// test::ScriptedUiTest installs, for each test, a ScriptedPrompter, a ScriptedDialogRunner, a ScriptedFileDialogs
// and a ScriptedColorPicker; the test scripts them (prompter.Expect( "text", Answer::Yes ), dialogs.Expect( "Name",
// handler ), files.Expect( Kind::SaveFile, { path } ), colors.Expect( QColor( 255, 128, 0 ) )). At TearDown the
// test fails for every box, dialog or picker that was not expected and for every expectation left unconsumed. Held keys
// of the key tracker are released between tests.
//
// Outside this fixture, every test of the executable still runs with scripted services that expect nothing: a
// box, dialog or picker that some test did not arrange for fails that test at once (and is answered with its
// default, so the run never blocks on a modal window).

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <Qt>

#include <functional>
#include <string>
#include <vector>

#include "platform/ColorPicker.h"
#include "platform/DialogRunner.h"
#include "platform/FileDialogs.h"
#include "platform/Prompter.h"
#include "platform/ScriptedPrompter.h"

class QDialog;
class QFileDialog;
class QWidget;

namespace test
{

class ScriptedUiTest : public ::testing::Test
{
protected:
   void SetUp() override;
   void TearDown() override;

   // Empties the scripts and records without failing (for a test that checks an unexpected box on purpose).
   void ForgetAll();

   platform::ScriptedPrompter prompter;
   platform::ScriptedDialogRunner dialogs;
   platform::ScriptedFileDialogs files;
   platform::ScriptedColorPicker colors;

private:
   platform::Prompter* previousPrompter = nullptr;
   platform::DialogRunner* previousDialogs = nullptr;
   platform::FileDialogs* previousFiles = nullptr;
   platform::ColorPicker* previousColors = nullptr;
};

// Shows a dialog without a loop of its own, presses a key on it and returns the result it was closed with (0: it
// stayed open).
int PressKeyOn( QDialog& dialog, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier );

// Shows the window, activates it and waits until it is the application's active window (a tool window counts as
// active while its owner is, so the toolkit's own wait says nothing about which window has the keys).
bool ShowActive( QWidget& window );

// Texts of the boxes a prompter has shown, in order (for assertions).
QStringList BoxTexts( const platform::ScriptedPrompter& prompter );

// What a real message box showed: the production prompter is asked (the scripted one set aside meanwhile) and its box
// is read and closed as soon as it is up.
struct RealBox
{
   bool shown = false;
   QString text;                         // the text of its message label
   Qt::TextFormat format = Qt::AutoText; // the format that label takes its text in
   QString caption;                      // as the system's window shows it
};
RealBox AskRealBox( platform::Icon icon, const QString& caption, const QString& text );
// The same for whatever box `show` brings up through the prompter (the first one only is read).
RealBox RealBoxOf( const std::function<void()>& show );

// What a run of a real file dialog showed: what it returned and the message boxes that came up over it, read and
// answered.
struct FileDialogRun
{
   QString result;
   std::vector<RealBox> boxes;
};

// Runs `open` (which brings up a production file dialog, itself or through the window that asks) and drives the
// dialog: each step is run once the dialog is the window that takes input, in order, again later while it returns
// false (the folder still being listed); once the steps are done the dialog is cancelled. A message box that comes
// up is read and answered with `answer` (or its only button). `result` is what `open` returned.
FileDialogRun DriveFileDialog( const std::function<QString()>& open,
                               std::vector<std::function<bool( QFileDialog& )>> steps,
                               QMessageBox::StandardButton answer = QMessageBox::No );

// Chooses a file as a user does: types its name in the dialog's name field, then presses its Open or Save button.
bool TypeAndAccept( QFileDialog& dialog, const QString& name );

// What a tooltip of this text shows: Qt reads it as rich text when it looks like some.
QString ShownToolTip( const QString& tip );

// Tells whether a file was opened since the watch began (through inotify: a test need not make a pipe that hangs it
// to see that a text made the program read a path it names).
class FileOpenWatch
{
public:
   explicit FileOpenWatch( const std::string& path );
   ~FileOpenWatch();
   FileOpenWatch( const FileOpenWatch& ) = delete;
   FileOpenWatch& operator=( const FileOpenWatch& ) = delete;
   bool Opened() const;

private:
   int descriptor = -1;
};

} // namespace test

#endif
