/*
** The Rowvane library's start-up and shut-down, and its version strings.
*/
#include "rowvane/Rowvane.h"

#include <platform/Trace.h>

#include "Versions.h"

namespace Rowvane {

const char* const RowvaneVersion = ROWVANE_FILE_VERSION;
const char* const RowvaneProductVersion = ROWVANE_PRODUCT_VERSION;

}  /* namespace Rowvane */

namespace {

/*
** Module start-up and shut-down: the library's load and unload. Nothing
** else runs at load time.
*/
__attribute__((constructor)) void RowvaneAttach()
{
    TRACE0("ROWVANE.DLL Initializing!\n");
}

__attribute__((destructor)) void RowvaneDetach()
{
    TRACE0("ROWVANE.DLL Terminating!\n");
}

}  /* namespace */
