/*
 * Applies a PixelMath sequence to a view and keeps its parameters in process instance streams. The
 * parameters are a list of source items, then result parameters and a destination choice. Item 0
 * is the target with its own channel factors. Every later item is an operand, either an image
 * found by identifier or constants, combined by an operator. Read, Write and ToText go through
 * Parameters to each SourceItem and then to ResultParameters in that order, and Read resolves the
 * image links again at its end. DoExecuteOn runs the stages in order on the target or on a working
 * copy, then either replaces the target or opens the copy in a new window.
 */
#include "process/PixelMathTransform.h"

#include <QString>
#include <QWidget>

#include <memory>

#include "classlib/File.h"
#include "classlib/Image.h"
#include "classlib/Interpolation.h"
#include "classlib/PixelMath.h"
#include "classlib/RGBColorSystem.h"
#include "platform/Prompter.h"
#include "process/ImageWindowService.h"
#include "process/Preferences.h"
#include "process/ProcessInstanceStream.h"
#include "process/ProcessWindowService.h"
#include "support/Utils.h"

namespace
{

// The bytes an item takes at the least: operator, identifier length, factors.
constexpr int64_t MinimumItemSize = 4 + 4 + 13;

// Wraps text in double quotes as it stands; for example createNew becomes "createNew" in the text
// form.
std::string Quoted( const std::string& text )
{
   return "\"" + text + "\"";
}

// An image's monitor reports where another's does (the status dialog of the run).
void ConnectMonitor( const qor::Image& image, const qor::Image& like )
{
   // Copies the callback and its data from like's status onto image's, so work on a copy or a
   // resampled operand advances the same progress display. DoExecuteOn undoes each such connection
   // with DisconnectMonitor once that image's work is done.
   image.Status().SetCallback( like.Status().Callback(), like.Status().Data() );
}

void DisconnectMonitor( const qor::Image& image )
{
   image.Status().SetCallback( nullptr, nullptr );
}

// The working space of a view's window, or the global one.
const qor::RGBColorSystem& WorkingSpaceOf( const ProcessView& view )
{
   const qor::RGBColorSystem* rgbws = view.RGBWorkingSpace();
   return rgbws != nullptr ? *rgbws : ImageWindows().GlobalRGBWorkingSpace();
}

// Asks whether to go on past an item whose image is gone; anything but Yes aborts the run.
void ConfirmBrokenLink( const std::string& identifier, const qor::Image& work )
{
   const QString text = QString::fromStdString( "A link to the view:\n" + identifier +
                                                "\nis broken. Continue applying PixelMath sequence?" );
   // Yes is the default button. Any other answer throws AbortProcessEvent for the working image,
   // which leaves DoExecuteOn before the destination step, so a working copy is never transferred
   // or opened in a window.
   if ( platform::Ask( platform::Icon::Error, "PixelMath", text, platform::Buttons::YesNo, platform::Answer::Yes ) !=
        platform::Answer::Yes )
      throw qor::Image::AbortProcessEvent( &work );
}

} // namespace

// ---- SourceItem ---------------------------------------------------------------------------------------------------

std::unique_ptr<Process::Parameters> PixelMathTransform::SourceItem::Clone() const
{
   return std::make_unique<SourceItem>( *this );
}

// The dynamic_cast on a reference throws std::bad_cast when source is not a SourceItem; the same
// holds for the other Assign methods here.
void PixelMathTransform::SourceItem::Assign( const Process::Parameters& source )
{
   *this = dynamic_cast<const SourceItem&>( source );
}

void PixelMathTransform::SourceItem::Read( qor::File& file, float version )
{
   // The operator is stored in 32 bits, but only the low byte is kept. Write sign-extends the int8
   // code, so -1 is stored as 0xFFFFFFFF, masks back to 0xFF and reads as -1 again.
   const int8_t readOp = int8_t( file.ReadValue<int32_t>() & 0xFF );
   // An image identifier: a length no identifier has is damage, refused before anything is allocated for it.
   const int32_t length = file.ReadValue<int32_t>();
   if ( length < 0 || length > ProcessInstanceStream::MaxIdentifierLength || length > file.BytesLeft() )
      throw ProcessInstanceStream::Error( file.Path() );
   std::string readId = file.ReadString( length );
   ChannelFactors readFactors;
   readFactors.Read( file, version );
   // Members are assigned only after every read has succeeded, so a throw partway through leaves
   // this item as it was.
   op = readOp;
   imageId = std::move( readId );
   channelFactors = readFactors;
   // The old link is dropped because the item may now name another image; Parameters::Read
   // resolves every link afterwards through UpdateViews.
   view = nullptr;
}

