#include "formats/FITSCard.h"

#include <fitsio.h>

#include <cstring>

FITSCardSplit SplitFITSCard( const char* text, FITSCard& card )
{
   // Every buffer has room for anything CFITSIO may write from one card, so that an over-long result is seen here
   // instead of overrunning the buffer.
   constexpr size_t Room = 2 * FLEN_CARD;
   char record[Room] = {};
   std::memcpy( record, text, FLEN_CARD - 1 );
   char name[Room] = {}, value[Room] = {}, comment[Room] = {};
   int length = 0, status = 0;
   if ( ffgknm( record, name, &length, &status ) != 0 || ffpsvc( record, value, comment, &status ) != 0 )
      return FITSCardSplit::Failed;
   if ( std::strlen( name ) > FLEN_KEYWORD - 1 || std::strlen( value ) > FLEN_VALUE - 1 ||
        std::strlen( comment ) > FLEN_COMMENT - 1 )
      return FITSCardSplit::Overlong;
   card = FITSCard{ name, value, comment };
   return FITSCardSplit::Done;
}
