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
#include "classlib/QuotedText.h"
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

// CFITSIO's conversion of a string value into its text, declared by its fitsio2.h, which is not ready for C++.
extern "C" int ffc2s( const char* instr, char* outstr, int* status );

namespace formats
{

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
// failed, so that the exception raised afterwards can say what went wrong. It shows CFITSIO headers of the program's
// making in place of the extension headers of the file (DescriptorChannel::Show).

constexpr const char* DescriptorPrefix = "lffd://";

struct DescriptorState
{
   int64_t position = 0;
   int error = 0;                                     // errno of the last system call that failed
   int64_t end = std::numeric_limits<int64_t>::max(); // CFITSIO reads nothing from here on
   std::vector<ShownHeader> shown;                    // headers CFITSIO is shown otherwise, in order
   std::shared_ptr<const PrimaryHeader> primary;      // what CFITSIO reads from the file's start on, in its place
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

// Puts what CFITSIO is shown of the extension headers in place of the n bytes read from `from` on.
void ShowHeadersRead( const DescriptorState& state, int64_t from, char* bytes, long n )
{
   constexpr int64_t CardLength = 80;
   const int64_t to = from + n;
   auto i = std::upper_bound( state.shown.begin(), state.shown.end(), from,
                              []( int64_t offset, const ShownHeader& h ) { return offset < h.end; } );
   for ( ; i != state.shown.end() && i->begin < to; ++i )
      for ( int64_t card = i->begin + std::max<int64_t>( 0, from - i->begin ) / CardLength * CardLength;
            card < std::min( i->end, to ); card += CardLength )
      {
         const std::string text = i->CardAt( card );
         const int64_t begin = std::max( card, from ), end = std::min( { card + CardLength, to, i->end } );
         std::memcpy( bytes + ( begin - from ), text.data() + ( begin - card ), size_t( end - begin ) );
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
                             // The primary header comes from the bytes the check read, never from the file again.
                             const long held =
                                 state.primary ? long( state.primary->Shown( from, static_cast<char*>( buffer ), n ) )
                                               : 0;
                             state.position += held;
                             const bool whole =
                                 Transfer( handle, state, static_cast<char*>( buffer ) + held, n - held, ::pread );
                             // Also where the file ends first: CFITSIO takes what a last block cut short holds.
                             ShowHeadersRead( state, from, static_cast<char*>( buffer ), n );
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

void DescriptorChannel::ShowPrimary( std::shared_ptr<const PrimaryHeader> header )
{
   std::lock_guard<std::mutex> lock( descriptorsMutex );
   DescriptorState& state = descriptors[descriptor];
   // Without its END, the header would go on in bytes never checked.
   if ( !header->ended )
      state.end = int64_t( header->read.size() );
   state.primary = std::move( header );
}

void DescriptorChannel::Show( const ShownHeader& header )
{
   std::lock_guard<std::mutex> lock( descriptorsMutex );
   descriptors[descriptor].shown.push_back( header );
}

int DescriptorChannel::SystemError() const
{
   std::lock_guard<std::mutex> lock( descriptorsMutex );
   auto i = descriptors.find( descriptor );
   return i == descriptors.end() ? 0 : i->second.error;
}

// An extension as messages name it, by its HDU number (the primary HDU is 1) and EXTNAME: "Extension 2 (\"X\")".
// The name is the file's: quoted, so that none of it reads as the program's own words.
std::string ExtensionLabel( int hdu, const std::string& name )
{
   return "Extension " + std::to_string( hdu - 1 ) + ( name.empty() ? "" : " (" + qor::QuotedText( name ) + ")" );
}

namespace
{

// -----------------------------------------------------------------------------------------------------------------
// What CFITSIO reads of the headers
//
// CFITSIO trusts what a header says. Malformed or merely unusual headers make it write past its own buffers, free a
// pointer the file chooses or divide by zero, and the C library may then end the whole program: it copies the axis
// lengths of an image into an array of 99 (NAXIS 100 and more overwrite its file record, from 104 a pointer it then
// frees); it cannot convert an integer beyond 64 bits, and sets aside memory for a table of a size it never set; it
// sets aside memory for as many table columns as TFIELDS says, before it checks anything else; it trusts the header
// and the data of a tile-compressed image (a binary table marked by a ZIMAGE card, in spellings of its own) wholly,
// dividing by its sizes and unpacking past its buffers; it sizes a table as THEAP + PCOUNT where the standard says
// NAXIS1 x NAXIS2 + PCOUNT; a card whose value or comment is longer than a card can state, or a BLANK value it
// cannot convert, overflows its buffers.
//
// So CFITSIO is shown no extension header of the file. The program reads every extension header itself and shows
// CFITSIO in its place a plain 8-bit image of the size of its data unit by the standard (|BITPIX| / 8 x GCOUNT x
// (PCOUNT + NAXIS1 x ... x NAXISn)): XTENSION, BITPIX 8, NAXIS 1, NAXIS1 that size (NAXIS 0 for none), PCOUNT 0 and
// GCOUNT 1, blanks, and END where the header's own END stands, so that the header keeps its length and CFITSIO finds
// every data unit where the standard puts it. What the reader needs of an extension (its kind, name, shape, whether
// it is a tile-compressed image) comes from its own record of the header (FITSExtensionWalk). An extension header
// is taken when
//  - its mandatory cards stand in their places with their names and integer values of 64 bits: XTENSION, BITPIX (a
//    sample type), NAXIS (0 to 999), NAXIS1 to NAXISn, PCOUNT and GCOUNT (counts), and its data unit fits in a file;
//  - the name field of every card before END holds text: printable ASCII or tabs. Bytes no text holds (zeros, line
//    ends, bytes outside ASCII) are no header, and the check ends at them rather than read on through what may be a
//    large binary file.
// From an extension header that fails either on, or that CFITSIO fails to read even so, for CFITSIO the file ends
// where that header begins, as if the file were cut short there, and the reader says so: a warning when the image
// opens, the cause of the refusal when the primary HDU is empty. The same holds, as a last check, for an extension
// whose data unit CFITSIO ends elsewhere than the walk.
//
// The primary header is read once, by the check, up to its END card; CFITSIO reads it from those bytes (PrimaryHeader),
// never from the file again, so that a file changed under the reader (a shared folder, a network share that serves
// other bytes on a second read) shows CFITSIO nothing but what was checked. The bytes are held once, shared by the
// reader and the driver, with only the cards shown otherwise beside them, and no more than MaxFITSHeaderBlocks of
// them are read. The check ends at the first card no FITS header holds, so a file that does not begin with SIMPLE, or
// whose name fields hold what no header holds, is refused after its first block however large it is. It is refused,
// with the card at fault, when a card is longer than a card can state, a name field holds anything but printable
// ASCII (a tab too), NAXIS says more than 99 axes, a count is below zero, or an axis or the size of the data (PCOUNT
// and GCOUNT counted, as CFITSIO counts them) is beyond 64 bits. CFITSIO converts the values of the cards it reads for
// the data's shape and scaling with the C library, which skips tabs and line ends before the digits and takes "104 x"
// for 104, while the check reads whole numbers only as blanks, a sign and digits, and real ones as FITS numbers that
// CFITSIO converts alike (an exponent's D in upper case only). So those cards (named as CFITSIO finds them, in any
// case, HIERARCH or not) are shown to CFITSIO in the standard's fixed form, written from the value the check read,
// and one whose value the check cannot read refuses the file: what the check cannot read, CFITSIO never reads. BLANK
// and EXTEND without a value, which CFITSIO takes for absent, are shown as COMMENT cards. The keywords the user sees
// keep the file's own text.

constexpr int64_t BlockBytes = 2880;
constexpr int64_t CardBytes = 80;
constexpr int64_t NameBytes = 8;
// Most axes CFITSIO holds, and most a FITS header may state.
constexpr int64_t MaxCFITSIOAxes = 99;
constexpr int64_t MaxFITSAxes = 999;
static_assert( MaxFITSHeaderBlocks * BlockBytes / CardBytes % 1000 == 0, "the bound is told in thousands of cards" );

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

// Whether the name field of the card (its `place` for a message: "card 7") holds a byte a header of that kind may not
// hold there (ByteOutsideText); if so, the card as a message names it and what it holds.
bool NameFieldFault( const char* text, bool tabs, const std::string& place, std::string& card, std::string& fault )
{
   const char* byte = ByteOutsideText( text, tabs );
   if ( byte == nullptr )
      return false;
   const std::string name = TrimBlanks( std::string( text, size_t( byte - text ) ) );
   card = place + ( name.empty() ? "" : " (" + name + ")" );
   fault = "holds " + ByteName( static_cast<unsigned char>( *byte ) ) +
           " in its keyword name, which a FITS header may not hold";
   return true;
}

// The whole number a value states, however many digits it is written with, if a 64-bit integer holds it.
std::optional<int64_t> IntegerValue( const std::string& text )
{
   int64_t value = 0;
   return ReadFITSInteger( text, value ) == FITSInteger::Read ? std::optional<int64_t>( value ) : std::nullopt;
}

int64_t Times( int64_t a, int64_t b, bool& overflow )
{
   int64_t product = 0;
   overflow = overflow || __builtin_mul_overflow( a, b, &product );
   return product;
}

int64_t Plus( int64_t a, int64_t b, bool& overflow )
{
   int64_t sum = 0;
   overflow = overflow || __builtin_add_overflow( a, b, &sum );
   return sum;
}

// Why a card is not what is due in its place, for a message.
std::string NotDue( int64_t number, const std::string& name )
{
   return "card " + std::to_string( number ) + " is not the " + name + " card an extension needs there";
}

// The cards that open an extension header, taken one by one: XTENSION, BITPIX, NAXIS, NAXIS1 to NAXISn, PCOUNT and
// GCOUNT.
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
         table = IsTableExtension( type );
         image = type == "IMAGE" || type == "IUEIMAGE";
         return std::string();
      }
      const std::optional<int64_t> value = IntegerValue( card.value );
      if ( !value.has_value() )
         return badValue;
      if ( place == 1 )
      {
         bitpix = *value;
         return FITSSampleBytes( *value ) != 0 ? std::string() : badValue;
      }
      if ( place == 2 )
      {
         if ( *value < 0 || *value > MaxFITSAxes )
            return badValue;
         naxis = *value;
         for ( int64_t axis = 1; axis <= *value; ++axis )
            due.push_back( "NAXIS" + std::to_string( axis ) );
         due.insert( due.end(), { "PCOUNT", "GCOUNT" } );
         elements = *value == 0 ? 0 : 1;
         return std::string();
      }
      if ( *value < 0 )
         return badValue;
      if ( due[place] == "PCOUNT" )
         parameters = *value;
      else if ( due[place] == "GCOUNT" )
         groups = *value;
      else
      {
         if ( place == 3 )
            firstAxis = *value;
         elements = Times( elements, *value, overflow );
      }
      return std::string();
   }

   // Why a header that ends with the card of this number lacks a mandatory card, or "" when it does not.
   std::string Missing( int64_t number ) const
   {
      return taken >= due.size() ? std::string() : NotDue( number, due[taken] );
   }

   bool IsTable() const { return table; }
   bool IsImage() const { return image; }
   int64_t Bitpix() const { return bitpix; }
   int64_t Naxis() const { return naxis; }
   int64_t FirstAxis() const { return firstAxis; }
   int64_t Parameters() const { return parameters; }
   int64_t Groups() const { return groups; }

   // The bytes of the data unit the cards declare, without its padding; none when they are more than a 64-bit
   // integer holds.
   std::optional<int64_t> DataBytes() const
   {
      bool beyond = overflow;
      const int64_t bytes =
          Times( Times( FITSSampleBytes( bitpix ), groups, beyond ), Plus( parameters, elements, beyond ), beyond );
      if ( beyond )
         return std::nullopt;
      return bytes;
   }

private:
   std::vector<std::string> due = { "XTENSION", "BITPIX", "NAXIS" };
   size_t taken = 0;
   bool table = false, image = false, overflow = false;
   int64_t bitpix = 0, naxis = 0, firstAxis = 0, elements = 0, parameters = 0, groups = 1;
};

// Whether a card names ZIMAGE, which marks a binary table as a tile-compressed image, in any spelling CFITSIO might
// take for it: its name field or what stands before its '=', in any case, with HIERARCH or not, blanks and tabs
// left out; and the name as CFITSIO reads it, which ends at the first blank, '=' or NUL ("ZIMAGE X= T").
bool NamesZIMAGE( const char* text, const FITSCard& card )
{
   const auto name = []( const char* begin, const char* end )
   {
      std::string upper;
      for ( const char* c = begin; c < end; ++c )
         if ( *c != ' ' && *c != '\t' )
            upper += char( std::toupper( static_cast<unsigned char>( c[0] ) ) );
      return upper.rfind( "HIERARCH", 0 ) == 0 ? upper.substr( 8 ) : upper;
   };
   const char* equals = static_cast<const char*>( std::memchr( text, '=', size_t( CardBytes ) ) );
   return Upper( card.name ) == "ZIMAGE" || name( text, text + NameBytes ) == "ZIMAGE" ||
          ( equals != nullptr && name( text, equals ) == "ZIMAGE" );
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
   // Of an extension header: what the walk knows of it (the hdu number aside), and what CFITSIO is shown of it.
   FITSExtension extension;
   ShownHeader shown;

   // The fault in one phrase: "card 7 (DATE) holds...".
   std::string Why() const { return card.empty() ? fault : card + " " + fault; }

   // This verdict, of a header that cannot be read for the fault of the card (none: of the whole header).
   HeaderVerdict Unreadable( std::string atCard, std::string what )
   {
      check = HeaderCheck::Unreadable;
      card = std::move( atCard );
      fault = std::move( what );
      return *this;
   }
};

// Checks the extension header at the offset of the file card by card, over every card up to END or the end of the
// file, or up to the first card that says the header is no header or cannot be read. Names and values are taken
// apart by CFITSIO's own card parser, as CFITSIO matches them (in any case, HIERARCH included).
HeaderVerdict CheckExtensionHeader( int fd, int64_t offset )
{
   HeaderVerdict verdict;
   const auto unreadable = [&]( std::string card, std::string fault )
   { return verdict.Unreadable( std::move( card ), std::move( fault ) ); };
   MandatoryExtensionCards mandatory;
   bool zimage = false;
   std::optional<int64_t> heap;   // where the first THEAP card puts the heap, if it states a whole number
   std::pair<bool, bool> namedBy; // whether EXTNAME and HDUNAME have been met
   int64_t number = 0;            // of the card, from 1
   char block[BlockBytes];
   for ( int64_t at = offset;; at += BlockBytes )
   {
      const int64_t got = qor::ReadAt( fd, block, sizeof block, at );
      if ( at == offset && ( got < CardBytes || std::memcmp( block, "XTENSION", 8 ) != 0 ) )
      {
         verdict.check = HeaderCheck::NotAHeader;
         return verdict;
      }
      for ( int64_t c = 0; c + CardBytes <= got; c += CardBytes )
      {
         const char* text = block + c;
         const std::string place = "card " + std::to_string( ++number );
         if ( IsEndCard( text ) )
         {
            if ( const std::string why = mandatory.Missing( number ); !why.empty() )
               return unreadable( std::string(), why );
            const std::optional<int64_t> bytes = mandatory.DataBytes();
            const int64_t dataStart = at + BlockBytes;
            if ( !bytes.has_value() || *bytes > std::numeric_limits<int64_t>::max() - BlockBytes - dataStart )
               return unreadable( std::string(), "the data its header declares are more than a file can hold" );
            FITSExtension& e = verdict.extension;
            e.image = mandatory.IsImage();
            e.tileCompressed = zimage && mandatory.IsTable();
            e.bitpix = mandatory.Bitpix();
            e.naxis = mandatory.Naxis();
            e.firstAxis = mandatory.FirstAxis();
            e.pcount = mandatory.Parameters();
            e.gcount = mandatory.Groups();
            e.dataBytes = *bytes;
            e.heapBeyondData = mandatory.IsTable() && heap.has_value() && *heap > *bytes;
            verdict.shown = ShownHeader::Of( offset, at + c, dataStart, *bytes );
            return verdict;
         }
         if ( std::string card, fault; NameFieldFault( text, true, place, card, fault ) )
            return unreadable( card, fault );
         if ( std::string why = mandatory.Take( text ); !why.empty() )
            return unreadable( std::string(), why );
         // CFITSIO reads no card of an extension header, whatever it holds.
         FITSCard card;
         if ( SplitFITSCard( text, card ) != FITSCardSplit::Done )
            continue;
         const std::string name = Upper( card.name );
         const auto unquoted = [&]
         { return PrintableText( TrimBlanks( UnquoteFITSKeywordValue( FITSHeaderKeyword( "", card.value, "" ) ) ) ); };
         // The names as messages show them, and as CFITSIO would compare them (of the first card of each name).
         const auto asRead = [&]
         {
            char text[FLEN_VALUE] = {};
            int status = 0;
            return ffc2s( card.value.c_str(), text, &status ) == 0 ? std::string( text ) : std::string();
         };
         FITSExtension& e = verdict.extension;
         if ( name == "EXTNAME" && !namedBy.first )
         {
            namedBy.first = true;
            e.name = unquoted();
            e.lookupName = asRead();
         }
         else if ( name == "HDUNAME" && !namedBy.second )
         {
            namedBy.second = true;
            e.hduName = unquoted();
            e.lookupHduName = asRead();
         }
         else if ( name == "THEAP" && !heap.has_value() )
            heap = IntegerValue( card.value );
         // CFITSIO takes a value that begins with T for true.
         const std::string value = TrimBlanks( card.value );
         if ( NamesZIMAGE( text, card ) && !value.empty() && ( value[0] == 'T' || value[0] == 't' ) )
            zimage = true;
      }
      // A header that ends with the file, without END, is cut short.
      if ( got < BlockBytes )
         return unreadable( std::string(), "its header ends with the file before its END card" );
   }
}

// What CFITSIO reads of a primary header's cards for the shape and the scaling of its data, by the card's name.
enum class StructuralValue
{
   None,    // a card it reads for nothing of the kind
   Logical, // SIMPLE, EXTEND, GROUPS
   Integer, // BITPIX, NAXIS, NAXISn, PCOUNT, GCOUNT, BLANK
   Real     // BSCALE, BZERO
};

StructuralValue StructuralValueOf( const std::string& name )
{
   const std::string upper = Upper( name );
   if ( upper == "SIMPLE" || upper == "EXTEND" || upper == "GROUPS" )
      return StructuralValue::Logical;
   if ( upper == "BSCALE" || upper == "BZERO" )
      return StructuralValue::Real;
   // NAXIS1 to NAXIS999: a longer name is none CFITSIO reads for the shape.
   const bool axis = upper.size() > 5 && upper.size() <= 8 && upper.rfind( "NAXIS", 0 ) == 0 &&
                     std::all_of( upper.begin() + 5, upper.end(), []( char c ) { return c >= '0' && c <= '9'; } );
   if ( axis || upper == "BITPIX" || upper == "NAXIS" || upper == "PCOUNT" || upper == "GCOUNT" || upper == "BLANK" )
      return StructuralValue::Integer;
   return StructuralValue::None;
}

// The card of the name with the value in the standard's fixed form: the name in columns 1 to 8, "= ", the value
// right-justified to column 30 (or from column 11 on, when it is longer), no comment.
std::string FixedFormCard( const std::string& name, const std::string& value )
{
   char text[CardBytes * 2];
   std::snprintf( text, sizeof text, "%-8s= %20s", name.c_str(), value.c_str() );
   std::string card( text );
   card.resize( size_t( CardBytes ), ' ' );
   return card;
}

// The data unit of a primary header as far as its cards have been read: the axes CFITSIO will copy, and the size of
// the data as CFITSIO works it out, |BITPIX| / 8 x GCOUNT x (PCOUNT + NAXIS1 x ... x NAXISn), counted without the
// axes of length 0 (a random-groups array leaves its first axis out) and with the largest PCOUNT and GCOUNT stated.
class PrimaryDataUnit
{
public:
   // Why the integer card of this number, name (in upper case) and value is one CFITSIO cannot hold, or "".
   std::string Take( int64_t number, const std::string& name, int64_t value )
   {
      if ( number == 2 && name == "BITPIX" )
      {
         if ( FITSSampleBytes( value ) != 0 )
            sampleBytes = FITSSampleBytes( value );
         return std::string();
      }
      if ( number == 3 && name == "NAXIS" )
      {
         if ( value > MaxCFITSIOAxes )
            return "states " + std::to_string( value ) + " axes, more than the " + std::to_string( MaxCFITSIOAxes ) +
                   " that can be read";
         axes = std::max<int64_t>( value, 0 );
      }
      else if ( number > 3 && number <= 3 + axes && name == "NAXIS" + std::to_string( number - 3 ) )
         elements = Times( elements, std::max<int64_t>( value, 1 ), overflow );
      else if ( name == "PCOUNT" || name == "GCOUNT" )
      {
         if ( value < 0 )
            return "states a count below zero";
         int64_t& count = name == "PCOUNT" ? parameters : groups;
         count = std::max( count, value );
      }
      else
         return std::string();
      return Bytes().has_value() ? std::string() : "makes the data larger than a file can hold";
   }

