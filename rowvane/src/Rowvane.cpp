/*
** The Rowvane library's start-up and shut-down, and its version strings.
*/
#include "rowvane/Rowvane.h"

#include <platform/Trace.h>

namespace Rowvane {

const char* const RowvaneVersion = "2.0.1.14";
const char* const RowvaneProductVersion = "2.0.1.28";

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