void PixelMathTransform::SourceItem::Write( qor::File& file, float version ) const
{
   file.WriteValue( int32_t( op ) );
   // The length comes before the characters, which is the order Read checks it in.
   file.WriteValue( int32_t( imageId.size() ) );
   file.WriteString( imageId );
   channelFactors.Write( file, version );
}

std::string PixelMathTransform::SourceItem::ToText( int32_t level ) const
{
   // A code outside the table (only a damaged stream holds one) is shown as its number.
   const std::string token = ( op >= 0 && op < qor::PixelMathOperator::Count )
                                 ? std::string( qor::PixelMathOperator::Token( op ) )
                                 : std::to_string( op );
   return "operator=" + Quoted( token ) + ", imageId=" + Quoted( imageId ) + ", channelFactors={" +
          channelFactors.ToText( level ) + "}";
}

void PixelMathTransform::SourceItem::UpdateView()
{
   // An empty identifier leaves the item without a view, which DoExecuteOn treats as a constants
   // operand. A name FindMainView cannot match also gives no view.
   view = imageId.empty() ? nullptr : ImageWindows().FindMainView( imageId );
}

// ---- ResultParameters ---------------------------------------------------------------------------------------------

std::unique_ptr<Process::Parameters> PixelMathTransform::ResultParameters::Clone() const
{
   return std::make_unique<ResultParameters>( *this );
}

void PixelMathTransform::ResultParameters::Assign( const Process::Parameters& source )
{
   *this = dynamic_cast<const ResultParameters&>( source );
}

void PixelMathTransform::ResultParameters::Read( qor::File& file, float version )
{
   // The fields are read into a temporary and assigned at the end, so a failed read leaves these
   // parameters unchanged.
   ResultParameters read;
   read.resultFactors.Read( file, version );
   file.ReadValue( read.addConstant );
   // Any nonzero byte reads as true; Write only ever stores 1 or 0.
   read.rescale = file.ReadValue<uint8_t>() != 0;
   file.ReadValue( read.rescaleLower );
   file.ReadValue( read.rescaleUpper );
   *this = read;
}

void PixelMathTransform::ResultParameters::Write( qor::File& file, float version ) const
{
   resultFactors.Write( file, version );
   file.WriteValue( addConstant );
   file.WriteValue( uint8_t( rescale ? 1 : 0 ) );
   file.WriteValue( rescaleLower );
   file.WriteValue( rescaleUpper );
}

std::string PixelMathTransform::ResultParameters::ToText( int32_t level ) const
{
   std::string text = "resultFactors={" + resultFactors.ToText( level ) + "}";
   // Only settings that are switched on are listed. A zero constant is left out, and the rescale
   // bounds appear only while rescale is on.
   if ( addConstant != 0 )
      text += ",\naddConstant=" + FormatReal( addConstant, 6 );
   if ( rescale )
      text += ",\nrescale=1,\nrescaleLower=" + FormatReal( rescaleLower, 6 ) +
              ",\nrescaleUpper=" + FormatReal( rescaleUpper, 6 );
   return text;
}

// ---- Parameters ---------------------------------------------------------------------------------------------------

PixelMathTransform::Parameters::Parameters() : sources( 1 )
{
}

std::unique_ptr<Process::Parameters> PixelMathTransform::Parameters::Clone() const
{
   return std::make_unique<Parameters>( *this );
}

void PixelMathTransform::Parameters::Assign( const Process::Parameters& source )
{
   *this = dynamic_cast<const Parameters&>( source );
}

void PixelMathTransform::Parameters::Read( qor::File& file, float version )
{
   // Without item 0 there is no target to work on; a count the bytes left cannot hold is damage.
   const int32_t count = file.ReadValue<int32_t>();
   // Each item needs at least MinimumItemSize (21) bytes. For example, with 100 bytes left at most
   // 100 / 21 = 4 items can fit, so a count of 5 is refused before the vector is allocated.
   if ( count < 1 || count > file.BytesLeft() / MinimumItemSize )
      throw ProcessInstanceStream::Error( file.Path() );
   std::vector<SourceItem> items( static_cast<size_t>( count ) );
   for ( SourceItem& item : items )
      item.Read( file, version );
   ResultParameters readResult;
   readResult.Read( file, version );
   // Any nonzero byte means CreateNew, matching Write's 1 or 0.
   const bool readDestination = file.ReadValue<uint8_t>() != 0;

   sources = std::move( items );
   result = readResult;
   destination = readDestination;
   // Items read from a stream carry identifiers only, so links are resolved once every member is
   // in place.
   UpdateViews();
}

