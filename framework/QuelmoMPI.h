// Process-group state. Every module runs as a single process, so init only
// marks this process as rank 0; modules that could split their work over
// processes call it first.
#ifndef QUELMO_MPI_H
#define QUELMO_MPI_H

class QuelmoMPI {
  public:
    static int rank;
    static int numProc;
    static bool active;
    static void init(int argc, const char **argv);
};

#endif
