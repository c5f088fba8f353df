#include "foundation/tempdir.h"
