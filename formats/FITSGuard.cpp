#include "formats/FITSGuard.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "classlib/File.h"
#include "formats/FITS.h"
#include "formats/FITSCard.h"

// CFITSIO's registration of an I/O driver, declared by its fitsio2.h, which is not ready for C++.
extern "C" int fits_register_driver( char* prefix, int ( *init )(), int ( *shutdown )(), int ( *setOptions )( int ),
                                     int ( *getOptions )( int* ), int ( *getVersion )( int* ),
                                     int ( *checkFile )( char*, char*, char* ), int ( *open )( char*, int, int* ),
                                     int ( *create )( char*, int* ), int ( *truncate )( int, LONGLONG ),
                                     int ( *close )( int ), int ( *remove )( char* ), int ( *size )( int, LONGLONG* ),
                                     int ( *flush )( int ), int ( *seek )( int, LONGLONG ),
                                     int ( *read )( int, void*, long ), int ( *write )( int, void*, long ) );

namespace formats
{

// -----------------------------------------------------------------------------------------------------------------
// Texts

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
      if ( SkipDigits( t, k ) == 0 )
         return false;
   }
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

namespace
{

// -----------------------------------------------------------------------------------------------------------------
// Files handed to CFITSIO by descriptor
//
// CFITSIO reaches every file through a driver of ours, over a descriptor the program opened itself ("lffd://<n>"),
// never by its name: CFITSIO's own disk driver opens another file than the one named (x.fits.gz for a missing
// x.fits), unpacks a compressed file whole into memory before anything can be checked, blocks on a pipe, and
// reports a failed write without the system's reason. The driver reads and writes at the position CFITSIO last
// sought, straight to the descriptor (no buffering of its own), and keeps the error of the last system call that
// failed, so that the exception raised afterwards can say what went wrong. It can show CFITSIO blanks in place of
// chosen header cards (DescriptorChannel::BlankCards), which CFITSIO then takes for comments.

constexpr const char* DescriptorPrefix = "lffd://";

struct DescriptorState
{
   int64_t position = 0;
   int error = 0;                                     // errno of the last system call that failed
   int64_t end = std::numeric_limits<int64_t>::max(); // CFITSIO reads nothing from here on
   std::vector<int64_t> blankCards;                   // offsets of cards CFITSIO reads as blanks, in order
};

std::mutex descriptorsMutex;
std::map<int, DescriptorState> descriptors; // those CFITSIO may use, by descriptor

// Runs f on the state of a registered descriptor; FILE_NOT_OPENED for any other.
template <typename F> int WithDescriptor( int fd, F f )
{
   std::lock_guard<std::mutex> lock( descriptorsMutex );
   auto i = descriptors.find( fd );
   return i == descriptors.end() ? FILE_NOT_OPENED : f( i->second );
}

int DriverNothing()
{
   return 0;
}

int DriverFlush( int )
{
   return 0;
}

int DriverSetOptions( int )
{
   return 0;
}

int DriverOptions( int* options )
{
   *options = 0;
   return 0;
}

int DriverVersion( int* version )
{
   *version = 1;
   return 0;
}

// The name is the URL without its prefix: nothing to look for, nothing to unpack.
int DriverCheckFile( char*, char*, char* )
{
   return 0;
}

int DriverOpen( char* name, int, int* handle )
{
   char* end = nullptr;
   const long fd = std::strtol( name, &end, 10 );
   if ( end == name || *end != '\0' || fd < 0 || fd > std::numeric_limits<int>::max() )
      return FILE_NOT_OPENED;
   *handle = int( fd );
   return WithDescriptor( *handle,
                          []( DescriptorState& state )
                          {
                             state.position = 0;
                             return 0;
                          } );
}

int DriverCreate( char* name, int* handle )
{
   return DriverOpen( name, READWRITE, handle ) == 0 ? 0 : FILE_NOT_CREATED;
}

// The descriptor stays open: the program closes what it opened.
int DriverClose( int )
{
   return 0;
}

// The program removes its own files.
int DriverRemove( char* )
{
   return 0;
}

int DriverSize( int handle, LONGLONG* size )
{
   return WithDescriptor( handle,
                          [&]( DescriptorState& state )
                          {
                             struct stat info = {};
                             if ( ::fstat( handle, &info ) != 0 )
                             {
                                state.error = errno;
                                return SEEK_ERROR;
                             }
                             *size = info.st_size;
                             return 0;
                          } );
}

int DriverSeek( int handle, LONGLONG offset )
{
   return WithDescriptor( handle,
                          [&]( DescriptorState& state )
                          {
                             state.position = offset;
                             return 0;
                          } );
}

int DriverTruncate( int handle, LONGLONG size )
{
   return WithDescriptor( handle,
                          [&]( DescriptorState& state )
                          {
                             if ( ::ftruncate( handle, off_t( size ) ) != 0 )
                             {
                                state.error = errno;
                                return WRITE_ERROR;
                             }
                             return 0;
                          } );
}

// Moves n bytes between the buffer and the file at the state's position with op (pread or pwrite); false when the
// file ends first or the system refuses (its error kept).
template <typename Byte, typename Op> bool Transfer( int fd, DescriptorState& state, Byte* p, long n, Op op )
{
   while ( n > 0 )
   {
      const ssize_t done = op( fd, p, size_t( n ), off_t( state.position ) );
      if ( done < 0 && errno == EINTR )
         continue;
      if ( done <= 0 )
      {
         if ( done < 0 )
            state.error = errno;
         return false;
      }
      p += done;
      n -= long( done );
      state.position += done;
   }
   return true;
}

// Blanks what the n bytes read from `from` on hold of the state's blank cards.
void BlankCardsRead( const DescriptorState& state, int64_t from, char* bytes, long n )
{
   constexpr int64_t CardLength = 80;
   const int64_t to = from + n;
   for ( auto i = std::upper_bound( state.blankCards.begin(), state.blankCards.end(), from - CardLength );
         i != state.blankCards.end() && *i < to; ++i )
   {
      const int64_t begin = std::max( *i, from ), end = std::min( *i + CardLength, to );
      std::memset( bytes + ( begin - from ), ' ', size_t( end - begin ) );
   }
}

int DriverRead( int handle, void* buffer, long n )
{
   return WithDescriptor( handle,
                          [&]( DescriptorState& state )
                          {
                             if ( n > state.end - state.position )
                                return READ_ERROR;
                             const int64_t from = state.position;
                             const bool whole = Transfer( handle, state, static_cast<char*>( buffer ), n, ::pread );
                             // Also where the file ends first: CFITSIO takes what a last block cut short holds.
                             BlankCardsRead( state, from, static_cast<char*>( buffer ), n );
                             return whole ? 0 : READ_ERROR;
                          } );
}

// Writes n bytes at the state's position; false with the system's error kept when they do not all go.
bool WriteAt( int fd, DescriptorState& state, const void* buffer, long n )
{
   if ( Transfer( fd, state, static_cast<const char*>( buffer ), n, ::pwrite ) )
      return true;
   if ( state.error == 0 )
      state.error = ENOSPC; // a write that makes no progress: the device is full
   return false;
}

int DriverWrite( int handle, void* buffer, long n )
{
   return WithDescriptor( handle, [&]( DescriptorState& state )
                          { return WriteAt( handle, state, buffer, n ) ? 0 : WRITE_ERROR; } );
}

bool RegisterDescriptorDriver()
{
   // CFITSIO sets up its own drivers first; registering before would be undone.
   return fits_init_cfitsio() == 0 &&
          fits_register_driver( const_cast<char*>( DescriptorPrefix ), &DriverNothing, &DriverNothing,
                                &DriverSetOptions, &DriverOptions, &DriverVersion, &DriverCheckFile, &DriverOpen,
                                &DriverCreate, &DriverTruncate, &DriverClose, &DriverRemove, &DriverSize, &DriverFlush,
                                &DriverSeek, &DriverRead, &DriverWrite ) == 0;
}

} // namespace

