/*
 * Tests qor::Image and its StatusCallback monitor. Allocation splits the channels into nominal and
 * alpha channels by colour space, and a repeat allocation with the same geometry keeps its planes.
 * Further tests check memory use: the old planes are freed before new ones are made, freed planes
 * are reused, a failed allocation leaves the image empty, and huge images use 64-bit indices.
 * Copy, transfer, clamped rectangles, channel helpers and ids, monitor events and exception texts
 * are also covered. Tests that depend on how memory is reserved skip themselves under the address
 * sanitizer.
 */
#include <gtest/gtest.h>

#include "Image.h"
#include "AddressSpaceCap.h"
#include "ImageTestSupport.h"

#include <cmath>
#include <limits>
#include <new>
#include <set>
#include <string>
#include <vector>

using qor::ColorSpace;
using qor::Image;
using qor::StatusCallback;

namespace
{

// Each sample encodes its channel, row and column as c * 100000 + y * 1000 + x; for example,
// channel 2, row 4, column 7 holds 204007. For the sizes used here, every such value is exact in a
// float, so equality checks can name the source position.
void FillRamp( Image& image )
{
   for ( int c = 0; c < image.NumberOfChannels(); ++c )
      for ( int y = 0; y < image.Height(); ++y )
         for ( int x = 0; x < image.Width(); ++x )
            image.Pixel( x, y, c ) = float( c * 100000 + y * 1000 + x );
}

using Recorder = test::EventRecorder;

} // namespace

TEST( Image, DefaultIsEmptyGray )
{
   Image image;
   EXPECT_TRUE( image.IsEmpty() );
   EXPECT_EQ( image.Width(), 0 );
   EXPECT_EQ( image.NumberOfChannels(), 0 );
   EXPECT_EQ( image.GetColorSpace(), ColorSpace::Gray );
   EXPECT_FALSE( image.IsMonitored() );
   EXPECT_EQ( image.Status().Total(), 0 );
   EXPECT_TRUE( image.Status().Text().empty() );
}

// Each case lists the channels asked for, the colour space, and the expected nominal and alpha
// counts. RGB takes three nominal channels and Gray takes one, and the rest become alpha. With
// fewer channels than the space names (two for RGB), all of them are nominal.
TEST( Image, AllocateSplitsNominalAndAlpha )
{
   struct Case
   {
      int channels, space, nominal, alpha;
   } cases[] = {
      { 4, ColorSpace::RGB, 3, 1 },
      { 2, ColorSpace::RGB, 2, 0 },
      { 4, ColorSpace::Gray, 1, 3 },
      { 3, ColorSpace::CIELab, 3, 0 },
   };
   for ( const Case& k : cases )
   {
      Image image;
      image.Allocate( 10, 10, k.channels, k.space );
      EXPECT_EQ( image.NumberOfNominalChannels(), k.nominal ) << k.channels << " " << k.space;
      EXPECT_EQ( image.NumberOfAlphaChannels(), k.alpha ) << k.channels << " " << k.space;
      EXPECT_EQ( image.GetColorSpace(), k.space );
   }
}

// A zero width or height empties the image whatever channel count or space is asked; the old
// colour space stays, even when the call names Gray.
TEST( Image, AllocateWithEmptySizeEmptiesAndKeepsColorSpace )
{
   Image image( 5, 5, 3, ColorSpace::RGB );
   image.Allocate( 0, 100, 3, ColorSpace::RGB );
   EXPECT_TRUE( image.IsEmpty() );
   EXPECT_EQ( image.GetColorSpace(), ColorSpace::RGB );

   Image other( 5, 5, 3, ColorSpace::RGB );
   other.Allocate( 100, 0, 1, ColorSpace::Gray );
   EXPECT_TRUE( other.IsEmpty() );
   EXPECT_EQ( other.GetColorSpace(), ColorSpace::RGB );
}

TEST( Image, AllocateWithSameGeometryKeepsPlanesAndSamples )
{
   Image image;
   image.Allocate( 10, 10, 3, ColorSpace::Gray );
   ASSERT_EQ( image.NumberOfAlphaChannels(), 2 );
   FillRamp( image );
   // The plane addresses are kept so the test can show that reallocating with the same width,
   // height and channel count only regroups the channels (Gray 1+2 becomes RGB 3+0). The planes
   // and their samples stay as they were; for example, Pixel(7, 4, c) still holds c * 100000 +
   // 4007.
   const float* planes[3] = { image[0], image[1], image[2] };

   image.Allocate( 10, 10, 3, ColorSpace::RGB );
   EXPECT_EQ( image.NumberOfNominalChannels(), 3 );
   EXPECT_EQ( image.NumberOfAlphaChannels(), 0 );
   for ( int c = 0; c < 3; ++c )
   {
      EXPECT_EQ( image[c], planes[c] );
      EXPECT_EQ( image.Pixel( 7, 4, c ), float( c * 100000 + 4007 ) );
   }
}

