// Profile-state libraries: small alphabets of amino-acid distributions ("states")
// with prior probabilities (8, 32, 219 or 255 states, embedded in the program).
// Scores profile columns against states, measures distances and entropies, and
// discretises a profile into one state index per column. The prefilter builds its
// profile-state substitution matrix on the 8-state library.
#ifndef QUELMO_PROFILE_STATES_H
#define QUELMO_PROFILE_STATES_H

#include "LibraryReader.h"

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

class ProfileStates {
  public:
    struct Color {
        double red;
        double green;
        double blue;
    };

    // Loads the built-in library with alphSize states; background holds 20
    // probabilities by residue code. An unknown size ends the process.
    ProfileStates(int alphSize, double *background);
    ~ProfileStates();

    // Parses a library text; 0 on success, -1 (after a warning) when malformed.
    int read(std::string libraryData);
    int readProfile(std::stringstream &in, float *profile, float *normalizedProfile, float &prior);

    // S(x, y) = log2(sum_a x[a] y[a] / background[a]); -128 for a non-positive sum.
    float score(const float *column, size_t state);
    float score(size_t stateI, size_t stateK);
    float score(const float *x, const float *y);
    float distance(const float *x, const float *y);
    float entropy(const float *column);

    // Appends one byte per column: the state closest in prior-weighted score space.
    void discretize(const float *columns, size_t n, std::string &out);
    // Appends one byte per column: the state with the largest prior * score.
    void discretizeCs219(const float *columns, size_t n, std::string &out);

    // Prints the normalisation the library would imply and returns 1.0, so that
    // callers multiplying by it keep their bit factor.
    float getScoreNormalization();

    size_t getAlphSize() const { return alphSize; }

    float *prior;
    LibraryReader reader;
    std::vector<Color> colors;
    std::vector<std::string> names;
    float *background;
    size_t alphSize;
    float **profiles;
    float **normalizedProfiles;
    float **discProfScores;

  private:
    ProfileStates(const ProfileStates &) = delete;
    ProfileStates &operator=(const ProfileStates &) = delete;

    void release();

    // Number of row slots allocated by read (rows may stay null when a text is cut short).
    size_t allocatedRows;
};

#endif