// -----------------------------------------------------------------------------------------------------------------
// Descriptors

bool WriteAtOffset( int fd, const void* buffer, long n, int64_t offset, int& error )
{
   DescriptorState at;
   at.position = offset;
   const bool written = WriteAt( fd, at, buffer, n );
   error = at.error;
   return written;
}

DescriptorChannel::~DescriptorChannel()
{
   Detach();
}

void DescriptorChannel::Attach( int fd )
{
   static const bool registered = RegisterDescriptorDriver();
   (void)registered; // without the driver no open succeeds, and the caller says so
   Detach();
   std::lock_guard<std::mutex> lock( descriptorsMutex );
   descriptors[fd] = DescriptorState();
   descriptor = fd;
}

void DescriptorChannel::Detach()
{
   if ( descriptor < 0 )
      return;
   std::lock_guard<std::mutex> lock( descriptorsMutex );
   descriptors.erase( std::exchange( descriptor, -1 ) );
}

std::string DescriptorChannel::Url() const
{
   return DescriptorPrefix + std::to_string( descriptor );
}

void DescriptorChannel::EndAt( int64_t offset )
{
   std::lock_guard<std::mutex> lock( descriptorsMutex );
   descriptors[descriptor].end = offset;
}

void DescriptorChannel::BlankCards( const std::vector<int64_t>& offsets )
{
   std::lock_guard<std::mutex> lock( descriptorsMutex );
   std::vector<int64_t>& blank = descriptors[descriptor].blankCards;
   blank.insert( blank.end(), offsets.begin(), offsets.end() );
}

