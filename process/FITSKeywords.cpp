#include "process/FITSKeywords.h"

#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "classlib/File.h"
#include "classlib/FileReplacement.h"
#include "formats/FITS.h"
#include "formats/FITSOptions.h"
#include "formats/ImageMemory.h"
#include "process/ProcessWindowService.h"
#include "support/ToolkitError.h"
#include "support/Utils.h"

namespace
{

// Three int32 lengths: the least a keyword takes in a stream.
constexpr int64_t MinimumKeywordSize = 12;
// How much of a stream is read or written at a time.
constexpr int64_t ChunkSize = 64 * 1024;

// A set that cannot be read or written whole, told before any of its keywords is.
class FITSKeywordSetRefused : public qor::File::Exception
{
public:
   FITSKeywordSetRefused( std::string path, std::string description )
       : qor::File::Exception( std::move( path ) ), description( std::move( description ) )
   {
   }
   std::string Description() const override { return description; }

private:
   std::string description;
};

// Refuses a declared count of keywords whose records the memory left to the program could not hold. The rest of
// the stream bounds the count already, but a keyword takes several times the bytes of its smallest stream form:
// the allocation would be granted and the program killed when it filled it.
void CheckMemoryFor( const qor::File& file, int32_t count )
{
   const std::string shortfall = formats::MemoryShortfallFor(
       uint64_t( count ) * sizeof( FITSHeaderKeyword ), "read a set of " + std::to_string( count ) + " FITS keywords" );
   if ( !shortfall.empty() )
      throw FITSKeywordSetRefused( file.Path(), shortfall );
}

// Reads the fields of a stream through a buffer filled a chunk at a time, never past the file's end, and leaves the
// file just after the last field taken, as reading field by field would (more may follow in the same stream).
class StreamReader
{
public:
   explicit StreamReader( qor::File& file ) : file( file ), start( file.Position() ) {}

   // What is left to read, in the buffer and in the file.
   int64_t BytesLeft() const { return int64_t( buffer.size() - next ) + file.BytesLeft(); }

   int32_t ReadInt32()
   {
      Need( sizeof( int32_t ) );
      int32_t value;
      std::memcpy( &value, buffer.data() + next, sizeof value );
      next += sizeof value;
      return value;
   }

   // The same checks as qor::File::ReadString, before anything is allocated. A text longer than a chunk is read
   // straight into its string, so that it is not held twice.
   std::string ReadText()
   {
      const int32_t length = ReadInt32();
      if ( length < 0 )
         throw qor::File::ReadError( file.Path() );
      const size_t held = buffer.size() - next;
      if ( size_t( length ) <= held || length <= ChunkSize )
      {
         Need( size_t( length ) );
         std::string text( buffer.data() + next, size_t( length ) );
         next += size_t( length );
         return text;
      }
      if ( length > BytesLeft() )
         throw qor::File::UnexpectedEndOfFile( file.Path() );
      std::string text( buffer.data() + next, held );
      text.resize( size_t( length ) );
      file.Read( text.data() + held, int64_t( length ) - int64_t( held ) );
      taken += int64_t( buffer.size() ) + int64_t( length ) - int64_t( held );
      buffer.clear();
      next = 0;
      return text;
   }

   // Puts the file's position after the last field taken.
   void Finish() { file.Seek( start + taken + int64_t( next ) ); }

private:
   // Makes the buffer hold at least `bytes` bytes from `next`; a field beyond the end of the file fails before
   // anything is allocated for it.
   void Need( size_t bytes )
   {
      const size_t held = buffer.size() - next;
      if ( held >= bytes )
         return;
      if ( int64_t( bytes ) > BytesLeft() )
         throw qor::File::UnexpectedEndOfFile( file.Path() );
      taken += int64_t( next );
      buffer.erase( buffer.begin(), buffer.begin() + std::ptrdiff_t( next ) );
      next = 0;
      const int64_t more = std::min( std::max<int64_t>( ChunkSize, int64_t( bytes - held ) ), file.BytesLeft() );
      buffer.resize( held + size_t( more ) );
      file.Read( buffer.data() + held, more );
   }

