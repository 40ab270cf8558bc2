// Reading and writing numbers and identifiers in controls, slider mapping, reports and small services.

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>

#include "TestDirs.h"
#include "TestSupport.h"
#include "classlib/Exception.h"
#include "support/ApplicationNames.h"
#include "support/Utils.h"

namespace
{

// --- ParseNumber ------------------------------------------------------------------------------------------------

struct AcceptedNumber
{
   // Literal handed to ParseNumber unchanged, blanks included.
   const char* text;
   // Range ends passed to ParseNumber. The expected value equals one of them when the literal lies
   // just past it.
   double minimum;
   double maximum;
   // False asks for an integer, so a decimal point or an exponent is refused (see the rejected
   // cases).
   bool real;
   // Compared only after conversion to double, so long double bits beyond double precision are not
   // checked.
   long double expected;
};

// Each literal shows a form ParseNumber accepts: blanks around the number, a dot with no digits on
// one side, "d", "D", "f" and "F" as exponent separators besides "e" and "E", and a leading plus.
// A value at most 1e-7 past either end of the range comes back as that end. The out-of-range test
// shows 2e-7 past an end being refused.
TEST( ParseNumberTest, AcceptsLiteralsAndSnapsToRangeEndsWithinTolerance )
{
   // Traced: "1.5d2" is 1.5 × 10² = 150 and "1.5F+1" is 1.5 × 10 = 15. The last case lies 1e-7
   // below a minimum of 2e-7 and snaps up to it.
   const AcceptedNumber cases[] = {
      { "  2.5e-3 \t", 0, 1, true, 0.0025L },
      { "-.5", -1, 1, true, -0.5L },
      { "5.", 0, 10, true, 5 },
      { "1.5d2", 0, 1000, true, 150 },
      { "1.5F+1", 0, 100, true, 15 },
      { "2E-1", 0, 1, true, 0.2L },
      { "+7", 0, 10, false, 7 },
      { "-255", -255, 255, false, -255 },
      { "1.00000005", 0, 1, true, 1 },   // 5e-8 above the top: the top
      { "-0.00000009", 0, 1, true, 0 },  // 9e-8 below the bottom: the bottom
      { "0.0000001", 0.0000002, 1, true, 0.0000002L },
   };
   for ( const AcceptedNumber& c : cases )
   {
      // Labels any failure with the literal, so a failing case can be told apart inside the loop.
      SCOPED_TRACE( c.text );
      long double v = ParseNumber( c.text, c.minimum, c.maximum, c.real );
      // The double casts make 0.0025L and the parser's long double compare equal when they agree
      // to double precision.
      EXPECT_EQ( static_cast<double>( v ), static_cast<double>( c.expected ) );
   }
}

// A literal and the exact ConvertError text ParseNumber must throw for it.
struct RejectedNumber
{
   const char* text;
   bool real;
   const char* message;
};

// The messages separate missing digits from misplaced or repeated parts. A lone sign or dot, blank
// text and an exponent with no digits after it all give "Digit(s) expected.". A sign is accepted
// only first or right after the separator ("1e+" lacks digits, while "1e2-" is a misplaced sign).
// A dot after the exponent counts as misplaced.
TEST( ParseNumberTest, RejectsMalformedLiteralsWithTheirMessage )
{
   const RejectedNumber cases[] = {
      { "", true, "Digit(s) expected." },
      { "   ", true, "Digit(s) expected." },
      { "-", true, "Digit(s) expected." },
      { ".", true, "Digit(s) expected." },
      { "1e", true, "Digit(s) expected." },
      { "1e+", true, "Digit(s) expected." },
      { "e5", true, "Misplaced exponent separator." },
      { "-e5", true, "Misplaced exponent separator." },
      { "1e5e2", true, "Too many exponent separators." },
      { "1e2.5", true, "Misplaced decimal point." },
      { "1.2.3", true, "Too many decimal points." },
      { "1-2", true, "Misplaced sign." },
      { "+-1", true, "Misplaced sign." },
      { "1e2-", true, "Misplaced sign." },
      { "1 2", true, "Misplaced whitespace." },
      { "1\t2", true, "Misplaced whitespace." },
      { "1x", true, "Invalid character(s) in numeric literal." },
      { "0x10", true, "Invalid character(s) in numeric literal." },
      { "1,5", true, "Invalid character(s) in numeric literal." },
      { "1.5", false, "Decimal point not allowed for integer value." },
      { "1e5", false, "Exponent not allowed for integer value." },
   };
   // Each literal runs even after an earlier one fails, because ADD_FAILURE does not end the test.
   for ( const RejectedNumber& c : cases )
   {
      SCOPED_TRACE( c.text );
      try
      {
         // A range of ±1e9 holds every digit string here, so only syntax errors can surface.
         ParseNumber( c.text, -1e9, 1e9, c.real );
         // Reached only if nothing was thrown. An exception of another type escapes and fails the
         // test.
         ADD_FAILURE() << "accepted";
      }
      catch ( const ConvertError& x )
      {
         // The message is compared in full, so any rewording of a parser message must be matched
         // here.
         EXPECT_STREQ( x.what(), c.message );
      }
   }
}

// A value past the range throws RangeError. Its text is the value in shortest form, then a second
// line with both ends. The form of each number is traced here: -0.0000002 prints as -2e-07, 1e999
// overflows to inf and is reported as a range error, not a syntax error, and 0.5 and 1.25 print
// without trailing zeros.
TEST( ParseNumberTest, OutOfRangeNamesTheValueAndTheRange )
{
   struct Case
   {
      const char* text;
      double minimum;
      double maximum;
      bool real;
      const char* message;
   };
   const Case cases[] = {
      { "1.001", 0, 1, true, "Numerical value out of range: 1.001\nValid range is: 0 to 1" },
      { "-0.0000002", 0, 1, true, "Numerical value out of range: -2e-07\nValid range is: 0 to 1" },
      { "300", 0, 255, false, "Numerical value out of range: 300\nValid range is: 0 to 255" },
      { "1e999", 0, 1, true, "Numerical value out of range: inf\nValid range is: 0 to 1" },
      { "2.5", 0.5, 1.25, true, "Numerical value out of range: 2.5\nValid range is: 0.5 to 1.25" },
   };
   for ( const Case& c : cases )
   {
      SCOPED_TRACE( c.text );
      try
      {
         ParseNumber( c.text, c.minimum, c.maximum, c.real );
         ADD_FAILURE() << "accepted";
      }
      catch ( const RangeError& x )
      {
         // Catching only RangeError means a ConvertError for these literals would escape and fail
         // the test.
         EXPECT_STREQ( x.what(), c.message );
      }
   }
}

// --- ParseIdentifier ------------------------------------------------------------------------------------------

TEST( ParseIdentifierTest, AcceptsIdentifiersAndMacroExpressions )
{
   // Starts non-empty so each later call's overwrite can be seen.
   std::string result = "old";
   // Blanks around the identifier are trimmed from the stored result.
   ParseIdentifier( result, "  M31_crop ", false, false );
   EXPECT_EQ( result, "M31_crop" );
   // With macros allowed, an &name; expression may begin the identifier and be followed by more
   // characters.
   ParseIdentifier( result, "&prefix;_1", true, false );
   EXPECT_EQ( result, "&prefix;_1" );
   ParseIdentifier( result, "_2", false, false );
   EXPECT_EQ( result, "_2" );
   // A digit after a macro expression is accepted. Only the identifier's first character and the
   // macro's own name must be alphabetic or an underscore ("&1;" is refused below).
   ParseIdentifier( result, "&a;7", true, false );
   EXPECT_EQ( result, "&a;7" );
   // Blank text with allowEmpty true stores an empty string.
   ParseIdentifier( result, "  ", false, true );
   EXPECT_EQ( result, "" );
}

// Every refusal throws ConvertError and leaves the result as it was, so ParseIdentifier writes its
// output only after the whole text has passed. "&;" is refused even with allowEmpty true. "a;" has
// a terminator with no opening &, and "&a&b;;" opens a second macro before closing the first.
TEST( ParseIdentifierTest, RejectsWithTheirMessageAndLeavesTheResult )
{
   struct Case
   {
      const char* text;
      bool allowMacros;
      bool allowEmpty;
      const char* message;
   };
   const Case cases[] = {
      { "1st", true, false, "Identifiers must begin with an alphabetic or underscore character." },
      { "&1;", true, false, "Identifiers must begin with an alphabetic or underscore character." },
      { "a b", true, false, "Whitespace not allowed in identifiers." },
      { "a.b", true, false, "Decimal point not allowed here." },
      { "a::b", true, false, "Scope resolution operator not allowed here." },
      { "a-b", true, false, "Invalid character(s) in identifier." },
      { "&;", true, false, "Macro expression is empty." },
      { "&a", true, false, "Unterminated macro expression." },
      { "&a&b;;", true, false, "Nested macro expressions not allowed." },
      { "a;", true, false, "Misplaced macro expression terminating character." },
      { "&a;", false, false, "Macro expressions not allowed here." },
      { "", true, false, "Identifier cannot be empty in this context." },
      { "&;", true, true, "Macro expression is empty." },
   };
   for ( const Case& c : cases )
   {
      SCOPED_TRACE( c.text );
      // Sentinel that must survive the failed call.
      std::string result = "kept";
      try
      {
         ParseIdentifier( result, c.text, c.allowMacros, c.allowEmpty );
         ADD_FAILURE() << "accepted";
      }
      catch ( const ConvertError& x )
      {
         EXPECT_STREQ( x.what(), c.message );
      }
      // Checked whether or not an exception came, so a partial write would show up.
      EXPECT_EQ( result, "kept" );
   }
}

// The validator runs only when the parsed text differs from the fifth argument and holds no macro
// expression. A false return throws ConvertError carrying the message the validator set, and the
// result is left alone.
TEST( ParseIdentifierTest, ValidatorRunsOnlyForAChangedPlainIdentifier )
{
   int calls = 0;
   // Refuses everything and counts its calls, so any call it receives is visible.
   IdentifierValidator taken = [&calls]( const std::string& id, std::string& message ) {
      ++calls;
      message = "Identifier already in use: " + id;
      return false;
   };
   std::string result = "abc";
   // Equals the fifth argument "abc", so the validator is skipped and the result stays "abc".
   ParseIdentifier( result, "abc", true, false, "abc", taken );  // unchanged
   // Differs from "abc" but holds a macro expression, so it is stored without validation.
   ParseIdentifier( result, "&p;x", true, false, "abc", taken ); // holds a macro expression
   EXPECT_EQ( calls, 0 );
   EXPECT_EQ( result, "&p;x" );
   try
   {
      // The fifth argument is still "abc", although the result now holds "&p;x". The comparison is
      // against that argument, not against the result.
      ParseIdentifier( result, "Image2", true, false, "abc", taken );
      ADD_FAILURE() << "accepted";
   }
   catch ( const ConvertError& x )
   {
      EXPECT_STREQ( x.what(), "Identifier already in use: Image2" );
   }
   EXPECT_EQ( calls, 1 );
   // The refused "Image2" is not stored.
   EXPECT_EQ( result, "&p;x" );
}

// --- Reading from edits --------------------------------------------------------------------------------------

// A form with two edits, in the way a processing window reads its controls.
class EditReadingTest : public test::ScriptedUiTest
{
protected:
   // The window must be active before focus can land in it, hence the wait. Focus then starts on
   // otherEdit, so a test can see whether a failed read moves it to sigmaEdit.
   void SetUp() override
   {
      test::ScriptedUiTest::SetUp();
      auto* layout = new QVBoxLayout( &form );
      sigmaEdit = new QLineEdit( &form );
      sigmaEdit->setObjectName( "Sigma_Edit" );
      otherEdit = new QLineEdit( &form );
      layout->addWidget( sigmaEdit );
      layout->addWidget( otherEdit );
      form.show();
      form.activateWindow();
      ASSERT_TRUE( QTest::qWaitForWindowActive( &form ) );
      otherEdit->setFocus();
      ASSERT_TRUE( otherEdit->hasFocus() );
   }

