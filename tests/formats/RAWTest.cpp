// Headerless raw files: every sample format and organisation, the worked-out dimensions and header, and the
// descriptions a file cannot satisfy.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "TestDirs.h"
#include "classlib/ColorSpace.h"
#include "classlib/File.h"
#include "formats/RAW.h"

namespace
{

using test::TempDir;
using Bytes = std::vector<uint8_t>;

// Writes the bytes as the whole file, replacing what was there; the temporary stream is flushed
// and closed at the end of the statement.
void Save( const std::string& path, const Bytes& bytes )
{
   std::ofstream( path, std::ios::binary ).write( reinterpret_cast<const char*>( bytes.data() ), std::streamsize( bytes.size() ) );
}

Bytes Load( const std::string& path )
{
   std::ifstream in( path, std::ios::binary );
   return Bytes( std::istreambuf_iterator<char>( in ), {} );
}

// Copies the values in the machine's own byte order, so the result can be written as a file or
// compared with what WriteRAW left on disk.
template <typename T> Bytes BytesOf( std::initializer_list<T> values )
{
   Bytes b( values.size() * sizeof( T ) );
   std::memcpy( b.data(), std::data( values ), b.size() );
   return b;
}

// Width and height of 0 are left for ReadRAW to work out from the file size. Three or more
// channels get colour space 1, fewer get 0.
RAWOptions Description( int32_t bits, bool isFloat, int32_t channels = 1, int32_t width = 0, int32_t height = 0 )
{
   RAWOptions o;
   o.bitsPerSample = bits;
   o.floatingPoint = isFloat;
   o.channels = channels;
   o.width = width;
   o.height = height;
   o.colorSpace = channels >= 3 ? 1 : 0;
   return o;
}

// The image starts as a 2 x 2 image, so IsEmpty shows that a refused read clears it rather than
// leaving the former pixels in place.
template <typename E> void ExpectRead( const std::string& path, const RAWOptions& o, const char* what )
{
   qor::Image image( 2, 2 );
   EXPECT_THROW( ReadRAW( image, path, &o ), E ) << what;
   EXPECT_TRUE( image.IsEmpty() ) << what;
}

} // namespace

TEST( RAWTest, EveryFormatAndOrganisationRoundTrips )
{
   TempDir dir;
   const std::string path = dir.File( "a.raw" );
   // There are four channels in RGB, so the fourth is an alpha channel. Every sample is k / 255,
   // which 8 and 16 bits hold exactly; in 16 bits it is k * 257 / 65535.
   qor::Image image( 7, 5, 4, qor::ColorSpace::RGB );
   for ( int32_t c = 0; c < 4; ++c )
      for ( int64_t i = 0; i < image.NumberOfPixels(); ++i )
         image.PixelData( c )[i] = float( ( i * 3 + c * 50 ) % 256 ) / 255.0f;
   // The cases cover every accepted depth, both integer signednesses and floats, and mix chunky
   // with planar and native with reversed byte order.
   struct Case
   {
      int32_t bits;
      bool isFloat, isUnsigned, planar, reversed;
   } cases[] = { { 8, false, true, true, false },   { 8, false, false, false, true },  { 16, false, true, false, true },
                 { 16, false, false, true, false }, { 32, false, false, true, true },  { 32, false, true, false, false },
                 { 32, true, true, true, false },   { 32, true, true, false, true },   { 64, true, true, false, false },
                 { 64, true, true, true, true } };
   for ( const Case& c : cases )
   {
      SCOPED_TRACE( std::to_string( c.bits ) + ( c.isFloat ? " float" : c.isUnsigned ? " unsigned" : " signed" ) +
                    ( c.planar ? " planar" : " chunky" ) + ( c.reversed ? " big-endian" : "" ) );
      RAWOptions o = Description( c.bits, c.isFloat, 4, 7, 5 );
      o.unsignedSamples = c.isUnsigned;
      o.planar = c.planar;
      o.reverseByteOrder = c.reversed;
      // The first 5000 bytes are a header, and no source is given to copy it from.
      o.dataOffset = 5000;
      WriteRAW( image, path, &o, std::string() );
      // The file is the header plus width x height x channels samples. For 16 bits that is 5000 +
      // 7 * 5 * 4 * 2 = 5280 bytes.
      EXPECT_EQ( std::filesystem::file_size( path ), 5000u + 7 * 5 * 4 * uint64_t( c.bits / 8 ) );
      qor::Image back;
      ReadRAW( back, path, &o );
      ASSERT_EQ( back.NumberOfChannels(), 4 );
      EXPECT_EQ( back.GetColorSpace(), qor::ColorSpace::RGB );
      EXPECT_EQ( back.NumberOfAlphaChannels(), 1 );
      for ( int32_t ch = 0; ch < 4; ++ch )
         for ( int64_t i = 0; i < image.NumberOfPixels(); ++i )
         {
            // 32-bit integers do not hold every float fraction exactly, so they are checked to
            // within rounding; every other format must come back bit for bit.
            if ( c.bits == 32 && !c.isFloat )
            {
               ASSERT_NEAR( back.PixelData( ch )[i], image.PixelData( ch )[i], 1e-7 );
            }
            else
            {
               ASSERT_EQ( back.PixelData( ch )[i], image.PixelData( ch )[i] ) << ch << " " << i;
            }
         }
   }
}