   qor::File& file;
   const int64_t start;
   int64_t taken = 0; // bytes of the stream taken before what the buffer holds
   std::vector<char> buffer;
   size_t next = 0;
};

void AppendInt32( std::string& stream, int32_t value )
{
   stream.append( reinterpret_cast<const char*>( &value ), sizeof value );
}

void AppendText( std::string& stream, const std::string& text )
{
   AppendInt32( stream, int32_t( text.size() ) );
   stream += text;
}

bool HasLineBreak( const std::string& text )
{
   return text.find_first_of( "\r\n" ) != std::string::npos;
}

} // namespace

void ReadFITSKeywords( qor::File& file, FITSKeywordList& keywords )
{
   StreamReader reader( file );
   const int32_t count = reader.ReadInt32();
   if ( count < 0 )
      throw qor::File::ReadError( file.Path() );
   if ( count > reader.BytesLeft() / MinimumKeywordSize )
      throw FITSKeywordSetRefused( file.Path(), "The FITS keyword set claims " + std::to_string( count ) +
                                                    " keywords, more than the rest of the file can hold" );
   CheckMemoryFor( file, count );
   keywords.reserve( keywords.size() + size_t( count ) );
   for ( int32_t i = 0; i < count; ++i )
   {
      std::string name = reader.ReadText();
      std::string value = reader.ReadText();
      std::string comment = reader.ReadText();
      // Judged by the name the keyword ends up with: the keyword trims what it is given.
      FITSHeaderKeyword keyword( name, value, comment );
      if ( !IsReservedFITSKeyword( keyword.name ) )
         keywords.push_back( std::move( keyword ) );
   }
   reader.Finish();
}

void WriteFITSKeywords( qor::File& file, const FITSKeywordList& keywords )
{
   size_t count = 0;
   for ( const FITSHeaderKeyword& k : keywords )
      if ( !IsReservedFITSKeyword( k.name ) )
         ++count;
   // The stream's count is an int32: a larger set could not be read back, and is not written.
   if ( count > size_t( INT32_MAX ) )
      throw FITSKeywordSetRefused( file.Path(), "More FITS keywords than a keyword set file can hold" );
   // Written a chunk at a time: a set made from a large header would otherwise take seconds of calls per field.
   std::string chunk;
   chunk.reserve( size_t( ChunkSize ) );
   AppendInt32( chunk, int32_t( count ) );
   for ( const FITSHeaderKeyword& k : keywords )
      if ( !IsReservedFITSKeyword( k.name ) )
      {
         AppendText( chunk, k.name );
         AppendText( chunk, k.value );
         AppendText( chunk, k.comment );
         if ( int64_t( chunk.size() ) >= ChunkSize )
         {
            file.Write( chunk.data(), int64_t( chunk.size() ) );
            chunk.clear();
         }
      }
   file.Write( chunk.data(), int64_t( chunk.size() ) );
}

std::string FITSKeywordsText( const FITSKeywordList& keywords )
{
   std::string text = "// FITS Header Keywords Collection\r\n// Generated by " + ProgramTitle() + "\r\n\r\n";
   for ( const FITSHeaderKeyword& k : keywords )
   {
      if ( IsReservedFITSKeyword( k.name ) )
         continue;
      if ( HasLineBreak( k.name ) || HasLineBreak( k.value ) || HasLineBreak( k.comment ) )
         throw ToolkitError( "The FITS keyword " + k.name +
                             " holds a line break and cannot be listed in a text file." );
      text += k.name;
      if ( !k.name.empty() )
         text += " = " + k.value;
      if ( !k.comment.empty() )
         text += " //" + k.comment;
      text += "\r\n";
   }
   return text;
}

void ExportFITSKeywordsText( const std::string& path, const FITSKeywordList& keywords )
{
   const std::string text = FITSKeywordsText( keywords );
   // As every save: a link is followed only where nobody else could have put it at its name.
   qor::FileReplacement replacement( qor::FileReplacement::ResolvedTarget( path ) );
   replacement.Write( text.data(), text.size() );
   replacement.Commit();
}

// ---- Module --------------------------------------------------------------------------------------------------------

