#include "foundation/propertylist.h"
