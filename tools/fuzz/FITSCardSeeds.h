#ifndef LF_TOOLS_FUZZ_FITS_CARD_SEEDS_H
#define LF_TOOLS_FUZZ_FITS_CARD_SEEDS_H

// The FITS reader's fuzz seeds that the card mutator also takes its HDUs from (tools/fuzz/seeds/FITSRead/cards-*,
// written by WriteFITSCardSeeds): every kind of HDU the reader meets, each small, and headers at CFITSIO's limits
// (99 axes, the most it holds) but never beyond them, so that what lies beyond is left for the fuzzer to find.

#include <string>
#include <utility>
#include <vector>

namespace fuzz
{

// The files as names (all beginning with "cards-") and bytes.
std::vector<std::pair<std::string, std::string>> FITSCardSeedFiles();

} // namespace fuzz

#endif
