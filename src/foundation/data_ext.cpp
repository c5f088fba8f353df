#include "foundation/data_ext.h"
