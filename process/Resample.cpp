/*
 * Computes an image's new pixel dimensions under one of several sizing modes and resamples the
 * image to them. The modes are a relative scale, absolute pixels, absolute centimetres or inches
 * at a resolution, or a target pixel count. Parameters are serialized in a fixed order, checked on
 * read and rendered as text. GetNewSize takes the view's resolution from the image windows and
 * passes it to CalculateNewSize. ModifiesTarget and DoExecuteOn both use that path, so the size
 * predicted is the size applied. After resampling, the geometry change is finished and, unless
 * keepResolution is set, the view's resolution is replaced by the parameters'.
 */
#include "process/Resample.h"

#include <QWidget>

#include <cmath>
#include <cstdio>

#include "classlib/Exception.h"
#include "classlib/File.h"
#include "classlib/Image.h"
#include "classlib/Math.h"
#include "process/ImageWindowService.h"
#include "process/ProcessWindowService.h"

namespace
{

// Conversion factors between inches and centimetres: 1/2.54 and 2.54.
constexpr float InchesPerCm = float( 0.39370078740157477 );
constexpr float CmPerInch = 2.54f;

// A float size as an integer side: halves to even for nearest, toward zero otherwise; 0 for a value that is not a
// number or does not fit (the caller's size check refuses it).
int32_t Side( float value, bool nearest )
{
   const float v = nearest ? qor::Round( value ) : qor::Trunc( value );
   // The negated range test also refuses NaN, which fails both comparisons; a value such as 3e9
   // gives 0.
   if ( !( v >= -2147483648.0f && v < 2147483648.0f ) )
      return 0;
   return int32_t( v );
}

std::string Format( const char* format, double value )
{
   char text[64];
   std::snprintf( text, sizeof( text ), format, value );
   return text;
}

std::string FormatInt( const char* format, float value )
{
   char text[64];
   // Sides print truncated, so a stored width of 99.7 prints as 99.
   std::snprintf( text, sizeof( text ), format, Side( value, false ) );
   return text;
}

} // namespace

std::unique_ptr<Process::Parameters> Resample::Parameters::Clone() const
{
   return std::make_unique<Parameters>( *this );
}

void Resample::Parameters::Assign( const Process::Parameters& source )
{
   *this = dynamic_cast<const Parameters&>( source );
}

void Resample::Parameters::Read( qor::File& file, float version )
{
   // Reads into a temporary, so a stream refused by the check below leaves this object unchanged.
   Parameters p;
   p.mode = uint8_t( file.ReadValue<int32_t>() & 0xff );
   p.absoluteMode = uint8_t( file.ReadValue<int32_t>() & 0xff );
   p.xSize = file.ReadValue<float>();
   p.ySize = file.ReadValue<float>();
   p.interpolation.Read( file, version );
   p.resolution = file.ReadValue<float>();
   p.metric = file.ReadValue<uint8_t>() != 0;
   p.keepResolution = file.ReadValue<uint8_t>() != 0;
   // Sizes become integers and the resolution divides them: a damaged stream must not carry NaN or infinities.
   if ( !std::isfinite( p.xSize ) || !std::isfinite( p.ySize ) || !std::isfinite( p.resolution ) ||
        !( p.resolution > 0 ) )
      throw qor::GenericException( "Invalid resample sizes or resolution" );
   *this = p;
}

void Resample::Parameters::Write( qor::File& file, float version ) const
{
   // The int8_t cast sign-extends, and Read's & 0xff undoes it: a code of 200 is written as -56
   // and reads back as 200.
   file.WriteValue( int32_t( int8_t( mode ) ) );
   file.WriteValue( int32_t( int8_t( absoluteMode ) ) );
   file.WriteValue( xSize );
   file.WriteValue( ySize );
   interpolation.Write( file, version );
   file.WriteValue( resolution );
   file.WriteValue( uint8_t( metric ? 1 : 0 ) );
   file.WriteValue( uint8_t( keepResolution ? 1 : 0 ) );
}

std::string Resample::Parameters::ToText( int32_t level ) const
{
   std::string text;
   auto sizes = [&]( const char* format, bool integer )
   {
      auto item = [&]( const char* key, float value )
      {
         text += std::string( ",\n" ) + key + "=" + ( integer ? FormatInt( format, value ) : Format( format, value ) );
      };
      // forceHeight prints only the height and forceWidth only the width, since CalculateNewSize
      // derives the other side from the aspect ratio.
      if ( absoluteMode != forceHeight )
         item( "width", xSize );
      if ( absoluteMode != forceWidth )
         item( "height", ySize );
   };
   switch ( mode )
   {
   case absolutePixels:
      text = "mode=\"absolute\"";
      sizes( "%d", true );
      break;
   case absoluteCentimeters:
   case absoluteInches:
      text = "mode=\"absolute\",\nunits=";
      text += mode == absoluteCentimeters ? "\"cm\"" : "\"inch\"";
      sizes( "%.3f", false );
      break;
   case forceSize:
   {
      char n[32];
      const float v = qor::Trunc( xSize );
      // In forceSize mode xSize holds the pixel count; a value outside the uint32 range prints as
      // 0.
      std::snprintf( n, sizeof( n ), "%u", ( v >= 0 && v < 4294967296.0f ) ? uint32_t( v ) : 0u );
      text = std::string( "mode=\"forceSize\",\nnumberOfPixels=" ) + n;
      break;
   }
   default:
      // Any other mode prints as relative, where the sizes are scale factors.
      text = "mode=\"relative\",\nwidth=" + Format( "%.4f", xSize ) + ",\nheight=" + Format( "%.4f", ySize );
      break;
   }
   // A negative level abbreviates the interpolation settings to "...".
   if ( level >= 0 )
      text += ",\ninterpolation={" + interpolation.ToText( 0 ) + "}";
   else
      text += ",...";
   // The resolution is printed only when it replaces the image's on execution.
   if ( !keepResolution )
      text += ",\nresolution=" + Format( "%.3f", resolution ) + ",\nmetric=" + ( metric ? "1" : "0" );
   return text;
}