#if defined( __SANITIZE_ADDRESS__ )
// Set when GCC reports __SANITIZE_ADDRESS__ or Clang's __has_feature reports address_sanitizer.
#define LF_ADDRESS_SANITIZER 1
#elif defined( __has_feature )
#if __has_feature( address_sanitizer )
#define LF_ADDRESS_SANITIZER 1
#endif
#endif

namespace
{

#if !defined( LF_ADDRESS_SANITIZER )
// Caps the address space of this process `headroom` bytes above what it already uses, then gives the 256 MiB
// image another size of about as much; exits 0 when that worked and the new far corner can be written.
[[noreturn]] void ReallocateUnderAddressSpaceCap( Image& image, uint64_t headroom )
{
   // The old 256 MiB plane already counts as used, so the new plane of about 256.25 MiB (8192 *
   // 8200 * 4 bytes) fits under the 128 MiB headroom only after the old one has been released.
   test::CapAddressSpace( headroom );
   try
   {
      image.Allocate( 8192, 8200, 1, ColorSpace::Gray );
      image.Pixel( 8191, 8199 ) = 1.0f;
   }
   catch ( const std::bad_alloc& )
   {
      // std::_Exit ends the child at once, without destructors. Exit code 1 means bad_alloc left
      // the image empty, 2 means it was thrown on a non-empty image, and 3 means the call returned
      // with the wrong size.
      std::_Exit( image.IsEmpty() ? 1 : 2 );
   }
   std::_Exit( image.Width() == 8192 && image.Height() == 8200 ? 0 : 3 );
}
#endif

} // namespace

TEST( Image, AnotherSizeNeverHoldsTheOldAndTheNewPlanesAtOnce )
{
#if defined( LF_ADDRESS_SANITIZER )
   GTEST_SKIP() << "the address sanitizer reserves more address space than any cap leaves";
#else
   // Room for one 256 MiB plane more, not two: the old plane must be gone before the new one is made.
   GTEST_FLAG_SET( death_test_style, "threadsafe" );
   Image image( 8192, 8192, 1, ColorSpace::Gray );
   // uint64_t(128) << 20 is 128 MiB.
   EXPECT_EXIT( ReallocateUnderAddressSpaceCap( image, uint64_t( 128 ) << 20 ), ::testing::ExitedWithCode( 0 ), "" );
#endif
}

// The planes of a small image go back to the next image of that size rather than to the system (which would fault
// them in anew on every new image), and the small planes kept never push a big one out.
TEST( Image, FreedPlanesServeTheNextImageOfTheirSize )
{
#if defined( LF_ADDRESS_SANITIZER )
   GTEST_SKIP() << "under the address sanitizer every freed plane is freed, so that a use after free is caught";
#else
   const float* big = nullptr;
   std::set<const float*> small;
   {
      // The second image has three planes of 1024 * 683 * 4 = 2,797,568 bytes each, a size that
      // differs from both the 4 MiB plane and the in-between images of 600 and 650 rows.
      Image first( 1024, 1024, 1, ColorSpace::Gray ); // 4 MiB
      Image second( 1024, 683, 3, ColorSpace::RGB );  // 2.7 MiB a plane
      big = first[0];
      small = { second[0], second[1], second[2] };
   }
   // Planes of other sizes in between: the memory they take is not that of the planes kept.
   for ( int32_t height : { 600, 650 } )
      Image( 1024, height, 1, ColorSpace::Gray );
   Image second( 1024, 683, 3, ColorSpace::RGB );
   // Compared as sets because the test does not fix which cached plane serves which channel.
   EXPECT_EQ( std::set<const float*>( { second[0], second[1], second[2] } ), small );
   EXPECT_EQ( Image( 1024, 1024, 1, ColorSpace::Gray )[0], big );
#endif
}