   // The bytes of the data unit, its padding left out; none when a 64-bit integer cannot hold them.
   std::optional<int64_t> Bytes() const
   {
      bool beyond = overflow;
      const int64_t bytes =
          Times( Times( sampleBytes, groups, beyond ), Plus( parameters, axes > 0 ? elements : 0, beyond ), beyond );
      return beyond ? std::nullopt : std::optional<int64_t>( bytes );
   }

private:
   int64_t sampleBytes = 8; // the largest, until BITPIX says
   int64_t axes = 0, elements = 1, parameters = 0, groups = 1;
   bool overflow = false;
};

// Why the value of a card CFITSIO reads for the data's structure cannot be read as it must be written, or "", and
// the value in the standard's form.
std::string ReadStructuralValue( StructuralValue kind, const std::string& value, std::string& fixed, int64_t& integer )
{
   // The value is the file's: quoted, so that none of it reads as the program's own words ("\t104").
   const auto shown = [&]
   {
      // Appended: GCC 12 warns falsely of overlapping copies in "(" + text + ")".
      std::string text = "(";
      text += qor::QuotedText( value );
      return text += ")";
   };
   fixed = TrimBlanks( value );
   switch ( kind )
   {
   case StructuralValue::Logical:
      return fixed == "T" || fixed == "F" ? std::string() : "holds a value that is not written as T or F " + shown();
   case StructuralValue::Real:
      // CFITSIO reads an exponent's D only in upper case (e in either).
      return IsFITSNumber( fixed, 0, fixed.size() ) && fixed.find( 'd' ) == std::string::npos
                 ? std::string()
                 : "holds a value that is not written as a FITS number " + shown();
   case StructuralValue::Integer:
      switch ( ReadFITSInteger( value, integer ) )
      {
      case FITSInteger::Read:
         fixed = std::to_string( integer );
         return std::string();
      case FITSInteger::Beyond64Bits:
         return "holds a value beyond what a 64-bit integer holds";
      case FITSInteger::NotAnInteger:
         break;
      }
      return "holds a value that is not written as a FITS integer " + shown();
   case StructuralValue::None:
      break;
   }
   return std::string();
}

// What the primary header states of its data unit, from the integer card of this number, name (as CFITSIO's
// ffgknm gives it: after HIERARCH, in the case written) and value, as CFITSIO takes it: the mandatory cards in their
// places (in any case: CFITSIO refuses the header otherwise, plain or gzipped alike), PCOUNT and GCOUNT from their
// last cards, and only under those very names, HIERARCH or not, since CFITSIO compares them as written and passes
// over "pcount" (GROUPS, from its first card, it looks up in any case).
void TakeShape( PrimaryHeader& header, int64_t number, const std::string& name, int64_t value )
{
   const std::string upper = Upper( name );
   if ( number == 2 && upper == "BITPIX" )
      header.bitpix = value;
   else if ( number == 3 && upper == "NAXIS" )
      header.naxis = value;
   else if ( number > 3 && number - 3 <= header.naxis && number - 4 == int64_t( header.axes.size() ) &&
             upper == "NAXIS" + std::to_string( number - 3 ) )
      header.axes.push_back( value );
   else if ( name == "PCOUNT" )
      header.parameters = value;
   else if ( name == "GCOUNT" )
      header.groups = value;
}

// Cards CFITSIO reads only when they hold a value: without one (an undefined value, or no value indicator, which
// makes a commentary card) CFITSIO takes them for absent, and so does the check.
bool OptionalWithoutValue( const FITSCard& card )
{
   const std::string upper = Upper( card.name );
   return ( upper == "BLANK" || upper == "EXTEND" ) && TrimBlanks( card.value ).empty();
}

// The primary header as read (header.read): the card at fault and why, when the header is one CFITSIO must not read.
// header.rewritten is filled as CFITSIO is to be shown the header, and what it states of its data unit recorded.
HeaderVerdict CheckPrimaryCards( PrimaryHeader& header )
{
   HeaderVerdict verdict;
   const auto unreadable = [&]( std::string card, std::string fault )
   { return verdict.Unreadable( std::move( card ), std::move( fault ) ); };
   const std::string& read = header.read;
   if ( read.size() < size_t( CardBytes ) || read.compare( 0, 8, "SIMPLE  " ) != 0 )
   {
      verdict.check = HeaderCheck::NotAHeader;
      return verdict;
   }
   PrimaryDataUnit data;
   std::optional<bool> groups;
   const auto rewrite = [&]( int64_t number, std::string card ) { header.rewritten.emplace_back( number, card ); };
   for ( int64_t number = 1; number * CardBytes <= int64_t( read.size() ); ++number )
   {
      const char* text = read.data() + ( number - 1 ) * CardBytes;
      const std::string place = "card " + std::to_string( number );
      if ( IsEndCard( text ) )
      {
         const std::optional<int64_t> bytes = data.Bytes();
         const int64_t dataStart = ( number - 1 ) * CardBytes / BlockBytes * BlockBytes + BlockBytes;
         if ( !bytes.has_value() || *bytes > std::numeric_limits<int64_t>::max() - BlockBytes - dataStart )
            return unreadable( std::string(), "the data its header declares are more than a file can hold" );
         header.ended = true;
         header.randomGroups = groups.value_or( false ) && !header.axes.empty() && header.axes[0] == 0;
         return verdict;
      }
      if ( std::string card, fault; NameFieldFault( text, false, place, card, fault ) )
         return unreadable( card, fault );
      FITSCard card;
      const FITSCardSplit split = SplitFITSCard( text, card );
      if ( split == FITSCardSplit::Overlong )
         return unreadable( place, "holds a value or comment longer than a card can hold" );
      if ( split == FITSCardSplit::Failed )
      {
         // A card CFITSIO cannot take apart is reported by CFITSIO, unless it reads it for the data's structure.
         char name[2 * FLEN_CARD] = {};
         int length = 0, status = 0;
         char record[2 * FLEN_CARD] = {};
         std::memcpy( record, text, size_t( CardBytes ) );
         ffgknm( record, name, &length, &status );
         if ( StructuralValueOf( name ) != StructuralValue::None )
            return unreadable( place + " (" + name + ")", "holds a value that cannot be taken apart" );
         continue;
      }
      const StructuralValue kind = StructuralValueOf( card.name );
      if ( kind == StructuralValue::None )
         continue;
      if ( OptionalWithoutValue( card ) )
      {
         // Shown as commentary, which CFITSIO passes over whatever it might make of the card itself (and counts
         // among the cards, where it drops blank ones before END).
         std::string comment = "COMMENT";
         comment.resize( size_t( CardBytes ), ' ' );
         rewrite( number, comment );
         continue;
      }
      std::string fixed;
      int64_t integer = 0;
      const std::string at = place + " (" + card.name + ")";
      const std::string upper = Upper( card.name );
      if ( std::string why = ReadStructuralValue( kind, card.value, fixed, integer ); !why.empty() )
         return unreadable( at, why );
      if ( kind == StructuralValue::Integer )
      {
         if ( std::string why = data.Take( number, upper, integer ); !why.empty() )
            return unreadable( at, why );
         TakeShape( header, number, card.name, integer );
      }
      else if ( upper == "GROUPS" && !groups.has_value() )
         groups = fixed == "T";
      rewrite( number, FixedFormCard( card.name, fixed ) );
   }
   // The file ends before END: CFITSIO decides on such a header.
   return verdict;
}

// Moves CFITSIO to the extension HDU of the number, which it is shown as the verdict says; "" when it gets there and
// finds its data unit where the walk does, else why the extension is left out.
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
   if ( ffghadll( f, &headStart, &dataStart, &dataEnd, &status ) == 0 && dataStart == verdict.shown.end &&
        dataEnd - dataStart == ( verdict.shown.dataBytes + BlockBytes - 1 ) / BlockBytes * BlockBytes )
      return std::string();
   return "CFITSIO ends its data elsewhere than its header declares";
}

} // namespace

