#ifndef LF_FORMATS_FITS_GUARD_H
#define LF_FORMATS_FITS_GUARD_H

// What CFITSIO is shown of a FITS file, and the program's own walk of its headers.
//
// CFITSIO reaches every file through a driver of ours, over a descriptor the program opened itself
// (DescriptorChannel), never by its name. Before CFITSIO reads a header, the program reads it itself, once: a primary
// header CFITSIO cannot take in safely is refused, and CFITSIO reads the one it may from the bytes the check read,
// its structural cards in the standard's form (CheckPrimaryHeaderForCFITSIO); of the extensions CFITSIO is shown no
// header of the file, only 8-bit images of the size of their data units (ShowExtensionsToCFITSIO), while the reader
// takes what it needs of them from its own record; formats/FITSGuard.cpp says why and how.

#include <fitsio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace formats
{

// Writes the n bytes to the file at the offset; false when they do not all go, with the system's error in `error`
// (ENOSPC for a write that makes no progress).
bool WriteAtOffset( int fd, const void* buffer, long n, int64_t offset, int& error );

// A descriptor of the program's own, closed on destruction.
class Descriptor
{
public:
   Descriptor() = default;
   Descriptor( const Descriptor& ) = delete;
   Descriptor& operator=( const Descriptor& ) = delete;
   ~Descriptor() { Reset( -1 ); }

   void Reset( int fd )
   {
      if ( descriptor >= 0 )
         ::close( descriptor );
      descriptor = fd;
   }
   int Get() const { return descriptor; }

private:
   int descriptor = -1;
};

// An extension header as CFITSIO is shown it: in place of the bytes [begin, end) of the file (its cards and the rest
// of their last block), an 8-bit image of dataBytes bytes in its first cards, blanks, and END in the card at endCard.
struct ShownHeader
{
   int64_t begin = 0, end = 0, endCard = 0, dataBytes = 0;

   // The header at `begin` whose END card is at `endCard` and whose data unit of dataBytes bytes (padding left out)
   // begins at dataStart; its END is shown later when its own stands among the cards shown.
   static ShownHeader Of( int64_t begin, int64_t endCard, int64_t dataStart, int64_t dataBytes );
   // The 80 characters shown of the card at the offset (begin plus a multiple of 80).
   std::string CardAt( int64_t offset ) const;
};

// The longest primary header read, in blocks of 2880 bytes: 360,000 cards, more than any real header holds. A longer
// one is refused, plain or gzipped, once that much of it has been read, so that no header, with its END card or
// without, takes more memory than this.
constexpr int64_t MaxFITSHeaderBlocks = 10000;

// The primary header as the check read it, once: the file's bytes from its start to its data unit (to the end of the
// file when the file ends first). CFITSIO is shown the same bytes but for the cards it reads for the shape or the
// scaling of the data, which it is shown in the standard's fixed form, written from the value the check read (BLANK
// and EXTEND without a value, which it takes for absent, as COMMENT cards).
struct PrimaryHeader
{
   std::string read;
   // The cards CFITSIO is shown otherwise than the file holds them: by number (the first is 1), in order.
   std::vector<std::pair<int64_t, std::string>> rewritten;
   bool ended = false; // whether the bytes hold its END card (those ReadPrimaryHeader returns do)
   // What its structural cards state, as CFITSIO takes them: the mandatory ones in their places, PCOUNT and GCOUNT
   // from their last cards named so in capitals (HIERARCH too), GROUPS from its first. The size of the data unit
   // follows from them (DataBytes).
   int64_t bitpix = 0;
   int64_t naxis = -1; // -1: no NAXIS card in its place
   std::vector<int64_t> axes;
   int64_t parameters = 0, groups = 1; // PCOUNT and GCOUNT
   bool randomGroups = false;          // GROUPS = T with a first axis of 0

   // The 80 characters of the card of this number (the first is 1) as the file holds it; empty past the bytes read.
   std::string Card( int number ) const;
   // Copies what CFITSIO is shown of the bytes [from, from + n) into `to`; returns how many of them the header holds
   // (an ended header holds the whole block of its END card, blanks where the file ends before it).
   int64_t Shown( int64_t from, char* to, int64_t n ) const;
   // The bytes of the data unit, its padding left out: |BITPIX| / 8 x GCOUNT x (PCOUNT + NAXIS1 x ... x NAXISn), the
   // first axis left out of random groups, no axes counted without any; CFITSIO counts PCOUNT and GCOUNT in any
   // primary HDU.
   int64_t DataBytes() const;
};

// Gives the next block of 2880 bytes of a header in `block`: the number of bytes given, fewer only where the input
// ends.
using FITSHeaderBlocks = std::function<int64_t( char* block )>;

// A descriptor CFITSIO may use while the object lives, under the name Url().
class DescriptorChannel
{
public:
   DescriptorChannel() = default;
   DescriptorChannel( const DescriptorChannel& ) = delete;
   DescriptorChannel& operator=( const DescriptorChannel& ) = delete;
   ~DescriptorChannel();

   void Attach( int fd );
   void Detach();
   std::string Url() const;

   // For CFITSIO the file ends at the offset: a read of anything beyond fails.
   void EndAt( int64_t offset );

   // CFITSIO reads the primary header as shown, in place of what the file holds there; the file ends after it for
   // CFITSIO when the header has no END card. The channel shares the header with the caller.
   void ShowPrimary( std::shared_ptr<const PrimaryHeader> header );

   // CFITSIO reads the header as shown, in place of what the file holds there; it comes after those shown before.
   void Show( const ShownHeader& header );

   // errno of the last system call on the descriptor that failed (0: none).
   int SystemError() const;

private:
   int descriptor = -1;
};

// An extension as messages name it, by its HDU number (the primary HDU is 1) and EXTNAME: "Extension 2 (\"X\")".
std::string ExtensionLabel( int hdu, const std::string& name );

// Reads a primary header block by block, from its first block up to the one that holds its END card (or to the end
// of the input, or to the first card that says the bytes are no header), once, and refuses it when it is one CFITSIO
// must not read: FITSUnableToOpenFile, saying why (FITSCause::NotFITS for bytes that do not begin a FITS header; the
// file ending within the header, before an END card). Beyond MaxFITSHeaderBlocks nothing more is read: the header is
// refused. A header returned has ended.
PrimaryHeader ReadPrimaryHeader( const FITSHeaderBlocks& next, const std::string& path );
// The same of the file open as fd, from its start.
std::shared_ptr<const PrimaryHeader> CheckPrimaryHeaderForCFITSIO( int fd, const std::string& path );

// An extension of the file as its own header describes it.
struct FITSExtension
{
   int hdu = 0;                 // the primary HDU is 1
   std::string name, hduName;   // EXTNAME and HDUNAME, as messages show them
   // The same as CFITSIO reads them (leading blanks kept, trailing ones dropped), which lookups compare.
   std::string lookupName, lookupHduName;
   bool image = false;          // an image extension (XTENSION IMAGE or IUEIMAGE)
   bool tileCompressed = false; // a table marked as a tile-compressed image (ZIMAGE = T, as CFITSIO would read it)
   int64_t bitpix = 0, naxis = 0;
   int64_t firstAxis = 0; // NAXIS1 (0 without)
   int64_t pcount = 0, gcount = 1;
   int64_t dataBytes = 0; // the data unit by the standard, its padding left out
   // Of a binary table: where its THEAP card puts its heap lies beyond its data unit (NAXIS1 x NAXIS2 + PCOUNT),
   // which then does not hold the heap a valid table puts there: whatever follows is not where the standard puts it.
   bool heapBeyondData = false;

   // Whether it has one of the names, as EXTNAME or HDUNAME, in any case (as CFITSIO and the gzip unpacker match).
   bool IsNamed( const std::vector<std::string>& names ) const;
};

// What the walk of the extensions found.
struct FITSExtensionWalk
{
   // The extensions shown to CFITSIO, in order.
   std::vector<FITSExtension> extensions;
   // The first extension left out with all that follow it ("Extension 2 (\"X\")") and why; empty when none was.
   struct
   {
      std::string extension;
      std::string why;
   } leftOut;

   // The first image extension of the first of the names that one has; null when none has.
   const FITSExtension* FindImage( const std::vector<std::string>& names ) const;
};

// Walks the extensions of the file CFITSIO has open as f (over fd, through the channel), from its primary HDU on,
// and shows each to CFITSIO as an 8-bit image of its data unit's size; from the first extension header the walk
// cannot take on, the file ends for CFITSIO. The primary HDU is the current one afterwards.
FITSExtensionWalk ShowExtensionsToCFITSIO( fitsfile* f, int fd, DescriptorChannel& channel );

} // namespace formats

#endif
