#include "foundation/string_ext.h"
