// Host copy of the program-wide substitution matrix.
#include "blosum.h"

namespace trelvik {

signed char hostBlosum[25 * 25];
int hostBlosumDim = 0;
int hostBlosumDimSquared = 0;

void setHostBlosum(BlosumType type) {
    static const signed char *const matrices[4] = {blosum45_25, blosum50_25, blosum62_25, blosum80_25};
    const int value = static_cast<int>(type);
    if (value < 0 || value > 7) {
        return;
    }
    const signed char *m = matrices[value % 4];
    if (value < 4) {
        for (int i = 0; i < 25 * 25; i++) {
            hostBlosum[i] = m[i];
        }
        hostBlosumDim = 25;
    } else {
        // The 21st symbol scores the stop score, the entry of * against A.
        const signed char stop = m[24 * 25];
        for (int i = 0; i < 21; i++) {
            for (int j = 0; j < 21; j++) {
                hostBlosum[i * 21 + j] = i == 20 || j == 20 ? stop : m[i * 25 + j];
            }
        }
        hostBlosumDim = 21;
    }
    hostBlosumDimSquared = hostBlosumDim * hostBlosumDim;
}

} // namespace trelvik
