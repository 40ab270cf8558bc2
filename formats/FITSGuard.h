#ifndef LF_FORMATS_FITS_GUARD_H
#define LF_FORMATS_FITS_GUARD_H

// What CFITSIO is shown of a FITS file, and the program's own walk of its headers.
//
// CFITSIO reaches every file through a driver of ours, over a descriptor the program opened itself
// (DescriptorChannel), never by its name. Before CFITSIO reads a header, the program reads it itself: a primary
// header CFITSIO cannot take in safely is refused (CheckPrimaryHeaderForCFITSIO), and the extensions are walked one by
// one and shown to CFITSIO only as far as it can take them (ShowExtensionsToCFITSIO); formats/FITSGuard.cpp says how.

#include <fitsio.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <strings.h>
#include <unistd.h>

namespace formats
{

// Texts of header cards.
std::string Upper( std::string text );
// The text with every byte outside printable ASCII replaced by '?': a header card holds nothing else.
std::string PrintableText( std::string text );
// Digits from position i on; returns the number of them.
size_t SkipDigits( const std::string& s, size_t& i );
// A FITS integer or real number occupying s[i, end): [+-] digits [. digits] [E|D [+-] digits].
bool IsFITSNumber( const std::string& s, size_t i, size_t end );
std::string TrimBlanks( const std::string& text );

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

   // CFITSIO reads blanks in place of the cards at these offsets, which come after those given before.
   void BlankCards( const std::vector<int64_t>& offsets );

   // errno of the last system call on the descriptor that failed (0: none).
   int SystemError() const;

private:
   int descriptor = -1;
};

// An extension as messages name it, by its HDU number (the primary HDU is 1) and EXTNAME: "Extension 2 (\"X\")".
std::string ExtensionLabel( int hdu, const std::string& name );

// Refuses the file open as fd when its primary header is one CFITSIO must not read: FITSUnableToOpenFile, saying
// why (FITSCause::NotFITS for bytes that do not begin a FITS header).
void CheckPrimaryHeaderForCFITSIO( int fd, const std::string& path );

// What the walk of the extensions found.
struct FITSExtensionWalk
{
   // The first extension left out with all that follow it ("Extension 2 (\"X\")") and why; empty when none was.
   struct
   {
      std::string extension;
      std::string why;
   } leftOut;
   // The extensions CFITSIO reads that are tile-compressed images, shown to it as plain tables, in order: their
   // numbers (the primary HDU is 1) and names.
   struct TileCompressedExtension
   {
      int hdu;
      std::string name, hduName;

      // Whether CFITSIO would find it by one of the names.
      bool IsNamed( const std::vector<std::string>& names ) const
      {
         return std::any_of( names.begin(), names.end(),
                             [&]( const std::string& n ) {
                                return ::strcasecmp( name.c_str(), n.c_str() ) == 0 ||
                                       ::strcasecmp( hduName.c_str(), n.c_str() ) == 0;
                             } );
      }
   };
   std::vector<TileCompressedExtension> tileCompressed;

   bool IsTileCompressed( int hdu ) const
   {
      return std::any_of( tileCompressed.begin(), tileCompressed.end(),
                          [&]( const TileCompressedExtension& e ) { return e.hdu == hdu; } );
   }
};

// Walks the extensions of the file CFITSIO has open as f (over fd, through the channel), from its primary HDU on,
// and hides from CFITSIO the first extension header it cannot read and all that follows; the primary HDU is the
// current one afterwards.
FITSExtensionWalk ShowExtensionsToCFITSIO( fitsfile* f, int fd, DescriptorChannel& channel );

} // namespace formats

#endif