ShownHeader ShownHeader::Of( int64_t begin, int64_t endCard, int64_t dataStart, int64_t dataBytes )
{
   const int64_t cards = dataBytes > 0 ? 6 : 5;
   return { begin, dataStart, std::max( endCard, begin + cards * CardBytes ), dataBytes };
}

std::string ShownHeader::CardAt( int64_t offset ) const
{
   const auto integer = []( const char* name, int64_t value )
   {
      char text[CardBytes + 1];
      std::snprintf( text, sizeof text, "%-8s= %20lld", name, static_cast<long long>( value ) );
      return std::string( text );
   };
   std::vector<std::string> cards = { "XTENSION= 'IMAGE   '", integer( "BITPIX", 8 ),
                                      integer( "NAXIS", dataBytes > 0 ? 1 : 0 ) };
   if ( dataBytes > 0 )
      cards.push_back( integer( "NAXIS1", dataBytes ) );
   cards.push_back( integer( "PCOUNT", 0 ) );
   cards.push_back( integer( "GCOUNT", 1 ) );
   const size_t place = size_t( ( offset - begin ) / CardBytes );
   std::string card = offset == endCard ? "END" : place < cards.size() ? cards[place] : std::string();
   card.resize( CardBytes, ' ' );
   return card;
}

bool FITSExtension::IsNamed( const std::vector<std::string>& names ) const
{
   return std::any_of( names.begin(), names.end(),
                       [&]( const std::string& n )
                       {
                          return ::strcasecmp( lookupName.c_str(), n.c_str() ) == 0 ||
                                 ::strcasecmp( lookupHduName.c_str(), n.c_str() ) == 0;
                       } );
}