int DescriptorChannel::SystemError() const
{
   std::lock_guard<std::mutex> lock( descriptorsMutex );
   auto i = descriptors.find( descriptor );
   return i == descriptors.end() ? 0 : i->second.error;
}

// An extension as messages name it, by its HDU number (the primary HDU is 1) and EXTNAME: "Extension 2 (\"X\")".
std::string ExtensionLabel( int hdu, const std::string& name )
{
   return "Extension " + std::to_string( hdu - 1 ) + ( name.empty() ? "" : " (\"" + name + "\")" );
}

namespace
{

// -----------------------------------------------------------------------------------------------------------------
// Headers CFITSIO cannot take in
//
// Some malformed cards make CFITSIO write past its own buffers or divide by zero, and the C library may then end the
// whole program:
//  - a card whose value or comment is longer than a card can state (formats/FITSCard.h), wherever CFITSIO takes the
//    card apart;
//  - when CFITSIO moves to an image extension it reads its BLANK card as an integer, and a value of more than 20
//    characters that it cannot convert (a parenthesis whose value runs into the comment up to a parenthesis there,
//    a long complex value, string or word, a number beyond what a 64-bit integer holds or too small for a double)
//    overflows the buffer of its error message. No integer needs more than 20 characters; a longer value is taken
//    only when it is a number CFITSIO converts without an error: its exponent letter in upper case (CFITSIO reads
//    "1000e-2" as an integer and fails) and its size below 2^31;
//  - CFITSIO trusts the header and the data of a tile-compressed image (a binary table marked by a ZIMAGE card)
//    wholly: it divides by sizes of its header as soon as it moves to it, and writes and reads past its own buffers
//    when it unpacks data that do not match the tiles the header declares. The program reads no tile-compressed
//    image, so CFITSIO never sees one: every card of an extension header named ZIMAGE (in any case, HIERARCH or
//    not, with blanks or tabs in its name) reaches CFITSIO as a blank card, and the extension as the binary table
//    it is, which it steps over by its size. The extensions so marked are noted (FITSFileContext::tileCompressed):
//    one named as a colour profile or IPTC information is left out with a warning, and a file whose primary HDU is
//    empty is refused as a tile-compressed image;
//  - a binary table may place its heap (THEAP) where CFITSIO then takes its data unit to end elsewhere than its
//    size cards say, beyond the end of the file or within the table: what follows would be looked for in the wrong
//    place, so such an extension is left out with those after it.
// And CFITSIO sets aside memory for as many table columns as TFIELDS says, before it checks anything else of the
// table, and fills it in: a 6 KB file saying 20 million columns took 3 GB and 14 s (a table has at most 999). Where
// the cards that open a table are not what it expects (a name with a byte it refuses in GCOUNT's place, an axis
// that is no count), it stops reading them with the column count unset and sets aside memory for that many columns
// all the same: whatever its stack held, gigabytes or an address. So an extension header is taken only when
//  - its mandatory cards stand in their places with their names and values CFITSIO takes: XTENSION, BITPIX (a
//    sample type), NAXIS (0 to 999), NAXIS1 to NAXISn, PCOUNT and GCOUNT (counts) and, for a table, TFIELDS (0 to
//    999);
//  - the name field of every card before END holds text: printable ASCII or tabs. CFITSIO reads the other cards
//    whatever their names (lower case, a dot, a blank, a tab), but bytes no text holds (zeros, line ends, bytes
//    outside ASCII) are no header, and the check ends at them rather than read on through what may be a large
//    binary file.
// Each header is checked before CFITSIO ever sees it, card by card from its first, and the check ends at the first
// card no FITS header holds: a file that does not begin with SIMPLE, or whose name fields hold what no header holds,
// is refused after its first block however large it is. A primary header holding an over-long card, or a name field
// with anything but printable ASCII (a tab too), is refused with the card and what it holds; the other checks are
// those of an extension (the names of a primary header are taken as CFITSIO takes them, lower case included). From
// an extension header that fails any of these on, or that CFITSIO itself fails to read, for CFITSIO the file ends
// where that header begins, as if the file were cut short there, and the reader says so: a warning when the image
// opens, the cause of the refusal when the primary HDU is empty. The same holds for an extension whose data unit
// CFITSIO ends elsewhere than its size cards. The primary image is read as ever; extensions are looked up only before
// it.

constexpr int64_t CardBytes = 80;
constexpr int64_t NameBytes = 8;

// A byte of a keyword name as a message names it.
std::string ByteName( unsigned char c )
{
   if ( c == '\t' )
      return "a tab";
   if ( c == '\n' || c == '\r' )
      return "a line end";
   char text[24];
   std::snprintf( text, sizeof text, "the byte 0x%02X", unsigned( c ) );
   return text;
}

// The first byte of a card's name field (its first 8 columns) that a header of that kind may not hold there:
// printable ASCII, and tabs in an extension. Null when there is none.
const char* ByteOutsideText( const char* card, bool tabs )
{
   const char* end = card + NameBytes;
   const char* byte =
       std::find_if( card, end, [&]( char c ) { return ( c < 0x20 || c > 0x7E ) && !( tabs && c == '\t' ); } );
   return byte == end ? nullptr : byte;
}

// The whole number a value states (digits, with a sign or none), if it states one CFITSIO can hold.
std::optional<int64_t> IntegerValue( const std::string& text )
{
   const std::string value = TrimBlanks( text );
   size_t digits = value.size() > 0 && ( value[0] == '+' || value[0] == '-' ) ? 1 : 0;
   if ( digits == value.size() || value.size() > 19 ||
        !std::all_of( value.begin() + long( digits ), value.end(), []( char c ) { return c >= '0' && c <= '9'; } ) )
      return std::nullopt;
   return std::strtoll( value.c_str(), nullptr, 10 );
}

// The number a value states when CFITSIO converts it to an integer without an error of its own, however long its
// text: an integer or a real number whose exponent letter is upper case, below 2^31 in size and not so small that
// it underflows.
std::optional<double> CleanIntegerSource( const std::string& text )
{
   std::string value = TrimBlanks( text );
   if ( !IsFITSNumber( value, 0, value.size() ) || value.find_first_of( "ed" ) != std::string::npos )
      return std::nullopt;
   std::replace( value.begin(), value.end(), 'D', 'E' );
   errno = 0;
   const double number = std::strtod( value.c_str(), nullptr );
   if ( errno == ERANGE || !( std::fabs( number ) < 2147483648.0 ) )
      return std::nullopt;
   return number;
}

// Why a card is not what is due in its place, for a message.
std::string NotDue( int64_t number, const std::string& name )
{
   return "card " + std::to_string( number ) + " is not the " + name + " card an extension needs there";
}

// The cards that open an extension header, taken one by one: XTENSION, BITPIX, NAXIS, NAXIS1 to NAXISn, PCOUNT,
// GCOUNT and, for a table (as CFITSIO reads the types), TFIELDS.
class MandatoryExtensionCards
{
public:
   // Why the next card of the header is not what is due in its place, or "" when it is; any card is once the
   // mandatory ones are past.
   std::string Take( const char* text )
   {
      const size_t place = taken++;
      if ( place >= due.size() )
         return std::string();
      const int64_t number = int64_t( place ) + 1;
      std::string name = due[place];
      name.resize( NameBytes, ' ' );
      FITSCard card;
      if ( std::memcmp( text, name.data(), NameBytes ) != 0 || SplitFITSCard( text, card ) != FITSCardSplit::Done )
         return NotDue( number, due[place] );
      const std::string badValue = "the value of its " + due[place] + " card (card " + std::to_string( number ) +
                                   ") is not one an extension may have";
      if ( place == 0 )
      {
         std::string type = card.value;
         if ( type.size() >= 2 && type.front() == '\'' && type.back() == '\'' )
            type = type.substr( 1, type.size() - 2 );
         type = type.substr( 0, type.find_last_not_of( ' ' ) + 1 );
         table = type == "TABLE" || type == "BINTABLE" || type == "A3DTABLE" || type == "3DTABLE";
         return std::string();
      }
      const std::optional<int64_t> value = IntegerValue( card.value );
      if ( !value.has_value() )
         return badValue;
      if ( place == 1 )
      {
         sampleBytes = std::abs( *value ) / 8;
         return *value == 8 || *value == 16 || *value == 32 || *value == 64 || *value == -32 || *value == -64
                    ? std::string()
                    : badValue;
      }
      if ( place == 2 )
      {
         if ( *value < 0 || *value > 999 )
            return badValue;
         for ( int64_t axis = 1; axis <= *value; ++axis )
            due.push_back( "NAXIS" + std::to_string( axis ) );
         due.insert( due.end(), { "PCOUNT", "GCOUNT" } );
         if ( table )
            due.push_back( "TFIELDS" );
         elements = *value == 0 ? 0 : 1;
         return std::string();
      }
      if ( *value < 0 || ( due[place] == "TFIELDS" && *value > 999 ) )
         return badValue;
      if ( due[place] == "PCOUNT" )
         parameters = *value;
      else if ( due[place] == "GCOUNT" )
         groups = *value;
      else if ( due[place] != "TFIELDS" )
         elements = Times( elements, *value );
      return std::string();
   }

