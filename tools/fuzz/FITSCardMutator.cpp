#include "FITSCardMutator.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include <zlib.h>

#include "FITSCardSeeds.h"

namespace fuzz
{

namespace
{

constexpr size_t NameBytes = 8;
// Bounds on what a file is taken apart into, so that a mutation stays cheap whatever the input.
constexpr size_t MaxHDUs = 64;
constexpr size_t MaxCards = 4096;
// The most a gzipped input is unpacked to, and a mutated one written to before it is packed again.
constexpr size_t MaxUnpackedBytes = size_t( 1 ) << 20;

// SplitMix64: every seed, even 0, 1, 2..., starts a sequence of its own.
class Random
{
public:
   explicit Random( uint64_t seed ) : state( seed ) {}

   uint64_t operator()()
   {
      uint64_t z = ( state += 0x9E3779B97F4A7C15u );
      z = ( z ^ ( z >> 30 ) ) * 0xBF58476D1CE4E5B9u;
      z = ( z ^ ( z >> 27 ) ) * 0x94D049BB133111EBu;
      return z ^ ( z >> 31 );
   }

private:
   uint64_t state;
};

size_t Below( Random& random, size_t n )
{
   return n == 0 ? 0 : size_t( random() ) % n;
}

bool OneIn( Random& random, size_t n )
{
   return Below( random, n ) == 0;
}

template <typename T> const T& Pick( Random& random, const std::vector<T>& items )
{
   return items[Below( random, items.size() )];
}

size_t WholeBlocks( size_t bytes )
{
   return ( bytes + FITSBlockBytes - 1 ) / FITSBlockBytes * FITSBlockBytes;
}

// A card's name field without its trailing blanks.
std::string CardName( const std::string& card )
{
   std::string name = card.substr( 0, NameBytes );
   return name.substr( 0, name.find_last_not_of( ' ' ) + 1 );
}

// The whole number of a card with a value indicator, if its value is one.
std::optional<int64_t> CardCount( const std::string& card )
{
   if ( card.compare( NameBytes, 2, "= " ) != 0 )
      return std::nullopt;
   const std::string value = card.substr( 10, card.find( '/', 10 ) - 10 );
   const size_t first = value.find_first_not_of( ' ' );
   if ( first == std::string::npos )
      return std::nullopt;
   const std::string digits = value.substr( first, value.find_last_not_of( ' ' ) + 1 - first );
   if ( !std::all_of( digits.begin() + ( digits[0] == '-' || digits[0] == '+' ? 1 : 0 ), digits.end(),
                      []( char c ) { return c >= '0' && c <= '9'; } ) )
      return std::nullopt;
   errno = 0;
   char* end = nullptr;
   const long long number = std::strtoll( digits.c_str(), &end, 10 );
   if ( errno != 0 || end == digits.c_str() || *end != '\0' )
      return std::nullopt;
   return number;
}

// The axis number of a NAXISn card (0 for NAXIS itself), or -1 for another card.
int AxisOf( const std::string& card )
{
   const std::string name = CardName( card );
   if ( name.compare( 0, 5, "NAXIS" ) != 0 ||
        !std::all_of( name.begin() + 5, name.end(), []( char c ) { return c >= '0' && c <= '9'; } ) )
      return -1;
   return name.size() == 5 ? 0 : std::atoi( name.c_str() + 5 );
}

// The first index after the cards that open a header (SIMPLE or XTENSION, BITPIX, the axes, PCOUNT, GCOUNT,
// TFIELDS, GROUPS, EXTEND): where the cards that may stand anywhere begin.
size_t MandatoryEnd( const FITSCardHDU& hdu )
{
   static const std::vector<std::string> opening = { "SIMPLE", "XTENSION", "BITPIX", "PCOUNT",
                                                     "GCOUNT", "TFIELDS",  "GROUPS", "EXTEND" };
   size_t i = 0;
   while ( i < hdu.cards.size() &&
           ( AxisOf( hdu.cards[i] ) >= 0 ||
             std::find( opening.begin(), opening.end(), CardName( hdu.cards[i] ) ) != opening.end() ) )
      ++i;
   return i;
}

// A text as a card: cut or blank-padded to 80 bytes.
std::string AsCard( std::string text )
{
   text.resize( FITSCardBytes, ' ' );
   return text;
}

// ---------------------------------------------------------------------------------------------------------------
// What cards are written with

const std::vector<std::string> Names = {
    "SIMPLE",   "XTENSION", "BITPIX",   "NAXIS",    "NAXIS1",   "NAXIS2",   "NAXIS3",   "NAXIS99", "NAXIS100",
    "NAXIS104", "NAXIS999", "PCOUNT",   "GCOUNT",   "GROUPS",   "EXTEND",   "TFIELDS",  "THEAP",   "TFORM1",
    "TFORM2",   "TTYPE1",   "TBCOL1",   "TBCOL2",   "TDIM1",    "TNULL1",   "TSCAL1",   "TZERO1",  "ZIMAGE",
    "ZBITPIX",  "ZNAXIS",   "ZNAXIS1",  "ZNAXIS2",  "ZTILE1",   "ZTILE2",   "ZCMPTYPE", "ZNAME1",  "ZVAL1",
    "ZQUANTIZ", "ZBLANK",   "ZSIMPLE",  "ZTENSION", "ZPCOUNT",  "ZGCOUNT",  "EXTNAME",  "HDUNAME", "EXTVER",
    "BSCALE",   "BZERO",    "BLANK",    "COLORSPC", "RESOLUTN", "RESOUNIT", "END",      "COMMENT", "HISTORY",
    "CONTINUE", "DATASUM",  "CHECKSUM", "INHERIT",  "OBJECT",   "DATE-OBS" };

// The cards that size data units, heaps, tables and tiles.
const std::vector<std::string> SizeNames = { "THEAP",   "PCOUNT",  "GCOUNT", "NAXIS1",  "NAXIS2",  "NAXIS",
                                             "TFIELDS", "ZIMAGE",  "ZNAXIS", "ZNAXIS1", "ZNAXIS2", "ZTILE1",
                                             "ZTILE2",  "ZBITPIX", "BITPIX", "BLANK",   "TBCOL1",  "GROUPS" };

// The cards, besides NAXISn, whose values CFITSIO reads to find the HDUs, their data and how samples scale.
const std::vector<std::string> StructuralNames = { "SIMPLE", "BITPIX", "NAXIS",  "EXTEND", "GROUPS",
                                                   "PCOUNT", "GCOUNT", "BSCALE", "BZERO",  "BLANK" };

bool IsStructural( const std::string& card )
{
   return AxisOf( card ) >= 0 ||
          std::find( StructuralNames.begin(), StructuralNames.end(), CardName( card ) ) != StructuralNames.end();
}

// A card's value as CFITSIO takes it apart: from the '=' in column 9 (else the first one) and the blanks after it
// to the next blank or '/'. Empty when the card has no '='.
std::string ValueToken( const std::string& card )
{
   const size_t equals = card.compare( NameBytes, 2, "= " ) == 0 ? NameBytes : card.find( '=' );
   if ( equals == std::string::npos )
      return std::string();
   const size_t begin = std::min( card.find_first_not_of( ' ', equals + 1 ), card.size() );
   return card.substr( begin, card.find_first_of( " /", begin ) - begin );
}

// Words of a text, split at its blanks.
std::vector<std::string> Words( const std::string& text )
{
   std::vector<std::string> words;
   for ( size_t at = 0; at < text.size(); )
   {
      const size_t end = std::min( text.find( ' ', at ), text.size() );
      words.push_back( text.substr( at, end - at ) );
      at = end + 1;
   }
   return words;
}

// Counts near the limits of CFITSIO's axis array (99), of the standard (999), of 32 and 64 bits, written with zeros
// in front, and beyond any integer.
const std::vector<std::string> Integers =
    Words( "0 1 -1 2 3 4 8 16 32 64 -32 -64 99 100 101 103 104 105 234 235 999 1000 2880 2881 65535 1094795585 "
           "2147483647 2147483648 -2147483648 4294967296 9223372036854775807 9223372036854775808 "
           "-9223372036854775808 18446744073709551616 0000000000000000008 0000000000000000001 "
           "-000000000000000001 +8 999999999999999999999999999999 -999999999999999999999999999999" );

const std::vector<std::string> OtherValues = { "T",        "F",      "t",    "1.5",    "1E3",  "1e3",
                                               "1.0D+400", "1E-400", "NaN",  "(1, 2)", "-0",   "8.",
                                               "''",       "'",      "'  '", "'RGB'",  "'cm'", "'M31'" };

const std::vector<std::string> Strings = {
    "'ICCProfile'", "'IPTCPhotoInfo'", "'ICC_PROFILE'",     "'IPTC_PHOTO_INFO'", "'IMAGE   '",    "'BINTABLE'",
    "'TABLE   '",   "'A3DTABLE'",      "'COMPRESSED_DATA'", "'GZIP_1  '",        "'GZIP_2  '",    "'RICE_1  '",
    "'PLIO_1  '",   "'HCOMPRESS_1'",   "'NOCOMPRESS'",      "'1PB(1)  '",        "'1PB(100000)'", "'1QB(1)  '",
    "'PB      '",   "'8A      '",      "'E       '",        "'1J      '",        "'I10     '",    "'F8.2    '",
    "'D25.17  '",   "'A3      '",      "'(1,1,1) '",        "'NOISEBIT'",        "'BSCALE  '" };

// A value: one from the lists, or a number near the card's own count.
std::string Value( Random& random, const std::optional<int64_t>& count )
{
   switch ( Below( random, 8 ) )
   {
   case 0:
   case 1:
   case 2:
      return Pick( random, Integers );
   case 3:
      return Pick( random, OtherValues );
   case 4:
      return Pick( random, Strings );
   case 5:
   case 6:
      if ( count.has_value() )
      {
         // Wrapping around at the limits of 64 bits, as the file's writer might.
         const uint64_t v = uint64_t( *count );
         const uint64_t near[] = { v + 1, v - 1, v * 2, v / 2, 0 - v, v + 2880, v - 2880, v * 1000 };
         return std::to_string( int64_t( near[Below( random, std::size( near ) )] ) );
      }
      return Pick( random, Integers );
   default:
      return std::to_string( int64_t( Below( random, 4 ) == 0 ? random() >> 33 : Below( random, 3000 ) ) );
   }
}

// A card of the name and value, in one of the spellings readers take apart differently: CFITSIO ends a name at the
// first blank, '=' or NUL and takes the value after the first '='; names in lower case, HIERARCH and a tab too.
std::string SpelledCard( Random& random, std::string name, const std::string& value )
{
   if ( OneIn( random, 6 ) )
      std::transform( name.begin(), name.end(), name.begin(), []( char c ) { return char( std::tolower( c ) ); } );
   else if ( OneIn( random, 8 ) && !name.empty() )
   {
      char& c = name[Below( random, name.size() )];
      c = char( std::tolower( static_cast<unsigned char>( c ) ) );
   }
   switch ( Below( random, 16 ) )
   {
   case 0:
      return AsCard( name + " X= " + value );
   case 1:
      return AsCard( name + " T = " + value );
   case 2:
      return AsCard( name + " /= " + value );
   case 3:
      return AsCard( name + "  X=" + value );
   case 4:
      return AsCard( name + "= " + value );
   case 5:
      return AsCard( "HIERARCH " + name + " = " + value );
   case 6:
      return AsCard( name + "\t= " + value );
   case 7:
      return AsCard( " " + name + "= " + value );
   case 8:
   {
      // A blank or an '=' inside the name.
      const size_t at = Below( random, name.size() + 1 );
      return FITSCard( name.substr( 0, at ) + ( OneIn( random, 2 ) ? " " : "=" ) + name.substr( at ), value );
   }
   default:
      return FITSCard( name, value );
   }
}

// A card of the name and value in one of the spellings CFITSIO reads a value from where a strict reader reads none,
// or another: CFITSIO takes the value after the '=' with or without a blank in column 10, up to a blank or '/', takes
// whatever follows for a comment, and converts an integer with strtol, which skips any white space before it (a tab,
// VT, FF, CR or LF too) and takes a sign and leading zeros. One or more of these at a time.
std::string LenientCard( Random& random, const std::string& name, const std::string& value )
{
   static const std::vector<std::string> spaces = { "\t", "\v", "\f", "\r", "\n", " \t", "\t ", "\t\t", " \t \v" };
   static const std::vector<std::string> after = { " abc", "/", ".", " x /", "abc", ".0", " 7", "\t", "-" };
   enum : size_t
   {
      Sign = 1,
      Zeros = 2,
      SpaceBefore = 4,
      TextAfter = 8
   };
   const size_t ways = Below( random, 16 );
   std::string text = value;
   if ( ways & Sign )
      text = ( OneIn( random, 2 ) ? "+" : "-" ) + text.substr( text.find_first_not_of( "+-" ) == 1 ? 1 : 0 );
   if ( ways & Zeros )
   {
      // After the sign, now and then as many as fill all 20 columns of the fixed format.
      const size_t at = text.find_first_not_of( "+-" ) == 1 ? 1 : 0;
      const size_t width = OneIn( random, 2 ) ? 20 : text.size() + 1 + Below( random, 8 );
      text.insert( at, width > text.size() ? width - text.size() : 1, '0' );
   }
   if ( ways & SpaceBefore )
      text = Pick( random, spaces ) + text;
   if ( ways & TextAfter )
      text += Pick( random, after );
   std::string field = name;
   field.resize( NameBytes, ' ' );
   // With none of the above, the value right after the '=' alone.
   switch ( ways == 0 ? 0 : Below( random, 4 ) )
   {
   case 0:
      return AsCard( field + "=" + text );
   case 1:
      return AsCard( field + "= " + text );
   default:
      return FITSCard( name, text );
   }
}

// A card written from the lists, or copied from a header of the file or of the donors.
std::string NewCard( Random& random, const FITSCardFile& file, const std::vector<FITSCardHDU>& donors )
{
   const std::vector<FITSCardHDU>& from = OneIn( random, 2 ) || donors.empty() ? file.hdus : donors;
   const FITSCardHDU& hdu = Pick( random, from );
   if ( !OneIn( random, 3 ) || hdu.cards.empty() )
      return SpelledCard( random, Pick( random, Names ), Value( random, std::nullopt ) );
   return Pick( random, hdu.cards );
}

// A place among the cards: mostly after those that open the header, where any card may stand, and never that of
// the first card (SIMPLE or XTENSION), which marks where the HDU begins. Null when there is none.
std::optional<size_t> CardPlace( Random& random, const FITSCardHDU& hdu, bool insert )
{
   const size_t size = hdu.cards.size() + ( insert ? 1 : 0 );
   if ( size < 2 )
      return std::nullopt;
   const size_t first = std::clamp<size_t>( MandatoryEnd( hdu ), 1, size - 1 );
   return OneIn( random, 4 ) ? 1 + Below( random, size - 1 ) : first + Below( random, size - first );
}

// ---------------------------------------------------------------------------------------------------------------
// The mutations: each changes the file and says whether its data units are still to fit their headers.

struct Mutation
{
   Random& random;
   FITSCardFile& file;
   const std::vector<FITSCardHDU>& donors; // HDUs to copy from: another input's, or the templates
   const std::vector<FITSCardHDU>& primaries;
   FITSCardMutator::ByteMutation bytes;
   bool fit = true;

