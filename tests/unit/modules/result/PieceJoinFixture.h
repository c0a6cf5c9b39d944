// The fixture of the piece join's unit tests: a 3,000-base random target in
// a database of one entry (key 7), a read of it with a 3-base deletion, the
// nucleotide matrix and its statistics.
#ifndef QUELMO_TESTS_PIECEJOINFIXTURE_H
#define QUELMO_TESTS_PIECEJOINFIXTURE_H

#include "ScratchDir.h"

#include "DBReader.h"
#include "Dbtype.h"
#include "EvalueComputation.h"
#include "Matcher.h"
#include "NucleotideMatrix.h"
#include "embedded_data.h"
#include "result/JoinSettings.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace piecejointest {
inline std::string reverseComplement(const std::string &s) {
    std::string r(s.rbegin(), s.rend());
    for (char &c : r) {
        c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
    }
    return r;
}
// The target: 3,000 random bases; the read: target 1000..1599 without the
// 3 bases at 1300..1302 (597 bases), its one alignment 1000..1599 with a
// 3-base gap. The parts are the alignment cut where a piece ends (1300).
struct Fixture {
    testscratch::ScratchDir dir;
    std::string target;
    std::string read;
    NucleotideMatrix matrix{
        ("nucleotide.out:" + std::string(reinterpret_cast<const char *>(nucleotide_out), nucleotide_out_len)).c_str(),
        1.0f, 0.0f};
    EvalueComputation evaluer{3000, &matrix, 5, 2};
    EvalueComputation ungappedEvaluer{3000, &matrix};
    DBReader<unsigned int> *targets = nullptr;

    Fixture() {
        std::mt19937 rng(51);
        for (int i = 0; i < 3000; ++i) {
            target += "ACGT"[rng() % 4];
        }
        read = target.substr(1000, 300) + target.substr(1303, 297);
        const std::string db = dir.file("t");
        std::ofstream(db.c_str(), std::ios::binary) << target << '\n' << '\0';
        std::ofstream((db + ".index").c_str()) << "7\t0\t" << target.size() + 2 << "\n";
        const int32_t type = Dbtype::Nucleotide;
        std::ofstream((db + ".dbtype").c_str(), std::ios::binary).write(reinterpret_cast<const char *>(&type), 4);
        targets = new DBReader<unsigned int>(db.c_str(), (db + ".index").c_str(), 1, DBReader<unsigned int>::LoadData);
        targets->open(DBReader<unsigned int>::OrderNatural);
    }
    ~Fixture() {
        targets->close();
        delete targets;
    }

    JoinSettings settings(bool gapped) {
        return JoinSettings{gapped, &matrix, &evaluer, &matrix, &ungappedEvaluer, 5, 2, 40, 0, 1e-3, 0.0,
                            0,      0,       0.0f,     false};
    }
};

inline Matcher::result_t hit(int qs, int qe, int ts, int te, const std::string &backtrace = "", int score = 10) {
    return Matcher::result_t(7, score, 1.0f, 1.0f, 1.0f, 1e-5, std::abs(qe - qs) + 1, qs, qe, 597, ts, te, 3000,
                             backtrace);
}

struct Place {
    int qs, qe, ts, te;
};

} // namespace piecejointest

#endif
