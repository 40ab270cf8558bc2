#ifndef LF_FORMATS_FITS_CARD_H
#define LF_FORMATS_FITS_CARD_H

// Header cards taken apart as CFITSIO takes them apart, and the texts of their names and values, for the checks made
// on a header before CFITSIO reads it.
//
// CFITSIO's card parser writes the value of a malformed card into its caller's buffer without a bound: a card with
// its '=' before column 9 and a value of doubled quotes ("AB= ''''…") gives up to 73 bytes, where CFITSIO sizes the
// buffers of its own callers (and of ours) to 71. A value field holds at most 70 characters and a comment at most
// 72, so a card that gives more is damaged, and a header holding one must never reach CFITSIO.

#include <cstddef>
#include <cstdint>
#include <string>

struct FITSCard
{
   std::string name;
   std::string value; // as it stands in the card, quotes included
   std::string comment;
};

enum class FITSCardSplit
{
   Done,
   Failed,  // CFITSIO cannot take the card apart (and reports that itself when it reads it)
   Overlong // the name, value or comment is longer than a card can state: CFITSIO would overrun its buffers
};

// Takes the 80 characters of a card apart into `card` (left as it was unless Done).
FITSCardSplit SplitFITSCard( const char* text, FITSCard& card );

namespace formats
{

// Whether the 80 characters are the END card of a header: a card whose name, as CFITSIO's ffgknm gives it, is END.
// That name ends at the first blank or '=' ("END", "END=" and "END     = 1" end a header, "end" does not), or is what
// stands between HIERARCH and '=' ("HIERARCH END = 1" ends one too).
bool IsEndCard( const char* text );

std::string Upper( std::string text );
// The text with every byte outside printable ASCII replaced by '?': a header card holds nothing else.
std::string PrintableText( std::string text );
// Digits from position i on; returns the number of them.
size_t SkipDigits( const std::string& s, size_t& i );
// A FITS integer or real number occupying s[i, end): [+-] digits [. digits] [E|D [+-] digits].
bool IsFITSNumber( const std::string& s, size_t i, size_t end );
std::string TrimBlanks( const std::string& text );

// What a card's value states as a whole number: blanks, a sign or none, digits of any number (leading zeros too),
// blanks. Nothing else is taken for one: CFITSIO's conversion also skips tabs, line ends and the like before the
// digits and stops at a blank after them, which no check may follow.
enum class FITSInteger
{
   Read,
   Beyond64Bits, // digits beyond what a 64-bit integer holds
   NotAnInteger
};
FITSInteger ReadFITSInteger( const std::string& text, int64_t& value );

// The bytes of a sample of the type BITPIX states: 0 for a value that states none.
int64_t FITSSampleBytes( int64_t bitpix );

// Whether an XTENSION value (unquoted, without trailing blanks) names a table: TABLE, BINTABLE, A3DTABLE or 3DTABLE.
bool IsTableExtension( const std::string& type );

} // namespace formats

#endif
