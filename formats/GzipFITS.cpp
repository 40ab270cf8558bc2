#include "formats/GzipFITS.h"

#include <fitsio.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/FITSCard.h"
#include "formats/FITSException.h"
#include "formats/FITSGuard.h"
#include "formats/ImageMemory.h"
#include "platform/SystemMemory.h"

// CFITSIO's conversion of a string value into its text, declared by its fitsio2.h, which is not ready for C++.
extern "C" int ffc2s( const char* instr, char* outstr, int* status );

namespace
{

constexpr int64_t Block = 2880;
constexpr int64_t Card = 80;
constexpr uint64_t Unbounded = std::numeric_limits<uint64_t>::max();

// a * b, or Unbounded when the product does not fit.
uint64_t Times( uint64_t a, uint64_t b )
{
   uint64_t p;
   return __builtin_mul_overflow( a, b, &p ) ? Unbounded : p;
}

uint64_t Plus( uint64_t a, uint64_t b )
{
   uint64_t s;
   return __builtin_add_overflow( a, b, &s ) ? Unbounded : s;
}

uint64_t Padded( uint64_t n )
{
   return n > Unbounded - Block ? Unbounded : ( n + Block - 1 ) / Block * Block;
}

// The gzip stream of a file, unpacked on demand.
class GzipStream
{
public:
   GzipStream( int fd, const std::string& path, const qor::Image& monitor )
       : fd( fd ), path( path ), monitor( monitor ), input( 1 << 18 )
   {
      if ( inflateInit2( &z, 16 + MAX_WBITS ) != Z_OK )
         throw std::bad_alloc();
   }
   ~GzipStream() { inflateEnd( &z ); }
   GzipStream( const GzipStream& ) = delete;
   GzipStream& operator=( const GzipStream& ) = delete;

   // Unpacks up to n bytes; fewer only where the stream ends.
   int64_t Read( uint8_t* out, int64_t n )
   {
      z.next_out = out;
      z.avail_out = uInt( n );
      while ( z.avail_out > 0 && !ended )
      {
         if ( z.avail_in == 0 && !Fill() )
            throw FITSCompressedFileTruncated( path );
         const int result = inflate( &z, Z_NO_FLUSH );
         if ( result == Z_STREAM_END )
         {
            // Another member may follow; anything else after the last one is ignored, as gzip does.
            if ( z.avail_in < 2 )
               Fill();
            if ( z.avail_in >= 2 && z.next_in[0] == 0x1F && z.next_in[1] == 0x8B )
               inflateReset( &z );
            else
               ended = true;
         }
         else if ( result == Z_MEM_ERROR )
            throw std::bad_alloc();
         else if ( result != Z_OK && !( result == Z_BUF_ERROR && z.avail_in == 0 ) )
            throw FITSCompressedFileDamaged( path );
      }
      return n - int64_t( z.avail_out );
   }

private:
   // Reads more compressed bytes after those not yet taken; false at the end of the file.
   bool Fill()
   {
      const size_t kept = z.avail_in;
      if ( kept > 0 )
         std::memmove( input.data(), z.next_in, kept );
      ssize_t got;
      do
         got = ::read( fd, input.data() + kept, input.size() - kept );
      while ( got < 0 && errno == EINTR );
      if ( got < 0 )
         throw FITSFileReadError( path, 0, errno );
      z.next_in = input.data();
      z.avail_in = uInt( kept + size_t( got ) );
      if ( monitor.IsMonitored() )
         monitor.Status().Advance( got );
      monitor.ThrowIfAborted();
      return got > 0;
   }

   int fd;
   const std::string& path;
   const qor::Image& monitor;
   std::vector<Bytef> input;
   z_stream z = {};
   bool ended = false;
};

// The anonymous file the FITS file is unpacked into. Bytes skipped rather than written are a hole: they read as
// zeros and take no memory.
class MemoryFile
{
public:
   explicit MemoryFile( const std::string& path ) : path( path )
   {
      fd = ::memfd_create( "lumenforge-fits", MFD_CLOEXEC );
      if ( fd < 0 )
         throw FITSFileReadError( path, 0, errno );
   }
   ~MemoryFile()
   {
      if ( fd >= 0 )
         ::close( fd );
   }
   MemoryFile( const MemoryFile& ) = delete;
   MemoryFile& operator=( const MemoryFile& ) = delete;

