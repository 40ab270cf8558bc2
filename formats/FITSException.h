#ifndef LF_FORMATS_FITS_EXCEPTION_H
#define LF_FORMATS_FITS_EXCEPTION_H

// Failures of the FITS reader and writer.
//
// Every one carries the path of the file concerned and, when a CFITSIO call failed, that call's status code with
// CFITSIO's own text for it (for logs and tests; not shown). The message is "FITS Support:\n" followed by the error
// text of the class, the file's name and, on a line of its own, the cause when it is known: the system's text for
// the error of a system call that failed beneath ("No space left on device"), or what the reader found (the file is
// no FITS file; it ends before the data its header declares; what in its header the reader cannot take, in words).
// When several files are opened at once, the name tells which one failed. The reader and writer turn a nonzero
// CFITSIO status into one of these right after the call that set it.

#include <cstdint>
#include <string>

#include "classlib/Exception.h"

// What the reader found that makes it refuse a file, when it knows.
enum class FITSCause
{
   Unknown,
   NotFITS,        // the file does not begin with a FITS header
   EndsBeforeData, // the file ends before the data its header declares
   Header,         // a header holds what the reader cannot take: CauseText() says what
};

class FITSException : public qor::Exception
{
public:
   explicit FITSException( std::string path, int status = 0, int systemError = 0,
                           FITSCause cause = FITSCause::Unknown );
   // A refusal for what the reader found in a header, said in words (FITSCause::Header).
   FITSException( std::string path, std::string causeText );

   std::string ClassText() const override { return "FITS Support"; }

   const std::string& Path() const { return path; }
   // The CFITSIO status of the failing call, 0 when the failure was found by the program itself.
   int Status() const { return status; }
   // CFITSIO's short text for the status ("" for 0).
   std::string StatusText() const;
   // The errno value of the system call that failed beneath, 0 when none did.
   int SystemError() const { return systemError; }
   FITSCause Cause() const { return cause; }
   // The words of a FITSCause::Header cause ("" for the others).
   const std::string& CauseText() const { return causeText; }

protected:
   // The text, ":\n", the path and, after a line break, the system's text for the error when a system call failed,
   // else the text of the cause when it is known.
   std::string Named( const std::string& text ) const;

private:
   std::string path;
   int status;
   int systemError;
   FITSCause cause;
   std::string causeText;
};

#define LF_FITS_EXCEPTION( Name, Text )                                                                                \
   class Name : public FITSException                                                                                   \
   {                                                                                                                   \
   public:                                                                                                             \
      using FITSException::FITSException;                                                                              \
      std::string ErrorText() const override { return Named( Text ); }                                                 \
   };

LF_FITS_EXCEPTION( FITSUnableToOpenFile, "Unable to open FITS file" )
LF_FITS_EXCEPTION( FITSInvalidPrimaryHDUType, "Invalid primary FITS HDU type" )
LF_FITS_EXCEPTION( FITSInvalidImageSize, "Invalid or unsupported image size in FITS file" )
LF_FITS_EXCEPTION( FITSKeywordReadError, "Error reading keyword data from FITS header" )
LF_FITS_EXCEPTION( FITSFileReadError, "Error reading FITS file" )
LF_FITS_EXCEPTION( FITSInvalidICCProfileHDU, "Invalid ICC Profile extension HDU in FITS file" )
LF_FITS_EXCEPTION( FITSInvalidIPTCPhotoInfoHDU, "Invalid IPTC PhotoInfo extension HDU in FITS file" )
LF_FITS_EXCEPTION( FITSUnableToCreateFile, "Unable to create FITS file" )
LF_FITS_EXCEPTION( FITSUnableToCreatePrimaryHDU, "Unable to create primary FITS HDU" )
LF_FITS_EXCEPTION( FITSKeywordWriteError, "Error writing keyword data to FITS header" )
LF_FITS_EXCEPTION( FITSFileWriteError, "Error writing FITS file" )

LF_FITS_EXCEPTION( FITSCompressedFile, "Cannot open a compressed file; decompress it first" )
LF_FITS_EXCEPTION( FITSUnsupportedImageDimensions, "Unsupported number of image dimensions in FITS file" )
LF_FITS_EXCEPTION( FITSTileCompressedImage,
                   "Cannot open a tile-compressed image: only the primary image of a FITS file is read, "
                   "uncompressed" )
LF_FITS_EXCEPTION( FITSImageInExtension,
                   "Cannot open an image stored in an extension: only the primary image of a FITS file is read" )
LF_FITS_EXCEPTION( FITSNoImage, "The FITS file holds no image" )
LF_FITS_EXCEPTION( FITSCompressedFileTruncated, "The compressed file ends before the data its header announces" )
LF_FITS_EXCEPTION( FITSCompressedFileDamaged, "The compressed file is damaged" )
LF_FITS_EXCEPTION( FITSCompressedInvalidHeader, "The compressed file holds no valid FITS header" )

// A compressed file that would unpack to more than the memory there is, less what is kept for the system; the
// message names the three figures.
class FITSNotEnoughMemory : public FITSException
{
public:
   FITSNotEnoughMemory( std::string path, uint64_t needed, uint64_t available, uint64_t kept )
      : FITSException( std::move( path ) ), needed( needed ), available( available ), kept( kept )
   {
   }
   std::string ErrorText() const override;
   uint64_t Needed() const { return needed; }
   uint64_t Available() const { return available; }
   uint64_t Kept() const { return kept; }

private:
   uint64_t needed;
   uint64_t available;
   uint64_t kept;
};
LF_FITS_EXCEPTION( FITSNotARegularFile, "Cannot open something that is not a file" )

#undef LF_FITS_EXCEPTION

#endif