   FITSCardHDU& AnyHDU() { return file.hdus[Below( random, file.hdus.size() )]; }

   void Insert( FITSCardHDU& hdu, const std::string& card, size_t copies = 1 )
   {
      if ( const std::optional<size_t> at = CardPlace( random, hdu, true ) )
         hdu.cards.insert( hdu.cards.begin() + long( *at ), copies, card );
   }

   // A card of some HDU, where CardPlace puts it; null when the HDU has none to change.
   std::string* AnyCard( FITSCardHDU& hdu )
   {
      const std::optional<size_t> at = CardPlace( random, hdu, false );
      return at ? &hdu.cards[*at] : nullptr;
   }

   void InsertCard() { Insert( AnyHDU(), NewCard( random, file, donors ) ); }

   void RemoveCard()
   {
      FITSCardHDU& hdu = AnyHDU();
      if ( const std::string* card = AnyCard( hdu ) )
         hdu.cards.erase( hdu.cards.begin() + ( card - hdu.cards.data() ) );
   }

   void MoveCard()
   {
      FITSCardHDU& hdu = AnyHDU();
      if ( const std::string* card = AnyCard( hdu ) )
      {
         const std::string moved = *card;
         hdu.cards.erase( hdu.cards.begin() + ( card - hdu.cards.data() ) );
         Insert( hdu, moved );
      }
   }

