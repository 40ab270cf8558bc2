#ifndef LF_FORMATS_GZIP_FITS_H
#define LF_FORMATS_GZIP_FITS_H

// gzip-compressed FITS files (x.fits.gz, as archives serve them), unpacked for the FITS reader without trusting
// them.
//
// The stream is unpacked one HDU at a time, to its end, into an anonymous file in memory (nothing goes to the disk):
// a header first, up to its END card (at most formats::MaxFITSHeaderBlocks blocks of 2880 bytes), then exactly the
// data that header announces, then the next HDU. The primary header is read and checked by the reader's own check of
// a plain file's (formats/FITSGuard.h): it is refused for the same causes, and its data unit is the size CFITSIO
// gives it when it reads the unpacked file. What the reader never reads is unpacked without being kept, so that
// opening takes the primary image plus a small constant of memory, whatever follows the image:
//  - the primary HDU is kept whole when it holds a 2- or 3-axis image (the reader refuses any other from its
//    header alone, and its data are left out);
//  - the header of an extension is kept as long as the extension headers kept stay within
//    MaxGzipFITSExtensionHeaderBlocks (the reader looks through them for an image when the primary HDU holds none);
//    the extensions after those are dropped, header and data, except the ones below;
//  - the data of an extension are kept only when the reader may read them: those of the first image extension (not
//    a tile-compressed image, which the reader does not read) of each name the caller gives, when they are at most
//    the caller's limit (the reader refuses larger ones from their header). The data of every other extension kept
//    are a hole in the file: they take no memory, and nothing reads them;
//  - what follows the last HDU and begins no extension (special records, which the standard allows there, or
//    anything else) is read past as the reader of a plain file reads past it, and dropped; but for its first block
//    after a table whose THEAP puts its heap beyond its data unit (no valid FITS: its bytes may go on there), which
//    the reader leaves out with a warning, and for an extension header cut short by the end of the stream within its
//    first block, which the reader leaves out as it does the plain file's.
// The data left out are unpacked all the same, so the check sums and lengths of every gzip member are verified to
// the end of the stream: a file cut short or damaged after its image is refused as before. That costs time (shown
// as progress, open to an abort), not memory: a stream that would unpack to far more than its headers say (a "gzip
// bomb") costs at most one block more. Refused:
//  - before the data of an HDU are kept, everything kept so far, those data and the memory the primary image will
//    take as floats must fit into the memory available (platform::AvailableMemory) less what is kept for the system
//    (formats/ImageMemory.h): FITSNotEnoughMemory otherwise, naming the figures;
//  - a stream that ends before the data its header announces (a file cut short; a missing padding of the last data
//    unit is taken as zeros): FITSCompressedFileTruncated;
//  - damaged compressed data or check sums: FITSCompressedFileDamaged;
//  - bytes that begin no FITS header (not SIMPLE first, or less than a card): FITSCompressedInvalidHeader; a primary
//    header that does is refused as a plain file's, for the same cause (cut short within its first block too);
//  - an extension header that is no FITS header (not XTENSION first; no END in time; a sample size or an axis it
//    cannot state): FITSCompressedInvalidHeader.
// An extension header whose data unit has a size no 64-bit integer holds (an axis beyond 64 bits, or their product)
// is kept, as the reader leaves it out itself; nothing says where what follows begins, so the rest of the stream is
// unpacked, its check sums verified, and dropped. Integers are read however many digits they are written with.
// The cards of an extension are read as the reader reads those of a plain file (CFITSIO's card parser, its END card):
// a quote begins a string only as the first character of the value field that is not a blank, so a comment may hold
// quotes.
// Several gzip members in a row are one stream; bytes after the last member that are no gzip member are ignored,
// as gzip does. Progress goes to the monitor ("Unpacking compressed FITS file", one unit per compressed byte read),
// and an abort stops the unpacking (qor::Image::AbortProcessEvent).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classlib/Image.h"
#include "formats/FITSGuard.h"

// The extension headers kept in all, in blocks of 2880 bytes (5.9 MB): more than a thousand extensions of one block,
// as many as the reader looks through for an image.
constexpr int64_t MaxGzipFITSExtensionHeaderBlocks = 2048;

// The extensions whose data the reader may read: the first image extension of each name (EXTNAME, or else HDUNAME,
// in any case, as CFITSIO looks them up), with at most maxDataBytes of data.
struct GzipFITSReadExtensions
{
   std::vector<std::string> names;
   uint64_t maxDataBytes = 0;
};

// Whether the bytes begin a gzip stream.
bool IsGzipStream( const unsigned char* head, int64_t n );

// Unpacks the gzip stream of the file open on `compressed` (read from its start) into an anonymous file in memory
// and returns that file's descriptor, positioned at its start; the caller closes it. The primary header, as the
// check read it from the stream, goes to `primaryHeader`: the unpacked file begins with those very bytes. The path
// names the file in the exceptions. Throws the FITS exceptions above and qor::Image::AbortProcessEvent.
int UnpackGzipFITS( int compressed, const std::string& path, const qor::Image& monitor,
                    const GzipFITSReadExtensions& read, std::shared_ptr<const formats::PrimaryHeader>& primaryHeader );

#endif