TEST( RAWTest, StoredSamplesAreConvertedAsTheirFormatSays )
{
   TempDir dir;
   const std::string path = dir.File( "s.raw" );
   qor::Image image;

   // Signed 16 bits: -32768 is 0, 0 is 32768/65535, 32767 is 1; written back the same way.
   Save( path, BytesOf<int16_t>( { -32768, 0, 32767 } ) );
   // One row of three signed 16-bit pixels. Reading adds 32768 and divides by 65535, and writing
   // undoes both steps.
   RAWOptions o = Description( 16, false, 1, 3, 1 );
   o.unsignedSamples = false;
   ReadRAW( image, path, &o );
   EXPECT_EQ( image.Pixel( 0, 0 ), 0.0f );
   EXPECT_EQ( image.Pixel( 1, 0 ), 32768.0f / 65535.0f );
   EXPECT_EQ( image.Pixel( 2, 0 ), 1.0f );
   WriteRAW( image, path, &o, std::string() );
   EXPECT_EQ( Load( path ), BytesOf<int16_t>( { -32768, 0, 32767 } ) );

   // Big-endian 0x12 0x34 is 0x1234; 8-bit data are never reversed.
   Save( path, { 0x12, 0x34 } );
   // With reversed byte order the first byte is the high one.
   o = Description( 16, false, 1, 1, 1 );
   o.reverseByteOrder = true;
   ReadRAW( image, path, &o );
   EXPECT_EQ( image.Pixel( 0, 0 ), float( 0x1234 ) / 65535.0f );
   // The same two bytes read as two 8-bit pixels. The first is 0x12 whatever reverseByteOrder
   // says.
   o.bitsPerSample = 8;
   o.width = 2;
   ReadRAW( image, path, &o );
   EXPECT_EQ( image.Pixel( 0, 0 ), float( 0x12 ) / 255.0f );

   // Floats within [0, 1] are kept; a channel from 10 to 65535 is mapped onto [0, 1].
   Save( path, BytesOf<double>( { 0.25, 1.0, 10.0, 65535.0 } ) );
   // Two planar channels of a 2 x 1 image. Channel 0 is {0.25, 1.0}, already in [0, 1]. Channel 1
   // is {10, 65535} and is mapped as (v - 10) / 65525, which gives 0 and 1.
   o = Description( 64, true, 2, 2, 1 );
   o.planar = true;
   ReadRAW( image, path, &o );
   EXPECT_EQ( image.NumberOfAlphaChannels(), 1 ); // two channels: grey and alpha
   EXPECT_EQ( image.Pixel( 0, 0, 0 ), 0.25f );
   EXPECT_EQ( image.Pixel( 0, 0, 1 ), 0.0f );
   EXPECT_EQ( image.Pixel( 1, 0, 1 ), 1.0f );
}