   // The control event handler's pattern: read, keep the old value on failure, write back.
   void SigmaEditExit()
   {
      // On failure ReadNumberFromEdit has already shown its message box and then throws
      // CatchedException. The empty catch only stops the throw, and sigma keeps its last valid
      // value.
      try
      {
         // Accepts 0.1 to 10 as a real number.
         sigma = static_cast<double>( ReadNumberFromEdit( sigmaEdit, 0.1, 10, true ) );
      }
      catch ( const qor::CatchedException& )
      {
      }
      // Runs on success and failure alike, so bad text is replaced by the last valid value with
      // two decimals.
      WriteRealToEdit( sigmaEdit, sigma, 2 );
   }

   // Owns the layout and both edits as Qt children, so they are deleted together with it.
   QWidget form;
   QLineEdit* sigmaEdit = nullptr;
   QLineEdit* otherEdit = nullptr;
   // Written with two decimals, this shows as "1.50".
   double sigma = 1.5;
};

// A failed read shows exactly one Ok warning box captioned with the application title. It leaves
// the bad text in place for correction, moves focus to the edit and throws CatchedException.
TEST_F( EditReadingTest, BadNumberShowsOneWarningRefocusesAndThrowsCatched )
{
   sigmaEdit->setText( "2.5-" );
   platform::ScriptedPrompter::Expectation box;
   box.text = "Misplaced sign.";
   box.caption = ApplicationTitle();
   box.icon = platform::Icon::Warning;
   prompter.Expect( box );
   EXPECT_THROW( ReadNumberFromEdit( sigmaEdit, 0, 10, true ), qor::CatchedException );
   // The edit is not cleared on failure.
   EXPECT_EQ( sigmaEdit->text(), "2.5-" );
   EXPECT_TRUE( sigmaEdit->hasFocus() );
   ASSERT_EQ( prompter.Records().size(), 1u );
   EXPECT_EQ( prompter.Records()[0].text, "Misplaced sign." );
   EXPECT_EQ( prompter.Records()[0].buttons, platform::Buttons::Ok );
}

TEST_F( EditReadingTest, EditKeepsItsLastValidValueAfterABadEntry )
{
   // The padded entry is accepted, and the write-back normalises it to two decimals, "4.25".
   sigmaEdit->setText( " 4.25 " );
   SigmaEditExit();
   EXPECT_EQ( sigma, 4.25 );
   EXPECT_EQ( sigmaEdit->text(), "4.25" );

   // 12 is above the maximum of 10, so a range box appears and sigma keeps 4.25, which is written
   // back.
   prompter.Expect( "Numerical value out of range: 12\nValid range is: 0.1 to 10" );
   sigmaEdit->setText( "12" );
   SigmaEditExit();
   EXPECT_EQ( sigma, 4.25 );
   EXPECT_EQ( sigmaEdit->text(), "4.25" );
}

// Calls a handler when its widget loses the focus, as the windows validate their edits.
class FocusOutFilter : public QObject
{
public:
   // Stores the callback run on every focus-out of each object the filter is installed on.
   explicit FocusOutFilter( std::function<void()> handler ) : handler( std::move( handler ) ) {}

protected:
   // Runs the handler first, then passes the event on to the base class, so the focus-out itself
   // is not swallowed.
   bool eventFilter( QObject* watched, QEvent* event ) override
   {
      if ( event->type() == QEvent::FocusOut )
         handler();
      return QObject::eventFilter( watched, event );
   }

private:
   std::function<void()> handler;
};

// The handler runs inside the focus-out. ReadNumberFromEdit takes the focus back to sigmaEdit, so
// moving to otherEdit ends on sigmaEdit. Only one box is recorded, so the refocus does not start a
// second report.
TEST_F( EditReadingTest, LeavingABadEditReportsOnceAndTakesTheFocusBack )
{
   FocusOutFilter filter( [this] { SigmaEditExit(); } );
   sigmaEdit->installEventFilter( &filter );
   sigmaEdit->setFocus();
   ASSERT_TRUE( sigmaEdit->hasFocus() );
   sigmaEdit->setText( "1..5" );

   prompter.Expect( "Too many decimal points." );
   otherEdit->setFocus();
   EXPECT_TRUE( sigmaEdit->hasFocus() );
   // The bad entry is replaced by the previous 1.5 with two decimals.
   EXPECT_EQ( sigmaEdit->text(), "1.50" );
   EXPECT_EQ( sigma, 1.5 );
   EXPECT_EQ( prompter.Records().size(), 1u );

   // A good value passes without a box and lets the focus go.
   sigmaEdit->setText( "2" );
   // A valid entry shows no box and does not take the focus back.
   otherEdit->setFocus();
   EXPECT_TRUE( otherEdit->hasFocus() );
   EXPECT_EQ( sigma, 2 );
   EXPECT_EQ( prompter.Records().size(), 1u );
   // Detaches the stack object so no later focus change calls the handler.
   sigmaEdit->removeEventFilter( &filter );
}

// A numeric edit that is entered holds its whole text selected, so that what is typed replaces the value: entered by
// Tab, by a click, when the program gives it the focus, and when it takes the focus back after a bad entry.
TEST_F( EditReadingTest, ANumericEditEnteredSelectsItsWholeText )
{
   struct Case
   {
      const char* name;
      std::function<void()> enter;
   };
   // Backtab from otherEdit lands on sigmaEdit because sigmaEdit was created first and comes
   // before it in the tab order.
   const Case cases[] = {
       { "Backtab", [this] { QTest::keyClick( otherEdit, Qt::Key_Backtab ); } },
       { "a click", [this] { QTest::mouseClick( sigmaEdit, Qt::LeftButton, {}, QPoint( 3, sigmaEdit->height() / 2 ) ); } },
       { "the program", [this] { sigmaEdit->setFocus( Qt::OtherFocusReason ); } },
       { "after a bad entry",
         [this]
         {
            // Focus is placed first, so the failed read below is entered from inside the edit.
            sigmaEdit->setFocus( Qt::OtherFocusReason );
            sigmaEdit->setText( "1..5" );
            prompter.Expect( "Too many decimal points." );
            SigmaEditExit();
         } },
   };
   // Each case starts with "1.50" in sigmaEdit and focus on otherEdit, so the entry itself is what
   // is tested.
   for ( const Case& c : cases )
   {
      SCOPED_TRACE( c.name );
      sigma = 1.5;
      WriteRealToEdit( sigmaEdit, sigma, 2 );
      otherEdit->setFocus( Qt::OtherFocusReason );
      c.enter();
      ASSERT_TRUE( sigmaEdit->hasFocus() );
      EXPECT_EQ( sigmaEdit->text(), "1.50" );
      // A single "3" replacing "1.50" shows that the whole text was selected on entry.
      QTest::keyClicks( sigmaEdit, "3" );
      EXPECT_EQ( sigmaEdit->text(), "3" );
   }

   // A window that opens with the focus on a numeric edit.
   QWidget opening;
   // The only control in the window, so it gets the focus when the window opens. Its value is
   // written before the window is shown.
   auto* edit = new QLineEdit( &opening );
   WriteIntegerToEdit( edit, 80 );
   opening.show();
   opening.activateWindow();
   ASSERT_TRUE( QTest::qWaitForWindowActive( &opening ) );
   ASSERT_TRUE( edit->hasFocus() );
   // "92" replacing "80" shows the selection also holds for a window opening on the edit.
   QTest::keyClicks( edit, "92" );
   EXPECT_EQ( edit->text(), "92" );
}

// The current id doubles as the value to compare against. "Image2" differs from it, so the
// validator runs, its message is shown and the id is left unchanged. A null validator skips the
// check, and the padded " Image3 " is trimmed.
TEST_F( EditReadingTest, IdentifierReadingReportsTheValidatorsMessage )
{
   std::string id = "Image1";
   otherEdit->setText( "Image2" );
   IdentifierValidator unique = []( const std::string& text, std::string& message ) {
      message = "Duplicate identifier: " + text;
      return false;
   };
   prompter.Expect( "Duplicate identifier: Image2" );
   EXPECT_THROW( ReadIdentifierFromEdit( id, otherEdit, false, false, id, unique ), qor::CatchedException );
   EXPECT_EQ( id, "Image1" );

   otherEdit->setText( " Image3 " );
   ReadIdentifierFromEdit( id, otherEdit, false, false, id, nullptr );
   EXPECT_EQ( id, "Image3" );
}

// An exception that is not a toolkit error is shown as "Unexpected Exception", naming the
// reporting source file and the errno text. The validator sets errno to ENOENT before throwing, so
// that text reads "No such file or directory". The line is matched by pattern because its number
// belongs to the library. The caller still gets CatchedException, and focus goes to the edit.
TEST_F( EditReadingTest, ForeignFailureIsReportedAsUnexpected )
{
   std::string id;
   sigmaEdit->setText( "abc" );
   IdentifierValidator broken = []( const std::string&, std::string& ) -> bool {
      errno = ENOENT;
      throw std::runtime_error( "not a toolkit error" );
   };
   platform::ScriptedPrompter::Expectation box;
   box.pattern = QRegularExpression( "^Exception location:\n   File: support/Utils.cpp\n   Line: \\d+\n\n"
                                     "System error information:\n   No such file or directory$" );
   box.caption = "Unexpected Exception";
   box.icon = platform::Icon::Warning;
   prompter.Expect( box );
   EXPECT_THROW( ReadIdentifierFromEdit( id, sigmaEdit, false, false, "", broken ), qor::CatchedException );
   EXPECT_TRUE( sigmaEdit->hasFocus() );
}

// --- Formatting --------------------------------------------------------------------------------------------------

TEST( FormatTest, SignsDecimalsAndValuesOfAnySize )
{
   // Zero gets no sign even when a sign is asked for.
   EXPECT_EQ( FormatReal( 0, 2, true ), "0.00" );
   // The third argument asks for a plus sign on positive values.
   EXPECT_EQ( FormatReal( 1.5, 3, true ), "+1.500" );
   // -1.25 is exact in binary, and the tie rounds to the even digit: -1.2. The same happens to 2.5
   // with no decimals below, giving 2.
   EXPECT_EQ( FormatReal( -1.25, 1, true ), "-1.2" );
   EXPECT_EQ( FormatReal( 2.5, 0, false ), "2" );
   // INT_MIN is written in full, with no overflow on negation.
   EXPECT_EQ( FormatInteger( INT_MIN ), "-2147483648" );

   // Far beyond the 32 characters an old fixed buffer had room for.
   std::string huge = FormatReal( -1e300, 6, true );
   // Fixed-point output with no size cap: 1 sign + 301 integer digits + "." + 6 decimals = 309
   // characters. The leading digits are those of the double nearest 1e300.
   EXPECT_EQ( huge.size(), 1u + 301u + 7u );
   EXPECT_EQ( huge.substr( 0, 20 ), "-1000000000000000052" );
   EXPECT_EQ( huge.substr( huge.size() - 7 ), ".000000" );
   // DBL_MAX has 309 integer digits, plus "." and 2 decimals, giving 312.
   EXPECT_EQ( FormatReal( std::numeric_limits<double>::max(), 2, false ).size(), 309u + 3u );
}

TEST( FormatTest, WritersFillEditsAndPanels )
{
   QLineEdit edit;
   QLabel panel;
   // 0.125 is an exact tie and rounds to even, giving "+0.12" with the requested sign.
   WriteRealToEdit( &edit, 0.125, 2, true );
   EXPECT_EQ( edit.text(), "+0.12" );
   WriteIntegerToEdit( &edit, -42 );
   EXPECT_EQ( edit.text(), "-42" );
   // Panels are QLabels, and values are rounded the same way: 3.14159 to 3 decimals gives "3.142".
   WriteRealToPanel( &panel, 3.14159, 3 );
   EXPECT_EQ( panel.text(), "3.142" );
   WriteIntegerToPanel( &panel, 7 );
   EXPECT_EQ( panel.text(), "7" );
   // What is written reads back.
   EXPECT_EQ( static_cast<double>( ReadNumberFromEdit( &edit, -100, 100, false ) ), -42 );
}

// --- Sliders -------------------------------------------------------------------------------------------------------

TEST( TrackBarTest, SetRoundsTiesToEvenAndClampsToTheSlider )
{
   // Values map linearly from the range 0 to 1 onto positions 0 to 100, then round half to even
   // and clamp to the slider. Traced: 0.125 × 100 = 12.5 gives 12, 0.375 gives 37.5 and then 38.
   // Out-of-range values and ±1e300 stop at an end, and NaN goes to the minimum.
   struct Case
   {
      double value;
      int position;
   };
   const Case cases[] = {
      { 0.125, 12 },  // 12.5: ties to even
      { 0.375, 38 },  // 37.5
      { 0.5, 50 },
      { 1.5, 100 },
      { -0.2, 0 },
      { 1e300, 100 }, // no integer overflow on the way
      { -1e300, 0 },
      { std::nan( "" ), 0 },
   };
   QSlider slider;
   slider.setRange( 0, 100 );
   for ( const Case& c : cases )
   {
      SCOPED_TRACE( c.value );
      // Moved away first, so each case must move the slider itself.
      slider.setValue( 77 );
      SetTrackBarValue( &slider, c.value, 0, 1 );
      EXPECT_EQ( slider.value(), c.position );
   }
}

TEST( TrackBarTest, GetMapsPositionsIntoTheRangeAndRoundTrips )
{
   // Positions from -50 to 50 map onto 10 to 20. Position 0 is the middle, giving 15, and -50
   // gives 10.
   QSlider slider;
   slider.setRange( -50, 50 );
   slider.setValue( 0 );
   EXPECT_DOUBLE_EQ( static_cast<double>( GetTrackBarValue( &slider, 10, 20 ) ), 15 );
   slider.setValue( -50 );
   EXPECT_DOUBLE_EQ( static_cast<double>( GetTrackBarValue( &slider, 10, 20 ) ), 10 );
   // Every position survives a trip through GetTrackBarValue and back, so Set rounds to the same
   // position Get started from.
   for ( int p = -50; p <= 50; ++p )
   {
      slider.setValue( p );
      double v = static_cast<double>( GetTrackBarValue( &slider, 0.001, 3.7 ) );
      // Reset so that a Set that does nothing cannot pass by leaving p in place.
      slider.setValue( 0 );
      SetTrackBarValue( &slider, v, 0.001, 3.7 );
      EXPECT_EQ( slider.value(), p );
   }

   // Empty ranges do not divide by zero.
   slider.setRange( 5, 5 );
   EXPECT_EQ( static_cast<double>( GetTrackBarValue( &slider, 2, 3 ) ), 2 );
   slider.setRange( 0, 10 );
   // An empty value range puts the slider at its minimum whatever the value.
   for ( double value : { 1.0, 2.0, 0.0 } )
   {
      SCOPED_TRACE( value );
      slider.setValue( 7 );
      SetTrackBarValue( &slider, value, 1, 1 );
      EXPECT_EQ( slider.value(), 0 );
   }
}

// The span INT32_MAX - INT32_MIN = 2³² - 1 does not fit an int. Position 0 maps to 2147483648 /
// 4294967295 ≈ 0.5000000001, and 0.75 maps to about INT32_MIN + 0.75 × (2³² - 1) ≈ 1073741823.
TEST( TrackBarTest, ASliderOverTheWholeIntRangeMapsWithoutOverflow )
{
   QSlider slider;
   slider.setRange( INT32_MIN, INT32_MAX );
   slider.setValue( INT32_MAX );
   EXPECT_DOUBLE_EQ( static_cast<double>( GetTrackBarValue( &slider, 0, 1 ) ), 1 );
   slider.setValue( 0 );
   EXPECT_NEAR( static_cast<double>( GetTrackBarValue( &slider, 0, 1 ) ), 0.5, 1e-9 );
   SetTrackBarValue( &slider, 1, 0, 1 );
   EXPECT_EQ( slider.value(), INT32_MAX );
   SetTrackBarValue( &slider, 0.75, 0, 1 );
   EXPECT_NEAR( slider.value(), INT32_MAX / 2, 2 );
}

// --- Reports and system information ------------------------------------------------------------------------------

class ReportTest : public test::ScriptedUiTest
{
};

// Each report is a warning box captioned "Unexpected Exception" that names the file and line
// given. It adds the text for errno, or a fixed sentence when errno is 0. Expect returns the
// prompter, so expectations chain in the order the boxes must appear.
TEST_F( ReportTest, UnexpectedExceptionNamesPlaceAndSystemError )
{
   prompter.Expect( "Line: 42" ).Expect( "Line: 7" );
   errno = 0;
   ReportUnexpectedException( "windows/Foo.cpp", 42 );
   // EACCES yields the C library text "Permission denied".
   errno = EACCES;
   ReportUnexpectedException( "windows/Foo.cpp", 7 );
   ASSERT_EQ( prompter.Records().size(), 2u );
   EXPECT_EQ( prompter.Records()[0].caption, "Unexpected Exception" );
   EXPECT_EQ( prompter.Records()[0].icon, platform::Icon::Warning );
   EXPECT_EQ( prompter.Records()[0].text, "Exception location:\n   File: windows/Foo.cpp\n   Line: 42\n\n"
                                          "There is no additional system error information." );
   EXPECT_EQ( prompter.Records()[1].text, "Exception location:\n   File: windows/Foo.cpp\n   Line: 7\n\n"
                                          "System error information:\n   Permission denied" );
}

TEST( SystemInformationTest, VersionAndApplicationTitle )
{
   // The title is the product name, a space and the LF_VERSION macro, the same string the version
   // call returns.
   EXPECT_EQ( GetProgramVersion(), LF_VERSION );
   EXPECT_EQ( ApplicationTitle(), QString( "Corvanta Lumenforge " ) + LF_VERSION );
}

// Sets TMPDIR for the scope of a test.
class TmpDirVariable
{
public:
   // Saves TMPDIR, if it is set, before overriding it for the object's lifetime.
   explicit TmpDirVariable( const std::string& value )
   {
      if ( const char* old = std::getenv( "TMPDIR" ) )
         previous = old;
      ::setenv( "TMPDIR", value.c_str(), 1 );
   }
   // Restores the saved value, or unsets TMPDIR if it was unset before, so later tests see the
   // environment as it was.
   ~TmpDirVariable()
   {
      if ( previous )
         ::setenv( "TMPDIR", previous->c_str(), 1 );
      else
         ::unsetenv( "TMPDIR" );
   }

private:
   // Left empty when TMPDIR was unset, which is kept apart from being set to an empty string.
   std::optional<std::string> previous;
};

// A trailing "/" or "/./" is removed, giving the plain directory path. The root stays "/", and a
// path that does not exist gives an empty string.
TEST( SystemInformationTest, TempDirectoryHasNoTrailingSeparatorExceptTheRoot )
{
   test::TempDir dir;
   {
      TmpDirVariable t( dir.Path().string() + "/" );
      EXPECT_EQ( GetTempDirectory(), dir.Path().string() );
   }
   {
      TmpDirVariable t( dir.Path().string() + "/./" );
      EXPECT_EQ( GetTempDirectory(), dir.Path().string() );
   }
   {
      TmpDirVariable t( "/" );
      EXPECT_EQ( GetTempDirectory(), "/" );
   }
   {
      TmpDirVariable t( dir.File( "missing" ) );
      EXPECT_EQ( GetTempDirectory(), "" );
   }
}

} // namespace

