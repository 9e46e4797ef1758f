// Where kelmar finds the libraries it loads (in_kelmar.so, kelmar_engine.so, kelmar_play.so):
// beside the executable in the build folder; once installed, in kelmar's own folder under the
// library folder, reached by the same relative path from the executable wherever the tree was
// put (KELMAR_LIBRARY_DIR_FROM_BIN, from the install layout).
#pragma once
#include <string>

// The path to load the named library from: beside the executable when it is there, else in the
// installed library folder (also when it is missing there, so that the loader's error names it).
std::string OwnLibraryPath(const std::string& name);
