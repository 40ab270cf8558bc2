/*
 * Shows a read-only listing of processing history for either a view or a process container, with
 * optional syntax colouring, a font size choice and saving to a file. Generate writes header and
 * listing lines into the editor as plain text and, while Beautify is ticked, calls Colorize.
 * Colorize runs SyntaxSpans under the status dialog and hands the resulting spans to ApplySpans.
 * An abort during colouring unticks Beautify and builds the plain report again. The free helpers
 * create the editor, reset it with a monospace font, and ask for a save path.
 */
#include "windows/frames/ProcessingReportFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cctype>

#include "classlib/DateTime.h"
#include "classlib/StatusCallback.h"
#include "platform/FileDialogs.h"
#include "platform/PlainText.h"
#include "process/Preferences.h"
#include "process/ProcessContainer.h"
#include "support/FailureReport.h"
#include "support/RichTextWriter.h"
#include "support/Utils.h"
#include "windows/main/Application.h"
#include "windows/main/MainWindow.h"
#include "windows/processing/ProcessingStatusDialog.h"

namespace
{

// Save dialog filter; its two extensions match the default suffixes passed in AskReportFileName.
const char* const SaveFilter = "Rich Text Format (*.rtf);;Plain Text (*.txt)";

// The scan stops by throwing this when the user aborts.
struct ColoringAborted
{
};

// The cast to unsigned char keeps negative char values out of std::isalpha, where they would be
// undefined behaviour.
bool IsLetter( char c )
{
   return std::isalpha( static_cast<unsigned char>( c ) ) != 0;
}

// ASCII digits only, whatever the locale.
bool IsDigit( char c )
{
   return c >= '0' && c <= '9';
}

} // namespace

TProcessingReportFrame::TProcessingReportFrame( QWidget* owner )
   : QFrame( owner ), fontName( ReportFontName ), fontSize( DefaultReportFontSize )
{
   setObjectName( "ProcessingReport" );
   Edit = MakeReportEdit( this );
   Info_Panel = new platform::PlainLabel( this );
   Info_Panel->setObjectName( "Info_Panel" );
   Info_Panel->setFrameStyle( QFrame::Panel | QFrame::Sunken );
   FontSize_Label = new platform::PlainLabel( "Font Size:", this );
   FontSize_Label->setObjectName( "FontSize_Label" );
   FontSize_ComboBox = new QComboBox( this );
   FontSize_ComboBox->setObjectName( "FontSize_ComboBox" );
   Beautify_CheckBox = new QCheckBox( "Beautify", this );
   Beautify_CheckBox->setObjectName( "Beautify_CheckBox" );
   Beautify_CheckBox->setChecked( true );
   Save_Button = new QPushButton( "Save...", this );
   Save_Button->setObjectName( "Save_Button" );

   auto* bar = new QHBoxLayout;
   bar->addWidget( Info_Panel, 1 );
   bar->addWidget( FontSize_Label );
   bar->addWidget( FontSize_ComboBox );
   bar->addWidget( Beautify_CheckBox );
   bar->addWidget( Save_Button );
   auto* layout = new QVBoxLayout( this );
   layout->setContentsMargins( 0, 0, 0, 0 );
   layout->addWidget( Edit, 1 );
   layout->addLayout( bar );

   {
      // FontSize_ComboBoxSelect returns early while the main window reports a control update, so
      // filling and selecting entries is never taken as a user choice.
      TMainWindow::ControlUpdateGuard guard;
      // Entry i stands for MinReportFontSize + i; the leading space is trimmed off again in
      // SelectFontSizeEntry.
      for ( int32_t size = MinReportFontSize; size <= MaxReportFontSize; ++size )
         FontSize_ComboBox->addItem( " " + QString::number( size ) );
   }
   SelectFontSizeEntry();

   connect( Edit, &QTextEdit::cursorPositionChanged, this, [this] { UpdateInfo(); } );
   connect( FontSize_ComboBox, &QComboBox::activated, this, [this]( int index ) { FontSize_ComboBoxSelect( index ); } );
   connect( Beautify_CheckBox, &QCheckBox::clicked, this, [this] { Beautify_CheckBoxClick(); } );
   connect( Save_Button, &QPushButton::clicked, this, [this] { Save_ButtonClick(); } );
}

