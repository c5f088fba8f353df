#include "foundation/notificationcenter.h"