   // A card again, now and then many times over.
   void DuplicateCard()
   {
      FITSCardHDU& hdu = AnyHDU();
      if ( const std::string* card = AnyCard( hdu ) )
         Insert( hdu, std::string( *card ), 1 + ( OneIn( random, 4 ) ? Below( random, 100 ) : 0 ) );
   }

   void RenameCard()
   {
      std::string* card = AnyCard( AnyHDU() );
      if ( card == nullptr )
         return;
      std::string value = card->substr( card->compare( NameBytes, 2, "= " ) == 0 ? 10 : NameBytes );
      value.erase( 0, std::min( value.find_first_not_of( ' ' ), value.size() ) );
      *card = SpelledCard( random, OneIn( random, 2 ) ? CardName( *card ) : Pick( random, Names ), value );
   }

   void RevalueCard()
   {
      if ( std::string* card = AnyCard( AnyHDU() ) )
         *card = FITSCard( CardName( *card ), Value( random, CardCount( *card ) ) );
   }

   // Byte mutations within a card: it stays 80 bytes.
   void MutateCardBytes()
   {
      std::string* card = AnyCard( AnyHDU() );
      if ( card == nullptr )
         return;
      uint8_t text[FITSCardBytes];
      std::memcpy( text, card->data(), FITSCardBytes );
      const size_t size = std::min( bytes( text, FITSCardBytes, FITSCardBytes ), FITSCardBytes );
      *card = AsCard( std::string( reinterpret_cast<const char*>( text ), size ) );
   }