   // The bytes written so far, holes left out: the memory the file takes.
   uint64_t Kept() const { return kept; }

   void Write( const uint8_t* p, int64_t n )
   {
      kept += uint64_t( n );
      end += uint64_t( n );
      while ( n > 0 )
      {
         const ssize_t done = ::write( fd, p, size_t( n ) );
         if ( done < 0 && errno == EINTR )
            continue;
         if ( done <= 0 )
            throw FITSFileReadError( path, 0, done < 0 ? errno : ENOSPC );
         p += done;
         n -= done;
      }
   }

   void Skip( uint64_t n )
   {
      if ( n == 0 )
         return;
      if ( n > uint64_t( std::numeric_limits<off_t>::max() ) - end || ::lseek( fd, off_t( n ), SEEK_CUR ) < 0 )
         throw FITSFileReadError( path, 0, EFBIG );
      end += n;
   }

   int Release()
   {
      // A hole at the end is part of the file too.
      if ( ::ftruncate( fd, off_t( end ) ) != 0 || ::lseek( fd, 0, SEEK_SET ) != 0 )
         throw FITSFileReadError( path, 0, errno );
      return std::exchange( fd, -1 );
   }

private:
   const std::string& path;
   int fd = -1;
   uint64_t kept = 0;
   uint64_t end = 0;
};

// A string value as CFITSIO reads it: without its quotes, a doubled quote taken once, trailing blanks removed.
std::string StringValue( const std::string& value )
{
   char text[FLEN_VALUE] = {};
   int status = 0;
   return ffc2s( value.c_str(), text, &status ) == 0 ? std::string( text ) : std::string();
}

// The cards of a header, by name (the first card of each name that has a value).
class Cards
{
public:
   explicit Cards( const std::string& path ) : path( path ) {}

   // Takes the card apart as the reader does the cards of a plain file; a card CFITSIO cannot take apart is left
   // out here (the reader refuses it when it reads the header).
   void Add( const char* card )
   {
      FITSCard split;
      if ( SplitFITSCard( card, split ) == FITSCardSplit::Done && !split.name.empty() && !split.value.empty() )
         values.emplace_back( std::move( split.name ), std::move( split.value ) );
   }

   std::optional<std::string> Value( const std::string& name ) const
   {
      for ( const auto& [n, v] : values )
         if ( n == name )
            return v;
      return std::nullopt;
   }

   std::string String( const std::string& name ) const { return StringValue( Value( name ).value_or( "" ) ); }

   // The integer a keyword states, however many digits it is written with; none when it is beyond what a 64-bit
   // integer holds. The default when it is missing and a default is given.
   std::optional<int64_t> Integer64( const std::string& name, std::optional<int64_t> otherwise = {} ) const
   {
      const std::optional<std::string> v = Value( name );
      if ( !v )
      {
         if ( otherwise )
            return *otherwise;
         throw FITSCompressedInvalidHeader( path );
      }
      int64_t n = 0;
      switch ( formats::ReadFITSInteger( *v, n ) )
      {
      case formats::FITSInteger::Read:
         return n;
      case formats::FITSInteger::Beyond64Bits:
         return std::nullopt;
      case formats::FITSInteger::NotAnInteger:
         break;
      }
      throw FITSCompressedInvalidHeader( path );
   }

   // An integer keyword within [lo, hi]; the default when it is missing and a default is given.
   int64_t Integer( const std::string& name, int64_t lo, int64_t hi, std::optional<int64_t> otherwise = {} ) const
   {
      const std::optional<int64_t> n = Integer64( name, otherwise );
      if ( !n || *n < lo || *n > hi )
         throw FITSCompressedInvalidHeader( path );
      return *n;
   }