TEST( Image, AnImpossibleSizeThrowsAndLeavesTheImageEmptyAndUsable )
{
#if defined( LF_ADDRESS_SANITIZER )
   GTEST_SKIP() << "the address sanitizer stops at impossible allocations instead of throwing";
#else
   Image image( 8, 6, 3, ColorSpace::RGB );
   // Each plane would need 2^60 samples, so allocation must throw. The image then has no size or
   // channels but keeps RGB, and the following allocation and write show it is still usable.
   EXPECT_THROW( image.Allocate( 1 << 30, 1 << 30, 3, ColorSpace::RGB ), std::bad_alloc );
   EXPECT_TRUE( image.IsEmpty() );
   EXPECT_EQ( image.Width(), 0 );
   EXPECT_EQ( image.NumberOfChannels(), 0 );
   EXPECT_EQ( image.GetColorSpace(), ColorSpace::RGB );
   image.Allocate( 4, 2, 1, ColorSpace::Gray );
   image.Pixel( 3, 1 ) = 0.5f;
   EXPECT_EQ( image.Pixel( 3, 1 ), 0.5f );
#endif
}

TEST( Image, MoreThanTwoToThe31SamplesAreAddressedIn64Bits )
{
#if defined( LF_ADDRESS_SANITIZER )
   GTEST_SKIP() << "the address sanitizer cannot reserve a 10 GB plane";
#else
   // Samples are left uninitialised, so only the pages written below are ever backed by memory.
   Image image;
   try
   {
      // 50000 * 50000 = 2,500,000,000 samples, above 2^31, so any 32-bit index would wrap. At 4
      // bytes each this is the 10 GB the skip message speaks of.
      image.Allocate( 50000, 50000, 1, ColorSpace::Gray );
   }
   catch ( const std::bad_alloc& )
   {
      GTEST_SKIP() << "no room for 10 GB of address space here";
   }
   EXPECT_EQ( image.NumberOfPixels(), int64_t( 2500000000 ) );
   image.Pixel( 0, 0 ) = 0.25f;
   image.Pixel( 49999, 49999 ) = 0.75f;
   // Row 49999 starts at sample 49999 * 50000 = 2,499,950,000; the check on PixelData below proves
   // the ScanLine offset was computed in 64 bits.
   image.ScanLine( 0, 49999 )[0] = 0.5f;
   EXPECT_EQ( image.PixelData( 0 )[int64_t( 2500000000 ) - 1], 0.75f );
   EXPECT_EQ( image.PixelData( 0 )[int64_t( 49999 ) * 50000], 0.5f );
   EXPECT_EQ( image.Row( 0, 49999 ).size(), size_t( 50000 ) );
   EXPECT_EQ( image.Pixel( 0, 0 ), 0.25f );
   EXPECT_EQ( image.Pixel( 49999, 49999 ), 0.75f );
#endif
}

TEST( Image, PlanesAreAlignedAndRowsContiguous )
{
   Image image( 13, 7, 2, ColorSpace::Gray );
   for ( int c = 0; c < 2; ++c )
   {
      // Every plane starts on a 64-byte boundary, and rows carry no padding: row 3 of a 13-wide
      // plane begins 39 floats in.
      EXPECT_EQ( reinterpret_cast<uintptr_t>( image[c] ) % 64, 0u );
      EXPECT_EQ( image.ScanLine( c, 3 ), image[c] + 3 * 13 );
      EXPECT_EQ( image.Row( c, 6 ).size(), 13u );
   }
}

TEST( Image, AssignCopiesPixelsNotMonitorAndTransferHandsPlanesOver )
{
   Image source( 6, 4, 4, ColorSpace::RGB );
   FillRamp( source );
   Recorder rec;
   source.Status().SetCallback( &Recorder::Callback, &rec );

   Image copy;
   // Assign copies the geometry, colour space, alpha split and samples into planes of its own, but
   // not the monitor callback.
   copy.Assign( source );
   EXPECT_EQ( copy.Width(), 6 );
   EXPECT_EQ( copy.NumberOfAlphaChannels(), 1 );
   EXPECT_EQ( copy.GetColorSpace(), ColorSpace::RGB );
   EXPECT_EQ( copy.Pixel( 5, 3, 3 ), source.Pixel( 5, 3, 3 ) );
   EXPECT_NE( copy[0], source[0] );
   EXPECT_FALSE( copy.IsMonitored() );

   Image empty;
   copy.Assign( empty );
   EXPECT_TRUE( copy.IsEmpty() );
   EXPECT_EQ( copy.GetColorSpace(), ColorSpace::RGB ); // an empty source's colour space is not taken

   // Transfer hands the planes over and empties the source; an image handed to itself keeps its pixels.
   const float* plane = source[3];
   // Transfer moves the plane pointers themselves, so channel 3 keeps its address; transferring an
   // image to itself changes nothing.
   copy.Transfer( source );
   EXPECT_EQ( copy[3], plane );
   EXPECT_EQ( copy.NumberOfAlphaChannels(), 1 );
   EXPECT_TRUE( source.IsEmpty() );
   copy.Transfer( copy );
   ASSERT_FALSE( copy.IsEmpty() );
   EXPECT_EQ( copy[3], plane );
   EXPECT_EQ( copy.Width(), 6 );
}

