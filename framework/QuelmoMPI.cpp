// Single-process stand-in for the process-group state.
#include "QuelmoMPI.h"

int QuelmoMPI::rank = -1;
int QuelmoMPI::numProc = -1;
bool QuelmoMPI::active = false;

void QuelmoMPI::init(int, const char **) {
    rank = 0;
}
