/*
 * Serializes, validates, prints and runs the parameters of the background-extraction process. The
 * parameter record streams the model points (x, y and one value row per channel), the fit settings
 * and the drawn interface samples, and Read keeps a stream only after every count and number
 * passes its checks. A run hands the points to ComputeBackgroundModel and opens the returned image
 * in a new window, leaving the target untouched. The action, dialog and session queries go to the
 * dynamic session service by process identifier, so this class never reaches window code directly.
 */
#include "process/DynamicBackgroundExtraction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "classlib/BackgroundModel.h"
#include "classlib/Exception.h"
#include "classlib/File.h"
#include "classlib/Image.h"
#include <QAction>
#include <QWidget>

#include "process/DynamicSessionService.h"
#include "process/ImageWindowService.h"
#include "process/Preferences.h"

namespace
{

const char* const invalidText = "Invalid DynamicBackgroundExtraction parameters";
// Stream size of one SampleData record: three floats (12 bytes), four flag bytes and three channel
// floats (12 bytes), so 12 + 4 + 12 = 28. Read uses it to bound the record count.
constexpr int64_t SampleDataSize = 28;

bool Finite( float v )
{
   return std::isfinite( v );
}

bool AllFinite( const std::vector<float>& values )
{
   return std::all_of( values.begin(), values.end(), Finite );
}

// Resizes before reading so the buffer holds exactly n floats. The caller has already checked that
// the stream still has those bytes.
void ReadFloats( qor::File& file, std::vector<float>& values, int32_t n )
{
   values.resize( size_t( n ) );
   file.Read( values.data(), int64_t( n ) * int64_t( sizeof( float ) ) );
}

void WriteFloats( qor::File& file, const std::vector<float>& values )
{
   // Writes the raw float bytes of the whole vector with no count, so the reader must take the
   // length from the header counts.
   file.Write( values.data(), int64_t( values.size() ) * int64_t( sizeof( float ) ) );
}

// A record of the current layout, or of the 1.0 layout (the fixed flag in byte 13, no axial count).
DynamicBackgroundExtraction::SampleData ReadSampleData( qor::File& file, bool version10 )
{
   DynamicBackgroundExtraction::SampleData s;
   s.x = file.ReadValue<float>();
   s.y = file.ReadValue<float>();
   s.r = file.ReadValue<float>();
   // The four flag bytes are read as one block. In the 1.0 layout only the first two carry data,
   // and nA and reserved keep their zero defaults.
   uint8_t bytes[4];
   file.Read( bytes, 4 );
   s.symmetries = bytes[0];
   if ( version10 )
      s.fixed = bytes[1];
   else
   {
      s.nA = bytes[1];
      s.reserved = bytes[2];
      s.fixed = bytes[3];
   }
   for ( float& v : s.f )
      v = file.ReadValue<float>();
   return s;
}

// Formats up to three doubles into a 128-byte buffer; snprintf truncates longer output, and
// arguments the format string does not use are ignored.
std::string Format( const char* format, double a, double b = 0, double c = 0 )
{
   char buffer[128];
   std::snprintf( buffer, sizeof( buffer ), format, a, b, c );
   return buffer;
}

} // namespace

// ---- Parameters -------------------------------------------------------------------------------------------------

std::unique_ptr<Process::Parameters> DynamicBackgroundExtraction::Parameters::Clone() const
{
   return std::make_unique<Parameters>( *this );
}

void DynamicBackgroundExtraction::Parameters::Assign( const Process::Parameters& source )
{
   *this = dynamic_cast<const Parameters&>( source );
   // Clearing the reserved byte after the copy means a record that came through Assign always
   // writes zero in that byte.
   for ( SampleData& s : interfaceSamples )
      s.reserved = 0;
}

void DynamicBackgroundExtraction::Parameters::SetPoints( int32_t n, int32_t c )
{
   numberOfSamples = n;
   numberOfChannels = c;
   // Example: SetPoints(10, 3) gives x and y 10 zeros each and f 3 rows of 10. SetPoints(10, 0)
   // stores both counts but leaves all three arrays empty.
   const size_t count = HasPoints() ? size_t( n ) : 0;
   x.assign( count, 0.0f );
   y.assign( count, 0.0f );
   f.assign( HasPoints() ? size_t( c ) : 0, std::vector<float>( count, 0.0f ) );
}

