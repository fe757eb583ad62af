// Start-up and shut-down of the Tamsel library: the load and unload of the
// shared object.
#include "platform/Trace.h"
#include "tamsel/Tamsel.h"

#include "Versions.h"

namespace {

struct Module {
    Module() { TRACE0("TAMSEL.DLL Initializing!\n"); }
    ~Module() { TRACE0("TAMSEL.DLL Terminating!\n"); }
};

const Module g_module;

}  // namespace

const char* CTamsel::FileVersion() { return TAMSEL_FILE_VERSION; }

const char* CTamsel::ProductVersion() { return TAMSEL_PRODUCT_VERSION; }

const char* CTamsel::Description() { return "Tamsel DLL"; }

const char* CTamsel::ProductName() { return "Tamsel Dynamic Link Library"; }
