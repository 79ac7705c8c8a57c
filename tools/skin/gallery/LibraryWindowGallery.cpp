// placeholder
#include "Gallery.h"