   // Why a header that ends with the card of this number lacks a mandatory card, or "" when it does not.
   std::string Missing( int64_t number ) const
   {
      return taken >= due.size() ? std::string() : NotDue( number, due[taken] );
   }

   // Whether XTENSION names a table.
   bool IsTable() const { return table; }

   // The bytes of the data unit the cards declare, padding included (the largest int64_t when they are more).
   int64_t DataUnitBytes() const
   {
      const int64_t bytes = Times( Times( sampleBytes, groups ), Plus( parameters, elements ) );
      return bytes > std::numeric_limits<int64_t>::max() - 2879 ? std::numeric_limits<int64_t>::max()
                                                                : ( bytes + 2879 ) / 2880 * 2880;
   }

private:
   static int64_t Times( int64_t a, int64_t b )
   {
      int64_t product = 0;
      return __builtin_mul_overflow( a, b, &product ) ? std::numeric_limits<int64_t>::max() : product;
   }
   static int64_t Plus( int64_t a, int64_t b )
   {
      int64_t sum = 0;
      return __builtin_add_overflow( a, b, &sum ) ? std::numeric_limits<int64_t>::max() : sum;
   }

   std::vector<std::string> due = { "XTENSION", "BITPIX", "NAXIS" };
   size_t taken = 0;
   bool table = false;
   int64_t sampleBytes = 0, elements = 0, parameters = 0, groups = 1;
};

// Whether a card names ZIMAGE, which marks a binary table as a tile-compressed image, in any spelling CFITSIO might
// take for it: its name field or what stands before its '=', in any case, with HIERARCH or not, blanks and tabs
// left out.
bool NamesZIMAGE( const char* text )
{
   const auto name = []( const char* begin, const char* end )
   {
      std::string upper;
      for ( const char* c = begin; c < end; ++c )
         if ( *c != ' ' && *c != '\t' )
            upper += char( std::toupper( static_cast<unsigned char>( *c ) ) );
      return upper.rfind( "HIERARCH", 0 ) == 0 ? upper.substr( 8 ) : upper;
   };
   const char* equals = static_cast<const char*>( std::memchr( text, '=', size_t( CardBytes ) ) );
   return name( text, text + NameBytes ) == "ZIMAGE" || ( equals != nullptr && name( text, equals ) == "ZIMAGE" );
}

enum class HeaderCheck
{
   Readable,
   NotAHeader, // the bytes do not begin a FITS header
   Unreadable  // a header that CFITSIO cannot take in (a damaged one, or bytes that only begin like one)
};

// What the check found in a header.
struct HeaderVerdict
{
   HeaderCheck check = HeaderCheck::Readable;
   // Of an unreadable header: the card at fault ("card 7 (DATE)"), if one is, and what it holds or what the header
   // lacks ("holds a tab in its keyword name...").
   std::string card;
   std::string fault;
   std::string extensionName; // EXTNAME, when it stands before the fault
   std::string hduName;       // HDUNAME, likewise
   // Of a readable extension header: the offsets of its cards named ZIMAGE, which CFITSIO must not see, whether one
   // marks a table as a tile-compressed image (a value T), whether it places a heap (THEAP), and the size of the
   // data unit its mandatory cards declare.
   std::vector<int64_t> zimageCards;
   bool tileCompressed = false;
   bool heapPlaced = false;
   int64_t dataUnitBytes = 0;

