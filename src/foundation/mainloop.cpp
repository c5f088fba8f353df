#include "foundation/mainloop.h"
