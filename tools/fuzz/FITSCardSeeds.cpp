/*
 * Builds the FITS reader's seed files in memory. Image and Table assemble FITSCardHDU values from
 * the cards of ImageCards plus data made by Ramp, and Table relies on that fixed card order to
 * overwrite XTENSION and PCOUNT. File writes a list of HDUs through FITSCardFile::Write without
 * fitting, so each data unit is written as built and zero-padded to 2880-byte blocks.
 * FITSCardSeedFiles pairs each file with its name.
 */
#include "FITSCardSeeds.h"

#include <cstdint>
#include <limits>

#include "FITSCardMutator.h"

namespace fuzz
{

namespace
{

using Cards = std::vector<std::string>;

// The BITPIX as it appears in a file name, the sign spelled out: -32 gives "minus-32", 16 gives
// "16".
std::string Name( int bitpix )
{
   return ( bitpix < 0 ? "minus-" : "" ) + std::to_string( std::abs( bitpix ) );
}

// The cards that open an image header (primary or IMAGE extension) of the sample type and axes.
Cards ImageCards( bool primary, int bitpix, const std::vector<int64_t>& axes )
{
   // An extension's cards end with PCOUNT then GCOUNT, so PCOUNT always sits at index 3 + number
   // of axes, which Table overwrites.
   Cards cards = { primary ? FITSCard( "SIMPLE", "T" ) : FITSCard( "XTENSION", "'IMAGE   '" ),
                   FITSCard( "BITPIX", std::to_string( bitpix ) ), FITSCard( "NAXIS", std::to_string( axes.size() ) ) };
   for ( size_t n = 0; n < axes.size(); ++n )
      cards.push_back( FITSCard( "NAXIS" + std::to_string( n + 1 ), std::to_string( axes[n] ) ) );
   if ( primary )
      cards.push_back( FITSCard( "EXTEND", "T" ) );
   else
      cards.insert( cards.end(), { FITSCard( "PCOUNT", "0" ), FITSCard( "GCOUNT", "1" ) } );
   return cards;
}

// Samples that vary from byte to byte.
std::string Ramp( size_t bytes )
{
   std::string data( bytes, '\0' );
   for ( size_t i = 0; i < bytes; ++i )
      data[i] = char( ( i * 37 + 11 ) % 251 );
   return data;
}

FITSCardHDU Image( bool primary, int bitpix, const std::vector<int64_t>& axes, const Cards& more = {} )
{
   // Data size is |BITPIX|/8 times the product of the axes: BITPIX -32 with axes {4, 3} gives 4 x
   // 12 = 48 bytes.
   size_t bytes = size_t( std::abs( bitpix ) / 8 );
   for ( int64_t a : axes )
      bytes *= size_t( a );
   // With no axes the product would leave |BITPIX|/8, but a NAXIS 0 header declares no data unit,
   // so the data stays empty.
   FITSCardHDU hdu{ ImageCards( primary, bitpix, axes ), Ramp( axes.empty() ? 0 : bytes ) };
   hdu.cards.insert( hdu.cards.end(), more.begin(), more.end() );
   return hdu;
}

// The 8-bit one-axis image extension that holds a colour profile (whose first four bytes state its size) or IPTC
// information, by the name.
FITSCardHDU Profile( const std::string& name )
{
   std::string bytes( 132, '\x5' );
   // The first four bytes hold 132 big-endian, the length of the whole profile.
   bytes.replace( 0, 4, std::string( "\0\0\0\x84", 4 ) );
   return Image( false, 8, { int64_t( bytes.size() ) }, { FITSCard( "EXTNAME", "'" + name + "'" ) } );
}

FITSCardHDU IPTC( const std::string& name )
{
   const std::string block = std::string( "\x1C\x02\x50\x00\x07", 5 ) + "someone";
   // The axis takes the block's length, 12, so the declared size still matches once the ramp is
   // replaced by the block.
   FITSCardHDU hdu = Image( false, 8, { int64_t( block.size() ) }, { FITSCard( "EXTNAME", "'" + name + "'" ) } );
   hdu.data = block;
   return hdu;
}

// A table extension of the type, axes and columns (TFIELDS and the column cards).
FITSCardHDU Table( const std::string& type, const std::vector<int64_t>& axes, int64_t pcount, const Cards& columns,
                   const std::string& data )
{
   FITSCardHDU hdu{ ImageCards( false, 8, axes ), data };
   hdu.cards.front() = FITSCard( "XTENSION", "'" + type + "'" );
   // Tables keep BITPIX 8, so NAXIS1 counts bytes per row; the given PCOUNT replaces the 0 that
   // ImageCards put there.
   hdu.cards[3 + axes.size()] = FITSCard( "PCOUNT", std::to_string( pcount ) );
   hdu.cards.insert( hdu.cards.end(), columns.begin(), columns.end() );
   return hdu;
}

std::string File( const std::vector<FITSCardHDU>& hdus )
{
   // The data units are written as given, and the unbounded size means nothing is cut.
   return FITSCardFile{ hdus }.Write( false, std::numeric_limits<size_t>::max() );
}

} // namespace

std::vector<std::pair<std::string, std::string>> FITSCardSeedFiles()
{
   std::vector<std::pair<std::string, std::string>> files;
   // Each sample type gives a 2-axis and a 3-axis primary, 12 files in all.
   for ( int bitpix : { 8, 16, 32, 64, -32, -64 } )
   {
      files.emplace_back( "cards-primary-2-axes-bitpix-" + Name( bitpix ) + ".fits",
                          File( { Image( true, bitpix, { 4, 3 } ) } ) );
      files.emplace_back( "cards-primary-3-axes-bitpix-" + Name( bitpix ) + ".fits",
                          File( { Image( true, bitpix, { 4, 3, 3 }, { FITSCard( "COLORSPC", "'RGB'" ) } ) } ) );
   }
   const FITSCardHDU primary = Image( true, 8, { 4, 3 } );
   const FITSCardHDU empty = Image( true, 8, {} );
   files.emplace_back( "cards-primary-empty.fits", File( { empty } ) );
   files.emplace_back( "cards-primary-empty-image-extension.fits", File( { empty, Image( false, 16, { 4, 3 } ) } ) );
   files.emplace_back( "cards-image-extension-unnamed.fits", File( { primary, Image( false, -32, { 4, 3 } ) } ) );
   files.emplace_back( "cards-image-extensions-profile-iptc.fits",
                       File( { primary, Profile( "ICCProfile" ), IPTC( "IPTCPhotoInfo" ) } ) );
   files.emplace_back( "cards-image-extensions-icc-profile-iptc-photo-info.fits",
                       File( { primary, IPTC( "IPTC_PHOTO_INFO" ), Profile( "ICC_PROFILE" ) } ) );

   // Two rows of a variable-length byte column (its descriptors: count and offset) and a 32-bit integer, and a
   // heap of 8 bytes 16 bytes after the rows.
   const std::string descriptors = std::string( "\0\0\0\4\0\0\0\0\0\0\0\1"
                                                "\0\0\0\4\0\0\0\4\0\0\0\2",
                                                24 );
   // Rows of 8 descriptor bytes plus a 4-byte integer make NAXIS1 12, and 2 rows make 24 bytes;
   // THEAP 40 leaves a 16-byte gap, and the gap plus 8 heap bytes make PCOUNT 24.
   const FITSCardHDU heap =
       Table( "BINTABLE", { 12, 2 }, 24,
              { FITSCard( "TFIELDS", "2" ), FITSCard( "TTYPE1", "'BYTES   '" ), FITSCard( "TFORM1", "'1PB(4)  '" ),
                FITSCard( "TTYPE2", "'COUNT   '" ), FITSCard( "TFORM2", "'1J      '" ), FITSCard( "THEAP", "40" ) },
              descriptors + std::string( 16, '\0' ) + "\1\2\3\4\5\6\7\10" );
   files.emplace_back( "cards-bintable-heap.fits", File( { primary, heap, Profile( "ICCProfile" ) } ) );
   // An ASCII table's data are padded with blanks.
   std::string text = "         1      2.50        -3    400.00";
   // Blank-filling to a whole block leaves Write no zero padding to add to the ASCII table.
   text.resize( FITSBlockBytes, ' ' );
   // Rows of 20 characters: I10 in columns 1 to 10 (TBCOL1) and F10.2 in 11 to 20 (TBCOL2).
   const FITSCardHDU ascii =
       Table( "TABLE   ", { 20, 2 }, 0,
              { FITSCard( "TFIELDS", "2" ), FITSCard( "TTYPE1", "'COUNT   '" ), FITSCard( "TBCOL1", "1" ),
                FITSCard( "TFORM1", "'I10     '" ), FITSCard( "TTYPE2", "'LEVEL   '" ), FITSCard( "TBCOL2", "11" ),
                FITSCard( "TFORM2", "'F10.2   '" ) },
              text );
   files.emplace_back( "cards-ascii-table.fits", File( { primary, ascii, Profile( "ICCProfile" ) } ) );
   // A 4x3 16-bit image in tiles of a row, each tile's bytes uncompressed in the heap.
   std::string tiles;
   // Each row's descriptor gives 8 bytes, a tile of four 16-bit pixels, at heap offsets 0, 8 and
   // 16; with no THEAP the 24-byte heap follows the 24 bytes of rows, matching PCOUNT 24.
   for ( int row = 0; row < 3; ++row )
      tiles += std::string( "\0\0\0\x8\0\0\0", 7 ) + char( 8 * row );
   const FITSCardHDU compressed =
       Table( "BINTABLE", { 8, 3 }, 24,
              { FITSCard( "TFIELDS", "1" ), FITSCard( "TTYPE1", "'COMPRESSED_DATA'" ),
                FITSCard( "TFORM1", "'1PB(8)  '" ), FITSCard( "ZIMAGE", "T" ), FITSCard( "ZBITPIX", "16" ),
                FITSCard( "ZNAXIS", "2" ), FITSCard( "ZNAXIS1", "4" ), FITSCard( "ZNAXIS2", "3" ),
                FITSCard( "ZTILE1", "4" ), FITSCard( "ZTILE2", "1" ), FITSCard( "ZCMPTYPE", "'NOCOMPRESS'" ) },
              tiles + Ramp( 24 ) );
   files.emplace_back( "cards-tile-compressed.fits", File( { primary, compressed, Profile( "ICCProfile" ) } ) );
   FITSCardHDU groups = Image( true, 16, { 0, 2, 2 },
                               { FITSCard( "GROUPS", "T" ), FITSCard( "PCOUNT", "1" ), FITSCard( "GCOUNT", "2" ) } );
   // Image computed no data from the zero first axis; the declared size is 2 bytes x GCOUNT 2 x
   // (PCOUNT 1 + 2 x 2) = 20.
   groups.data = Ramp( 20 );
   files.emplace_back( "cards-random-groups.fits", File( { groups } ) );

   // 99 axes, as many as CFITSIO holds: in a primary header, an image extension and a table.
   const std::vector<int64_t> axes( 99, 1 );
   // Axes of length 1 keep the data tiny: 1 byte for the 8-bit primary, 2 for the 16-bit
   // extension, and one 1-byte row for the table, whose PCOUNT is at index 102.
   files.emplace_back( "cards-primary-99-axes.fits", File( { Image( true, 8, axes ) } ) );
   files.emplace_back( "cards-image-extension-99-axes.fits",
                       File( { primary, Image( false, 16, axes ), Profile( "ICCProfile" ) } ) );
   files.emplace_back(
       "cards-bintable-99-axes.fits",
       File( { primary,
               Table( "BINTABLE", axes, 0, { FITSCard( "TFIELDS", "1" ), FITSCard( "TFORM1", "'1B      '" ) }, "\1" ),
               Profile( "ICCProfile" ) } ) );
   return files;
}

} // namespace fuzz
