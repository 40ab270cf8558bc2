// The program's own file dialogs, driven as a user drives them. Their questions name a file another user may have
// named: "<img src=file:%2F...>" read as HTML would make the program open the path it spells (a named pipe hangs it).

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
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

// On Return the dialog works out one path from its name box alone, against its own folder: a folder's name goes into
// that folder and returns nothing; any other name without extension takes the one of the type shown at that moment;
// the question and the name returned are that path, whatever the list selected meanwhile (a file of the bare name, a
// file of the type shown before) and whatever the program's working folder holds.
TEST_F( FileDialogsTest, TheNameBoxAloneNamesTheFileAskedAboutAndReturned )
{
   const QString folder = QString::fromStdString( dir.Path().string() );
   std::filesystem::create_directory( dir.File( "afolder" ) );
   for ( const char* name : { "kept.fits", "kept.tif", "notes", "notes.fits" } )
      std::ofstream( dir.File( name ) ) << name;
   // The program runs from a folder that holds a folder of a name typed, and a file of another.
   test::TempDir working;
   std::filesystem::create_directory( working.File( "fresh" ) );
   std::ofstream( working.File( "kept.fits" ) ) << "the working folder's";
   const struct Back
   {
      ~Back() { QDir::setCurrent( path ); }
      QString path;
   } back{ QDir::currentPath() };
   ASSERT_TRUE( QDir::setCurrent( QString::fromStdString( working.Path().string() ) ) );

   const QString tiff = "TIFF files (*.tif)";
   const QString fits = "FITS files (*.fits)";
   const auto listed = [&]( QFileDialog& dialog )
   {
      auto* model = dialog.findChild<QFileSystemModel*>();
      return model != nullptr && model->index( folder + "/kept.fits" ).isValid();
   };
   const auto type = []( const QString& typed )
   { return [typed]( QFileDialog& dialog ) { return test::TypeAndAccept( dialog, typed ); }; };
   const auto pressSave = []( QFileDialog& dialog )
   { return test::TypeAndAccept( dialog, dialog.findChild<QLineEdit*>( "fileNameEdit" )->text() ); };
   // Typed ahead as a user types: the name into the box (the list selects kept.fits as FITS is shown), Up in the
   // type box for TIFF, and Return there at once.
   const auto keptThenTIFF = [&]( QFileDialog& dialog )
   {
      auto* box = dialog.findChild<QLineEdit*>( "fileNameEdit" );
      auto* types = dialog.findChild<QComboBox*>( "fileTypeCombo" );
      QApplication::setActiveWindow( &dialog );
      box->setFocus();
      box->clear();
      QTest::keyClicks( box, "kept" );
      QTest::keyClick( types, Qt::Key_Up );
      QTest::keyClick( types, Qt::Key_Return );
      return true;
   };
   // A folder selected in the list (of the view shown), the name box not in use: Save (then "Open") goes into it.
   const auto openSelectedFolder = [&]( QFileDialog& dialog )
   {
      auto* model = dialog.findChild<QFileSystemModel*>();
      auto* view = dialog.findChild<QAbstractItemView*>( "listView" );
      if ( !view->isVisible() )
         view = dialog.findChild<QAbstractItemView*>( "treeView" );
      view->setFocus();
      view->selectionModel()->select( model->index( folder + "/afolder" ),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows );
      dialog.findChild<QDialogButtonBox*>( "buttonBox" )->button( QDialogButtonBox::Save )->click();
      return true;
   };
   // "Computer" clicked in the side bar: the list shows the file systems, no folder.
   const auto computer = []( QFileDialog& dialog )
   {
      auto* sidebar = dialog.findChild<QListView*>( "sidebar" );
      for ( int row = 0; sidebar != nullptr && row < sidebar->model()->rowCount(); ++row )
      {
         const QModelIndex index = sidebar->model()->index( row, 0 );
         if ( index.data( Qt::UserRole + 1 ).toUrl() == QUrl( "file:" ) )
         {
            QTest::mouseClick( sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualRect( index ).center() );
            return true;
         }
      }
      ADD_FAILURE() << "no \"Computer\" in the side bar";
      return true;
   };
   QString in;
   const auto whereNow = [&]( QFileDialog& dialog )
   {
      in = dialog.directory().absolutePath();
      return true;
   };
   const struct
   {
      const char* what;
      QString start; // the folder, or the name proposed in it
      std::vector<std::function<bool( QFileDialog& )>> steps;
      QString asked;    // the file the question names ("": none)
      QString returned; // relative to the folder, unless absolute ("": nothing)
      QString in = {};  // the folder the dialog is in afterwards, relative ("": not looked at)
   } cases[] = {
       { "a proposal beside a file of its bare name", folder + "/notes", { pressSave }, "notes.fits", "notes.fits" },
       { "a folder's name", folder, { listed, type( "afolder" ), whereNow }, "", "", "afolder" },
       { "a folder's name and '/'", folder, { listed, type( "afolder/" ), whereNow }, "", "", "afolder" },
       { "a folder's path", folder, { listed, type( folder + "/afolder" ), whereNow }, "", "", "afolder" },
       { "a folder's path and '/'", folder, { listed, type( folder + "/afolder/" ), whereNow }, "", "", "afolder" },
       { "a folder selected in the list", folder, { listed, openSelectedFolder, whereNow }, "", "", "afolder" },
       { "the name of a folder in the working folder", folder, { listed, type( "fresh" ) }, "", "fresh.fits" },
       { "the type changed just before Return", folder, { listed, keptThenTIFF }, "kept.tif", "kept.tif" },
       { "a name in the root folder", "/", { type( "lf-no-such-file" ) }, "", "/lf-no-such-file.fits" },
       { "a name where the list shows the file systems", folder, { listed, computer, type( "kept" ) }, "", "/kept.fits" },
       { "a name in the home folder",
         folder,
         { type( "~/lf-no-such-file" ) },
         "",
         QDir::homePath() + "/lf-no-such-file.fits" },
   };
   for ( const auto& c : cases )
   {
      SCOPED_TRACE( c.what );
      platform::ScriptedPrompter prompter;
      platform::PrompterScope scope( prompter );
      if ( !c.asked.isEmpty() )
      {
         const QString question = c.asked + " already exists.\nDo you want to replace it?";
         prompter.Expect( QRegularExpression( "^" + QRegularExpression::escape( question ) + "$" ),
                          platform::Answer::Yes );
      }
      in.clear();
      const QString result =
          test::DriveFileDialog(
              [&]
              {
                 QString selected = fits;
                 return platform::FileDialogs::getSaveFileName( nullptr, "Save Image", c.start, tiff + ";;" + fits,
                                                                &selected, { "tif", "fits" } );
              },
              c.steps )
              .result;
      const QString returned =
          c.returned.isEmpty() || c.returned.startsWith( '/' ) ? c.returned : folder + "/" + c.returned;
      EXPECT_EQ( result.toStdString(), returned.toStdString() );
      EXPECT_TRUE( prompter.UnexpectedRecords().empty() ) << prompter.UnexpectedRecords().front().text.toStdString();
      EXPECT_EQ( prompter.Records().size(), c.asked.isEmpty() ? 0u : 1u );
      if ( !c.in.isEmpty() )
      {
         EXPECT_EQ( in.toStdString(), ( folder + "/" + c.in ).toStdString() );
      }
   }
   for ( const char* name : { "kept.fits", "kept.tif", "notes", "notes.fits" } )
      EXPECT_TRUE( std::filesystem::is_regular_file( dir.File( name ) ) ) << name;
   EXPECT_FALSE( std::filesystem::exists( dir.File( "afolder.fits" ) ) );
   std::ifstream kept( working.File( "kept.fits" ) );
   EXPECT_EQ( std::string( std::istreambuf_iterator<char>( kept ), {} ), "the working folder's" );
}

