// Loading FITS keyword set files (".lf-hkm"): fits_keywords_load/<count> reads a module of count keywords (short
// names and values, about 14 bytes a keyword) into an empty list: 10000, the most a set holds (about 140 KB), and
// 1000000 (about 14 MB), which is refused by its count.

#include "BenchCommon.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "process/FITSKeywords.h"

namespace
{

// The module of an empty set, then the count and the keywords written as the stream holds them: the module writer
// itself refuses a set larger than a set can hold.
std::string SetFile( int32_t count )
{
   const std::string path = bench::ScratchFile( "keywords-" + std::to_string( count ) + ".lf-hkm" );
   FITSKeywordList none;
   FITSKeywordsModule( none ).Write( path );
   std::string body( reinterpret_cast<const char*>( &count ), sizeof count );
   const auto text = [&body]( const std::string& t )
   {
      const int32_t length = int32_t( t.size() );
      body.append( reinterpret_cast<const char*>( &length ), sizeof length );
      body += t;
   };
   for ( int32_t i = 0; i < count; ++i )
   {
      std::string name( 1, 'K' );
      name += std::to_string( i % 1000 );
      text( name );
      text( "1" );
      text( "" );
   }
   std::filesystem::resize_file( path, std::filesystem::file_size( path ) - sizeof count );
   std::ofstream( path, std::ios::binary | std::ios::app ).write( body.data(), std::streamsize( body.size() ) );
   return path;
}

bool Register( int32_t count )
{
   auto path = std::make_shared<std::string>();
   bench::Register( "fits_keywords_load", std::to_string( count ),
                    [count, path]
                    {
                       if ( path->empty() )
                          *path = SetFile( count );
                       FITSKeywordList keywords;
                       try
                       {
                          FITSKeywordsModule( keywords ).Read( *path );
                       }
                       catch ( const qor::File::Exception& )
                       {
                       }
                       benchmark::DoNotOptimize( keywords.size() );
                    } );
   return true;
}

const bool registered = Register( 10000 ) && Register( 1000000 );

} // namespace