   // NAXIS and its NAXISn cards written anew after BITPIX, for any number of axes up to 1000.
   void WriteAxes()
   {
      static const std::vector<size_t> counts = { 0,   1,   2,   3,   4,   98,  99,  100, 101, 102,
                                                  103, 104, 105, 128, 234, 235, 236, 500, 999, 1000 };
      static const std::vector<int64_t> lengths = { 0, 1, 1, 1, 2, 3, 4, 100, 2880, 1094795585, 2147483647 };
      FITSCardHDU& hdu = AnyHDU();
      std::vector<std::string> old;
      const auto axis = [&]( const std::string& card ) { return AxisOf( card ) > 0; };
      std::copy_if( hdu.cards.begin(), hdu.cards.end(), std::back_inserter( old ), axis );
      hdu.cards.erase( std::remove_if( hdu.cards.begin(), hdu.cards.end(),
                                       []( const std::string& card ) { return AxisOf( card ) >= 0; } ),
                       hdu.cards.end() );
      const size_t count = OneIn( random, 2 ) ? Pick( random, counts ) : Below( random, 1001 );
      const size_t mode = Below( random, 4 );
      const int64_t same = Pick( random, lengths );
      // Now and then spelled so that only CFITSIO reads the count, as it then reads the axis cards.
      std::vector<std::string> cards = { OneIn( random, 3 ) ? LenientCard( random, "NAXIS", std::to_string( count ) )
                                                            : FITSCard( "NAXIS", std::to_string( count ) ) };
      // Now and then fewer axis cards than NAXIS says.
      const size_t written = OneIn( random, 10 ) ? Below( random, count + 1 ) : count;
      for ( size_t n = 1; n <= written; ++n )
      {
         const std::string name = "NAXIS" + std::to_string( n );
         if ( mode == 3 && n <= old.size() )
            cards.push_back(
                FITSCard( name, CardCount( old[n - 1] ) ? std::to_string( *CardCount( old[n - 1] ) ) : "1" ) );
         else
            cards.push_back( FITSCard( name, std::to_string( mode == 0   ? 1
                                                             : mode == 1 ? same
                                                                         : Pick( random, lengths ) ) ) );
      }
      const auto bitpix = std::find_if( hdu.cards.begin(), hdu.cards.end(),
                                        []( const std::string& card ) { return CardName( card ) == "BITPIX"; } );
      const long at = bitpix == hdu.cards.end() ? long( std::min<size_t>( 2, hdu.cards.size() ) )
                                                : long( bitpix - hdu.cards.begin() ) + 1;
      hdu.cards.insert( hdu.cards.begin() + at, cards.begin(), cards.end() );
   }