   // A count (an axis, PCOUNT or GCOUNT): none when it is beyond what a 64-bit integer holds.
   std::optional<uint64_t> Count( const std::string& name, std::optional<int64_t> otherwise = {} ) const
   {
      const std::optional<int64_t> n = Integer64( name, otherwise );
      if ( n && *n < 0 )
         throw FITSCompressedInvalidHeader( path );
      return n ? std::optional<uint64_t>( uint64_t( *n ) ) : std::nullopt;
   }

private:
   const std::string& path;
   std::vector<std::pair<std::string, std::string>> values;
};

// What a header says about its HDU.
struct HDUHeader
{
   int64_t naxis = 0;
   uint64_t dataBytes = 0;    // the data unit, without its padding
   uint64_t imageBytes = 0;   // a primary 2- or 3-axis image as floats
   bool sized = true;         // whether dataBytes is what the header says: the size fits in 64 bits
   bool imageHDU = false;     // an image extension (the reader reads no tile-compressed image)
   bool heapBeyondData = false; // a table whose THEAP puts its heap beyond its data unit
   std::string name, hduName; // EXTNAME and HDUNAME

   // Whether CFITSIO finds the HDU by the name.
   bool IsNamed( const std::string& n ) const
   {
      return ::strcasecmp( name.c_str(), n.c_str() ) == 0 || ::strcasecmp( hduName.c_str(), n.c_str() ) == 0;
   }
};

// The primary header whose first block is in `first` (unpacked; less than a block where the stream ends within it):
// unpacks the rest of it, up to its END card, into `checked`, and works out what it says. Bytes the check takes for no
// header at all are no FITS file; any other header is read and checked as the primary header of a plain file is, and
// refused for the same cause, cut short within its first block too.
HDUHeader UnpackPrimaryHeader( GzipStream& stream, const std::string& first,
                               std::shared_ptr<const formats::PrimaryHeader>& checked, const std::string& path )
{
   if ( first.size() < size_t( Card ) || first.compare( 0, 8, "SIMPLE  " ) != 0 )
      throw FITSCompressedInvalidHeader( path );
   bool atFirst = true;
   const auto next = [&]( char* block ) -> int64_t
   {
      if ( !std::exchange( atFirst, false ) )
         return stream.Read( reinterpret_cast<uint8_t*>( block ), Block );
      std::memcpy( block, first.data(), first.size() );
      return int64_t( first.size() );
   };
   checked = std::make_shared<const formats::PrimaryHeader>( formats::ReadPrimaryHeader( next, path ) );
   const formats::PrimaryHeader& read = *checked;

   HDUHeader hdu;
   const int64_t sampleBytes = formats::FITSSampleBytes( read.bitpix );
   hdu.naxis = read.naxis;
   if ( sampleBytes == 0 || read.naxis < 0 || read.naxis > 999 || int64_t( read.axes.size() ) != read.naxis ||
        std::any_of( read.axes.begin(), read.axes.end(), []( int64_t axis ) { return axis < 0; } ) )
      throw FITSCompressedInvalidHeader( path );
   // The check has refused data larger than a 64-bit integer holds.
   hdu.dataBytes = uint64_t( read.DataBytes() );
   if ( hdu.naxis == 2 || hdu.naxis == 3 )
   {
      uint64_t elements = 1;
      for ( const int64_t axis : read.axes )
         elements = Times( elements, uint64_t( axis ) );
      hdu.imageBytes = Times( elements, sizeof( float ) );
   }
   return hdu;
}

// The extension header whose first block is in `header` (unpacked): unpacks the rest of it, up to its END card, into
// `header`, and works out what it says.
HDUHeader UnpackExtensionHeader( GzipStream& stream, std::string& header, const std::string& path )
{
   Cards cards( path );
   if ( header.compare( 0, 8, "XTENSION" ) != 0 )
      throw FITSCompressedInvalidHeader( path );
   for ( int64_t blocks = 1;; ++blocks )
   {
      const char* const block = header.data() + ( blocks - 1 ) * Block;
      bool end = false;
      for ( int64_t c = 0; c < Block / Card && !end; ++c )
      {
         const char* card = block + c * Card;
         end = formats::IsEndCard( card );
         cards.Add( card );
      }
      if ( end )
         break;
      if ( blocks == formats::MaxFITSHeaderBlocks )
         throw FITSCompressedInvalidHeader( path );
      header.resize( size_t( ( blocks + 1 ) * Block ) );
      if ( stream.Read( reinterpret_cast<uint8_t*>( header.data() ) + blocks * Block, Block ) != Block )
         throw FITSCompressedFileTruncated( path );
   }

   HDUHeader hdu;
   const int64_t sampleBytes = formats::FITSSampleBytes( cards.Integer( "BITPIX", -64, 64 ) );
   if ( sampleBytes == 0 )
      throw FITSCompressedInvalidHeader( path );
   hdu.naxis = cards.Integer( "NAXIS", 0, 999 );
   // A count beyond 64 bits leaves the size unknown (Unbounded).
   const auto count = [&]( const std::string& name, std::optional<int64_t> otherwise = {} )
   { return cards.Count( name, otherwise ).value_or( Unbounded ); };
   std::vector<uint64_t> axes;
   for ( int64_t i = 1; i <= hdu.naxis; ++i )
      axes.push_back( count( "NAXIS" + std::to_string( i ) ) );
   const uint64_t pcount = count( "PCOUNT", 0 );
   const uint64_t gcount = count( "GCOUNT", 1 );

   uint64_t elements = hdu.naxis == 0 ? 0 : 1;
   for ( const uint64_t axis : axes )
      elements = Times( elements, axis );
   hdu.dataBytes = Times( Times( uint64_t( sampleBytes ), gcount ), Plus( pcount, elements ) );
   hdu.sized = std::find( axes.begin(), axes.end(), Unbounded ) == axes.end() && pcount != Unbounded &&
               gcount != Unbounded && hdu.dataBytes <= uint64_t( std::numeric_limits<int64_t>::max() );
   const std::string type = cards.String( "XTENSION" );
   hdu.imageHDU = type == "IMAGE" || type == "IUEIMAGE";
   int64_t heap = 0;
   hdu.heapBeyondData =
       formats::IsTableExtension( type ) &&
       formats::ReadFITSInteger( cards.Value( "THEAP" ).value_or( "" ), heap ) == formats::FITSInteger::Read &&
       heap >= 0 && uint64_t( heap ) > hdu.dataBytes;
   hdu.name = cards.String( "EXTNAME" );
   hdu.hduName = cards.String( "HDUNAME" );
   return hdu;
}

} // namespace