   // The fault in one phrase: "card 7 (DATE) holds...".
   std::string Why() const { return card.empty() ? fault : card + " " + fault; }
};

// Whether CFITSIO may read the header at the offset of the file (`extension`: an extension header, else the primary
// one), and if not, why. Names and values are taken apart by CFITSIO's own card parser, as CFITSIO matches them (in
// any case, HIERARCH included), over every card up to END or the end of the file, or up to the first card that says
// the header is no header or cannot be read.
HeaderVerdict CFITSIOMayReadHeader( int fd, int64_t offset, bool extension )
{
   HeaderVerdict verdict;
   const auto unreadable = [&]( std::string card, std::string fault )
   {
      verdict.check = HeaderCheck::Unreadable;
      verdict.card = std::move( card );
      verdict.fault = std::move( fault );
      return verdict;
   };
   MandatoryExtensionCards mandatory;
   int64_t number = 0; // of the card, from 1
   char block[2880];
   for ( int64_t at = offset;; at += int64_t( sizeof block ) )
   {
      const int64_t got = qor::ReadAt( fd, block, sizeof block, at );
      if ( at == offset && ( got < CardBytes || std::memcmp( block, extension ? "XTENSION" : "SIMPLE  ", 8 ) != 0 ) )
      {
         verdict.check = HeaderCheck::NotAHeader;
         return verdict;
      }
      for ( int64_t c = 0; c + CardBytes <= got; c += CardBytes )
      {
         const char* text = block + c;
         const std::string place = "card " + std::to_string( ++number );
         if ( std::memcmp( text, "END ", 4 ) == 0 )
         {
            if ( !extension )
               return verdict;
            const std::string why = mandatory.Missing( number );
            verdict.dataUnitBytes = mandatory.DataUnitBytes();
            return why.empty() ? verdict : unreadable( std::string(), why );
         }
         if ( const char* byte = ByteOutsideText( text, extension ) )
         {
            const std::string name = TrimBlanks( std::string( text, size_t( byte - text ) ) );
            return unreadable( place + ( name.empty() ? "" : " (" + name + ")" ),
                               "holds " + ByteName( static_cast<unsigned char>( *byte ) ) +
                                   " in its keyword name, which a FITS header may not hold" );
         }
         if ( extension )
            if ( std::string why = mandatory.Take( text ); !why.empty() )
               return unreadable( std::string(), why );
         const bool zimage = extension && NamesZIMAGE( text );
         if ( zimage )
            verdict.zimageCards.push_back( at + c );
         FITSCard card;
         switch ( SplitFITSCard( text, card ) )
         {
         case FITSCardSplit::Overlong:
            return unreadable( place, "holds a value or comment longer than a card can hold" );
         case FITSCardSplit::Done:
            if ( extension )
            {
               const std::string name = Upper( card.name );
               if ( card.value.size() > 20 && name == "BLANK" && !CleanIntegerSource( card.value ).has_value() )
                  return unreadable( place, "holds a value for " + name + " that cannot be read as an integer" );
               const auto unquoted = [&] {
                  return PrintableText(
                      TrimBlanks( UnquoteFITSKeywordValue( FITSHeaderKeyword( "", card.value, "" ) ) ) );
               };
               if ( name == "EXTNAME" && verdict.extensionName.empty() )
                  verdict.extensionName = unquoted();
               else if ( name == "HDUNAME" && verdict.hduName.empty() )
                  verdict.hduName = unquoted();
               verdict.heapPlaced = verdict.heapPlaced || name == "THEAP";
               // CFITSIO takes a value that begins with T for true.
               const std::string value = TrimBlanks( card.value );
               if ( zimage && mandatory.IsTable() && !value.empty() && ( value[0] == 'T' || value[0] == 't' ) )
                  verdict.tileCompressed = true;
            }
            break;
         case FITSCardSplit::Failed:
            break;
         }
      }
      // An extension header that ends with the file, without END, is cut short: CFITSIO decides on a primary one.
      if ( got < int64_t( sizeof block ) )
         return extension ? unreadable( std::string(), "its header ends with the file before its END card" ) : verdict;
   }
}

// Moves CFITSIO to the extension HDU of the number, whose header passed the check with this verdict (its ZIMAGE
// cards hidden already); "" when it gets there and the data unit ends where the header's size cards say, else why
// the extension is left out.
std::string MoveToExtension( fitsfile* f, int hdu, const HeaderVerdict& verdict )
{
   int status = 0;
   LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
   if ( ffmahd( f, hdu, nullptr, &status ) != 0 )
   {
      char text[FLEN_STATUS] = {};
      fits_get_errstatus( status, text );
      return std::string( "its header cannot be read: " ) + text;
   }
   if ( ffghadll( f, &headStart, &dataStart, &dataEnd, &status ) == 0 && dataEnd - dataStart == verdict.dataUnitBytes )
      return std::string();
   return verdict.heapPlaced ? "its THEAP card places its heap outside the data its header declares"
                             : "CFITSIO ends its data elsewhere than its header declares";
}

} // namespace