void DynamicBackgroundExtraction::Parameters::Read( qor::File& file, float version )
{
   // Everything is read into a local record and moved into *this only at the end, so any throw
   // leaves the current parameters as they were.
   Parameters p;
   p.numberOfSamples = file.ReadValue<int32_t>();
   p.numberOfChannels = file.ReadValue<int32_t>();
   const int32_t n = p.numberOfSamples, c = p.numberOfChannels;
   // Rejects a negative sample count, a channel count other than 0, 1 or 3, and samples declared
   // with no channel.
   if ( n < 0 || ( c != 0 && c != 1 && c != 3 ) || ( n > 0 && c == 0 ) )
      throw qor::GenericException( invalidText );
   if ( p.HasPoints() )
   {
      // Computed in 64 bits. For n = 100 and c = 3 the point block needs 100 * (2 + 3) * 4 = 2000
      // bytes, and a claim larger than the rest of the stream is refused before anything is
      // allocated.
      if ( int64_t( n ) * ( 2 + c ) * int64_t( sizeof( float ) ) > file.BytesLeft() )
         throw qor::GenericException( invalidText );
      ReadFloats( file, p.x, n );
      ReadFloats( file, p.y, n );
      p.f.resize( size_t( c ) );
      for ( std::vector<float>& row : p.f )
         ReadFloats( file, row, n );
   }
   p.continuityOrder = file.ReadValue<int32_t>();
   p.smoothing = file.ReadValue<float>();
   p.subsample = file.ReadValue<int32_t>();
   const int32_t count = file.ReadValue<int32_t>();
   // The count is bounded by the bytes left divided by 28, so a corrupt count cannot make reserve
   // allocate more records than the stream could hold.
   if ( count < 0 || count > file.BytesLeft() / SampleDataSize )
      throw qor::GenericException( invalidText );
   const bool version10 = Process::StreamVersion( version ) == Process::StreamVersion( 1.0f );
   p.interfaceSamples.reserve( size_t( count ) );
   for ( int32_t i = 0; i < count; ++i )
      p.interfaceSamples.push_back( ReadSampleData( file, version10 ) );
   p.tolerance = file.ReadValue<float>();
   // 1.0 streams carry no centre of symmetry, so the local record keeps its 0.5, 0.5 defaults.
   if ( !version10 )
   {
      p.symmetryCenterX = file.ReadValue<float>();
      p.symmetryCenterY = file.ReadValue<float>();
   }

   // Validation runs after the whole stream has been consumed. Finiteness is checked on every
   // point, every value row and every interface sample, including all three of its channel values.
   bool valid = p.continuityOrder >= 2 && p.continuityOrder <= 5 && p.subsample >= 1 && Finite( p.smoothing ) &&
                p.smoothing >= 0 && Finite( p.tolerance ) && Finite( p.symmetryCenterX ) &&
                Finite( p.symmetryCenterY ) && AllFinite( p.x ) && AllFinite( p.y );
   for ( const std::vector<float>& row : p.f )
      valid = valid && AllFinite( row );
   for ( const SampleData& s : p.interfaceSamples )
      valid = valid && Finite( s.x ) && Finite( s.y ) && Finite( s.r ) &&
              std::all_of( s.f.begin(), s.f.end(), Finite );
   if ( !valid )
      throw qor::GenericException( invalidText );
   *this = std::move( p );
}

