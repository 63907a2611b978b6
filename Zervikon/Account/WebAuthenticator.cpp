#include "Zervikon/Account/WebAuthenticator.h"
