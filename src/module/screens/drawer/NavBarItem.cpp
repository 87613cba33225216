#include "module/screens/drawer/NavBarItem.h"
