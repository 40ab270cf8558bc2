#ifndef QOR_QUOTED_TEXT_H
#define QOR_QUOTED_TEXT_H

// Text that someone else chose (a link's target, a name a file gives), as a message shows it: between double quotes,
// so that it never reads as the program's own words.

#include <cstddef>
#include <string>

namespace qor
{

// The text between double quotes, escaped so that nothing of it can close the quotes, begin a line or turn the
// direction of what follows: a quote and a backslash as \" and \\, line ends and tabs as \n, \r and \t, other control
// characters as \xNN (\u{NNNN} for those beyond ASCII, and for the marks that set the direction of text or hide it),
// and bytes that are no UTF-8 as \xNN. Past `longest` characters the text is cut, and an ellipsis ends it.
std::string QuotedText( const std::string& text, size_t longest = 200 );

} // namespace qor

#endif
