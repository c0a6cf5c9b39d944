// The `clust` driver and the writer of cluster entries.
#include "Clustering.h"

#include <string>

#include "Debug.h"
#include "Itoa.h"
#include "SequenceWeights.h"
#include "Timer.h"

// Opens the sequence and result databases, lets the engine assign each sequence to a
// representative, and writes the outcome as text entries. The order chosen when the sequence
// reader is opened fixes the local ids, and so the order in which the strategies visit sequences.
// run passes both readers to the engine, gets back pairs sorted by representative, and hands them
// to writeData, which depends on that grouping. run also closes both readers at its end, so one
// object serves one run; the destructor only deletes them.
Clustering::Clustering(const std::string &sequenceData, const std::string &sequenceIndex, const std::string &resultData,
                       const std::string &resultIndex, const std::string &outputData, const std::string &outputIndex,
                       const std::string &weightsFile, unsigned int maxIterations, int similarityType, int threads,
                       int compressed)
    : maxIterations(maxIterations), similarityType(similarityType), threads(threads), compressed(compressed),
      outputData(outputData), outputIndex(outputIndex) {
    // Only keys and lengths are read, but the data is mapped so that the
    // index is checked against it: lengths come from the entries.
    sequenceReader = new DBReader<unsigned int>(sequenceData.c_str(), sequenceIndex.c_str(), threads,
                                                DBReader<unsigned int>::LoadData);
    if (weightsFile.empty()) {
        sequenceReader->open(DBReader<unsigned int>::OrderByLength);
    } else {
        // The weights are gathered by position, so localWeights[i] has to describe entry i of the
        // order that sortIndex starts from. Only after that call do positions follow the weights.
        sequenceReader->open(DBReader<unsigned int>::OrderByKey);
        SequenceWeights weights(weightsFile.c_str());
        const size_t n = sequenceReader->getSize();
        float *localWeights = new float[n == 0 ? 1 : n];
        for (size_t i = 0; i < n; i++) {
            localWeights[i] = weights.getWeightById(sequenceReader->getDbKey(i));
        }
        sequenceReader->sortIndex(localWeights);
        delete[] localWeights;
    }
    resultReader =
        new DBReader<unsigned int>(resultData.c_str(), resultIndex.c_str(), threads, DBReader<unsigned int>::LoadData);
    // Positions in this reader need not match those in sequenceReader; the engine goes from one to
    // the other through the key.
    resultReader->open(DBReader<unsigned int>::OrderNatural);
}

Clustering::~Clustering() {
    delete sequenceReader;
    delete resultReader;
}

void Clustering::run(int mode) {
    Timer timer;
    DBWriter *writer = new DBWriter(outputData.c_str(), outputIndex.c_str(), 1, compressed, Dbtype::Clustering);
    writer->open();
    ClusteringAlgorithms *algorithm = new ClusteringAlgorithms(sequenceReader, resultReader, threads, similarityType,
                                                               static_cast<int>(maxIterations));
    ClusterPair *pairs = nullptr;
    // These mode numbers are not the engine's: 0 becomes 1, 1 becomes 3, and 2 and 3 both become
    // 4, so those two differ only in the logged line.
    if (mode == 0) {
        Debug(Debug::INFO) << "Clustering mode: Set Cover\n";
        pairs = algorithm->execute(1);
    } else if (mode == 1) {
        Debug(Debug::INFO) << "Clustering mode: Connected Component\n";
        pairs = algorithm->execute(3);
    } else if (mode == 2 || mode == 3) {
        Debug(Debug::INFO) << (mode == 2 ? "Clustering mode: Greedy\n" : "Clustering mode: Greedy Low Mem\n");
        pairs = algorithm->execute(4);
    } else {
        Debug(Debug::ERROR) << "Wrong clustering mode!\n";
        EXIT(EXIT_FAILURE);
    }
    Timer writeTimer;
    const size_t count = resultReader->getSize();
    size_t clusters = 0;
    if (count > 0) {
        // Equal representatives are adjacent after the sort, so each change starts a new cluster:
        // representatives 3, 3, 7 give 1 + 0 + 1 = 2.
        clusters = 1;
        for (size_t i = 1; i < count; i++) {
            clusters += pairs[i].rep != pairs[i - 1].rep ? 1 : 0;
        }
    }
    Debug(Debug::INFO) << "Total time: " << timer.lap() << "\n";
    Debug(Debug::INFO) << "\nSize of the sequence database: " << sequenceReader->getSize() << "\n";
    Debug(Debug::INFO) << "Size of the alignment database: " << count << "\n";
    Debug(Debug::INFO) << "Number of clusters: " << clusters << "\n\n";
    Debug(Debug::INFO) << "Writing results ";
    writeData(writer, pairs, count);
    Debug(Debug::INFO) << writeTimer.lap() << "\n";
    delete[] pairs;
    delete algorithm;
    writer->close(false, false);
    sequenceReader->close();
    resultReader->close();
    delete writer;
}

void Clustering::writeData(DBWriter *writer, const ClusterPair *pairs, size_t count) {
    std::string buffer;
    // Reserves 2^30 bytes up front, so appending reallocates only for an entry larger than that.
    buffer.reserve(1073741824);
    char number[16];
    unsigned int previous = 0xFFFFFFFFu;
    // Tells whether an entry has been started. The start value of previous could itself be a key,
    // so it can't serve as the sign.
    bool open = false;
    for (size_t i = 0; i < count; i++) {
        const unsigned int rep = pairs[i].rep;
        if (!open || rep != previous) {
            if (open) {
                writer->writeData(buffer.c_str(), buffer.size(), previous, 0);
            }
            buffer.clear();
            char *end = Itoa::u32toa_sse2(rep, number);
            // The returned end counts one character beyond the digits: for key 42, end - number is
            // 3 and two characters are appended.
            buffer.append(number, end - number - 1);
            buffer.push_back('\n');
            previous = rep;
            open = true;
        }
        if (pairs[i].member != rep) {
            char *end = Itoa::u32toa_sse2(pairs[i].member, number);
            buffer.append(number, end - number - 1);
            buffer.push_back('\n');
        }
    }
    // An entry is written when the next representative appears, so the last one is still pending
    // here. With no pairs nothing is written.
    if (open) {
        writer->writeData(buffer.c_str(), buffer.size(), previous, 0);
    }
}
