#include "foundation/fileops.h"
