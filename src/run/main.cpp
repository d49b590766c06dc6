// The process entry of fvsort: the whole run, then the exit status.
#include "run/program_run.h"

int main(int argc, char** argv) { return fvsort::run_program(argc, argv); }