void CheckPrimaryHeaderForCFITSIO( int fd, const std::string& path )
{
   const HeaderVerdict primary = CFITSIOMayReadHeader( fd, 0, false );
   switch ( primary.check )
   {
   case HeaderCheck::NotAHeader:
      throw FITSUnableToOpenFile( path, 0, 0, FITSCause::NotFITS );
   case HeaderCheck::Unreadable:
      // Only a card is ever at fault in a primary header: "Card 7 (COMMENT) of the header holds...".
      throw FITSUnableToOpenFile( path, "C" + primary.card.substr( 1 ) + " of the header " + primary.fault );
   case HeaderCheck::Readable:
      break;
   }
}

FITSExtensionWalk ShowExtensionsToCFITSIO( fitsfile* f, int fd, DescriptorChannel& channel )
{
   FITSExtensionWalk walk;
   for ( int hdu = 2;; ++hdu )
   {
      int status = 0;
      LONGLONG headStart = 0, dataStart = 0, next = 0;
      if ( ffghadll( f, &headStart, &dataStart, &next, &status ) != 0 )
         break;
      const HeaderVerdict verdict = CFITSIOMayReadHeader( fd, next, true );
      std::string why = verdict.Why();
      if ( verdict.check == HeaderCheck::Readable )
      {
         channel.BlankCards( verdict.zimageCards );
         why = MoveToExtension( f, hdu, verdict );
         if ( why.empty() )
         {
            if ( verdict.tileCompressed )
               walk.tileCompressed.push_back( { hdu, verdict.extensionName, verdict.hduName } );
            continue;
         }
      }
      channel.EndAt( next );
      // Bytes after the last HDU that do not begin an extension are no extension left out.
      if ( verdict.check != HeaderCheck::NotAHeader )
         walk.leftOut = { ExtensionLabel( hdu, verdict.extensionName ), why };
      break;
   }
   int status = 0;
   ffmahd( f, 1, nullptr, &status );
   return walk;
}

} // namespace formats
