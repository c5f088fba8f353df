#include "foundation/globalenv.h"
