// Fuzzes the FITS reader on a file that holds the input, and on the same file gzipped: any input reads or fails with a
// FITSException, never with a crash, a huge allocation or a hang, and what reads has every sample in [0, 1]. Beside
// libFuzzer's byte mutations, inputs are mutated as FITS files, by whole header cards and HDUs (FITSCardMutator.h).

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "FITSCardMutator.h"
#include "FuzzFile.h"
#include "classlib/IPTCPhotoInfo.h"
#include "classlib/Image.h"
#include "classlib/Parallel.h"
#include "formats/FITS.h"

extern "C" int LLVMFuzzerInitialize( int*, char*** )
{
   // The inputs are small: the workers would cost more than they save.
   qor::SetMaxThreads( 1 );
   return 0;
}

extern "C" size_t LLVMFuzzerMutate( uint8_t* data, size_t size, size_t maxSize );

namespace
{

const fuzz::FITSCardMutator& CardMutator()
{
   static const fuzz::FITSCardMutator mutator( LLVMFuzzerMutate );
   return mutator;
}

} // namespace

extern "C" size_t LLVMFuzzerCustomMutator( uint8_t* data, size_t size, size_t maxSize, unsigned int seed )
{
   return CardMutator().Mutate( data, size, maxSize, seed );
}

extern "C" size_t LLVMFuzzerCustomCrossOver( const uint8_t* data1, size_t size1, const uint8_t* data2, size_t size2,
                                             uint8_t* out, size_t maxOutSize, unsigned int seed )
{
   return CardMutator().CrossOver( data1, size1, data2, size2, out, maxOutSize, seed );
}

namespace
{

// The bytes as one gzip member: the unpacker reads them before the reader does.
std::vector<uint8_t> Gzipped( const uint8_t* data, size_t size )
{
   z_stream z{};
   if ( deflateInit2( &z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY ) != Z_OK )
      std::abort();
   std::vector<uint8_t> packed( deflateBound( &z, uLong( size ) ) );
   z.next_in = const_cast<Bytef*>( data );
   z.avail_in = uInt( size );
   z.next_out = packed.data();
   z.avail_out = uInt( packed.size() );
   if ( deflate( &z, Z_FINISH ) != Z_STREAM_END )
      std::abort();
   packed.resize( z.total_out );
   deflateEnd( &z );
   return packed;
}

void Read( const std::string& path )
{
   qor::Image image;
   FITSOptions options;
   std::unique_ptr<std::vector<uint8_t>> profile;
   qor::IPTCPhotoInfo iptc;
   try
   {
      ReadFITS( image, path, options, profile, &iptc );
   }
   catch ( const FITSException& )
   {
      return;
   }
   for ( int32_t c = 0; c < image.NumberOfChannels(); ++c )
      for ( int64_t i = 0; i < image.NumberOfPixels(); ++i )
      {
         const float v = image.PixelData( c )[i];
         if ( !( v >= 0.0f && v <= 1.0f ) )
            std::abort();
      }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t* data, size_t size )
{
   static fuzz::MemoryFile input( "fits" );
   input.Fill( data, size );
   Read( input.Path() );
   // The same file gzipped, read through the unpacker.
   static fuzz::MemoryFile packed( "fits.gz" );
   const std::vector<uint8_t> bytes = Gzipped( data, size );
   packed.Fill( bytes.data(), bytes.size() );
   Read( packed.Path() );
   return 0;
}