void PixelMathTransform::Parameters::Write( qor::File& file, float version ) const
{
   file.WriteValue( int32_t( sources.size() ) );
   for ( const SourceItem& item : sources )
      item.Write( file, version );
   result.Write( file, version );
   // CreateNew is stored as 1 and any other destination as 0; Read assigns that byte back to
   // destination as a bool.
   file.WriteValue( uint8_t( destination == CreateNew ? 1 : 0 ) );
}

std::string PixelMathTransform::Parameters::ToText( int32_t level ) const
{
   std::string text;
   for ( size_t n = 0; n < sources.size(); ++n )
      text += "source[" + std::to_string( n ) + "]={" + sources[n].ToText( level ) + "},\n";
   text += result.ToText( level );
   text += ",\ndestination=" + Quoted( destination == CreateNew ? "createNew" : "replace" );
   return text;
}

void PixelMathTransform::Parameters::UpdateViews()
{
   for ( SourceItem& item : sources )
      item.UpdateView();
}

// ---- Process ------------------------------------------------------------------------------------------------------

PixelMathTransform::PixelMathTransform()
{
   parameters = std::make_unique<Parameters>();
}

PixelMathTransform::PixelMathTransform( const Parameters& values )
{
   parameters = values.Clone();
}

PixelMathTransform::PixelMathTransform( const PixelMathTransform& source ) : Process( source )
{
   parameters = source.parameters->Clone();
}

std::unique_ptr<Process> PixelMathTransform::Clone() const
{
   return std::make_unique<PixelMathTransform>( *this );
}

std::unique_ptr<Process> PixelMathTransform::ProbeInstance() const
{
   return std::make_unique<PixelMathTransform>();
}

std::string PixelMathTransform::Id() const
{
   return "PixelMathTransform";
}

bool PixelMathTransform::IsInterface( const QWidget* form ) const
{
   // Qt's inherits() compares class names, so a form of any class derived from the named window
   // class also counts.
   return form != nullptr && form->inherits( "TPixelMathWindow" );
}

bool PixelMathTransform::IsInterfaceAvailable() const
{
   return IsProcessInterfaceAvailable( Id() );
}

void PixelMathTransform::LaunchInterface()
{
   if ( !OpenProcessWindow( *this ) )
      Process::LaunchInterface();
}

bool PixelMathTransform::IsMaskable( const ProcessView& view, const MaskTarget* ) const
{
   // Previews are always masked in the usual way, and main views only when their target is
   // replaced. A run that creates a new image applies the view's enabled mask itself at the end of
   // DoExecuteOn.
   return view.IsPreview() || Values().destination == Replace;
}

bool PixelMathTransform::ModifiesTarget( const ProcessView& view ) const
{
   // Previews are written in place whatever destination says, matching the preview branch of
   // DoExecuteOn.
   return view.IsPreview() || Values().destination == Replace;
}

