// Loading FITS keyword set files (".lf-hkm"): fits_keywords_load/<count> reads a module of count keywords (short
// names and values, about 14 bytes a keyword) into an empty list: 10000 (about 140 KB) and 1000000 (about 14 MB),
// the header of a very large file. A set the memory left could not hold is refused by its count before anything is
// read: the figure is then that of the refusal.

#include "BenchCommon.h"

#include <memory>
#include <string>

#include "process/FITSKeywords.h"

namespace
{

std::string SetFile( int32_t count )
{
   const std::string path = bench::ScratchFile( "keywords-" + std::to_string( count ) + ".lf-hkm" );
   FITSKeywordList keywords;
   keywords.reserve( size_t( count ) );
   for ( int32_t i = 0; i < count; ++i )
   {
      // Appended: GCC 12 sees a false overlap in "K" + std::to_string( ... ).
      std::string name( 1, 'K' );
      name += std::to_string( i % 1000 );
      keywords.emplace_back( name, "1", "" );
   }
   FITSKeywordsModule( keywords ).Write( path );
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
