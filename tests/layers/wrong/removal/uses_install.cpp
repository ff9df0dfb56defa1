#include "install/install_package.h"
#include "package/package.h"
