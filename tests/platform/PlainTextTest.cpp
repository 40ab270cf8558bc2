// Text that someone else wrote (a profile's description, a keyword, a file name) as labels, message boxes and tooltips
// show it: as it is written. Read as HTML, it would load the images it names from any path (a named pipe hangs the
// program) and lay itself out in lines and type of its own choosing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QToolTip>
#include <QWindow>

#include <fstream>
#include <string>

#include "TestDirs.h"
#include "TestSupport.h"
#include "platform/PlainText.h"
#include "platform/Prompter.h"

namespace
{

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
      EXPECT_EQ( test::ShownToolTip( tip ), text );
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

// A caption holds a name as written, whatever "[*]" marks it holds; and what a window shows of a title is read as Qt
// reads it (checked against the title Qt gives the system's window).
TEST( PlainTextTest, ACaptionShowsANameAsWrittenWithItsMarks )
{
   const QString names[] = { "a [*] b.fits", "[*]", "[*][*][*]x", "x[*]", "[*[*]]", "a [* ] b", "plain.fits" };
   for ( const QString& name : names )
   {
      SCOPED_TRACE( name.toStdString() );
      QWidget window;
      window.setWindowTitle( platform::PlainWindowTitle( name ) );
      window.winId();
      ASSERT_NE( window.windowHandle(), nullptr );
      EXPECT_EQ( window.windowHandle()->title(), name );
      EXPECT_EQ( platform::ShownWindowTitle( window.windowTitle() ), name );

      // A title set as it is loses its marks as Qt reads them.
      window.setWindowTitle( name );
      EXPECT_EQ( platform::ShownWindowTitle( name ), window.windowHandle()->title() );
   }
   EXPECT_EQ( platform::PlainMenuText( "R&D\tnight [*].fits" ), "R&&D night [*].fits" );
   EXPECT_EQ( test::AskRealBox( platform::Icon::Warning, "a [*] b.fits", "text" ).caption, "a [*] b.fits" );
}

} // namespace
