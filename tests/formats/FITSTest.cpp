// FITS reading and writing: every sample format, header keywords, extensions, hostile files, progress and abort.

#include <gtest/gtest.h>

#include <fitsio.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestDirs.h"
#include "classlib/ImageTestSupport.h"
#include "classlib/Parallel.h"
#include "formats/FITS.h"
#include "formats/FITSGuard.h"

namespace
{

// ---------------------------------------------------------------------------------------------------------------
// Files made byte by byte

std::string Card( const std::string& text )
{
   std::string c = text;
   c.resize( 80, ' ' );
   return c;
}

// A FITS file: the cards (END added unless told otherwise), padded to 2880 bytes, then the data padded likewise.
std::string FitsBytes( const std::vector<std::string>& cards, const std::string& data, bool end = true,
                       bool padData = true )
{
   std::string bytes;
   for ( const std::string& c : cards )
      bytes += Card( c );
   if ( end )
      bytes += Card( "END" );
   bytes.resize( ( bytes.size() + 2879 ) / 2880 * 2880, ' ' );
   std::string d = data;
   if ( padData )
      d.resize( ( d.size() + 2879 ) / 2880 * 2880, '\0' );
   return bytes + d;
}

std::string Key( const std::string& name, const std::string& value )
{
   std::string n = name;
   n.resize( 8, ' ' );
   std::string v = value;
   if ( v.size() < 20 && v.front() != '\'' )
      v = std::string( 20 - v.size(), ' ' ) + v;
   return n + "= " + v;
}

// The cards of an image extension holding a profile of 300 bytes, as the reader looks for it.
std::vector<std::string> ProfileCards()
{
   return { Key( "XTENSION", "'IMAGE   '" ), Key( "BITPIX", "8" ), Key( "NAXIS", "1" ),
            Key( "NAXIS1", "300" ),          Key( "PCOUNT", "0" ), Key( "GCOUNT", "1" ),
            Key( "EXTNAME", "'ICCProfile'" ) };
}

// That extension, with other cards.
std::string ProfileExtension( const std::vector<std::string>& cards = ProfileCards() )
{
   std::string icc( 300, '\5' );
   icc.replace( 0, 4, std::string( "\0\0\1\x2C", 4 ) );
   return FitsBytes( cards, icc );
}

// The warning of a tile-compressed image left out where a profile or IPTC information was looked for, without the
// file's name.
std::string TileCompressedLeftOut( const std::string& extension )
{
   return extension + " of this FITS file was left out (it is a tile-compressed image, which is not read); a colour "
                      "profile or IPTC information stored there is not read";
}

// The warning of an extension left out with all that follow it, without the file's name.
std::string LeftOut( const std::string& extension, const std::string& why )
{
   return extension + " of this FITS file and the extensions after it were left out (" + why +
          "); a colour profile or IPTC information stored there is not read";
}

std::vector<std::string> ImageCards( int bitpix, std::vector<int64_t> axes )
{
   std::vector<std::string> cards = { Key( "SIMPLE", "T" ), Key( "BITPIX", std::to_string( bitpix ) ),
                                      Key( "NAXIS", std::to_string( axes.size() ) ) };
   for ( size_t i = 0; i < axes.size(); ++i )
      cards.push_back( Key( "NAXIS" + std::to_string( i + 1 ), std::to_string( axes[i] ) ) );
   return cards;
}

template <typename T> std::string BigEndian( const std::vector<T>& values )
{
   std::string out;
   for ( T v : values )
   {
      unsigned char b[sizeof( T )];
      std::memcpy( b, &v, sizeof( T ) );
      for ( size_t i = sizeof( T ); i-- > 0; )
         out += char( b[i] );
   }
   return out;
}

// Floating-point samples as BITPIX -32 or -64 stores them.
std::string FloatData( int bitpix, const std::vector<double>& values )
{
   return bitpix == -64 ? BigEndian( values ) : BigEndian( std::vector<float>( values.begin(), values.end() ) );
}

void WriteBytes( const std::string& path, const std::string& bytes )
{
   std::ofstream( path, std::ios::binary ) << bytes;
}

std::string ReadBytes( const std::string& path )
{
   std::ifstream in( path, std::ios::binary );
   return std::string( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
}

// The stored values of the primary HDU as CFITSIO delivers them (BSCALE and BZERO applied).
template <typename T> std::vector<T> StoredValues( const std::string& path, int datatype )
{
   fitsfile* f = nullptr;
   int status = 0;
   fits_open_diskfile( &f, path.c_str(), READONLY, &status );
   int naxis = 0;
   long axes[3] = { 1, 1, 1 };
   fits_get_img_dim( f, &naxis, &status );
   fits_get_img_size( f, 3, axes, &status );
   std::vector<T> values( size_t( axes[0] * axes[1] * axes[2] ) );
   fits_read_img( f, datatype, 1, LONGLONG( values.size() ), nullptr, values.data(), nullptr, &status );
   fits_close_file( f, &status );
   EXPECT_EQ( status, 0 ) << path;
   return values;
}

// fitsverify finds neither errors nor warnings. Without the tool the test is reported as skipped (its other checks
// still run), so a missing check never passes for a made one.
void ExpectVerified( const std::string& path )
{
   if ( std::system( "command -v fitsverify >/dev/null 2>&1" ) != 0 )
      GTEST_SKIP() << "fitsverify is not installed: " << path << " was not verified";
   std::string command = "fitsverify -q '" + path + "' 2>&1";
   FILE* pipe = ::popen( command.c_str(), "r" );
   ASSERT_NE( pipe, nullptr );
   std::string output;
   char buffer[512];
   while ( std::fgets( buffer, sizeof( buffer ), pipe ) != nullptr )
      output += buffer;
   int rc = ::pclose( pipe );
   EXPECT_EQ( rc, 0 ) << output;
   EXPECT_NE( output.find( "verification OK" ), std::string::npos ) << output;
}

// A figure of the process's /proc/self/status or /proc/self/io ("VmHWM:", "rchar:"), in bytes; -1 when absent.
int64_t ProcessFigure( const char* file, const std::string& field )
{
   std::ifstream in( file );
   for ( std::string line; std::getline( in, line ); )
      if ( line.compare( 0, field.size(), field ) == 0 )
      {
         const int64_t value = std::strtoll( line.c_str() + field.size(), nullptr, 10 );
         return line.find( "kB" ) != std::string::npos ? value << 10 : value;
      }
   return -1;
}

// The peak resident memory of the process.
int64_t PeakMemory()
{
   return ProcessFigure( "/proc/self/status", "VmHWM:" );
}

// Lowers the peak to what the process holds now; false where the system does not let it.
bool ResetPeakMemory()
{
   {
      std::ofstream out( "/proc/self/clear_refs" );
      out << "5" << std::flush;
      if ( !out )
         return false;
   }
   return PeakMemory() <= ProcessFigure( "/proc/self/status", "VmRSS:" ) + ( int64_t( 16 ) << 20 );
}

// The bytes the process has read from files (and pipes) since it started.
int64_t BytesRead()
{
   return ProcessFigure( "/proc/self/io", "rchar:" );
}

// ---------------------------------------------------------------------------------------------------------------

struct Monitor
{
   std::vector<std::string> texts;
   int64_t progress = 0;
   int abortAt = 0; // abort at this progress event (from 1); 0: never

   static int32_t Callback( void* data, int32_t event, qor::StatusCallback& status )
   {
      auto* m = static_cast<Monitor*>( data );
      if ( event == qor::StatusCallback::Started )
         m->texts.push_back( status.Text() );
      if ( event == qor::StatusCallback::Progress || event == qor::StatusCallback::Done )
         return ++m->progress == m->abortAt ? 1 : 0;
      return 0;
   }
};

class FITSTest : public ::testing::Test
{
protected:
   test::TempDir dir;

   std::string Path( const std::string& name ) const { return dir.File( name ); }

   // Reads the file into a fresh image; the options, profile, IPTC information and warnings go to the fixture's.
   qor::Image Read( const std::string& path )
   {
      qor::Image image;
      warnings.clear();
      ReadFITS( image, path, options, profile, &iptc, &warnings );
      return image;
   }

   // The message of what reading the path throws ("" when it reads).
   std::string ReadFailure( const std::string& path )
   {
      try
      {
         Read( path );
      }
      catch ( const FITSException& x )
      {
         return x.Message();
      }
      return std::string();
   }

   // What reading the file of these bytes gives, plain and gzipped: "profile" (the image and a profile) or "image"
   // (the image without one), each warning on a line of its own after it; or the message of the refusal. The file's
   // name is left out of the texts.
   std::pair<std::string, std::string> Outcomes( const std::string& name, const std::string& bytes )
   {
      WriteBytes( Path( name ), bytes );
      EXPECT_EQ( std::system( ( "gzip -n -c '" + Path( name ) + "' > '" + Path( name ) + ".gz'" ).c_str() ), 0 );
      std::vector<std::string> results;
      for ( const std::string& path : { Path( name ), Path( name ) + ".gz" } )
      {
         profile.reset();
         warnings.clear();
         std::string result = ReadFailure( path );
         if ( result.empty() )
         {
            result = profile ? "profile" : "image";
            for ( const std::string& w : warnings )
               result += "\n" + w;
         }
         for ( size_t at; ( at = result.find( ":\n" + path ) ) != std::string::npos; )
            result.erase( at, path.size() + 2 );
         results.push_back( result );
      }
      return { results[0], results[1] };
   }

   // The same, when the plain and the gzipped file read alike.
   std::string Outcome( const std::string& name, const std::string& bytes )
   {
      const auto [plain, gzipped] = Outcomes( name, bytes );
      EXPECT_EQ( plain, gzipped );
      return plain;
   }

   FITSOptions options;
   std::unique_ptr<std::vector<uint8_t>> profile;
   qor::IPTCPhotoInfo iptc;
   std::vector<std::string> warnings;
};

FITSOptions Format( int32_t bits, bool isUnsigned, bool isFloat )
{
   FITSOptions o;
   o.bitsPerSample = bits;
   o.unsignedSamples = isUnsigned;
   o.floatingPoint = isFloat;
   return o;
}

const float NaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Sample formats

struct FormatCase
{
   const char* name;
   int32_t bits;
   bool isUnsigned;
   bool isFloat;
   int bitpix;         // BITPIX in the file
   long double range;  // of the stored values
   long double offset; // stored value of 0
};

void PrintTo( const FormatCase& c, std::ostream* os )
{
   *os << c.name;
}

class FITSFormatTest : public FITSTest, public ::testing::WithParamInterface<FormatCase>
{
};

TEST_P( FITSFormatTest, WritesRoundedValuesAndReadsThemBack )
{
   const FormatCase& fc = GetParam();
   // Ties (0.5), a quarter that truncation would get wrong, thirds, out-of-range and NaN samples.
   const std::vector<float> samples = { 0.0f,  1.0f, 0.5f, 0.25f,      1.0f / 3, 0.75f,
                                        -0.2f, 1.5f, NaN,  2.0f / 255, 1e-9f,    0.999f };
   qor::Image image( 4, 3 );
   std::copy( samples.begin(), samples.end(), image[0] );
   FITSOptions written = Format( fc.bits, fc.isUnsigned, fc.isFloat );
   const std::string path = Path( std::string( fc.name ) + ".fits" );
   WriteFITS( image, path, &written, nullptr, nullptr );
   ExpectVerified( path );

   // The header says what the options asked for.
   fitsfile* f = nullptr;
   int status = 0, bitpix = 0;
   fits_open_diskfile( &f, path.c_str(), READONLY, &status );
   fits_get_img_equivtype( f, &bitpix, &status );
   fits_close_file( f, &status );
   EXPECT_EQ( bitpix, fc.bitpix );

   // Stored values: clamped (NaN to 0), scaled, rounded to nearest with ties to even, offset.
   if ( fc.isFloat )
   {
      std::vector<double> stored = StoredValues<double>( path, TDOUBLE );
      for ( size_t i = 0; i < samples.size(); ++i )
      {
         float s = std::isnan( samples[i] ) ? 0.0f : std::clamp( samples[i], 0.0f, 1.0f );
         EXPECT_EQ( stored[i], double( s ) ) << i;
      }
   }
   else
   {
      std::vector<long long> stored = StoredValues<long long>( path, TLONGLONG );
      for ( size_t i = 0; i < samples.size(); ++i )
      {
         long double s = std::isnan( samples[i] ) ? 0 : std::clamp( samples[i], 0.0f, 1.0f );
         long double expected = std::nearbyint( s * fc.range ) + fc.offset;
         EXPECT_EQ( (long double)stored[i], expected ) << i;
      }
      // Known answers: 1 is the largest value of the format, 0.5 a tie that goes to the even neighbour.
      long double top = fc.range + fc.offset;
      EXPECT_EQ( (long double)stored[1], top );
      if ( fc.bits == 8 )
      {
         EXPECT_EQ( stored[2], 128 );
         EXPECT_EQ( stored[3], 64 ); // 63.75, not truncated to 63
      }
      if ( fc.bits == 64 )
      {
         EXPECT_EQ( stored[1], std::numeric_limits<long long>::max() ); // never wrapped to the smallest
      }
   }

   // Reading gives the samples back within half a step, and the options the format.
   qor::Image back = Read( path );
   ASSERT_EQ( back.Width(), 4 );
   ASSERT_EQ( back.Height(), 3 );
   EXPECT_EQ( back.NumberOfChannels(), 1 );
   double tolerance = fc.isFloat ? 0 : double( 0.5L / fc.range ) + 1e-7;
   for ( size_t i = 0; i < samples.size(); ++i )
   {
      float s = std::isnan( samples[i] ) ? 0.0f : std::clamp( samples[i], 0.0f, 1.0f );
      EXPECT_NEAR( back[0][i], s, tolerance ) << i;
      EXPECT_GE( back[0][i], 0.0f );
      EXPECT_LE( back[0][i], 1.0f );
   }
   EXPECT_EQ( options.bitsPerSample, fc.bits );
   EXPECT_EQ( options.unsignedSamples, fc.isUnsigned && !fc.isFloat );
   EXPECT_EQ( options.floatingPoint, fc.isFloat );
}

INSTANTIATE_TEST_SUITE_P( EveryFormat, FITSFormatTest,
                          ::testing::Values( FormatCase{ "UInt8", 8, true, false, BYTE_IMG, 255, 0 },
                                             FormatCase{ "UInt16", 16, true, false, USHORT_IMG, 65535, 0 },
                                             FormatCase{ "Int16", 16, false, false, SHORT_IMG, 65535, -32768 },
                                             FormatCase{ "UInt32", 32, true, false, ULONG_IMG, 4294967295.0L, 0 },
                                             FormatCase{ "Int32", 32, false, false, LONG_IMG, 4294967295.0L,
                                                         -2147483648.0L },
                                             FormatCase{ "Int64", 64, false, false, LONGLONG_IMG,
                                                         18446744073709551615.0L, -9223372036854775808.0L },
                                             FormatCase{ "Float32", 32, false, true, FLOAT_IMG, 1, 0 },
                                             FormatCase{ "Float64", 64, false, true, DOUBLE_IMG, 1, 0 } ),
                          []( const ::testing::TestParamInfo<FormatCase>& info )
                          { return std::string( info.param.name ); } );

TEST_F( FITSTest, WithoutOptionsTheWriterStoresUnsigned16BitsAndNoKeywords )
{
   qor::Image image( 2, 1 );
   image[0][0] = 0.5f;
   image[0][1] = 1.0f;
   WriteFITS( image, Path( "plain.fits" ), nullptr, nullptr, nullptr );
   EXPECT_EQ( StoredValues<long>( Path( "plain.fits" ), TLONG ), ( std::vector<long>{ 32768, 65535 } ) );
   Read( Path( "plain.fits" ) );
   EXPECT_EQ( options.bitsPerSample, 16 );
   EXPECT_TRUE( options.unsignedSamples );
   for ( const FITSHeaderKeyword* k : options.keywords )
      EXPECT_NE( k->name, "LUMFORGE" );
   ExpectVerified( Path( "plain.fits" ) );
}

// Integer files read and written again in their own format keep every stored value.
TEST_F( FITSTest, IntegerFilesReadAndWrittenAgainAreIdenticalSampleForSample )
{
   struct Case
   {
      int bitpix;
      std::vector<std::string> extra;
   } cases[] = { { 16, {} }, { 16, { Key( "BZERO", "32768" ) } }, { 8, {} } };
   for ( const Case& c : cases )
   {
      SCOPED_TRACE( c.bitpix );
      std::string data;
      int64_t w = 256, h = c.bitpix == 8 ? 1 : 256;
      if ( c.bitpix == 16 )
      {
         std::vector<int16_t> all;
         for ( int32_t v = -32768; v <= 32767; ++v )
            all.push_back( int16_t( v ) );
         data = BigEndian( all );
      }
      else
         for ( int v = 0; v < 256; ++v )
            data += char( v );
      std::vector<std::string> cards = ImageCards( c.bitpix, { w, h } );
      cards.insert( cards.end(), c.extra.begin(), c.extra.end() );
      WriteBytes( Path( "in.fits" ), FitsBytes( cards, data ) );

      qor::Image image = Read( Path( "in.fits" ) );
      WriteFITS( image, Path( "out.fits" ), &options, nullptr, nullptr );
      EXPECT_EQ( StoredValues<long>( Path( "out.fits" ), TLONG ), StoredValues<long>( Path( "in.fits" ), TLONG ) );
      ExpectVerified( Path( "out.fits" ) );
   }
}

// Signed bytes, 64-bit unsigned data and negative scales are mapped from the range of their stored type.
TEST_F( FITSTest, ScaledIntegerTypesMapTheirWholeRangeOntoZeroToOne )
{
   struct Case
   {
      const char* what;
      std::vector<std::string> cards;
      std::string data;
      std::vector<float> expected;
      int32_t bits;
      bool isUnsigned;
   } cases[] = {
       { "signed bytes",
         { Key( "BZERO", "-128" ) },
         std::string( "\x00\x80\xff", 3 ),
         { 0, 128.0f / 255, 1 },
         8,
         true },
       { "unsigned 64-bit",
         { Key( "BZERO", "9223372036854775808" ) },
         BigEndian(
             std::vector<int64_t>{ std::numeric_limits<int64_t>::min(), 0, std::numeric_limits<int64_t>::max() } ),
         { 0, 0.5f, 1 },
         64,
         false },
       { "negative scale",
         { Key( "BSCALE", "-1" ) },
         BigEndian( std::vector<int16_t>{ -32768, 0, 32767 } ),
         { 1, 32767.0f / 65535, 0 },
         32, // -1 * int16 needs 32 bits
         false },
       { "scale of two with offset",
         { Key( "BSCALE", "2" ), Key( "BZERO", "1000" ) },
         BigEndian( std::vector<int16_t>{ -32768, 0, 32767 } ),
         { 0, 32768.0f / 65535, 1 },
         32,
         false },
   };
   for ( const Case& c : cases )
   {
      SCOPED_TRACE( c.what );
      int bitpix = c.bits == 8 ? 8 : c.bits == 64 ? 64 : 16;
      std::vector<std::string> cards = ImageCards( bitpix, { 3, 1 } );
      cards.insert( cards.end(), c.cards.begin(), c.cards.end() );
      WriteBytes( Path( "scaled.fits" ), FitsBytes( cards, c.data ) );
      qor::Image image = Read( Path( "scaled.fits" ) );
      ASSERT_EQ( image.NumberOfPixels(), 3 );
      for ( int i = 0; i < 3; ++i )
         EXPECT_NEAR( image[0][i], c.expected[i], 1e-7 ) << i;
      EXPECT_EQ( options.bitsPerSample, c.bits );
      EXPECT_EQ( options.unsignedSamples, c.isUnsigned );
   }
}

// ---------------------------------------------------------------------------------------------------------------
// Floating-point data and channels

TEST_F( FITSTest, FloatDataInsideZeroToOneAreTakenAsTheyAre )
{
   std::vector<float> values = { 0.0f, 0.123456789f, 0.5f, 1.0f, NaN, 0.75f };
   std::vector<std::string> cards = ImageCards( -32, { 3, 2 } );
   WriteBytes( Path( "f.fits" ), FitsBytes( cards, BigEndian( values ) ) );
   qor::Image image = Read( Path( "f.fits" ) );
   for ( int i = 0; i < 6; ++i )
      EXPECT_EQ( image[0][i], i == 4 ? 0.0f : values[size_t( i )] ) << i;
   EXPECT_TRUE( options.floatingPoint );
   EXPECT_EQ( options.bitsPerSample, 32 );
}

// The colour channels share one range (their balance is kept); an alpha channel has its own.
TEST_F( FITSTest, FloatColourChannelsShareOneRangeAndAlphaChannelsHaveTheirOwn )
{
   // Red in [0, 1], green up to 2.5, blue down to -0.5, alpha up to 4; one infinite sample is passed over.
   std::vector<double> planes = { 0.0,  1.0, //
                                  0.5,  2.5, //
                                  -0.5, 1.0, //
                                  0.0,  4.0 };
   planes[1] = std::numeric_limits<double>::infinity(); // red's second sample
   std::vector<std::string> cards = ImageCards( -64, { 2, 1, 4 } );
   WriteBytes( Path( "rgba.fits" ), FitsBytes( cards, BigEndian( planes ) ) );
   qor::Image image = Read( Path( "rgba.fits" ) );
   ASSERT_TRUE( image.IsColor() );
   ASSERT_EQ( image.NumberOfAlphaChannels(), 1 );
   // Nominal range [-0.5, 2.5]: (x + 0.5) / 3.
   EXPECT_FLOAT_EQ( image[0][0], 0.5f / 3 );
   EXPECT_EQ( image[0][1], 1.0f );
   EXPECT_FLOAT_EQ( image[1][0], 1.0f / 3 );
   EXPECT_FLOAT_EQ( image[1][1], 1.0f );
   EXPECT_FLOAT_EQ( image[2][0], 0.0f );
   EXPECT_FLOAT_EQ( image[2][1], 0.5f );
   // Alpha range [0, 4].
   EXPECT_FLOAT_EQ( image[3][0], 0.0f );
   EXPECT_FLOAT_EQ( image[3][1], 1.0f );
   EXPECT_EQ( options.bitsPerSample, 64 );
   EXPECT_TRUE( options.floatingPoint );
}

// NaN and the infinities end in [0, 1] like every other sample: NaN at 0, an infinity at the end of the range it
// points to, in both float widths, inside [0, 1] or with a range the finite samples widen, and with a reversing scale.
TEST_F( FITSTest, NonFiniteFloatSamplesEndInZeroToOne )
{
   const double inf = std::numeric_limits<double>::infinity();
   struct Case
   {
      const char* name;
      int bitpix;
      const char* bscale; // nullptr: none
      double first;       // the one finite sample
      float expected[4];  // of first, NaN, +inf, -inf
   } cases[] = { { "float", -32, nullptr, 0.5, { 0.5f, 0, 1, 0 } },
                 { "double", -64, nullptr, 0.5, { 0.5f, 0, 1, 0 } },
                 { "widened", -32, nullptr, 2.0, { 1, 0, 1, 0 } },
                 { "reversed", -32, "-1.0", -0.5, { 0.5f, 0, 0, 1 } } };
   // A short row, and a long one with the three inside what the range search takes several samples at a time.
   for ( const Case& c : cases )
      for ( int32_t width : { 4, 40 } )
      {
         SCOPED_TRACE( std::string( c.name ) + ", " + std::to_string( width ) + " samples" );
         const int32_t at = width == 4 ? 1 : 17;
         std::vector<double> values( size_t( width ), c.first );
         values[size_t( at )] = std::numeric_limits<double>::quiet_NaN();
         values[size_t( at + 1 )] = inf;
         values[size_t( at + 2 )] = -inf;
         std::vector<std::string> cards = ImageCards( c.bitpix, { width, 1 } );
         if ( c.bscale != nullptr )
            cards.push_back( Key( "BSCALE", c.bscale ) );
         WriteBytes( Path( "nf.fits" ), FitsBytes( cards, FloatData( c.bitpix, values ) ) );
         qor::Image image = Read( Path( "nf.fits" ) );
         for ( int32_t i = 0; i < width; ++i )
            EXPECT_EQ( image[0][i], c.expected[i < at || i > at + 2 ? 0 : i - at + 1] ) << i;
      }
}

// A physical range wider than the largest double, from the samples themselves or from BSCALE and BZERO, is mapped
// like any other: its ends to 0 and 1, the middle to 0.5.
TEST_F( FITSTest, FloatRangesBeyondTheLargestDoubleAreNormalised )
{
   struct Case
   {
      const char* name;
      int bitpix;
      const char* bscale; // nullptr: none
      const char* bzero;
      double values[3];
      float expected[3];
   } cases[] = { { "samples", -64, nullptr, nullptr, { -1e308, 0, 1e308 }, { 0, 0.5f, 1 } },
                 { "scale", -64, "10.0", nullptr, { 0, 1e308, 5e307 }, { 0, 1, 0.5f } },
                 { "reversing scale", -64, "-10.0", nullptr, { 0, 1e308, 5e307 }, { 1, 0, 0.5f } },
                 { "scale and offset", -32, "1.0E300", "1.0E308", { -2e8, 0, 2e8 }, { 0, 0.5f, 1 } } };
   for ( const Case& c : cases )
   {
      SCOPED_TRACE( c.name );
      std::vector<std::string> cards = ImageCards( c.bitpix, { 3, 1 } );
      for ( const auto& [name, value] : { std::pair( "BSCALE", c.bscale ), std::pair( "BZERO", c.bzero ) } )
         if ( value != nullptr )
            cards.push_back( Key( name, value ) );
      WriteBytes( Path( "wide.fits" ),
                  FitsBytes( cards, FloatData( c.bitpix, { std::begin( c.values ), std::end( c.values ) } ) ) );
      qor::Image image = Read( Path( "wide.fits" ) );
      for ( int i = 0; i < 3; ++i )
         EXPECT_NEAR( image[0][i], c.expected[i], 1e-6 ) << i;
   }
}

TEST_F( FITSTest, PlanesAndColourSpaceKeywordDecideTheChannels )
{
   struct Case
   {
      int64_t planes; // 0: a two-axis image
      const char* colorspc;
      bool color;
      int32_t alpha;
   } cases[] = { { 0, nullptr, false, 0 }, { 2, nullptr, false, 1 },  { 3, nullptr, true, 0 },
                 { 4, nullptr, true, 1 },  { 3, "'Gray'", false, 2 }, { 3, "'Grayscale'", false, 2 },
                 { 2, "'RGB'", false, 1 }, { 0, "'RGB'", false, 0 },  { 1, nullptr, false, 0 } };
   for ( const Case& c : cases )
   {
      SCOPED_TRACE( std::to_string( c.planes ) + ( c.colorspc ? c.colorspc : "" ) );
      std::vector<int64_t> axes = { 2, 2 };
      if ( c.planes > 0 )
         axes.push_back( c.planes );
      std::vector<std::string> cards = ImageCards( 8, axes );
      if ( c.colorspc )
         cards.push_back( Key( "COLORSPC", c.colorspc ) );
      WriteBytes( Path( "ch.fits" ),
                  FitsBytes( cards, std::string( size_t( 4 * std::max<int64_t>( 1, c.planes ) ), '\x10' ) ) );
      qor::Image image = Read( Path( "ch.fits" ) );
      EXPECT_EQ( image.IsColor(), c.color );
      EXPECT_EQ( image.NumberOfAlphaChannels(), c.alpha );
      EXPECT_EQ( image.NumberOfChannels(), std::max<int64_t>( 1, c.planes ) );
   }
}

TEST_F( FITSTest, ColourImagesWithAlphaRoundTrip )
{
   qor::Image image = test::RandomImage( 5, 4, 4, qor::ColorSpace::RGB, 7 );
   FITSOptions o = Format( 32, false, true );
   WriteFITS( image, Path( "rgba.fits" ), &o, nullptr, nullptr );
   qor::Image back = Read( Path( "rgba.fits" ) );
   EXPECT_TRUE( test::SamePixels( back, image ) );
   EXPECT_TRUE( back.IsColor() );
   EXPECT_EQ( back.NumberOfAlphaChannels(), 1 );
   ExpectVerified( Path( "rgba.fits" ) );

   // Other colour spaces keep their three colour planes (not read back as grey with two alpha channels).
   image.SetColorSpaceCode( qor::ColorSpace::HSV );
   WriteFITS( image, Path( "hsv.fits" ), &o, nullptr, nullptr );
   back = Read( Path( "hsv.fits" ) );
   EXPECT_TRUE( back.IsColor() );
   EXPECT_EQ( back.NumberOfNominalChannels(), 3 );
   EXPECT_EQ( back.NumberOfAlphaChannels(), 1 );
}

// An image read after another of its size takes the planes that one leaves (they are kept for the next image of
// that size): what it shows is its own file's samples, none of the planes' previous ones, whether they were read
// as they are or mapped.
TEST_F( FITSTest, AnImageReadIntoReusedPlanesShowsOnlyItsOwnSamples )
{
   const int32_t w = 640, h = 480;
   for ( float high : { 1.0f, 3.0f } )
   {
      SCOPED_TRACE( high );
      qor::Image sources[2] = { test::RandomImage( w, h, 3, qor::ColorSpace::RGB, 21, 0, high ),
                                test::RandomImage( w, h, 3, qor::ColorSpace::RGB, 22, 0, high ) };
      for ( int i = 0; i < 2; ++i )
      {
         std::vector<float> values;
         for ( int c = 0; c < 3; ++c )
            values.insert( values.end(), sources[i][c], sources[i][c] + sources[i].NumberOfPixels() );
         WriteBytes( Path( std::to_string( i ) + ".fits" ),
                     FitsBytes( ImageCards( -32, { w, h, 3 } ), BigEndian( values ) ) );
      }
      // The third read takes the planes of the first.
      qor::Image image;
      for ( int i : { 0, 1, 1 } )
         ReadFITS( image, Path( std::to_string( i ) + ".fits" ), options, profile, &iptc );
      // Samples in [0, 1] stay as they are; the others are divided by the largest.
      float largest = 1;
      for ( int c = 0; c < 3; ++c )
         largest = std::max( largest, *std::max_element( sources[1][c], sources[1][c] + image.NumberOfPixels() ) );
      for ( int c = 0; c < 3; ++c )
         for ( int64_t k = 0; k < image.NumberOfPixels(); ++k )
            ASSERT_NEAR( image[c][k], sources[1][c][k] / largest, 1e-6 ) << c << " " << k;
   }
}

TEST_F( FITSTest, ReadingGivesTheSameBitsOnOneThreadAndOnAll )
{
   // Float data that need mapping, and 16-bit data.
   qor::Image source = test::RandomImage( 700, 1600, 3, qor::ColorSpace::RGB, 3, -0.5f, 3.0f );
   std::vector<float> values( source[0], source[0] + source.NumberOfPixels() );
   for ( int c = 1; c < 3; ++c )
      values.insert( values.end(), source[c], source[c] + source.NumberOfPixels() );
   WriteBytes( Path( "big.fits" ), FitsBytes( ImageCards( -32, { 700, 1600, 3 } ), BigEndian( values ) ) );
   FITSOptions o16 = Format( 16, false, false );
   WriteFITS( source, Path( "big16.fits" ), &o16, nullptr, nullptr );
   for ( const char* name : { "big.fits", "big16.fits" } )
   {
      qor::Image one, all;
      {
         qor::ThreadCountScope scope( 1 );
         one = Read( Path( name ) );
      }
      {
         qor::ThreadCountScope scope( 0 );
         all = Read( Path( name ) );
      }
      EXPECT_TRUE( test::SamePixels( one, all ) ) << name;
   }
}

// Floating-point samples of a plain disk file are read past CFITSIO; a gzip-compressed copy, which CFITSIO unpacks
// itself, takes CFITSIO's own reads. Both give the same bits, options and keywords, whatever the samples hold.
TEST_F( FITSTest, FloatFilesReadStraightFromDiskMatchTheValuesCFITSIOReads )
{
   // RGB and alpha, wider than [0, 1], with NaN and both infinities in colour and alpha planes.
   const int32_t w = 301, h = 457;
   qor::Image source = test::RandomImage( w, h, 4, qor::ColorSpace::RGB, 17, -0.75f, 2.5f );
   const float inf = std::numeric_limits<float>::infinity();
   const float special[] = { NaN, inf, -inf, -0.0f, 7.0f, -3.0f };
   for ( int c : { 0, 2, 3 } )
      for ( size_t i = 0; i < std::size( special ); ++i )
         source[c][i * 997 + size_t( c )] = special[i];
   std::vector<double> values;
   for ( int c = 0; c < 4; ++c )
      values.insert( values.end(), source[c], source[c] + source.NumberOfPixels() );
   const std::vector<float> floats( values.begin(), values.end() );
   struct Case
   {
      const char* name;
      int bitpix;
      std::vector<std::string> more;
   } cases[] = { { "float", -32, {} },
                 { "double", -64, {} },
                 { "float scaled", -32, { Key( "BSCALE", "-2.5" ), Key( "BZERO", "0.25" ) } },
                 { "grey float", -32, { Key( "COLORSPC", "'GRAY'" ) } } };
   for ( const Case& c : cases )
   {
      SCOPED_TRACE( c.name );
      std::vector<std::string> cards = ImageCards( c.bitpix, { w, h, 4 } );
      cards.insert( cards.end(), c.more.begin(), c.more.end() );
      const std::string data = c.bitpix == -32 ? BigEndian( floats ) : BigEndian( values );
      const std::string bytes = FitsBytes( cards, data );
      WriteBytes( Path( "raw.fits" ), bytes );
      qor::Image direct = Read( Path( "raw.fits" ) );

      // CFITSIO's physical values mapped as the reader promises: the finite values' range widened to take in [0, 1],
      // one for the colour planes and one for each alpha plane; NaN at 0, each infinity at its end.
      const std::vector<double> physical = StoredValues<double>( Path( "raw.fits" ), TDOUBLE );
      const int64_t plane = source.NumberOfPixels();
      auto range = [&]( int first, int last )
      {
         double lo = 0, hi = 1;
         for ( int64_t i = first * plane; i < last * plane; ++i )
            if ( std::isfinite( physical[size_t( i )] ) )
            {
               lo = std::min( lo, physical[size_t( i )] );
               hi = std::max( hi, physical[size_t( i )] );
            }
         return std::pair( lo, hi );
      };
      const int nominal = direct.NumberOfNominalChannels();
      for ( int ch = 0; ch < 4; ++ch )
      {
         const auto [lo, hi] = ch < nominal ? range( 0, nominal ) : range( ch, ch + 1 );
         for ( int64_t i = 0; i < plane; ++i )
         {
            const double p = physical[size_t( ch * plane + i )];
            const double expected = std::isnan( p ) ? 0 : std::clamp( ( p - lo ) / ( hi - lo ), 0.0, 1.0 );
            ASSERT_NEAR( direct[ch][i], expected, 1e-6 ) << ch << " " << i;
         }
      }
      qor::ThreadCountScope scope( 1 );
      EXPECT_TRUE( test::SamePixels( Read( Path( "raw.fits" ) ), direct ) );

      // Cut inside the data unit or inside its padding: refused, and the open image stays as it was.
      const size_t dataEnd = bytes.size() - ( ( 2880 - data.size() % 2880 ) % 2880 );
      for ( size_t length : { dataEnd - data.size() / 2, dataEnd - 4, bytes.size() - 1 } )
      {
         WriteBytes( Path( "cut.fits" ), bytes.substr( 0, length ) );
         qor::Image kept( 2, 1 );
         kept.Fill( 0, 0.125f );
         try
         {
            ReadFITS( kept, Path( "cut.fits" ), options, profile, &iptc );
            ADD_FAILURE() << "no exception at " << length;
         }
         catch ( const FITSException& x )
         {
            EXPECT_EQ( x.Message(), "FITS Support:\nError reading FITS file:\n" + Path( "cut.fits" ) +
                                        "\nThe file ends before the data its header declares" );
         }
         EXPECT_EQ( kept.Width(), 2 );
         EXPECT_EQ( kept[0][1], 0.125f );
      }
   }
}

// ---------------------------------------------------------------------------------------------------------------
// Hostile files

struct BadFile
{
   const char* what;
   std::string bytes;
   std::string text;  // the error text of the refusal
   std::string cause; // said after the file's name ("": none known)
   const char* name = "bad.fits";
};

// Every refusal names the file, and the cause when it is known, after the error text; what was open stays as it was.
TEST_F( FITSTest, MalformedFilesRaiseTheirErrorNamingTheFileAndChangeNothing )
{
   const std::string data16 = BigEndian( std::vector<int16_t>( 12, 7 ) );
   auto with = []( std::vector<std::string> cards, std::vector<std::string> more )
   {
      cards.insert( cards.end(), more.begin(), more.end() );
      return cards;
   };
   auto iptcExtension = []( int bitpix, const std::string& data )
   {
      return FitsBytes( { Key( "XTENSION", "'IMAGE   '" ), Key( "BITPIX", std::to_string( bitpix ) ),
                          Key( "NAXIS", "1" ),
                          Key( "NAXIS1", std::to_string( data.size() / ( std::abs( bitpix ) / 8 ) ) ),
                          Key( "PCOUNT", "0" ), Key( "GCOUNT", "1" ), Key( "EXTNAME", "'IPTCPhotoInfo'" ) },
                        data );
   };
   const std::string good = FitsBytes( with( ImageCards( 16, { 4, 3 } ), { Key( "EXTEND", "T" ) } ), data16 );
   const std::string open = "Unable to open FITS file";
   const std::string dims = "Unsupported number of image dimensions in FITS file";
   const std::string size = "Invalid or unsupported image size in FITS file";
   const std::string read = "Error reading FITS file";
   const std::string keyword = "Error reading keyword data from FITS header";
   const std::string iptcText = "Invalid IPTC PhotoInfo extension HDU in FITS file";
   const std::string notFITS = "Not a FITS file";
   const std::string cut = "The file ends before the data its header declares";
   std::string text;
   for ( int line = 0; line < 100; ++line )
      text += "Observing log, night " + std::to_string( line ) + ": clear.\n";
   const BadFile cases[] = {
       { "not FITS", std::string( 2880, 'x' ), open, notFITS },
       { "a text file", text, open, notFITS },
       { "a zlib stream", std::string( "\x78\x9C\xCB\x48\xCD\xC9\xC9\x07\x00\x06\x2C\x02\x15", 13 ), open, notFITS,
         "bad.fits.gz" },
       { "empty", std::string(), open, notFITS },
       // The header runs on into the data.
       { "missing END", FitsBytes( ImageCards( 16, { 4, 3 } ), data16, false ), open,
         "Card 37 of the header holds the byte 0x00 in its keyword name, which a FITS header may not hold" },
       { "an over-long card in the primary header",
         FitsBytes( with( ImageCards( 16, { 4, 3 } ), { "AB= " + std::string( 76, '\'' ) } ), data16 ), open,
         "Card 6 of the header holds a value or comment longer than a card can hold" },
       { "a tab in a name field of the primary header",
         FitsBytes( with( ImageCards( 16, { 4, 3 } ), { Key( "BZERO", "32768" ), "COMMENT\tx" } ), data16 ), open,
         "Card 7 (COMMENT) of the header holds a tab in its keyword name, which a FITS header may not hold" },
       { "a byte outside ASCII in a name field of the primary header",
         FitsBytes( with( ImageCards( 16, { 4, 3 } ), { "\xC9TAT   = 1" } ), data16 ), open,
         "Card 6 of the header holds the byte 0xC9 in its keyword name, which a FITS header may not hold" },
       { "truncated data", FitsBytes( ImageCards( 16, { 4, 3 } ), data16.substr( 0, 10 ), true, false ), read, cut },
       { "NAXIS 1", FitsBytes( ImageCards( 16, { 12 } ), data16 ), dims, "" },
       { "NAXIS 4", FitsBytes( ImageCards( 16, { 2, 2, 3, 1 } ), data16 ), dims, "" },
       { "NAXIS 0", FitsBytes( ImageCards( 16, {} ), "" ), "The FITS file holds no image", "" },
       // CFITSIO holds 99 axes; an integer is read only as the standard writes one.
       { "NAXIS 100", FitsBytes( ImageCards( 8, std::vector<int64_t>( 100, 1 ) ), "x" ), open,
         "Card 3 (NAXIS) of the header states 100 axes, more than the 99 that can be read" },
       { "NAXIS 1.04E2",
         FitsBytes( { Key( "SIMPLE", "T" ), Key( "BITPIX", "8" ), Key( "NAXIS", "1.04E2" ), Key( "NAXIS1", "1" ) },
                    "x" ),
         open, "Card 3 (NAXIS) of the header holds a value that is not written as a FITS integer (\"1.04E2\")" },
       { "an axis beyond 64 bits",
         FitsBytes( { Key( "SIMPLE", "T" ), Key( "BITPIX", "16" ), Key( "NAXIS", "2" ), Key( "NAXIS1", "4" ),
                      Key( "NAXIS2", "9223372036854775808" ) },
                    data16 ),
         open, "Card 5 (NAXIS2) of the header holds a value beyond what a 64-bit integer holds" },
       { "data beyond 64 bits", FitsBytes( ImageCards( 16, { 4, 3, 1000000000000000000 } ), data16 ), open,
         "Card 6 (NAXIS3) of the header makes the data larger than a file can hold" },
       { "NAXIS3 0", FitsBytes( ImageCards( 16, { 4, 3, 0 } ), "" ), dims, "" },
       { "NAXIS3 huge", FitsBytes( ImageCards( 16, { 4, 3, 100000 } ), data16 ), dims, "" },
       { "width 32001", FitsBytes( ImageCards( 8, { 32001, 1 } ), std::string( 32001, '\0' ) ), size, "" },
       { "height 32001", FitsBytes( ImageCards( 8, { 1, 32001 } ), std::string( 32001, '\0' ) ), size, "" },
       { "size bomb", FitsBytes( ImageCards( -32, { 32000, 32000, 1000 } ), data16 ), read, cut },
       { "BSCALE 0", FitsBytes( with( ImageCards( 16, { 4, 3 } ), { Key( "BSCALE", "0" ) } ), data16 ), keyword, "" },
       { "BSCALE text", FitsBytes( with( ImageCards( 16, { 4, 3 } ), { Key( "BSCALE", "'big'" ) } ), data16 ), open,
         "Card 6 (BSCALE) of the header holds a value that is not written as a FITS number (\"'big'\")" },
       { "IPTC extension of 16 bits", good + iptcExtension( 16, std::string( 4, '\0' ) ), iptcText, "" },
       { "IPTC extension with a broken block", good + iptcExtension( 8, std::string( "\x1C\x02\x05\x7F\xFF", 5 ) ),
         iptcText, "" },
       { "IPTC extension cut in its data", good + iptcExtension( 8, std::string( 3000, '\0' ) ).substr( 0, 2880 + 100 ),
         read, cut },
   };
   for ( const BadFile& c : cases )
   {
      SCOPED_TRACE( c.what );
      const std::string path = Path( c.name );
      WriteBytes( path, c.bytes );
      qor::Image image( 3, 2, 1 );
      image.Fill( 0, 0.25f );
      FITSOptions o = Format( 8, true, false );
      o.keywords.Add( new FITSHeaderKeyword( "OBJECT", "'M31'", "" ) );
      o.resolution = 300;
      auto icc = std::make_unique<std::vector<uint8_t>>( 4, 1 );
      const std::vector<uint8_t>* iccBefore = icc.get();
      try
      {
         ReadFITS( image, path, o, icc, &iptc );
         ADD_FAILURE() << "no exception";
      }
      catch ( const FITSException& x )
      {
         EXPECT_EQ( x.Message(),
                    "FITS Support:\n" + c.text + ":\n" + path + ( c.cause.empty() ? "" : "\n" ) + c.cause );
         EXPECT_EQ( x.Caption(), "QOR Exception" );
         EXPECT_EQ( x.Path(), path );
      }
      ASSERT_EQ( image.Width(), 3 );
      EXPECT_EQ( image.Height(), 2 );
      EXPECT_EQ( image[0][5], 0.25f );
      EXPECT_EQ( o.bitsPerSample, 8 );
      EXPECT_EQ( o.resolution, 300 );
      ASSERT_EQ( o.keywords.Length(), 1u );
      EXPECT_EQ( ( *o.keywords.Begin() )->name, "OBJECT" );
      EXPECT_EQ( icc.get(), iccBefore );
   }
   // The good file itself is fine.
   WriteBytes( Path( "good.fits" ), good );
   EXPECT_EQ( Read( Path( "good.fits" ) ).NumberOfPixels(), 12 );
}

TEST_F( FITSTest, PathsAreTakenAsTheyAreWithoutFilenameSyntax )
{
   qor::Image image( 2, 2 );
   image.Fill( 0, 0.5f );
   std::string path = Path( "odd[1].fits" );
   WriteFITS( image, path, nullptr, nullptr, nullptr );
   EXPECT_TRUE( std::filesystem::exists( path ) );
   EXPECT_EQ( Read( path ).NumberOfPixels(), 4 );
   try
   {
      Read( Path( "missing.fits" ) );
      ADD_FAILURE();
   }
   catch ( const FITSUnableToOpenFile& x )
   {
      EXPECT_NE( x.Status(), 0 );
      EXPECT_FALSE( x.StatusText().empty() );
   }
}

// A file whose primary HDU is empty says what it holds instead, and names the file: archives store images in
// extensions, or tile-compressed in tables.
TEST_F( FITSTest, FilesWithoutAPrimaryImageSayWhatTheyHold )
{
   const std::string data16 = BigEndian( std::vector<int16_t>( 12, 7 ) );
   const std::string empty = FitsBytes( { Key( "SIMPLE", "T" ), Key( "BITPIX", "8" ), Key( "NAXIS", "0" ),
                                          Key( "EXTEND", "T" ) },
                                        "" );
   // The mandatory cards in their order, then the others.
   auto extension = []( const std::string& type, int bitpix, std::vector<std::string> more, const std::string& data )
   {
      std::vector<std::string> cards = { Key( "XTENSION", type ), Key( "BITPIX", std::to_string( bitpix ) ),
                                         Key( "NAXIS", "2" ),     Key( "NAXIS1", "4" ),
                                         Key( "NAXIS2", "3" ),    Key( "PCOUNT", "0" ),
                                         Key( "GCOUNT", "1" ) };
      cards.insert( cards.end(), more.begin(), more.end() );
      return FitsBytes( cards, data );
   };
   const std::string table =
       extension( "'BINTABLE'", 8, { Key( "TFIELDS", "1" ), Key( "TFORM1", "'J'" ) }, std::string( 12, '\0' ) );
   const std::string image = extension( "'IMAGE   '", 16, {}, data16 );
   WriteBytes( Path( "extension.fits" ), empty + table + image );
   WriteBytes( Path( "tables.fits" ), empty + table );
   // A name CFITSIO reads; a table whose size no file can hold, which hides the image after it.
   WriteBytes( Path( "lower-case.fits" ),
               empty + extension( "'IMAGE   '", 16, { "exptime =                 10.0" }, data16 ) );
   const std::string unsized =
       FitsBytes( { Key( "XTENSION", "'BINTABLE'" ), Key( "BITPIX", "8" ), Key( "NAXIS", "2" ), Key( "NAXIS1", "4" ),
                    Key( "NAXIS2", "9223372036854775808" ), Key( "PCOUNT", "0" ), Key( "GCOUNT", "1" ),
                    Key( "TFIELDS", "1" ), Key( "TFORM1", "'J'" ) },
                  std::string( 12, '\0' ) );
   WriteBytes( Path( "hidden.fits" ), empty + unsized + image );

   // A tile-compressed image as CFITSIO writes one: an empty primary HDU and the image in a binary table.
   const std::string compressed = Path( "tiles.fits" );
   {
      fitsfile* f = nullptr;
      int status = 0;
      long axes[2] = { 16, 8 };
      std::vector<int16_t> pixels( 128, 5 );
      fits_create_file( &f, ( compressed + "[compress R]" ).c_str(), &status );
      fits_create_img( f, SHORT_IMG, 2, axes, &status );
      fits_write_img( f, TSHORT, 1, 128, pixels.data(), &status );
      fits_close_file( f, &status );
      ASSERT_EQ( status, 0 );
   }

   const std::string inExtension =
       "Cannot open an image stored in an extension: only the primary image of a FITS file is read";
   const struct
   {
      const char* name;
      std::string text;
      std::string cause = "";
   } cases[] = {
       { "extension.fits", inExtension },
       { "tiles.fits",
         "Cannot open a tile-compressed image: only the primary image of a FITS file is read, uncompressed" },
       { "tables.fits", "The FITS file holds no image" },
       { "lower-case.fits", inExtension },
       { "hidden.fits", "The FITS file holds no image",
         "\nExtension 1 and the extensions after it were left out: the value of its NAXIS2 card (card 5) is not one "
         "an extension may have" },
   };
   for ( const auto& c : cases )
   {
      SCOPED_TRACE( c.name );
      EXPECT_EQ( ReadFailure( Path( c.name ) ), "FITS Support:\n" + c.text + ":\n" + Path( c.name ) + c.cause );
   }
}

// A file compressed otherwise than by gzip is refused before anything is unpacked, whatever its name says; a gzip
// file is read whatever its name says; a missing name never opens the compressed file beside it.
TEST_F( FITSTest, CompressedFilesAreRefusedAndOnlyTheNamedFileIsOpened )
{
   const std::string plain = Path( "plain.fits" );
   WriteBytes( plain, FitsBytes( ImageCards( 8, { 4, 4 } ), std::string( 16, '\x40' ) ) );
   ASSERT_EQ( std::system( ( "gzip -n -c '" + plain + "' > '" + Path( "gzip.fits" ) + "'" ).c_str() ), 0 );
   ASSERT_EQ( ReadBytes( Path( "gzip.fits" ) ).substr( 0, 2 ), "\x1F\x8B" );
   WriteBytes( Path( "compress.fits" ), std::string( "\x1F\x9D\x90" ) + std::string( 2880, 'S' ) );
   WriteBytes( Path( "bzip2.fits" ), "BZh91AY&SY" + std::string( 2880, 'S' ) );
   WriteBytes( Path( "zip.fits" ), std::string( "PK\x03\x04", 4 ) + std::string( 2880, 'S' ) );
   EXPECT_EQ( Read( Path( "gzip.fits" ) ).NumberOfPixels(), 16 );
   for ( const char* name : { "compress.fits", "bzip2.fits", "zip.fits" } )
   {
      SCOPED_TRACE( name );
      qor::Image image( 1, 1 );
      image.Fill( 0, 0.25f );
      EXPECT_THROW( ReadFITS( image, Path( name ), options, profile, &iptc ), FITSCompressedFile );
      EXPECT_EQ( image[0][0], 0.25f );
      EXPECT_EQ( ReadFailure( Path( name ) ),
                 "FITS Support:\nCannot open a compressed file; decompress it first:\n" + Path( name ) );
   }

   std::filesystem::rename( Path( "gzip.fits" ), Path( "moved.fits.gz" ) );
   EXPECT_THROW( Read( Path( "moved.fits" ) ), FITSUnableToOpenFile );
   EXPECT_EQ( Read( plain ).NumberOfPixels(), 16 );
}

// Something that is not a file is refused before a byte is read from it: a pipe would block the program until some
// other process wrote to it. (While the test runs, a writer keeps the pipe answering, so a reader that opens it
// anyway gets an empty stream instead of waiting for ever.)
TEST_F( FITSTest, WhatIsNotAFileIsRefusedBeforeItIsRead )
{
   const std::string pipe = Path( "pipe.fits" );
   ASSERT_EQ( ::mkfifo( pipe.c_str(), 0600 ), 0 );
   std::filesystem::create_directory( Path( "folder.fits" ) );
   std::filesystem::create_symlink( "/dev/null", Path( "device.fits" ) );

   std::atomic<bool> done = false;
   std::thread writer(
       [&]
       {
          while ( !done )
          {
             int fd = ::open( pipe.c_str(), O_WRONLY | O_CLOEXEC );
             if ( fd >= 0 )
                ::close( fd );
          }
       } );
   for ( const char* name : { "pipe.fits", "folder.fits", "device.fits" } )
   {
      SCOPED_TRACE( name );
      EXPECT_EQ( ReadFailure( Path( name ) ),
                 "FITS Support:\nCannot open something that is not a file:\n" + Path( name ) );
   }
   // Lets the writer go: its open returns once a reader is there.
   done = true;
   int reader = ::open( pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC );
   writer.join();
   ::close( reader );
}

// ---------------------------------------------------------------------------------------------------------------
// Keywords

namespace
{

std::vector<FITSHeaderKeyword> Keywords( const FITSOptions& o )
{
   std::vector<FITSHeaderKeyword> list;
   for ( const FITSHeaderKeyword* k : o.keywords )
      list.push_back( *k );
   return list;
}

std::vector<std::string> Names( const FITSOptions& o )
{
   std::vector<std::string> names;
   for ( const FITSHeaderKeyword* k : o.keywords )
      names.push_back( k->name );
   return names;
}

const FITSHeaderKeyword* Find( const FITSOptions& o, const std::string& name )
{
   for ( const FITSHeaderKeyword* k : o.keywords )
      if ( k->name == name )
         return k;
   return nullptr;
}

// The first card of that name holds the value and comment.
void ExpectCard( const FITSOptions& o, const char* name, const char* value, const char* comment )
{
   const FITSHeaderKeyword* k = Find( o, name );
   ASSERT_NE( k, nullptr ) << name;
   EXPECT_EQ( k->value, value ) << name;
   EXPECT_EQ( k->comment, comment ) << name;
}

} // namespace

TEST_F( FITSTest, TheHeaderAsWrittenComesBackIntoTheOptionsWithValuesKeepingTheirText )
{
   qor::Image image( 3, 2, 4, qor::ColorSpace::RGB );
   for ( int c = 0; c < 4; ++c )
      image.Fill( c, 0.5f );
   FITSOptions o = Format( 32, false, true );
   o.resolution = 300;
   o.metricResolution = true;
   const std::vector<FITSHeaderKeyword> user = {
       { "OBJECT", "'M31'", "target" },
       { "JD", "2451545.123", "a date that a 32-bit float would lose" },
       { "COUNT", "123456789", "" },
       { "SMALL", "1.5E-3", "" },
       { "EXPTIME", "3.0d2", "lower-case exponent" },
       { "CPLX", "(1.5, -2)", "" },
       { "FLAG", "T", "logical" },
       { "NOVALUE", "", "a keyword without value" },
       { "QUOTE", "'O''Brien'", "" },
       { "COMMENT", "", "first comment" },
       { "HISTORY", "", "made by a test" },
       { "filter", "'V'", "lower-case name" },
       { "ESO DET CHIP NAME", "'ccd'", "hierarch" },
       { "NAXIS5", "5", "never written" },
       { "XSNAIL", "1", "not a NAXIS keyword" },
       { "BSCALE", "7", "the writer's own" },
       { "BLANK", "-32768", "meaningless for new data" },
       { "", "'x'", "nameless" },
   };
   for ( const FITSHeaderKeyword& k : user )
      o.keywords.Add( new FITSHeaderKeyword( k ) );
   WriteFITS( image, Path( "k.fits" ), &o, nullptr, nullptr );
   ExpectVerified( Path( "k.fits" ) );

   std::vector<std::string> names = Names( o );
   std::vector<std::string> front( names.begin(), names.begin() + 7 );
   EXPECT_EQ( front,
              ( std::vector<std::string>{ "SIMPLE", "BITPIX", "NAXIS", "NAXIS1", "NAXIS2", "NAXIS3", "EXTEND" } ) );
   for ( const char* fixed : { "LUMFORGE", "BSCALE", "BZERO", "COLORSPC", "ALPHACHN", "RESOLUTN", "RESOUNIT" } )
      EXPECT_NE( Find( o, fixed ), nullptr ) << fixed;
   EXPECT_EQ( UnquoteFITSKeywordValue( *Find( o, "COLORSPC" ) ), "RGB" );
   EXPECT_EQ( UnquoteFITSKeywordValue( *Find( o, "RESOUNIT" ) ), "cm" );
   EXPECT_EQ( Find( o, "BSCALE" )->value.substr( 0, 2 ), "1." );
   EXPECT_EQ( Find( o, "LUMFORGE" )->comment, "Corvanta Lumenforge signature" );

   ExpectCard( o, "OBJECT", "'M31'", "target" );
   ExpectCard( o, "JD", "2451545.123", "a date that a 32-bit float would lose" );
   ExpectCard( o, "COUNT", "123456789", "" );
   ExpectCard( o, "SMALL", "1.5E-3", "" );
   ExpectCard( o, "EXPTIME", "3.0D2", "lower-case exponent" );
   ExpectCard( o, "CPLX", "(1.5, -2)", "" );
   ExpectCard( o, "FLAG", "T", "logical" );
   ExpectCard( o, "NOVALUE", "", "a keyword without value" );
   ExpectCard( o, "QUOTE", "'O''Brien'", "" );
   ExpectCard( o, "FILTER", "'V'", "lower-case name" );
   ExpectCard( o, "ESO DET CHIP NAME", "'ccd'", "hierarch" );
   EXPECT_EQ( Find( o, "NAXIS5" ), nullptr );
   EXPECT_NE( Find( o, "XSNAIL" ), nullptr );
   EXPECT_EQ( Find( o, "BLANK" ), nullptr );
   EXPECT_NE( Find( o, "BSCALE" )->value, "7" );
   int comments = 0, history = 0;
   for ( const FITSHeaderKeyword& k : Keywords( o ) )
   {
      comments += k.name == "COMMENT" && k.comment == "first comment";
      history += k.name == "HISTORY" && k.comment == "made by a test";
   }
   EXPECT_EQ( comments, 1 );
   EXPECT_EQ( history, 1 );

   // Reading the file gives the same list, with the resolution and its unit.
   std::vector<FITSHeaderKeyword> afterWrite = Keywords( o );
   Read( Path( "k.fits" ) );
   EXPECT_EQ( Keywords( options ), afterWrite );
   EXPECT_EQ( options.resolution, 300 );
   EXPECT_TRUE( options.metricResolution );

   // Saving again what was read neither loses nor repeats a card (CFITSIO's own comment lines included).
   WriteFITS( image, Path( "k2.fits" ), &options, nullptr, nullptr );
   EXPECT_EQ( Keywords( options ), afterWrite );
   ExpectVerified( Path( "k2.fits" ) );
}

TEST_F( FITSTest, ResolutionUnitIsReadCaseInsensitively )
{
   struct Case
   {
      const char* unit;
      bool metric;
   } cases[] = {
       { "'cm'", true }, { "'CENTIMETERS'", true }, { "'centimeter'", true }, { "'inch'", false }, { "'mm'", false } };
   for ( const Case& c : cases )
   {
      std::vector<std::string> cards = ImageCards( 8, { 1, 1 } );
      cards.push_back( Key( "RESOUNIT", c.unit ) );
      cards.push_back( Key( "RESOLUTN", "150." ) );
      WriteBytes( Path( "r.fits" ), FitsBytes( cards, std::string( 1, '\0' ) ) );
      options.metricResolution = !c.metric;
      Read( Path( "r.fits" ) );
      EXPECT_EQ( options.metricResolution, c.metric ) << c.unit;
      EXPECT_EQ( options.resolution, 150 );
   }
}

// Keywords strict FITS cannot hold as they are still leave the image savable: a value that is no FITS value becomes a
// string, a byte outside printable ASCII '?', and only what no card can hold is left out.
TEST_F( FITSTest, KeywordsOutsideStrictFITSAreWrittenAsStringsOrLeftOut )
{
   qor::Image image( 2, 2 );
   image.Fill( 0, 0.5f );
   struct Case
   {
      FITSHeaderKeyword keyword;
      const char* value; // as written; nullptr: left out
      const char* comment;
   };
   const Case cases[] = {
       { { "TEXT", "unquoted words", "" }, "'unquoted words'", "" },
       { { "OPEN", "'no closing quote", "" }, "'''no closing quote'", "" },
       { { "QUOTE", "'a'b'", "" }, "'''a''b'''", "" },
       { { "NUMBER", "1.2.3", "10\xB0 field" }, "'1.2.3'", "10? field" },
       { { "ACCENT", "'caf\xC3\xA9 noir'", "" }, "'caf?? noir'", "" },
       { { "BAD=NAME", "1", "" }, nullptr, nullptr },
       { { "LONGVAL", "'" + std::string( 75, 'x' ) + "'", "" }, nullptr, nullptr },
       { { "LONGTEXT", std::string( 69, 'x' ), "" }, nullptr, nullptr },
       { { "H" + std::string( 66, 'A' ), "1", "" }, nullptr, nullptr }, // HIERARCH + name: longer than a keyword
   };
   FITSOptions o;
   for ( const Case& c : cases )
      o.keywords.Add( new FITSHeaderKeyword( c.keyword ) );
   o.keywords.Add( new FITSHeaderKeyword( "HISTORY", "",
                                          "dark at -10\xB0"
                                          "C" ) );
   std::vector<std::string> leftOut;
   WriteFITS( image, Path( "k.fits" ), &o, nullptr, nullptr, &leftOut );
   ExpectVerified( Path( "k.fits" ) );
   EXPECT_EQ( leftOut,
              ( std::vector<std::string>{ "BAD=NAME", "LONGVAL", "LONGTEXT", "H" + std::string( 66, 'A' ) } ) );

   for ( const Case& c : cases )
   {
      SCOPED_TRACE( c.keyword.name );
      const FITSHeaderKeyword* k = Find( o, c.keyword.name );
      if ( c.value == nullptr )
      {
         EXPECT_EQ( k, nullptr );
         continue;
      }
      ASSERT_NE( k, nullptr );
      EXPECT_EQ( k->value, c.value );
      EXPECT_EQ( k->comment, c.comment );
   }
   ASSERT_NE( Find( o, "HISTORY" ), nullptr );
   EXPECT_EQ( Find( o, "HISTORY" )->comment, "dark at -10?C" );
}

// A file from another program whose header the reader takes, though it is not strict FITS, saves again.
TEST_F( FITSTest, AFileWithCardsOutsideStrictFITSOpensSavesAndReopens )
{
   std::vector<std::string> cards = ImageCards( 8, { 2, 2 } );
   cards.push_back( "DATE-OBS= 2020-01-01T00:00:00 / start of exposure" );
   cards.push_back( Key( "DATAMAX", "NaN" ) );
   cards.push_back( Key( "CCD-TEMP", "-10.0" ) + " / cooled to -10\xB0"
                                                 "C" );
   cards.push_back( "TELESCOP= 'Scope'" );
   cards.push_back( Key( "DATE", "yesterday" ) );
   cards.push_back( Key( "WEATHER", "clear" ) );
   cards.push_back( "COMMENT  taken at 2\xB0 elevation" );
   WriteBytes( Path( "other.fits" ), FitsBytes( cards, std::string( "\x10\x20\x30\x40" ) ) );
   qor::Image image = Read( Path( "other.fits" ) );
   ASSERT_NE( Find( options, "DATAMAX" ), nullptr );
   EXPECT_EQ( Find( options, "DATAMAX" )->value, "NaN" );

   WriteFITS( image, Path( "saved.fits" ), &options, nullptr, nullptr );
   ExpectVerified( Path( "saved.fits" ) );
   qor::Image again = Read( Path( "saved.fits" ) );
   EXPECT_TRUE( test::SamePixels( again, image ) );
   ExpectCard( options, "DATE-OBS", "'2020-01-01T00:00:00'", "start of exposure" );
   // A standard keyword whose number is no number cannot be kept as a string.
   EXPECT_EQ( Find( options, "DATAMAX" ), nullptr );
   ExpectCard( options, "CCD-TEMP", "-10.0", "cooled to -10?C" );
   ExpectCard( options, "TELESCOP", "'Scope'", "" );
   ExpectCard( options, "WEATHER", "'clear'", "" );
   EXPECT_EQ( Find( options, "DATE" ), nullptr );
   const std::vector<FITSHeaderKeyword> all = Keywords( options );
   EXPECT_EQ( std::count( all.begin(), all.end(), FITSHeaderKeyword( "COMMENT", "", "taken at 2? elevation" ) ), 1 );
}

TEST_F( FITSTest, KeywordTextHelpers )
{
   EXPECT_TRUE( IsReservedFITSKeyword( "naxis3" ) );
   EXPECT_TRUE( IsReservedFITSKeyword( "LumForge" ) );
   EXPECT_FALSE( IsReservedFITSKeyword( "NAXIS5" ) );
   EXPECT_FALSE( IsReservedFITSKeyword( "OBJECT" ) );

   EXPECT_TRUE( IsValidFITSKeywordName( "DATE-OBS" ) );
   EXPECT_TRUE( IsValidFITSKeywordName( "exptime" ) );
   EXPECT_TRUE( IsValidFITSKeywordName( "ESO TEL AIRM START" ) );
   EXPECT_FALSE( IsValidFITSKeywordName( "" ) );
   EXPECT_FALSE( IsValidFITSKeywordName( "A=B" ) );
   EXPECT_FALSE( IsValidFITSKeywordName( std::string( 80, 'A' ) ) );

   for ( const char* v : { "", "T", "F", "'x'", "''", "'it''s'", "-12", "+3.", ".5", "1E10", "2.5D-3", "(1, 2)" } )
      EXPECT_TRUE( IsValidFITSKeywordValue( v ) ) << v;
   for ( const char* v : { "'x", "'a'b'", "TRUE", "1.2.3", "E5", "-", "(1 2)", "12abc" } )
      EXPECT_FALSE( IsValidFITSKeywordValue( v ) ) << v;

   EXPECT_EQ( UnquoteFITSKeywordValue( { "A", "'  RGB   '", "" } ), "RGB" );
   EXPECT_EQ( UnquoteFITSKeywordValue( { "A", "'open", "" } ), "open" );
   EXPECT_EQ( UnquoteFITSKeywordValue( { "A", "42", "" } ), "42" );
}

// ---------------------------------------------------------------------------------------------------------------
// Extensions

namespace
{

std::vector<uint8_t> Profile( uint32_t declared, size_t held )
{
   std::vector<uint8_t> p( held );
   for ( size_t i = 4; i < held; ++i )
      p[i] = uint8_t( i * 7 );
   p[0] = uint8_t( declared >> 24 );
   p[1] = uint8_t( declared >> 16 );
   p[2] = uint8_t( declared >> 8 );
   p[3] = uint8_t( declared );
   return p;
}

qor::IPTCPhotoInfo SomeIPTC()
{
   qor::IPTCPhotoInfo info;
   const auto& d = qor::IPTCPhotoInfo::Descriptions();
   info.Set( &d.front(), "someone", 7 );
   info.Set( &d.back(), "an object", 9 );
   return info;
}

} // namespace

TEST_F( FITSTest, ProfileAndIPTCInformationTravelInTheirExtensions )
{
   qor::Image image( 2, 2 );
   image.Fill( 0, 0.5f );
   const std::vector<uint8_t> icc = Profile( 300, 300 );
   const qor::IPTCPhotoInfo info = SomeIPTC();
   FITSOptions o;
   WriteFITS( image, Path( "x.fits" ), &o, &icc, &info );
   ExpectVerified( Path( "x.fits" ) );
   EXPECT_EQ( Find( o, "ICCPROFL" )->value, "300." );
   EXPECT_EQ( Find( o, "IPTCINFO" )->value, "2." );

   Read( Path( "x.fits" ) );
   ASSERT_NE( profile, nullptr );
   EXPECT_EQ( *profile, icc );
   EXPECT_EQ( iptc.Count(), 2 );
   EXPECT_EQ( iptc.FindValue( qor::IPTCPhotoInfo::Descriptions().front().name ), "someone" );

   // Without the embedding flag, or with a profile whose size is 0, only the IPTC extension is written; it is
   // found without the other.
   struct Case
   {
      bool embed;
      std::vector<uint8_t> icc;
   } cases[] = { { false, icc }, { true, Profile( 0, 300 ) } };
   for ( const Case& c : cases )
   {
      FITSOptions p;
      p.embedICCProfile = c.embed;
      WriteFITS( image, Path( "y.fits" ), &p, &c.icc, &info );
      EXPECT_EQ( Find( p, "ICCPROFL" ), nullptr );
      profile = std::make_unique<std::vector<uint8_t>>( 1, 0 );
      Read( Path( "y.fits" ) );
      EXPECT_EQ( profile, nullptr );
      EXPECT_EQ( iptc.Count(), 2 );
   }

   // A profile claiming more than it holds is damaged and not embedded.
   const std::vector<uint8_t> shortProfile = Profile( 5000, 200 );
   WriteFITS( image, Path( "z.fits" ), nullptr, &shortProfile, nullptr );
   Read( Path( "z.fits" ) );
   EXPECT_EQ( profile, nullptr );
}

TEST_F( FITSTest, AProfileExtensionShorterThanItsProfileIsRefused )
{
   std::string icc( 8, '\0' );
   icc[2] = 1; // 256 bytes claimed, 8 held
   WriteBytes( Path( "short.fits" ), FitsBytes( ImageCards( 8, { 1, 1 } ), std::string( 1, '\0' ) ) +
                                         FitsBytes( { Key( "XTENSION", "'IMAGE   '" ), Key( "BITPIX", "8" ),
                                                      Key( "NAXIS", "1" ), Key( "NAXIS1", "8" ), Key( "PCOUNT", "0" ),
                                                      Key( "GCOUNT", "1" ), Key( "EXTNAME", "'ICCProfile'" ) },
                                                    icc ) );
   try
   {
      Read( Path( "short.fits" ) );
      ADD_FAILURE();
   }
   catch ( const FITSInvalidICCProfileHDU& x )
   {
      EXPECT_EQ( x.Message(),
                 "FITS Support:\nInvalid ICC Profile extension HDU in FITS file:\n" + Path( "short.fits" ) );
   }
}

TEST_F( FITSTest, ExtensionsUnderTheAlternativeNamesAreRead )
{
   // An ICC_PROFILE extension written by another program, after a plain image.
   std::string icc( 8, '\0' );
   icc[3] = 8;
   icc[4] = 'a';
   std::string file =
       FitsBytes( { Key( "SIMPLE", "T" ), Key( "BITPIX", "8" ), Key( "NAXIS", "2" ), Key( "NAXIS1", "1" ),
                    Key( "NAXIS2", "1" ), Key( "EXTEND", "T" ) },
                  std::string( 1, '\0' ) ) +
       FitsBytes( { Key( "XTENSION", "'IMAGE   '" ), Key( "BITPIX", "8" ), Key( "NAXIS", "1" ), Key( "NAXIS1", "8" ),
                    Key( "PCOUNT", "0" ), Key( "GCOUNT", "1" ), Key( "EXTNAME", "'ICC_PROFILE'" ) },
                  icc );
   WriteBytes( Path( "alt.fits" ), file );
   iptc = SomeIPTC();
   Read( Path( "alt.fits" ) );
   ASSERT_NE( profile, nullptr );
   EXPECT_EQ( std::string( profile->begin(), profile->end() ), icc );
   EXPECT_EQ( iptc.Count(), 0 ); // cleared: the file has none
}

// CFITSIO never reads an extension header of the file: the cards of an extension, a tile-compressed image among
// them, may hold anything CFITSIO could not take (a BLANK value it cannot convert, a value longer than a card can
// state), and the extension is passed over, plain or gzipped. A primary header with a card longer than a card can
// state is refused, with its cause. Valid complex values, long values of other keywords and long numbers still read,
// and so does what follows them.
TEST_F( FITSTest, HeadersCFITSIOCannotReadArePassedOverOrRefused )
{
   std::vector<std::string> imageCards = ImageCards( 8, { 4, 4 } );
   imageCards.push_back( Key( "PHASE", "(1.5, -2.5)" ) );
   const std::string primary = FitsBytes( imageCards, std::string( 16, '\1' ) );
   const std::string empty = FitsBytes( { Key( "SIMPLE", "T" ), Key( "BITPIX", "8" ), Key( "NAXIS", "0" ) }, "" );
   // As in the file that ended the program: RICE_1 tiles whose BYTEPIX parameter is the card replaced. A card of
   // another name is added after the others.
   const auto tiles = []( const std::vector<std::string>& replaced, const std::string& name )
   {
      std::vector<std::string> cards = { Key( "XTENSION", "'BINTABLE'" ),
                                         Key( "BITPIX", "8" ),
                                         Key( "NAXIS", "2" ),
                                         Key( "NAXIS1", "8" ),
                                         Key( "NAXIS2", "1" ),
                                         Key( "PCOUNT", "3" ),
                                         Key( "GCOUNT", "1" ),
                                         Key( "TFIELDS", "1" ),
                                         Key( "TTYPE1", "'COMPRESSED_DATA'" ),
                                         Key( "TFORM1", "'1PB(3)  '" ),
                                         Key( "ZIMAGE", "T" ),
                                         Key( "ZBITPIX", "8" ),
                                         Key( "ZNAXIS", "1" ),
                                         Key( "ZNAXIS1", "8" ),
                                         Key( "ZTILE1", "8" ),
                                         Key( "ZCMPTYPE", "'RICE_1  '" ),
                                         Key( "ZNAME1", "'BLOCKSIZE'" ),
                                         Key( "ZVAL1", "32" ),
                                         Key( "ZNAME2", "'BYTEPIX '" ),
                                         Key( "ZVAL2", "1" ),
                                         Key( "EXTNAME", "'" + name + "'" ) };
      const auto nameOf = []( std::string c )
      {
         c = c.substr( 0, c.find_first_of( " =" ) );
         for ( char& x : c )
            x = char( std::toupper( static_cast<unsigned char>( x ) ) );
         return c;
      };
      for ( const std::string& card : replaced )
      {
         const auto same = std::find_if( cards.begin(), cards.end(),
                                         [&]( const std::string& c ) { return nameOf( c ) == nameOf( card ); } );
         if ( same != cards.end() )
            *same = card;
         else
            cards.push_back( card );
      }
      return FitsBytes( cards, std::string( "\0\0\0\3\0\0\0\0\1\x37\xF0", 11 ) );
   };
   const std::string profileExtension = ProfileExtension();
   const auto read = [&]( const std::string& name, const std::string& bytes ) { return Outcome( name, bytes ); };
   const std::string tileCompressedRefusal =
       "FITS Support:\nCannot open a tile-compressed image: only the primary image of a FITS file is read, "
       "uncompressed";

   const std::string paren = "(                  1 / bytes per pixel (1, 2, 4, or 8)";
   // Its '=' early and doubled quotes: CFITSIO takes out a value of 72 characters.
   const std::string overlong = "AB= " + std::string( 76, '\'' );

   // What CFITSIO would read of an extension header, were it to see one, is no matter: such an extension is passed
   // over, and a profile after it read. A BLANK value CFITSIO cannot convert (its error message would overrun its
   // buffer), a value longer than a card can state (CFITSIO's card parser would overrun its buffers).
   const std::vector<std::string> tileCards[] = {
       { Key( "BLANK", paren ) },
       { overlong },
       { Key( "ZVAL2", paren ) },
       { Key( "ZVAL2", "(1.234567890123E+00, 2.345678901234E+00)" ) },
       { Key( "ZVAL1", "'" + std::string( 40, 'a' ) + "'" ) },
       { Key( "ZBITPIX", std::string( 40, 'a' ) ) },
       { Key( "ZNAXIS1", std::string( 30, '9' ) + ".5" ) },
       { Key( "ZTILE1", std::string( 21, '1' ) ) },
       { Key( "ZVAL1", "1.0000000000000000000000000E+30" ) },
       { Key( "ZVAL2", "10000000000000000000000000e-25" ) },
       { Key( "znaxis", paren ) },
       { "ZVAL2 = " + paren },
       { "HIERARCH ZDITHER0 = " + paren },
       { Key( "ZBLANK", paren ) },
       { Key( "ZTILE1", "0" ) },
       { Key( "ZTILE1", "0.5" ) },
       { Key( "ZTILE1", "'0'" ) },
       { Key( "ztile1", "F" ) },
       { Key( "ZVAL1", "0" ) },
       { Key( "ZNAME1", "'FOO'" ), Key( "ZVAL1", "-0.5" ) },
   };
   for ( const std::vector<std::string>& cards : tileCards )
   {
      SCOPED_TRACE( cards.back() );
      EXPECT_EQ( read( "after.fits", primary + tiles( cards, "ICCProfile" ) + profileExtension ),
                 "profile\n" + TileCompressedLeftOut( "Extension 1 (\"ICCProfile\")" ) );
      EXPECT_EQ( read( "before.fits", primary + profileExtension + tiles( cards, "ICCProfile" ) ), "profile" );
      EXPECT_EQ( read( "empty.fits", empty + tiles( cards, "TILES" ) ), tileCompressedRefusal );
   }

   // Valid headers are read as before: complex values, long values of other keywords, long numbers that convert to
   // integers, the tiles themselves.
   EXPECT_EQ( read( "valid.fits",
                    primary + tiles( { Key( "ZVAL2", "1" ) }, "TILES" ) +
                        tiles( { Key( "PHASE", "(1.234567890123E+00, 2.345678901234E+00)" ) }, "MORE" ) +
                        tiles( { Key( "ZNAME2", "'" + std::string( 40, 'b' ) + "'" ) }, "LONG" ) +
                        tiles( { Key( "ZVAL1", "32.000000000000000000000000000" ),
                                 Key( "ZVAL2", "1.0000000000000000000000000D+00" ),
                                 Key( "ZTILE1", "+0000000000000000000000000008" ),
                                 Key( "ZNAXIS1", "8.00000000000000000000000000000000000000000000000" ) },
                               "LONGNUMBERS" ) +
                        tiles( { Key( "ZCMPTYPE", "'HCOMPRESS_1'" ), Key( "ZNAME1", "'SCALE'" ),
                                 Key( "ZVAL1", "0.0000000E+00" ), Key( "ZNAME2", "'SMOOTH'" ), Key( "ZVAL2", "0" ) },
                               "HCOMPRESSED" ) +
                        profileExtension ),
              "profile" );
   bool complexRead = false;
   for ( const FITSHeaderKeyword* k : options.keywords )
      complexRead = complexRead || ( k->name == "PHASE" && k->value == "(1.5, -2.5)" );
   EXPECT_TRUE( complexRead );
   EXPECT_EQ(
       read( "empty-valid.fits", empty + tiles( { Key( "ZVAL1", "32.000000000000000000000000000" ) }, "TILES" ) ),
       tileCompressedRefusal );

   // An axis written with 19 characters, as a 64-bit integer may be.
   EXPECT_EQ( read( "long-axis.fits", FitsBytes( { Key( "SIMPLE", "T" ), Key( "BITPIX", "8" ), Key( "NAXIS", "2" ),
                                                   Key( "NAXIS1", "0000000000000000004" ), Key( "NAXIS2", "4" ) },
                                                 std::string( 16, '\1' ) ) ),
              "image" );

   // The longest string a card states is read; a primary header with an over-long card is refused.
   const std::string longest = "'" + std::string( 68, 'c' ) + "'";
   imageCards.push_back( Key( "LONGEST", longest ) );
   EXPECT_EQ( read( "longest.fits", FitsBytes( imageCards, std::string( 16, '\1' ) ) ), "image" );
   bool longestRead = false;
   for ( const FITSHeaderKeyword* k : options.keywords )
      longestRead = longestRead || ( k->name == "LONGEST" && k->value == longest );
   EXPECT_TRUE( longestRead );
   imageCards.push_back( overlong );
   read( "overlong.fits", FitsBytes( imageCards, std::string( 16, '\1' ) ) );
   for ( const std::string& path : { Path( "overlong.fits" ), Path( "overlong.fits.gz" ) } )
      EXPECT_EQ( ReadFailure( path ),
                 "FITS Support:\nUnable to open FITS file:\n" + path +
                     "\nCard 8 of the header holds a value or comment longer than a card can hold" )
          << path;
}

// Files whose one extension is a tile-compressed image that CFITSIO's tile code cannot take (the fuzz seeds
// tile-compressed-*): a size it divides by of zero as it moves to the extension, tiles unpacked past its buffers, data
// that do not match the tiles. CFITSIO never sees such an extension as a compressed image: each file opens, plain
// and gzipped, with a warning where the extension is named as a profile or IPTC information, which is not read; a
// profile after it is read.
TEST_F( FITSTest, TileCompressedExtensionsAreNeverUnpacked )
{
   std::vector<std::filesystem::path> files;
   for ( const auto& entry : std::filesystem::directory_iterator( LF_FUZZ_SEEDS "/FITSRead" ) )
      if ( entry.path().filename().string().rfind( "tile-compressed-", 0 ) == 0 )
         files.push_back( entry.path() );
   std::sort( files.begin(), files.end() );
   ASSERT_GE( files.size(), 34u );
   // The extension's name as its EXTNAME card states it, and the warning that names it.
   const std::pair<std::string, std::string> named[] = {
       { "'ICCProfile'", "\n" + TileCompressedLeftOut( "Extension 1 (\"ICCProfile\")" ) },
       { "'IPTCPhotoInfo'", "\n" + TileCompressedLeftOut( "Extension 1 (\"IPTCPhotoInfo\")" ) },
   };
   for ( const std::filesystem::path& file : files )
   {
      SCOPED_TRACE( file.filename().string() );
      const std::string bytes = ReadBytes( file.string() );
      std::string warning;
      for ( const auto& [name, text] : named )
         if ( bytes.find( name ) != std::string::npos )
            warning = text;
      EXPECT_EQ( Outcome( "tiles.fits", bytes ), "image" + warning );
      EXPECT_EQ( Outcome( "tiles-and-profile.fits", bytes + ProfileExtension() ), "profile" + warning );
      // The profile of the gzipped file, read last, was kept while it was unpacked.
      ASSERT_TRUE( profile );
      EXPECT_EQ( std::string( profile->begin() + 4, profile->end() ), std::string( 296, '\5' ) );
   }
}

// Files that made CFITSIO end the program, or hid a profile (the fuzz seeds of these names): NAXIS of 100 and more,
// which CFITSIO copies into an array of 99 (from 104 it frees a pointer the file chooses), in an image extension, a
// table or the primary HDU; a table whose NAXIS2 is beyond 64 bits; ZIMAGE in spellings CFITSIO reads as the mark of a
// tile-compressed image; valid tables whose heap lies a block or more after their rows. Each opens or is refused with
// its cause, plain and gzipped; the extensions before a profile are stepped over and the profile read. (The two
// files whose axes announce a gigabyte of data end long before it: gzipped, that is a file cut short.)
TEST_F( FITSTest, HeadersCFITSIOCannotHoldNeverReachIt )
{
   const auto axes = []( int n )
   {
      return "FITS Support:\nUnable to open FITS file\nCard 3 (NAXIS) of the header states " + std::to_string( n ) +
             " axes, more than the 99 that can be read";
   };
   const std::string cut = "FITS Support:\nThe compressed file ends before the data its header announces";
   struct Case
   {
      std::string file, outcome, gzipped = ""; // when it differs
   };
   std::vector<Case> cases = {
       { "fits-8640B-primary-naxis104-cfitsio-frees-file-chosen-pointer.fits", axes( 104 ) },
       { "fits-17280B-image-extension-naxis104-cfitsio-frees-file-chosen-pointer.fits", "image", cut },
       { "fits-11520B-bintable-naxis2-2p63-cfitsio-callocs-uninitialised-size.fits",
         "image\n" +
             LeftOut( "Extension 1", "the value of its NAXIS2 card (card 5) is not one an extension may have" ) },
       { "heap-gap-3000.fits", "profile" },
       { "heap-gap-6000.fits", "profile" },
       { "naxis99-primary.fits", "FITS Support:\nUnsupported number of image dimensions in FITS file" },
   };
   for ( const char* spelling : { "blank-then-x", "blank-then-t", "blank-then-slash", "two-blanks-then-x" } )
      cases.push_back( { std::string( "zimage-" ) + spelling + ".fits", "profile" } );
   for ( int n : { 99, 100, 103, 104, 235, 999 } )
   {
      const std::string name = "naxis" + std::to_string( n );
      cases.push_back( { name + "-image.fits", "profile" } );
      cases.push_back( { name + "-bintable.fits", "profile" } );
      if ( n > 99 )
         cases.push_back( { name + "-primary.fits", axes( n ) } );
   }
   for ( const Case& c : cases )
   {
      SCOPED_TRACE( c.file );
      const auto [plain, gzipped] = Outcomes( "shape.fits", ReadBytes( LF_FUZZ_SEEDS "/FITSRead/" + c.file ) );
      EXPECT_EQ( plain, c.outcome );
      EXPECT_EQ( gzipped, c.gzipped.empty() ? c.outcome : c.gzipped );
   }
}

// CFITSIO takes a binary table for a tile-compressed image by its ZIMAGE card in several spellings, and divides by
// zero when it moves to one whose ZNAXIS1 is 0 without a ZTILE1. Whatever the spelling, CFITSIO sees a plain image,
// and the program reads the profile after it; a table marked as a tile-compressed image (a value T) is named in the
// warning or the refusal.
TEST_F( FITSTest, EverySpellingOfTheTileCompressionMarkIsHiddenFromCFITSIO )
{
   const std::string primary = FitsBytes( ImageCards( 8, { 4, 4 } ), std::string( 16, '\1' ) );
   const std::string empty = FitsBytes( { Key( "SIMPLE", "T" ), Key( "BITPIX", "8" ), Key( "NAXIS", "0" ) }, "" );
   const auto tiles = []( const std::string& mark )
   {
      return FitsBytes( { Key( "XTENSION", "'BINTABLE'" ), Key( "BITPIX", "8" ), Key( "NAXIS", "2" ),
                          Key( "NAXIS1", "8" ), Key( "NAXIS2", "1" ), Key( "PCOUNT", "0" ), Key( "GCOUNT", "1" ),
                          Key( "TFIELDS", "1" ), Key( "TTYPE1", "'COMPRESSED_DATA'" ), Key( "TFORM1", "'1PB(1)'" ),
                          mark, Key( "ZCMPTYPE", "'GZIP_1  '" ), Key( "ZBITPIX", "8" ), Key( "ZNAXIS", "1" ),
                          Key( "ZNAXIS1", "0" ), Key( "EXTNAME", "'ICCProfile'" ) },
                        std::string( 8, '\0' ) );
   };
   const struct
   {
      const char* mark;
      bool compressed;
   } cases[] = {
       { "ZIMAGE  =                    T", true },
       { "HIERARCH ZIMAGE = T", true },
       { "HIERARCH  ZIMAGE  =  T", true },
       { "ZIMAGE= T", true },
       { "ZIMAGE   = T", true },
       { "ZIMAGE \t= T", true },
       { "ZIMAGE  = TRUE / compressed", true },
       { "zimage  = T", true },
       { "ZImage\t= T", true },
       { "hierarch zimage = T", true },
       // CFITSIO ends a name at its first blank or '=', and takes the value after the first '='.
       { "ZIMAGE X=                    T", true },
       { "ZIMAGE T =                   T", true },
       { "ZIMAGE /=                    T", true },
       { "ZIMAGE  X=T", true },
       { "ZIMAGE  = F", false },
       { "ZIMAGE  = 1", false },
       { "ZIMAGE  = 'T'", false },
       { "ZIMAGE    T", false },
   };
   for ( const auto& c : cases )
   {
      SCOPED_TRACE( c.mark );
      EXPECT_EQ( Outcome( "tiles.fits", primary + tiles( c.mark ) + ProfileExtension() ),
                 c.compressed ? "profile\n" + TileCompressedLeftOut( "Extension 1 (\"ICCProfile\")" ) : "profile" );
      EXPECT_EQ( Outcome( "empty.fits", empty + tiles( c.mark ) ),
                 c.compressed ? "FITS Support:\nCannot open a tile-compressed image: only the primary image of a FITS "
                                "file is read, uncompressed"
                              : "FITS Support:\nThe FITS file holds no image" );
      // The file ends within the block of the table's header, after its END card: CFITSIO takes the cards of the
      // block cut short all the same, and then fails to read it.
      const std::string whole = primary + tiles( c.mark );
      const std::string cut = whole.substr( 0, whole.find( "END     ", primary.size() ) + 80 );
      EXPECT_EQ( Outcome( "cut.fits", cut ),
                 "image\n" + LeftOut( "Extension 1 (\"ICCProfile\")",
                                      "its header cannot be read: error reading from FITS file" ) );
   }
}

// A binary table is stepped over by its size as the standard has it, NAXIS1 x NAXIS2 + PCOUNT, wherever its THEAP card
// places its heap (CFITSIO would size it as THEAP + PCOUNT and look for what follows elsewhere): a valid heap after a
// gap of a block or more, a heap beyond the end of the file or before the table's start. The profile after it is
// read, plain or gzipped, without a warning.
TEST_F( FITSTest, ATableIsSteppedOverByItsSizeWhereverItsHeapLies )
{
   const std::string primary = FitsBytes( ImageCards( 8, { 4, 4 } ), std::string( 16, '\1' ) );
   // One row with a descriptor of 4 bytes at the heap's start, the heap `gap` bytes after the rows.
   const auto table = []( int64_t gap, const std::string& heap )
   {
      return FitsBytes( { Key( "XTENSION", "'BINTABLE'" ), Key( "BITPIX", "8" ), Key( "NAXIS", "2" ),
                          Key( "NAXIS1", "8" ), Key( "NAXIS2", "1" ), Key( "PCOUNT", std::to_string( gap + 4 ) ),
                          Key( "GCOUNT", "1" ), Key( "TFIELDS", "1" ), Key( "TFORM1", "'1PB(4)'" ),
                          Key( "THEAP", heap ), Key( "EXTNAME", "'HEAP'" ) },
                        std::string( "\0\0\0\4\0\0\0\0", 8 ) + std::string( size_t( gap ), '\0' ) + "abcd" );
   };
   for ( int64_t gap : { 0, 4, 3000, 6000 } )
      EXPECT_EQ( Outcome( "heap.fits", primary + table( gap, std::to_string( 8 + gap ) ) + ProfileExtension() ),
                 "profile" )
          << gap;
   for ( const char* heap : { "1099511627776", "100000", "-3000", "12" } )
      EXPECT_EQ( Outcome( "heap.fits", primary + table( 12, heap ) + ProfileExtension() ), "profile" ) << heap;
   // A PCOUNT that counts the heap but not the gap before it (no valid FITS): the table's bytes go on past its data
   // unit, where nothing begins an extension. What follows is left out, plain or gzipped, and the warning says so.
   std::string uncovered = table( 3000, "3008" );
   uncovered.replace( uncovered.find( Key( "PCOUNT", "3004" ) ), 30, Key( "PCOUNT", "4" ) );
   EXPECT_EQ( Outcome( "heap.fits", primary + uncovered + ProfileExtension() ),
              "image\n" + LeftOut( "Extension 2", "extension 1 (\"HEAP\") places its heap (THEAP) beyond its data unit "
                                                  "of NAXIS1 x NAXIS2 + PCOUNT bytes, so what follows it is not where "
                                                  "its size says" ) );
}

// CFITSIO converts the values of the primary header's cards it reads for the data's shape and scaling with the C
// library, which skips tabs, line ends and the like before the digits and takes "104 x" for 104. Those values are
// read only as the standard writes them, with blanks, a sign or leading zeros; any other spelling refuses the file,
// naming the card, plain and gzipped: a tab before NAXIS 104 never reaches CFITSIO's array of 99 axes. Random groups
// count their PCOUNT and GCOUNT in the size of the data.
TEST_F( FITSTest, APrimaryHeadersStructuralValuesAreReadOnlyAsTheStandardWritesThem )
{
   const std::string open = "FITS Support:\nUnable to open FITS file\n";
   const auto unreadable = [&]( const std::string& card, const std::string& value )
   {
      return open + "Card " + card + " of the header holds a value that is not written as a FITS integer (\"" + value +
             "\")";
   };
   const std::string naxis104 =
       open + "Card 3 (NAXIS) of the header states 104 axes, more than the 99 that can be read";
   const auto axes104 = []( const std::string& naxis )
   {
      std::vector<std::string> cards = { Key( "SIMPLE", "T" ), Key( "BITPIX", "8" ), Key( "NAXIS", naxis ) };
      for ( int i = 1; i < 104; ++i )
         cards.push_back( Key( "NAXIS" + std::to_string( i ), "1" ) );
      cards.push_back( Key( "NAXIS104", "1094795585" ) );
      return FitsBytes( cards, std::string( 1, '\0' ) );
   };
   const auto image =
       []( const std::string& naxis1, const std::string& naxis2, const std::vector<std::string>& more = {} )
   {
      std::vector<std::string> cards = { Key( "SIMPLE", "T" ), Key( "BITPIX", "8" ), Key( "NAXIS", "2" ),
                                         Key( "NAXIS1", naxis1 ), Key( "NAXIS2", naxis2 ) };
      cards.insert( cards.end(), more.begin(), more.end() );
      return FitsBytes( cards, std::string( 12, '\1' ) );
   };
   struct Case
   {
      std::string what, bytes, outcome;
   };
   std::vector<Case> cases;
   const std::pair<const char*, std::string> spaces[] = { { "\t", "\\t" },   { "\v", "\\x0B" }, { "\f", "\\x0C" },
                                                          { "\r", "\\r" },   { "\n", "\\n" },   { " \t", "\\t" } };
   for ( const auto& [space, name] : spaces )
   {
      // Blanks before the value are no part of it.
      const std::string before = space;
      cases.push_back( { "NAXIS 104", axes104( before + "104" ), unreadable( "3 (NAXIS)", name + "104" ) } );
      cases.push_back( { "NAXIS1 2^62", image( before + "4611686018427387904", before + "4" ),
                         unreadable( "4 (NAXIS1)", name + "4611686018427387904" ) } );
      cases.push_back( { "NAXIS1 -1", image( before + "-1", "3" ), unreadable( "4 (NAXIS1)", name + "-1" ) } );
   }
   const std::vector<std::string> groups = { Key( "GROUPS", "T" ), Key( "PCOUNT", "4611686018427387904" ),
                                             Key( "GCOUNT", "4611686018427387904" ) };
   cases.insert(
       cases.end(),
       {
           { "NAXIS +104", axes104( "+104" ), naxis104 },
           { "NAXIS 0000000104", axes104( "0000000104" ), naxis104 },
           { "NAXIS 104 and a comment", axes104( "104/ comment" ), naxis104 },
           // A blank ends a number; what follows is a comment, as CFITSIO reads it too.
           { "NAXIS 104 and text", axes104( "104 junk" ), naxis104 },
           { "NAXIS 104 and a tab", axes104( "104\t" ), unreadable( "3 (NAXIS)", "104\\t" ) },
           // The value is the file's, quoted and escaped: none of it closes the quotes and goes on in the message's
           // words, nor starts a line.
           { "NAXIS1 with quotation marks", image( "8\"),_which_is_fine._(\"", "3" ),
             unreadable( "4 (NAXIS1)", "8\\\"),_which_is_fine._(\\\"" ) },
           { "NAXIS1 with a control byte", image( "8\x01\\", "3" ), unreadable( "4 (NAXIS1)", "8\\x01\\\\" ) },
           { "random groups beyond 64 bits", image( "0", "8", groups ),
             open + "Card 8 (GCOUNT) of the header makes the data larger than a file can hold" },
           { "PCOUNT after a tab", image( "4", "3", { Key( "PCOUNT", "\t0" ) } ),
             unreadable( "6 (PCOUNT)", "\\t0" ) },
           { "GCOUNT below zero", image( "4", "3", { Key( "GCOUNT", "-1" ) } ),
             open + "Card 6 (GCOUNT) of the header states a count below zero" },
           { "BSCALE after a tab", image( "4", "3", { Key( "BSCALE", "\t2.0" ) } ),
             open + "Card 6 (BSCALE) of the header holds a value that is not written as a FITS number "
                    "(\"\\t2.0\")" },
           { "EXTEND of a word", image( "4", "3", { Key( "EXTEND", "TRUE" ) } ),
             open + "Card 6 (EXTEND) of the header holds a value that is not written as T or F (\"TRUE\")" },
           // CFITSIO converts an exponent's D only in upper case, and fails on this one.
           { "BZERO with a d exponent", image( "4", "3", { Key( "BZERO", "0.0d0" ) } ),
             open + "Card 6 (BZERO) of the header holds a value that is not written as a FITS number (\"0.0d0\")" },
           { "a structural name in lower case", image( "4", "3", { Key( "bzero", "\t1" ) } ),
             open + "Card 6 (bzero) of the header holds a value that is not written as a FITS number "
                    "(\"\\t1\")" },
           { "a structural name after HIERARCH", image( "4", "3", { "HIERARCH BLANK = \t1" } ),
             unreadable( "6 (BLANK)", "\\t1" ) },
           { "values as the standard writes them",
             image( "+0000000000000000004", "3 / rows",
                    { Key( "EXTEND", "T" ), Key( "BSCALE", "1.0D0" ), Key( "BZERO", "-0.0e0" ), Key( "BLANK", "0007" ),
                      Key( "PCOUNT", "0" ), Key( "GCOUNT", "1" ), "HIERARCH BZERO = 0" } ),
             "image" },
       } );
   for ( const Case& c : cases )
   {
      SCOPED_TRACE( c.what );
      EXPECT_EQ( Outcome( "values.fits", c.bytes ), c.outcome );
   }
}

// BLANK and EXTEND without a value (an undefined one, or no value indicator, which makes a commentary card) are
// absent for CFITSIO, which interprets neither: the file opens with the pixels it has without the card, plain and
// gzipped, and the keywords read keep the card as the file has it.
TEST_F( FITSTest, BlankAndExtendWithoutAValueAreAbsent )
{
   const auto file = []( const std::vector<std::string>& more )
   {
      std::vector<std::string> cards = ImageCards( 16, { 4, 3 } );
      cards.insert( cards.end(), more.begin(), more.end() );
      std::vector<int16_t> samples;
      for ( int i = 0; i < 12; ++i )
         samples.push_back( int16_t( i * 5000 - 30000 ) );
      return FitsBytes( cards, BigEndian( samples ) );
   };
   WriteBytes( Path( "clean.fits" ), file( {} ) );
   const qor::Image clean = Read( Path( "clean.fits" ) );
   const std::pair<std::string, std::string> cards[] = {
       { "BLANK   =                      / no value given", "BLANK" },
       { "BLANK   this card has no value indicator", "BLANK" },
       { "EXTEND  =", "EXTEND" },
       { "EXTEND  no value indicator", "EXTEND" },
       { "HIERARCH BLANK =   / none", "BLANK" },
   };
   for ( const auto& [card, name] : cards )
   {
      SCOPED_TRACE( card );
      EXPECT_EQ( Outcome( "undefined.fits", file( { card } ) ), "image" );
      for ( const std::string& path : { Path( "undefined.fits" ), Path( "undefined.fits.gz" ) } )
      {
         EXPECT_TRUE( test::SamePixels( Read( path ), clean ) ) << path;
         ASSERT_EQ( options.keywords.Length(), 6 );
         const FITSHeaderKeyword& read = **std::next( options.keywords.begin(), 5 );
         EXPECT_EQ( read.name, name );
         EXPECT_EQ( read.value, "" );
      }
   }
}

// The primary header is read up to a bound, the same plain and gzipped, above any real header's length: a header of
// that many blocks opens, one that goes on past it is refused once the bound is read, with or without its END.
// The header is read as CFITSIO reads it in both ways: ended by END as CFITSIO names it, cut by bytes no header
// holds, and with a data unit of CFITSIO's size, PCOUNT and GCOUNT counted without random groups.
TEST_F( FITSTest, ThePrimaryHeaderIsReadAlikePlainAndGzippedUpToItsBound )
{
   const auto commented = []( int64_t cards, bool end )
   {
      std::vector<std::string> all = ImageCards( 8, { 4, 3 } );
      all.resize( size_t( cards - ( end ? 1 : 0 ) ), Key( "COMMENT", "a comment card" ) );
      return FitsBytes( all, std::string( 12, '\1' ), end );
   };
   const int64_t bound = formats::MaxFITSHeaderBlocks * 36;
   ASSERT_GE( bound, 100000 );
   const std::string beyond = "FITS Support:\nUnable to open FITS file\nThe header goes on beyond the " +
                              std::to_string( bound / 1000 ) + ",000 cards that can be read, without its END card";
   EXPECT_EQ( Outcome( "at-bound.fits", commented( bound, true ) ), "image" );
   EXPECT_EQ( Outcome( "past-bound.fits", commented( bound + 1, true ) ), beyond );
   EXPECT_EQ( Outcome( "no-end.fits", commented( bound + 100, false ) ), beyond );
   // A file that ends within its header, before END, is cut short, wherever it ends: at the bound too.
   const std::string cut =
       "FITS Support:\nUnable to open FITS file\nThe file ends within its header, before an END card";
   const auto unended = [&]( int64_t cards ) { return commented( cards, false ).substr( 0, size_t( cards * 80 ) ); };
   EXPECT_EQ( Outcome( "short.fits", unended( 3 * 36 ) ), cut );
   EXPECT_EQ( Outcome( "mid-card.fits", unended( 3 * 36 ).substr( 0, 2 * 2880 + 100 ) ), cut );
   EXPECT_EQ( Outcome( "ends-at-bound.fits", unended( bound ) ), cut );

   std::string endEquals = FitsBytes( ImageCards( 8, { 4, 3 } ), std::string( 12, '\1' ) );
   endEquals[5 * 80 + 3] = '=';
   EXPECT_EQ( Outcome( "end-equals.fits", endEquals ), "image" );
   EXPECT_EQ( Outcome( "zeros.fits", FitsBytes( ImageCards( 8, { 4, 3 } ), std::string( 2880, '\0' ), false ) ),
              "FITS Support:\nUnable to open FITS file\nCard 37 of the header holds the byte 0x00 in its keyword "
              "name, which a FITS header may not hold" );

   const std::vector<std::string> counts[] = {
       { Key( "PCOUNT", "2880" ) },
       { Key( "GCOUNT", "300" ) },
       { Key( "PCOUNT", "2880" ), Key( "PCOUNT", "5760" ), Key( "PCOUNT", "0" ) },
       { Key( "GROUPS", "T" ), Key( "PCOUNT", "2880" ) },
       // CFITSIO takes the counts under their names as written only, after HIERARCH too.
       { Key( "pcount", "2880" ) },
       { "HIERARCH PCOUNT = 2880" },
       { Key( "PCOUNT", "2880" ), Key( "gcount", "2" ) },
       { Key( "PCOUNT", "2880" ), "HIERARCH GCOUNT = 2" },
   };
   for ( const auto& more : counts )
   {
      SCOPED_TRACE( more[0] );
      std::vector<std::string> cards = ImageCards( 8, { 4, 3 } );
      cards.insert( cards.end(), more.begin(), more.end() );
      std::string bytes = FitsBytes( cards, "" );
      const int64_t dataBytes = [&]
      {
         // The size CFITSIO gives the data unit of the plain file.
         WriteBytes( Path( "counts.fits" ), bytes + std::string( 5 * 2880, '\1' ) );
         fitsfile* f = nullptr;
         int status = 0;
         LONGLONG head = 0, data = 0, end = 0;
         EXPECT_EQ( ffopen( &f, Path( "counts.fits" ).c_str(), READONLY, &status ), 0 );
         ffghadll( f, &head, &data, &end, &status );
         ffclos( f, &status );
         return int64_t( end - data );
      }();
      bytes += std::string( size_t( dataBytes ), '\1' );
      EXPECT_EQ( Outcome( "counts.fits", bytes + ProfileExtension() ), "profile" );
   }

   // A card CFITSIO names END ends the header, HIERARCH END too: what follows it in its block is data, plain and
   // gzipped, and the END after it, with a count before, is no card at all.
   std::vector<std::string> cards = ImageCards( 8, { 4, 3 } );
   cards.push_back( "HIERARCH END = 1" );
   cards.resize( 60, Key( "COMMENT", "read as data" ) );
   cards.push_back( Key( "PCOUNT", "2880" ) );
   const std::string hierarchEnd = FitsBytes( cards, "" );
   ASSERT_EQ( hierarchEnd.size(), 2u * 2880 );
   EXPECT_EQ( Outcome( "hierarch-end.fits", hierarchEnd ), "image" );
   WriteBytes( Path( "pixels.fits" ), FitsBytes( ImageCards( 8, { 4, 3 } ), hierarchEnd.substr( 2880, 12 ) ) );
   const qor::Image pixels = Read( Path( "pixels.fits" ) );
   for ( const std::string& path : { Path( "hierarch-end.fits" ), Path( "hierarch-end.fits.gz" ) } )
      EXPECT_TRUE( test::SamePixels( Read( path ), pixels ) ) << path;
}

// The keywords read keep the text of the file's cards, though CFITSIO is shown the structural ones otherwise.
TEST_F( FITSTest, TheKeywordsReadKeepTheFilesText )
{
   WriteBytes( Path( "text.fits" ), FitsBytes( { Key( "SIMPLE", "T" ) + " / standard", Key( "BITPIX", "8" ),
                                                 Key( "NAXIS", "002" ), Key( "NAXIS1", "+4" ) + " / width",
                                                 "NAXIS2  = 3", "HIERARCH BZERO = 0 / none", Key( "OBJECT", "'M31'" ) },
                                               std::string( 12, '\1' ) ) );
   Read( Path( "text.fits" ) );
   std::vector<std::string> texts;
   for ( const FITSHeaderKeyword* k : options.keywords )
      texts.push_back( k->name + "|" + k->value + "|" + k->comment );
   EXPECT_EQ( texts, ( std::vector<std::string>{ "SIMPLE|T|standard", "BITPIX|8|", "NAXIS|002|", "NAXIS1|+4|width",
                                                 "NAXIS2|3|", "BZERO|0|none", "OBJECT|'M31'|" } ) );
}

// CFITSIO reads the primary header from the bytes the check read, never from the file again: a file rewritten after
// the check (in a folder others may write, or on a share that serves other bytes on a second read) shows CFITSIO
// only what was checked.
TEST_F( FITSTest, CFITSIOReadsThePrimaryHeaderTheCheckRead )
{
   std::vector<std::string> cards = ImageCards( 8, { 4, 3 } );
   for ( int i = 3; i <= 104; ++i )
      cards.push_back( Key( "COMMENT", "x" ) );
   const std::string checked = FitsBytes( cards, std::string( 12, '\1' ) );
   cards = ImageCards( 8, std::vector<int64_t>( 104, 1 ) );
   cards.back() = Key( "NAXIS104", "1094795585" );
   const std::string later = FitsBytes( cards, std::string( 12, '\1' ) );
   ASSERT_EQ( checked.size(), later.size() );
   const std::string path = Path( "later.fits" );
   WriteBytes( path, checked );
   const int fd = ::open( path.c_str(), O_RDONLY | O_CLOEXEC );
   ASSERT_GE( fd, 0 );
   const auto header = formats::CheckPrimaryHeaderForCFITSIO( fd, path );
   WriteBytes( path, later );
   formats::DescriptorChannel channel;
   channel.Attach( fd );
   channel.ShowPrimary( header );
   fitsfile* f = nullptr;
   int status = 0;
   ASSERT_EQ( ffopen( &f, channel.Url().c_str(), READONLY, &status ), 0 );
   int naxis = 0;
   LONGLONG axes[2] = {};
   EXPECT_EQ( ffgidm( f, &naxis, &status ), 0 );
   EXPECT_EQ( ffgiszll( f, 2, axes, &status ), 0 );
   EXPECT_EQ( naxis, 2 );
   EXPECT_EQ( axes[0], 4 );
   EXPECT_EQ( axes[1], 3 );
   ffclos( f, &status );
   channel.Detach();
   ::close( fd );
}

// An extension header is read only when its mandatory cards stand in their places, with their names and integer
// values of 64 bits, its data unit fits in a file, and the name field of every card before END holds text; otherwise
// it is left out with all that follows it, plain or gzipped, and a warning says which and why. Any other name is read
// as CFITSIO reads it: lower case, a blank, a dot, a tab; the extension after it is read too.
TEST_F( FITSTest, AnExtensionIsReadOnlyWithItsMandatoryCardsInPlaceAndTextInItsNameFields )
{
   const std::string primary = FitsBytes( ImageCards( 16, { 16, 16 } ), std::string( 512, '\0' ) );
   // The profile's extension with a card replaced (at `place`) or added before EXTNAME (place -1), or a card
   // removed (an empty card).
   const auto profileWith = []( const std::string& card, int place )
   {
      std::vector<std::string> cards = ProfileCards();
      if ( place < 0 )
         cards.insert( cards.end() - 1, card );
      else if ( card.empty() )
         cards.erase( cards.begin() + place );
      else
         cards[size_t( place )] = card;
      return ProfileExtension( cards );
   };
   // A binary table of one 4-byte column named as the profile is, with its card at `place` replaced; the profile
   // follows it.
   const auto tableWith = [&]( const std::string& card, int place )
   {
      std::vector<std::string> cards = { Key( "XTENSION", "'BINTABLE'" ),
                                         Key( "BITPIX", "8" ),
                                         Key( "NAXIS", "2" ),
                                         Key( "NAXIS1", "4" ),
                                         Key( "NAXIS2", "1" ),
                                         Key( "PCOUNT", "0" ),
                                         Key( "GCOUNT", "1" ),
                                         Key( "TFIELDS", "1" ),
                                         Key( "TFORM1", "'4B'" ),
                                         Key( "EXTNAME", "'ICCProfile'" ) };
      if ( place >= 0 )
         cards[size_t( place )] = card;
      return FitsBytes( cards, std::string( 4, '\0' ) ) + ProfileExtension();
   };
   const std::string bytesOutsideASCII( 54, '\xFF' );
   // The unpacker of a gzipped file must know where each data unit ends to go on to the end of the stream: where a
   // mandatory card is not what it must be, it refuses the file.
   const std::string invalid = "FITS Support:\nThe compressed file holds no valid FITS header";
   const std::string image = "image\n";
   const std::string first = "Extension 1";
   const std::string misplaced = " card an extension needs there";
   const std::string badValue = " is not one an extension may have";
   const std::string outsideText = " in its keyword name, which a FITS header may not hold";
   const struct
   {
      const char* what;
      std::string extensions;
      std::string outcome;
      std::string gzipped = ""; // when it differs
   } cases[] = {
       { "names and cards as FITS has them",
         profileWith( "        blank name: a comment", -1 ) + profileWith( "COMMENT   a comment", -1 ), "profile" },
       { "HISTORY, CONTINUE and HIERARCH",
         profileWith( "HISTORY made by hand", -1 ) + profileWith( "HIERARCH ESO DET CHIP = 'one' / chip", -1 ),
         "profile" },
       { "names with digits, hyphens and underscores",
         profileWith( Key( "DATE-OBS", "'2020-01-01'" ), -1 ) + profileWith( Key( "EXP_T2", "30" ), -1 ), "profile" },
       { "a long string continued", profileWith( "CONTINUE  'more text'", -1 ), "profile" },
       { "a table read as before", tableWith( "", -1 ), "profile" },
       { "a name in lower case",
         profileWith( Key( "date-obs", "'2020-01-01'" ), -1 ) + profileWith( "exptime =                 10.0", -1 ),
         "profile" },
       { "a name with a blank inside", profileWith( "DATE OBS= '2020-01-01'", -1 ), "profile" },
       { "a name after a blank", profileWith( " DATEOBS= '2020-01-01'", -1 ), "profile" },
       { "a name with a dot", profileWith( Key( "DATE.OBS", "'2020-01-01'" ), -1 ), "profile" },
       { "a tab in a name field", profileWith( "COMMENT\tx", -1 ) + profileWith( "\tDATE  = 1", -1 ), "profile" },
       { "a tab in a table's name field", tableWith( "COMMENT\tx", 9 ), "profile" },
       { "a name of bytes outside ASCII in a table's GCOUNT place", tableWith( bytesOutsideASCII, 6 ),
         image + LeftOut( first, "card 7 holds the byte 0xFF" + outsideText ) },
       { "a table's NAXIS1 below zero", tableWith( Key( "NAXIS1", "-4" ), 3 ),
         image + LeftOut( first, "the value of its NAXIS1 card (card 4)" + badValue ), invalid },
       { "a table's NAXIS2 not a whole number", tableWith( Key( "NAXIS2", "1.0" ), 4 ),
         image + LeftOut( first, "the value of its NAXIS2 card (card 5)" + badValue ), invalid },
       { "a table's NAXIS2 a string", tableWith( Key( "NAXIS2", "'1'" ), 4 ),
         image + LeftOut( first, "the value of its NAXIS2 card (card 5)" + badValue ), invalid },
       // Names are compared as CFITSIO compares them: a leading blank is part of the name.
       { "a profile's name after a blank", profileWith( Key( "EXTNAME", "' ICCProfile'" ), 6 ), "image" },
       { "a profile's name in lower case before trailing blanks", profileWith( Key( "EXTNAME", "'iccprofile  '" ), 6 ),
         "profile" },
       // Cards CFITSIO would read of a table, where the standard does not size it by: passed over.
       { "a table's TFIELDS out of its place", tableWith( Key( "TFORM1", "'4B'" ), 7 ), "profile" },
       { "a name of bytes outside ASCII", profileWith( bytesOutsideASCII, -1 ),
         image + LeftOut( first, "card 7 holds the byte 0xFF" + outsideText ) },
       { "a line end in a name field", profileWith( "DATE\nOBS= 1", -1 ),
         image + LeftOut( first, "card 7 (DATE) holds a line end" + outsideText ) },
       { "PCOUNT and GCOUNT swapped", profileWith( Key( "GCOUNT", "1" ), 4 ),
         image + LeftOut( first, "card 5 is not the PCOUNT" + misplaced ) },
       { "PCOUNT missing", profileWith( "", 4 ), image + LeftOut( first, "card 5 is not the PCOUNT" + misplaced ) },
       { "a mandatory name in lower case", profileWith( Key( "naxis1", "300" ), 3 ),
         image + LeftOut( first, "card 4 is not the NAXIS1" + misplaced ), invalid },
       { "a tab in a mandatory name", profileWith( Key( "NAXIS1\t", "300" ), 3 ),
         image + LeftOut( first, "card 4 is not the NAXIS1" + misplaced ), invalid },
       { "NAXIS1 not a whole number", profileWith( Key( "NAXIS1", "300.0" ), 3 ),
         image + LeftOut( first, "the value of its NAXIS1 card (card 4)" + badValue ), invalid },
       { "BITPIX not a sample type", profileWith( Key( "BITPIX", "7" ), 1 ),
         image + LeftOut( first, "the value of its BITPIX card (card 2)" + badValue ), invalid },
       { "NAXIS1 in all 20 columns of the fixed format", profileWith( Key( "NAXIS1", "00000000000000000300" ), 3 ),
         "profile" },
       // The profile's bytes begin the data unit, whatever its PCOUNT and GCOUNT; a unit of no bytes holds none.
       { "a profile with PCOUNT 4", profileWith( Key( "PCOUNT", "4" ), 4 ), "profile" },
       { "a profile with GCOUNT 2", profileWith( Key( "GCOUNT", "2" ), 5 ), "profile" },
       { "a profile with GCOUNT 0", profileWith( Key( "GCOUNT", "0" ), 5 ),
         "FITS Support:\nInvalid ICC Profile extension HDU in FITS file" },
       // CFITSIO would refuse the image extension (a name runs on past the name field into a tab), but it is shown
       // the profile as the program reads it.
       { "a tab in a name past its field", profileWith( "ABCDEFGHI\tJ", -1 ), "profile" },
       // Sizes beyond 64 bits: the size cards themselves, or what they make together.
       { "a table's NAXIS2 beyond 64 bits", tableWith( Key( "NAXIS2", "9223372036854775808" ), 4 ),
         image + LeftOut( first, "the value of its NAXIS2 card (card 5)" + badValue ) },
       { "a table's size beyond 64 bits", tableWith( Key( "NAXIS2", "9223372036854775807" ), 4 ),
         image + LeftOut( first + " (\"ICCProfile\")", "the data its header declares are more than a file can hold" ) },
       // The second extension is left out, the first read.
       { "a header cut short by the end of the file",
         ProfileExtension() + FitsBytes( { Key( "XTENSION", "'IMAGE   '" ), Key( "BITPIX", "8" ), Key( "NAXIS", "0" ),
                                           Key( "PCOUNT", "0" ), Key( "GCOUNT", "1" ), Key( "EXTNAME", "'CUT'" ) },
                                         "", false ),
         "profile\n" + LeftOut( "Extension 2 (\"CUT\")", "its header ends with the file before its END card" ),
         "FITS Support:\nThe compressed file ends before the data its header announces" },
   };
   for ( const auto& c : cases )
   {
      SCOPED_TRACE( c.what );
      const auto [plain, gzipped] = Outcomes( "extensions.fits", primary + c.extensions );
      EXPECT_EQ( plain, c.outcome );
      EXPECT_EQ( gzipped, c.gzipped.empty() ? c.outcome : c.gzipped );
   }
}

// A file that does not begin with a FITS header is refused from its first block, however large it is: zeros, a
// text, a header whose cards give way to zeros. (The files are sparse: 1 GB each, and nothing on the disk.)
TEST_F( FITSTest, AFileThatIsNoFITSFileIsRefusedWithoutBeingReadWhole )
{
   std::string text;
   for ( int line = 0; line < 100; ++line )
      text += "Observing log, night " + std::to_string( line ) + ": clear.\n";
   const struct
   {
      const char* name;
      std::string head;
      std::string cause;
   } cases[] = {
       { "zeros.fits", "", "\nNot a FITS file" },
       { "text.fits", text, "\nNot a FITS file" },
       { "header.fits", Card( Key( "SIMPLE", "T" ) ) + Card( Key( "BITPIX", "8" ) ),
         "\nCard 3 of the header holds the byte 0x00 in its keyword name, which a FITS header may not hold" } };
   ASSERT_GE( BytesRead(), 0 );
   for ( const auto& c : cases )
   {
      SCOPED_TRACE( c.name );
      const std::string path = Path( c.name );
      WriteBytes( path, c.head );
      std::filesystem::resize_file( path, uintmax_t( 1 ) << 30 );
      const int64_t before = BytesRead();
      EXPECT_EQ( ReadFailure( path ), "FITS Support:\nUnable to open FITS file:\n" + path + c.cause );
      EXPECT_LT( BytesRead() - before, int64_t( 1 ) << 20 );
      std::filesystem::remove( path );
   }
}

// A table extension saying millions of columns (CFITSIO would set aside memory for all of them, 3 GB for these 20
// million) is stepped over by its size like any other table, plain or gzipped, and the profile after it read.
TEST_F( FITSTest, ATableSayingMoreColumnsThanATableHasTakesNoMemory )
{
   const std::string primary = FitsBytes( ImageCards( 8, { 4, 4 } ), std::string( 16, '\1' ) );
   // A table of 32-bit columns, `forms` of them described.
   const auto table = []( const std::string& columns, int forms )
   {
      std::vector<std::string> cards = { Key( "XTENSION", "'BINTABLE'" ),
                                         Key( "BITPIX", "8" ),
                                         Key( "NAXIS", "2" ),
                                         Key( "NAXIS1", std::to_string( 4 * forms ) ),
                                         Key( "NAXIS2", "1" ),
                                         Key( "PCOUNT", "0" ),
                                         Key( "GCOUNT", "1" ),
                                         Key( "TFIELDS", columns ) };
      for ( int i = 1; i <= forms; ++i )
         cards.push_back( Key( "TFORM" + std::to_string( i ), "'1J'" ) );
      cards.push_back( Key( "EXTNAME", "'TABLE'" ) );
      return FitsBytes( cards, std::string( 4 * forms, '\0' ) );
   };
   const std::string profileExtension = ProfileExtension();
   // The peak is that of the process since it started, unless it is reset first: without the reset, a peak an
   // earlier test left would hide any growth here. The measure must see memory that is taken, or it proves nothing.
   if ( !ResetPeakMemory() )
      GTEST_SKIP() << "the peak memory of the process cannot be reset here, so its growth cannot be measured";
   {
      const int64_t before = PeakMemory();
      std::vector<char> taken( size_t( 300 ) << 20, '\1' );
      EXPECT_GE( PeakMemory() - before, int64_t( taken.size() ) - ( int64_t( 16 ) << 20 ) );
   }
   const struct
   {
      const char* columns;
      int forms;
   } cases[] = { { "20000000", 1 }, { "2.0D7", 1 }, { "'20000000'", 1 }, { "1", 1 }, { "999", 999 } };
   for ( const auto& c : cases )
   {
      SCOPED_TRACE( c.columns );
      WriteBytes( Path( "table.fits" ), primary + table( c.columns, c.forms ) + profileExtension );
      ASSERT_EQ( std::system( ( "gzip -n -f -k '" + Path( "table.fits" ) + "'" ).c_str() ), 0 );
      for ( const std::string& path : { Path( "table.fits" ), Path( "table.fits.gz" ) } )
      {
         profile.reset();
         ASSERT_TRUE( ResetPeakMemory() );
         const int64_t before = PeakMemory();
         EXPECT_EQ( ReadFailure( path ), "" ) << path;
         EXPECT_NE( profile, nullptr ) << path;
         EXPECT_LT( PeakMemory() - before, int64_t( 256 ) << 20 ) << path;
      }
   }
}

// ---------------------------------------------------------------------------------------------------------------
// Writing: replacement, failures, progress and abort

TEST_F( FITSTest, WritingReplacesAnExistingFileOnlyWhenComplete )
{
   qor::Image image( 2, 2 );
   image.Fill( 0, 1.0f );
   WriteBytes( Path( "a.fits" ), "old" );
   WriteFITS( image, Path( "a.fits" ), nullptr, nullptr, nullptr );
   EXPECT_EQ( StoredValues<long>( Path( "a.fits" ), TLONG ), std::vector<long>( 4, 65535 ) );

   try
   {
      WriteFITS( image, Path( "no/such/folder/a.fits" ), nullptr, nullptr, nullptr );
      ADD_FAILURE();
   }
   catch ( const FITSUnableToCreateFile& x )
   {
      EXPECT_EQ( x.Message(), "FITS Support:\nUnable to create FITS file:\n" + Path( "no/such/folder/a.fits" ) );
   }
   qor::Image empty;
   EXPECT_THROW( WriteFITS( empty, Path( "e.fits" ), nullptr, nullptr, nullptr ), FITSUnableToCreatePrimaryHDU );
   EXPECT_FALSE( std::filesystem::exists( Path( "e.fits" ) ) );
}

// The access rights of every file in a folder, looked at whenever the writer reports progress.
struct RightsWatch
{
   std::filesystem::path folder;
   mode_t othersMay = 0; // what any file gave group or others at any look
   int filesSeen = 0;

   static int32_t Callback( void* data, int32_t event, qor::StatusCallback& )
   {
      auto* w = static_cast<RightsWatch*>( data );
      if ( event == qor::StatusCallback::Progress )
         for ( const auto& e : std::filesystem::directory_iterator( w->folder ) )
         {
            struct stat info = {};
            ::stat( e.path().c_str(), &info );
            w->othersMay |= info.st_mode & 077;
            ++w->filesSeen;
         }
      return 0;
   }
};

// The new pixels of a private file are never where others may read them, not even half-way through the save (where a
// killed save would leave them), through CFITSIO as past it.
TEST_F( FITSTest, ReplacingAPrivateFileKeepsTheNewPixelsPrivateAtEveryMoment )
{
   qor::Image image = test::RandomImage( 64, 2000, 3, qor::ColorSpace::RGB, 9 );
   const std::string path = Path( "private.fits" );
   for ( const FITSOptions& o : { Format( 16, true, false ), Format( 32, false, true ) } )
   {
      SCOPED_TRACE( o.floatingPoint ? "float" : "integer" );
      WriteBytes( path, "secret" );
      ::chmod( path.c_str(), 0600 );
      RightsWatch watch{ dir.Path() };
      image.Status().SetCallback( &RightsWatch::Callback, &watch );
      FITSOptions written = o;
      WriteFITS( image, path, &written, nullptr, nullptr );
      EXPECT_GT( watch.filesSeen, 2 ); // the new file was seen beside the former one
      EXPECT_EQ( watch.othersMay, 0u );
      struct stat info = {};
      ASSERT_EQ( ::stat( path.c_str(), &info ), 0 );
      EXPECT_EQ( info.st_mode & 0777, 0600u );
   }
}

// A name as long as the file system allows (255 bytes) is written like any other, new or over a file.
TEST_F( FITSTest, NamesAsLongAsTheFileSystemAllowsAreWritten )
{
   qor::Image image( 3, 2 );
   image.Fill( 0, 0.5f );
   for ( size_t length : { size_t( 233 ), size_t( 234 ), size_t( 255 ) } )
   {
      SCOPED_TRACE( length );
      const std::string path = Path( std::string( length - 5, 'n' ) + ".fits" );
      for ( int round = 0; round < 2; ++round )
         WriteFITS( image, path, nullptr, nullptr, nullptr );
      EXPECT_EQ( Read( path ).NumberOfPixels(), 6 );
   }
   EXPECT_EQ( std::distance( std::filesystem::directory_iterator( dir.Path() ), {} ), 3 );
}

// A write the system refuses is reported as a failed write with the system's reason, whichever call found it: the
// integer formats go through CFITSIO's buffers, the floating-point ones past them.
TEST_F( FITSTest, AWriteTheSystemRefusesIsReportedWithTheSystemsReason )
{
   const qor::Image image = test::RandomImage( 300, 200, 3, qor::ColorSpace::RGB, 3 );
   const std::string expected =
       "FITS Support:\nError writing FITS file:\n" + Path( "full.fits" ) + "\n" + std::strerror( EFBIG );
   for ( const FITSOptions& o : { Format( 8, true, false ), Format( 16, true, false ), Format( 32, false, false ),
                                  Format( 32, false, true ), Format( 64, false, true ) } )
   {
      FITSOptions written = o;
      WriteFITS( image, Path( "whole.fits" ), &written, nullptr, nullptr );
      const auto size = rlim_t( std::filesystem::file_size( Path( "whole.fits" ) ) );
      std::filesystem::remove( Path( "whole.fits" ) );
      // The limit is reached among the samples, or only by the last block.
      for ( rlim_t bytes : { size / 3, size - 1 } )
      {
         SCOPED_TRACE( std::to_string( o.bitsPerSample ) + ( o.floatingPoint ? " float, " : ", " ) +
                       std::to_string( bytes ) + " of " + std::to_string( size ) + " bytes" );
         test::FileSizeLimit limit( bytes );
         try
         {
            WriteFITS( image, Path( "full.fits" ), &written, nullptr, nullptr );
            ADD_FAILURE() << "no exception";
         }
         catch ( const FITSException& x )
         {
            EXPECT_EQ( x.Message(), expected );
            EXPECT_EQ( x.SystemError(), EFBIG );
         }
         EXPECT_TRUE( std::filesystem::is_empty( dir.Path() ) );
      }
   }
}

// Float data units are the clamped samples in big-endian order, channel after channel, then zeros to the 2880-byte
// block; an extension header follows at once. Large enough for several blocks of rows per channel.
TEST_F( FITSTest, FloatDataUnitsHoldTheClampedSamplesBigEndianAndZeroPadding )
{
   qor::Image image = test::RandomImage( 1500, 1001, 2, qor::ColorSpace::Gray, 11 );
   const float special[] = { NaN, -0.0f, 1.5f, -2.0f, std::numeric_limits<float>::infinity(), 1.0f };
   for ( size_t i = 0; i < std::size( special ); ++i )
      image[1][i] = special[i];
   const std::vector<uint8_t> icc = Profile( 300, 300 );
   for ( int bits : { 32, 64 } )
      for ( bool extension : { false, true } )
      {
         SCOPED_TRACE( std::to_string( bits ) + ( extension ? " with a profile" : "" ) );
         FITSOptions o = Format( bits, false, true );
         WriteFITS( image, Path( "d.fits" ), &o, extension ? &icc : nullptr, nullptr );
         const std::string bytes = ReadBytes( Path( "d.fits" ) );
         size_t end = 0;
         while ( end < bytes.size() && bytes.compare( end, 80, Card( "END" ) ) != 0 )
            end += 80;
         const size_t start = ( end / 2880 + 1 ) * 2880;
         std::string expected;
         for ( int c = 0; c < 2; ++c )
         {
            std::vector<float> clamped( image[c], image[c] + image.NumberOfPixels() );
            for ( float& v : clamped )
               v = v > 0 ? std::min( v, 1.0f ) : 0.0f;
            expected +=
                bits == 32 ? BigEndian( clamped ) : BigEndian( std::vector<double>( clamped.begin(), clamped.end() ) );
         }
         const size_t padded = ( expected.size() + 2879 ) / 2880 * 2880;
         ASSERT_GE( bytes.size(), start + padded );
         EXPECT_TRUE( bytes.compare( start, expected.size(), expected ) == 0 );
         EXPECT_EQ( bytes.substr( start + expected.size(), padded - expected.size() ),
                    std::string( padded - expected.size(), '\0' ) );
         EXPECT_EQ( bytes.size() > start + padded, extension );
         if ( extension )
         {
            EXPECT_EQ( bytes.substr( start + padded, 8 ), "XTENSION" );
         }
         ExpectVerified( Path( "d.fits" ) );
      }
}

TEST_F( FITSTest, ProgressTextsAndAbort )
{
   qor::Image image = test::RandomImage( 64, 2000, 3, qor::ColorSpace::RGB, 5 );
   Monitor m;
   image.Status().SetCallback( &Monitor::Callback, &m );
   FITSOptions o = Format( 32, false, true );
   WriteFITS( image, Path( "p.fits" ), &o, nullptr, nullptr );
   EXPECT_EQ( m.texts, std::vector<std::string>{ "Writing FITS file: 3 channel(s), 64x2000 pixels." } );

   m.texts.clear();
   qor::Image target;
   target.Status().SetCallback( &Monitor::Callback, &m );
   ReadFITS( target, Path( "p.fits" ), options, profile, &iptc );
   EXPECT_EQ( m.texts, ( std::vector<std::string>{ "Loading FITS file: 3 channel(s), 64x2000 pixels.",
                                                   "Normalizing pixel values" } ) );
   EXPECT_TRUE( test::SamePixels( target, image ) );

   // An abort while reading leaves the image as it was; one while writing leaves no file.
   qor::Image kept( 2, 1 );
   kept.Fill( 0, 0.125f );
   kept.Status().SetCallback( &Monitor::Callback, &m );
   m.progress = 0;
   m.abortAt = 3;
   EXPECT_THROW( ReadFITS( kept, Path( "p.fits" ), options, profile, &iptc ), qor::Image::AbortProcessEvent );
   EXPECT_EQ( kept.Width(), 2 );
   EXPECT_EQ( kept[0][1], 0.125f );
   m.progress = 0;
   EXPECT_THROW( WriteFITS( image, Path( "q.fits" ), &o, nullptr, nullptr ), qor::Image::AbortProcessEvent );
   EXPECT_EQ( std::distance( std::filesystem::directory_iterator( dir.Path() ), {} ), 1 );
}