const FITSExtension* FITSExtensionWalk::FindImage( const std::vector<std::string>& names ) const
{
   for ( const std::string& name : names )
      for ( const FITSExtension& e : extensions )
         if ( e.image && e.IsNamed( { name } ) )
            return &e;
   return nullptr;
}

std::string PrimaryHeader::Card( int number ) const
{
   const size_t at = size_t( number - 1 ) * size_t( CardBytes );
   return number < 1 || at + size_t( CardBytes ) > read.size() ? std::string() : read.substr( at, size_t( CardBytes ) );
}

int64_t PrimaryHeader::Shown( int64_t from, char* to, int64_t n ) const
{
   // A header that ends within a block the file does not fill is shown whole, its block filled with the blanks
   // that follow END: CFITSIO reads whole blocks, and would refuse the file without a cause to tell when its data
   // are missing, or when it announces none.
   const int64_t length = int64_t( read.size() );
   const int64_t shown = ended ? ( length + BlockBytes - 1 ) / BlockBytes * BlockBytes : length;
   const int64_t held = std::clamp<int64_t>( shown - from, 0, n );
   if ( held == 0 )
      return 0;
   const int64_t fromRead = std::clamp<int64_t>( length - from, 0, held );
   if ( fromRead > 0 )
      std::memcpy( to, read.data() + from, size_t( fromRead ) );
   std::memset( to + fromRead, ' ', size_t( held - fromRead ) );
   auto card = std::lower_bound( rewritten.begin(), rewritten.end(), from / CardBytes + 1,
                                 []( const auto& c, int64_t number ) { return c.first < number; } );
   for ( ; card != rewritten.end() && ( card->first - 1 ) * CardBytes < from + held; ++card )
   {
      const int64_t begin = std::max( ( card->first - 1 ) * CardBytes, from );
      const int64_t end = std::min( card->first * CardBytes, from + held );
      std::memcpy( to + ( begin - from ), card->second.data() + ( begin - ( card->first - 1 ) * CardBytes ),
                   size_t( end - begin ) );
   }
   return held;
}