void TProcessingReportFrame::SelectFontSizeEntry()
{
   TMainWindow::ControlUpdateGuard guard;
   // If fontSize matches no entry, the current selection stays as it is.
   for ( int i = 0; i < FontSize_ComboBox->count(); ++i )
      if ( FontSize_ComboBox->itemText( i ).trimmed().toInt() == fontSize )
      {
         FontSize_ComboBox->setCurrentIndex( i );
         break;
      }
}

void TProcessingReportFrame::UpdateInfo()
{
   const QTextCursor cursor = Edit->textCursor();
   // The cursor's block number is shown counted from 1.
   Info_Panel->setText( QString( " Line:%1/%2" )
                           .arg( cursor.blockNumber() + 1 )
                           .arg( Edit->document()->blockCount() + 1 ) );
}

void TProcessingReportFrame::Generate()
{
   // Blocking signals stops UpdateInfo from running on every cursor move during the rebuild, and
   // disabling updates avoids a repaint for each change; both are undone at the end, where
   // UpdateInfo is called once.
   const QSignalBlocker blocker( Edit );
   Edit->setUpdatesEnabled( false );
   ClearReport( Edit, fontName, fontSize );

   std::vector<std::string> lines;
   lines.push_back( "// " + ApplicationTitle().toStdString() );
   // A view takes precedence over a container; with neither, the report holds only the title line,
   // the date line and an empty line.
   if ( view != nullptr )
   {
      lines.push_back( "// Processing Report: " + view->FullIdentifier() );
      const TImageWindow* window = view->Window();
      // An image that has no file path is shown under the caption configured for new images.
      const std::string file = window->filePath.empty() ? CurrentPreferences.identifiers.newImageCaption
                                                        : ConvertBackslashesToSlashes( window->filePath );
      lines.push_back( "// " + window->mainView->Identifier() + " = " + file );
   }
   else if ( container != nullptr )
      lines.push_back( "// Processing Report: " + container->Id() );
   lines.push_back( "// Generated on " + ProcessContainer::FormatDateTime( qor::DateTime::Now() ) );
   lines.push_back( std::string() );
   if ( view != nullptr )
      view->ListHistory( lines );
   else if ( container != nullptr )
      container->ListInstances( lines, 0 );

   // Lines are joined with '\n' and no trailing newline: three lines give two separators.
   std::string text;
   for ( size_t i = 0; i < lines.size(); ++i )
   {
      if ( i > 0 )
         text += '\n';
      text += lines[i];
   }
   Edit->setPlainText( QString::fromStdString( text ) );

   // Colouring runs on the text already in the document, so span offsets refer to the same
   // characters the scanner read.
   if ( Beautify_CheckBox->isChecked() )
      Colorize();

   // The cursor goes back to the start so the report opens at its top.
   QTextCursor start( Edit->document() );
   Edit->setTextCursor( start );
   Edit->setUpdatesEnabled( true );
   Edit->update();
   UpdateInfo();
}

void TProcessingReportFrame::Colorize()
{
   const std::string text = Edit->toPlainText().toStdString();
   TProcessingStatusDialog& status = StatusDialog();
   bool aborted = false;
   // BeginProcessing and EndProcessing bracket the whole colouring pass, including the status
   // dialog tasks.
   if ( MainWindow != nullptr )
      MainWindow->BeginProcessing();
   status.BeginTasks( [&] {
      status.AddTask( "Processing Report: Beautify", 0, 0 );
      status.NextTask();
      qor::StatusCallback monitor;
      monitor.SetCallback( &TProcessingStatusDialog::ProgressCallback, &status );
      // The total equals the text length because the scanner's progress callback advances the
      // monitor once per character.
      monitor.Initialize( "Syntax highlighting", int64_t( text.size() ) );
      try
      {
         // The callback returns the monitor's abort state; a true result makes SyntaxSpans throw
         // ColoringAborted.
         ApplySpans( SyntaxSpans( text, [&monitor]( int64_t ) {
            monitor.Advance( 1 );
            return monitor.IsAborted();
         } ) );
      }
      catch ( const ColoringAborted& )
      {
         aborted = true;
      }
      catch ( const qor::Exception& )
      {
         aborted = true;
      }
   } );
   status.EndTasks();
   if ( MainWindow != nullptr )
      MainWindow->EndProcessing();
   if ( aborted )
   {
      // The report is made again from the start, without colours: the listing appears once.
      Beautify_CheckBox->setChecked( false );
      // The box is unticked first, so this Generate produces plain text and does not call Colorize
      // again.
      Generate();
   }
}

