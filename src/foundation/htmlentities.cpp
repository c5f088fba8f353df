#include "foundation/htmlentities.h"
