#include "Zervikon/App/Application.h"

int main(int argc, char** argv) { return zv::runApplication(argc, argv); }
