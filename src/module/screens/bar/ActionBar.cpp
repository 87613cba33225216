#include "module/screens/bar/ActionBar.h"
