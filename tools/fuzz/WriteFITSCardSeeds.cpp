// Writes the card seeds of FITSReadFuzz (FITSCardSeeds.h) into a folder:
//   WriteFITSCardSeeds tools/fuzz/seeds/FITSRead

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "FITSCardSeeds.h"

int main( int argc, char** argv )
{
   // Exactly one argument, the destination folder, is accepted; nothing here creates that folder,
   // so it must exist already. Any other count prints the usage and exits with 2.
   if ( argc != 2 )
   {
      std::fprintf( stderr, "usage: %s folder\n", argv[0] );
      return 2;
   }
   for ( const auto& [name, bytes] : fuzz::FITSCardSeedFiles() )
   {
      std::ofstream out( std::filesystem::path( argv[1] ) / name, std::ios::binary );
      // A file that fails to open shows up here as a failed write. That stops the run with exit
      // code 1 and leaves the files already written in place.
      if ( !out.write( bytes.data(), std::streamsize( bytes.size() ) ) )
      {
         std::fprintf( stderr, "Unable to write %s\n", name.c_str() );
         return 1;
      }
   }
   return 0;
}