// Receives what QDesktopServices would hand to the desktop.
class UrlCatcher : public QObject
{
   Q_OBJECT

public:
   // Every URL handed to Open, in arrival order.
   QList<QUrl> urls;

public Q_SLOTS:
   // Named by string in setUrlHandler, which is why the class needs Q_OBJECT and the moc include
   // at the end of the file.
   void Open( const QUrl& url ) { urls << url; }
};

namespace
{

class BrowserTest : public test::ScriptedUiTest
{
protected:
   // Routes file, https and http URLs from QDesktopServices to the catcher, so no real browser
   // starts during the tests.
   void SetUp() override
   {
      test::ScriptedUiTest::SetUp();
      for ( const char* scheme : { "file", "https", "http" } )
         QDesktopServices::setUrlHandler( scheme, &catcher, "Open" );
   }
   // Unregisters the handlers before the base class tears down, while the catcher still exists.
   void TearDown() override
   {
      for ( const char* scheme : { "file", "https", "http" } )
         QDesktopServices::unsetUrlHandler( scheme );
      test::ScriptedUiTest::TearDown();
   }

   UrlCatcher catcher;
};

// With true, the text is taken as a local path and becomes a file URL whose local file matches it
// exactly. With false, it is parsed as a URL, and the decoded query keeps its blank and the dashes
// as data.
TEST_F( BrowserTest, TargetReachesTheBrowserWhole )
{
   // Blanks, quotes and shell characters stay inside the one URL: nothing can become an extra argument.
   OpenInWebBrowser( "/tmp/my report \"x\" & notes.html", true );
   OpenInWebBrowser( "https://example.org/a b?q=1 --new-window", false );
   ASSERT_EQ( catcher.urls.size(), 2 );
   EXPECT_EQ( catcher.urls[0].toLocalFile(), "/tmp/my report \"x\" & notes.html" );
   EXPECT_EQ( catcher.urls[1].scheme(), "https" );
   EXPECT_EQ( catcher.urls[1].host(), "example.org" );
   EXPECT_EQ( catcher.urls[1].query( QUrl::FullyDecoded ), "q=1 --new-window" );
}

// An empty target reaches no handler. Instead a box captioned with the application title appears,
// and no exception escapes.
TEST_F( BrowserTest, FailureIsReportedNotThrown )
{
   prompter.Expect( "Unable to launch the default web browser application." );
   EXPECT_NO_THROW( OpenInWebBrowser( "", false ) );
   EXPECT_TRUE( catcher.urls.isEmpty() );
   EXPECT_EQ( prompter.Records().at( 0 ).caption, ApplicationTitle() );
}

// --- Texts ------------------------------------------------------------------------------------------------------

TEST( TextConversionTest, LineBreaksAndSeparators )
{
   // A lone CR becomes CRLF, a CRLF stays as it is and a lone LF is untouched, including a CR at
   // the very end.
   std::string text = "a\rb\r\nc\nd\r";
   ConvertCRToCRLF( text );
   EXPECT_EQ( text, "a\r\nb\r\nc\nd\r\n" );
   // Also returns the converted text, so it works on a temporary.
   EXPECT_EQ( ConvertCRToCRLF( std::string( "\r\r" ) ), "\r\n\r\n" );
   EXPECT_EQ( ConvertCRLFToCR( std::string( "\r\n\r\n" ) ), "\r\r" );
   // Only CRLF pairs collapse to CR. "\n\r" is not a pair and is kept.
   std::string mixed = "x\r\n\ny\rz\n\r";
   ConvertCRLFToCR( mixed );
   EXPECT_EQ( mixed, "x\r\ny\rz\n\r" );
   // The round trip restores text that contained only lone CRs.
   EXPECT_EQ( ConvertCRLFToCR( ConvertCRToCRLF( std::string( "p\rq\r" ) ) ), "p\rq\r" );
   EXPECT_EQ( ConvertBackslashesToSlashes( "C:\\images\\m31.fit" ), "C:/images/m31.fit" );
}

// --- Windows and controls ----------------------------------------------------------------------------------------

TEST( LayoutTest, FreeClientSizeSubtractsDockedChildren )
{
   QWidget window;
   // Docked bars take 30 + 20 px off the 300 px height, leaving 250. The free size is a further 4
   // px smaller in each direction: 396 × 246.
   window.resize( 400, 300 );
   QWidget toolBar( &window );
   toolBar.setGeometry( 0, 0, 400, 30 );
   SetAlignment( &toolBar, Alignment::Top );
   QWidget statusBar( &window );
   statusBar.setGeometry( 0, 280, 400, 20 );
   SetAlignment( &statusBar, Alignment::Bottom );
   QWidget loose( &window ); // not docked: ignored
   loose.setGeometry( 100, 100, 50, 50 );

   // Set to -1 so that both outputs are seen to be written.
   int width = -1;
   int height = -1;
   GetFreeClientSize( width, height, &window );
   EXPECT_EQ( width, 396 );
   EXPECT_EQ( height, 246 );

   QWidget leftPanel( &window );
   leftPanel.setGeometry( 0, 30, 80, 250 );
   SetAlignment( &leftPanel, Alignment::Left );
   QWidget rightPanel( &window );
   rightPanel.setGeometry( 350, 30, 50, 250 );
   SetAlignment( &rightPanel, Alignment::Right );
   GetFreeClientSize( width, height, &window );
   // Side panels take 80 + 50 px off the 400 px width, with the same 4 px deduction.
   EXPECT_EQ( width, 350 - 80 - 4 );
   EXPECT_EQ( height, 246 );

   QWidget fill( &window );
   // A client-aligned child takes all remaining space, so nothing stays free, even though its own
   // geometry was never set.
   SetAlignment( &fill, Alignment::Client );
   GetFreeClientSize( width, height, &window );
   EXPECT_EQ( width, 0 );
   EXPECT_EQ( height, 0 );
}

// Returns the nearest window strictly above the control. A window itself gets its own parent
// window, and the top-level form and a null pointer get null. A Qt::Tool child counts as a window
// for the controls inside it.
TEST( LayoutTest, ParentFormIsTheNearestWindowAboveTheControl )
{
   QWidget form;
   QWidget frame( &form );
   QLineEdit edit( &frame );
   EXPECT_EQ( FindParentForm( &edit ), &form );
   EXPECT_EQ( FindParentForm( &frame ), &form );
   EXPECT_EQ( FindParentForm( &form ), nullptr );
   EXPECT_EQ( FindParentForm( nullptr ), nullptr );

   QWidget tool( &frame, Qt::Tool ); // a window of its own inside the form
   QLineEdit inTool( &tool );
   EXPECT_EQ( FindParentForm( &inTool ), &tool );
   EXPECT_EQ( FindParentForm( &tool ), &form );
}

class ListViewTest : public ::testing::Test
{
protected:
   // Two rows give each column a widest text, and the list is shown so its viewport has a real
   // width.
   void SetUp() override
   {
      list.setColumnCount( 3 );
      list.setHeaderLabels( { "Id", "Value", "Comment" } );
      list.resize( 600, 200 );
      list.addTopLevelItem( new QTreeWidgetItem( QStringList{ "M31", "1", "x" } ) );
      list.addTopLevelItem( new QTreeWidgetItem( QStringList{ "NGC7000_long_name", "12345678", "y" } ) );
      list.show();
   }