// 64-bit floats beyond the range of float (or below its smallest values) are mapped from their own range in double
// precision before they are narrowed: they keep their order instead of all becoming infinite (white) or zero.
TEST( RAWTest, SixtyFourBitFloatsOutsideTheRangeOfFloatKeepTheirSpread )
{
   TempDir dir;
   const std::string path = dir.File( "d.raw" );
   const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
   struct Case
   {
      const char* what;
      std::vector<double> values;
      std::vector<float> expected;
   };
   // Each range is measured from the finite values only. For "huge", (v - 1e39) / 3e39 gives 0,
   // 1/3, 2/3 and 1. With NaN and infinity, the range is 1e39 to 3e39, NaN becomes 0 and +inf is
   // clamped to 1. With -inf, 2e39 falls at (2e39 - 1e39) / 2e39 = 0.5.
   const Case cases[] = {
       { "huge", { 1e39, 2e39, 3e39, 4e39 }, { 0.0f, 1.0f / 3, 2.0f / 3, 1.0f } },
       { "tiny", { -4e-300, 0.0, 4e-300, 8e-300 }, { 0.0f, 1.0f / 3, 2.0f / 3, 1.0f } },
       { "the whole range of double", { -1e308, 0.0, 1e308, 1e308 }, { 0.0f, 0.5f, 1.0f, 1.0f } },
       { "NaN and the infinities", { 1e39, nan, inf, 3e39 }, { 0.0f, 0.0f, 1.0f, 1.0f } },
       { "minus infinity", { 1e39, -inf, 2e39, 3e39 }, { 0.0f, 0.0f, 0.5f, 1.0f } },
   };
   // The planar and chunky layouts are read by different paths, so both are checked with the same
   // values.
   for ( bool planar : { true, false } )
      for ( const Case& c : cases )
      {
         SCOPED_TRACE( std::string( c.what ) + ( planar ? ", planar" : ", chunky" ) );
         // The second channel holds the values in reverse, the first the values in [0, 1], which stay as they are.
         const std::vector<double> first = { 0.0, 0.125, 0.25, 0.375 };
         // The values are stored reversed, so sample i is checked against expected[3 - i].
         const std::vector<double> second( c.values.rbegin(), c.values.rend() );
         std::vector<double> stored;
         // Planar stores all of channel 0 and then all of channel 1. Chunky interleaves the two
         // channels pixel by pixel.
         if ( planar )
         {
            stored = first;
            stored.insert( stored.end(), second.begin(), second.end() );
         }
         else
            for ( size_t i = 0; i < 4; ++i )
               stored.insert( stored.end(), { first[i], second[i] } );
         // Each double takes 8 bytes, stored in the machine's byte order, which is the order the
         // reader takes when reverseByteOrder is false.
         Bytes bytes( stored.size() * 8 );
         std::memcpy( bytes.data(), stored.data(), bytes.size() );
         Save( path, bytes );
         RAWOptions o = Description( 64, true, 2, 2, 2 );
         o.planar = planar;
         qor::Image image;
         ReadRAW( image, path, &o );
         for ( int i = 0; i < 4; ++i )
         {
            // Channel 0 holds 0, 0.125, 0.25 and 0.375, which lie in [0, 1] and are exact in
            // float, so they must come back unchanged whatever the other channel holds.
            EXPECT_EQ( image.PixelData( 0 )[i], 0.125f * float( i ) );
            EXPECT_NEAR( image.PixelData( 1 )[i], c.expected[size_t( 3 - i )], 1e-6 ) << i;
         }
      }
}

