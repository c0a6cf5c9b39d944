// Per-key sequence weights from the text file named by --weights: one "key weight"
// row per line. Clustering and the linear-time k-mer matcher use them to prefer heavy
// sequences as representatives. Built once per run, then read by all threads.
#ifndef QUELMO_SEQUENCE_WEIGHTS_H
#define QUELMO_SEQUENCE_WEIGHTS_H

#include <cstdint>

class SequenceWeights {
  public:
    struct WeightIndexEntry {
        unsigned int id;
        float weight;

        // Orders rows by key only; equal keys keep their file order under a stable sort.
        static bool compareByIdOnly(const WeightIndexEntry &a, const WeightIndexEntry &b) { return a.id <= b.id; }
    };

    explicit SequenceWeights(const char *fileName);
    ~SequenceWeights();

    // Weight of key; the smallest positive normal float when the file does not list it.
    float getWeightById(unsigned int key) const;

    WeightIndexEntry *weightIndex;
    unsigned int weightIndexSize;

  private:
    SequenceWeights(const SequenceWeights &) = delete;
    SequenceWeights &operator=(const SequenceWeights &) = delete;
};

#endif
