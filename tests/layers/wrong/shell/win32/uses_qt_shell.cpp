#include "shell/qt/form1.h"
