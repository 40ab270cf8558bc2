/*
 * Turns a system error number into the cause text a writer's failure message shows after a colon.
 */
#include "formats/WriteFailure.h"

#include <cerrno>
#include <cstring>

namespace formats
{

std::string WriteFailureCause( int systemError )
{
   if ( systemError == 0 )
      return std::string();
   if ( systemError == ENOSPC || systemError == EDQUOT )
      return "the disk is full";
   std::string text = std::strerror( systemError );
   // The first letter is made small to follow that colon, e.g. "Permission denied" becomes
   // "permission denied"; a text opening with two capitals, like an acronym, stays as it is.
   if ( !text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !( text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z' ) )
      text[0] = char( text[0] - 'A' + 'a' );
   return text;
}

} // namespace formats