TEST( Image, AssignRectClampsToSource )
{
   // Each case gives the requested x, y, w, h and the expected clamped origin and size. For
   // example, (-5, 60, 0, 10) clamps x to 0 and y to the last row 49. A zero width becomes 1, and
   // the height shrinks to the single row left.
   struct Case
   {
      int x, y, w, h;
      int ex, ey, ew, eh;
   } cases[] = {
      { -5, 60, 0, 10, 0, 49, 1, 1 },
      { 90, 0, 20, 50, 90, 0, 10, 50 },
      { 10, 20, 30, 5, 10, 20, 30, 5 },
      { 99, 49, 1000, 1000, 99, 49, 1, 1 },
   };
   Image source( 100, 50, 2, ColorSpace::Gray );
   FillRamp( source );
   for ( const Case& k : cases )
   {
      Image r;
      r.AssignRect( source, k.x, k.y, k.w, k.h );
      ASSERT_EQ( r.Width(), k.ew );
      ASSERT_EQ( r.Height(), k.eh );
      EXPECT_EQ( r.NumberOfChannels(), 2 );
      EXPECT_EQ( r.Pixel( 0, 0, 1 ), source.Pixel( k.ex, k.ey, 1 ) );
      EXPECT_EQ( r.Pixel( k.ew - 1, k.eh - 1, 0 ), source.Pixel( k.ex + k.ew - 1, k.ey + k.eh - 1, 0 ) );
   }

   Image self( 100, 50, 1, ColorSpace::Gray );
   FillRamp( self );
   // Taking a rectangle of the image itself must read the old samples before they are replaced:
   // pixel (0, 0) becomes the source's (10, 10), that is 10 * 1000 + 10.
   self.AssignRect( self, 10, 10, 5, 5 );
   EXPECT_EQ( self.Width(), 5 );
   EXPECT_EQ( self.Pixel( 0, 0 ), float( 10 * 1000 + 10 ) );
}

TEST( Image, ChannelImageAlphaRemovalAndRange )
{
   Image image( 4, 3, 3, ColorSpace::Gray );
   FillRamp( image );
   auto channel = image.CreateChannelImage( 2 );
   EXPECT_EQ( channel->NumberOfChannels(), 1 );
   EXPECT_EQ( channel->GetColorSpace(), ColorSpace::Gray );
   EXPECT_EQ( channel->Pixel( 3, 2 ), image.Pixel( 3, 2, 2 ) );
   // A missing channel is refused instead of copied from outside the planes.
   EXPECT_THROW( image.CreateChannelImage( 3 ), qor::GenericException );
   EXPECT_THROW( image.CreateChannelImage( -1 ), qor::GenericException );
   EXPECT_THROW( Image().CreateChannelImage( 0 ), qor::GenericException );

   // The first call drops the two alpha channels of a 3-channel Gray image; the second finds none
   // and leaves the one nominal channel.
   image.DeleteAlphaChannels();
   EXPECT_EQ( image.NumberOfChannels(), 1 );
   image.DeleteAlphaChannels();
   EXPECT_EQ( image.NumberOfChannels(), 1 );

   float mn, mx;
   image.GetChannelRange( 0, mn, mx );
   EXPECT_EQ( mn, 0.0f );
   // Channel 0 of the 4x3 ramp runs from 0 at (0, 0) to 2 * 1000 + 3 at (3, 2).
   EXPECT_EQ( mx, 2003.0f );
}

TEST( Image, ChannelRangeOutsideUnitIntervalAndNaN )
{
   Image image( 3, 1, 1, ColorSpace::Gray );
   const float nan = std::numeric_limits<float>::quiet_NaN();
   float samples[][3] = { { 1.5f, 2.0f, 3.0f }, { -0.2f, -0.1f, -0.3f }, { nan, 0.5f, 0.25f }, { 0.5f, nan, 0.75f } };
   float expected[][2] = { { 1.5f, 3.0f }, { -0.3f, -0.1f }, { 0.25f, 0.5f }, { 0.5f, 0.75f } };
   // The range is not clipped to [0, 1], and a NaN is skipped whether it comes first or in the
   // middle.
   for ( int k = 0; k < 4; ++k )
   {
      std::copy( samples[k], samples[k] + 3, image[0] );
      float mn, mx;
      image.GetChannelRange( 0, mn, mx );
      EXPECT_EQ( mn, expected[k][0] ) << k;
      EXPECT_EQ( mx, expected[k][1] ) << k;
   }

   // No plane, no range: a missing channel is refused instead of read from outside the planes.
   float mn = 7, mx = 7;
   EXPECT_THROW( image.GetChannelRange( 1, mn, mx ), qor::GenericException );
   EXPECT_THROW( image.GetChannelRange( -1, mn, mx ), qor::GenericException );
   EXPECT_THROW( Image().GetChannelRange( 0, mn, mx ), qor::GenericException );
   // A refused call leaves both outputs at their prior value of 7.
   EXPECT_EQ( mn, 7.0f );
   EXPECT_EQ( mx, 7.0f );
}