FITSKeywordsModule::~FITSKeywordsModule() = default;

std::string FITSKeywordsModule::Description() const
{
   return "FITS Header Keywords Module";
}

uint32_t FITSKeywordsModule::ModuleType() const
{
   return TypeId;
}

void FITSKeywordsModule::ReadData()
{
   ReadFITSKeywords( *file, keywords );
}

void FITSKeywordsModule::WriteData()
{
   WriteFITSKeywords( *file, keywords );
}

// ---- Parameters ----------------------------------------------------------------------------------------------------

std::unique_ptr<Process::Parameters> FITSKeywords::Parameters::Clone() const
{
   auto clone = std::make_unique<Parameters>();
   clone->Assign( *this );
   return clone;
}

void FITSKeywords::Parameters::Assign( const Process::Parameters& source )
{
   const FITSKeywordList from = dynamic_cast<const Parameters&>( source ).keywords;
   keywords.clear();
   for ( const FITSHeaderKeyword& k : from )
      if ( !IsReservedFITSKeyword( k.name ) )
         keywords.push_back( k );
}

void FITSKeywords::Parameters::Read( qor::File& file, float )
{
   ReadFITSKeywords( file, keywords );
}

void FITSKeywords::Parameters::Write( qor::File& file, float ) const
{
   WriteFITSKeywords( file, keywords );
}

std::string FITSKeywords::Parameters::ToText( int32_t level ) const
{
   std::string text = "keywords = {\n";
   if ( level < 0 )
   {
      size_t count = 0;
      for ( const FITSHeaderKeyword& k : keywords )
         if ( !IsReservedFITSKeyword( k.name ) )
            ++count;
      text += "count=" + std::to_string( count ) + "...";
   }
   else
   {
      bool first = true;
      for ( const FITSHeaderKeyword& k : keywords )
      {
         if ( IsReservedFITSKeyword( k.name ) )
            continue;
         if ( !first )
            text += ",\n";
         first = false;
         text += "{ \"" + k.name + "\", \"" + k.value + "\", \"" + k.comment + "\" }";
      }
   }
   return text + "\n}";
}

// ---- Process -------------------------------------------------------------------------------------------------------

FITSKeywords::FITSKeywords()
{
   parameters = std::make_unique<Parameters>();
}

FITSKeywords::FITSKeywords( const FITSKeywords& source ) : ImageProcess( source )
{
   parameters = source.parameters->Clone();
}

std::unique_ptr<Process> FITSKeywords::Clone() const
{
   return std::make_unique<FITSKeywords>( *this );
}

std::string FITSKeywords::Id() const
{
   return "FITSKeywords";
}

bool FITSKeywords::IsInterface( const QWidget* form ) const
{
   return form != nullptr && form->inherits( "TFITSHeaderWindow" );
}

bool FITSKeywords::IsInterfaceAvailable() const
{
   return IsProcessInterfaceAvailable( Id() );
}

void FITSKeywords::LaunchInterface()
{
   if ( !OpenProcessWindow( *this ) )
      ImageProcess::LaunchInterface();
}

void FITSKeywords::DoExecuteOn( ProcessView& view )
{
   FITSOptions* options = view.FITSOptionsRecord();
   if ( options == nullptr )
      return;
   // Built apart first, so that a failure leaves the window's list as it was.
   FITSOptions updated;
   for ( const FITSHeaderKeyword* k : options->keywords )
      if ( IsReservedFITSKeyword( k->name ) )
         updated.keywords.Add( new FITSHeaderKeyword( *k ) );
   for ( const FITSHeaderKeyword& k : Values().keywords )
      updated.keywords.Add( new FITSHeaderKeyword( k ) );
   options->ClearKeywords();
   for ( FITSHeaderKeyword* k : updated.keywords )
      options->keywords.Add( k );
   updated.keywords.Clear();
   view.Modified( false );
}

bool FITSKeywords::IsMaskable( const ProcessView&, const MaskTarget* ) const
{
   return false;
}

uint32_t FITSKeywords::UndoFlags( const ProcessView& ) const
{
   return UndoFITSKeywords;
}
