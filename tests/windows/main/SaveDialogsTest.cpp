// Every save dialog of the program, the real one driven as a user drives it: a name typed or proposed without its
// extension takes the one of the file type chosen inside the dialog, so the question before replacing a file names
// the file that will be written, "No" writes nothing, and "Yes" writes that very file, never a file of the bare name.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "TestDirs.h"
#include "TestSupport.h"
#include "process/MedianFilter.h"
#include "windows/dialogs/FilterManagerDialog.h"
#include "windows/frames/FilterEditorFrame.h"
#include "windows/frames/ProcessingReportFrame.h"
#include "windows/image/ImageFileFormat.h"
#include "windows/image/ImageWindowTestSupport.h"
#include "windows/main/MainWindow.h"
#include "windows/main/MainWindowTestSupport.h"
#include "windows/processing/ATrousWaveletsWindow.h"
#include "windows/processing/FITSHeaderWindow.h"
#include "windows/processing/IPTCPhotoInfoWindow.h"
#include "windows/processing/ProcessIcon.h"
#include "windows/tools/ImageInformationWindow.h"

namespace
{

namespace fs = std::filesystem;

std::string Contents( const fs::path& path )
{
   std::ifstream in( path, std::ios::binary );
   return std::string( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
}

std::vector<std::string> FolderNames( const fs::path& folder )
{
   std::vector<std::string> names;
   for ( const auto& entry : fs::directory_iterator( folder ) )
      names.push_back( entry.path().filename().string() );
   std::sort( names.begin(), names.end() );
   return names;
}

class SaveDialogsTest : public test::ImageWindowProcessTest
{
protected:
   void SetUp() override
   {
      test::ImageWindowProcessTest::SetUp();
      main = test::ShownMainWindow();
      ASSERT_NE( main, nullptr );
   }

   void TearDown() override
   {
      ProcessIconSetModificationCount = 0;
      test::DiscardAllImageWindows();
      main.reset();
      test::ImageWindowProcessTest::TearDown();
   }

   // A save dialog of the program: what brings it up, the file type the user chooses in it (the row of its type
   // box; -1 keeps the one proposed), the name typed (empty: the name proposed, as it is), the file that name
   // stands for, which already exists, and what the save asks once the file may be replaced; what makes the
   // program propose a name in the folder, and a file of that name without extension beside it (the user's notes).
   struct Case
   {
      const char* what;
      std::function<void( const fs::path& folder )> save;
      int typeRow;
      const char* typed;
      const char* file;
      std::function<void()> expectOnceReplaced;
      std::function<void( const fs::path& folder )> propose = {};
      const char* bare = nullptr;
   };

   std::unique_ptr<TMainWindow> main;
};

TEST_F( SaveDialogsTest, ANameWithoutExtensionIsAskedAboutAndWrittenWithTheExtensionOfTheTypeChosen )
{
   TImageWindow* image = Make( RandomImage( 8, 8, 1, 0 ), "src" );
   TFITSHeaderWindow keywords;
   keywords.keywords = { { "FILTER", "'Red'", "" } };
   TIPTCPhotoInfoWindow iptc;
   iptc.City_Edit->setText( "Paris" );
   TImageInformationWindow information;
   information.SelectView( image->mainView );
   TProcessingReportFrame report;
   report.view = image->mainView;
   report.Generate();
   TATrousWaveletsWindow wavelets;
   main->CreateProcessIcon( 10, 10, std::make_unique<MedianFilter>(), "", true );

   const auto saveAs = [&]( const fs::path& folder )
   {
      // The image's own file: Save As proposes its name without extension.
      image->filePath = ( folder / "src.fits" ).string();
      image->fileFormat = FITSImageFileFormat;
      main->Desktop()->setActiveSubWindow( image->SubWindow() );
      main->FileSaveAs_Action->trigger();
   };
   const auto filterSet = [&]( const fs::path& )
   {
      dialogs.Expect( "FilterManagerDialog",
                      []( QDialog& d )
                      {
                         static_cast<TFilterManagerDialog&>( d ).SaveFilterSetModule_Button->click();
                         return QDialog::Rejected;
                      } );
      wavelets.FilterEditor->Manage_ButtonClick();
   };
   // The image's file, whose name the reports propose.
   const auto imageIn = [&]( const fs::path& folder ) { image->filePath = ( folder / "src.fits" ).string(); };
   const auto fitsOptions = [&] { dialogs.ExpectResult( "FITSFileOptionsDialog", QDialog::Accepted ); };
   const auto tiffOptions = [&]
   {
      // The keywords the image got from its FITS file.
      prompter.Expect( "FITS header keywords cannot be embedded in TIFF files", platform::Answer::Yes );
      dialogs.ExpectResult( "TIFFFileOptionsDialog", QDialog::Accepted );
   };
   const Case cases[] = {
       { "image, a name typed", saveAs, -1, "kept", "kept.fits", fitsOptions },
       { "image, the name proposed", saveAs, -1, "", "src.fits", fitsOptions },
       { "image, another type chosen", saveAs, 0, "kept", "kept.tif", tiffOptions },
       { "process icons",
         [&]( const fs::path& ) { main->ProcessSaveProcessIcons_Action->trigger(); },
         -1,
         "kept",
         "kept.lf-psm",
         {} },
       { "FITS header keywords",
         [&]( const fs::path& ) { keywords.Save_ButtonClick(); },
         -1,
         "kept",
         "kept.lf-hkm",
         {} },
       { "FITS header keywords as text",
         [&]( const fs::path& ) { keywords.Save_ButtonClick(); },
         1,
         "kept",
         "kept.txt",
         {} },
       { "IPTC photo info", [&]( const fs::path& ) { iptc.Save_ButtonClick(); }, -1, "kept", "kept.lf-iptc", {} },
       { "image information", [&]( const fs::path& ) { information.Save_ButtonClick(); }, -1, "kept", "kept.rtf", {} },
       { "image information as text",
         [&]( const fs::path& ) { information.Save_ButtonClick(); },
         1,
         "kept",
         "kept.txt",
         {} },
       { "processing report", [&]( const fs::path& ) { report.Save_ButtonClick(); }, -1, "kept", "kept.rtf", {} },
       { "filter set", filterSet, -1, "kept", "kept.lf-fsm", {} },
       { "process icons, the name proposed beside a file of its bare name",
         [&]( const fs::path& ) { main->ProcessSaveProcessIcons_Action->trigger(); },
         -1,
         "",
         "kept.lf-psm",
         {},
         [&]( const fs::path& folder )
         { ASSERT_TRUE( main->SaveProcessIcons( QString::fromStdString( ( folder / "kept.lf-psm" ).string() ) ) ); },
         "kept" },
       { "image information, the name proposed beside a file of its bare name",
         [&]( const fs::path& ) { information.Save_ButtonClick(); },
         -1,
         "",
         "src_information.rtf",
         {},
         imageIn,
         "src_information" },
       { "processing report, the name proposed beside a file of its bare name",
         [&]( const fs::path& ) { report.Save_ButtonClick(); },
         -1,
         "",
         "src_processing.rtf",
         {},
         imageIn,
         "src_processing" },
       { "filter set, the name proposed beside a file of its bare name",
         filterSet,
         -1,
         "",
         "kept.lf-fsm",
         {},
         [&]( const fs::path& folder )
         { wavelets.FilterEditor->SaveFilterSetModule( ( folder / "kept.lf-fsm" ).string() ); },
         "kept" },
   };
   for ( const Case& c : cases )
   {
      SCOPED_TRACE( c.what );
      test::TempDir dir;
      if ( c.propose )
         c.propose( dir.Path() );
      const fs::path file = dir.Path() / c.file;
      const std::string before = "what the file held";
      std::ofstream( file, std::ios::binary ) << before;
      const std::string notes = "my observing notes";
      std::vector<std::string> names{ c.file };
      if ( c.bare != nullptr )
      {
         std::ofstream( dir.Path() / c.bare, std::ios::binary ) << notes;
         names.push_back( c.bare );
      }
      std::sort( names.begin(), names.end() );
      const QString question =
          "^" + QRegularExpression::escape( QString( c.file ) + " already exists.\nDo you want to replace it?" ) + "$";

      // The user types the name, chooses the type, and presses Save: "No" keeps the dialog up, and nothing is written.
      const auto choose = [&]( QFileDialog& dialog )
      {
         if ( c.typeRow >= 0 )
         {
            auto* types = dialog.findChild<QComboBox*>( "fileTypeCombo" );
            EXPECT_NE( types, nullptr );
            if ( types == nullptr )
               return true;
            // From the keyboard, as a user chooses.
            while ( types->currentIndex() < c.typeRow )
               QTest::keyClick( types, Qt::Key_Down );
            while ( types->currentIndex() > c.typeRow )
               QTest::keyClick( types, Qt::Key_Up );
         }
         const QString typed = QString::fromStdString( ( dir.Path() / c.typed ).string() );
         return test::TypeAndAccept( dialog, *c.typed == '\0' ? dialog.findChild<QLineEdit*>( "fileNameEdit" )->text()
                                                              : typed );
      };
      bool upAfterNo = false;
      const size_t asked = prompter.Records().size();
      prompter.Expect( QRegularExpression( question ), platform::Answer::No );
      platform::FileDialogs::Install( nullptr );
      test::DriveFileDialog(
          [&]
          {
             c.save( dir.Path() );
             return QString();
          },
          { choose, [&]( QFileDialog& dialog )
            {
               upAfterNo = dialog.isVisible();
               return true;
            } } );
      platform::FileDialogs::Install( &files );
      EXPECT_TRUE( upAfterNo );
      EXPECT_EQ( prompter.Records().size(), asked + 1 );
      EXPECT_EQ( Contents( file ), before );
      EXPECT_EQ( FolderNames( dir.Path() ), names );

      // "Yes": the file asked about is the one written.
      prompter.Expect( QRegularExpression( question ), platform::Answer::Yes );
      if ( c.expectOnceReplaced )
         c.expectOnceReplaced();
      platform::FileDialogs::Install( nullptr );
      test::DriveFileDialog(
          [&]
          {
             c.save( dir.Path() );
             return QString();
          },
          { choose } );
      platform::FileDialogs::Install( &files );
      // Asked once more (the questions of the save itself come after, and the fixture fails any not expected).
      EXPECT_GE( prompter.Records().size(), asked + 2 );
      EXPECT_NE( Contents( file ), before );
      EXPECT_EQ( FolderNames( dir.Path() ), names );
      if ( c.bare != nullptr )
      {
         EXPECT_EQ( Contents( dir.Path() / c.bare ), notes );
      }
   }
}

} // namespace
