// Text chosen by someone else, shown in a message: quoted, and escaped so that nothing of it reads outside the quotes.

#include <gtest/gtest.h>

#include "QuotedText.h"

#include <string>

TEST( QuotedTextTest, NothingOfTheTextReadsOutsideItsQuotes )
{
   const struct
   {
      const char* what;
      std::string text, quoted;
   } cases[] = {
       { "plain", "/data/m31.fits", "\"/data/m31.fits\"" },
       { "empty", "", "\"\"" },
       { "a quote cannot close them", "a\" and then \"b", R"("a\" and then \"b")" },
       { "a backslash cannot escape the closing quote", "a\\", R"("a\\")" },
       { "line ends and tabs", "a\nb\r\tc", R"("a\nb\r\tc")" },
       { "other controls", std::string( "a\0b\x1B[2J\x7F", 8 ), R"("a\x00b\x1B[2J\x7F")" },
       { "letters beyond ASCII stay", "M\xC3\xA9lanie \xE2\x98\x85", "\"M\xC3\xA9lanie \xE2\x98\x85\"" },
       { "bytes that are no UTF-8", "a\xFF\xC3(\xE2\x82", R"("a\xFF\xC3(\xE2\x82")" },
       { "an overlong form and a surrogate", "\xC0\xAF\xED\xA0\x80", R"("\xC0\xAF\xED\xA0\x80")" },
       { "a C1 control", "a\xC2\x85z", R"("a\u{0085}z")" },
       { "marks that turn or hide text", "x\xE2\x80\xAEgpj.exe\xE2\x80\xA8\xEF\xBB\xBF",
         R"("x\u{202E}gpj.exe\u{2028}\u{FEFF}")" },
   };
   for ( const auto& c : cases )
      EXPECT_EQ( qor::QuotedText( c.text ), c.quoted ) << c.what;
}

// A long text is cut after so many characters (a letter beyond ASCII is one), and an ellipsis says so.
TEST( QuotedTextTest, ALongTextIsCutWithAnEllipsis )
{
   // Appended rather than added up: GCC 12 warns falsely of overlapping copies in "literal" + std::string.
   const auto quoted = []( const std::string& inside, bool cut )
   {
      std::string text = "\"";
      text += inside;
      if ( cut )
         text += "\xE2\x80\xA6";
      text += "\"";
      return text;
   };
   EXPECT_EQ( qor::QuotedText( std::string( 200, 'a' ) ), quoted( std::string( 200, 'a' ), false ) );
   EXPECT_EQ( qor::QuotedText( std::string( 201, 'a' ) ), quoted( std::string( 200, 'a' ), true ) );
   std::string accents;
   for ( int i = 0; i < 6; ++i )
      accents += "\xC3\xA9";
   EXPECT_EQ( qor::QuotedText( accents, 5 ), quoted( accents.substr( 0, 10 ), true ) );
   EXPECT_EQ( qor::QuotedText( "\n\n\n", 2 ), quoted( "\\n\\n", true ) );
}