// Each span selects its character range and merges a format into it: Bold sets only the weight,
// Navy and DarkGreen set only the foreground, and the merge keeps the font size.
void TProcessingReportFrame::ApplySpans( const std::vector<Span>& spans )
{
   QTextCursor cursor( Edit->document() );
   for ( const Span& s : spans )
   {
      cursor.setPosition( int( s.start ) );
      cursor.setPosition( int( s.start + s.length ), QTextCursor::KeepAnchor );
      QTextCharFormat format;
      if ( s.kind == Span::Bold )
         format.setFontWeight( QFont::Bold );
      else
         format.setForeground( s.kind == Span::Navy ? QColor( 0, 0, 128 ) : QColor( 0, 128, 0 ) );
      cursor.mergeCharFormat( format );
   }
}

// Returns non-overlapping spans in increasing start order, since each span starts at i and i
// always moves past it. progress is called once for each character index from 0 to n - 1, in
// order, even when the scan stops early.
std::vector<TProcessingReportFrame::Span> TProcessingReportFrame::SyntaxSpans(
   const std::string& text, const std::function<bool( int64_t )>& progress )
{
   std::vector<Span> spans;
   const int64_t n = int64_t( text.size() );
   auto at = [&]( int64_t i ) { return text[size_t( i )]; };
   int64_t i = 0;
   int64_t reported = 0;
   while ( i < n )
   {
      if ( progress )
         for ( ; reported < i; ++reported )
            if ( progress( reported ) )
               throw ColoringAborted();
      const char c = at( i );
      // A string runs to the next quote of the same kind; a string still open at the end stops the
      // scan and leaves the rest uncoloured.
      if ( c == '"' || c == '\'' )
      {
         int64_t j = i + 1;
         while ( j < n && at( j ) != c )
            ++j;
         if ( j >= n )
            break; // open at the end: default format
         spans.push_back( { i, j + 1 - i, Span::Navy } );
         i = j + 1;
      }
      else if ( c == '+' || c == '-' || c == '.' || IsDigit( c ) )
      {
         bool hex = false, exponent = false, sign = false;
         int64_t j = i + 1;
         for ( ; j < n; ++j )
         {
            const char d = char( std::toupper( static_cast<unsigned char>( at( j ) ) ) );
            if ( IsDigit( d ) )
               continue;
            // A, B, C and F continue a number only after "0x"; D and E are hex digits there and
            // otherwise a single exponent marker.
            if ( d == 'A' || d == 'B' || d == 'C' || d == 'F' )
            {
               if ( hex )
                  continue;
               break;
            }
            if ( d == 'D' || d == 'E' )
            {
               if ( hex )
                  continue;
               if ( exponent )
                  break;
               exponent = true;
               continue;
            }
            if ( ( d == '+' || d == '-' ) && exponent && !sign )
            {
               sign = true;
               continue;
            }
            if ( d == '.' && !hex && !exponent )
               continue;
            // 'X' counts only right after the first character, so "0x1F" is one hex number.
            if ( d == 'X' && j == i + 1 )
            {
               hex = true;
               continue;
            }
            break;
         }
         // A number that runs to the end of the text stops the scan and stays uncoloured.
         if ( j >= n )
            break;
         spans.push_back( { i, j - i, Span::Navy } );
         // A lone sign followed by a space, as in "a - b", still gets a one-character Navy span.
         i = j + 1; // the ending character starts nothing
      }
      else if ( c == '/' )
      {
         // A "//" comment is coloured up to, but not including, the line break, and scanning
         // resumes at the break.
         if ( i + 1 < n && at( i + 1 ) == '/' )
         {
            int64_t j = i + 2;
            while ( j < n && at( j ) != '\r' && at( j ) != '\n' )
               ++j;
            if ( j >= n )
               break;
            spans.push_back( { i, j - i, Span::DarkGreen } );
            i = j;
         }
         else
            i += 2;
      }
      else if ( IsLetter( c ) || c == '_' )
      {
         // An identifier is coloured only when a line break, '(', ',', ':', ';' or '{' follows it
         // directly: "Run(" makes "Run" bold, while "true," is coloured Navy.
         int64_t j = i + 1;
         while ( j < n && ( IsLetter( at( j ) ) || IsDigit( at( j ) ) || at( j ) == '_' ) )
            ++j;
         if ( j >= n )
            break;
         const char end = at( j );
         if ( end == '\r' || end == '\n' || end == '(' || end == ',' || end == ':' || end == ';' || end == '{' )
         {
            const std::string word = text.substr( size_t( i ), size_t( j - i ) );
            spans.push_back( { i, j - i, word == "true" || word == "false" ? Span::Navy : Span::Bold } );
         }
         // As with numbers, the character that ends the word is skipped.
         i = j + 1;
      }
      else
         ++i;
   }
   // Reports the positions not yet reported, so the monitor reaches the text length even after an
   // early break.
   if ( progress )
      for ( ; reported < n; ++reported )
         if ( progress( reported ) )
            throw ColoringAborted();
   return spans;
}

