#include "foundation/indexpath_ext.h"