   // A card CFITSIO reads the structure of the file from, in any header, spelled so that CFITSIO may read another
   // value than a strict reader: now and then another value too, or none.
   void RespellValue()
   {
      FITSCardHDU& hdu = AnyHDU();
      std::vector<size_t> structural;
      for ( size_t i = 0; i < hdu.cards.size(); ++i )
         if ( IsStructural( hdu.cards[i] ) )
            structural.push_back( i );
      if ( structural.empty() )
         return;
      std::string& card = hdu.cards[Pick( random, structural )];
      if ( OneIn( random, 8 ) )
      {
         // No value: an undefined one, or no value indicator at all (a commentary card).
         std::string field = CardName( card );
         field.resize( NameBytes, ' ' );
         card = AsCard( field + ( OneIn( random, 2 ) ? "=" : " without a value" ) );
         return;
      }
      std::string value = ValueToken( card );
      if ( value.empty() || OneIn( random, 3 ) )
         value = Value( random, CardCount( card ) );
      card = LenientCard( random, CardName( card ), value );
   }

   // A card that sizes a data unit, heap, table or tiles set to another value, added where the header has none;
   // the data unit then fits the header or not.
   void BendSizeCard()
   {
      FITSCardHDU& hdu = AnyHDU();
      const std::string name = Pick( random, SizeNames );
      const auto card = std::find_if( hdu.cards.begin(), hdu.cards.end(),
                                      [&]( const std::string& c ) { return CardName( c ) == name; } );
      std::string value;
      if ( name == "ZIMAGE" || name == "GROUPS" )
         value = OneIn( random, 4 ) ? "F" : "T";
      else if ( name == "THEAP" && OneIn( random, 2 ) )
      {
         // The heap past the rows by a gap that may cross a block edge.
         const std::optional<size_t> rows = DeclaredDataBytes( hdu, size_t( 1 ) << 40 );
         value = std::to_string( ( rows ? *rows : 0 ) + Below( random, 3 ) * FITSBlockBytes + Below( random, 200 ) );
      }
      else
         value = Value( random, card == hdu.cards.end() ? std::nullopt : CardCount( *card ) );
      const std::string written = OneIn( random, 2 ) ? SpelledCard( random, name, value ) : FITSCard( name, value );
      if ( card != hdu.cards.end() )
         *card = written;
      else
         Insert( hdu, written );
      fit = !OneIn( random, 3 );
   }

