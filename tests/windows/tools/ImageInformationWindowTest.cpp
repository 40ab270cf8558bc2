// The Image Information window: the report of a known image line by line, the reports of a new image and of the
// other file formats, the rebuilds its notifications cause (with the caret kept in place), and the saved report.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QTextCursor>
#include <QTextEdit>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "ICCTestProfiles.h"
#include "TestDirs.h"
#include "platform/FileDialogs.h"
#include "platform/ScriptedPrompter.h"
#include "support/ApplicationNames.h"
#include "process/Invert.h"
#include "windows/frames/ViewsListFrame.h"
#include "windows/image/ImageWindowTestSupport.h"
#include "windows/tools/ImageInformationWindow.h"

namespace
{

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A file that cannot be opened leaves the stream without data,
// so the result is an empty string.
std::string Contents( const fs::path& path )
{
   std::ifstream in( path, std::ios::binary );
   return std::string( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
}

// Fixture for the Image Information window tests. It takes Make, RandomImage, the scripted file
// dialogs (files), the prompter and ForgetAll from test::ImageWindowProcessTest, and gives each
// test its own information window.
class ImageInformationWindowTest : public test::ImageWindowProcessTest
{
protected:
   // Splits on '\n', so each element is one report line. The TIFF check below relies on this: a
   // description holding '\r' comes out as two elements.
   QStringList Report() const { return window.Edit->toPlainText().split( '\n' ); }

   TImageInformationWindow window;
};

TEST_F( ImageInformationWindowTest, TheReportOfAKnownImage )
{
   // The expected total size of 153600 bytes is 120 × 80 pixels × 4 channels × 4 bytes per sample.
   TImageWindow* w = Make( RandomImage( 120, 80, 4, qor::ColorSpace::RGB ), "M31" ); // RGB and one alpha channel
   // Each field set from here on feeds one line of the expected report. For example,
   // metricResolution = true shows as "Centimeter", and unsignedSamples = false shows as "Signed
   // integers".
   w->filePath = "/data/sky/M31.fit";
   w->isCopy = true;
   w->fileFormat = FITSImageFileFormat;
   w->fitsOptions->bitsPerSample = 16;
   w->fitsOptions->unsignedSamples = false;
   w->fitsOptions->metricResolution = true;
   w->fitsOptions->resolution = 28.5f;
   w->fitsOptions->keywords.Add( new FITSHeaderKeyword( "OBJECT", "'M31'", "" ) );
   w->fitsOptions->keywords.Add( new FITSHeaderKeyword( "EXPTIME", "300", "seconds" ) );
   const std::string title = "Andromeda";
   // Sets one IPTC item, which the report counts as "Number of IPTC Photo Info data items: 1".
   w->iptcInfo->Set( qor::IPTCPhotoInfo::DescriptionByName( "ObjectName" ), title.data(), title.size() );
   w->resolution = 28.5f;
   w->metricResolution = true;
   auto profile = std::make_unique<std::vector<uint8_t>>( test::SaveProfile( test::MakeGrayProfile( "Wide Gamut" ) ) );
   // The size is read before the vector is moved into the window; the expected "ICC Profile
   // length" line is built from it.
   const uint32_t profileSize = uint32_t( profile->size() );
   w->SetICCProfile( std::move( profile ), false );
   w->colorManagementEnabled = false;

   // The mask is disabled after it is set, which gives "Mask is disabled and visible". The window
   // "Other" then uses w as its own mask, so w reports one masked object.
   TImageWindow* mask = Make( new qor::Image( 120, 80 ), "Stars" );
   w->SetMask( mask );
   w->DisableMask();
   TImageWindow* masked = Make( new qor::Image( 120, 80 ), "Other" );
   masked->SetMask( w );
   // Two runs of Invert give the modify counter of 2, the two processes in the container, the
   // applicable undo and the two "Invert" lines at the end.
   Invert().LaunchOn( *w->mainView );
   Invert().LaunchOn( *w->mainView );
   ASSERT_EQ( w->modificationCount, 2 );
   // The arguments map to L, T, W, H in the report. Only Core is stored, so only its line ends in
   // ", Stored".
   TImageWindow::Preview* core = w->CreatePreview( "Core", 10, 20, 30, 40 );
   core->Store();
   w->CreatePreview( "Halo", 0, 0, 16, 16 );

   // Selecting the view builds the report.
   window.SelectView( w->mainView );
   // The swap and temporary paths are taken from the window itself rather than written out
   // literally.
   const QStringList expected = {
       "Image identifier: M31",
       "File path: /data/sky/M31.fit",
       "The image is being edited as a copy of the original file.",
       "The image has been modified since opened/saved. Modify counter = 2",
       "",
       "File format: FITS",
       "",
       "FITS Specific Data",
       "   Bits per sample: 16",
       "   Sample format: Signed integers",
       "   Resolution unit: Centimeter",
       "   Resolution in pixels: 28.5",
       "",
       "FITS header keywords have been defined for this image.",
       "   Number of FITS header keywords: 2",
       "",
       "IPTC Photo Info data have been defined for this image.",
       "   Number of IPTC Photo Info data items: 1",
       "",
       "Dimensional Data",
       "   Width in pixels: 120",
       "   Height in pixels: 80",
       "   Number of channels: 3",
       "   Number of alpha channels: 1",
       "   Total pixel data size in bytes: 153600",
       "   Resolution unit: Centimeter",
       "   Resolution in pixels: 28.5",
       "",
       "Color Space",
       "   Current color space: RGB Color",
       "   The image uses the global RGB Working Space parameters.",
       "",
       "Color Management",
       "   Color Management is disabled for this image.",
       "   The image has an assigned ICC profile.",
       "   ICC Profile length in bytes: " + QString::number( profileSize ),
       "   ICC Profile description: Wide Gamut",
       "",
       "Masking",
       "   The image has an assigned mask.",
       "      Mask is disabled and visible.",
       "      Mask identifier:Stars",
       "   The image has active mask references.",
       "      Number of masked objects: 1",
       "",
       "Previews",
       "   There are 2 preview(s) defined for this image.",
       "      Core: L=10, T=20, W=30, H=40, Stored",
       "      Halo: L=0, T=0, W=16, H=16",
       "",
       "Processing",
       "   The process container for this image view includes 2 process(es).",
       "   An undo/redo operation is currently applicable.",
       "   Swap file path: " + QString::fromStdString( w->swapFilePath ),
       "   Temporary storage file path: " + QString::fromStdString( w->tempFilePath ),
       "   Processing sequence (use ProcessingHistory for details):",
       "      Invert",
       "      Invert",
   };
   // Compares the whole report line by line, including the blank lines that separate blocks.
   EXPECT_EQ( Report(), expected );
   EXPECT_EQ( window.ViewsList->ViewsList_ComboBox->currentText(), "M31" );
}

// A 10x10 image with no file. The report is expected to show a grayscale image, no profile, mask
// or previews, and an empty process container.
TEST_F( ImageInformationWindowTest, ANewImageAndTheBlocksOfTheOtherFormats )
{
   TImageWindow* w = Make( new qor::Image( 10, 10 ), "Fresh" );
   w->undoEnabled = false;
   window.SelectView( w->mainView );
   const QStringList fresh = Report();
   // Starts after the identifier line. An unknown format prints no specific block, so two blank
   // lines follow the format line before Dimensional Data.
   EXPECT_EQ( fresh.mid( 1, 7 ),
              ( QStringList{ "The image has been newly created and has not been saved.",
                             "The image has not been modified since opened/saved. Modify counter = 0", "",
                             "File format: <*Unknown*>", "", "", "Dimensional Data" } ) );
   EXPECT_TRUE( fresh.contains( "   Current color space: Grayscale" ) );
   EXPECT_TRUE( fresh.contains( "   The image has no assigned ICC profile." ) );
   EXPECT_TRUE( fresh.contains( "   The image has no assigned mask." ) );
   EXPECT_TRUE( fresh.contains( "   There are no previews defined for this image." ) );
   // With undo disabled, the warning is the very last line, right after the empty container line.
   EXPECT_EQ( fresh.mid( fresh.size() - 2 ),
              ( QStringList{ "   The process container for this image view is empty.",
                             "   *** WARNING *** Undo has been disabled for this image." } ) );

   // These fields are changed directly, so the report is rebuilt by hand with BuildReport. A FITS
   // keyword is added even though the format is TIFF.
   w->filePath = "/data/a.tif";
   w->fileFormat = TIFFImageFileFormat;
   w->tiffOptions->compression = TIFFOptions::LZWCompression;
   w->tiffOptions->description = "Line one\rLine two";
   w->fitsOptions->keywords.Add( new FITSHeaderKeyword( "OBSERVER", "'Me'", "" ) );
   window.BuildReport();
   QStringList tiff = Report();
   const qsizetype at = tiff.indexOf( "TIFF Specific Data" );
   ASSERT_GE( at, 0 );
   // The 11 lines after the header show the TIFF defaults: 8 bits, chunky, inch, 72. LZW prints as
   // code 5, and the description's '\r' splits it into two lines.
   EXPECT_EQ(
       tiff.mid( at + 1, 11 ),
       ( QStringList{ "   Bits per sample: 8", "   Sample format: Unsigned integers", "   Compression code: 5",
                      "   File organization: Chunky", "   Resolution unit: Inch", "   X-axis resolution in pixels: 72",
                      "   Y-axis resolution in pixels: 72", "   Image description: Line one", "Line two",
                      "   Software description: ", "   Copyright notice: " } ) );
   // The block fills at+1 through at+11 and at+12 is blank, so the FITS keyword notice comes next
   // even for a TIFF file.
   EXPECT_EQ( tiff[at + 13], "FITS header keywords have been defined for this image." );

   // Reverse byte order is reported as "Big endian", and the 2880-byte data offset is reported as
   // the header size.
   w->fileFormat = RAWImageFileFormat;
   w->rawOptions->reverseByteOrder = true;
   w->rawOptions->dataOffset = 2880;
   w->rawOptions->keepHeader = true;
   window.BuildReport();
   EXPECT_TRUE( Report().contains( "   Byte order: Big endian" ) );
   EXPECT_TRUE( Report().contains( "   Header size in bytes: 2880" ) );
   EXPECT_TRUE( Report().contains( "   RAW header data will be preserved if the file is saved as RAW." ) );

   // Quality is expected as unknown, while the JFIF marker adds a minor version line of 2.
   w->fileFormat = JPEGImageFileFormat;
   w->jpegOptions->hasJFIFMarker = true;
   window.BuildReport();
   const QStringList jpeg = Report();
   EXPECT_TRUE( jpeg.contains( "   JPEG quality: <*Unknown*>" ) );
   EXPECT_TRUE( jpeg.contains( "      JFIF minor version number: 2" ) );

   // A preview is not listed: choosing one leaves no view and an empty report.
   window.SelectView( w->CreatePreview( "", 0, 0, 8, 8 ) );
   EXPECT_EQ( window.CurrentView(), nullptr );
   EXPECT_TRUE( window.Edit->toPlainText().isEmpty() );
}

// Every change below reaches the report through the window's notifications, with no call to
// BuildReport.
TEST_F( ImageInformationWindowTest, NotificationsRebuildTheReportAndTheCaretKeepsItsPlace )
{
   TImageWindow* w = Make( new qor::Image( 10, 10 ), "M31" );
   TImageWindow* other = Make( new qor::Image( 10, 10 ), "M33" );
   window.SelectView( w->mainView );
   // The caret goes to the middle of the first report, so the test can see where it lands after a
   // rebuild.
   const int oldLength = int( window.Edit->toPlainText().size() );
   const int middle = oldLength / 2;
   QTextCursor caret = window.Edit->textCursor();
   caret.setPosition( middle );
   window.Edit->setTextCursor( caret );

   w->mainView->SetIdentifier( "Andromeda" );
   EXPECT_EQ( Report().first(), "Image identifier: Andromeda" );
   EXPECT_GE( window.ViewsList->ViewsList_ComboBox->findText( "Andromeda" ), 0 );
   const int newLength = int( window.Edit->toPlainText().size() );
   // "M31" has 3 characters and "Andromeda" has 9, so the text grows by 6. This means the
   // identifier appears once in the report.
   EXPECT_EQ( newLength, oldLength + 6 );
   // The caret keeps its fraction of the text. For example, with a length of 600 the caret starts
   // at 300, and after the rename to 606 characters it is expected at 303.
   EXPECT_EQ( window.Edit->textCursor().position(),
              qRound( double( float( middle ) / float( oldLength ) ) * newLength ) );

   w->CreatePreview( "P1", 0, 0, 8, 8 );
   EXPECT_TRUE( Report().contains( "      P1: L=0, T=0, W=8, H=8" ) );
   w->SetMask( other );
   EXPECT_TRUE( Report().contains( "      Mask identifier:M33" ) );
   // Renaming the mask's window, not w, must also rebuild w's report.
   other->mainView->SetIdentifier( "Triangulum" );
   EXPECT_TRUE( Report().contains( "      Mask identifier:Triangulum" ) ) << "the mask's rename is reported";
   w->DeletePreview( w->previews[0] );
   EXPECT_TRUE( Report().contains( "   There are no previews defined for this image." ) );

   // Deleting the window clears the selection and empties the report.
   delete w;
   EXPECT_EQ( window.CurrentView(), nullptr );
   EXPECT_TRUE( window.Edit->toPlainText().isEmpty() );
}

TEST_F( ImageInformationWindowTest, TheReportIsSavedAsPlainOrRichTextByItsExtension )
{
   test::TempDir dir;
   TImageWindow* w = Make( new qor::Image( 10, 10 ), "M31" );
   // The file path drives the proposed name: the folder of the file plus the file stem followed by
   // "_information".
   w->filePath = ( dir.Path() / "M31.fit" ).string();
   window.SelectView( w->mainView );
   using Kind = platform::FileDialogs::Kind;

   files.Expect( Kind::SaveFile,
                 [&]( const platform::FileDialogs::Request& r )
                 {
                    EXPECT_EQ( r.caption, "Save Image Information" );
                    EXPECT_EQ( r.directory, QString::fromStdString( dir.File( "M31_information" ) ) );
                    // The user picks "info" with no extension; the Plain Text filter chosen is
                    // expected to add ".txt".
                    return platform::FileDialogs::Choice{ { QString::fromStdString( dir.File( "info" ) ) },
                                                          "Plain Text (*.txt)" };
                 } );
   window.Save_ButtonClick();
   QFile text( QString::fromStdString( dir.File( "info.txt" ) ) );
   ASSERT_TRUE( text.open( QIODevice::ReadOnly ) );
   const QByteArray bytes = text.readAll();
   // The plain text file is written with CRLF line ends.
   EXPECT_TRUE( bytes.startsWith( "Image identifier: M31\r\nFile path: " ) );

   // An uppercase ".RTF" still selects rich text, so the extension is matched regardless of case.
   files.Expect( Kind::SaveFile, { QString::fromStdString( dir.File( "INFO.RTF" ) ) } );
   window.Save_ButtonClick();
   QFile rich( QString::fromStdString( dir.File( "INFO.RTF" ) ) );
   ASSERT_TRUE( rich.open( QIODevice::ReadOnly ) );
   const QByteArray rtf = rich.readAll();
   EXPECT_TRUE( rtf.startsWith( "{\\rtf1" ) );
   EXPECT_TRUE( rtf.contains( "Image identifier: M31" ) );

   // One prompt is scripted for a save into folders that do not exist.
   prompter.Expect( "" );
   files.Expect( Kind::SaveFile, { QString::fromStdString( dir.File( "missing/folder/info.txt" ) ) } );
   window.Save_ButtonClick();
}

// A save that fails is told in the application's warning box, captioned with the application's title: the file the
// user chose and the system's reason, never the temporary file the save writes first; nothing is left behind. The
// read-only folder is tried by an ordinary user (another one, in a child, when the tests run as root).
TEST_F( ImageInformationWindowTest, ASaveThatFailsIsToldWithTheFileChosenAndWhy )
{
   test::TempDir dir;
   // The temporary folder is opened to 0755 so that another user, used in the read-only case, can
   // reach the folder inside it.
   ASSERT_EQ( ::chmod( dir.Path().c_str(), 0755 ), 0 );
   const fs::path readOnly = dir.Path() / "ro";
   fs::create_directory( readOnly );
   ASSERT_EQ( ::chmod( readOnly.c_str(), 0555 ), 0 );
   TImageWindow* w = Make( new qor::Image( 10, 10 ), "M31" );
   window.SelectView( w->mainView );
   // The box shown by a save to the path, as "icon [caption] text".
   const auto boxOfSave = [&]( const fs::path& path, rlim_t limit ) -> std::string
   {
      files.Expect( platform::FileDialogs::Kind::SaveFile, { QString::fromStdString( path.string() ) } );
      {
         // The size limit exists only inside this block. It covers the save and is lifted before
         // the prompts are read.
         std::optional<test::FileSizeLimit> limited;
         if ( limit > 0 )
            limited.emplace( limit );
         window.Save_ButtonClick();
      }
      std::string told;
      // All recorded prompts are joined, so any extra box shows up in the string and fails the
      // comparison.
      for ( const platform::PromptRecord& r : prompter.Records() )
         told += ( platform::IconText( r.icon ) + " [" + r.caption + "] " + r.text ).toStdString();
      ForgetAll();
      return told;
   };
   // The limit defaults to 0, meaning no size limit, and ordinaryUser defaults to false.
   const struct
   {
      const char* what;
      fs::path path;
      int error;
      rlim_t limit = 0;
      bool ordinaryUser = false;
   } cases[] = {
       { "past the file-size limit", dir.Path() / "M31_information.rtf", EFBIG, 512 },
       { "in a read-only folder", readOnly / "kept.rtf", EACCES, 0, true },
       { "a name too long", dir.Path() / ( std::string( 300, 'n' ) + ".rtf" ), ENAMETOOLONG },
   };
   for ( const auto& c : cases )
   {
      SCOPED_TRACE( c.what );
      const std::string told = c.ordinaryUser ? test::AsOrdinaryUser( [&] { return boxOfSave( c.path, c.limit ); } )
                                              : boxOfSave( c.path, c.limit );
      // Every case expects one box whose caption is the application title and whose text is
      // "Cannot create file", the chosen path and strerror of the expected errno.
      EXPECT_EQ( told, "Warning [" + ApplicationTitle().toStdString() + "] Cannot create file " + c.path.string() +
                           ": " + std::strerror( c.error ) );
   }
   // Neither the read-only folder nor the temporary folder may keep any file, temporary or final,
   // from the failed saves.
   EXPECT_TRUE( fs::is_empty( readOnly ) );
   EXPECT_EQ( std::distance( fs::directory_iterator( dir.Path() ), {} ), 1 ) << "nothing but the read-only folder";
}

// In a shared sticky folder the report follows a link only where nobody else could have put it at its name: another
// user's link, leading nowhere yet or to a file of the user's, is refused as every save refuses it, and nothing is
// created or changed where it leads; the user's own link there is followed.
TEST_F( ImageInformationWindowTest, TheSavedReportFollowsOnlyTheUsersOwnLink )
{
   // Handing the link to another owner with lchown needs root.
   if ( ::geteuid() != 0 )
      GTEST_SKIP() << "a link of another user's is made with root's rights";
   test::TempDir dir;
   const fs::path shared = dir.Path() / "shared", victim = dir.Path() / "victim";
   fs::create_directory( shared );
   fs::create_directory( victim );
   // Mode 01777 makes the folder writable by everyone with the sticky bit set, the kind of shared
   // folder the refusal is about.
   ASSERT_EQ( ::chmod( shared.c_str(), 01777 ), 0 );
   const fs::path mine = victim / "mine.txt";
   std::ofstream( mine ) << "precious";
   TImageWindow* w = Make( new qor::Image( 10, 10 ), "M31" );
   // With the image in the shared folder, the proposed report name is exactly the link's path.
   w->filePath = ( shared / "M31.fits" ).string();
   window.SelectView( w->mainView );
   const fs::path link = shared / "M31_information.rtf";
   using Kind = platform::FileDialogs::Kind;
   // Return on the name proposed.
   const auto saveProposed = [&]
   {
      files.Expect( Kind::SaveFile,
                    []( const platform::FileDialogs::Request& r ) {
                       return platform::FileDialogs::Choice{ { r.directory }, QString() };
                    } );
      window.Save_ButtonClick();
   };

   const struct
   {
      const char* what;
      fs::path to;
   } theirs[] = { { "leading nowhere yet", victim / "planted.txt" }, { "leading to the user's file", mine } };
   for ( const auto& c : theirs )
   {
      SCOPED_TRACE( c.what );
      // Removing the link from the previous case; fs::remove removes the link itself, not its
      // target.
      fs::remove( link );
      fs::create_symlink( c.to, link );
      // lchown changes the owner of the link, not of its target, so the link belongs to someone
      // other than the running user.
      ASSERT_EQ( ::lchown( link.c_str(), 65534, 65534 ), 0 );
      prompter.Expect( "A save does not follow a symbolic link that someone else could have put at its name: the "
                       "link " +
                       QString::fromStdString( link.string() ) + " (user nobody's)" );
      saveProposed();
      // After the refusal the link is still there, no planted file exists, the user's file is
      // unchanged and no temporary file is left in the shared folder.
      EXPECT_TRUE( fs::is_symlink( link ) );
      EXPECT_FALSE( fs::exists( victim / "planted.txt" ) );
      EXPECT_EQ( Contents( mine ), "precious" );
      EXPECT_EQ( std::distance( fs::directory_iterator( shared ), {} ), 1 ) << "nothing left beside the link";
   }

   // The link now belongs to root, the running user, so it counts as the user's own link.
   ASSERT_EQ( ::lchown( link.c_str(), 0, 0 ), 0 );
   saveProposed();
   EXPECT_TRUE( fs::is_symlink( link ) );
   // The save went through the link: the user's file now holds the rich text report.
   EXPECT_TRUE( Contents( mine ).starts_with( "{\\rtf1" ) );
   EXPECT_NE( Contents( mine ).find( "Image identifier: M31" ), std::string::npos );
}

} // namespace