// A name ending in '/' that is no folder names no file: the dialog says so and stays, returning nothing.
TEST_F( FileDialogsTest, AFolderThatIsNotThereIsToldAndNothingIsReturned )
{
   platform::ScriptedPrompter prompter;
   platform::PrompterScope scope( prompter );
   const QString folder = QString::fromStdString( dir.Path().string() );
   prompter.Expect( folder + "/nowhere/\nDirectory not found." );
   bool up = false;
   const QString result = test::DriveFileDialog(
                              [&]
                              {
                                 return platform::FileDialogs::getSaveFileName(
                                     nullptr, "Save Image", folder, "FITS files (*.fits)", nullptr, { "fits" } );
                              },
                              { [&]( QFileDialog& dialog ) { return test::TypeAndAccept( dialog, "nowhere/" ); },
                                [&]( QFileDialog& dialog )
                                {
                                   up = dialog.isVisible();
                                   return true;
                                } } )
                              .result;
   EXPECT_TRUE( result.isEmpty() ) << result.toStdString();
   EXPECT_TRUE( up );
   EXPECT_TRUE( prompter.UnexpectedRecords().empty() );
   EXPECT_EQ( prompter.Records().size(), 1u );
   EXPECT_FALSE( std::filesystem::exists( dir.File( "nowhere" ) ) );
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
