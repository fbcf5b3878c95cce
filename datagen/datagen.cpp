#include "datagen/datagen.h"
