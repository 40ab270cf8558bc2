#ifndef LF_FORMATS_WRITE_FAILURE_H
#define LF_FORMATS_WRITE_FAILURE_H

// The cause of a write that the system refused, as the writers' messages give it.

#include <string>

namespace formats
{

// "the disk is full" for a full device or a used-up quota, the system's own text (its first letter small) for any
// other error, and nothing for 0.
std::string WriteFailureCause( int systemError );

} // namespace formats

#endif
