#include "module/screens/drawer/DrawerHeadBlock.h"
