#include "lumbra.h"

int main(int argc, char** argv) { return lumbra_program_main(argc, argv); }
