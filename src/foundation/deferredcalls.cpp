#include "foundation/deferredcalls.h"
