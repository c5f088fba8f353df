#include "foundation/array_ext.h"
