#ifndef QUELMO_BASE_MATRIX_H
#define QUELMO_BASE_MATRIX_H
// Root of the substitution matrices: the residue alphabet of a run (letter <-> code),
// background frequencies, joint and conditional substitution probabilities and the
// integer scores. SubstitutionMatrix fills it from a ".out" text; NucleotideMatrix and
// ReducedMatrix change the letter mapping. Matrices are built once per run and then
// shared read-only by all threads.
//
// The serialised form of a matrix, "name.out:text", travels in option values and in
// precomputed index files; serialize/unserialize convert between it and (name, text).
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

class BaseMatrix {
  public:
    BaseMatrix();
    virtual ~BaseMatrix();

    // Background frequency of one residue code; the base class has none and exits.
    virtual double getBackgroundProb(size_t code);
    virtual void setupLetterMapping() {}
    virtual float getBitFactor() { return 1.0f; }

    void initMatrixMemory(int alphabetSize);

    // Conditional probabilities and integer scores from the joint probabilities;
    // scores are bitFactor * log2-odds + scoreBias, rounded half away from zero and
    // saturated to the 16-bit range.
    void generateSubMatrix(double **probabilities, float **conditional, short **scores, int size, bool containsX,
                           double bitFactor, double scoreBias);
    static void generateSubMatrix(double **probabilities, double **logOdds, float **conditional, int size,
                                  bool containsX);
    static void computeBackground(double **probabilities, double *background, int size, bool containsX);

    std::string getMatrixName() { return matrixName; }

    // name + ":" + text + NUL, allocated with malloc; the caller frees it.
    static char *serialize(const std::string &name, const std::string &text);
    static size_t memorySize(const std::string &name, const std::string &text);
    // Splits at the first ".out:": (name through ".out", text after the colon); without
    // one, the whole value is the name and the text is empty.
    static std::pair<std::string, std::string> unserialize(const char *serialized);
    static std::string unserializeName(const char *serialized);

    static void print(short **scores, char *letters, int size);
    static void print(double **values, char *letters, int size);

    // Marginal given to X (the last code) when scores are computed.
    static const double ANY_BACK;

    // Residue code of every byte; 255 means "no code". The table has 256 entries so
    // that byte 0xFF can be looked up safely; its entry always stays 255.
    unsigned char *letterToCode;
    char *codeToLetter;
    int alphabetSize;
    std::string matrixText;
    short **scoreMatrix;
    float **conditionalProbabilities; // rows 32-byte aligned
    double **pairProbabilities;
    double lambda;
    double *backgroundProbabilities;
    float scoreBias;
    std::string matrixName;

  private:
    BaseMatrix(const BaseMatrix &) = delete;
    BaseMatrix &operator=(const BaseMatrix &) = delete;
    void freeMatrixMemory();
    // Rows allocated by initMatrixMemory; a ReducedMatrix lowers alphabetSize below it.
    int allocatedRows = 0;
};

#endif
