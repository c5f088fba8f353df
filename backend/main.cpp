/*
 * Hands the arguments on and returns the exit code.
 */
#include "backend.h"

int main(int argc, char **argv)
{
    return tolvaran::backend::runBackend(argc, argv);
}
