/*
 * Hands the command line to ProgramMain and returns its exit status.
 */
#include "frontend/program.h"

int main(int argc, char** argv) { return lumbra::ProgramMain(argc, argv); }
