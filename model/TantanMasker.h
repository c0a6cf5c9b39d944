#ifndef QUELMO_TANTAN_MASKER_H
#define QUELMO_TANTAN_MASKER_H
// Tandem-repeat masking in the manner of tantan (Frith, Nucleic Acids Res. 2011): a
// hidden Markov model with one background state and one repeat state per offset
// 1..maxRepeatOffset, whose posterior probabilities say how likely each residue is a
// copy of the residue `offset` positions before it.
#include <cstddef>

namespace tantan {

// Replaces every residue whose repeat probability is at least minMaskProb by
// maskTable[residue] and returns the number of replaced positions.
//
// Model (no insertions or deletions inside repeats):
//   background -> background    1 - repeatProb
//   background -> repeat(k)     repeatProb * w(k),  w(k) ~ repeatOffsetProbDecay^(k-1), sum w = 1
//   repeat(k)  -> repeat(k)     1 - repeatEndProb
//   repeat(k)  -> background    repeatEndProb
// Emission odds against the background: 1 in the background state, and
// likelihoodRatioMatrix[x(i)][x(i-k)] in repeat(k) (impossible when i < k).
// The chain starts in the background state. Posteriors come from a scaled
// forward-backward pass, O(length * maxRepeatOffset).
// firstGapProb and otherGapProb (indels within repeats) are accepted for interface
// compatibility; every caller passes 0 and the model has no gap states.
int maskSequences(unsigned char *seqBeg, unsigned char *seqEnd, int maxRepeatOffset,
                  const double *const *likelihoodRatioMatrix, double repeatProb, double repeatEndProb,
                  double repeatOffsetProbDecay, double firstGapProb, double otherGapProb, double minMaskProb,
                  const unsigned char *maskTable);

// The repeat probability of every position of [seqBeg, seqEnd) into out (zeros
// for fewer than two positions). fastLoops picks the loops the masking uses
// (vector loops where the build has them, ratios read in blocks) or the plain
// scalar reference they are checked against; both give the same bits.
void repeatProbabilities(const unsigned char *seqBeg, const unsigned char *seqEnd, int maxRepeatOffset,
                         const double *const *likelihoodRatioMatrix, double repeatProb, double repeatEndProb,
                         double repeatOffsetProbDecay, bool fastLoops, double *out);

} // namespace tantan

#endif