void DynamicBackgroundExtraction::Parameters::Write( qor::File& file, float ) const
{
   file.WriteValue( numberOfSamples );
   file.WriteValue( numberOfChannels );
   // The point arrays follow only when both counts are nonzero. Their lengths are not written, so
   // x, y and each row of f must hold numberOfSamples values for the stream to read back.
   if ( numberOfSamples != 0 && numberOfChannels != 0 )
   {
      WriteFloats( file, x );
      WriteFloats( file, y );
      for ( const std::vector<float>& row : f )
         WriteFloats( file, row );
   }
   file.WriteValue( continuityOrder );
   file.WriteValue( smoothing );
   file.WriteValue( subsample );
   file.WriteValue( int32_t( interfaceSamples.size() ) );
   for ( const SampleData& s : interfaceSamples )
   {
      file.WriteValue( s.x );
      file.WriteValue( s.y );
      file.WriteValue( s.r );
      // The flag bytes are always written in the 1.1 order (symmetries, nA, reserved, fixed),
      // whatever version is passed in.
      const uint8_t bytes[4] = { s.symmetries, s.nA, s.reserved, s.fixed };
      file.Write( bytes, 4 );
      for ( float v : s.f )
         file.WriteValue( v );
   }
   file.WriteValue( tolerance );
   file.WriteValue( symmetryCenterX );
   file.WriteValue( symmetryCenterY );
}

std::string DynamicBackgroundExtraction::Parameters::ToText( int32_t level ) const
{
   std::string text = "numberOfSamples=" + std::to_string( numberOfSamples ) +
                      ",\nnumberOfChannels=" + std::to_string( numberOfChannels );
   // Value columns are printed only when the record has points. A negative level prints the counts
   // followed by ",..." in place of the samples and the interface data.
   const int32_t channels = HasPoints() ? numberOfChannels : 0;
   if ( level < 0 )
      text += ",...";
   else
   {
      text += ",\n\n// Sample format: {x, y, f0, ..., fn-1}\nsamples={";
      for ( size_t i = 0; i < x.size(); ++i )
      {
         if ( i > 0 )
            text += ",";
         // The number of sample rows comes from x.size(), and the value for channel k of sample i
         // is read from f[k][i].
         text += Format( "\n\t{%+8.5f, %+8.5f", x[i], y[i] );
         for ( int32_t k = 0; k < channels; ++k )
            text += Format( ", %.4f", f[size_t( k )][i] );
         text += "}";
      }
      text += "\n}";
   }
   text += ",\n\ncontinuityOrder=" + std::to_string( continuityOrder ) + Format( ",\nsmoothing=%.3f", smoothing ) +
           ",\nsubsample=" + std::to_string( subsample );
   if ( level >= 0 )
   {
      text += ",\n\n// Interface data\n\ntolerance=" + Format( "%.3f", tolerance ) +
              Format( ",\nsymmetryCenter={%.5f, %.5f}", symmetryCenterX, symmetryCenterY ) +
              ",\n\n// Interface sample format: {x, y, r, H, V, D, A, nA, fixed, f0, ..., fn-1}\ninterfaceSamples={";
      for ( size_t i = 0; i < interfaceSamples.size(); ++i )
      {
         const SampleData& s = interfaceSamples[i];
         if ( i > 0 )
            text += ",";
         char buffer[160];
         // The low four bits of the symmetry byte become the H, V, D and A columns; for symmetries
         // = 5 the row shows 1, 0, 1, 0.
         std::snprintf( buffer, sizeof( buffer ), "\n\t{%.5f, %.5f, %.5f, %d, %d, %d, %d, %2d, %d", double( s.x ),
                        double( s.y ), double( s.r ), s.symmetries & 1, ( s.symmetries >> 1 ) & 1,
                        ( s.symmetries >> 2 ) & 1, ( s.symmetries >> 3 ) & 1, int( s.nA ), int( s.fixed ) );
         text += buffer;
         // At most three values are printed because SampleData::f holds three.
         for ( int32_t k = 0; k < std::min( numberOfChannels, 3 ); ++k )
            text += Format( ", %.4f", s.f[size_t( k )] );
         text += "}";
      }
      text += "\n}";
   }
   return text;
}

// ---- Process ----------------------------------------------------------------------------------------------------

DynamicBackgroundExtraction::DynamicBackgroundExtraction()
{
   // Each instance owns its own Parameters, and the copy constructor clones them, so two instances
   // never share a record.
   parameters = std::make_unique<Parameters>();
}