   void AddHDU()
   {
      if ( file.hdus.size() >= MaxHDUs || donors.empty() )
         return;
      const size_t at = 1 + Below( random, file.hdus.size() );
      const FITSCardHDU hdu = OneIn( random, 4 ) ? AnyHDU() : Pick( random, donors );
      file.hdus.insert( file.hdus.begin() + long( at ), hdu );
   }

   void RemoveHDU()
   {
      if ( file.hdus.size() > 1 )
         file.hdus.erase( file.hdus.begin() + 1 + long( Below( random, file.hdus.size() - 1 ) ) );
   }

   void SwapHDUs()
   {
      if ( file.hdus.size() > 2 )
         std::swap( file.hdus[1 + Below( random, file.hdus.size() - 1 )],
                    file.hdus[1 + Below( random, file.hdus.size() - 1 )] );
   }

   void ReplacePrimary()
   {
      if ( !primaries.empty() )
         file.hdus.front() = Pick( random, primaries );
   }

   void MutateDataBytes()
   {
      FITSCardHDU& hdu = AnyHDU();
      std::string& data = hdu.data;
      const size_t size = data.size();
      data.resize( size + 64 );
      data.resize( bytes( reinterpret_cast<uint8_t*>( data.data() ), size, data.size() ) );
   }

