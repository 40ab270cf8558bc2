#ifndef LF_PLATFORM_PLAIN_TEXT_H
#define LF_PLATFORM_PLAIN_TEXT_H

// Text shown as it is written, never read as HTML.
//
// Qt's labels, message boxes and tooltips take their text as rich text when it merely looks like HTML: a text a file
// wrote (a profile's description, a FITS keyword, a file name) could then load images from any path the text names
// (a named pipe hangs the program, /dev/zero exhausts its memory) or put words and lines of its own choosing among
// the program's. Every label of the program is a PlainLabel, and every tooltip that holds such a text is made by
// PlainToolTip.

#include <QLabel>
#include <QString>

namespace platform
{

// A label whose text is always plain (Qt::PlainText), whatever it holds.
class PlainLabel : public QLabel
{
public:
   explicit PlainLabel( QWidget* parent = nullptr );
   explicit PlainLabel( const QString& text, QWidget* parent = nullptr );
};

// A tooltip that shows `text` as it is written. A tooltip has no text format of its own and guesses: a text that
// looks like rich text goes in as rich text that holds it escaped, on the lines it has; any other as it is.
QString PlainToolTip( const QString& text );

// A window's caption that shows `text` as written. Qt takes "[*]" in a window title for the place of the window's
// modified mark, shown as nothing, and "[*][*]" for "[*]": a file named "a [*] b.fits" would be captioned "a  b.fits".
QString PlainWindowTitle( const QString& text );
// What a window shows of a title set as it is (the program marks no window modified): the inverse of the above.
QString ShownWindowTitle( const QString& title );

// The text of a menu entry that shows `text` as written: an '&' marks no key, and a tab, which would move the rest of
// the text into the shortcut column, is shown as a blank.
QString PlainMenuText( const QString& text );

} // namespace platform

#endif
