/*
 * Takes FITS header cards apart with CFITSIO's own parser (ffgknm for the name, ffpsvc for value
 * and comment) and supplies the strict text and number readers that the header checks build on.
 * SplitFITSCard and IsEndCard copy the card into a zeroed buffer twice a card's size, so the
 * parser gets a NUL-terminated record and any over-long output lands inside the buffer.
 * ReadFITSInteger, IsFITSNumber and TrimBlanks accept only plain blank, sign and digit forms, and
 * FITSSampleBytes and IsTableExtension classify BITPIX and XTENSION values.
 */
#include "formats/FITSCard.h"

#include <fitsio.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>

FITSCardSplit SplitFITSCard( const char* text, FITSCard& card )
{
   // Every buffer has room for anything CFITSIO may write from one card, so that an over-long result is seen here
   // instead of overrunning the buffer.
   constexpr size_t Room = 2 * FLEN_CARD;
   char record[Room] = {};
   // Only FLEN_CARD - 1 bytes are copied and the zeroed rest ends the record, so text needs no NUL
   // of its own but must hold that many bytes.
   std::memcpy( record, text, FLEN_CARD - 1 );
   char name[Room] = {}, value[Room] = {}, comment[Room] = {};
   int length = 0, status = 0;
   // The || stops at the first failure, so ffpsvc runs only once the name was found, and any
   // nonzero status leaves card untouched.
   if ( ffgknm( record, name, &length, &status ) != 0 || ffpsvc( record, value, comment, &status ) != 0 )
      return FITSCardSplit::Failed;
   if ( std::strlen( name ) > FLEN_KEYWORD - 1 || std::strlen( value ) > FLEN_VALUE - 1 ||
        std::strlen( comment ) > FLEN_COMMENT - 1 )
      return FITSCardSplit::Overlong;
   card = FITSCard{ name, value, comment };
   return FITSCardSplit::Done;
}

namespace formats
{

bool IsEndCard( const char* text )
{
   char record[2 * FLEN_CARD] = {}, name[2 * FLEN_CARD] = {};
   std::memcpy( record, text, FLEN_CARD - 1 );
   int length = 0, status = 0;
   // Status starts at 0 because a CFITSIO routine handed a nonzero status does nothing.
   return ffgknm( record, name, &length, &status ) == 0 && std::strcmp( name, "END" ) == 0;
}

std::string Upper( std::string text )
{
   for ( char& c : text )
      c = char( std::toupper( static_cast<unsigned char>( c ) ) );
   return text;
}

// The text with every byte outside printable ASCII replaced by '?': a header card holds nothing else.
std::string PrintableText( std::string text )
{
   for ( char& c : text )
      if ( c < 0x20 || c > 0x7E )
         c = '?';
   return text;
}

// Digits from position i on; returns the number of them.
size_t SkipDigits( const std::string& s, size_t& i )
{
   size_t start = i;
   while ( i < s.size() && s[i] >= '0' && s[i] <= '9' )
      ++i;
   return i - start;
}

// A FITS integer or real number occupying s[i, end): [+-] digits [. digits] [E|D [+-] digits].
bool IsFITSNumber( const std::string& s, size_t i, size_t end )
{
   // Example: "1.5E-3" passes (two digits, then E, sign and a digit), while ".E5" has no digit and
   // fails.
   std::string t = s.substr( i, end - i );
   size_t k = 0;
   if ( k < t.size() && ( t[k] == '+' || t[k] == '-' ) )
      ++k;
   size_t digits = SkipDigits( t, k );
   if ( k < t.size() && t[k] == '.' )
   {
      ++k;
      digits += SkipDigits( t, k );
   }
   if ( digits == 0 )
      return false;
   if ( k < t.size() && ( t[k] == 'E' || t[k] == 'D' || t[k] == 'e' || t[k] == 'd' ) )
   {
      ++k;
      if ( k < t.size() && ( t[k] == '+' || t[k] == '-' ) )
         ++k;
      // An exponent letter needs digits after it: "1E" and "1E+" are refused.
      if ( SkipDigits( t, k ) == 0 )
         return false;
   }
   // Any character left over, a blank included, refuses the text: "12 " is no number here.
   return k == t.size();
}

std::string TrimBlanks( const std::string& text )
{
   size_t b = text.find_first_not_of( ' ' );
   if ( b == std::string::npos )
      return std::string();
   size_t e = text.find_last_not_of( ' ' );
   return text.substr( b, e - b + 1 );
}

FITSInteger ReadFITSInteger( const std::string& text, int64_t& value )
{
   const std::string digits = TrimBlanks( text );
   size_t i = !digits.empty() && ( digits[0] == '+' || digits[0] == '-' ) ? 1 : 0;
   const bool negative = i == 1 && digits[0] == '-';
   if ( i == digits.size() )
      return FITSInteger::NotAnInteger;
   // A negative magnitude may reach 2^63, one past INT64_MAX, so -9223372036854775808 reads.
   const uint64_t limit = uint64_t( std::numeric_limits<int64_t>::max() ) + ( negative ? 1 : 0 );
   uint64_t n = 0;
   bool beyond = false;
   for ( ; i < digits.size(); ++i )
   {
      if ( digits[i] < '0' || digits[i] > '9' )
         return FITSInteger::NotAnInteger;
      // Once beyond is set the || skips the arithmetic, but the loop goes on, so
      // "99999999999999999999x" gives NotAnInteger rather than Beyond64Bits.
      beyond = beyond || __builtin_mul_overflow( n, 10u, &n ) ||
               __builtin_add_overflow( n, uint64_t( digits[i] - '0' ), &n ) || n > limit;
   }
   if ( beyond )
      return FITSInteger::Beyond64Bits;
   // Negating in unsigned arithmetic keeps n = 2^63 from overflowing int64_t, and it becomes
   // INT64_MIN.
   value = negative ? int64_t( 0 - n ) : int64_t( n );
   return FITSInteger::Read;
}

int64_t FITSSampleBytes( int64_t bitpix )
{
   // Example: BITPIX -32 gives 4 and 16 gives 2, while 24 or 0 give 0.
   return bitpix == 8 || bitpix == 16 || bitpix == 32 || bitpix == 64 || bitpix == -32 || bitpix == -64
              ? std::abs( bitpix ) / 8
              : 0;
}

bool IsTableExtension( const std::string& type )
{
   return type == "TABLE" || type == "BINTABLE" || type == "A3DTABLE" || type == "3DTABLE";
}

} // namespace formats