int64_t PrimaryHeader::DataBytes() const
{
   bool beyond = false;
   int64_t elements = naxis > 0 ? 1 : 0;
   for ( size_t i = randomGroups ? 1 : 0; i < axes.size(); ++i )
      elements = Times( elements, std::max<int64_t>( axes[i], 0 ), beyond );
   const int64_t bytes = Times( Times( FITSSampleBytes( bitpix ), std::max<int64_t>( groups, 0 ), beyond ),
                                Plus( std::max<int64_t>( parameters, 0 ), elements, beyond ), beyond );
   return beyond ? std::numeric_limits<int64_t>::max() : bytes;
}

PrimaryHeader ReadPrimaryHeader( const FITSHeaderBlocks& next, const std::string& path )
{
   // The blocks up to the one that holds END, or up to one whose cards say the bytes are no header (the check
   // refuses them), or to the end of the input.
   PrimaryHeader header;
   std::string& read = header.read;
   for ( int64_t blocks = 0;; ++blocks )
   {
      if ( blocks == MaxFITSHeaderBlocks )
      {
         // A header that ends with the file just there is cut short, not too long.
         char more[BlockBytes];
         if ( next( more ) == 0 )
            break;
         throw FITSUnableToOpenFile( path, "The header goes on beyond the " +
                                               std::to_string( MaxFITSHeaderBlocks * BlockBytes / CardBytes / 1000 ) +
                                               ",000 cards that can be read, without its END card" );
      }
      const size_t at = read.size();
      read.resize( at + size_t( BlockBytes ) );
      const int64_t got = next( read.data() + at );
      read.resize( at + size_t( got ) );
      if ( got < BlockBytes || read.compare( 0, 8, "SIMPLE  " ) != 0 )
         break;
      const char* block = read.data() + at;
      bool last = false;
      for ( int64_t c = 0; c < BlockBytes && !last; c += CardBytes )
         last = IsEndCard( block + c ) || ByteOutsideText( block + c, false ) != nullptr;
      if ( last )
         break;
   }
   read.shrink_to_fit();
   const HeaderVerdict primary = CheckPrimaryCards( header );
   switch ( primary.check )
   {
   case HeaderCheck::NotAHeader:
      throw FITSUnableToOpenFile( path, 0, 0, FITSCause::NotFITS );
   case HeaderCheck::Unreadable:
      // "Card 7 (COMMENT) of the header holds...", or of the whole header "The data its header declares...".
      throw FITSUnableToOpenFile( path, primary.card.empty()
                                            ? char( std::toupper( primary.fault[0] ) ) + primary.fault.substr( 1 )
                                            : "C" + primary.card.substr( 1 ) + " of the header " + primary.fault );
   case HeaderCheck::Readable:
      break;
   }
   // Neither refused for a card nor ended: the input ended first. CFITSIO would take the rest of the file for the
   // header and fail without a cause to tell.
   if ( !header.ended )
      throw FITSUnableToOpenFile( path, "The file ends within its header, before an END card" );
   return header;
}

