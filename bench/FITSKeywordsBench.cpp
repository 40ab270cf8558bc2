// Loading FITS keyword set files (".lf-hkm"): fits_keywords_load/<count> reads a module of count keywords (short
// names and values, about 14 bytes a keyword) into an empty list: 10000, the most a set holds (about 140 KB), and
// 1000000 (about 14 MB), which is refused by its count.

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
      keywords.emplace_back( "K" + std::to_string( i % 1000 ), "1", "" );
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