   // Expected width of a column for this text: its advance in the list font plus the width of
   // "000".
   int TextWidth( const QString& text ) const { return QFontMetrics( list.font() ).horizontalAdvance( text + "000" ); }

   QTreeWidget list;
};

TEST_F( ListViewTest, ColumnsFitTheirWidestTextAndTheStretchColumnFillsTheRest )
{
   // Column 2 stretches. The extra 20 px appears on column 0 only, and column 2 takes what the
   // other two leave of the viewport.
   FitListViewColumns( &list, 2, 20 );
   EXPECT_EQ( list.columnWidth( 0 ), TextWidth( "NGC7000_long_name" ) + 20 );
   EXPECT_EQ( list.columnWidth( 1 ), TextWidth( "12345678" ) );
   EXPECT_EQ( list.columnWidth( 2 ), list.viewport()->width() - list.columnWidth( 0 ) - list.columnWidth( 1 ) );

   // A stretch column whose text is wider than the free space keeps its text width.
   list.topLevelItem( 0 )->setText( 2, QString( 200, 'W' ) );
   // The stretch column is never narrower than its own text, even when that is wider than the free
   // space.
   FitListViewColumns( &list, 2, 0 );
   EXPECT_EQ( list.columnWidth( 2 ), TextWidth( QString( 200, 'W' ) ) );

   // -1 names no stretch column, so every column gets just its text width.
   FitListViewColumns( &list, -1, 0 );
   EXPECT_EQ( list.columnWidth( 1 ), TextWidth( "12345678" ) );
   EXPECT_EQ( list.columnWidth( 2 ), TextWidth( QString( 200, 'W' ) ) );
}

// Fitting to the newly added row widens columns whose text there is wider and never shrinks the
// others. The stretch column still fills at least the rest of the viewport.
TEST_F( ListViewTest, FittingToOneItemOnlyWidens )
{
   FitListViewColumns( &list, 2, 0 );
   int wideFirst = list.columnWidth( 0 );
   list.addTopLevelItem( new QTreeWidgetItem( QStringList{ "A", "1234567890123456", "z" } ) );
   FitListViewColumnsToItem( &list, 2, 2, 0 );
   EXPECT_EQ( list.columnWidth( 0 ), wideFirst ); // "A" is narrower: not shrunk
   EXPECT_EQ( list.columnWidth( 1 ), TextWidth( "1234567890123456" ) );
   EXPECT_GE( list.columnWidth( 2 ), list.viewport()->width() - wideFirst - list.columnWidth( 1 ) );
}

TEST( LayoutTest, AutoFontHeightFollowsTheScreenWidth )
{
   // Screens up to 1280 px wide get 12, and wider ones 16.
   EXPECT_EQ( AutoFontHeightForScreenWidth( 1024 ), 12 );
   EXPECT_EQ( AutoFontHeightForScreenWidth( 1280 ), 12 );
   EXPECT_EQ( AutoFontHeightForScreenWidth( 1281 ), 16 );
   // Without an argument the width of the primary screen is used.
   EXPECT_EQ( AutoFontHeight(), AutoFontHeightForScreenWidth( QGuiApplication::primaryScreen()->geometry().width() ) );
}

} // namespace

#include "UtilsTest.moc"
