#include <pthread.h>
#include <shlwapi.h>
#include <winbase.h>
#include <pwd.h>
#include <vector>
#include <cstdio>
