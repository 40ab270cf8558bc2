// Every writer can fill a file its caller opened (the temporary file of a save) through that descriptor alone: the
// bytes are those a write to a path gives, and whatever the name holds meanwhile is never written.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestDirs.h"
#include "classlib/ColorSpace.h"
#include "classlib/Image.h"
#include "formats/FITS.h"
#include "formats/JPEG.h"
#include "formats/RAW.h"
#include "formats/TIFF.h"

namespace
{

namespace fs = std::filesystem;

// Reads the whole file at a path as raw bytes; a path that cannot be opened gives an empty string.
std::string Contents( const std::string& path )
{
   std::ifstream in( path, std::ios::binary );
   return std::string( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
}

std::string ContentsOf( int fd )
{
   struct stat info = {};
   EXPECT_EQ( ::fstat( fd, &info ), 0 );
   // The buffer is sized from the descriptor's current length, so it holds exactly what the writer
   // left in the file.
   std::string bytes( size_t( info.st_size ), '\0' );
   // pread reads from offset 0 without moving the descriptor's file offset, wherever the writer
   // left that offset.
   EXPECT_EQ( ::pread( fd, bytes.data(), bytes.size(), 0 ), ssize_t( bytes.size() ) );
   return bytes;
}

} // namespace

TEST( WriteIntoOpenFileTest, WritersFillTheOpenFileOnlyAndWithTheBytesOfAWriteToAPath )
{
   qor::Image image;
   image.Allocate( 37, 11, 3, qor::ColorSpace::RGB );
   // Fills each channel with a repeating ramp in [0, 1]; for example, pixel 1 of channel 2 gets (7
   // + 26) % 101 / 100 = 0.33.
   for ( int32_t c = 0; c < 3; ++c )
      for ( int64_t i = 0; i < image.NumberOfPixels(); ++i )
         image.PixelData( c )[i] = float( ( i * 7 + c * 13 ) % 101 ) / 100.0f;
   JPEGOptions jpeg;
   // Each case pairs a writer that takes a path with its form that takes a descriptor; the path
   // form produces the expected bytes.
   struct Case
   {
      const char* name;
      std::function<void( const std::string& )> toPath;
      std::function<void( int, const std::string& )> into;
   } cases[] = {
       { "a.tif", [&]( const std::string& p ) { WriteTIFF( image, p, nullptr, nullptr, nullptr ); },
         [&]( int fd, const std::string& p ) { WriteTIFFInto( image, fd, p, nullptr, nullptr, nullptr ); } },
       { "a.jpg", [&]( const std::string& p ) { WriteJPEG( image, p, jpeg, nullptr, nullptr ); },
         [&]( int fd, const std::string& p ) { WriteJPEGInto( image, fd, p, jpeg, nullptr, nullptr ); } },
       { "a.fits", [&]( const std::string& p ) { WriteFITS( image, p, nullptr, nullptr, nullptr ); },
         [&]( int fd, const std::string& p ) { WriteFITSInto( image, fd, p, nullptr, nullptr, nullptr ); } },
       { "a.raw", [&]( const std::string& p ) { WriteRAW( image, p, nullptr, std::string() ); },
         [&]( int fd, const std::string& p ) { WriteRAWInto( image, fd, p, nullptr, -1, std::string(), 0 ); } },
   };
   for ( const Case& c : cases )
   {
      test::TempDir dir;
      const std::string expected = dir.File( c.name );
      c.toPath( expected );

      // The name of the open file comes to hold a link to a file elsewhere before the write.
      const std::string path = dir.File( std::string( "new-" ) + c.name );
      const std::string outside = dir.File( "outside" );
      std::ofstream( outside, std::ios::binary ) << "someone else's";
      // O_EXCL makes the open fail if the name already exists, so the descriptor refers to a file
      // freshly created here.
      const int fd = ::open( path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600 );
      ASSERT_GE( fd, 0 );
      // Once its name is removed, the file stays reachable only through fd.
      fs::remove( path );
      // A writer that reopened the file by name would follow this link and write into outside,
      // leaving fd's file empty.
      fs::create_symlink( outside, path );
      c.into( fd, path );
      EXPECT_EQ( Contents( outside ), "someone else's" ) << c.name;
      EXPECT_EQ( ContentsOf( fd ), Contents( expected ) ) << c.name;
      // F_GETFD gives -1 for a closed descriptor, so this checks that the writer left fd open for
      // the test to close.
      EXPECT_NE( ::fcntl( fd, F_GETFD ), -1 ) << c.name << ": the caller's descriptor was closed";
      ::close( fd );
   }
}
