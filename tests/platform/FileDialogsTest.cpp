// The program's own file dialogs, driven as a user drives them. Their questions name a file another user may have
// named: "<img src=file:%2F...>" read as HTML would make the program open the path it spells (a named pipe hangs it).

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QShortcut>
#include <QTest>
#include <QToolTip>
#include <QUrl>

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
   const auto accept = [this]( QFileDialog& dialog ) { return test::TypeAndAccept( dialog, HostilePath() ); };
   bool upAfterNo = false;
   const test::FileDialogRun run = test::DriveFileDialog(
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
   const test::FileDialogRun deleted = test::DriveFileDialog(
       [&] { return platform::FileDialogs::getOpenFileName( nullptr, "Open Image", folder, "FITS files (*.fits)" ); },
       { select, remove }, QMessageBox::Yes );
   ASSERT_EQ( deleted.boxes.size(), 1u );
   EXPECT_EQ( deleted.boxes[0].text, "Are you sure you want to delete '" + hostile + "'?" );
   EXPECT_EQ( deleted.boxes[0].format, Qt::PlainText );
   EXPECT_FALSE( std::filesystem::exists( HostilePath().toStdString() ) );
   EXPECT_FALSE( watch.Opened() );
}

// A name typed without extension gets the one of the type chosen, as the scripted dialogs of the other tests give it:
// the question and the name returned are about that file, never about a file of the bare name beside it.
TEST_F( FileDialogsTest, ANameTypedWithoutExtensionIsReturnedWithTheOneOfTheTypeChosen )
{
   const QString folder = QString::fromStdString( dir.Path().string() );
   // A folder the dialog has not listed yet, typed with the name: the dialog finds its files by the path typed.
   std::filesystem::create_directory( dir.File( "other" ) );
   std::ofstream( dir.File( "other/bare" ) ) << "bare";
   std::ofstream( dir.File( "kept.fits" ) ) << "kept";
   platform::ScriptedPrompter prompter;
   platform::PrompterScope scope( prompter );
   const QString tiff = "TIFF files (*.tif)";
   const QString fits = "FITS files (*.fits)";
   // Once the folder is listed (the dialog selects in its list the file a name typed names, as it is typed).
   const auto listed = [&]( QFileDialog& dialog )
   {
      auto* model = dialog.findChild<QFileSystemModel*>();
      return model != nullptr && model->index( folder + "/kept.fits" ).isValid();
   };
   const auto save = [&]( const std::vector<std::function<bool( QFileDialog& )>>& steps )
   {
      return test::DriveFileDialog(
                 [&]
                 {
                    QString selected = fits;
                    return platform::FileDialogs::getSaveFileName( nullptr, "Save Image", folder, tiff + ";;" + fits,
                                                                   &selected, { "tif", "fits" } );
                 },
                 steps )
          .result;
   };
   for ( const QString typed : { "other/bare", "other.fit", "trailing.", "a.b", ".hidden" } )
   {
      SCOPED_TRACE( typed.toStdString() );
      EXPECT_EQ(
          save( { listed, [&]( QFileDialog& dialog ) { return test::TypeAndAccept( dialog, typed ); } } ).toStdString(),
          ( folder + "/" + platform::WithExtension( typed, "fits" ) ).toStdString() );
   }
   EXPECT_TRUE( prompter.Records().empty() ) << "no file of these names is there";

   // Another type chosen after the name was typed: the name stands for the file of that type.
   const auto typeKept = [&]( QFileDialog& dialog )
   {
      dialog.findChild<QLineEdit*>( "fileNameEdit" )->setText( "kept" );
      return true;
   };
   const auto chooseTIFF = [&]( QFileDialog& dialog )
   {
      QTest::keyClick( dialog.findChild<QComboBox*>( "fileTypeCombo" ), Qt::Key_Up );
      return dialog.selectedNameFilter() == tiff;
   };
   const auto pressSave = [&]( QFileDialog& dialog ) { return test::TypeAndAccept( dialog, "kept" ); };
   EXPECT_EQ( save( { listed, typeKept, chooseTIFF, pressSave } ).toStdString(),
              ( folder + "/kept.tif" ).toStdString() );
   EXPECT_TRUE( prompter.Records().empty() ) << "kept.tif is not there";

   EXPECT_EQ( platform::WithExtension( folder + "/other/bare", "fits" ), folder + "/other/bare.fits" );
   EXPECT_EQ( platform::WithExtension( folder, "fits" ), folder ) << "a folder";
}

// The sidebar's bookmark of a folder shows its path as a tooltip, as written.
TEST_F( FileDialogsTest, ABookmarksToolTipShowsItsFoldersPathAsWrittenAndReadsNothingItNames )
{
   const QString bookmark = QString::fromStdString( dir.File( hostile.chopped( 5 ).toStdString() ) );
   std::filesystem::create_directory( bookmark.toStdString() );
   const test::FileOpenWatch watch( probe );
   QString shown;
   const auto hover = [&]( QFileDialog& dialog )
   {
      dialog.setSidebarUrls( { QUrl::fromLocalFile( bookmark ) } );
      auto* sidebar = dialog.findChild<QListView*>( "sidebar" );
      EXPECT_NE( sidebar, nullptr );
      if ( sidebar == nullptr )
         return true;
      const QRect entry = sidebar->visualRect( sidebar->model()->index( 0, 0 ) );
      QHelpEvent rest( QEvent::ToolTip, entry.center(), sidebar->viewport()->mapToGlobal( entry.center() ) );
      QApplication::sendEvent( sidebar->viewport(), &rest );
      shown = QToolTip::text();
      QToolTip::hideText();
      return true;
   };
   test::DriveFileDialog(
       [this]
       {
          return platform::FileDialogs::getOpenFileName( nullptr, "Open Image",
                                                         QString::fromStdString( dir.Path().string() ) );
       },
       { hover } );
   EXPECT_FALSE( watch.Opened() );
   EXPECT_EQ( test::ShownToolTip( shown ).toStdString(), bookmark.toStdString() );
}

} // namespace