DynamicBackgroundExtraction::DynamicBackgroundExtraction( const DynamicBackgroundExtraction& source )
   : DynamicProcess( source )
{
   parameters = source.parameters->Clone();
}

std::unique_ptr<Process> DynamicBackgroundExtraction::Clone() const
{
   return std::make_unique<DynamicBackgroundExtraction>( *this );
}

std::unique_ptr<Process> DynamicBackgroundExtraction::ProbeInstance() const
{
   return std::make_unique<DynamicBackgroundExtraction>();
}

std::string DynamicBackgroundExtraction::Id() const
{
   return "DynamicBackgroundExtraction";
}

float DynamicBackgroundExtraction::Version() const
{
   return 1.1f;
}

QAction* DynamicBackgroundExtraction::Action() const
{
   // This and the session queries below get the service's empty answers until the windows layer
   // installs it.
   return DynamicSessionModeAction( Id() );
}

bool DynamicBackgroundExtraction::IsInterface( const QWidget* form ) const
{
   return form != nullptr && form->inherits( "TDynamicBackgroundExtractionDialog" );
}

bool DynamicBackgroundExtraction::IsInterfaceAvailable() const
{
   const QAction* action = Action();
   // The interface counts as available only when the mode action exists and is enabled.
   return action != nullptr && action->isEnabled();
}

void DynamicBackgroundExtraction::LaunchInterface()
{
   StartDynamicSessionFromInstance( *this );
}

bool DynamicBackgroundExtraction::IsSessionActive( const ProcessView& view ) const
{
   return HasDynamicSession( view, Id() );
}

const ProcessSessionDialog* DynamicBackgroundExtraction::SessionDialog() const
{
   return DynamicSessionDialog( Id() );
}

void DynamicBackgroundExtraction::DoExecuteOn( ProcessView& view )
{
   const Parameters& p = Params();
   const qor::Image* target = view.TargetImage();
   // With no target image the run does nothing and throws nothing.
   if ( target == nullptr )
      return;
   // The six-sample minimum is checked before HasPoints, so a record with too few samples gets the
   // more specific message.
   if ( p.numberOfSamples < 6 )
      throw qor::GenericException( "At least six samples are required" );
   if ( !p.HasPoints() )
      throw qor::GenericException( invalidText );

   // The model input borrows raw pointers into the parameter arrays. They stay valid because p is
   // not changed during this call.
   std::vector<const float*> rows;
   for ( const std::vector<float>& row : p.f )
      rows.push_back( row.data() );
   qor::BackgroundModelInput input;
   input.n = p.numberOfSamples;
   input.x = p.x.data();
   input.y = p.y.data();
   input.f = rows;
   input.order = p.continuityOrder;
   input.smoothing = p.smoothing;
   input.width = target->Width();
   input.height = target->Height();
   input.subsample = p.subsample;
   // The status callback and its data come from the target image, and each text the model
   // computation reports is added to the view as a status task.
   std::unique_ptr<qor::Image> model =
      qor::ComputeBackgroundModel( input, target->Status().Callback(), target->Status().Data(),
                                   [&view]( const std::string& text ) { view.AddStatusTask( text, 2 ); } );

   ImageWindowService& windows = ImageWindows();
   // The identifier starts from the view's full id plus the preferences' postfix, and the window
   // service makes it unique.
   const std::string identifier =
      windows.UniqueImageIdentifier( view.FullId() + CurrentPreferences.identifiers.backgroundModelPostfix );
   const qor::RGBColorSystem* rgbws = view.RGBWorkingSpace();
   // A view without its own RGB working space gets the global one for the new window.
   if ( rgbws == nullptr )
      rgbws = &windows.GlobalRGBWorkingSpace();
   ProcessView& modelView = windows.CreateImageWindow( std::move( model ), identifier, *rgbws );
   // The new model window is flagged as modified.
   modelView.Modified( true );
}

bool DynamicBackgroundExtraction::IsMaskable( const ProcessView&, const MaskTarget* ) const
{
   return false;
}

bool DynamicBackgroundExtraction::ModifiesTarget( const ProcessView& ) const
{
   // The target is never written; the model goes only to a new window.
   return false;
}
