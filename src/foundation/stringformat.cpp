#include "foundation/stringformat.h"
