// Text that someone else wrote (a profile's description, a keyword, a file name) as labels, message boxes and tooltips
// show it: as it is written. Read as HTML, it would load the images it names from any path (a named pipe hangs the
// program) and lay itself out in lines and type of its own choosing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTextDocument>
#include <QToolTip>

#include <fstream>
#include <string>

#include "TestDirs.h"
#include "TestSupport.h"
#include "platform/PlainText.h"
#include "platform/Prompter.h"

namespace
{

// What a tooltip shows: Qt reads it as rich text when it looks like some.
QString ShownToolTip( const QString& tip )
{
   if ( !Qt::mightBeRichText( tip ) )
      return tip;
   QTextDocument document;
   document.setHtml( tip );
   return document.toPlainText();
}

TEST( PlainTextTest, LabelsBoxesAndTooltipsShowATextAsWrittenAndReadNoFileItNames )
{
   test::TempDir dir;
   const std::string probe = dir.File( "probe.png" );
   std::ofstream( probe ) << "no image";
   const test::FileOpenWatch watch( probe );
   const QString texts[] = {
       "<img src=" + QString::fromStdString( probe ) + ">",
       "<b>x</b><br><br>Saved safely.",
       "<p>A &amp; B &lt; C</p>",
       "  two  blanks\nand a line",
       "a & b",
   };
   for ( const QString& text : texts )
   {
      SCOPED_TRACE( text.toStdString() );
      platform::PlainLabel label( text );
      label.show();
      EXPECT_EQ( label.textFormat(), Qt::PlainText );
      EXPECT_EQ( label.text(), text );
      // Laid out, as a label is before it is drawn: a text taken as rich would load its images now.
      EXPECT_GT( label.sizeHint().width(), 0 );

      const QString tip = platform::PlainToolTip( text );
      EXPECT_EQ( ShownToolTip( tip ), text );
      QToolTip::showText( label.mapToGlobal( QPoint( 1, 1 ) ), tip, &label );
      QToolTip::hideText();

      const test::RealBox box =
          test::AskRealBox( platform::Icon::Information, "Caption", "The profile \"" + text + "\" is discarded" );
      EXPECT_TRUE( box.shown );
      EXPECT_EQ( box.format, Qt::PlainText );
      EXPECT_EQ( box.text, "The profile \"" + text + "\" is discarded" );
   }
   EXPECT_EQ( platform::PlainToolTip( QString() ), QString() );
   EXPECT_FALSE( watch.Opened() );
}

} // namespace
