// What the user sees when a FITS file is refused as it is opened: one box, whose text says what went wrong, names
// the file once and gives the cause when it is known, so that among several files opened at once the one that
// failed can be told.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <filesystem>
#include <fstream>
#include <string>

#include "ImageFileTestSupport.h"
#include "windows/image/ImageFileFormat.h"

namespace
{

class FITSRefusalBoxTest : public test::ImageFileTest
{
protected:
   // Expects the one box of a refusal: the whole text, with the file's name once.
   void ExpectBox( const std::string& text )
   {
      prompter.Expect( QRegularExpression( "^" + QRegularExpression::escape( QString::fromStdString( text ) ) + "$" ) );
   }
};

TEST_F( FITSRefusalBoxTest, ARefusedFileIsNamedOnceWithItsCause )
{
   const std::string text = folder.File( "log.fits" );
   std::ofstream( text ) << "Observing log, night 1: clear.\n";
   const std::string cut = folder.File( "cut.fits" );
   WriteFloatFITS( *std::unique_ptr<qor::Image>( Pattern( 64, 64 ) ), cut );
   std::filesystem::resize_file( cut, 2 * 2880 );

   ExpectBox( "FITS Support:\nUnable to open FITS file:\n" + text + "\nNot a FITS file" );
   EXPECT_EQ( OpenImageFile( nullptr, text, false, "" ), nullptr );
   ExpectBox( "FITS Support:\nError reading FITS file:\n" + cut + "\nThe file ends before the data its header declares" );
   EXPECT_EQ( OpenImageFile( nullptr, cut, false, "" ), nullptr );
   EXPECT_TRUE( MainViewList.empty() );
}

} // namespace
