/*
 * Hands the whole program to run and returns its status as the process's exit status.
 */
#include "app/run.h"

int main() { return quillary::run(); }
