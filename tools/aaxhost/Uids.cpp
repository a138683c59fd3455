// The one place the SDK's interface and component IDs are defined.
#define INITACFIDS
#include "acfunknown.h"
#include "acfbaseapi.h"
#include "AAX_UIDs.h"
