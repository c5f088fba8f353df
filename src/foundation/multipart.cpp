#include "foundation/multipart.h"
