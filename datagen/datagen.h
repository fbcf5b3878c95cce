// The data generator's pieces: each writes one kind of file into the data folder.
#pragma once
#include <string>
