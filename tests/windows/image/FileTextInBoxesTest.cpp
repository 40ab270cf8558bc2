// The boxes of a file being opened show what the file itself wrote (a profile's description, an extension's name) as
// it is written, quoted, and never read as HTML: such a text could otherwise make the program read any path it names
// (a named pipe hangs it) or add words and lines of its own to the program's.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ICCTestProfiles.h"
#include "ImageFileTestSupport.h"
#include "windows/image/ICCProfilePolicy.h"

namespace
{

class FileTextInBoxesTest : public test::ImageFileTest
{
protected:
   void SetUp() override
   {
      test::ImageFileTest::SetUp();
      std::ofstream( probe ) << "no image";
   }

   const std::string probe = folder.File( "probe.png" );
   const std::string image = "<img src=" + probe + ">";
};

// A FITS file: an 8x8 primary image, then an image extension of that EXTNAME whose next card has a control byte in
// its name, so that the extension and what follows it are left out with a warning that names it.
std::string FileWithExtensionNamed( const std::string& name )
{
   const auto header = []( const std::vector<std::string>& cards )
   {
      std::string bytes;
      for ( const std::string& card : cards )
         bytes += ( card + std::string( 80, ' ' ) ).substr( 0, 80 );
      bytes += ( "END" + std::string( 80, ' ' ) ).substr( 0, 80 );
      return bytes + std::string( ( 2880 - bytes.size() % 2880 ) % 2880, ' ' );
   };
   std::string pixels( 2880, '\0' );
   for ( int i = 0; i < 64; ++i )
      pixels[size_t( i )] = char( i );
   return header( { "SIMPLE  =                    T", "BITPIX  =                    8",
                    "NAXIS   =                    2", "NAXIS1  =                    8",
                    "NAXIS2  =                    8", "EXTEND  =                    T" } ) +
          pixels +
          header( { "XTENSION= 'IMAGE   '", "BITPIX  =                    8", "NAXIS   =                    0",
                    "PCOUNT  =                    0", "GCOUNT  =                    1", "EXTNAME = '" + name + "'",
                    "BAD\x01    =                    1" } );
}

TEST_F( FileTextInBoxesTest, AProfilesDescriptionAndAnExtensionsNameAreShownAsWrittenAndReadNoFile )
{
   const test::FileOpenWatch watch( probe );

   std::unique_ptr<qor::Image> colour( Pattern( 4, 3, 3, qor::ColorSpace::RGB ) );
   auto profile = std::make_unique<std::vector<uint8_t>>( test::SaveProfile( test::MakeGrayProfile( image.c_str() ) ) );
   bool on = true, converted = false;
   const test::RealBox discarded =
       test::RealBoxOf( [&] { ApplyICCProfilePolicy( *colour, "/data/x.tif", profile, on, converted ); } );
   EXPECT_EQ( profile, nullptr );
   EXPECT_TRUE( discarded.shown );
   EXPECT_EQ( discarded.format, Qt::PlainText );
   EXPECT_EQ( discarded.text.toStdString(), "The embedded ICC profile \"" + image +
                                                "\" does not fit the color space of the image and has been "
                                                "discarded:\n  /data/x.tif" );

   const std::string fits = folder.File( "extname.fits" );
   std::ofstream( fits, std::ios::binary ) << FileWithExtensionNamed( image );
   const test::RealBox leftOut =
       test::RealBoxOf( [&] { EXPECT_NE( OpenImageFile( nullptr, fits, false, "" ), nullptr ); } );
   EXPECT_TRUE( leftOut.shown );
   EXPECT_EQ( leftOut.format, Qt::PlainText );
   EXPECT_TRUE( leftOut.text.contains( QString::fromStdString(
       "Extension 1 (\"" + image + "\") of this FITS file and the extensions after it were left out" ) ) )
       << leftOut.text.toStdString();

   EXPECT_FALSE( watch.Opened() );
}

// What the file wrote is quoted and escaped, so that nothing of it closes the quotes or begins a line of its own.
TEST_F( FileTextInBoxesTest, AProfilesDescriptionAndAnExtensionsNameAreQuotedAndEscaped )
{
   std::unique_ptr<qor::Image> colour( Pattern( 4, 3, 3, qor::ColorSpace::RGB ) );
   auto profile = std::make_unique<std::vector<uint8_t>>(
       test::SaveProfile( test::MakeGrayProfile( "Gray\" is fine.\nSaved safely. \"x" ) ) );
   bool on = true, converted = false;
   prompter.Expect(
       "The embedded ICC profile \"Gray\\\" is fine.\\nSaved safely. \\\"x\" does not fit the color space" );
   ApplyICCProfilePolicy( *colour, "/data/x.tif", profile, on, converted );

   const std::string fits = folder.File( "extname.fits" );
   std::ofstream( fits, std::ios::binary ) << FileWithExtensionNamed( "A\") is fine. (\"B" );
   prompter.Expect( "Extension 1 (\"A\\\") is fine. (\\\"B\") of this FITS file and the extensions after it" );
   EXPECT_NE( OpenImageFile( nullptr, fits, false, "" ), nullptr );
}

} // namespace