TEST( RAWTest, MissingDimensionsAndSurplusBytesAreWorkedOut )
{
   TempDir dir;
   const std::string path = dir.File( "d.raw" );
   qor::Image image;
   struct Case
   {
      uint64_t size;
      RAWOptions o;
      int32_t width, height;
      uint8_t first; // the byte read as the first sample
   } cases[] = {
      { 1000000, Description( 8, false ), 1000, 1000, 0 },
      { 1000054, Description( 8, false, 1, 1000, 1000 ), 1000, 1000, 54 },
      { 614400, Description( 16, false, 1, 640, 0 ), 640, 480, 0 },
      { 30, Description( 8, false, 1, 0, 4 ), 7, 4, 2 },
   };
   for ( const Case& c : cases )
   {
      Bytes data( c.size );
      for ( size_t i = 0; i < data.size(); ++i )
         data[i] = uint8_t( i );
      Save( path, data );
      ReadRAW( image, path, &c.o );
      EXPECT_EQ( image.Width(), c.width ) << c.size;
      EXPECT_EQ( image.Height(), c.height ) << c.size;
      // Only 8-bit files are checked for the first sample, since a 16-bit sample joins two bytes.
      if ( c.o.bitsPerSample == 8 )
      {
         EXPECT_EQ( image.Pixel( 0, 0 ), float( c.first ) / 255.0f ) << c.size;
      }
   }
}

TEST( RAWTest, DescriptionsTheFileCannotSatisfyAreRefusedBeforeAnyAllocation )
{
   TempDir dir;
   const std::string path = dir.File( "bad.raw" );
   Save( path, Bytes() );
   ExpectRead<RAWEmptyFile>( path, Description( 8, false ), "empty" );
   // The remaining descriptions are all tried against the same 100-byte file.
   Save( path, Bytes( 100, 1 ) );
   RAWOptions o = Description( 8, false );
   o.dataOffset = 100;
   // An offset equal to the file size leaves no byte of data.
   ExpectRead<RAWInvalidDataOffset>( path, o, "header as large as the file" );
   ExpectRead<RAWInvalidBitsPerSample>( path, Description( 12, false ), "12 bits" );
   ExpectRead<RAWInvalidBitsPerSample>( path, Description( 64, false ), "64-bit integers" );
   ExpectRead<RAWInvalidBitsPerSample>( path, Description( 16, true ), "16-bit floats" );
   // One pixel of 26 channels at 4 bytes each takes 104 bytes, more than the 100 the file holds.
   ExpectRead<RAWBadDescription>( path, Description( 32, false, 26 ), "not one whole pixel" );
   ExpectRead<RAWBadDescription>( path, Description( 8, false, 0 ), "no channel" );
   ExpectRead<RAWBadDescription>( path, Description( 8, false, 1, -5, 2 ), "negative width" );
   // 11 x 10 pixels need 110 bytes; only 100 are there.
   ExpectRead<RAWInvalidDimensions>( path, Description( 8, false, 1, 11, 10 ), "one row too many" );
   // A width of 101 is refused even though the height is left to be worked out, since not one row
   // fits in 100 pixels.
   ExpectRead<RAWInvalidDimensions>( path, Description( 8, false, 1, 101, 0 ), "a width beyond every pixel" );
   // Sides whose product overflows 32 bits must not pass the size check.
   ExpectRead<RAWInvalidDimensions>( path, Description( 32, true, 1, 32000, 32000 ), "enormous" );
   // A missing file raises the general file exception rather than a RAW one.
   ExpectRead<qor::File::Exception>( dir.File( "missing.raw" ), Description( 8, false ), "missing" );
}

