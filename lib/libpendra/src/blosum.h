// The GPU library's program-wide amino-acid substitution matrix: BLOSUM45, 50,
// 62 or 80, either over 25 symbols (A R N D C Q E G H I L K M F P S T W Y V B J
// Z X *) or over the twenty standard amino acids plus one symbol that scores
// the matrix's stop score against everything. A host copy, and a constant-
// memory copy on every device of the engine.
#ifndef PENDRA_BLOSUM_H
#define PENDRA_BLOSUM_H

#include <vector>

namespace trelvik {

enum class BlosumType : int {
    BLOSUM45 = 0,
    BLOSUM50 = 1,
    BLOSUM62 = 2,
    BLOSUM80 = 3,
    BLOSUM45_20 = 4,
    BLOSUM50_20 = 5,
    BLOSUM62_20 = 6,
    BLOSUM80_20 = 7,
};

extern const signed char blosum45_25[25 * 25];
extern const signed char blosum50_25[25 * 25];
extern const signed char blosum62_25[25 * 25];
extern const signed char blosum80_25[25 * 25];

// Row-major, dim x dim entries in use.
extern signed char hostBlosum[25 * 25];
extern int hostBlosumDim;
extern int hostBlosumDimSquared;

// Writes the matrix of type into the host copy; any other value leaves it as it was.
void setHostBlosum(BlosumType type);

// setHostBlosum, then copies the host matrix and its two sizes into the
// constant memory of every listed device. Restores the current device.
void setProgramWideBlosum(BlosumType type, const std::vector<int> &deviceIds);

// The constant-memory copy of one device: 625 matrix bytes and the two sizes.
void readDeviceBlosum(int device, signed char *matrix, int *dim, int *dimSquared);

} // namespace trelvik

#endif
