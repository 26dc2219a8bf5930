// node.dll of an embedding application, reduced to module registration.
#include "register.h"
