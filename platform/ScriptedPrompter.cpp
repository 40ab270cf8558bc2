/*
 * Answers message boxes from a queue of expectations instead of showing them. PromptExpectation
 * decides whether a box fits: icon and caption are checked only when set, then a regular
 * expression if there is one, else a substring. The Expect overloads build expectations and queue
 * them through AddExpectation. Ask consumes the front expectation only when it matches and records
 * the box as expected or unexpected. Describe, IconText and ButtonsText turn expectations and
 * records into readable one-line text.
 */
#include "platform/ScriptedPrompter.h"

#include <QApplication>

namespace platform
{

// Icon and caption narrow the match only when they hold a value. When a pattern is set it replaces
// the substring test, so text is then ignored.
bool PromptExpectation::Matches( Icon boxIcon, const QString& boxCaption, const QString& boxText ) const
{
   if ( icon.has_value() && *icon != boxIcon )
      return false;
   if ( caption.has_value() && *caption != boxCaption )
      return false;
   if ( pattern.has_value() )
      return pattern->match( boxText ).hasMatch();
   return boxText.contains( text );
}

QString PromptExpectation::Describe() const
{
   // The description names whichever test Matches will use, pattern or substring, and then only
   // the optional fields that are set.
   QString d = pattern.has_value() ? QStringLiteral( "text matching /%1/" ).arg( pattern->pattern() )
                                   : QStringLiteral( "text containing \"%1\"" ).arg( text );
   if ( caption.has_value() )
      d += QStringLiteral( ", caption \"%1\"" ).arg( *caption );
   if ( icon.has_value() )
      d += QStringLiteral( ", icon %1" ).arg( IconText( *icon ) );
   return d + QStringLiteral( " -> %1" ).arg( AnswerText( answer ) );
}

QString PromptRecord::Describe() const
{
   return QStringLiteral( "[%1, %2] \"%3\": \"%4\" -> %5" )
      .arg( IconText( icon ), ButtonsText( buttons ), caption, text, AnswerText( answer ) );
}

ScriptedPrompter& ScriptedPrompter::Expect( const QString& textPart, Answer answer )
{
   Expectation e;
   e.text = textPart;
   e.answer = answer;
   return Expect( std::move( e ) );
}

ScriptedPrompter& ScriptedPrompter::Expect( const QRegularExpression& pattern, Answer answer )
{
   Expectation e;
   e.pattern = pattern;
   e.answer = answer;
   return Expect( std::move( e ) );
}

ScriptedPrompter& ScriptedPrompter::Expect( Expectation expectation )
{
   AddExpectation( std::move( expectation ) );
   return *this;
}

// The Record is filled before matching, so the same data is logged whether the box was scripted or
// not.
Answer ScriptedPrompter::Ask( Icon icon, const QString& caption, const QString& text, Buttons buttons,
                              Answer defaultAnswer )
{
   Record r;
   r.icon = icon;
   r.caption = caption;
   r.text = text;
   r.buttons = buttons;
   // The parent window is looked up only when the application object is a QApplication. Under a
   // plain QCoreApplication, or with none, it stays null and no widget code runs.
   if ( qobject_cast<QApplication*>( QCoreApplication::instance() ) != nullptr )
      r.parent = MessageBoxParent();
   Expectation e;
   // TakeFront removes the front expectation only when the lambda accepts it. A mismatch or an
   // empty queue leaves the queue as it was and falls through to the default answer.
   if ( TakeFront( [&]( const Expectation& front ) { return front.Matches( icon, caption, text ); }, e ) )
   {
      r.answer = e.answer;
      RecordExpected( r );
      return r.answer;
   }
   r.answer = defaultAnswer;
   RecordUnexpected( r );
   return defaultAnswer;
}

QString IconText( Icon icon )
{
   switch ( icon )
   {
   case Icon::None: return QStringLiteral( "None" );
   case Icon::Information: return QStringLiteral( "Information" );
   case Icon::Warning: return QStringLiteral( "Warning" );
   case Icon::Error: return QStringLiteral( "Error" );
   case Icon::Question: return QStringLiteral( "Question" );
   }
   // Reached only for a value outside the listed enumerators; it yields an empty string.
   return QString();
}

QString ButtonsText( Buttons buttons )
{
   switch ( buttons )
   {
   case Buttons::Ok: return QStringLiteral( "Ok" );
   case Buttons::OkCancel: return QStringLiteral( "OkCancel" );
   case Buttons::YesNo: return QStringLiteral( "YesNo" );
   case Buttons::YesNoCancel: return QStringLiteral( "YesNoCancel" );
   }
   return QString();
}

} // namespace platform
