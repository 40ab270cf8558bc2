#include "QuotedText.h"

#include <cstdint>
#include <cstdio>

namespace qor
{

namespace
{

// The code point of the UTF-8 sequence at text[at], and its length in `bytes`; none (-1) for a byte that begins no
// valid sequence (an overlong form, a surrogate, a sequence cut short or beyond U+10FFFF).
int32_t DecodeUTF8( const std::string& text, size_t at, size_t& bytes )
{
   const auto byte = [&]( size_t i ) { return static_cast<unsigned char>( text[i] ); };
   const unsigned char lead = byte( at );
   bytes = 1;
   if ( lead < 0x80 )
      return lead;
   size_t length = 0;
   int32_t point = 0, least = 0;
   if ( ( lead & 0xE0 ) == 0xC0 )
      length = 2, point = lead & 0x1F, least = 0x80;
   else if ( ( lead & 0xF0 ) == 0xE0 )
      length = 3, point = lead & 0x0F, least = 0x800;
   else if ( ( lead & 0xF8 ) == 0xF0 )
      length = 4, point = lead & 0x07, least = 0x10000;
   else
      return -1;
   if ( at + length > text.size() )
      return -1;
   for ( size_t i = 1; i < length; ++i )
   {
      if ( ( byte( at + i ) & 0xC0 ) != 0x80 )
         return -1;
      point = ( point << 6 ) | ( byte( at + i ) & 0x3F );
   }
   if ( point < least || point > 0x10FFFF || ( point >= 0xD800 && point <= 0xDFFF ) )
      return -1;
   bytes = length;
   return point;
}

// Characters beyond ASCII that a message must not show as they are: the C1 controls, and the marks that change the
// direction of the text around them or show nothing (so that the text would read otherwise than it is).
bool IsHiddenOrControl( int32_t point )
{
   return ( point >= 0x80 && point <= 0x9F ) || ( point >= 0x200B && point <= 0x200F ) ||
          ( point >= 0x2028 && point <= 0x202E ) || ( point >= 0x2060 && point <= 0x2069 ) || point == 0xFEFF;
}

} // namespace

std::string QuotedText( const std::string& text, size_t longest )
{
   std::string quoted = "\"";
   size_t characters = 0;
   for ( size_t at = 0, bytes = 0; at < text.size(); at += bytes )
   {
      if ( characters++ == longest )
      {
         quoted += "\xE2\x80\xA6"; // …
         break;
      }
      const int32_t point = DecodeUTF8( text, at, bytes );
      char escape[16];
      switch ( point )
      {
      case '"':
         quoted += "\\\"";
         continue;
      case '\\':
         quoted += "\\\\";
         continue;
      case '\n':
         quoted += "\\n";
         continue;
      case '\r':
         quoted += "\\r";
         continue;
      case '\t':
         quoted += "\\t";
         continue;
      default:
         break;
      }
      if ( point < 0x20 || point == 0x7F ) // a byte that begins no UTF-8 sequence too (-1)
      {
         std::snprintf( escape, sizeof escape, "\\x%02X", unsigned( static_cast<unsigned char>( text[at] ) ) );
         quoted += escape;
      }
      else if ( IsHiddenOrControl( point ) )
      {
         std::snprintf( escape, sizeof escape, "\\u{%04X}", unsigned( point ) );
         quoted += escape;
      }
      else
         quoted.append( text, at, bytes );
   }
   return quoted + "\"";
}

} // namespace qor
