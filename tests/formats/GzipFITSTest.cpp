// gzip-compressed FITS files: read as the plain file would be, with progress and abort, and refused without being
// unpacked further than their headers announce: bombs, files cut short, damaged data.

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "TestDirs.h"
#include "classlib/ImageTestSupport.h"
#include "formats/FITS.h"
#include "formats/GzipFITS.h"
#include "platform/SystemMemory.h"

namespace
{

void WriteBytes( const std::string& path, const std::string& bytes )
{
   std::ofstream( path, std::ios::binary ) << bytes;
}

std::string ReadBytes( const std::string& path )
{
   std::ifstream in( path, std::ios::binary );
   return std::string( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
}

// A gzip writer over a string: each Add compresses its bytes up to a full flush (the compressor starts afresh after
// it, so that the same bytes added twice give the same compressed bytes, which AddRepeated repeats); End adds the
// check sum and length of all the bytes added.
class Gzip
{
public:
   Gzip()
   {
      z.zalloc = Z_NULL;
      deflateInit2( &z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY );
   }
   ~Gzip() { deflateEnd( &z ); }

   std::string Add( const std::string& bytes, int flush = Z_FULL_FLUSH )
   {
      crc = crc32_combine( crc, crc32( 0, reinterpret_cast<const Bytef*>( bytes.data() ), uInt( bytes.size() ) ),
                           z_off_t( bytes.size() ) );
      length += bytes.size();
      std::string out;
      z.next_in = reinterpret_cast<Bytef*>( const_cast<char*>( bytes.data() ) );
      z.avail_in = uInt( bytes.size() );
      do
      {
         char chunk[65536];
         z.next_out = reinterpret_cast<Bytef*>( chunk );
         z.avail_out = sizeof chunk;
         deflate( &z, flush );
         out.append( chunk, sizeof chunk - z.avail_out );
      } while ( z.avail_out == 0 );
      return out;
   }
   std::string AddRepeated( const std::string& bytes, int64_t times )
   {
      const std::string once = Add( bytes );
      std::string out = once;
      const uLong onceCrc = crc32( 0, reinterpret_cast<const Bytef*>( bytes.data() ), uInt( bytes.size() ) );
      for ( int64_t i = 1; i < times; ++i )
      {
         out += once;
         crc = crc32_combine( crc, onceCrc, z_off_t( bytes.size() ) );
         length += bytes.size();
      }
      return out;
   }

   std::string End()
   {
      std::string out = Add( std::string(), Z_FINISH );
      for ( int i = 0; i < 4; ++i )
      {
         out[out.size() - 8 + i] = char( crc >> ( 8 * i ) );
         out[out.size() - 4 + i] = char( length >> ( 8 * i ) );
      }
      return out;
   }

private:
   z_stream z = {};
   uLong crc = 0;
   uint64_t length = 0;
};

std::string Compressed( const std::string& bytes )
{
   Gzip gzip;
   std::string out = gzip.Add( bytes );
   return out + gzip.End();
}

// A card "NAME = value / comment", the value right-aligned in column 30.
std::string Card( std::string name, const std::string& value, const std::string& comment = std::string() )
{
   name.resize( 8, ' ' );
   const std::string card = name + "= " + std::string( value.size() < 20 ? 20 - value.size() : 0, ' ' ) + value;
   return comment.empty() ? card : card + " / " + comment;
}

// A header of the cards given, END added, padded to whole blocks of 2880 bytes.
std::string HeaderOfCards( std::vector<std::string> cards )
{
   cards.push_back( "END" );
   std::string bytes;
   for ( std::string& card : cards )
   {
      card.resize( 80, ' ' );
      bytes += card;
   }
   bytes.resize( ( bytes.size() + 2879 ) / 2880 * 2880, ' ' );
   return bytes;
}

// A header of FITS cards ("NAME = value", END added), padded to 2880 bytes.
std::string Header( const std::vector<std::pair<std::string, std::string>>& cards )
{
   std::vector<std::string> lines;
   for ( const auto& [name, value] : cards )
      lines.push_back( Card( name, value ) );
   return HeaderOfCards( lines );
}

// Data padded with zeros to whole blocks of 2880 bytes.
std::string Padded( std::string data )
{
   data.resize( ( data.size() + 2879 ) / 2880 * 2880, '\0' );
   return data;
}

std::string ImageHeader( int bitpix, std::vector<int64_t> axes )
{
   std::vector<std::pair<std::string, std::string>> cards = {
       { "SIMPLE", "T" }, { "BITPIX", std::to_string( bitpix ) }, { "NAXIS", std::to_string( axes.size() ) } };
   for ( size_t i = 0; i < axes.size(); ++i )
      cards.push_back( { "NAXIS" + std::to_string( i + 1 ), std::to_string( axes[i] ) } );
   return Header( cards );
}

// An image extension of 8-bit samples along the axes given, with the data given.
std::string ImageExtension( std::vector<int64_t> axes, const std::vector<std::string>& more,
                            const std::string& data = std::string() )
{
   std::vector<std::string> cards = { Card( "XTENSION", "'IMAGE   '" ), Card( "BITPIX", "8" ),
                                      Card( "NAXIS", std::to_string( axes.size() ) ) };
   for ( size_t i = 0; i < axes.size(); ++i )
      cards.push_back( Card( "NAXIS" + std::to_string( i + 1 ), std::to_string( axes[i] ) ) );
   cards.push_back( Card( "PCOUNT", "0" ) );
   cards.push_back( Card( "GCOUNT", "1" ) );
   cards.insert( cards.end(), more.begin(), more.end() );
   return HeaderOfCards( cards ) + Padded( data );
}

// The memory taken by the files in memory that the reader unpacks compressed files into, found among the open
// descriptors of the process.
uint64_t UnpackedFileBytes()
{
   uint64_t bytes = 0;
   for ( const auto& entry : std::filesystem::directory_iterator( "/proc/self/fd" ) )
   {
      std::error_code error;
      const std::string target = std::filesystem::read_symlink( entry.path(), error ).string();
      struct stat info = {};
      if ( target.rfind( "/memfd:lumenforge-fits", 0 ) == 0 && ::stat( entry.path().c_str(), &info ) == 0 )
         bytes += uint64_t( info.st_blocks ) * 512;
   }
   return bytes;
}

// The largest count reached by the task of each text, and an abort at a given progress event; the memory the
// unpacked file takes while the image is loaded from it.
struct Monitor
{
   std::map<std::string, std::pair<int64_t, int64_t>> counts; // text -> count, total
   int events = 0;
   int abortAt = 0;
   uint64_t unpackedBytes = 0;
   uint64_t unpackingBytes = 0; // the same while the file is unpacked

   static int32_t Callback( void* data, int32_t event, qor::StatusCallback& status )
   {
      auto* m = static_cast<Monitor*>( data );
      if ( status.Text().rfind( "Loading FITS file", 0 ) == 0 )
         m->unpackedBytes = std::max( m->unpackedBytes, UnpackedFileBytes() );
      else if ( status.Text().rfind( "Unpacking", 0 ) == 0 )
         m->unpackingBytes = std::max( m->unpackingBytes, UnpackedFileBytes() );
      auto& [count, total] = m->counts[status.Text()];
      count = std::max( count, status.Count() );
      total = status.Total();
      if ( event == qor::StatusCallback::Progress || event == qor::StatusCallback::Done )
         return ++m->events == m->abortAt ? 1 : 0;
      return 0;
   }
};

class GzipFITSTest : public ::testing::Test
{
protected:
   std::string Path( const std::string& name ) const { return dir.File( name ); }

   // The message of what reading the path throws ("" when it reads).
   std::string ReadFailure( const std::string& path, qor::Image& image )
   {
      try
      {
         ReadFITS( image, path, options, profile, &iptc );
      }
      catch ( const FITSException& x )
      {
         return x.Message();
      }
      return std::string();
   }

   std::string ReadFailure( const std::string& path )
   {
      qor::Image image;
      return ReadFailure( path, image );
   }

   // Reads the path with an abort at the given progress event: the image is left as it was.
   // A stream whose last check sum is wrong, and the first half of it, are refused for what they are.
   void ExpectDamagedAndCutRefused( const std::string& packed )
   {
      std::string badSum = packed;
      badSum[badSum.size() - 6] ^= 1;
      WriteBytes( Path( "bad-sum.fits.gz" ), badSum );
      EXPECT_EQ( ReadFailure( Path( "bad-sum.fits.gz" ) ),
                 "FITS Support:\nThe compressed file is damaged:\n" + Path( "bad-sum.fits.gz" ) );
      WriteBytes( Path( "cut.fits.gz" ), packed.substr( 0, packed.size() / 2 ) );
      EXPECT_EQ( ReadFailure( Path( "cut.fits.gz" ) ),
                 "FITS Support:\nThe compressed file ends before the data its header announces:\n" +
                     Path( "cut.fits.gz" ) );
   }

   Monitor ExpectAbortKeepsTheImage( const std::string& path, int abortAt )
   {
      qor::Image kept( 2, 1 );
      kept.Fill( 0, 0.125f );
      Monitor m;
      kept.Status().SetCallback( &Monitor::Callback, &m );
      m.abortAt = abortAt;
      EXPECT_THROW( ReadFITS( kept, path, options, profile, &iptc ), qor::Image::AbortProcessEvent );
      EXPECT_EQ( kept.Width(), 2 );
      EXPECT_EQ( kept[0][1], 0.125f );
      return m;
   }

   // A plain file with an ICC profile and keywords, and its samples.
   std::string PlainFile( qor::Image& image )
   {
      image = test::RandomImage( 300, 200, 3, qor::ColorSpace::RGB, 7 );
      FITSOptions o;
      o.bitsPerSample = 32;
      o.floatingPoint = true;
      o.keywords.Add( new FITSHeaderKeyword( "OBJECT", "'M42'", "the target" ) );
      std::vector<uint8_t> icc( 200, 3 );
      icc[0] = icc[1] = 0;
      icc[2] = 0;
      icc[3] = 200;
      const std::string path = Path( "plain.fits" );
      WriteFITS( image, path, &o, &icc, nullptr );
      return path;
   }

   test::TempDir dir;
   FITSOptions options;
   std::unique_ptr<std::vector<uint8_t>> profile;
   qor::IPTCPhotoInfo iptc;
};

} // namespace

// A compressed file reads as the plain one: samples, keywords, profile; in one gzip member or several, whatever its
// name. The unpacking shows its progress, and an abort leaves the image as it was.
TEST_F( GzipFITSTest, ACompressedFileReadsAsThePlainFile )
{
   qor::Image written;
   const std::string plain = ReadBytes( PlainFile( written ) );
   qor::Image fromPlain;
   ReadFITS( fromPlain, Path( "plain.fits" ), options, profile, &iptc );
   const std::vector<std::string> plainKeywords = [&]
   {
      std::vector<std::string> names;
      for ( const FITSHeaderKeyword* k : options.keywords )
         names.push_back( k->name + "=" + k->value );
      return names;
   }();
   const std::vector<uint8_t> plainProfile = *profile;

   WriteBytes( Path( "m42.fits.gz" ), Compressed( plain ) );
   {
      const size_t half = plain.size() / 2;
      WriteBytes( Path( "members.fits.gz" ),
                  Compressed( plain.substr( 0, half ) ) + Compressed( plain.substr( half ) ) );
   }
   WriteBytes( Path( "named-plainly.fits" ), Compressed( plain ) );
   for ( const char* name : { "m42.fits.gz", "members.fits.gz", "named-plainly.fits" } )
   {
      SCOPED_TRACE( name );
      qor::Image image;
      Monitor m;
      image.Status().SetCallback( &Monitor::Callback, &m );
      options = FITSOptions();
      profile.reset();
      ReadFITS( image, Path( name ), options, profile, &iptc );
      EXPECT_TRUE( test::SamePixels( image, fromPlain ) );
      std::vector<std::string> keywords;
      for ( const FITSHeaderKeyword* k : options.keywords )
         keywords.push_back( k->name + "=" + k->value );
      EXPECT_EQ( keywords, plainKeywords );
      ASSERT_NE( profile, nullptr );
      EXPECT_EQ( *profile, plainProfile );
      const auto unpacking = m.counts["Unpacking compressed FITS file"];
      EXPECT_EQ( unpacking.second, int64_t( std::filesystem::file_size( Path( name ) ) ) );
      EXPECT_EQ( unpacking.first, unpacking.second );
   }

   ExpectAbortKeepsTheImage( Path( "m42.fits.gz" ), 1 );
}

// Bombs are refused before they are unpacked: a header announcing more than the memory there is stops before its
// data.
TEST_F( GzipFITSTest, BombsAreRefusedBeforeTheyAreUnpacked )
{
   // 30000 x 30000 x 3 doubles announced: 21.6 GB unpacked, and 10.8 GB of floats for the image.
   WriteBytes( Path( "huge.fits.gz" ),
               Compressed( ImageHeader( -64, { 30000, 30000, 3 } ) + std::string( 2880, '\0' ) ) );
   {
      platform::AvailableMemoryScope memory( [] { return std::optional<uint64_t>( uint64_t( 8 ) << 30 ); } );
      EXPECT_EQ( ReadFailure( Path( "huge.fits.gz" ) ),
                 "FITS Support:\nNot enough memory to open the compressed file: it needs 30.2 GB, and 8.0 GB are "
                 "available, 819.2 MB of it kept for the system:\n" +
                     Path( "huge.fits.gz" ) );
      // 7.6 GB fit into the 8 GB, but not beside what the system keeps.
      WriteBytes( Path( "large.fits.gz" ),
                  Compressed( ImageHeader( -64, { 26000, 26000 } ) + std::string( 2880, '\0' ) ) );
      EXPECT_EQ( ReadFailure( Path( "large.fits.gz" ) ),
                 "FITS Support:\nNot enough memory to open the compressed file: it needs 7.6 GB, and 8.0 GB are "
                 "available, 819.2 MB of it kept for the system:\n" +
                     Path( "large.fits.gz" ) );
   }
   // Axes whose product no file could hold: refused from the header, as the plain file is.
   WriteBytes( Path( "absurd.fits.gz" ),
               Compressed( ImageHeader( -64, { 4000000000, 4000000000, 4000000000 } ) + std::string( 2880, '\0' ) ) );
   EXPECT_EQ( ReadFailure( Path( "absurd.fits.gz" ) ),
              "FITS Support:\nUnable to open FITS file:\n" + Path( "absurd.fits.gz" ) +
                  "\nCard 5 (NAXIS2) of the header makes the data larger than a file can hold" );
}

// A file cut short, damaged data, and streams that hold no FITS file are refused with messages that say so and name
// the file; the image is left as it was.
TEST_F( GzipFITSTest, CutDamagedAndForeignStreamsAreRefused )
{
   qor::Image written;
   const std::string whole = Compressed( ReadBytes( PlainFile( written ) ) );
   std::string damaged = whole;
   for ( size_t i = damaged.size() / 2; i < damaged.size() / 2 + 64; ++i )
      damaged[i] = char( damaged[i] ^ 0x5A );
   std::string badSum = whole;
   badSum[badSum.size() - 6] ^= 1; // the CRC-32 of the data

   const struct
   {
      const char* name;
      std::string bytes;
      std::string text;
   } cases[] = {
       { "cut.fits.gz", whole.substr( 0, whole.size() / 2 ),
         "The compressed file ends before the data its header announces" },
       { "no-trailer.fits.gz", whole.substr( 0, whole.size() - 8 ),
         "The compressed file ends before the data its header announces" },
       { "header-only.fits.gz", whole.substr( 0, 20 ),
         "The compressed file ends before the data its header announces" },
       { "bad-sum.fits.gz", badSum, "The compressed file is damaged" },
       { "text.fits.gz", Compressed( std::string( 4000, 'x' ) ), "The compressed file holds no valid FITS header" },
       { "short.fits.gz", Compressed( "SIMPLE  =" ), "The compressed file holds no valid FITS header" },
       { "bad-bitpix.fits.gz", Compressed( ImageHeader( 12, { 2, 2 } ) + std::string( 2880, 0 ) ),
         "The compressed file holds no valid FITS header" },
   };
   for ( const auto& c : cases )
   {
      SCOPED_TRACE( c.name );
      WriteBytes( Path( c.name ), c.bytes );
      qor::Image kept( 2, 1 );
      kept.Fill( 0, 0.25f );
      EXPECT_EQ( ReadFailure( Path( c.name ), kept ), "FITS Support:\n" + c.text + ":\n" + Path( c.name ) );
      EXPECT_EQ( kept[0][1], 0.25f );
   }

   // A whole stream whose header has no END: the header is cut short, as a plain file's is, not the stream.
   WriteBytes( Path( "no-end.fits.gz" ), Compressed( ImageHeader( 8, { 2, 2 } ).replace( 5 * 80, 3, "XXX" ) ) );
   EXPECT_EQ( ReadFailure( Path( "no-end.fits.gz" ) ),
              "FITS Support:\nUnable to open FITS file:\n" + Path( "no-end.fits.gz" ) +
                  "\nThe file ends within its header, before an END card" );

   // Damaged data are refused, as damaged or as cut short, wherever the damage leads the decoder.
   WriteBytes( Path( "damaged.fits.gz" ), damaged );
   const std::string failure = ReadFailure( Path( "damaged.fits.gz" ) );
   EXPECT_EQ( failure.rfind( "FITS Support:\nThe compressed file ", 0 ), 0u ) << failure;

   // Other compressions are still refused before anything is unpacked.
   WriteBytes( Path( "bzip2.fits" ), "BZh91AY&SY" + std::string( 2880, 'S' ) );
   EXPECT_EQ( ReadFailure( Path( "bzip2.fits" ) ),
              "FITS Support:\nCannot open a compressed file; decompress it first:\n" + Path( "bzip2.fits" ) );
}

// A stream that ends within its first block, before END, is a header cut short, refused as the plain file is, wherever
// it ends; one that does not begin with a FITS header is no FITS file however short it is.
TEST_F( GzipFITSTest, AStreamEndingWithinItsFirstBlockIsRefusedAsThePlainFile )
{
   std::vector<std::string> cards = { Card( "SIMPLE", "T" ), Card( "BITPIX", "8" ), Card( "NAXIS", "2" ),
                                      Card( "NAXIS1", "4" ), Card( "NAXIS2", "3" ) };
   cards.resize( 35, "COMMENT   a header without END" );
   std::string header;
   for ( std::string& card : cards )
   {
      card.resize( 80, ' ' );
      header += card;
   }
   const struct
   {
      const char* what;
      std::string bytes;
      bool fits; // whether the bytes begin a FITS header
   } cases[] = {
       { "the SIMPLE card alone", header.substr( 0, 80 ), true },
       { "100 bytes", header.substr( 0, 100 ), true },
       { "35 cards", header, true },
       { "the SIMPLE card cut short", header.substr( 0, 79 ), false },
       { "BITPIX first", header.substr( 80, 100 ), false },
   };
   for ( const auto& c : cases )
   {
      SCOPED_TRACE( c.what );
      WriteBytes( Path( "short.fits" ), c.bytes );
      WriteBytes( Path( "short.fits.gz" ), Compressed( c.bytes ) );
      const auto cutShort = [&]( const std::string& path )
      {
         return "FITS Support:\nUnable to open FITS file:\n" + path +
                "\nThe file ends within its header, before an END card";
      };
      if ( c.fits )
      {
         EXPECT_EQ( ReadFailure( Path( "short.fits" ) ), cutShort( Path( "short.fits" ) ) );
         EXPECT_EQ( ReadFailure( Path( "short.fits.gz" ) ), cutShort( Path( "short.fits.gz" ) ) );
      }
      else
         EXPECT_EQ( ReadFailure( Path( "short.fits.gz" ) ),
                    "FITS Support:\nThe compressed file holds no valid FITS header:\n" + Path( "short.fits.gz" ) );
   }
}

// A header that ends within a first block the file does not fill, the data it announces missing, is refused for
// those data, plain as gzipped, wherever the file ends: as the file that holds its whole header block is.
TEST_F( GzipFITSTest, AFileEndingWithinTheBlockOfItsENDCardIsRefusedForItsMissingData )
{
   const std::string image = ImageHeader( 8, { 8, 8 } );
   // With no data announced, the header alone, cut within its block, is read as the whole block is.
   const std::string empty = ImageHeader( 8, {} );
   const struct
   {
      const char* what;
      std::string bytes;
      bool data; // whether the header announces data
   } cases[] = {
       { "the cards alone", image.substr( 0, 6 * 80 ), true },
       { "a byte more", image.substr( 0, 6 * 80 + 1 ), true },
       { "the block one byte short", image.substr( 0, 2879 ), true },
       { "the whole block", image, true },
       { "no data, the cards alone", empty.substr( 0, 4 * 80 ), false },
       { "no data, the whole block", empty, false },
   };
   const std::string plain = Path( "short.fits" ), gzipped = Path( "short.fits.gz" );
   for ( const auto& c : cases )
   {
      SCOPED_TRACE( c.what );
      WriteBytes( plain, c.bytes );
      WriteBytes( gzipped, Compressed( c.bytes ) );
      EXPECT_EQ( ReadFailure( plain ),
                 c.data ? "FITS Support:\nError reading FITS file:\n" + plain +
                              "\nThe file ends before the data its header declares"
                        : "FITS Support:\nThe FITS file holds no image:\n" + plain );
      EXPECT_EQ( ReadFailure( gzipped ),
                 c.data ? "FITS Support:\nThe compressed file ends before the data its header announces:\n" + gzipped
                        : "FITS Support:\nThe FITS file holds no image:\n" + gzipped );
   }
}

// What follows the primary image is unpacked, so that the check sums are verified to the end of the stream, but not
// kept: after an extension of 384 MB of zeros, or after 20000 empty extensions, the file unpacked holds little more
// than the image and the profile extension the reader takes (found by its name in any case, after a table of the
// same name). Progress and abort reach the data read past; a cut or a wrong check sum there is still refused.
TEST_F( GzipFITSTest, WhatFollowsThePrimaryImageIsReadPastWithoutBeingKept )
{
   std::string pixels;
   for ( int i = 0; i < 64 * 64; ++i )
      pixels += { char( i >> 5 ), char( i * 7 ) };
   const std::string primary = ImageHeader( 16, { 64, 64 } ) + Padded( pixels );
   std::string icc( 300, '\5' );
   icc.replace( 0, 4, std::string( "\0\0\1\x2C", 4 ) );
   const std::string table =
       HeaderOfCards( { Card( "XTENSION", "'BINTABLE'" ), Card( "BITPIX", "8" ), Card( "NAXIS", "2" ),
                        Card( "NAXIS1", "4" ), Card( "NAXIS2", "1" ), Card( "PCOUNT", "0" ), Card( "GCOUNT", "1" ),
                        Card( "TFIELDS", "1" ), Card( "TFORM1", "'4B      '" ), Card( "EXTNAME", "'ICCProfile'" ) } ) +
       Padded( "abcd" );
   const std::string profileExtension = ImageExtension( { 300 }, { Card( "EXTNAME", "'iccprofile'" ) }, icc );

   const std::string plainPath = Path( "image.fits" );
   WriteBytes( plainPath, primary + profileExtension );
   qor::Image fromPlain;
   ReadFITS( fromPlain, plainPath, options, profile, &iptc );
   ASSERT_NE( profile, nullptr );
   EXPECT_EQ( *profile, std::vector<uint8_t>( icc.begin(), icc.end() ) );

   std::string large;
   {
      constexpr int64_t side = 32768, rows = 12288;
      Gzip gzip;
      large = gzip.Add( primary + ImageExtension( { side, rows }, {} ) );
      large += gzip.AddRepeated( std::string( 1 << 20, '\0' ), side * rows >> 20 );
      large += gzip.Add( std::string( size_t( ( 2880 - side * rows % 2880 ) % 2880 ), '\0' ) );
      large += gzip.Add( table + profileExtension );
      large += gzip.End();
   }
   std::string many;
   {
      Gzip gzip;
      many = gzip.Add( primary );
      many += gzip.AddRepeated( ImageExtension( {}, {} ), 20000 );
      many += gzip.Add( table + profileExtension );
      many += gzip.End();
   }

   for ( const auto& [name, bytes] : { std::pair( "large.fits.gz", large ), std::pair( "many.fits.gz", many ) } )
   {
      SCOPED_TRACE( name );
      WriteBytes( Path( name ), bytes );
      qor::Image image;
      Monitor m;
      image.Status().SetCallback( &Monitor::Callback, &m );
      profile.reset();
      ReadFITS( image, Path( name ), options, profile, &iptc );
      EXPECT_TRUE( test::SamePixels( image, fromPlain ) );
      ASSERT_NE( profile, nullptr );
      EXPECT_EQ( *profile, std::vector<uint8_t>( icc.begin(), icc.end() ) );
      EXPECT_GT( m.unpackedBytes, 0u );
      EXPECT_LT( m.unpackedBytes, uint64_t( MaxGzipFITSExtensionHeaderBlocks + 100 ) * 2880 );
      const auto unpacking = m.counts["Unpacking compressed FITS file"];
      EXPECT_EQ( unpacking.first, unpacking.second );
   }

   // The second progress event comes while the extension's zeros are unpacked.
   const Monitor aborted = ExpectAbortKeepsTheImage( Path( "large.fits.gz" ), 2 );
   EXPECT_TRUE( std::none_of( aborted.counts.begin(), aborted.counts.end(),
                              []( const auto& task ) { return task.first.rfind( "Loading", 0 ) == 0; } ) );

   ExpectDamagedAndCutRefused( large );
}

// What follows the last HDU and begins no extension (special records, which the standard allows there, or anything
// else) is read past as the plain file's reader reads past it: the compressed file opens with the plain one's image,
// wherever its headers end the last data unit. Those bytes are unpacked, so that the check sums are verified to the
// end of the stream, but not kept; their unpacking shows progress and an abort stops it, and a cut or a wrong check sum
// there is refused.
TEST_F( GzipFITSTest, WhatFollowsTheLastHDUAndBeginsNoExtensionIsReadPast )
{
   const std::vector<std::string> imageCards = { Card( "SIMPLE", "T" ), Card( "BITPIX", "8" ), Card( "NAXIS", "2" ),
                                                 Card( "NAXIS1", "4" ), Card( "NAXIS2", "3" ) };
   const std::string image = HeaderOfCards( imageCards ) + Padded( "abcdefghijkl" );
   // An END CFITSIO reads before the header's own: the data unit begins with the cards after it, and the rest of the
   // header and the pixels follow the HDU.
   std::vector<std::string> earlyEnd = imageCards;
   earlyEnd.push_back( "HIERARCH END = 1" );
   earlyEnd.resize( 40, "COMMENT   read as data" );
   std::mt19937 random( 11 );
   std::string noise( 1 << 20, '\0' );
   for ( char& c : noise )
      c = char( random() );

   const struct
   {
      const char* what;
      std::string bytes;
   } cases[] = {
       { "a block of zeros", image + std::string( 2880, '\0' ) },
       { "a block of text", image + std::string( 2880, 'x' ) },
       { "part of a block", image + std::string( 100, 'x' ) },
       { "less than a card, XTENSION first", image + "XTENSION= 'IMAGE   '" },
       { "an early END", HeaderOfCards( earlyEnd ) + Padded( "abcdefghijkl" ) },
       { "a megabyte of noise", image + noise },
   };
   for ( const auto& c : cases )
   {
      SCOPED_TRACE( c.what );
      WriteBytes( Path( "after.fits" ), c.bytes );
      WriteBytes( Path( "after.fits.gz" ), Compressed( c.bytes ) );
      qor::Image fromPlain, fromCompressed;
      ReadFITS( fromPlain, Path( "after.fits" ), options, profile, &iptc );
      EXPECT_EQ( ReadFailure( Path( "after.fits.gz" ), fromCompressed ), "" );
      EXPECT_TRUE( test::SamePixels( fromCompressed, fromPlain ) );
   }

   // The image, the megabyte of noise, and 64 MB of zeros: the unpacked file holds the image alone.
   std::string packed;
   {
      Gzip gzip;
      packed = gzip.Add( image + noise );
      packed += gzip.AddRepeated( std::string( 1 << 20, '\0' ), 64 );
      packed += gzip.End();
   }
   WriteBytes( Path( "records.fits.gz" ), packed );
   {
      qor::Image read;
      Monitor m;
      read.Status().SetCallback( &Monitor::Callback, &m );
      EXPECT_EQ( ReadFailure( Path( "records.fits.gz" ), read ), "" );
      EXPECT_EQ( read.Width(), 4 );
      EXPECT_GT( m.unpackedBytes, 0u );
      EXPECT_LT( m.unpackedBytes, 16u * 2880 );
      const auto unpacking = m.counts["Unpacking compressed FITS file"];
      EXPECT_EQ( unpacking.first, unpacking.second );
   }
   ExpectDamagedAndCutRefused( packed );

   // 8 GB of zeros after the image, in a file of 8 MB: an abort stops their unpacking, in which nothing is kept.
   {
      Gzip gzip;
      std::string bomb = gzip.Add( image );
      bomb += gzip.AddRepeated( std::string( 1 << 20, '\0' ), 8 * 1024 );
      WriteBytes( Path( "bomb.fits.gz" ), bomb + gzip.End() );
   }
   const Monitor aborted = ExpectAbortKeepsTheImage( Path( "bomb.fits.gz" ), 3 );
   EXPECT_GT( aborted.unpackingBytes, 0u );
   EXPECT_LT( aborted.unpackingBytes, 16u * 2880 );
}

// A quote in the comment of a number card begins no string (IRAF and HST files have them, in the image's header or
// in an extension's): the compressed file reads as the plain one, with the same image, keywords and profile.
TEST_F( GzipFITSTest, QuotesInCommentsOfNumberCardsBeginNoString )
{
   const std::vector<std::string> quoted = { Card( "SIMPLE", "T", "file does conform to FITS standard" ),
                                             Card( "BITPIX", "16", "number of bits per pixel" ),
                                             Card( "NAXIS", "2", "number of data axes" ),
                                             Card( "NAXIS1", "40", "length of the 'x' axis" ),
                                             Card( "NAXIS2", "30", "length of 'y'" ),
                                             Card( "EXTEND", "T", "may contain 'extensions'" ),
                                             Card( "OBJECT", "'Barnard''s Star'", "the target's name" ),
                                             Card( "EXPTIME", "30.0", "it's in seconds" ) };
   const std::vector<std::string> plain = { Card( "SIMPLE", "T" ),    Card( "BITPIX", "16" ), Card( "NAXIS", "2" ),
                                            Card( "NAXIS1", "40" ),   Card( "NAXIS2", "30" ), Card( "EXTEND", "T" ),
                                            Card( "OBJECT", "'M31'" ) };
   std::string pixels;
   for ( int i = 0; i < 40 * 30; ++i )
      pixels += { char( i >> 4 ), char( i * 13 ) };
   std::string icc( 200, '\3' );
   icc.replace( 0, 4, std::string( "\0\0\0\xC8", 4 ) );
   const auto extension = [&]( const std::string& pcountComment, const std::string& gcountComment )
   {
      return HeaderOfCards( { Card( "XTENSION", "'IMAGE   '", "'IMAGE' extension" ), Card( "BITPIX", "8" ),
                              Card( "NAXIS", "1" ), Card( "NAXIS1", "200", "the profile's length" ),
                              Card( "PCOUNT", "0", pcountComment ), Card( "GCOUNT", "1", gcountComment ),
                              Card( "EXTNAME", "'ICCProfile'" ) } ) +
             Padded( icc );
   };
   const struct
   {
      const char* name;
      std::string bytes;
      std::string keyword; // one of the keywords read, as name=value/comment
   } cases[] = {
       { "image-header", HeaderOfCards( quoted ) + Padded( pixels ) + extension( "", "" ),
         "EXPTIME=30.0/it's in seconds" },
       { "extension-header",
         HeaderOfCards( plain ) + Padded( pixels ) + extension( "No 'random' parameters", "Only one 'group'" ),
         "OBJECT='M31'/" },
   };
   const auto keywordsRead = [&]
   {
      std::vector<std::string> texts;
      for ( const FITSHeaderKeyword* k : options.keywords )
         texts.push_back( k->name + "=" + k->value + "/" + k->comment );
      return texts;
   };
   for ( const auto& c : cases )
   {
      SCOPED_TRACE( c.name );
      WriteBytes( Path( "plain.fits" ), c.bytes );
      WriteBytes( Path( "compressed.fits.gz" ), Compressed( c.bytes ) );
      qor::Image fromPlain, fromCompressed;
      ReadFITS( fromPlain, Path( "plain.fits" ), options, profile, &iptc );
      const std::vector<std::string> plainKeywords = keywordsRead();
      EXPECT_NE( std::find( plainKeywords.begin(), plainKeywords.end(), c.keyword ), plainKeywords.end() );
      ASSERT_NE( profile, nullptr );
      EXPECT_EQ( *profile, std::vector<uint8_t>( icc.begin(), icc.end() ) );
      profile.reset();
      options = FITSOptions();
      EXPECT_EQ( ReadFailure( Path( "compressed.fits.gz" ), fromCompressed ), "" );
      EXPECT_TRUE( test::SamePixels( fromCompressed, fromPlain ) );
      EXPECT_EQ( keywordsRead(), plainKeywords );
      ASSERT_NE( profile, nullptr );
      EXPECT_EQ( *profile, std::vector<uint8_t>( icc.begin(), icc.end() ) );
   }
}
