#include "foundation/pathnames.h"