bool IsGzipStream( const unsigned char* head, int64_t n )
{
   return n >= 2 && head[0] == 0x1F && head[1] == 0x8B;
}

int UnpackGzipFITS( int compressed, const std::string& path, const qor::Image& monitor,
                    const GzipFITSReadExtensions& read, std::shared_ptr<const formats::PrimaryHeader>& primaryHeader )
{
   struct stat info = {};
   if ( ::fstat( compressed, &info ) != 0 || ::lseek( compressed, 0, SEEK_SET ) != 0 )
      throw FITSFileReadError( path, 0, errno );
   monitor.BeginTask( "Unpacking compressed FITS file", int64_t( info.st_size ) );

   GzipStream stream( compressed, path, monitor );
   MemoryFile out( path );
   const std::optional<uint64_t> available = platform::AvailableMemory();
   const uint64_t kept = available ? formats::MemoryKeptForTheSystem( *available ) : 0;
   std::vector<uint8_t> buffer( size_t( 1 ) << 20 );
   std::string header( size_t( Block ), ' ' );
   std::vector<bool> found( read.names.size(), false ); // the names whose extension has been met
   int64_t extensionBlocks = 0;                         // extension headers kept but for those
   uint64_t imageBytes = 0;

   // Unpacks the rest of the stream, its check sums verified, and keeps nothing of it.
   const auto drop = [&]
   {
      while ( stream.Read( buffer.data(), int64_t( buffer.size() ) ) == int64_t( buffer.size() ) )
         ;
   };
   header.resize( size_t( stream.Read( reinterpret_cast<uint8_t*>( header.data() ), Block ) ) );
   for ( bool primary = true;; primary = false )
   {
      const HDUHeader hdu = primary ? UnpackPrimaryHeader( stream, header, primaryHeader, path )
                                    : UnpackExtensionHeader( stream, header, path );
      const std::string& headerBytes = primary ? primaryHeader->read : header;
      const int64_t blocks = int64_t( headerBytes.size() ) / Block;
      bool keepHeader = true, keepData = true;
      if ( primary )
      {
         imageBytes = hdu.imageBytes;
         keepData = hdu.naxis == 2 || hdu.naxis == 3;
      }
      else
      {
         bool wanted = false; // the first image extension of one of the names the reader looks for
         for ( size_t i = 0; i < read.names.size() && hdu.imageHDU; ++i )
            if ( !found[i] && hdu.IsNamed( read.names[i] ) )
               found[i] = wanted = true;
         keepData = wanted && hdu.dataBytes <= read.maxDataBytes;
         keepHeader = wanted || extensionBlocks + blocks <= MaxGzipFITSExtensionHeaderBlocks;
         if ( keepHeader && !wanted )
            extensionBlocks += blocks;
      }
      if ( keepHeader )
         out.Write( reinterpret_cast<const uint8_t*>( headerBytes.data() ), int64_t( headerBytes.size() ) );

      const uint64_t data = Padded( hdu.dataBytes );
      if ( keepData )
      {
         // What is kept stays in memory, and the image will need its floats besides.
         const uint64_t needed = Plus( Plus( out.Kept(), data ), imageBytes );
         if ( needed == Unbounded || ( available && needed > *available - kept ) )
            throw FITSNotEnoughMemory( path, needed, available.value_or( 0 ), kept );
      }
      if ( !hdu.sized )
      {
         // Nothing says where the HDU ends: the rest of the stream is unpacked, its check sums verified, and dropped.
         // The reader finds the header kept, which it cannot take either.
         drop();
         break;
      }
      uint64_t done = 0;
      while ( done < data )
      {
         const int64_t n = int64_t( std::min<uint64_t>( data - done, buffer.size() ) );
         const int64_t got = stream.Read( buffer.data(), n );
         if ( keepData )
            out.Write( buffer.data(), got );
         done += uint64_t( got );
         if ( got < n )
            break;
      }
      // The stream has ended before the data, or only before their padding, which is zeros.
      if ( done < hdu.dataBytes )
         throw FITSCompressedFileTruncated( path );
      if ( keepHeader )
         out.Skip( data - ( keepData ? done : 0 ) );

      // The stream ends here, or an extension follows, or what follows the last HDU: special records, which the
      // standard allows there, or anything else that begins no extension. The reader of a plain file reads none of
      // that but the first block after a table whose heap lies beyond its data unit (it warns that what follows is
      // left out) and an extension header cut short by the end of the stream within its first block (it leaves the
      // extension out): those are kept, and the rest is unpacked, for its check sums, and dropped.
      header.assign( size_t( Block ), ' ' );
      header.shrink_to_fit();
      const int64_t next = stream.Read( reinterpret_cast<uint8_t*>( header.data() ), Block );
      if ( next == 0 )
         break;
      if ( next < Block || header.compare( 0, 8, "XTENSION" ) != 0 )
      {
         const bool cutHeader = next >= Card && header.compare( 0, 8, "XTENSION" ) == 0;
         if ( keepHeader && ( hdu.heapBeyondData || cutHeader ) )
            out.Write( reinterpret_cast<const uint8_t*>( header.data() ), next );
         drop();
         break;
      }
   }
   return out.Release();
}
