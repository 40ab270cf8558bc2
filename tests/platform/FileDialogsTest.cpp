// The program's own file dialogs, driven as a user drives them. Their questions name a file another user may have
// named: "<img src=file:%2F...>" read as HTML would make the program open the path it spells (a named pipe hangs it).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "TestDirs.h"
#include "TestSupport.h"
#include "platform/FileDialogs.h"
#include "platform/ScriptedPrompter.h"

namespace
{

// What a run of a real file dialog showed: the message boxes that came up over it, read and answered.
struct DialogRun
{
   QString result;
   std::vector<test::RealBox> boxes;
};

// Runs `pick` (a production picker) and drives the dialog it shows: each step is run once the dialog is the window
// that takes input, in order, again later while it returns false (the folder still being listed). A message box
// that comes up is read and answered with `answer` (or its only button).
DialogRun DriveDialog( const std::function<QString()>& pick, std::vector<std::function<bool( QFileDialog& )>> steps,
                       QMessageBox::StandardButton answer )
{
   DialogRun run;
   size_t next = 0;
   bool stepping = false;
   QTimer poll;
   QObject::connect( &poll, &QTimer::timeout,
                     [&]
                     {
                        QWidget* modal = QApplication::activeModalWidget();
                        if ( auto* box = qobject_cast<QMessageBox*>( modal ) )
                        {
                           test::RealBox seen;
                           seen.shown = true;
                           if ( const auto* label = box->findChild<QLabel*>( "qt_msgbox_label" ) )
                           {
                              seen.text = label->text();
                              seen.format = label->textFormat();
                           }
                           run.boxes.push_back( seen );
                           QAbstractButton* button = box->button( answer );
                           ( button != nullptr ? button : box->buttons().front() )->click();
                           return;
                        }
                        auto* dialog = qobject_cast<QFileDialog*>( modal );
                        if ( dialog == nullptr || stepping )
                           return;
                        if ( next == steps.size() )
                        {
                           dialog->reject();
                           return;
                        }
                        // Off the timer, which does not fire again while its own slot runs a box's event loop.
                        stepping = true;
                        QTimer::singleShot( 0, dialog,
                                            [&, dialog]
                                            {
                                               if ( steps[next]( *dialog ) )
                                                  ++next;
                                               stepping = false;
                                            } );
                     } );
   poll.start( 10 );
   run.result = pick();
   return run;
}

// Chooses the file as a user does: types its name in the dialog's name field, then presses its Open or Save button.
bool Choose( QFileDialog& dialog, const QString& path )
{
   auto* name = dialog.findChild<QLineEdit*>( "fileNameEdit" );
   EXPECT_NE( name, nullptr );
   if ( name != nullptr )
      name->setText( path );
   auto* buttons = dialog.findChild<QDialogButtonBox*>( "buttonBox" );
   QPushButton* button =
       buttons == nullptr ? nullptr
                          : buttons->button( dialog.acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                            : QDialogButtonBox::Open );
   EXPECT_NE( button, nullptr );
   if ( button != nullptr )
      button->click();
   return true;
}

class FileDialogsTest : public ::testing::Test
{
protected:
   // The production dialogs, which a user sees, in place of the tests' scripted ones.
   void SetUp() override
   {
      platform::FileDialogs::Install( nullptr );
      std::ofstream( probe ) << "no image";
      std::ofstream( dir.File( hostile.toStdString() ) ) << "SIMPLE  =                    T";
   }

   void TearDown() override { platform::FileDialogs::Install( scripted ); }

   QString HostilePath() const { return QString::fromStdString( dir.File( hostile.toStdString() ) ); }

   platform::FileDialogs* const scripted = platform::FileDialogs::Installed();
   test::TempDir dir;
   const std::string probe = dir.File( "probe.png" );
   // A file name holds no '/', but the image tag's URL reads %2F as one.
   const QString hostile = "<img src=file:" + QString::fromStdString( probe ).replace( "/", "%2F" ) + ">.fits";
};

// Saving over the file asks first, the name as written; "No" keeps the dialog up, "Yes" chooses the file.
TEST_F( FileDialogsTest, SavingOverAFileAsksWithItsNameAsWrittenAndReadsNothingItNames )
{
   platform::ScriptedPrompter prompter;
   platform::PrompterScope scope( prompter );
   const QString question = hostile + " already exists.\nDo you want to replace it?";
   prompter.Expect( QRegularExpression( "^" + QRegularExpression::escape( question ) + "$" ), platform::Answer::No );
   prompter.Expect( QRegularExpression( "^" + QRegularExpression::escape( question ) + "$" ), platform::Answer::Yes );
   const test::FileOpenWatch watch( probe );
   const auto accept = [this]( QFileDialog& dialog ) { return Choose( dialog, HostilePath() ); };
   bool upAfterNo = false;
   const DialogRun run = DriveDialog(
       [this]
       {
          return platform::FileDialogs::getSaveFileName(
              nullptr, "Save Image", QString::fromStdString( dir.Path().string() ), "FITS files (*.fits)" );
       },
       { accept,
         [&]( QFileDialog& dialog )
         {
            upAfterNo = dialog.isVisible();
            return accept( dialog );
         } },
       QMessageBox::No );
   EXPECT_TRUE( run.boxes.empty() ) << run.boxes.front().text.toStdString();
   EXPECT_FALSE( watch.Opened() );
   EXPECT_TRUE( upAfterNo );
   EXPECT_EQ( run.result, HostilePath() );
   ASSERT_EQ( prompter.Records().size(), 2u );
   EXPECT_TRUE( prompter.UnexpectedRecords().empty() );
   EXPECT_EQ( prompter.Records()[0].caption, "Save Image" );
   EXPECT_EQ( prompter.Records()[0].icon, platform::Icon::Warning );
   EXPECT_EQ( prompter.Records()[0].buttons, platform::Buttons::YesNo );
}

// The questions the dialog asks itself show the name as written: deleting the file.
TEST_F( FileDialogsTest, TheDialogsOwnQuestionsShowANameAsWrittenAndReadNothingItNames )
{
   const test::FileOpenWatch watch( probe );
   const auto select = [this]( QFileDialog& dialog )
   {
      auto* model = dialog.findChild<QFileSystemModel*>();
      auto* view = dialog.findChild<QListView*>( "listView" );
      const QModelIndex index = model != nullptr ? model->index( HostilePath() ) : QModelIndex();
      if ( view == nullptr || !index.isValid() )
         return false;
      view->selectionModel()->select( index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows );
      return true;
   };
   // The Delete key on the list.
   const auto remove = []( QFileDialog& dialog )
   {
      for ( QShortcut* key : dialog.findChildren<QShortcut*>() )
         if ( key->key() == QKeySequence( QKeySequence::Delete ) &&
              key->parent() == dialog.findChild<QListView*>( "listView" ) )
            Q_EMIT key->activated();
      return true;
   };
   const QString folder = QString::fromStdString( dir.Path().string() );
   const DialogRun deleted = DriveDialog(
       [&] { return platform::FileDialogs::getOpenFileName( nullptr, "Open Image", folder, "FITS files (*.fits)" ); },
       { select, remove }, QMessageBox::Yes );
   ASSERT_EQ( deleted.boxes.size(), 1u );
   EXPECT_EQ( deleted.boxes[0].text, "Are you sure you want to delete '" + hostile + "'?" );
   EXPECT_EQ( deleted.boxes[0].format, Qt::PlainText );
   EXPECT_FALSE( std::filesystem::exists( HostilePath().toStdString() ) );
   EXPECT_FALSE( watch.Opened() );
}

} // namespace
