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

namespace
{

const QString Mark = QStringLiteral( "[*]" );

} // namespace

QString PlainWindowTitle( const QString& text )
{
   return QString( text ).replace( Mark, Mark + Mark );
}

QString ShownWindowTitle( const QString& title )
{
   // As Qt reads a title: of each run of marks, an odd one out (the last) is the modified mark, and every pair
   // left stands for one "[*]".
   QString shown;
   for ( qsizetype at = 0; at < title.size(); )
   {
      if ( !QStringView( title ).mid( at ).startsWith( Mark ) )
      {
         shown += title[at++];
         continue;
      }
      qsizetype run = 0;
      while ( QStringView( title ).mid( at ).startsWith( Mark ) )
      {
         ++run;
         at += Mark.size();
      }
      shown += Mark.repeated( run / 2 );
   }
   return shown;
}

QString PlainMenuText( const QString& text )
{
   return QString( text ).replace( '&', QStringLiteral( "&&" ) ).replace( '\t', ' ' );
}

} // namespace platform
