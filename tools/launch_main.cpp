// orvalis-launch [--prepare-only]: prepares the user's data directory on first use, showing the
// first administrator's sign-in once, then starts the program there.
#include "launch.h"

int main(int argc, char** argv) {
    return ems::launch::run(argc, argv);
}
