#include "install/install_package.h"
