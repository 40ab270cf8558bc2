/*
 * Splits a color image into separate images, one per channel of a chosen color space, and opens
 * each in its own new image window. The parameters hold the color space, the channels to take and
 * one identifier template per channel. A run extracts through the view's RGB working space, then
 * names each image by expanding its template against the main view's id and making the result
 * unique. The target is only read, so the process runs on color images other than previews, is not
 * maskable and reports that its target is not modified.
 */
#include "process/ExtractChannels.h"

#include <QWidget>

#include "classlib/ColorChannels.h"
#include "classlib/Image.h"
#include "classlib/RGBColorSystem.h"
#include "process/ImageWindowService.h"
#include "process/ProcessWindowService.h"
#include "support/Utils.h"

ExtractChannels::ExtractChannels()
{
   parameters = std::make_unique<Parameters>();
}

ExtractChannels::ExtractChannels( const ExtractChannels& source ) : ColorSpaceProcess( source )
{
   parameters = source.parameters->Clone();
}

std::unique_ptr<Process> ExtractChannels::Clone() const
{
   return std::make_unique<ExtractChannels>( *this );
}

std::string ExtractChannels::Id() const
{
   return "ExtractChannels";
}

bool ExtractChannels::IsInterface( const QWidget* form ) const
{
   return form != nullptr && form->inherits( "TExtractChannelsWindow" );
}

bool ExtractChannels::IsInterfaceAvailable() const
{
   return IsProcessInterfaceAvailable( Id() );
}

void ExtractChannels::LaunchInterface()
{
   if ( !OpenProcessWindow( *this ) )
      ColorSpaceProcess::LaunchInterface();
}

bool ExtractChannels::CanExecuteOn( const ProcessView& view ) const
{
   const qor::Image* image = view.TargetImage();
   return !view.IsPreview() && image != nullptr && image->IsColor();
}

void ExtractChannels::DoExecuteOn( ProcessView& view )
{
   const Parameters& p = Values();
   const qor::Image* source = view.TargetImage();
   // With no target, or with no channel selected, the run ends before anything is extracted and
   // opens no window.
   if ( source == nullptr || p.NoChannel() )
      return;
   const qor::RGBColorSystem& rgbws = WorkingSpaceOf( view );
   std::array<std::unique_ptr<qor::Image>, 3> images =
      qor::ExtractColorChannels( *source, p.colorSpace, p.channels, rgbws );
   source->Status().SetCallback( nullptr, nullptr );

   ImageWindowService& windows = ImageWindows();
   for ( size_t i = 0; i < 3; ++i )
   {
      // A null slot gets no window; the others are opened in slot order 0, 1, 2.
      if ( images[i] == nullptr )
         continue;
      std::string templ;
      ParseIdentifier( templ, p.imageIdentifiers[i], true, true );
      // Each window is opened before the next identifier is made, so equal templates give distinct identifiers.
      std::string identifier =
         windows.UniqueImageIdentifier( windows.ExpandIdentifierMacros( templ, view.MainViewId(), false ) );
      ParseIdentifier( identifier, identifier, false, false );
      windows.CreateImageWindow( std::move( images[i] ), identifier, rgbws );
   }
}

bool ExtractChannels::IsMaskable( const ProcessView&, const MaskTarget* ) const
{
   return false;
}

// The extracted images go to new windows, and the source is read only through a const pointer.
bool ExtractChannels::ModifiesTarget( const ProcessView& ) const
{
   return false;
}
