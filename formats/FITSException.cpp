/*
 * Builds the messages of FITS failures. The base class keeps the path, CFITSIO status, errno and
 * cause, and Named assembles a class's text, the path and at most one cause line. Each class's
 * ErrorText passes its own text to Named; FITSNotEnoughMemory instead writes its three sizes
 * through Bytes.
 */
#include "formats/FITSException.h"

#include <fitsio.h>

#include <cstdio>
#include <cstring>

FITSException::FITSException( std::string path, int status, int systemError, FITSCause cause )
    : path( std::move( path ) ), status( status ), systemError( systemError ), cause( cause )
{
}

FITSException::FITSException( std::string path, std::string causeText )
    : path( std::move( path ) ), status( 0 ), systemError( 0 ), cause( FITSCause::Header ),
      causeText( std::move( causeText ) )
{
}

std::string FITSException::StatusText() const
{
   // A status of 0 means the program found the failure itself, so there is no CFITSIO text.
   if ( status == 0 )
      return std::string();
   char text[FLEN_STATUS] = {};
   fits_get_errstatus( status, text );
   return text;
}

std::string FITSException::Named( const std::string& text ) const
{
   std::string named = text + ":\n" + path;
   // A system error outranks the cause: its strerror line is the only one added.
   if ( systemError != 0 )
      return named + "\n" + std::strerror( systemError );
   switch ( cause )
   {
   case FITSCause::NotFITS:
      return named + "\nNot a FITS file";
   case FITSCause::EndsBeforeData:
      return named + "\nThe file ends before the data its header declares";
   case FITSCause::Header:
      return named + "\n" + causeText;
   case FITSCause::Unknown:
      break;
   }
   return named;
}

namespace
{

// A size as people read it: "512 KB", "3.4 MB", "21.6 GB".
std::string Bytes( uint64_t n )
{
   const char* units[] = { "bytes", "KB", "MB", "GB", "TB", "PB", "EB" };
   double v = double( n );
   int unit = 0;
   // The unit stops at EB whatever the size. For example, 1536 gives "1.5 KB", 1023 gives "1023
   // bytes", and 2^64 - 1 gives "16.0 EB".
   while ( v >= 1024 && unit < 6 )
   {
      v /= 1024;
      ++unit;
   }
   char text[32];
   std::snprintf( text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", v, units[unit] );
   return text;
}

} // namespace

std::string FITSNotEnoughMemory::ErrorText() const
{
   return "Not enough memory to open the compressed file: it needs " + Bytes( needed ) + ", and " +
          Bytes( available ) + " are available, " + Bytes( kept ) + " of it kept for the system:\n" + Path();
}
