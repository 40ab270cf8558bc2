/*
 * Helpers for the windows, in three main groups. Parsing checks typed numbers and identifiers by
 * hand, so each malformed form gets its own message, and only then converts. Reading and writing
 * edits puts a NumericEditEntry filter on each edit that selects the whole text on entry. Read
 * failures are reported once: a warning box, the focus back on the edit, then
 * qor::CatchedException. Numbers are formatted and scanned under a per-thread C numeric locale
 * (CNumericLocale), so the program can always read back what it wrote. The rest covers sliders,
 * texts, docking measures and list column widths.
 */
#include "support/Utils.h"

#include <QAbstractItemModel>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QScreen>
#include <QSlider>
#include <QTreeView>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <locale.h>
#include <system_error>
#include <utility>
#include <vector>

#include "classlib/Exception.h"
#include "classlib/Math.h"
#include "platform/Prompter.h"
#include "support/ApplicationNames.h"

namespace
{

// Numbers are written and read with the C conventions, whatever locale the application runs in (QApplication
// takes the user's, and "%lf" would then want a decimal comma).
class CNumericLocale
{
public:
   // The C locale object is made once, on first use, and kept for the process. uselocale switches
   // only the calling thread and returns the locale it replaces, which the destructor puts back.
   // If newlocale fails, nothing is switched and nothing is restored.
   CNumericLocale()
   {
      static locale_t c = ::newlocale( LC_NUMERIC_MASK, "C", static_cast<locale_t>( nullptr ) );
      previous = ( c != static_cast<locale_t>( nullptr ) ) ? ::uselocale( c ) : static_cast<locale_t>( nullptr );
   }
   ~CNumericLocale()
   {
      if ( previous != static_cast<locale_t>( nullptr ) )
         ::uselocale( previous );
   }
   CNumericLocale( const CNumericLocale& ) = delete;
   CNumericLocale& operator=( const CNumericLocale& ) = delete;

private:
   // The thread's locale before the switch, or null when no switch was made.
   locale_t previous;
};

// printf into a string of the length it needs.
std::string Format( const char* format, ... ) __attribute__( ( format( printf, 1, 2 ) ) );
// Works in two passes: vsnprintf with no buffer returns the length, then a second call writes the
// text. The va_list is used up by the first pass, hence the copy. The size()+1 lets vsnprintf's
// terminating NUL land on the string's own terminator. A length of 0, or a negative one (an
// encoding error), gives an empty string.
std::string Format( const char* format, ... )
{
   CNumericLocale cLocale;
   va_list args;
   va_start( args, format );
   va_list again;
   va_copy( again, args );
   int length = std::vsnprintf( nullptr, 0, format, args );
   va_end( args );
   std::string text;
   if ( length > 0 )
   {
      text.resize( static_cast<size_t>( length ) );
      std::vsnprintf( text.data(), text.size() + 1, format, again );
   }
   va_end( again );
   return text;
}

// Leading and trailing blanks and control characters removed.
std::string Trimmed( const std::string& text )
{
   // Every byte up to the space is trimmed, so tabs, line breaks and other control characters go.
   // Bytes above 127 stay, because the comparison is unsigned. Example: "  12\t\n" gives "12".
   auto isTrimmed = []( char c ) { return static_cast<unsigned char>( c ) <= ' '; };
   size_t begin = 0;
   size_t end = text.size();
   while ( begin < end && isTrimmed( text[begin] ) )
      ++begin;
   while ( end > begin && isTrimmed( text[end - 1] ) )
      --end;
   return text.substr( begin, end - begin );
}

bool IsWhiteSpace( char c )
{
   return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit( char c )
{
   return c >= '0' && c <= '9';
}

bool IsExponentSeparator( char c )
{
   // D, d, F and f are accepted as well; ParseNumber rewrites the one it finds to 'e' before
   // sscanf sees it.
   return c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'F' || c == 'f';
}

// How far past an end of the range a value may lie and still be taken as that end. With maximum
// 10, 10.00000005 becomes 10, while 10.001 throws RangeError.
constexpr double RangeTolerance = 1e-7;

// Makes a numeric edit hold its whole text selected whenever it is entered, so that what the user types replaces the
// value instead of joining it: reached by Tab, given the focus by the program or by its window opening on it, or
// clicked into (after the click, unless a drag selected part of the text). An edit whose window is only activated
// again (after a message box, another application) is given back as it was left. One for each edit, made the first
// time a number is written into it or read from it.
class NumericEditEntry : public QObject
{
public:
   // The filter is a child of the edit named Name, so the lookup finds an existing one and an edit
   // never gets two. Being a child, it is deleted with its edit.
   static void Attach( QLineEdit* edit )
   {
      if ( edit != nullptr && edit->findChild<QObject*>( Name, Qt::FindDirectChildrenOnly ) == nullptr )
         edit->installEventFilter( new NumericEditEntry( edit ) );
   }

protected:
   // Always returns false, so the edit still handles every event itself; the filter only adds
   // selection.
   bool eventFilter( QObject* watched, QEvent* event ) override
   {
      auto* edit = qobject_cast<QLineEdit*>( watched );
      if ( edit == nullptr )
         return false;
      switch ( event->type() )
      {
      case QEvent::FocusIn:
      {
         // A focus regained by a window switch, after one lost the same way, leaves text and
         // cursor as the user left them. Every other entry other than a mouse press selects all at
         // once.
         const Qt::FocusReason reason = static_cast<QFocusEvent*>( event )->reason();
         if ( reason == Qt::MouseFocusReason )
            selectAfterClick = true; // the press places the cursor: select on its release
         else if ( !( leftByDeactivation && IsWindowSwitch( reason ) ) )
            edit->selectAll();
         // Cleared here so a past deactivation affects only the very next FocusIn.
         leftByDeactivation = false;
         break;
      }
      case QEvent::FocusOut:
         // Remembers whether the focus went away because the window lost activation or a popup
         // opened.
         leftByDeactivation = IsWindowSwitch( static_cast<QFocusEvent*>( event )->reason() );
         selectAfterClick = false;
         break;
      case QEvent::MouseButtonRelease:
         // A drag during the click has selected part of the text, and that selection is kept.
         if ( selectAfterClick && !edit->hasSelectedText() )
            edit->selectAll();
         selectAfterClick = false;
         break;
      case QEvent::Hide: // its window closed: shown again, it opens anew
         leftByDeactivation = false;
         break;
      default:
         break;
      }
      return false;
   }

private:
   static constexpr const char* Name = "NumericEditEntry";

   // Private: edits get their filter only through Attach, which parents it to the edit.
   explicit NumericEditEntry( QLineEdit* edit ) : QObject( edit ) { setObjectName( Name ); }

   static bool IsWindowSwitch( Qt::FocusReason reason )
   {
      return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
   }

   // Set by a mouse FocusIn; consumed by the next button release or cleared by a FocusOut.
   bool selectAfterClick = false;
   // Whether the last FocusOut was a window switch; cleared by the next FocusIn or by Hide.
   bool leftByDeactivation = false;
};

// Writes a number into an edit. An edit that has the focus (the program rewrote it, after a bad entry say) holds
// the new text selected, as when it was entered.
void WriteNumberToEdit( QLineEdit* edit, const std::string& text )
{
   // Attached here too, so an edit that is only written, never read, still selects on entry.
   // setText leaves the text unselected, hence the selectAll for a focused edit.
   NumericEditEntry::Attach( edit );
   edit->setText( QString::fromStdString( text ) );
   if ( edit->hasFocus() )
      edit->selectAll();
}

// The tail shared by both edit readers: the error has been caught; tell the user, refocus, abandon the action.
void ReportInputError( QLineEdit* edit, const std::string* message, int line )
{
   // A null message means the exception was not a ToolkitError, so the generic report with the
   // catching line is shown instead.
   if ( message != nullptr )
      platform::ShowMessage( platform::Icon::Warning, ApplicationTitle(), QString::fromStdString( *message ) );
   else
      ReportUnexpectedException( "support/Utils.cpp", line );
   // For a numeric edit, OtherFocusReason goes through NumericEditEntry's FocusIn path, which
   // selects the whole text for retyping.
   if ( edit != nullptr && !edit->hasFocus() )
      edit->setFocus( Qt::OtherFocusReason );
   // Thrown from inside ReadFromEdit's catch handler; the original exception ends there.
   throw qor::CatchedException();
}

// The return type follows read: long double for numbers, void for identifiers.
template <typename Read>
auto ReadFromEdit( QLineEdit* edit, Read read ) -> decltype( read() )
{
   try
   {
      return read();
   }
   catch ( const ToolkitError& x )
   {
      std::string message = x.what();
      ReportInputError( edit, &message, __LINE__ );
   }
   catch ( ... )
   {
      ReportInputError( edit, nullptr, __LINE__ );
   }
   throw qor::CatchedException(); // not reached: ReportInputError throws
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

long double ParseNumber( const std::string& rawText, double minimum, double maximum, bool real )
{
   // The loop accepts only digits, one point, signs and one exponent separator. So by the time
   // sscanf runs, the whole text is a literal it can read, and trailing junk such as "1.5x" has
   // already thrown.
   std::string text = Trimmed( rawText );

   int digits = 0;                      // since the start or since the exponent separator
   int exponents = 0;
   int points = 0;
   size_t exponentAt = std::string::npos;
   // Example: "-1.5e+3" passes. "1.5f" ends with no exponent digits and throws "Digit(s)
   // expected.".
   for ( size_t i = 0; i < text.size(); ++i )
   {
      char c = text[i];
      if ( IsDigit( c ) )
         ++digits;
      else if ( c == '.' )
      {
         if ( !real )
            throw ConvertError( "Decimal point not allowed for integer value." );
         if ( exponents > 0 )
            throw ConvertError( "Misplaced decimal point." );
         if ( points > 0 )
            throw ConvertError( "Too many decimal points." );
         ++points;
      }
      else if ( c == '+' || c == '-' )
      {
         // A sign is allowed only first or right after the separator: "1e-5" passes, "1-5" and
         // "1e+-5" throw.
         if ( i != 0 && ( exponentAt == std::string::npos || i != exponentAt + 1 ) )
            throw ConvertError( "Misplaced sign." );
      }
      else if ( IsExponentSeparator( c ) )
      {
         if ( !real )
            throw ConvertError( "Exponent not allowed for integer value." );
         // Rejects a separator with no mantissa digits before it, as in "e5" or ".e5".
         if ( digits == 0 )
            throw ConvertError( "Misplaced exponent separator." );
         if ( exponents > 0 )
            throw ConvertError( "Too many exponent separators." );
         ++exponents;
         exponentAt = i;
         digits = 0;
      }
      else if ( IsWhiteSpace( c ) )
         throw ConvertError( "Misplaced whitespace." );
      else
         throw ConvertError( "Invalid character(s) in numeric literal." );
   }
   // Counts the exponent's digits when there is a separator, else the mantissa's; "+", "." and an
   // empty text fail here.
   if ( digits == 0 )
      throw ConvertError( "Digit(s) expected." );

   // sscanf's "%lf" knows only e and E as separators.
   if ( exponentAt != std::string::npos )
      text[exponentAt] = 'e';
   double value = 0;
   {
      // The C locale is held only around the scan.
      CNumericLocale cLocale;
      if ( std::sscanf( text.c_str(), "%lf", &value ) != 1 )
         throw ConvertError( "Error parsing numeric literal." );
   }

   if ( value < minimum || value > maximum )
   {
      double excess = ( value < minimum ) ? minimum - value : value - maximum;
      // Within tolerance the value is snapped to the nearer end. An integer range is printed
      // without decimals, e.g. "1 to 100".
      if ( excess > RangeTolerance )
         throw RangeError( Format( "Numerical value out of range: %lg\nValid range is: ", value ) +
                           ( real ? Format( "%lg to %lg", minimum, maximum )
                                  : Format( "%.0lf to %.0lf", minimum, maximum ) ) );
      value = ( value < minimum ) ? minimum : maximum;
   }
   return value;
}

void ParseIdentifier( std::string& result, const std::string& rawText, bool allowMacros, bool allowEmpty,
                      const std::string& current, const IdentifierValidator& validator )
{
   // The result is assigned only after every check passes, so on any throw the caller's string
   // keeps its old value.
   std::string text = Trimmed( rawText );

   int identifierChars = 0;
   bool macroOpen = false;
   size_t macroStart = 0;
   int macrosClosed = 0;
   for ( size_t i = 0; i < text.size(); ++i )
   {
      char c = text[i];
      // Characters inside "&name;" count as identifier characters, so a text that is only a macro
      // is not empty.
      if ( ( c >= 'A' && c <= 'Z' ) || ( c >= 'a' && c <= 'z' ) || c == '_' )
         ++identifierChars;
      else if ( IsDigit( c ) )
      {
         // The count covers all the text so far, so a digit throws only before the first letter or
         // underscore. "1a" and "&1;" throw; "a1" and "a&1;" pass.
         if ( identifierChars == 0 )
            throw ConvertError( "Identifiers must begin with an alphabetic or underscore character." );
         ++identifierChars;
      }
      else if ( c == '&' )
      {
         if ( !allowMacros )
            throw ConvertError( "Macro expressions not allowed here." );
         if ( macroOpen )
            throw ConvertError( "Nested macro expressions not allowed." );
         macroOpen = true;
         macroStart = i + 1;
      }
      else if ( c == ';' )
      {
         if ( !macroOpen )
            throw ConvertError( "Misplaced macro expression terminating character." );
         // ';' right after '&', as in "&;".
         if ( i == macroStart )
            throw ConvertError( "Macro expression is empty." );
         macroOpen = false;
         ++macrosClosed;
      }
      else if ( c == '.' )
         throw ConvertError( "Decimal point not allowed here." );
      else if ( c == ':' )
         throw ConvertError( "Scope resolution operator not allowed here." );
      else if ( IsWhiteSpace( c ) )
         throw ConvertError( "Whitespace not allowed in identifiers." );
      else
         throw ConvertError( "Invalid character(s) in identifier." );
   }
   if ( identifierChars == 0 && !allowEmpty )
      throw ConvertError( "Identifier cannot be empty in this context." );
   if ( macroOpen )
      throw ConvertError( "Unterminated macro expression." );

   // The validator is skipped for texts holding a macro, and for a text equal to current, so
   // keeping the value unchanged is never rejected.
   if ( macrosClosed == 0 && text != current && validator )
   {
      std::string message;
      if ( !validator( text, message ) )
         throw ConvertError( message );
   }
   result = text;
}

long double ReadNumberFromEdit( QLineEdit* edit, double minimum, double maximum, bool real )
{
   // Attached on reading as well, so an edit read before ever being written still selects on
   // entry.
   NumericEditEntry::Attach( edit );
   return ReadFromEdit( edit, [&] { return ParseNumber( edit->text().toStdString(), minimum, maximum, real ); } );
}

void ReadIdentifierFromEdit( std::string& result, QLineEdit* edit, bool allowMacros, bool allowEmpty,
                             const std::string& current, const IdentifierValidator& validator )
{
   // Since ParseIdentifier assigns only on success, a failed read leaves result as it was.
   ReadFromEdit( edit, [&] {
      ParseIdentifier( result, edit->text().toStdString(), allowMacros, allowEmpty, current, validator );
   } );
}

// ---------------------------------------------------------------------------------------------------------------

std::string FormatReal( double value, int decimals, bool showSign )
{
   // Zero is written without a sign: (0, 2, true) gives "0.00", and (1.5, 2, true) gives "+1.50".
   return ( showSign && value != 0 ) ? Format( "%+.*lf", decimals, value ) : Format( "%.*lf", decimals, value );
}

std::string FormatInteger( int value )
{
   return Format( "%d", value );
}

void WriteRealToEdit( QLineEdit* edit, double value, int decimals, bool showSign )
{
   WriteNumberToEdit( edit, FormatReal( value, decimals, showSign ) );
}

void WriteRealToPanel( QLabel* panel, double value, int decimals, bool showSign )
{
   panel->setText( QString::fromStdString( FormatReal( value, decimals, showSign ) ) );
}

void SetPanelText( QLabel* panel, const QString& text )
{
   if ( panel != nullptr && panel->text() != text )
      panel->setText( text );
}

void SetPanelColor( QLabel* panel, const QColor& color )
{
   if ( panel == nullptr )
      return;
   // Auto-fill is switched on before the comparison, so a palette that already holds the colour
   // still has it painted as the background.
   panel->setAutoFillBackground( true );
   QPalette palette = panel->palette();
   if ( palette.color( QPalette::Window ) == color )
      return;
   palette.setColor( QPalette::Window, color );
   panel->setPalette( palette );
}

void ShowForm( QWidget* form )
{
   if ( form == nullptr )
      return;
   // show() alone would leave a minimised form minimised; showNormal restores it before it is
   // raised and activated.
   if ( form->isMinimized() )
      form->showNormal();
   else
      form->show();
   form->raise();
   form->activateWindow();
}

void WriteIntegerToEdit( QLineEdit* edit, int value )
{
   WriteNumberToEdit( edit, FormatInteger( value ) );
}

void WriteIntegerToPanel( QLabel* panel, int value )
{
   panel->setText( QString::fromStdString( FormatInteger( value ) ) );
}

// ---------------------------------------------------------------------------------------------------------------

long double GetTrackBarValue( const QSlider* trackBar, double minimum, double maximum )
{
   // In 64 bits: a slider may span the whole int range, whose width overflows an int.
   int64_t span = int64_t( trackBar->maximum() ) - trackBar->minimum();
   // Example: with a slider 0..100 at 25 and the range 0.1..10, the result is 0.1 + 9.9 * 25 / 100
   // = 2.575.
   if ( span == 0 )
      return minimum;
   int64_t offset = int64_t( trackBar->value() ) - trackBar->minimum();
   return minimum + static_cast<long double>( maximum - minimum ) * offset / span;
}

void SetTrackBarValue( QSlider* trackBar, double value, double minimum, double maximum )
{
   int lo = trackBar->minimum();
   int hi = trackBar->maximum();
   // An empty value range maps nowhere: dividing by it would send any other value to an end of the slider.
   if ( maximum == minimum )
   {
      trackBar->setValue( lo );
      return;
   }
   // Example: value 2.575, range 0.1..10, slider 0..100 gives 2.475 * 100 / 9.9 + 0 = 25. A
   // reversed value range (maximum below minimum) also maps, in reverse.
   long double position =
      qor::Round( static_cast<long double>( value - minimum ) * ( int64_t( hi ) - lo ) / ( maximum - minimum ) + lo );
   // Clamped before the conversion: a huge or undefined position must not overflow the integer.
   int p = lo;
   // Comparisons with NaN are all false, so NaN is tested first and leaves the slider at lo.
   if ( !std::isnan( position ) )
      p = ( position <= lo ) ? lo : ( position >= hi ) ? hi : static_cast<int>( position );
   trackBar->setValue( p );
}

// ---------------------------------------------------------------------------------------------------------------

void ReportUnexpectedException( const std::string& sourceFile, int line )
{
   // errno is taken before the strings are built, since later calls may change it.
   int systemError = errno;
   std::string text = "Exception location:\n   File: " + sourceFile + "\n   Line: " + std::to_string( line );
   if ( systemError != 0 )
      text += "\n\nSystem error information:\n   " + std::generic_category().message( systemError );
   else
      text += "\n\nThere is no additional system error information.";
   platform::ShowMessage( platform::Icon::Warning, QStringLiteral( "Unexpected Exception" ),
                          QString::fromStdString( text ) );
}

std::string ProgramTitle()
{
   // The fixed name followed by the version from GetProgramVersion.
   return "Corvanta Lumenforge " + GetProgramVersion();
}

std::string GetProgramVersion()
{
#ifdef LF_PRERELEASE
   // LF_VERSION comes from the build; it is made a std::string so " beta" can be appended.
   return std::string( LF_VERSION ) + " beta";
#else
   return LF_VERSION;
#endif
}

std::string GetTempDirectory()
{
   // QDir::tempPath names a folder that may not exist; in that case the result is empty.
   QFileInfo info( QDir::tempPath() );
   if ( !info.isDir() )
      return std::string();
   // cleanPath drops a trailing separator, except the one of the root.
   return QDir::cleanPath( info.absoluteFilePath() ).toStdString();
}

void OpenInWebBrowser( const std::string& target, bool localFile )
{
   try
   {
      QString where = QString::fromStdString( target );
      // fromLocalFile turns a path into a file URL; fromUserInput also accepts a text without a
      // scheme and gives it one.
      QUrl url = localFile ? QUrl::fromLocalFile( where ) : QUrl::fromUserInput( where );
      // The URL goes to the desktop's opener as one argument: no command line is built, so nothing in the
      // target can add arguments to the browser.
      if ( !url.isValid() || !QDesktopServices::openUrl( url ) )
         throw ToolkitError( "Unable to launch the default web browser application." );
   }
   catch ( const ToolkitError& x )
   {
      // A ToolkitError is shown with its own text and any other exception gets the generic report,
      // so nothing leaves this function.
      platform::ShowMessage( platform::Icon::Warning, ApplicationTitle(), QString::fromStdString( x.what() ) );
   }
   catch ( ... )
   {
      ReportUnexpectedException( "support/Utils.cpp", __LINE__ );
   }
}

// ---------------------------------------------------------------------------------------------------------------

void ConvertCRToCRLF( std::string& text )
{
   // std::as_const selects the const overload; without it, this call would resolve to itself and
   // recurse.
   text = ConvertCRToCRLF( std::as_const( text ) );
}

std::string ConvertCRToCRLF( const std::string& text )
{
   std::string result;
   // Reserves an estimate of one added LF per 16 characters; the string grows past it if needed.
   result.reserve( text.size() + text.size() / 16 );
   for ( size_t i = 0; i < text.size(); ++i )
   {
      result += text[i];
      // Example: "a\rb\r\n\r" gives "a\r\nb\r\n\r\n"; a CR already followed by LF gets nothing.
      if ( text[i] == '\r' && ( i + 1 == text.size() || text[i + 1] != '\n' ) )
         result += '\n';
   }
   return result;
}

void ConvertCRLFToCR( std::string& text )
{
   // std::as_const selects the const overload, as in ConvertCRToCRLF.
   text = ConvertCRLFToCR( std::as_const( text ) );
}

std::string ConvertCRLFToCR( const std::string& text )
{
   std::string result;
   result.reserve( text.size() );
   for ( size_t i = 0; i < text.size(); ++i )
   {
      result += text[i];
      // The LF of a pair is skipped. Example: "a\r\nb\n" gives "a\rb\n".
      if ( text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' )
         ++i;
   }
   return result;
}

std::string ConvertBackslashesToSlashes( const std::string& path )
{
   std::string result = path;
   std::replace( result.begin(), result.end(), '\\', '/' );
   return result;
}

// ---------------------------------------------------------------------------------------------------------------

namespace
{
// A dynamic property name; the alignment is stored on the child as an int.
const char* const AlignmentProperty = "lfAlignment";
}

void SetAlignment( QWidget* child, Alignment alignment )
{
   child->setProperty( AlignmentProperty, static_cast<int>( alignment ) );
}

Alignment GetAlignment( const QWidget* child )
{
   QVariant v = child->property( AlignmentProperty );
   // A child whose property was never set counts as not docked.
   return v.isValid() ? static_cast<Alignment>( v.toInt() ) : Alignment::None;
}

void GetFreeClientSize( int& width, int& height, const QWidget* window )
{
   // rect() starts at 0,0, so right and bottom begin as the window's width and height.
   QRect client = window->rect();
   int left = client.left();
   int top = client.top();
   int right = client.left() + client.width();
   int bottom = client.top() + client.height();
   // Only direct children count, and child windows such as dialogs are skipped.
   for ( const QObject* object : window->children() )
   {
      const QWidget* child = qobject_cast<const QWidget*>( object );
      if ( child == nullptr || child->isWindow() )
         continue;
      QRect g = child->geometry();
      // Each docked child moves the edge it is docked to past its own geometry; several on one
      // side keep the furthest.
      switch ( GetAlignment( child ) )
      {
      case Alignment::Top: top = std::max( top, g.y() + g.height() ); break;
      case Alignment::Bottom: bottom = std::min( bottom, g.y() ); break;
      case Alignment::Left: left = std::max( left, g.x() + g.width() ); break;
      case Alignment::Right: right = std::min( right, g.x() ); break;
      // One client-filling child leaves nothing free, whatever the others do.
      case Alignment::Client: width = height = 0; return;
      case Alignment::None: break;
      }
   }
   // Example: a 400 x 300 window with a 30-high Top child at y 0 and a 100-wide Left child at x 0
   // gives 296 x 266. The result can be negative when the docked children overlap.
   width = right - left - 4;
   height = bottom - top - 4;
}

QWidget* FindParentForm( const QWidget* control )
{
   if ( control == nullptr )
      return nullptr;
   // Starts at the parent, so the control itself is never returned even if it is a window.
   for ( QWidget* w = control->parentWidget(); w != nullptr; w = w->parentWidget() )
      if ( w->isWindow() )
         return w;
   return nullptr;
}

namespace
{

// The width each column's texts need: its header and its cells in the given rows, each followed by "000".
std::vector<int> MeasureColumns( const QTreeView* view, const std::vector<int>& rows, int extraWidth )
{
   // A row outside the model gives an invalid index with empty data, measured as "000" alone.
   const QAbstractItemModel* model = view->model();
   QFontMetrics metrics( view->font() );
   auto measure = [&metrics]( const QVariant& text ) {
      return metrics.horizontalAdvance( text.toString() + QStringLiteral( "000" ) );
   };
   int columns = model->columnCount();
   std::vector<int> widths( static_cast<size_t>( columns ), 0 );
   for ( int c = 0; c < columns; ++c )
   {
      int w = measure( model->headerData( c, Qt::Horizontal, Qt::DisplayRole ) );
      for ( int row : rows )
         w = std::max( w, measure( model->index( row, c ).data( Qt::DisplayRole ) ) );
      // The extra width is added only to the first column.
      if ( c == 0 )
         w += extraWidth;
      widths[static_cast<size_t>( c )] = w;
   }
   return widths;
}

// What the other columns leave of the view's width for the stretch column.
int FreeWidth( const QTreeView* view, int stretchColumn )
{
   int used = 0;
   for ( int c = 0; c < view->model()->columnCount(); ++c )
      if ( c != stretchColumn )
         used += view->columnWidth( c );
   // Negative when the other columns are already wider than the viewport.
   return view->viewport()->width() - used;
}

} // namespace

void FitListViewColumns( QTreeView* listView, int stretchColumn, int extraWidth )
{
   if ( listView->model() == nullptr )
      return;
   // Every top-level row, 0 to rowCount - 1, is measured; child rows are not.
   std::vector<int> rows( static_cast<size_t>( listView->model()->rowCount() ) );
   for ( size_t i = 0; i < rows.size(); ++i )
      rows[i] = static_cast<int>( i );
   std::vector<int> widths = MeasureColumns( listView, rows, extraWidth );
   int columns = static_cast<int>( widths.size() );
   for ( int c = 0; c < columns; ++c )
      if ( c != stretchColumn )
         listView->setColumnWidth( c, widths[static_cast<size_t>( c )] );
   if ( stretchColumn >= 0 && stretchColumn < columns )
   {
      // Fills what the other columns leave, but never narrower than its own measured text.
      int wanted = std::max( FreeWidth( listView, stretchColumn ), widths[static_cast<size_t>( stretchColumn )] );
      listView->setColumnWidth( stretchColumn, wanted );
   }
}

void FitListViewColumnsToItem( QTreeView* listView, int row, int stretchColumn, int extraWidth )
{
   if ( listView->model() == nullptr )
      return;
   std::vector<int> widths = MeasureColumns( listView, { row }, extraWidth );
   int columns = static_cast<int>( widths.size() );
   for ( int c = 0; c < columns; ++c )
      if ( c != stretchColumn && listView->columnWidth( c ) < widths[static_cast<size_t>( c )] )
         listView->setColumnWidth( c, widths[static_cast<size_t>( c )] );
   if ( stretchColumn >= 0 && stretchColumn < columns )
   {
      int wanted = std::max( FreeWidth( listView, stretchColumn ), widths[static_cast<size_t>( stretchColumn )] );
      if ( listView->columnWidth( stretchColumn ) < wanted )
         listView->setColumnWidth( stretchColumn, wanted );
   }
}

int AutoFontHeight()
{
   const QScreen* screen = QGuiApplication::primaryScreen();
   // With no primary screen the width is 0, which gives 12.
   return AutoFontHeightForScreenWidth( screen != nullptr ? screen->geometry().width() : 0 );
}

int AutoFontHeightForScreenWidth( int screenWidth )
{
   // Example: a screen 1280 wide gives 12, one 1920 wide gives 16.
   return ( screenWidth <= 1280 ) ? 12 : 16;
}
