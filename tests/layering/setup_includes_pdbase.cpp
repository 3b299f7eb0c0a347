// A deliberate layering fault: the setup library depends on support/ only, so its
// include path must not reach the parameter database above it. The layering test builds
// this file with the setup library's include path and passes only when that build fails
// on the second include.
#include "setup/decom_setup.h"
#include "pdbase/pdbase.h"
