#include "platform/PlainText.h"

#include <QTextDocument>

namespace platform
{

PlainLabel::PlainLabel( QWidget* parent ) : QLabel( parent )
{
   setTextFormat( Qt::PlainText );
}

PlainLabel::PlainLabel( const QString& text, QWidget* parent ) : QLabel( parent )
{
   // The format before the text: a text set first would already have been read as rich.
   setTextFormat( Qt::PlainText );
   setText( text );
}

QString PlainToolTip( const QString& text )
{
   // A text Qt would not take for rich text it shows as it is (an empty one is no tooltip at all).
   if ( !Qt::mightBeRichText( text ) )
      return text;
   // An element first makes Qt take the tip as rich text; white-space:pre keeps its blanks and line ends, and
   // escaping keeps every character of it a character.
   return "<p style=\"white-space:pre\">" + text.toHtmlEscaped() + "</p>";
}

} // namespace platform