void TProcessingReportFrame::FontSize_ComboBoxSelect( int index )
{
   if ( MainWindow != nullptr && MainWindow->UpdatingControls() )
      return;
   // Entry index to point size: entry 3 gives MinReportFontSize + 3.
   fontSize = MinReportFontSize + index;
   const QSignalBlocker blocker( Edit );
   // Merging only the point size into every character keeps existing colours and bold; the default
   // font is changed too, and the next Generate passes fontSize to ClearReport, so the size
   // survives a rebuild.
   QTextCursor all( Edit->document() );
   all.select( QTextCursor::Document );
   QTextCharFormat size;
   size.setFontPointSize( fontSize );
   all.mergeCharFormat( size );
   QFont font = Edit->document()->defaultFont();
   font.setPointSize( fontSize );
   Edit->document()->setDefaultFont( font );
   UpdateInfo();
}

void TProcessingReportFrame::Beautify_CheckBoxClick()
{
   // The report is rebuilt from scratch, so unticking removes colours and ticking adds them.
   Generate();
}

void TProcessingReportFrame::SaveTo( const QString& path )
{
   SaveReportDocument( *Edit->document(), fontName, fontSize, path );
}

void TProcessingReportFrame::Save_ButtonClick()
{
   QString directory;
   QString proposed;
   // The proposed name comes from the image file: base name, then "_" and the view identifier for
   // previews, then "_processing"; /img/M31.fit gives the directory /img and "M31_processing".
   // Without a view or a path both stay empty.
   if ( view != nullptr && !view->Window()->filePath.empty() )
   {
      const QFileInfo file( QString::fromStdString( view->Window()->filePath ) );
      directory = file.absolutePath();
      proposed = file.completeBaseName();
      if ( view->IsPreview() )
         proposed += "_" + QString::fromStdString( view->Identifier() );
      proposed += "_processing";
   }
   const QString name = AskReportFileName( "Save Processing Report", directory, proposed );
   // An empty name means the dialog was cancelled.
   if ( name.isEmpty() )
      return;
   try
   {
      SaveTo( name );
   }
   catch ( ... )
   {
      // Any exception from saving is reported here and the frame stays as it was.
      ReportCaughtFailure( "windows/frames/ProcessingReportFrame", __LINE__ );
   }
}

QTextEdit* MakeReportEdit( QWidget* parent )
{
   // parent is dereferenced for its palette below, so it must not be null.
   auto* edit = new QTextEdit( parent );
   edit->setObjectName( "Edit" );
   edit->setReadOnly( true );
   edit->setLineWrapMode( QTextEdit::NoWrap );
   edit->setHorizontalScrollBarPolicy( Qt::ScrollBarAlwaysOn );
   edit->setVerticalScrollBarPolicy( Qt::ScrollBarAlwaysOn );
   QPalette p = edit->palette();
   // The editor's background takes the parent palette's tooltip base colour.
   p.setColor( QPalette::Base, parent->palette().color( QPalette::ToolTipBase ) );
   edit->setPalette( p );
   return edit;
}

void ClearReport( QTextEdit* edit, const QString& fontName, int32_t pointSize )
{
   edit->clear();
   QFont font( fontName );
   // The Monospace hint lets Qt fall back to a fixed-width font when fontName is not available,
   // which keeps the listing's columns aligned.
   font.setStyleHint( QFont::Monospace );
   font.setPointSize( pointSize );
   edit->document()->setDefaultFont( font );
}

QString AskReportFileName( const QString& title, const QString& directory, const QString& proposedName )
{
   // With no proposed name the dialog starts in the directory itself; otherwise the name is joined
   // to it.
   const QString start = proposedName.isEmpty() ? directory : QDir( directory ).filePath( proposedName );
   return platform::FileDialogs::getSaveFileName( nullptr, title, start, SaveFilter, nullptr, { "rtf", "txt" } );
}