   void Any()
   {
      using Step = void ( Mutation::* )();
      static const std::pair<Step, int> steps[] = {
          { &Mutation::InsertCard, 10 },     { &Mutation::RemoveCard, 8 },     { &Mutation::MoveCard, 6 },
          { &Mutation::DuplicateCard, 4 },   { &Mutation::RenameCard, 8 },     { &Mutation::RevalueCard, 12 },
          { &Mutation::MutateCardBytes, 6 }, { &Mutation::WriteAxes, 6 },      { &Mutation::BendSizeCard, 10 },
          { &Mutation::RespellValue, 8 },    { &Mutation::AddHDU, 5 },         { &Mutation::RemoveHDU, 3 },
          { &Mutation::SwapHDUs, 2 },        { &Mutation::ReplacePrimary, 2 }, { &Mutation::MutateDataBytes, 4 } };
      int total = 0;
      for ( const auto& s : steps )
         total += s.second;
      int pick = int( Below( random, size_t( total ) ) );
      for ( const auto& [step, weight] : steps )
         if ( ( pick -= weight ) < 0 )
            return ( this->*step )();
   }
};

bool IsGzip( const uint8_t* data, size_t size )
{
   return size >= 2 && data[0] == 0x1F && data[1] == 0x8B;
}

size_t CopyOut( const std::string& bytes, uint8_t* out, size_t maxSize )
{
   const size_t size = std::min( bytes.size(), maxSize );
   std::memcpy( out, bytes.data(), size );
   return size;
}

} // namespace

std::string FITSCard( const std::string& name, const std::string& value )
{
   if ( name.size() > NameBytes )
      return AsCard( name + " = " + value );
   std::string card = name;
   card.resize( NameBytes, ' ' );
   card += "= ";
   if ( value.size() < 20 && !value.empty() && value[0] != '\'' )
      card += std::string( 20 - value.size(), ' ' );
   return AsCard( card + value );
}

std::optional<std::string> Gunzip( const uint8_t* data, size_t size, size_t limit )
{
   z_stream z = {};
   if ( inflateInit2( &z, 16 + MAX_WBITS ) != Z_OK )
      return std::nullopt;
   std::string out( limit + 1, '\0' );
   z.next_in = const_cast<Bytef*>( data );
   z.avail_in = uInt( size );
   z.next_out = reinterpret_cast<Bytef*>( out.data() );
   z.avail_out = uInt( out.size() );
   const int result = inflate( &z, Z_FINISH );
   out.resize( z.total_out );
   inflateEnd( &z );
   if ( result != Z_STREAM_END || out.size() > limit )
      return std::nullopt;
   return out;
}

std::string Gzip( const std::string& bytes )
{
   z_stream z = {};
   if ( deflateInit2( &z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY ) != Z_OK )
      return std::string();
   std::string out( deflateBound( &z, uLong( bytes.size() ) ), '\0' );
   z.next_in = reinterpret_cast<Bytef*>( const_cast<char*>( bytes.data() ) );
   z.avail_in = uInt( bytes.size() );
   z.next_out = reinterpret_cast<Bytef*>( out.data() );
   z.avail_out = uInt( out.size() );
   const int result = deflate( &z, Z_FINISH );
   out.resize( z.total_out );
   deflateEnd( &z );
   return result == Z_STREAM_END ? out : std::string();
}

std::optional<FITSCardFile> FITSCardFile::Parse( const uint8_t* data, size_t size )
{
   if ( size < NameBytes || std::memcmp( data, "SIMPLE  ", NameBytes ) != 0 )
      return std::nullopt;
   FITSCardFile file;
   for ( size_t at = 0; at < size && file.hdus.size() < MaxHDUs; )
   {
      FITSCardHDU& hdu = file.hdus.emplace_back();
      size_t c = at;
      bool ended = false;
      for ( ; c + FITSCardBytes <= size; c += FITSCardBytes )
      {
         if ( std::memcmp( data + c, "END     ", NameBytes ) == 0 )
         {
            ended = true;
            c += FITSCardBytes;
            break;
         }
         if ( hdu.cards.size() < MaxCards )
            hdu.cards.emplace_back( reinterpret_cast<const char*>( data + c ), FITSCardBytes );
      }
      if ( !ended )
         break;
      const size_t begin = std::min( WholeBlocks( c ), size );
      size_t next = begin;
      while ( next < size && !( next + NameBytes <= size && std::memcmp( data + next, "XTENSION", NameBytes ) == 0 ) )
         next += FITSBlockBytes;
      next = std::min( next, size );
      hdu.data.assign( reinterpret_cast<const char*>( data + begin ), next - begin );
      at = next;
   }
   return file;
}

std::string FITSCardFile::Write( bool fitData, size_t maxSize ) const
{
   std::string out;
   for ( const FITSCardHDU& hdu : hdus )
   {
      for ( const std::string& card : hdu.cards )
         out += card;
      out += AsCard( "END" );
      out.resize( WholeBlocks( out.size() ), ' ' );
      if ( out.size() >= maxSize )
         break;
      std::string data = hdu.data;
      // Data cut to the size declared keep their padding as it was (blanks in an ASCII table).
      if ( fitData )
         if ( const std::optional<size_t> declared = DeclaredDataBytes( hdu, maxSize - out.size() ) )
            data.resize( data.size() < *declared ? *declared : std::min( data.size(), WholeBlocks( *declared ) ) );
      data.resize( WholeBlocks( data.size() ), '\0' );
      out += data;
   }
   out.resize( std::min( out.size(), maxSize ) );
   return out;
}

std::optional<size_t> DeclaredDataBytes( const FITSCardHDU& hdu, size_t limit )
{
   std::map<std::string, std::optional<int64_t>> counts;
   for ( const std::string& card : hdu.cards )
      counts.emplace( CardName( card ), CardCount( card ) );
   const auto count = [&]( const std::string& name, std::optional<int64_t> absent ) -> std::optional<int64_t>
   {
      const auto found = counts.find( name );
      return found == counts.end() ? absent : found->second;
   };
   const std::optional<int64_t> bitpix = count( "BITPIX", std::nullopt ), naxis = count( "NAXIS", std::nullopt );
   const std::optional<int64_t> pcount = count( "PCOUNT", 0 ), gcount = count( "GCOUNT", 1 );
   if ( !bitpix || !naxis || !pcount || !gcount || *bitpix < -64 || *bitpix > 64 || *naxis < 0 || *naxis > 999 ||
        *pcount < 0 || *gcount < 0 )
      return std::nullopt;
   const int64_t sampleBytes = std::abs( *bitpix ) / 8;
   if ( sampleBytes != 1 && sampleBytes != 2 && sampleBytes != 4 && sampleBytes != 8 )
      return std::nullopt;
   const bool groups = !hdu.cards.empty() && CardName( hdu.cards.front() ) == "SIMPLE" && count( "NAXIS1", 1 ) == 0 &&
                       std::find( hdu.cards.begin(), hdu.cards.end(), FITSCard( "GROUPS", "T" ) ) != hdu.cards.end();
   // Sizes past the limit are no use: every product is checked against it.
   const auto within = [&]( unsigned __int128 v ) { return v <= limit; };
   unsigned __int128 elements = *naxis == 0 ? 0 : 1;
   for ( int64_t n = groups ? 2 : 1; n <= *naxis; ++n )
   {
      const std::optional<int64_t> length = count( "NAXIS" + std::to_string( n ), std::nullopt );
      if ( !length || *length < 0 )
         return std::nullopt;
      elements *= uint64_t( *length );
      if ( !within( elements ) )
         return std::nullopt;
   }
   if ( !within( elements + uint64_t( *pcount ) ) )
      return std::nullopt;
   const unsigned __int128 bytes = ( elements + uint64_t( *pcount ) ) * uint64_t( *gcount ) * uint64_t( sampleBytes );
   if ( !within( bytes ) )
      return std::nullopt;
   return size_t( bytes );
}

FITSCardMutator::FITSCardMutator( ByteMutation bytes ) : bytes( bytes )
{
   for ( const auto& [name, content] : FITSCardSeedFiles() )
   {
      const std::optional<FITSCardFile> file =
          FITSCardFile::Parse( reinterpret_cast<const uint8_t*>( content.data() ), content.size() );
      if ( !file )
         continue;
      primaries.push_back( file->hdus.front() );
      extensions.insert( extensions.end(), file->hdus.begin() + 1, file->hdus.end() );
   }
}

size_t FITSCardMutator::Mutate( uint8_t* data, size_t size, size_t maxSize, unsigned seed ) const
{
   Random random( seed );
   if ( OneIn( random, 4 ) )
      return bytes( data, size, maxSize );
   // A gzipped file is mutated unpacked, and packed again.
   const bool gzipped = IsGzip( data, size );
   const std::optional<std::string> unpacked =
       gzipped ? Gunzip( data, size, MaxUnpackedBytes ) : std::string( reinterpret_cast<const char*>( data ), size );
   std::optional<FITSCardFile> file;
   if ( unpacked )
      file = FITSCardFile::Parse( reinterpret_cast<const uint8_t*>( unpacked->data() ), unpacked->size() );
   if ( !file || file->hdus.empty() )
      return bytes( data, size, maxSize );
   Mutation mutation{ random, *file, extensions, primaries, bytes };
   for ( size_t n = 1 + ( OneIn( random, 3 ) ? Below( random, 3 ) : 0 ); n > 0; --n )
      mutation.Any();
   std::string out = file->Write( mutation.fit && !OneIn( random, 10 ), gzipped ? MaxUnpackedBytes : maxSize );
   // Now and then a plain file comes out gzipped, as archives serve them.
   if ( gzipped || OneIn( random, 32 ) )
   {
      std::string packed = Gzip( out );
      if ( !packed.empty() && packed.size() <= maxSize )
         out = std::move( packed );
      else if ( gzipped )
         return bytes( data, size, maxSize );
   }
   return CopyOut( out, data, maxSize );
}

size_t FITSCardMutator::CrossOver( const uint8_t* data1, size_t size1, const uint8_t* data2, size_t size2, uint8_t* out,
                                   size_t maxOutSize, unsigned seed ) const
{
   Random random( seed );
   std::optional<FITSCardFile> file = FITSCardFile::Parse( data1, size1 );
   std::optional<FITSCardFile> other = FITSCardFile::Parse( data2, size2 );
   if ( !file && !other )
      return 0;
   if ( !file || !other )
      return CopyOut( ( file ? file : other )->Write( true, maxOutSize ), out, maxOutSize );
   const std::vector<FITSCardHDU> primary( 1, other->hdus.front() );
   const std::vector<FITSCardHDU> extensions( other->hdus.begin() + 1, other->hdus.end() );
   Mutation mutation{ random, *file, extensions, primary, bytes };
   switch ( Below( random, 4 ) )
   {
   case 0:
      mutation.AddHDU();
      break;
   case 1:
      mutation.ReplacePrimary();
      break;
   default:
      for ( size_t n = 1 + Below( random, 8 ); n > 0; --n )
      {
         FITSCardHDU& hdu = mutation.AnyHDU();
         const FITSCardHDU& from = Pick( random, other->hdus );
         if ( !from.cards.empty() )
            mutation.Insert( hdu, Pick( random, from.cards ) );
      }
   }
   return CopyOut( file->Write( true, maxOutSize ), out, maxOutSize );
}

} // namespace fuzz
