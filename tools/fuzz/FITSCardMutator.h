#ifndef LF_TOOLS_FUZZ_FITS_CARD_MUTATOR_H
#define LF_TOOLS_FUZZ_FITS_CARD_MUTATOR_H

// Mutations of FITS files that work on whole 80-byte header cards and whole HDUs, for the fuzz targets of the FITS
// reader. Byte mutations rarely write what a FITS reader takes apart by cards: a hundred axis cards in a row, a blank
// inside a keyword's name, a heap card placed past a block edge, a count with a tab before it (which CFITSIO reads and
// a strict reader does not). These write such headers directly, and then rewrite the file so that every header fills
// whole 2880-byte blocks and every data unit has the size its header declares, so that the next HDU stands where a
// reader looks for it and a mutated file reaches deep into the reader.
//
// Plain C++ without libFuzzer: the byte mutation (libFuzzer's LLVMFuzzerMutate in a fuzz target) is handed in.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fuzz
{

constexpr size_t FITSCardBytes = 80;
constexpr size_t FITSBlockBytes = 2880;

// A card of the name (up to 8 characters), in the fixed format: a number or a logical right-justified in columns
// 11 to 30, a string (given with its quotes) from column 11.
std::string FITSCard( const std::string& name, const std::string& value );

// One HDU: the cards of its header before END, each 80 bytes, and the bytes of its data unit, as the file holds
// them (padding included).
struct FITSCardHDU
{
   std::vector<std::string> cards;
   std::string data;
};

// A file taken apart into HDUs.
struct FITSCardFile
{
   std::vector<FITSCardHDU> hdus;

   // The file that begins with SIMPLE in the bytes, taken apart: headers up to their END cards (or to the end of
   // the bytes), each data unit up to the next block that begins with XTENSION. Nothing when the bytes do not begin
   // with SIMPLE (a gzipped file, say).
   static std::optional<FITSCardFile> Parse( const uint8_t* data, size_t size );

   // The bytes of the file: every header its cards and END, blank-padded to whole blocks; every data unit padded
   // with zeros to whole blocks. With `fitData`, each data unit is first cut or zero-filled to the size its header
   // declares wherever that is known and the whole stays within `maxSize`. Never more than `maxSize` bytes.
   std::string Write( bool fitData, size_t maxSize ) const;
};

// The size of the data unit that the header's cards declare (|BITPIX|/8 x GCOUNT x (PCOUNT + NAXIS1 x ... x
// NAXISn), NAXIS1 left out of a random-groups primary), or nothing when a card it needs is missing or not a count,
// or the size passes `limit`.
std::optional<size_t> DeclaredDataBytes( const FITSCardHDU& hdu, size_t limit );

// The bytes of a gzip stream (as gzip writes, or archives serve FITS files) up to the limit, or nothing when they are
// no gzip stream or unpack to more.
std::optional<std::string> Gunzip( const uint8_t* data, size_t size, size_t limit );

// The bytes gzipped (empty if zlib fails).
std::string Gzip( const std::string& bytes );

class FITSCardMutator
{
public:
   // Mutates the bytes in place (up to maxSize) and gives their new size, as libFuzzer's LLVMFuzzerMutate.
   using ByteMutation = size_t ( * )( uint8_t* data, size_t size, size_t maxSize );

   explicit FITSCardMutator( ByteMutation bytes );

   // One mutation of the input, as LLVMFuzzerCustomMutator: in part of the calls a byte mutation of the whole, else
   // mutations of cards and HDUs (of a gzipped file unpacked, packed again after); the new size.
   size_t Mutate( uint8_t* data, size_t size, size_t maxSize, unsigned seed ) const;

   // As LLVMFuzzerCustomCrossOver: the first input with cards or whole HDUs of the second put in; the size written
   // to `out`, or 0 when neither input is a FITS file.
   size_t CrossOver( const uint8_t* data1, size_t size1, const uint8_t* data2, size_t size2, uint8_t* out,
                     size_t maxOutSize, unsigned seed ) const;

private:
   ByteMutation bytes;
   std::vector<FITSCardHDU> primaries, extensions; // templates, from the seed files
};

} // namespace fuzz

#endif
