#ifndef LF_FORMATS_FITS_CARD_H
#define LF_FORMATS_FITS_CARD_H

// Header cards taken apart as CFITSIO takes them apart, for the checks made on a header before CFITSIO reads it.
//
// CFITSIO's card parser writes the value of a malformed card into its caller's buffer without a bound: a card with
// its '=' before column 9 and a value of doubled quotes ("AB= ''''…") gives up to 73 bytes, where CFITSIO sizes the
// buffers of its own callers (and of ours) to 71. A value field holds at most 70 characters and a comment at most
// 72, so a card that gives more is damaged, and a header holding one must never reach CFITSIO.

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

#endif
