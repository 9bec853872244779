/*
 * Starts the program by handing the command-line arguments to velk::run.
 */
#include "app/run.hpp"

int main(int argc, char** argv) { velk::run(argc, argv); }