void PixelMathTransform::DoExecuteOn( ProcessView& view )
{
   Parameters& p = Values();
   qor::Image* target = view.TargetImage();
   // A view with no image or an empty one is left untouched and is not marked modified.
   if ( target == nullptr || target->IsEmpty() )
      return;
   if ( p.sources.empty() )
      throw qor::GenericException( "PixelMathTransform: the source list has no target item" );

   // 1. The links are looked up anew: images may have been closed or opened since the list was made. The target
   // itself is the working image, unless the result goes to a new image or an operand reads the target as it was.
   p.UpdateViews();
   // readsTarget compares each operand's view with this very view, so only an operand that names
   // the target itself sets it.
   const bool preview = view.IsPreview();
   bool readsTarget = false;
   for ( size_t k = 1; k < p.sources.size(); ++k )
      readsTarget = readsTarget || p.sources[k].view == &view;
   const bool newImage = !preview && p.destination == CreateNew;
   std::unique_ptr<qor::Image> copy;
   qor::Image* work = target;
   // Example: replacing a main view with the sequence target + target works on a copy, because the
   // operand must read the original pixels while work is overwritten. A preview works in place
   // even then.
   if ( newImage || ( !preview && readsTarget ) )
   {
      copy = std::make_unique<qor::Image>( *target );
      ConnectMonitor( *copy, *target );
      work = copy.get();
   }
   view.AddStatusTask( "Initialize result image: " + view.FullId(), 2 );

   // 2. The target's own factors and inversion.
   const ChannelFactors& own = p.sources[0].channelFactors;
   qor::ApplyPixelMathChannelFactors( *work, own.factors, own.invert );

   // 3. The operands, in order. Each operand stage takes the range of what it writes, which spares the rescale a
   // pass over the image when nothing changes it afterwards.
   qor::PixelMathRanges ranges;
   // left and top start at 0 and are set by PreviewOrigin. They are passed to every image operand
   // together with the work image.
   const qor::Image* whole = view.WholeImage();
   int32_t left = 0, top = 0;
   view.PreviewOrigin( left, top );
   for ( size_t k = 1; k < p.sources.size(); ++k )
   {
      const SourceItem& item = p.sources[k];
      // The operand's current image is read through its view. A missing view means constants, or a
      // broken link that the else branch checks.
      const qor::Image* source = item.view != nullptr ? item.view->TargetImage() : nullptr;
      if ( source != nullptr )
      {
         view.AddStatusTask( "Apply image: " + item.view->FullId(), 2 );
         // An operand of another size is brought to the size of the target's whole image.
         std::unique_ptr<qor::Image> resampled;
         // Example: a 2000x1500 operand on a 4000x3000 whole image is copied and resampled
         // bicubically to 4000x3000, and the operand's own image is never altered.
         if ( whole != nullptr && ( source->Width() != whole->Width() || source->Height() != whole->Height() ) )
         {
            resampled = std::make_unique<qor::Image>( *source );
            // During the resample the copy reports on the work image's monitor. It is disconnected
            // before it is combined, and it is freed at the end of this iteration.
            ConnectMonitor( *resampled, *work );
            resampled->Resample( whole->Width(), whole->Height(), qor::Interpolation::Bicubic,
                                 qor::Interpolation::DefaultBlockSize );
            DisconnectMonitor( *resampled );
            source = resampled.get();
         }
         // The operand is combined in its own view's working space, not the target's.
         qor::ApplyPixelMathImage( *work, *source, item.op, item.channelFactors.factors, item.channelFactors.invert,
                                   left, top, WorkingSpaceOf( *item.view ), &ranges );
      }
      else
      {
         // A broken link is put to the user before anything is applied. If the user goes on, the
         // item's factors are applied as constants.
         if ( item.IsBrokenLink() )
            ConfirmBrokenLink( item.imageId, *work );
         view.AddStatusTask( "Apply constant values", 2 );
         qor::ApplyPixelMathConstants( *work, item.op, item.channelFactors.factors, &ranges );
      }
      // 4.
      if ( item.op == qor::PixelMathOperator::DIVConstrained )
      {
         // Once infinities are constrained, the recorded ranges no longer describe the pixels.
         // They are discarded so that later stages start afresh.
         qor::ConstrainPixelMathInfinities( *work );
         ranges = qor::PixelMathRanges();
      }
   }

   // 5, 6. The result stage.
   const ResultParameters& r = p.result;
   view.AddStatusTask( "Apply result parameters", 2 );
   // The ranges gathered by the operand stages are passed on, which lets the stage skip a scan
   // when the last stage recorded them.
   qor::ApplyPixelMathResult( *work, r.resultFactors.factors, r.resultFactors.invert, r.addConstant, r.rescale,
                              &ranges );
   if ( r.rescale )
   {
      view.AddStatusTask( "Rescale result", 2 );
      qor::RescalePixelMathResult( *work, r.rescaleLower, r.rescaleUpper, r.resultFactors.invert, &ranges );
   }

   // 7, 8. The destination.
   if ( copy != nullptr )
      DisconnectMonitor( *copy );
   // Only a main view with destination CreateNew reaches this branch, and copy is always set for
   // it.
   if ( newImage )
   {
      ImageWindowService& windows = ImageWindows();
      const std::string& postfix = CurrentPreferences.identifiers.pixelMathDestinationPostfix;
      // With an empty postfix an empty identifier is passed on. Otherwise, for a view named M31
      // and the postfix _PM, UniqueImageIdentifier is asked for an identifier based on M31_PM.
      const std::string identifier =
          postfix.empty() ? std::string() : windows.UniqueImageIdentifier( view.FullId() + postfix );
      MaskTarget* mask = view.EnabledMask();
      // The copy's ownership passes to the new window, and copy is empty from here on.
      ProcessView& created = windows.CreateImageWindow( std::move( copy ), identifier, WorkingSpaceOf( view ) );
      // The target was left as it was: its pixels are the unprocessed data to blend with.
      if ( mask != nullptr && created.TargetImage() != nullptr )
      {
         created.AddStatusTask( "Masking image: " + created.FullId(), 0 );
         ConnectMonitor( *created.TargetImage(), *target );
         const bool masked = windows.ApplyMask( created, *target, *mask );
         DisconnectMonitor( *created.TargetImage() );
         // The mask is recorded on this process only when ApplyMask reports that it was applied.
         if ( masked )
            SetMask( mask );
      }
      // Only the new window is marked modified; the target view keeps its pixels and its modified
      // state.
      created.Modified( true );
      return;
   }
   if ( copy != nullptr )
      target->Transfer( *copy );
   view.Modified( true );
}
