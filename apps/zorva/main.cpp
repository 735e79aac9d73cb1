// Entry of the application; start-up lives in zorva_app.

#include "zorva/app/startup.h"

int main(int argc, char** argv) { return zorva::app::main(argc, argv); }