TEST( RAWTest, TheHeaderIsCopiedFromTheSourceOnlyWhenKept )
{
   TempDir dir;
   const std::string former = dir.File( "former.raw" ), path = dir.File( "new.raw" );
   // The header bytes are i * 7 + 3, so a copied header cannot be mistaken for zeros.
   Bytes header( 5000 );
   for ( size_t i = 0; i < header.size(); ++i )
      header[i] = uint8_t( i * 7 + 3 );
   Bytes file = header;
   file.resize( header.size() + 4, 0 );
   Save( former, file );
   qor::Image image( 2, 2 );
   // Channel 0 is filled with 1.0, so every data byte written is 255.
   image.Fill( 0, 1.0f );
   RAWOptions o = Description( 8, false, 1, 2, 2 );
   o.dataOffset = 5000;
   Bytes kept = header;
   kept.resize( 5004, 255 );
   // This is what is written when no header is copied: 5000 zero bytes followed by the four data
   // bytes.
   Bytes zeros( 5004, 0 );
   std::fill( zeros.begin() + 5000, zeros.end(), 255 );

   o.keepHeader = true;
   WriteRAW( image, path, &o, former );
   EXPECT_EQ( Load( path ), kept );

   // The output itself, under its own name or another, keeps its header: it is not read after it was emptied.
   const std::string link = dir.File( "link.raw" );
   std::filesystem::create_symlink( path, link );
   // The output is given as its own source, both by its name and through the link. It is also
   // written through the link with its real name as the source. Each time it must keep the header
   // it already held.
   for ( const std::string& source : { path, link } )
   {
      WriteRAW( image, path, &o, source );
      EXPECT_EQ( Load( path ), kept ) << source;
      WriteRAW( image, link, &o, path );
      EXPECT_EQ( Load( path ), kept ) << source;
   }
   // Rewritten in place over a longer file, it ends where the new data end.
   Bytes longer = kept;
   longer.resize( 9000, 1 );
   Save( path, longer );
   WriteRAW( image, path, &o, path );
   EXPECT_EQ( Load( path ), kept );

   // keepHeader with no source name writes zeros. Without keepHeader, the former file's header is
   // ignored.
   WriteRAW( image, path, &o, std::string() );
   EXPECT_EQ( Load( path ), zeros );
   o.keepHeader = false;
   WriteRAW( image, path, &o, former );
   EXPECT_EQ( Load( path ), zeros );

   // A source shorter than the header is refused, naming it, before the output is touched.
   o.keepHeader = true;
   // Both sources hold 5004 bytes, which is fewer than a 6000-byte header.
   o.dataOffset = 6000;
   for ( const std::string& source : { former, path } )
   {
      const Bytes before = Load( path );
      try
      {
         WriteRAW( image, path, &o, source );
         ADD_FAILURE() << source << ": no exception";
      }
      catch ( const RAWHeaderBeyondSource& x )
      {
         EXPECT_EQ( x.Message(), "RAW Support:\nThe RAW header to keep (6000 bytes) is longer than the file it is "
                                 "copied from (" + std::to_string( Load( source ).size() ) + " bytes):\n" + source );
      }
      EXPECT_EQ( Load( path ), before ) << source;
   }

   // Into an open file, the header is read from the source's descriptor, whatever its name holds by now; a source
   // named but not open is refused rather than kept as zeros, saying why it is not.
   o.dataOffset = 5000;
   // The source is opened before its name is replaced by a file of 6000 bytes of 9. A header taken
   // from the descriptor therefore still matches the former bytes.
   const int source = ::open( former.c_str(), O_RDONLY | O_CLOEXEC );
   ASSERT_GE( source, 0 );
   Save( former + ".other", Bytes( 6000, 9 ) );
   std::filesystem::rename( former + ".other", former );
   std::filesystem::remove( path );
   // The output is created anew and exclusively, so WriteRAWInto starts from an empty file.
   const int into = ::open( path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600 );
   ASSERT_GE( into, 0 );
   WriteRAWInto( image, into, path, &o, source, former, 0 );
   EXPECT_EQ( Load( path ), kept );
   // An errno value is reported as the system's text for it, and -1 as a name that holds no plain
   // file. In each case the source descriptor is -1.
   for ( const auto& [error, cause] :
         { std::pair{ EACCES, "Permission denied" }, std::pair{ ENOENT, "No such file or directory" },
           std::pair{ -1, "something that is no plain file is at its name" } } )
      try
      {
         WriteRAWInto( image, into, path, &o, -1, former, error );
         ADD_FAILURE() << cause << ": no exception";
      }
      catch ( const RAWHeaderSourceUnreadable& x )
      {
         EXPECT_EQ( x.Message(), std::string( "RAW Support:\nThe RAW header to keep cannot be read from the file it "
                                              "is copied from (" ) +
                                     cause + "):\n" + former );
      }
   ::close( into );
   ::close( source );
}