TEST( Image, ChannelIds )
{
   // Indices past a space's nominal channels name alpha channels, counted from 1 in two digits.
   // RGB index 3 gives alpha01, Gray index 3 gives alpha03 and HSV index 14 gives alpha12.
   EXPECT_EQ( Image::ChannelId( ColorSpace::RGB, 3 ), "alpha01" );
   EXPECT_EQ( Image::ChannelId( ColorSpace::Gray, 0 ), "K" );
   EXPECT_EQ( Image::ChannelId( ColorSpace::Gray, 1 ), "alpha01" );
   EXPECT_EQ( Image::ChannelId( ColorSpace::Gray, 3 ), "alpha03" );
   EXPECT_EQ( Image::ChannelId( ColorSpace::CIELch, 2 ), "h*" );
   EXPECT_EQ( Image::ChannelId( ColorSpace::CIELab, 1 ), "a*" );
   EXPECT_EQ( Image::ChannelId( ColorSpace::HSV, 14 ), "alpha12" );
   EXPECT_EQ( Image::ChannelId( 7, 0 ), "" );
}

TEST( Image, MonitorStepsAndEvents )
{
   struct Case
   {
      int64_t total, step;
   } cases[] = { { 100, 1 }, { 1000, 3 }, { 0, 1 }, { 256 * 1000, 1000 } };
   for ( const Case& k : cases )
   {
      StatusCallback monitor;
      Recorder rec;
      monitor.SetCallback( &Recorder::Callback, &rec );
      monitor.Initialize( "Filling", k.total );
      EXPECT_EQ( monitor.Step(), k.step );
      EXPECT_EQ( monitor.Countdown(), k.step );
      EXPECT_EQ( monitor.Count(), 0 );
   }

   StatusCallback monitor;
   Recorder rec;
   monitor.SetCallback( &Recorder::Callback, &rec );
   monitor.Initialize( "Filling", 100 );
   for ( int i = 0; i < 100; ++i )
      monitor.Advance( 1 );
   // A hundred advances of step 1 give one start event, 99 progress events and one done event, 101
   // in all; index 99 is the last progress event.
   ASSERT_EQ( rec.events.size(), 101u );
   EXPECT_EQ( rec.events.front(), StatusCallback::Started );
   EXPECT_EQ( rec.events[99], StatusCallback::Progress );
   EXPECT_EQ( rec.events.back(), StatusCallback::Done );

   // total 0: every Advance is a done event
   rec.events.clear();
   monitor.Initialize( "x", 0 );
   monitor.Advance( 1 );
   monitor.Advance( 1 );
   EXPECT_EQ( rec.events, ( std::vector<int>{ 0, 3, 3 } ) );

   // clearing the function clears the state
   rec.abortAt = 3;
   monitor.Advance( 1 );
   EXPECT_TRUE( monitor.IsAborted() );
   // Removing the callback also clears the abort flag, the total and the text kept by the monitor.
   monitor.SetCallback( nullptr, nullptr );
   EXPECT_FALSE( monitor.IsAborted() );
   EXPECT_EQ( monitor.Total(), 0 );
   EXPECT_TRUE( monitor.Text().empty() );
}

TEST( Image, ExceptionsMessages )
{
   Image image;
   Image::AbortProcessEvent abort( &image );
   // Each message puts "Image:" on a line of its own before the text, and the exception keeps a
   // pointer to the image it came from.
   EXPECT_EQ( abort.Message(), "Image:\nProcess aborted" );
   EXPECT_EQ( abort.SourceImage(), &image );
   Image::InvalidSwapFile invalid( &image );
   EXPECT_EQ( invalid.Message(), "Image:\nInvalid swap file" );
   EXPECT_EQ( invalid.Caption(), "QOR Exception" );
}