Resample::Resample()
{
   parameters = std::make_unique<Parameters>();
}

Resample::Resample( const Resample& source ) : GeometricProcess( source )
{
   parameters = source.parameters->Clone();
}

std::unique_ptr<Process> Resample::Clone() const
{
   return std::make_unique<Resample>( *this );
}

std::string Resample::Id() const
{
   return "Resample";
}

bool Resample::IsInterface( const QWidget* form ) const
{
   return form != nullptr && form->inherits( "TResampleWindow" );
}

bool Resample::IsInterfaceAvailable() const
{
   return IsProcessInterfaceAvailable( Id() );
}

void Resample::LaunchInterface()
{
   if ( !OpenProcessWindow( *this ) )
      GeometricProcess::LaunchInterface();
}

void Resample::CalculateNewSize( int32_t& width, int32_t& height, float resolution, bool metric ) const
{
   const Parameters& p = Params();
   const float W = float( width ), H = float( height );
   // For forceWidth the height follows the aspect ratio. A 4000x3000 image given a width of 1000
   // has r = 1.333, so the height is 1000/1.333 = 750. An unknown absoluteMode leaves both sides
   // unchanged.
   auto byAbsoluteMode = [&]( float px, float py, bool nearest )
   {
      switch ( p.absoluteMode )
      {
      case forceWidthAndHeight:
         width = Side( px, nearest );
         height = Side( py, nearest );
         break;
      case forceWidth:
      {
         const float r = W / H;
         width = Side( px, nearest );
         // The derived side always rounds to nearest, even when the given side is truncated in
         // pixel mode.
         height = Side( float( float( width ) / r ), true );
         break;
      }
      case forceHeight:
      {
         const float r = H / W;
         height = Side( py, nearest );
         width = Side( float( float( height ) / r ), true );
         break;
      }
      default:
         break;
      }
   };

   switch ( p.mode )
   {
   case absolutePixels:
      byAbsoluteMode( p.xSize, p.ySize, false );
      break;
   case absoluteCentimeters:
   case absoluteInches:
   {
      // With keepResolution the view's resolution and units passed in are used; otherwise the
      // parameters' replace them.
      if ( !p.keepResolution )
      {
         resolution = p.resolution;
         metric = p.metric;
      }
      float px = resolution * p.xSize;
      float py = resolution * p.ySize;
      // The resolution is per inch when metric is false, so centimetres are converted: 10 cm at
      // 300 pixels per inch gives 3000 * 0.3937 = 1181.1, rounded to 1181.
      if ( p.mode == absoluteCentimeters && !metric )
      {
         px = px * InchesPerCm;
         py = py * InchesPerCm;
      }
      else if ( p.mode == absoluteInches && metric )
      {
         px = px * CmPerInch;
         py = py * CmPerInch;
      }
      byAbsoluteMode( px, py, true );
      break;
   }
   case forceSize:
   {
      const float r = W / H;
      // Keeps the aspect ratio while the area approaches xSize pixels: 12e6 pixels on a 4000x3000
      // image gives sqrt(16e6) = 4000 by sqrt(9e6) = 3000.
      width = Side( std::sqrt( float( p.xSize * r ) ), true );
      height = Side( std::sqrt( float( p.xSize / r ) ), true );
      break;
   }
   default:
      // Relative mode scales each side: a width of 2000 with xSize 0.5 gives 1000.
      width = Side( float( W * p.xSize ), true );
      height = Side( float( H * p.ySize ), true );
      break;
   }
}

void Resample::GetNewSize( int32_t& width, int32_t& height, const ProcessView& view ) const
{
   // The resolution and its units come from the image windows for this view, before any parameter
   // override.
   float resolution;
   bool metric;
   ImageWindows().GetResolution( view, resolution, metric );
   CalculateNewSize( width, height, resolution, metric );
}

bool Resample::ModifiesTarget( const ProcessView& view ) const
{
   const qor::Image* image = view.TargetImage();
   // Without a target image nothing can change.
   if ( image == nullptr )
      return false;
   int32_t width = image->Width(), height = image->Height();
   GetNewSize( width, height, view );
   return width != image->Width() || height != image->Height();
}

void Resample::DoExecuteOn( ProcessView& view )
{
   qor::Image* image = view.TargetImage();
   if ( image == nullptr )
      return;
   const Parameters& p = Params();
   int32_t width = image->Width(), height = image->Height();
   GetNewSize( width, height, view );
   // The resampling builds the new planes aside: a failure leaves the image, its previews and masks as they were.
   const bool changes = width != image->Width() || height != image->Height();
   // The resample is skipped when the size is unchanged, but FinishGeometryChange is still called
   // and told whether anything changed.
   if ( changes )
      image->Resample( width, height, p.interpolation.InterpolationCode(), p.interpolation.blockSize );
   FinishGeometryChange( view, changes );
   // The resolution is set after the resample and whether or not the size changed.
   if ( !p.keepResolution )
      ImageWindows().SetResolution( view, p.resolution, p.metric );
}