std::shared_ptr<const PrimaryHeader> CheckPrimaryHeaderForCFITSIO( int fd, const std::string& path )
{
   int64_t at = 0;
   return std::make_shared<const PrimaryHeader>( ReadPrimaryHeader(
       [&]( char* block )
       {
          const int64_t got = qor::ReadAt( fd, block, BlockBytes, at );
          if ( got < 0 )
             throw FITSUnableToOpenFile( path, 0, errno );
          at += got;
          return got;
       },
       path ) );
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
      HeaderVerdict verdict = CheckExtensionHeader( fd, next );
      std::string why = verdict.Why();
      if ( verdict.check == HeaderCheck::Readable )
      {
         channel.Show( verdict.shown );
         why = MoveToExtension( f, hdu, verdict );
         if ( why.empty() )
         {
            verdict.extension.hdu = hdu;
            walk.extensions.push_back( std::move( verdict.extension ) );
            continue;
         }
      }
      channel.EndAt( next );
      // Bytes after the last HDU that do not begin an extension are no extension left out, unless the HDU before is
      // a table whose heap lies beyond its data unit: the table's own bytes may go on there, and what follows them.
      char byte = 0;
      const FITSExtension* before = walk.extensions.empty() ? nullptr : &walk.extensions.back();
      if ( verdict.check == HeaderCheck::NotAHeader && before != nullptr && before->heapBeyondData &&
           qor::ReadAt( fd, &byte, 1, next ) != 0 )
      {
         std::string table = ExtensionLabel( before->hdu, before->name );
         table[0] = char( std::tolower( static_cast<unsigned char>( table[0] ) ) );
         why = table + " places its heap (THEAP) beyond its data unit of NAXIS1 x NAXIS2 + PCOUNT bytes, so what " +
               "follows it is not where its size says";
      }
      else if ( verdict.check == HeaderCheck::NotAHeader )
         break;
      walk.leftOut = { ExtensionLabel( hdu, verdict.extension.name ), why };
      break;
   }
   int status = 0;
   ffmahd( f, 1, nullptr, &status );
   return walk;
}

} // namespace formats
